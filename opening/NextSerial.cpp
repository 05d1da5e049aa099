/*
 * Advances a text counter in place and returns its new value; an empty text stays empty.
 */
#include "NextSerial.h"

#include "common/Values.h"

namespace voz {

QString NextSerial(QString& counter)
{
    NormalizeValue(counter);
    QString text = counter;
    qsizetype i = text.size() - 1;
    for (; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('8')) {
            text[i] = QChar(c.unicode() + 1);
            break;
        }
        if (c == QLatin1Char('9')) {
            text[i] = QLatin1Char('0');
            continue;
        }
        // A non-digit stops the carry by taking a "1" right after it: "A99" has become "A00" by
        // this point and ends as "A100".
        text.insert(i + 1, QLatin1Char('1'));
        break;
    }
    // Off the left end: only nines were there, now only zeros.
    if (i < 0 && !text.isEmpty())
        text.prepend(QLatin1Char('1'));
    counter = text;
    return counter;
}

}  // namespace voz
