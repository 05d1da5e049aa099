#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace voz {

// The wait message of long operations: one line of text, centred, painted as
// soon as it is shown while the work that follows holds the event loop.
// Closing it records "GLS" as the screen that closed last.
class frmGLSMsg : public QWidget {
    Q_OBJECT
public:
    explicit frmGLSMsg(QWidget* over = nullptr);

    QLabel* lblMsg() const { return m_label; }
    // Sets the text, shows the screen and paints it before returning: the
    // window manager has shown it by then, or a bounded wait has passed.
    void showMessage(const QString& text);
    // Lets the screen repaint what was uncovered, without taking input; long
    // work calls it between its steps, so the text stays on screen.
    void keepPainted();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void centre();

    QLabel* m_label = nullptr;
    QPointer<QWidget> m_over;
};

}  // namespace voz
