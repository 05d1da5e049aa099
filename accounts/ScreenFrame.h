#pragma once

#include "ClassTotals.h"

#include <QKeySequence>
#include <QStyle>

#include <array>
#include <functional>
#include <span>

class QColor;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolBar;
class QWidget;

namespace voz {

// One key of an account screen's toolbar; an entry without a name is a separator.
struct ToolbarKey {
    const char* name = nullptr;  // the action's object name, handed to the screen's toolbar handler
    const char* caption = nullptr;
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    QKeySequence shortcut = {};
};

// What the maintenance screen and the grid both show around their own controls:
// the toolbar `Toolbar1` with the status box `txtStatus` at its right end, the
// class tabs `SSTab1`, and the debit, credit and difference labels `lblList0..2`.
struct ScreenFrame {
    QToolBar* toolbar = nullptr;
    QLineEdit* status = nullptr;
    QTabBar* tabs = nullptr;
    std::array<QLabel*, 3> totals{};

    TotalsView totalsView() const { return {tabs, totals}; }
};

// Builds the frame as children of `screen`, not yet laid out: each screen
// places the parts its own way. A key clicked or pressed calls `clicked` with
// its name. The tabs take `tabFocus`; the labels show their caption followed
// by `initialAmount` ("" for the caption alone).
ScreenFrame BuildScreenFrame(QWidget* screen, std::span<const ToolbarKey> keys,
                             const std::function<void(const QString& key)>& clicked, Qt::FocusPolicy tabFocus,
                             const QString& initialAmount = {});

// The query or modify mode on the status box and on the mode button `CmdStatus`.
void ShowQueryOrModify(QLineEdit* status, QPushButton* cmdStatus, bool modify);

// The status box's colour for a mode; the text stays black on every colour.
void SetStatusColor(QLineEdit* status, const QColor& color);

}  // namespace voz
