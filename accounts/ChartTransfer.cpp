/*
 * Moves the chart of accounts between GLF010 and a UTF-8 CSV file. Export reads the six columns in
 * code order and writes a header and one line per account through a QSaveFile, so the target is
 * replaced only on commit. Import decodes the file, checks the header, splits lines with
 * parseCsvLine, and checks each row against earlier rows and the codes already stored. Every
 * problem is collected. Only when none are found are all rows, and their bank rows, inserted in
 * one transaction.
 */
#include "ChartTransfer.h"

#include "accounts/AccountRules.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QTextStream>

namespace voz {
namespace {

// The column order written on export and required on import, where each header name is compared
// after trimming.
const QStringList kHeader = {QStringLiteral("AcCode"), QStringLiteral("AcName"), QStringLiteral("AcType"),
                             QStringLiteral("AcRML"),  QStringLiteral("AcSort"), QStringLiteral("AcAMT")};

// One import line with its file line number for messages; type and position are normalized on
// reading.
struct Row {
    int line = 0;
    QString code, name, type, position, sort;
    double amount = 0;
};

}  // namespace

// Quotes only values that hold a comma, a quote, CR or LF, doubling the inner quotes: He said "hi"
// becomes "He said ""hi""".
QString csvField(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// A quote opens a quoted field only as the field's first character. Inside it, "" gives one quote
// and a lone quote closes it; characters after the close are appended as they come. An unclosed
// quote sets ok false. a,"b,c",d gives a | b,c | d, and an empty line gives one empty field.
QStringList parseCsvLine(const QString& line, bool* ok)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    bool wasQuoted = false;
    *ok = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    cur += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char('"') && cur.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            out << cur;
            cur.clear();
            wasQuoted = false;
        } else {
            cur += c;
        }
    }
    if (quoted)
        *ok = false;
    out << cur;
    return out;
}

ChartTransferResult ExportChart(dao::Database& gls, const QString& file)
{
    ChartTransferResult r;
    dao::DbError e;
    auto rs = gls.openRecordset(QStringLiteral("SELECT GLF010.AcCode, GLF010.AcName, GLF010.AcType, GLF010.AcRML, "
                                               "GLF010.AcSort, GLF010.AcAMT FROM GLF010 ORDER BY GLF010.AcCode;"),
                                dao::RecordsetType::Snapshot, &e);
    if (!rs) {
        r.problems << QStringLiteral("%1 %2").arg(e.number).arg(e.text);
        return r;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        r.problems << QStringLiteral("無法寫入 %1：%2").arg(file, out.errorString());
        return r;
    }
    // The header and each row end in "\n" and are built in memory, then written in one call.
    QByteArray data = kHeader.join(QLatin1Char(',')).toUtf8() + '\n';
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QStringList f;
        // The first five columns are written as text, quoted as needed; the amount goes through
        // plainNumber.
        for (int i = 0; i < 5; ++i)
            f << csvField(rs->value(i).toString());
        f << dao::plainNumber(rs->value(5).toDouble());
        data += f.join(QLatin1Char(',')).toUtf8() + '\n';
        ++r.rows;
    }
    out.write(data);
    // The target file is replaced only if commit succeeds; otherwise the old file stays and a
    // problem is reported.
    r.ok = out.commit();
    if (!r.ok)
        r.problems << QStringLiteral("無法寫入 %1：%2").arg(file, out.errorString());
    return r;
}

