#include "ScreenFrame.h"
#include "forms/MnemonicGuard.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolBar>

namespace voz {
namespace {

QToolBar* buildToolbar(QWidget* screen, std::span<const ToolbarKey> keys,
                       const std::function<void(const QString& key)>& clicked)
{
    auto* bar = new QToolBar(screen);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(20, 20));
    for (const ToolbarKey& k : keys) {
        if (!k.name) {
            bar->addSeparator();
            continue;
        }
        const QString caption = QString::fromUtf8(k.caption);
        QAction* a = bar->addAction(screen->style()->standardIcon(k.icon), caption);
        a->setObjectName(QLatin1String(k.name));
        QString tip = caption;
        if (!k.shortcut.isEmpty()) {
            a->setShortcut(k.shortcut);
            // Pressed anywhere on the screen, so the toolbar is reached without a mouse.
            a->setShortcutContext(Qt::WindowShortcut);
            // The key is told once: in the caption when it carries it, else in the tip.
            const QString keyText = k.shortcut.toString(QKeySequence::NativeText);
            if (!caption.contains(keyText))
                tip += QStringLiteral(" (") + keyText + QLatin1Char(')');
        }
        a->setToolTip(tip);
        const QString name = QLatin1String(k.name);
        QObject::connect(a, &QAction::triggered, screen, [clicked, name] { clicked(name); });
    }
    return bar;
}

QLineEdit* buildStatus(QToolBar* bar)
{
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto* status = new QLineEdit(bar);
    status->setObjectName(QStringLiteral("txtStatus"));
    status->setReadOnly(true);
    status->setFocusPolicy(Qt::NoFocus);
    status->setAlignment(Qt::AlignCenter);
    status->setFixedWidth(180);
    bar->addWidget(status);
    return status;
}

// A class tab shows its total under the class name. Eight totals of seven or
// eight figures side by side do not fit a 1366-pixel screen on one line, and a
// bookkeeper checks the whole figure, so it is stacked rather than shortened.
// The tab's text stays "name：amount", as every reader of the tabs expects.
class ClassTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    static QString stacked(const QString& caption)
    {
        const qsizetype at = caption.indexOf(QChar(0xFF1A));
        return at < 0 ? caption : caption.left(at) + QLatin1Char('\n') + caption.mid(at + 1);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        const QSize oneLine = QTabBar::tabSizeHint(index);
        const QFontMetrics fm = fontMetrics();
        const QString caption = tabText(index);
        const int widthChange = fm.size(Qt::TextShowMnemonic, stacked(caption)).width()
                                - fm.size(Qt::TextShowMnemonic, caption).width();
        // Two lines whether or not the total is there yet, so the bar keeps its height.
        return oneLine + QSize(widthChange, fm.lineSpacing());
    }

    void initStyleOption(QStyleOptionTab* option, int index) const override
    {
        QTabBar::initStyleOption(option, index);
        option->text = stacked(tabText(index));
    }
};

QTabBar* buildClassTabs(QWidget* screen, Qt::FocusPolicy focus)
{
    auto* tabs = new ClassTabBar(screen);
    tabs->setObjectName(QStringLiteral("SSTab1"));
    tabs->setExpanding(true);
    // Every class in sight: the window is never narrower than its tabs.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
    tabs->setFocusPolicy(focus);
    // In the order of TabOfClass: classes 1, 2, 3, 4, 7, 5, 6, 8.
    for (const char* t : {"資產", "負債", "業主權益", "收入", "非營業收入", "成本", "營業費用", "非營業損失"})
        tabs->addTab(QString::fromUtf8(t));
    return tabs;
}

}  // namespace

ScreenFrame BuildScreenFrame(QWidget* screen, std::span<const ToolbarKey> keys,
                             const std::function<void(const QString& key)>& clicked, Qt::FocusPolicy tabFocus,
                             const QString& initialAmount)
{
    // Both screens are driven by mnemonics; a missed one must not be typed.
    forms::guardMnemonics();
    ScreenFrame frame;
    frame.toolbar = buildToolbar(screen, keys, clicked);
    frame.status = buildStatus(frame.toolbar);
    frame.tabs = buildClassTabs(screen, tabFocus);
    const char* const captions[3] = {"借方金額", "貸方金額", "差異金額"};
    for (int i = 0; i < 3; ++i) {
        const QString caption = QString::fromUtf8(captions[i]);
        auto* label = new QLabel(initialAmount.isEmpty() ? caption : CaptionWithAmount(caption, initialAmount), screen);
        label->setObjectName(QStringLiteral("lblList%1").arg(i));
        frame.totals[size_t(i)] = label;
    }
    return frame;
}

void SetStatusColor(QLineEdit* status, const QColor& color)
{
    QPalette p = status->palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Text, Qt::black);
    status->setPalette(p);
}

void ShowQueryOrModify(QLineEdit* status, QPushButton* cmdStatus, bool modify)
{
    cmdStatus->setText(modify ? QStringLiteral("&I 查詢") : QStringLiteral("&E 修改"));
    status->setText(modify ? QStringLiteral("目前狀態: 修 改") : QStringLiteral("目前狀態: 查 詢"));
    SetStatusColor(status, modify ? QColor(255, 0, 255) : QColor(128, 255, 255));
}

}  // namespace voz
