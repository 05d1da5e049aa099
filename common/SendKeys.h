#pragma once

#include <QString>

namespace voz {

// Sends navigation keys to the focus widget, written in the key-sequence
// notation ("{TAB}", "+{TAB}", "%{DOWN}", "{UP}", "{DOWN}", "{LEFT}",
// "{RIGHT}", "{HOME}"; any case). The keys act after the calling handler
// returns, in the order sent; "+{TAB}" acts before the call returns.
// "{NUMLOCK}", "{BREAK}" and "^ ^ " are never sent.
void xSendKeys(const QString& keys);

}  // namespace voz
