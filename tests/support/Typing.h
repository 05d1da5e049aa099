#pragma once

#include <QString>

class QWidget;

namespace testsupport {

// Types text into a widget one character at a time, as key events carrying
// the character: the only way CJK text gets through QTest without aborting.
void typeText(QWidget* target, const QString& text);

}  // namespace testsupport
