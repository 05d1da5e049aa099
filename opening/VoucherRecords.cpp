/*
 * Writes ledger voucher headers and voucher lines, and deletes headers by criteria. A header is
 * built as literal SQL text. Lines go through a VoucherLineWriter whose RowStatement is translated
 * once, and each line's amounts are rounded to the session's amount format before binding. Lines
 * are written one at a time with insert, where a refused line gives `written` false, or queued
 * with add and written in batches of RowStatement::BatchRows. In a batch, a refused line becomes a
 * DuplicateKey error that names it. VoucherAmount and InsertVoucherLine reuse the same rounding
 * and writer for a single amount or line.
 */
#include "VoucherRecords.h"

#include "OpeningValues.h"

#include "common/NumberFormats.h"
#include "common/Session.h"
#include "common/Values.h"
#include "dao/SqlText.h"

#include <cmath>

namespace voz {
namespace {

// Bound texts are never null: the lines hold empty texts, as the old
// statements with '' wrote them.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

}  // namespace

bool InsertVoucherHeader(dao::Database& db, const QString& headerTable, const QDate& vouDate,
                         const QString& voucherNo, const QString& vouKind, const QString& printMark,
                         const QDate& createDate, const QString& allotUnifyNo, const QString& sysNote,
                         const QString& xCurrency, double exchangeRate, const QDate& rateDate, dao::DbError* error)
{
    const QString& user = session().User;
    // For example, user A with system note N gives the creator "A(N)"; with an empty note the
    // creator is just A.
    const QString creator = sysNote.isEmpty() ? user : user + QLatin1Char('(') + sysNote + QLatin1Char(')');
    const QString sql = QStringLiteral("INSERT INTO ") + headerTable
                        + QStringLiteral(" (VouDate, VoucherNo, VouKind, PrintMark, Belong, CreateDate, "
                                         "AllotUnifyNo, SysNote, CreatePeople, xCurrency, ExchangeRate, RateDate) ")
                        + QStringLiteral("VALUES (") + dao::dateLiteral(vouDate) + QStringLiteral(", ")
                        + dao::quoted(voucherNo) + QStringLiteral(", ") + dao::quoted(vouKind) + QStringLiteral(", ")
                        + dao::quoted(printMark) + QStringLiteral(", '2', ") + dao::dateLiteral(createDate)
                        + QStringLiteral(", ") + dao::quoted(allotUnifyNo) + QStringLiteral(", ")
                        + dao::quoted(sysNote) + QStringLiteral(", ") + dao::quoted(creator) + QStringLiteral(", ")
                        + dao::quoted(xCurrency) + QStringLiteral(", ") + dao::plainNumber(exchangeRate)
                        + QStringLiteral(", ") + dao::dateLiteral(rateDate) + QStringLiteral(");");
    return db.execute(sql, dao::ExecOption::Quiet, error);
}

QString VoucherLineTable(const QString& headerTable)
{
    // The comparison is exact and case-sensitive, so a header table name in another case falls
    // through to GLF030.
    if (headerTable == QLatin1String("GLF02A"))
        return QStringLiteral("GLF03A");
    if (headerTable == QLatin1String("GLF03X"))
        return QStringLiteral("GLF03X");
    return QStringLiteral("GLF030");
}

QString VoucherRemark(const QString& remark)
{
    QString out = remark;
    // Quotes are replaced before blanks are trimmed; for example, "  it's " becomes "it"s".
    out.replace(QLatin1Char('\''), QLatin1Char('"'));
    return TrimBlanks(out);
}

namespace {

// The decimals a digit pattern such as "#,##0.00" shows; -1 for any other format.
int patternDecimals(const QString& format)
{
    // Any character outside these four makes the format a non-pattern. For example, "0.00%" gives
    // -1 because of the '%'.
    static const QString digits = QStringLiteral("#0,.");
    for (QChar c : format)
        if (!digits.contains(c))
            return -1;
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    // For example, "#,##0.00" has its point at index 5 and size 8, giving 2 decimals, and "#,##0"
    // has no point, giving 0.
    return point < 0 ? 0 : int(format.size() - point - 1);
}

}  // namespace

namespace {

// Shows the amount in the amount format and reads it back. Most amounts have
// no more decimals than the format shows and come back unchanged: those skip
// the text (`decimals` < 0 when the format is not a plain digit pattern).
double roundedAmount(double amount, const QString& format, int decimals)
{
    // This is the fast path. With 2 decimals, 12.34 scales to 1234 and divides back to exactly
    // 12.34, so it is returned untouched. An amount such as 12.345 divides back to a different
    // value and goes through the formatted text.
    if (decimals >= 0 && decimals <= 8 && std::isfinite(amount)) {
        static constexpr double scales[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
        const double scale = scales[decimals];
        const double scaled = std::round(amount * scale);
        // The 1e15 bound keeps the scaled value within the range where a double holds every
        // integer exactly.
        if (std::fabs(scaled) < 1e15 && scaled / scale == amount)
            return amount;
    }
    QString shown = FormatNumber(amount, format);
    // Group separators are removed before parsing. If the shown text still does not parse, the
    // unrounded amount is returned.
    shown.remove(QLatin1Char(','));
    bool ok = false;
    const double value = shown.toDouble(&ok);
    return ok ? value : amount;
}

}  // namespace

double VoucherAmount(double amount)
{
    // The session's format is read on each call, whereas a VoucherLineWriter caches the format and
    // its decimals when it is built.
    const QString& format = session().AmountFormat;
    return roundedAmount(amount, format, patternDecimals(format));
}

// With `plain` set, only 5 values are bound per line (number, sequence, account, debit, credit);
// otherwise all 16 fields are bound.
VoucherLineWriter::VoucherLineWriter(dao::Database& db, const QString& headerTable, bool plain)
    : m_plain(plain),
      m_insert(db,
               QStringLiteral("INSERT INTO ") + VoucherLineTable(headerTable)
                   + QStringLiteral(" (VoucherNo, VouSEQ, AcCode, VouRemark, CheckNo, Control, VouType, "
                                    "Debit, Credit, GroupID, Notes, RejectAMT, RejectValue, ForeignDebit, "
                                    "ForeignCredit, AuditSymbol) ")
                   // Constants need no value bound for each of many lines.
                   + (plain ? QStringLiteral("VALUES (?, ?, ?, '', '', '', '', ?, ?, '', '', 0, '', 0, 0, '');")
                            : QStringLiteral("VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"))),
      m_amountFormat(session().AmountFormat),
      m_amountDecimals(patternDecimals(m_amountFormat))
{
}

QVariantList VoucherLineWriter::values(VoucherLine& line)
{
    // The line is rounded in place, so the caller's line ends up holding the amounts as stored.
    line.debit = roundedAmount(line.debit, m_amountFormat, m_amountDecimals);
    line.credit = roundedAmount(line.credit, m_amountFormat, m_amountDecimals);
    if (m_plain)
        return {text(line.voucherNo), text(line.vouSeq), text(line.acCode), line.debit, line.credit};
    // Only a non-empty remark is normalized; text() then binds an empty text in place of a null
    // one.
    const QString remark = line.vouRemark.isEmpty() ? line.vouRemark : VoucherRemark(line.vouRemark);
    return {text(line.voucherNo), text(line.vouSeq), text(line.acCode), text(remark), text(line.checkNo),
            text(line.control), text(line.vouType), line.debit, line.credit, text(line.groupId), text(line.notes),
            line.rejectAmt, text(line.rejectValue), line.foreignDebit, line.foreignCredit, text(line.auditSymbol)};
}

bool VoucherLineWriter::insert(VoucherLine& line, dao::DbError* error, bool* written)
{
    qint64 rows = 0;
    const bool ok = m_insert.run(values(line), error, &rows);
    // `written` is true only when the run succeeded and affected a row, so a quiet refusal gives a
    // result of true with `written` false.
    if (written)
        *written = ok && rows > 0;
    return ok;
}

bool VoucherLineWriter::add(VoucherLine& line, dao::DbError* error)
{
    m_pending.push_back(values(line));
    // Lines are only kept until m_pending reaches BatchRows. The add that fills the batch writes
    // it and returns the result of flush.
    return m_pending.size() < dao::RowStatement::BatchRows || flush(error);
}

bool VoucherLineWriter::flush(dao::DbError* error)
{
    std::vector<QVariantList> rows;
    // The swap empties m_pending before writing, so the lines of a failed batch are not kept for a
    // later flush.
    rows.swap(m_pending);
    qint64 done = 0;
    bool refused = false;
    if (m_insert.runRows(rows, error, &done, &refused))
        return true;
    // Every line must land: a refused one would leave the voucher short.
    if (refused && error && done < qint64(rows.size())) {
        // `done` was clamped by runRows, so it indexes the first line not written. Columns 0, 1
        // and 2 are the voucher number, sequence and account. Failures other than refusals keep
        // the error that mapError produced.
        const QVariantList& row = rows[size_t(done)];
        *error = dao::DbError::make(dao::err::DuplicateKey,
                                    QStringLiteral("開帳傳票 %1 分錄 %2（%3）無法寫入。")
                                        .arg(row[0].toString(), row[1].toString(), row[2].toString()));
    }
    return false;
}

bool InsertVoucherLine(dao::Database& db, const QString& voucherNo, const QString& vouSeq, const QString& acCode,
                       const QString& vouRemark, const QString& control, const QString& vouType, double& debit,
                       double& credit, const QString& groupId, const QString& notes, const QString& headerTable,
                       double foreignDebit, double foreignCredit, const QString& auditSymbol,
                       const QString& checkNo, double rejectAmt, const QString& rejectValue, dao::DbError* error)
{
    VoucherLine line;
    line.voucherNo = voucherNo;
    line.vouSeq = vouSeq;
    line.acCode = acCode;
    line.vouRemark = vouRemark;
    line.control = control;
    line.vouType = vouType;
    line.debit = debit;
    line.credit = credit;
    line.groupId = groupId;
    line.notes = notes;
    line.foreignDebit = foreignDebit;
    line.foreignCredit = foreignCredit;
    line.auditSymbol = auditSymbol;
    line.checkNo = checkNo;
    line.rejectAmt = rejectAmt;
    line.rejectValue = rejectValue;
    // Each call builds a fresh non-plain writer, so the statement is translated again for every
    // line.
    VoucherLineWriter writer(db, headerTable);
    const bool ok = writer.insert(line, error);
    // The rounded amounts are copied back through the reference parameters.
    debit = line.debit;
    credit = line.credit;
    return ok;
}

bool DeleteVouchers(dao::Database& db, const QDate& dateFrom, const QDate& dateTo, const QString& voucherNoFrom,
                    const QString& voucherNoTo, const QString& vouKind, const QString& belong,
                    const QString& printMark, const QString& allotUnifyNo, dao::DbError* error)
{
    QString clause;
    auto add = [&clause](const QString& criterion) {
        // Each criterion ends with a blank, which trimmed() removes before " AND " joins the next
        // criterion.
        clause = clause.isEmpty() ? QStringLiteral("WHERE ") + criterion
                                  : clause.trimmed() + QStringLiteral(" AND ") + criterion;
    };
    // An invalid date or the absent date adds no date bound.
    const auto given = [](const QDate& d) { return d.isValid() && d != AbsentDate(); };
    if (given(dateFrom))
        add(QStringLiteral("GLF020.VouDate >=") + dao::dateLiteral(dateFrom) + QLatin1Char(' '));
    if (given(dateTo))
        add(QStringLiteral("GLF020.VouDate <=") + dao::dateLiteral(dateTo) + QLatin1Char(' '));
    // A text criterion compares the clean text.
    const auto addText = [&add](const char* left, const QString& value) {
        const QString clean = NormalizedValue(value);
        // A value that HasValue rejects after NormalizedValue adds no criterion.
        if (HasValue(clean))
            add(QLatin1String(left) + dao::quoted(clean) + QLatin1Char(' '));
    };
    addText("GLF020.VoucherNo >=", voucherNoFrom);
    addText("GLF020.VoucherNo <=", voucherNoTo);
    addText("GLF020.VouKind =", vouKind);
    addText("GLF020.PrintMark =", printMark);
    addText("GLF020.Belong =", belong);
    addText("GLF020.AllotUnifyNo =", allotUnifyNo);
    // Only GLF020 headers are deleted by this statement; no line table is touched here.
    return db.execute(QStringLiteral("DELETE FROM GLF020 ") + clause + QLatin1Char(';'), dao::ExecOption::Quiet,
                      error);
}

}  // namespace voz
