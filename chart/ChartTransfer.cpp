#include "ChartTransfer.h"

#include "chart/AccountRules.h"
#include "chart/ChartRules.h"
#include "core/NumberText.h"
#include "core/CodePage950.h"
#include "core/SafeFiles.h"
#include "dao/Database.h"
#include "dao/SqlText.h"
#include "dao/RowStatement.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <utility>
#include <vector>

namespace voz {
namespace {

const QStringList kHeader = {QStringLiteral("AcCode"), QStringLiteral("AcName"), QStringLiteral("AcType"),
                             QStringLiteral("AcRML"),  QStringLiteral("AcSort"), QStringLiteral("AcAMT")};

struct Row {
    int line = 0;
    QString code, name, type, position, sort;
    double amount = 0;
};

// The decimal text with its sign, point and exponent resolved and no redundant zeros:
// "+001.50" -> "1.5", "1e3" -> "1000", "-0" -> "0". Empty when the exponent is absurd.
QString canonicalDecimal(const QString& sign, QString whole, QString fraction, int exponent)
{
    QString digits = whole + fraction;
    qsizetype point = whole.size() + exponent;
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == QLatin1Char('0'))
        ++lead;
    digits.remove(0, lead);
    point -= lead;
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.isEmpty())
        return QStringLiteral("0");
    if (point > 400 || point < -400)
        return {};
    QString out;
    if (point <= 0)
        out = QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + digits;
    else if (point >= digits.size())
        out = digits + QString(point - digits.size(), QLatin1Char('0'));
    else
        out = digits.left(point) + QLatin1Char('.') + digits.mid(point);
    return sign == QLatin1String("-") ? QLatin1Char('-') + out : out;
}

// A failure while writing: a read-only or locked database is said as such,
// not blamed on the line that happened to be first.
QString writeProblem(const dao::Database& gls, const dao::DbError& e, int line)
{
    if (e.kind == dao::ErrorClass::ReadOnly)
        return QStringLiteral("資料庫 %1 是唯讀的（檔案或其資料夾不可寫入），未匯入任何資料。").arg(gls.name());
    if (e.kind == dao::ErrorClass::Locked)
        return QStringLiteral("資料庫 %1 正由其他工作站使用中（已鎖定），未匯入任何資料；請稍後再試。").arg(gls.name());
    if (line <= 0)
        return QStringLiteral("%1 %2").arg(e.number).arg(e.text);
    return QStringLiteral("第 %1 行：%2 %3").arg(line).arg(e.number).arg(e.text);
}

// A spreadsheet opening the file takes a cell that begins with one of = + - @ for a
// formula. Such a text goes out behind an apostrophe, and so does one that already
// begins with apostrophes before such a character, so that the import can take
// exactly one off and every text comes back as it was.
bool readAsFormula(const QString& value)
{
    qsizetype i = 0;
    while (i < value.size() && value[i] == QLatin1Char('\''))
        ++i;
    return i < value.size() && QStringLiteral("=+-@").contains(value[i]);
}

QString spreadsheetText(const QString& value)
{
    return readAsFormula(value) ? QLatin1Char('\'') + value : value;
}

QString fromSpreadsheetText(const QString& field)
{
    return field.startsWith(QLatin1Char('\'')) && readAsFormula(field) ? field.mid(1) : field;
}

const QString kCp950 = QStringLiteral("CP950（Big5）");

// The first character of `text` that code page 950 lacks.
QString firstCharacterNotInCp950(const QString& text)
{
    QByteArray unused;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        if (!platform::encodeCp950(c, &unused))
            return c;
        i += n - 1;
    }
    return {};
}

// The file's text: UTF-8 (its byte-order mark dropped) or code page 950, as asked
// or, undecided, whichever reads it; false with the problem said when neither does.
bool decodeChartFile(const QByteArray& bytes, const QString& file, ChartEncoding encoding, QString* text,
                     ChartTransferResult* r)
{
    if (encoding != ChartEncoding::Cp950) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        *text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            if (text->startsWith(QChar(0xFEFF)))
                text->remove(0, 1);
            return true;
        }
        if (encoding == ChartEncoding::Utf8) {
            r->problems << QStringLiteral("%1 不是 UTF-8 編碼的檔案。").arg(file);
            return false;
        }
    }
    if (!platform::decodeCp950(bytes, text)) {
        r->problems << (encoding == ChartEncoding::Cp950
                            ? QStringLiteral("%1 不是 %2編碼的檔案。").arg(file, kCp950)
                            : QStringLiteral("%1 不是 UTF-8 也不是 %2編碼的檔案。").arg(file, kCp950));
        return false;
    }
    r->notes << (encoding == ChartEncoding::Cp950 ? QStringLiteral("%1 依 %2編碼讀取。").arg(file, kCp950)
                                                   : QStringLiteral("%1 不是 UTF-8 編碼，已依 %2編碼讀取。").arg(file, kCp950));
    return true;
}

}  // namespace

