#include "frmGLSMsg.h"

#include "Session.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QVBoxLayout>

namespace voz {
namespace {

// Long enough for a window manager on a busy machine; never a hang without one.
constexpr int kExposeWaitMs = 2000;

}  // namespace

frmGLSMsg::frmGLSMsg(QWidget* over)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_over(over)
{
    setObjectName(QStringLiteral("frmGLSMsg"));
    setWindowTitle(session().ProgramTitle);
    // The work runs on this thread meanwhile: the rest of the program takes no input.
    setWindowModality(Qt::ApplicationModal);
    // Its going never ends the program: behind it may stand only windows that
    // belong to a hidden one (the grid of the hidden screen), which Qt does not count.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblMsg"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(m_label);
    setFixedSize(420, 110);
}

void frmGLSMsg::centre()
{
    QRect area;
    if (m_over && m_over->isVisible())
        area = m_over->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (!area.isValid())
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void frmGLSMsg::showMessage(const QString& text)
{
    m_label->setText(text);
    if (!isVisible()) {
        centre();
        show();
        // Only a shown window knows its frame; centre the whole of it.
        centre();
        raise();
        // A window manager maps the window a while after show(): what is painted
        // before reaches no screen, and the work that follows holds the event loop,
        // so the box would stay black until the work ends.
        QElapsedTimer waited;
        waited.start();
        while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < kExposeWaitMs) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
    }
    repaint();
    // What was painted goes out to the display now.
    keepPainted();
}

void frmGLSMsg::keepPainted()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmGLSMsg::closeEvent(QCloseEvent* event)
{
    session().ReturnForm = QStringLiteral("GLS");
    QWidget::closeEvent(event);
}

}  // namespace voz
