#pragma once

class QWidget;

namespace voz {

// Appends the company tag "【unify no.account name】" to a screen's caption;
// the suite's programs also find each other's windows by it.
void SetFormTitle(QWidget* form);

}  // namespace voz