std::optional<ChartEncoding> chartEncodingNamed(const QString& name)
{
    if (name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0)
        return ChartEncoding::Utf8;
    if (name.compare(QLatin1String("cp950"), Qt::CaseInsensitive) == 0)
        return ChartEncoding::Cp950;
    return std::nullopt;
}

QString csvField(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QList<CsvRecord> parseCsv(const QString& text)
{
    QList<CsvRecord> records;
    CsvRecord rec;
    QString field;
    int line = 1;
    rec.line = line;
    bool inQuotes = false;
    bool fieldStarted = false;   // a quote opens a field only at its start
    bool afterQuote = false;     // the closing quote of this field was read
    auto endField = [&] {
        rec.fields << std::move(field);
        field = QString();
        fieldStarted = afterQuote = false;
    };
    auto endRecord = [&] {
        endField();
        records.push_back(std::move(rec));
        rec = CsvRecord{};
        rec.line = line;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        if (lineBreak) {
            // CRLF is one line break; a lone CR or LF is one too.
            const bool crlf = c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n');
            if (inQuotes) {
                field += c;
                if (crlf)
                    field += text[++i];
                ++line;
                continue;
            }
            if (crlf)
                ++i;
            ++line;
            endRecord();
            continue;
        }
        if (inQuotes) {
            if (c != QLatin1Char('"')) {
                // The rest of a quoted run in one piece, up to its quote or line break.
                qsizetype j = i + 1;
                while (j < n && text[j] != QLatin1Char('"') && text[j] != QLatin1Char('\n') && text[j] != QLatin1Char('\r'))
                    ++j;
                field += QStringView(text).mid(i, j - i);
                i = j - 1;
                continue;
            }
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            inQuotes = fieldStarted = rec.quoted = true;
        } else {
            if (afterQuote && rec.fault.isEmpty())
                rec.fault = QStringLiteral("引號結束後、逗號之前不可再有其他字元");
            // Plain characters up to the next comma, quote or line break in one piece.
            qsizetype j = i + 1;
            while (j < n && text[j] != QLatin1Char(',') && text[j] != QLatin1Char('"') && text[j] != QLatin1Char('\n')
                   && text[j] != QLatin1Char('\r'))
                ++j;
            field += QStringView(text).mid(i, j - i);
            i = j - 1;
            fieldStarted = true;
        }
    }
    if (inQuotes)
        rec.fault = QStringLiteral("引號沒有結束");
    // A final line break ends the last record; nothing after it is a record.
    if (!(rec.fields.isEmpty() && field.isEmpty() && !fieldStarted && !inQuotes))
        endRecord();
    return records;
}

namespace {

const QRegularExpression& decimalPattern()
{
    static const QRegularExpression number(
        QStringLiteral("^([+-]?)(?:([0-9]+)(?:\\.([0-9]*))?|\\.([0-9]+))(?:[eE]([+-]?[0-9]+))?$"));
    return number;
}

// The canonical decimal of a number written in the file's form; empty when it is none.
QString canonicalOf(const QString& text)
{
    const QRegularExpressionMatch m = decimalPattern().match(text);
    if (!m.hasMatch())
        return {};
    bool ok = true;
    const qlonglong exponent = m.captured(5).isEmpty() ? 0 : m.captured(5).toLongLong(&ok);
    if (!ok || exponent > 100000 || exponent < -100000)
        return {};
    const bool pointFirst = !m.captured(4).isEmpty();
    return canonicalDecimal(m.captured(1), pointFirst ? QString() : m.captured(2),
                            pointFirst ? m.captured(4) : m.captured(3), int(exponent));
}

// The amount as the export writes it: plain decimal text, or the shortest exact
// form where plain text would not read back as the same value (tiny magnitudes).
QString amountText(double v)
{
    const QString plain = dao::plainNumber(v);
    return plain.toDouble() == v ? plain : QString::number(v, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

namespace {

// Plain decimal text of at most 15 digits: a double keeps every such number
// exactly, so the checks below would accept it; most amounts are of this kind.
bool plainShortDecimal(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    while (i < n && text[i] == QLatin1Char('0'))
        ++i;
    int digits = 0;
    bool point = false;
    bool any = i > 0 && text[i - 1] == QLatin1Char('0');
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
            any = true;
        } else {
            return false;
        }
    }
    return any && digits <= 15;
}

}  // namespace

bool parseExactAmount(const QString& written, double* value, QString* why)
{
    // Full-width forms and thousands separators read as the screens read them;
    // the exactness below is judged on the digits themselves.
    const QString text = platform::numberText(written);
    if (plainShortDecimal(text)) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok && std::isfinite(v)) {
            *value = v == 0 ? 0.0 : v;
            return true;
        }
    }
    static const QRegularExpression nonFinite(QStringLiteral("^[+-]?(inf|infinity|nan)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (nonFinite.match(written.trimmed()).hasMatch()) {
        *why = QStringLiteral("期初金額「%1」不是有限的數字").arg(written);
        return false;
    }
    if (!decimalPattern().match(text).hasMatch()) {
        *why = QStringLiteral("期初金額「%1」不是數字").arg(written);
        return false;
    }
    const double v = text.toDouble();
    if (!std::isfinite(v)) {
        *why = QStringLiteral("期初金額「%1」超出可保存的範圍").arg(written);
        return false;
    }
    // Exact when the text in the file means the same number as the shortest text that
    // reads back as the stored double, or as the text the export writes for it.
    const QString canonical = canonicalOf(text);
    if (canonical.isEmpty()
        || (canonical != canonicalOf(QString::number(v, 'g', QLocale::FloatingPointShortest))
            && canonical != canonicalOf(amountText(v)))) {
        *why = QStringLiteral("期初金額「%1」的位數超過會計科目檔能精確保存的位數（約 15 位有效數字）").arg(written);
        return false;
    }
    *value = v == 0 ? 0.0 : v;
    return true;
}

ChartTransferResult ExportChart(dao::Database& gls, const QString& file, ChartEncoding encoding)
{
    const bool cp950 = encoding == ChartEncoding::Cp950;
    ChartTransferResult r;
    dao::DbError e;
    auto rs = gls.openRecordset(QStringLiteral("SELECT GLF010.AcCode, GLF010.AcName, GLF010.AcType, GLF010.AcRML, "
                                               "GLF010.AcSort, GLF010.AcAMT FROM GLF010 ORDER BY GLF010.AcCode;"),
                                dao::RecordsetType::Snapshot, &e);
    if (!rs) {
        r.problems << QStringLiteral("%1 %2").arg(e.number).arg(e.text);
        return r;
    }
    QByteArray data = kHeader.join(QLatin1Char(',')).toUtf8() + '\n';
    int rows = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QStringList f;
        // Code, name and classification are texts; type and position are single letters.
        for (int i = 0; i < 5; ++i)
            f << csvField(i == 2 || i == 3 ? rs->value(i).toString() : spreadsheetText(rs->value(i).toString()));
        const double amount = rs->value(5).toDouble();
        if (!std::isfinite(amount)) {
            r.problems << QStringLiteral("科目代號「%1」的期初金額不是有限的數字，無法匯出；請先更正。").arg(rs->value(0).toString());
            continue;
        }
        f << amountText(amount);
        const QString line = f.join(QLatin1Char(',')) + QLatin1Char('\n');
        if (!cp950) {
            data += line.toUtf8();
        } else if (QByteArray bytes; platform::encodeCp950(line, &bytes)) {
            data += bytes;
        } else {
            r.problems << QStringLiteral("科目代號「%1」含有 %2沒有的字元「%3」，無法以 %2匯出；請更正這個科目，或以 UTF-8 匯出。")
                              .arg(rs->value(0).toString(), kCp950, firstCharacterNotInCp950(line));
        }
        ++rows;
    }
    if (!r.problems.isEmpty())
        return r;
    QString why;
    if (!platform::writeFileAtomically(file, data, &why)) {
        r.problems << why + QStringLiteral("；原有的檔案未變更。");
        return r;
    }
    r.rows = rows;
    r.ok = true;
    return r;
}

