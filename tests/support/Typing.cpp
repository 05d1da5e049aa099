/*
 * Sends each character as its own key click carrying only text, with no key code.
 */
#include "Typing.h"

#include <QTest>
#include <QWidget>

namespace testsupport {

void typeText(QWidget* target, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace testsupport
