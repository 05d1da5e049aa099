#pragma once

#include "dao/RowStatement.h"

#include "dao/Database.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace voz {

// Writes one voucher header into `headerTable` (GLF020 or a companion);
// Belong is always "2". The creator is the login's user, with the system
// note in brackets when there is one.
bool InsertVoucherHeader(dao::Database& db, const QString& headerTable, const QDate& vouDate,
                         const QString& voucherNo, const QString& vouKind, const QString& printMark,
                         const QDate& createDate, const QString& allotUnifyNo, const QString& sysNote,
                         const QString& xCurrency, double exchangeRate, const QDate& rateDate,
                         dao::DbError* error = nullptr);

// The line table that goes with a header table: GLF02A -> GLF03A,
// GLF03X -> GLF03X, anything else -> GLF030.
QString VoucherLineTable(const QString& headerTable);

// A remark as a line stores it: single quotes become double quotes, blanks
// around it go.
QString VoucherRemark(const QString& remark);

// An amount as a line stores it: rounded the way the amount format shows it.
double VoucherAmount(double amount);

// One voucher line, the fields the line table holds.
struct VoucherLine {
    QString voucherNo;
    QString vouSeq;
    QString acCode;
    QString vouRemark;
    QString control;
    QString vouType;
    double debit = 0;
    double credit = 0;
    QString groupId;
    QString notes;
    double foreignDebit = 0;
    double foreignCredit = 0;
    QString auditSymbol;
    QString checkNo;
    double rejectAmt = 0;
    QString rejectValue;
};

// Writes voucher lines into the line table of one header table, the
// statement translated once for all of them.
class VoucherLineWriter {
public:
    // `plain`: every line carries only its number, account and amounts, the
    // other fields empty texts and zeros (as the opening voucher's lines).
    VoucherLineWriter(dao::Database& db, const QString& headerTable, bool plain = false);

    // Rounds the debit and credit in `line` as stored, then writes it. A line
    // whose number is taken is refused without an error; `written` tells.
    bool insert(VoucherLine& line, dao::DbError* error, bool* written = nullptr);

    // Lines that must all land, written in batches: `add` rounds the line as
    // `insert` does and keeps it, writing the kept ones when enough wait;
    // `flush` writes the rest. A refused line fails with a text naming it.
    bool add(VoucherLine& line, dao::DbError* error);
    bool flush(dao::DbError* error);

private:
    QVariantList values(VoucherLine& line);

    bool m_plain;
    dao::RowStatement m_insert;
    std::vector<QVariantList> m_pending;
    QString m_amountFormat;
    int m_amountDecimals;
};

// Writes one voucher line; `debit` and `credit` come back rounded.
bool InsertVoucherLine(dao::Database& db, const QString& voucherNo, const QString& vouSeq, const QString& acCode,
                       const QString& vouRemark, const QString& control, const QString& vouType, double& debit,
                       double& credit, const QString& groupId, const QString& notes, const QString& headerTable,
                       double foreignDebit, double foreignCredit, const QString& auditSymbol,
                       const QString& checkNo, double rejectAmt, const QString& rejectValue,
                       dao::DbError* error = nullptr);

// Deletes the GLF020 headers that match every criterion given: a date other
// than the absent date, a text that is not blank. With none it deletes all.
bool DeleteVouchers(dao::Database& db, const QDate& dateFrom, const QDate& dateTo, const QString& voucherNoFrom,
                    const QString& voucherNoTo, const QString& vouKind, const QString& belong,
                    const QString& printMark, const QString& allotUnifyNo, dao::DbError* error = nullptr);

}  // namespace voz