ChartTransferResult ImportChart(dao::Database& gls, const QString& file, ChartEncoding encoding)
{
    ChartTransferResult r;
    QByteArray bytes;
    QString why;
    if (!platform::readRegularFile(file, ChartFileMaxBytes, &bytes, &why)) {
        r.problems << why;
        return r;
    }
    QString text;
    if (!decodeChartFile(bytes, file, encoding, &text, &r))
        return r;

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
    static const QSet<QString> types = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5"),
                                        QStringLiteral("6")};
    static const QSet<QString> positions = {QStringLiteral("R"), QStringLiteral("M"), QStringLiteral("L")};
    const QList<CsvRecord> records = parseCsv(text);
    std::vector<Row> rows;
    rows.reserve(size_t(records.size()));
    QHash<QString, int> seen;
    bool headerSeen = false;
    for (const CsvRecord& rec : records) {
        const int no = rec.line;
        // A blank line between records is no record.
        if (!rec.quoted && rec.fields.size() == 1 && rec.fields[0].trimmed().isEmpty())
            continue;
        const QStringList& f = rec.fields;
        auto problem = [&](const QString& what) { r.problems << QStringLiteral("第 %1 行：%2").arg(no).arg(what); };
        if (!headerSeen) {
            headerSeen = true;
            QStringList trimmed;
            for (const QString& h : f)
                trimmed << h.trimmed();
            if (trimmed != kHeader) {
                problem(QStringLiteral("標題列必須是 %1").arg(kHeader.join(QLatin1Char(','))));
                return r;
            }
            continue;
        }
        if (!rec.fault.isEmpty()) {
            problem(rec.fault);
            continue;
        }
        if (f.size() != kHeader.size()) {
            problem(QStringLiteral("欄位數目應為 %1 個").arg(kHeader.size()));
            continue;
        }
        // Code, name and classification are kept as written, blanks included: the
        // export writes them back the same. Type, position and amount are codes and
        // numbers, read without the blanks around them.
        Row row;
        row.line = no;
        row.code = fromSpreadsheetText(f[0]);
        row.name = fromSpreadsheetText(f[1]);
        row.sort = fromSpreadsheetText(f[4]);
        const QString type = f[2].trimmed();
        const QString position = f[3].trimmed();
        const QString amount = f[5].trimmed();
        row.type = type.isEmpty() ? QStringLiteral("1") : type;
        row.position = position.isEmpty() ? DefaultAcRML(row.code) : position.toUpper();
        const struct {
            const QString& value;
            const char* label;
        } texts[] = {{row.code, "科目代號"}, {row.name, "科目名稱"}, {row.sort, "分類代碼"}};
        for (const auto& t : texts)
            if (t.value.contains(QChar(0)))
                problem(QStringLiteral("%1含有 NUL 字元，會計科目檔無法保存").arg(QString::fromUtf8(t.label)));
        if (row.code.trimmed().isEmpty())
            problem(QStringLiteral("科目代號不可輸入空白"));
        else if (dao::fieldLength(row.code) > AcCodeMaxLength)
            problem(QStringLiteral("科目代號「%1」超過 %2 個字元").arg(row.code).arg(AcCodeMaxLength));
        else if (seen.contains(row.code))
            problem(QStringLiteral("科目代號「%1」與第 %2 行重覆").arg(row.code).arg(seen.value(row.code)));
        else if (existing.contains(row.code))
            problem(QStringLiteral("科目代號「%1」已存在於會計科目檔").arg(row.code));
        if (dao::fieldLength(row.name) > AcNameMaxLength)
            problem(QStringLiteral("科目名稱超過 %1 個字元").arg(AcNameMaxLength));
        if (!types.contains(row.type))
            problem(QStringLiteral("型式「%1」不是 0、1、3、5、6 之一").arg(type));
        if (!positions.contains(row.position))
            problem(QStringLiteral("位置「%1」不是 R、M、L 之一").arg(position));
        if (dao::fieldLength(row.sort) > AcSortMaxLength)
            problem(QStringLiteral("分類代碼超過 %1 個字元").arg(AcSortMaxLength));
        if (!amount.isEmpty() && !parseExactAmount(amount, &row.amount, &why))
            problem(why);
        if (!row.code.trimmed().isEmpty())
            seen.insert(row.code, no);
        rows.push_back(std::move(row));
    }
    if (!headerSeen)
        r.problems << QStringLiteral("%1 是空的檔案。").arg(file);
    if (!r.problems.isEmpty())
        return r;

    dao::DbError e;
    dao::Transaction tx(gls, &e);
    if (!tx.active()) {
        r.problems << writeProblem(gls, e, 0);
        return r;
    }
    // Translated and prepared once; each row only binds its values.
    dao::RowStatement account(gls,
                         QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) "
                                        "VALUES (?, ?, ?, ?, '', ?, ?);"),
                         dao::ExecOption::FailOnError);
    dao::RowStatement bank(gls, QStringLiteral("INSERT INTO GLF06B (AcCode, AcName) VALUES (?, ?);"), dao::ExecOption::Quiet);
    for (const Row& row : rows) {
        if (!account.run({row.code, row.name, row.type, row.position, row.sort, row.amount}, &e)) {
            r.problems << writeProblem(gls, e, row.line);
            return r;
        }
        // A bank-deposit account gets its bank row, as on the entry screen.
        if (IsBankClassification(row.sort) && !bank.run({row.code, row.name}, &e)) {
            r.problems << writeProblem(gls, e, row.line);
            return r;
        }
    }
    // The accounts leave the import with the debit/credit nature the close would give them.
    if (!NormalizeClosingChart(gls, &why)) {
        r.problems << QStringLiteral("設定借貸時失敗，未匯入任何資料：%1").arg(why.replace(QLatin1Char('\r'), QLatin1Char(' ')));
        return r;
    }
    if (!tx.commit(&e)) {
        r.problems << writeProblem(gls, e, 0);
        return r;
    }
    r.rows = int(rows.size());
    r.ok = true;
    return r;
}

}  // namespace voz
