/*
 * Gives out the opening voucher's line numbers. The constructor chooses, from the two line counts,
 * between the ledger's text counters and the four-character serials, and both next methods then
 * draw from whichever it chose.
 */
#include "LineNumbers.h"

#include "NextSerial.h"

#include <algorithm>

namespace voz {

OpeningLineNumbers::OpeningLineNumbers(int debitLines, int creditLines)
{
    m_classic = debitLines <= ClassicDebitLimit && creditLines <= ClassicCreditLimit;
    // Credit serials start after the larger of 5000 and the debit count: with 6,000 debit lines
    // the last debit is "6000" and the first credit "6001".
    m_creditBase = std::max(5000, debitLines);
    m_fits = m_classic || qint64(m_creditBase) + creditLines <= Capacity;
}

QString OpeningLineNumbers::nextDebit()
{
    if (m_classic)
        return NextSerial(m_debitCounter);
    return wideNumber(++m_debitSerial);
}

QString OpeningLineNumbers::nextCredit()
{
    if (m_classic)
        return NextSerial(m_creditCounter);
    return wideNumber(m_creditBase + ++m_creditSerial);
}

QString OpeningLineNumbers::wideNumber(int n)
{
    // Four digits first; then a letter and three base-36 characters, which
    // sort after every digit-only number since letters follow digits.
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char out[4];
    if (n <= 9999) {
        for (int i = 3; i >= 0; --i, n /= 10)
            out[i] = char('0' + n % 10);
    } else {
        // n = 10000 gives "A000", and each further 36*36*36 numbers move the leading letter on by
        // one.
        int rest = n - 10000;
        for (int i = 3; i >= 1; --i, rest /= 36)
            out[i] = digits[rest % 36];
        out[0] = char('A' + rest);
    }
    return QString::fromLatin1(out, 4);
}

}  // namespace voz
