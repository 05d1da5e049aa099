#include "WindowFinder.h"

#include "WindowTitles.h"
#include "X11Windows.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace platform {

WindowFinder::WindowFinder()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_x11 = std::make_unique<X11Windows>();
}

WindowFinder::WindowFinder(const QString& x11Display)
    : m_x11(std::make_unique<X11Windows>(x11Display))
{
}

WindowFinder::~WindowFinder() = default;

bool WindowFinder::reachesOtherPrograms() const
{
    return m_x11 && m_x11->isConnected();
}

QList<QWidget*> WindowFinder::ownWindows(const QString& title)
{
    QList<QWidget*> out;
    // A closed widget is only hidden; it no longer counts as a window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && TitleNamesWindow(w->windowTitle(), title))
            out << w;
    return out;
}

int WindowFinder::count(const QString& title)
{
    int n = static_cast<int>(ownWindows(title).size());
    if (reachesOtherPrograms())
        n += static_cast<int>(m_x11->find(title).size());
    return n;
}

bool WindowFinder::closeAll(const QString& title, int attempts, int pauseMs)
{
    if (title.isEmpty())
        return true;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QList<QWidget*> own = ownWindows(title);
        const QList<quint32> other = reachesOtherPrograms() ? m_x11->find(title) : QList<quint32>{};
        if (own.isEmpty() && other.isEmpty())
            return true;
        for (QWidget* w : own) {
            QPointer<QWidget> guard(w);
            w->raise();
            w->activateWindow();
            if (guard)
                w->close();
        }
        for (quint32 id : other)
            m_x11->askToClose(id);
        // The other program needs time to react; our own events keep running
        // meanwhile, but no user input is taken in the middle of the loop.
        QDeadlineTimer wait(pauseMs);
        do {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            QThread::msleep(15);
        } while (!wait.hasExpired() && count(title) > 0);
    }
    return count(title) == 0;
}

}  // namespace platform
