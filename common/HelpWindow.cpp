/*
 * Keeps one non-modal help dialog for the whole program in a function-local guarded pointer, which
 * returns to null once the dialog deletes itself on close. open() creates the dialog or moves it
 * under the window that asks. showPage() then loads the page that pageOf() picks from that
 * window's object name. It pads the document's bottom so any part can scroll to the top, and
 * scrolls to the first existing anchor among the field's and the topic's blank-stripped captions.
 * A viewport resize filter keeps that padding in step with the visible height.
 */
#include "HelpWindow.h"

#include "FormTitle.h"
#include "WindowPlace.h"

#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include <algorithm>

namespace voz {
namespace {

QPointer<HelpWindow>& instance()
{
    // QPointer clears itself when the dialog, deleted on close through WA_DeleteOnClose, is
    // destroyed, so the next open() builds a fresh one.
    static QPointer<HelpWindow> window;
    return window;
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(ScreenTitle(QStringLiteral("操作說明")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("txtHelp"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    layout->addWidget(m_browser);
    // The filter sees the viewport's resizes so the bottom padding follows the visible height.
    m_browser->viewport()->installEventFilter(this);
    resize(620, 640);
    RememberWindowPlace(this, objectName());
}

HelpWindow* HelpWindow::current() { return instance(); }

QUrl HelpWindow::pageOf(const QString& screenName)
{
    static const struct {
        const char* screen;
        const char* page;
    } pages[] = {{"frmVOZ010D", "maintenance.html"},   {"frmVOZ010G", "grid.html"},
                 {"frmVOZ010X", "range-delete.html"},  {"frmVOZ010S", "print-selection.html"},
                 {"GLSCRXReport", "viewer.html"}};
    // An unknown or empty name, including the empty one open() passes for a null owner, falls back
    // to the maintenance page.
    QString page = QStringLiteral("maintenance.html");
    for (const auto& p : pages)
        if (screenName == QLatin1String(p.screen))
            page = QLatin1String(p.page);
    return QUrl(QStringLiteral("qrc:/help/") + page);
}

QString HelpWindow::anchorOf(const QString& caption)
{
    QString anchor;
    // Every whitespace character goes, not only leading and trailing ones, so a caption padded for
    // alignment still matches its anchor.
    for (const QChar c : caption)
        if (!c.isSpace())
            anchor += c;
    return anchor;
}

HelpWindow* HelpWindow::open(QWidget* screen, const QString& topic, const QString& field)
{
    // window() walks up to the top-level window, so a child control passed in still selects its
    // screen's page.
    QWidget* owner = screen ? screen->window() : nullptr;
    QPointer<HelpWindow>& window = instance();
    if (!window) {
        window = new HelpWindow(owner);
    } else if (window->parentWidget() != owner && window != owner) {
        // Owned by the window asking, so a modal dialog does not leave it out of reach.
        const QRect place = window->geometry();
        // setParent hides the widget and may move it, so the place is saved first and restored
        // only for a shown window; the help window is never made its own parent, and passing its
        // flags back keeps it a dialog.
        const bool wasShown = window->isVisible();
        window->setParent(owner, window->windowFlags());
        if (wasShown)
            window->setGeometry(place);
    }
    window->showPage(pageOf(owner ? owner->objectName() : QString()), topic, field);
    return window;
}

bool HelpWindow::hasAnchor(const QString& name) const
{
    if (name.isEmpty())
        return false;
    for (QTextBlock b = m_browser->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(name))
                return true;
    return false;
}

void HelpWindow::keepLastPartReachable()
{
    // Room after the page's end, so the last fields' parts scroll to the top too.
    QTextFrame* root = m_browser->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // Example: a 600-pixel viewport gives a 560-pixel bottom margin; one shorter than 40 pixels
    // gives none.
    const int room = std::max(0, m_browser->viewport()->height() - 40);
    // The frame format is written only when the margin changed, so an unchanged height leaves the
    // document untouched.
    if (format.bottomMargin() != room) {
        format.setBottomMargin(room);
        root->setFrameFormat(format);
    }
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_browser->viewport() && event->type() == QEvent::Resize)
        keepLastPartReachable();
    return QDialog::eventFilter(watched, event);
}

void HelpWindow::showPage(const QUrl& page, const QString& topic, const QString& field)
{
    // Reloading only a different page keeps the current document when the same screen asks again.
    if (m_browser->source() != page)
        m_browser->setSource(page);
    keepLastPartReachable();
    QString anchor;
    // The field's anchor wins over the topic's; empty captions never match, and with neither found
    // the page opens at its top.
    for (const QString& wanted : {anchorOf(field), anchorOf(topic)}) {
        if (hasAnchor(wanted)) {
            anchor = wanted;
            break;
        }
    }
    show();
    // Raised and activated so a window that was already open behind the screen comes forward.
    raise();
    activateWindow();
    if (anchor.isEmpty())
        m_browser->verticalScrollBar()->setValue(0);
    else
        m_browser->scrollToAnchor(anchor);
}

}  // namespace voz
