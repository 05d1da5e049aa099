#pragma once

#include <QString>

namespace voz {

// Line numbers (VouSEQ, four characters at most) of the opening voucher.
//
// While the voucher fits the numbering the ledger always used, debit lines
// take "001", "002", ... and credit lines "501", "502", ... (growing to four
// digits past "999"): that holds up to 500 debit and 9,499 credit lines.
// Beyond that those numbers would collide or outgrow the field, so every line
// of the voucher takes a four-character number instead: debit lines from
// "0001", credit lines from "5001" (or right after the last debit line when
// there are more than 5,000), past "9999" a letter followed by three base-36
// characters ("A000", ..., "ZZZZ"). Both ways no two lines share a number,
// and in the four-character way every debit line sorts before every credit
// line in character-code order.
class OpeningLineNumbers {
public:
    static constexpr int ClassicDebitLimit = 500;
    static constexpr int ClassicCreditLimit = 9499;
    // The numbers the four-character way can give out, 9,999 digits-only first.
    static constexpr int Capacity = 9999 + 26 * 36 * 36 * 36;

    OpeningLineNumbers(int debitLines, int creditLines);

    // False when the voucher has more lines than four characters can number.
    bool fits() const { return m_fits; }
    bool classic() const { return m_classic; }

    // The number of the next debit or credit line.
    QString nextDebit();
    QString nextCredit();

    // The n-th number (1-based) of the four-character way.
    static QString wideNumber(int n);

private:
    bool m_classic = true;
    bool m_fits = true;
    QString m_debitCounter = QStringLiteral("000");
    QString m_creditCounter = QStringLiteral("500");
    int m_debitSerial = 0;
    int m_creditSerial = 0;
    int m_creditBase = 5000;
};

}  // namespace voz