ChartTransferResult ImportChart(dao::Database& gls, const QString& file)
{
    ChartTransferResult r;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        r.problems << QStringLiteral("無法讀取 %1：%2").arg(file, in.errorString());
        return r;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(in.readAll());
    if (utf8.hasError()) {
        r.problems << QStringLiteral("%1 不是 UTF-8 編碼的檔案。").arg(file);
        return r;
    }
    // A leading byte-order mark is dropped so the header compares equal.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Split on LF only; a trailing CR is removed per line below, so CRLF files read the same.
    const QStringList lines = text.split(QLatin1Char('\n'));

    // Codes already stored, read first so that each clash with the table is reported against its
    // line.
    QSet<QString> existing;
    {
        dao::DbError e;
        auto rs = gls.openRecordset(QStringLiteral("SELECT GLF010.AcCode FROM GLF010;"), dao::RecordsetType::Snapshot, &e);
        if (!rs) {
            r.problems << QStringLiteral("%1 %2").arg(e.number).arg(e.text);
            return r;
        }
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            existing.insert(rs->value(0).toString());
    }
    QList<Row> rows;
    QHash<QString, int> seen;
    bool headerSeen = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int no = i + 1;
        // Blank lines are skipped and never taken as the header, but they still count in line
        // numbers.
        if (line.trimmed().isEmpty())
            continue;
        bool ok = true;
        const QStringList f = parseCsvLine(line, &ok);
        // The first non-blank line must equal the header; a wrong header stops the import with
        // that one problem.
        if (!headerSeen) {
            headerSeen = true;
            QStringList trimmed;
            for (const QString& h : f)
                trimmed << h.trimmed();
            if (trimmed != kHeader) {
                r.problems << QStringLiteral("第 %1 行：標題列必須是 %2").arg(no).arg(kHeader.join(QLatin1Char(',')));
                return r;
            }
            continue;
        }
        auto problem = [&](const QString& what) { r.problems << QStringLiteral("第 %1 行：%2").arg(no).arg(what); };
        // A wrong field count or an unclosed quote is reported, and that line's other checks are
        // skipped.
        if (!ok || f.size() != kHeader.size()) {
            problem(QStringLiteral("欄位數目應為 %1 個").arg(kHeader.size()));
            continue;
        }
        Row row;
        row.line = no;
        row.code = f[0].trimmed();
        row.name = f[1].trimmed();
        row.type = NormalizeAcType(f[2].trimmed());
        // An empty position takes the default for the code, and an empty amount is 0.
        row.position = f[3].trimmed().isEmpty() ? DefaultAcRML(row.code) : NormalizeAcRML(f[3].trimmed());
        row.sort = f[4].trimmed();
        bool numeric = true;
        row.amount = f[5].trimmed().isEmpty() ? 0.0 : f[5].trimmed().toDouble(&numeric);
        // Only the first failing code check is reported, but the name, sort and amount checks each
        // add their own, so one line can yield several problems.
        if (row.code.isEmpty())
            problem(QStringLiteral("科目代號不可輸入空白"));
        else if (row.code.size() > AcCodeMaxLength)
            problem(QStringLiteral("科目代號「%1」超過 %2 個字元").arg(row.code).arg(AcCodeMaxLength));
        else if (seen.contains(row.code))
            problem(QStringLiteral("科目代號「%1」與第 %2 行重覆").arg(row.code).arg(seen.value(row.code)));
        else if (existing.contains(row.code))
            problem(QStringLiteral("科目代號「%1」已存在於會計科目檔").arg(row.code));
        if (row.name.size() > AcNameMaxLength)
            problem(QStringLiteral("科目名稱超過 %1 個字元").arg(AcNameMaxLength));
        if (row.sort.size() > AcSortMaxLength)
            problem(QStringLiteral("分類代碼超過 %1 個字元").arg(AcSortMaxLength));
        if (!numeric)
            problem(QStringLiteral("期初金額「%1」不是數字").arg(f[5].trimmed()));
        // Recorded even for a refused row, so a later repeat names this line.
        if (!row.code.isEmpty())
            seen.insert(row.code, no);
        rows << row;
    }
    // No non-blank line at all: the file is reported as empty.
    if (!headerSeen)
        r.problems << QStringLiteral("%1 是空的檔案。").arg(file);
    if (!r.problems.isEmpty())
        return r;

    dao::DbError e;
    // Every insert runs inside this transaction; any failure returns before commit is reached.
    dao::Transaction tx(gls, &e);
    if (!tx.active()) {
        r.problems << QStringLiteral("%1 %2").arg(e.number).arg(e.text);
        return r;
    }
    for (const Row& row : rows) {
        // AcDC is written empty; text values go through dao::quoted and the amount through
        // plainNumber.
        const QString insert = QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES (%1, %2, %3, %4, '', %5, %6);")
                                   .arg(dao::quoted(row.code), dao::quoted(row.name), dao::quoted(row.type),
                                        dao::quoted(row.position), dao::quoted(row.sort), dao::plainNumber(row.amount));
        if (!gls.execute(insert, dao::ExecOption::FailOnError, &e)) {
            r.problems << QStringLiteral("第 %1 行：%2 %3").arg(row.line).arg(e.number).arg(e.text);
            return r;
        }
        // A bank-deposit account gets its bank row, as on the entry screen.
        if (IsBankClassification(row.sort)
            && !gls.execute(QStringLiteral("INSERT INTO GLF06B (AcCode, AcName) VALUES (%1, %2);")
                                .arg(dao::quoted(row.code), dao::quoted(row.name)),
                            dao::ExecOption::Quiet, &e)) {
            r.problems << QStringLiteral("第 %1 行：%2 %3").arg(row.line).arg(e.number).arg(e.text);
            return r;
        }
    }
    if (!tx.commit(&e)) {
        r.problems << QStringLiteral("%1 %2").arg(e.number).arg(e.text);
        return r;
    }
    // The count of rows inserted.
    r.rows = int(rows.size());
    r.ok = true;
    return r;
}

}  // namespace voz
