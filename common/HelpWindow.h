#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace voz {

// The program's own help, where the suite's note program is not installed:
// one page per screen, shipped with the program, opened at the field the user
// is on. One window for the whole program, not modal, so the user reads on
// while working.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    // Shows the help window over `screen` (the window the user is in) on that
    // screen's page, scrolled to the field's part; a page without one opens at
    // the topic's part, else at its top.
    static HelpWindow* open(QWidget* screen, const QString& topic, const QString& field);
    // The help window when one is open.
    static HelpWindow* current();

    // The page of a screen, by the screen's object name (the maintenance
    // screen's page for a screen without one of its own).
    static QUrl pageOf(const QString& screenName);
    // The part of a page a field caption or a topic names: the caption without
    // its blanks ("型        式" is "型式").
    static QString anchorOf(const QString& caption);

    QTextBrowser* browser() const { return m_browser; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HelpWindow(QWidget* parent);
    void showPage(const QUrl& page, const QString& topic, const QString& field);
    bool hasAnchor(const QString& name) const;
    void keepLastPartReachable();

    QTextBrowser* m_browser = nullptr;
};

}  // namespace voz
