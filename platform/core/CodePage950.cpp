#include "CodePage950.h"

#include <QStringEncoder>

#include <iconv.h>

namespace platform {

// glibc's converter refuses what the code page leaves undefined, and agrees with
// Windows on every character it accepts; Qt's decoder replaces silently instead.
bool decodeCp950(const QByteArray& bytes, QString* text)
{
    iconv_t cd = iconv_open("UTF-8", "CP950");
    if (cd == iconv_t(-1))
        return false;
    // Two bytes become at most three, one byte at most one.
    QByteArray out(bytes.size() * 2 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* to = out.data();
    size_t toLeft = size_t(out.size());
    const bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1) && inLeft == 0
                    && iconv(cd, nullptr, nullptr, &to, &toLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        return false;
    out.truncate(out.size() - qsizetype(toLeft));
    *text = QString::fromUtf8(out);
    return true;
}

bool encodeCp950(const QString& text, QByteArray* bytes)
{
    // Windows' table (glibc's encoder lacks a few of its characters, such as the euro
    // sign); its best-fit guesses are caught by reading the bytes back.
    QStringEncoder encoder("windows-950");
    if (!encoder.isValid())
        return false;
    QByteArray out = encoder.encode(text);
    QString back;
    if (encoder.hasError() || !decodeCp950(out, &back) || back != text)
        return false;
    *bytes = out;
    return true;
}

}  // namespace platform
