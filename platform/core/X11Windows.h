#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace platform {

// Top-level windows of other programs on an X server, found by title and
// asked to close the way a window manager asks (WM_DELETE_WINDOW).
class X11Windows {
public:
    // An empty display name means $DISPLAY.
    explicit X11Windows(const QString& display = {});
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    // False when built without X support or when the server cannot be reached.
    bool isConnected() const;

    // Viewable client windows that `title` names (TitleNamesWindow); windows
    // that belong to this process are left out (they are found as widgets).
    QList<quint32> find(const QString& title);
    QString title(quint32 window);

    // Raises the window and sends it a close request. False when the window
    // does not take close requests; nothing harsher is ever done to it.
    bool askToClose(quint32 window);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace platform
