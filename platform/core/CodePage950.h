#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Code page 950: Big5 as Traditional-Chinese Windows writes it (a spreadsheet's
// CSV saved there). Strict both ways: bytes the code page does not define, or a
// character it cannot hold, fail instead of becoming a substitute.
bool decodeCp950(const QByteArray& bytes, QString* text);
bool encodeCp950(const QString& text, QByteArray* bytes);

}  // namespace platform
