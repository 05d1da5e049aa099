#pragma once

#include <QList>
#include <QString>

#include <memory>

class QWidget;

namespace platform {

class X11Windows;

// Top-level windows by title (a program's main title names its screens'
// windows too, see WindowTitles.h): this program's own, and those of the
// suite's other programs when they can be reached (on X11).
class WindowFinder {
public:
    // Other programs through the X server when the program runs on X11.
    WindowFinder();
    // Other programs through the given X display, whatever the platform.
    explicit WindowFinder(const QString& x11Display);
    ~WindowFinder();
    WindowFinder(const WindowFinder&) = delete;
    WindowFinder& operator=(const WindowFinder&) = delete;

    bool reachesOtherPrograms() const;

    static QList<QWidget*> ownWindows(const QString& title);
    int count(const QString& title);

    // As long as a window with the title is left: bring it to the front, ask
    // it to close, let events run for `pauseMs`, look again — at most
    // `attempts` times, since a window may refuse (it may ask a question
    // first). True when no such window is left. An empty title names no
    // window and is left alone.
    bool closeAll(const QString& title, int attempts = 20, int pauseMs = 250);

private:
    std::unique_ptr<X11Windows> m_x11;
};

}  // namespace platform
