#pragma once

#include <Qt>

namespace forms {

// Entering and leaving a field are moves inside the screen; a message box or a
// list popping up over it, or another window taking the focus, is neither.
inline bool isFieldMove(Qt::FocusReason reason)
{
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

}  // namespace forms
