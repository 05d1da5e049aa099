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

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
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

// CSV split into records on the bytes themselves: the characters that shape
// it (comma, quote, CR, LF) are single bytes below 0x40, which neither UTF-8
// nor code page 950 uses inside a character, so a record is found before its
// fields are decoded and the file can be fed in pieces of any size.
class CsvScanner {
public:
    enum class Fault { None, TextAfterQuote, QuoteNotClosed };
    struct Record {
        int line = 1;                      // where the record starts
        std::vector<std::string> fields{1};  // the first `count` are this record's; the rest keep their buffers
        size_t count = 0;
        bool quoted = false;               // some field was between quotes
        Fault fault = Fault::None;
    };

    // `onRecord(const Record&)` returns false to stop; so does this then.
    template <class OnRecord>
    bool feed(const char* p, qsizetype n, OnRecord&& onRecord)
    {
        const char* const end = p + n;
        while (p < end) {
            const char c = *p;
            if (m_state == State::QuoteInQuotes) {
                // A doubled quote is one quote; any other character closes the field's quotes.
                if (c == '"') {
                    field() += '"';
                    m_state = State::InQuotes;
                    m_lastCr = false;
                    ++p;
                    continue;
                }
                m_state = State::Plain;
                m_afterQuote = true;
            }
            if (m_state == State::InQuotes) {
                if (c == '"') {
                    m_state = State::QuoteInQuotes;
                    m_lastCr = false;
                    ++p;
                } else if (c == '\n' || c == '\r') {
                    // Line breaks inside quotes belong to the field; CRLF counts as one line.
                    field() += c;
                    if (c == '\r' || !m_lastCr)
                        ++m_line;
                    m_lastCr = c == '\r';
                    ++p;
                } else {
                    const char* q = p + 1;
                    while (q < end && *q != '"' && *q != '\n' && *q != '\r')
                        ++q;
                    field().append(p, size_t(q - p));
                    m_lastCr = false;
                    p = q;
                }
                continue;
            }
            if (c == '\n' && m_lastCr) {
                // The LF of a CRLF whose CR ended the record.
                m_lastCr = false;
                ++p;
                continue;
            }
            if (c == '\n' || c == '\r') {
                ++m_line;
                m_lastCr = c == '\r';
                ++p;
                if (!endRecord(onRecord))
                    return false;
                continue;
            }
            m_lastCr = false;
            if (c == ',') {
                endField();
                ++p;
            } else if (c == '"' && !m_fieldStarted) {
                m_state = State::InQuotes;
                m_fieldStarted = m_record.quoted = true;
                ++p;
            } else {
                if (m_afterQuote && m_record.fault == Fault::None)
                    m_record.fault = Fault::TextAfterQuote;
                const char* q = p + 1;
                while (q < end && *q != ',' && *q != '"' && *q != '\n' && *q != '\r')
                    ++q;
                field().append(p, size_t(q - p));
                m_fieldStarted = true;
                p = q;
            }
        }
        return true;
    }

    // The end of the text: the last record, unless a final line break ended it.
    template <class OnRecord>
    bool finish(OnRecord&& onRecord)
    {
        if (m_state == State::QuoteInQuotes) {
            m_state = State::Plain;
            m_afterQuote = true;
        }
        if (m_state == State::InQuotes)
            m_record.fault = Fault::QuoteNotClosed;
        if (m_record.count == 0 && field().empty() && !m_fieldStarted && m_state != State::InQuotes)
            return true;
        return endRecord(onRecord);
    }

private:
    enum class State { Plain, InQuotes, QuoteInQuotes };

    std::string& field() { return m_record.fields[m_record.count]; }
    void endField()
    {
        if (++m_record.count == m_record.fields.size())
            m_record.fields.emplace_back();
        else
            m_record.fields[m_record.count].clear();
        m_fieldStarted = m_afterQuote = false;
    }
    template <class OnRecord>
    bool endRecord(OnRecord& onRecord)
    {
        endField();
        m_state = State::Plain;
        const bool go = onRecord(std::as_const(m_record));
        m_record.count = 0;
        m_record.fields[0].clear();
        m_record.quoted = false;
        m_record.fault = Fault::None;
        m_record.line = m_line;
        return go;
    }

    Record m_record;
    State m_state = State::Plain;
    int m_line = 1;
    bool m_lastCr = false;
    bool m_fieldStarted = false;   // a quote opens a field only at its start
    bool m_afterQuote = false;     // the closing quote of this field was read
};

QString faultText(CsvScanner::Fault fault)
{
    switch (fault) {
    case CsvScanner::Fault::TextAfterQuote: return QStringLiteral("引號結束後、逗號之前不可再有其他字元");
    case CsvScanner::Fault::QuoteNotClosed: return QStringLiteral("引號沒有結束");
    case CsvScanner::Fault::None: break;
    }
    return {};
}

// Line numbers as the records count them: LF, CRLF and a lone CR each end one line.
class LineCount {
public:
    void see(uchar b)
    {
        if (b == '\r' || (b == '\n' && !m_lastCr))
            ++m_line;
        m_lastCr = b == '\r';
    }
    int line() const { return m_line; }

private:
    int m_line = 1;
    bool m_lastCr = false;
};

// Whether bytes fed in pieces are UTF-8, and on which line the first fault is;
// a character the file ends inside is a fault too.
class Utf8Check {
public:
    bool feed(const char* p, qsizetype n)
    {
        for (const uchar* b = reinterpret_cast<const uchar*>(p), *end = b + n; b < end; ++b) {
            if (m_need > 0) {
                if (*b < m_low || *b > m_high)
                    return fail(false);
                m_low = 0x80;
                m_high = 0xBF;
                --m_need;
            } else if (*b < 0x80) {
                m_lines.see(*b);
            } else if (*b >= 0xC2 && *b <= 0xDF) {
                m_need = 1;
            } else if (*b >= 0xE0 && *b <= 0xEF) {
                // No overlong forms and no surrogates.
                m_need = 2;
                if (*b == 0xE0)
                    m_low = 0xA0;
                else if (*b == 0xED)
                    m_high = 0x9F;
            } else if (*b >= 0xF0 && *b <= 0xF4) {
                m_need = 3;
                if (*b == 0xF0)
                    m_low = 0x90;
                else if (*b == 0xF4)
                    m_high = 0x8F;
            } else {
                return fail(false);
            }
        }
        return true;
    }
    bool finish() { return m_need == 0 || fail(true); }
    bool failed() const { return m_failed; }
    // The fault for a message.
    QString fault() const
    {
        return m_cut ? QStringLiteral("檔案在第 %1 行的一個字元中途結束（檔案不完整）").arg(m_lines.line())
                     : QStringLiteral("第 %1 行有不是 UTF-8 的位元組").arg(m_lines.line());
    }

private:
    bool fail(bool cut)
    {
        m_failed = true;
        m_cut = cut;
        return false;
    }

    LineCount m_lines;
    int m_need = 0;
    uchar m_low = 0x80, m_high = 0xBF;
    bool m_failed = false;
    bool m_cut = false;
};

// The same for code page 950: each line is decoded on its own (CR and LF are
// never the second byte of a character), a very long one in parts.
class Cp950Check {
public:
    bool feed(const char* p, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i) {
            const char c = p[i];
            if (c == '\n' || c == '\r') {
                if (!decode(m_pending.size()))
                    return false;
                m_lines.see(uchar(c));
                continue;
            }
            m_pending += c;
            if (m_pending.size() >= 65536 && !decode(characterEnd()))
                return false;
        }
        return true;
    }
    bool finish() { return decode(m_pending.size()); }
    bool failed() const { return m_failed; }
    QString fault() const { return QStringLiteral("第 %1 行有 %2沒有的位元組").arg(m_lines.line()).arg(kCp950); }

private:
    // Where the last whole character of the pending bytes ends: a lead byte takes the next one with it.
    size_t characterEnd() const
    {
        size_t i = 0;
        while (i < m_pending.size()) {
            const size_t next = i + (uchar(m_pending[i]) >= 0x81 && uchar(m_pending[i]) <= 0xFE ? 2 : 1);
            if (next > m_pending.size())
                break;
            i = next;
        }
        return i;
    }
    bool decode(size_t bytes)
    {
        QString unused;
        if (!platform::decodeCp950(QByteArray::fromRawData(m_pending.data(), qsizetype(bytes)), &unused)) {
            m_failed = true;
            return false;
        }
        m_pending.erase(0, bytes);
        return true;
    }

    LineCount m_lines;
    std::string m_pending;
    bool m_failed = false;
};

// How the file is to be read: UTF-8 (a byte-order mark allowed) or code page 950,
// as asked or, undecided, whichever reads the whole file; false with the problem
// said when neither does. Only checked here, so that the reading can decode as it goes.
bool chooseEncoding(const QString& file, ChartEncoding encoding, bool* cp950, ChartTransferResult* r)
{
    QString why;
    auto check = [&](auto& checker) {
        if (!platform::readRegularFileInPieces(file, ChartFileMaxBytes,
                                               [&](const char* p, qsizetype n) { return checker.feed(p, n); }, &why)
            && !checker.failed()) {
            r->problems << why;
            return false;
        }
        if (!checker.failed())
            checker.finish();
        return true;
    };
    Utf8Check utf8;
    if (encoding != ChartEncoding::Cp950) {
        if (!check(utf8))
            return false;
        if (!utf8.failed()) {
            *cp950 = false;
            return true;
        }
        if (encoding == ChartEncoding::Utf8) {
            r->problems << QStringLiteral("%1 不是 UTF-8 編碼的檔案：%2。").arg(platform::visibleText(file), utf8.fault());
            return false;
        }
    }
    Cp950Check big5;
    if (!check(big5))
        return false;
    if (big5.failed()) {
        r->problems << (encoding == ChartEncoding::Cp950
                            ? QStringLiteral("%1 不是 %2編碼的檔案：%3。").arg(platform::visibleText(file), kCp950, big5.fault())
                            : QStringLiteral("%1 不是 UTF-8 也不是 %2編碼的檔案：以 UTF-8 讀取時%3，以 %2讀取時%4。")
                                  .arg(platform::visibleText(file), kCp950, utf8.fault(), big5.fault()));
        return false;
    }
    *cp950 = true;
    r->notes << (encoding == ChartEncoding::Cp950 ? QStringLiteral("%1 依 %2編碼讀取。").arg(platform::visibleText(file), kCp950)
                                                   : QStringLiteral("%1 不是 UTF-8 編碼，已依 %2編碼讀取。").arg(platform::visibleText(file), kCp950));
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
    auto keep = [&](const CsvScanner::Record& rec) {
        CsvRecord out;
        out.line = rec.line;
        out.quoted = rec.quoted;
        out.fault = faultText(rec.fault);
        for (size_t i = 0; i < rec.count; ++i)
            out.fields << QString::fromUtf8(rec.fields[i].data(), qsizetype(rec.fields[i].size()));
        records.push_back(std::move(out));
        return true;
    };
    const QByteArray bytes = text.toUtf8();
    CsvScanner scanner;
    scanner.feed(bytes.constData(), bytes.size(), keep);
    scanner.finish(keep);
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
char16_t unit(QChar c) { return c.unicode(); }
char16_t unit(char c) { return char16_t(uchar(c)); }

template <class Text>
bool plainShortDecimal(const Text& text)
{
    size_t i = 0;
    const size_t n = size_t(text.size());
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    while (i < n && text[i] == u'0')
        ++i;
    int digits = 0;
    bool point = false;
    bool any = i > 0 && text[i - 1] == u'0';
    for (; i < n; ++i) {
        const char16_t c = unit(text[i]);
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            ++digits;
            any = true;
        } else {
            return false;
        }
    }
    return any && digits <= 15;
}

// The amount straight from the file's bytes when it is such plain decimal text
// (ASCII in both encodings), without the text conversions of the general case.
bool plainAmount(const std::string& bytes, double* value)
{
    if (!plainShortDecimal(bytes))
        return false;
    const char* begin = bytes.data();
    const char* const end = begin + bytes.size();
    if (*begin == '+')
        ++begin;
    double v = 0;
    const auto [stop, fault] = std::from_chars(begin, end, v);
    if (fault != std::errc() || stop != end || !std::isfinite(v))
        return false;
    *value = v == 0 ? 0.0 : v;
    return true;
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
        *why = QStringLiteral("期初金額「%1」不是有限的數字").arg(platform::visibleText(written));
        return false;
    }
    if (!decimalPattern().match(text).hasMatch()) {
        *why = QStringLiteral("期初金額「%1」不是數字").arg(platform::visibleText(written));
        return false;
    }
    const double v = text.toDouble();
    if (!std::isfinite(v)) {
        *why = QStringLiteral("期初金額「%1」超出可保存的範圍").arg(platform::visibleText(written));
        return false;
    }
    // Exact when the text in the file means the same number as the shortest text that
    // reads back as the stored double, or as the text the export writes for it.
    const QString canonical = canonicalOf(text);
    if (canonical.isEmpty()
        || (canonical != canonicalOf(QString::number(v, 'g', QLocale::FloatingPointShortest))
            && canonical != canonicalOf(amountText(v)))) {
        *why = QStringLiteral("期初金額「%1」的位數超過會計科目檔能精確保存的位數（約 15 位有效數字）").arg(platform::visibleText(written));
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

namespace {

// Feeds the records of the file to `onRecord`, leaving out the byte-order mark
// of a UTF-8 file. False when the file could not be read (`why` says why) or
// `onRecord` stopped.
template <class OnRecord>
bool scanFile(const QString& file, bool cp950, OnRecord&& onRecord, QString* why)
{
    CsvScanner scanner;
    bool atStart = !cp950;
    return platform::readRegularFileInPieces(file, ChartFileMaxBytes, [&](const char* p, qsizetype n) {
               if (atStart) {
                   atStart = false;
                   if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
                       p += 3;
                       n -= 3;
                   }
               }
               return scanner.feed(p, n, onRecord);
           }, why)
           && scanner.finish(onRecord);
}

// The problems of codes repeated in the file get the line each code first stood
// on, found by reading the file once more: no list of every code is kept.
template <class Text>
bool nameRepeatedLines(const QString& file, bool cp950, const Text& text, const QHash<int, std::pair<int, QString>>& repeats,
                       QStringList* problems, QString* why)
{
    QHash<QString, int> first;
    for (const auto& [line, code] : repeats)
        first.insert(code, 0);
    bool headerSeen = false;
    auto onRecord = [&](const CsvScanner::Record& rec) {
        if (!rec.quoted && rec.count == 1 && text(rec.fields[0]).trimmed().isEmpty())
            return true;
        if (!headerSeen) {
            headerSeen = true;
            return true;
        }
        if (rec.fault != CsvScanner::Fault::None || rec.count != size_t(kHeader.size()))
            return true;
        const auto it = first.find(fromSpreadsheetText(text(rec.fields[0])));
        if (it != first.end() && *it == 0)
            *it = rec.line;
        return true;
    };
    if (!scanFile(file, cp950, onRecord, why))
        return false;
    for (auto it = repeats.cbegin(); it != repeats.cend(); ++it) {
        const auto& [line, code] = it.value();
        const int earlier = first.value(code);
        (*problems)[it.key()] = earlier > 0 && earlier < line
                                    ? QStringLiteral("第 %1 行：科目代號「%2」與第 %3 行重覆").arg(line).arg(platform::visibleText(code)).arg(earlier)
                                    // Not from the file: another station added it meanwhile.
                                    : QStringLiteral("第 %1 行：科目代號「%2」已存在於會計科目檔").arg(line).arg(platform::visibleText(code));
    }
    return true;
}

}  // namespace

ChartTransferResult ImportChart(dao::Database& gls, const QString& file, ChartEncoding encoding)
{
    ChartTransferResult r;
    bool cp950 = false;
    if (!chooseEncoding(file, encoding, &cp950, &r))
        return r;
    auto text = [cp950](const std::string& bytes) {
        if (!cp950)
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        QString t;
        platform::decodeCp950(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())), &t);
        return t;
    };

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

    // Rows are written as they are read, in one transaction that is undone unless
    // every row is good: memory stays the same however long the file. The chart's
    // own key finds a code repeated in the file; the line it first stood on is
    // looked up afterwards. A row with a fault is written with neutral values
    // only for that; a write that fails stops the writing, not the checking.
    dao::DbError e;
    dao::Transaction tx(gls, &e);
    QString writeFault = tx.active() ? QString() : writeProblem(gls, e, 0);
    // Translated and prepared once; each row only binds its values.
    dao::RowStatement account(gls,
                              QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) "
                                             "VALUES (?, ?, ?, ?, '', ?, ?);"),
                              dao::ExecOption::FailOnError);
    dao::RowStatement bank(gls, QStringLiteral("INSERT INTO GLF06B (AcCode, AcName) VALUES (?, ?);"), dao::ExecOption::Quiet);

    auto oneOf = [](const QString& value, QStringView letters) { return value.size() == 1 && letters.contains(value[0]); };
    QHash<QString, int> chartCodesSeen;   // codes of the chart the file names, and the line first naming each
    QHash<QString, int> unwritableSeen;   // codes the chart cannot hold (a NUL), and their first line
    QHash<int, std::pair<int, QString>> repeats;   // problem index -> line and code repeated from a line found afterwards
    bool headerSeen = false;
    bool headerWrong = false;
    int rows = 0;
    QString why;
    auto onRecord = [&](const CsvScanner::Record& rec) {
        const int no = rec.line;
        // A blank line between records is no record.
        if (!rec.quoted && rec.count == 1 && text(rec.fields[0]).trimmed().isEmpty())
            return true;
        auto problem = [&](const QString& what) { r.problems << QStringLiteral("第 %1 行：%2").arg(no).arg(what); };
        if (!headerSeen) {
            headerSeen = true;
            QStringList trimmed;
            for (size_t i = 0; i < rec.count; ++i)
                trimmed << text(rec.fields[i]).trimmed();
            if (trimmed != kHeader) {
                problem(QStringLiteral("標題列必須是 %1").arg(kHeader.join(QLatin1Char(','))));
                headerWrong = true;
                return false;
            }
            return true;
        }
        if (rec.fault != CsvScanner::Fault::None) {
            problem(faultText(rec.fault));
            return true;
        }
        if (rec.count != size_t(kHeader.size())) {
            problem(QStringLiteral("欄位數目應為 %1 個").arg(kHeader.size()));
            return true;
        }
        ++rows;
        const int before = int(r.problems.size());
        // Code, name and classification are kept as written, blanks included: the
        // export writes them back the same. Type, position and amount are codes and
        // numbers, read without the blanks around them.
        const QString code = fromSpreadsheetText(text(rec.fields[0]));
        const QString name = fromSpreadsheetText(text(rec.fields[1]));
        const QString sort = fromSpreadsheetText(text(rec.fields[4]));
        const QString typeText = text(rec.fields[2]).trimmed();
        const QString positionText = text(rec.fields[3]).trimmed();
        const QString type = typeText.isEmpty() ? QStringLiteral("1") : typeText;
        const QString position = positionText.isEmpty() ? DefaultAcRML(code) : positionText.toUpper();
        double amount = 0;
        const struct {
            const QString& value;
            const char* label;
        } texts[] = {{code, "科目代號"}, {name, "科目名稱"}, {sort, "分類代碼"}};
        for (const auto& t : texts)
            if (t.value.contains(QChar(0)))
                problem(QStringLiteral("%1含有 NUL 字元，會計科目檔無法保存").arg(QString::fromUtf8(t.label)));
        const qsizetype codeSlot = r.problems.size();
        auto repeated = [&](int first) {
            problem(QStringLiteral("科目代號「%1」與第 %2 行重覆").arg(platform::visibleText(code)).arg(first));
        };
        bool writable = false;
        if (code.trimmed().isEmpty()) {
            problem(QStringLiteral("科目代號不可輸入空白"));
        } else if (dao::fieldLength(code) > AcCodeMaxLength) {
            problem(QStringLiteral("科目代號「%1」超過 %2 個字元").arg(platform::visibleText(code)).arg(AcCodeMaxLength));
        } else if (existing.contains(code)) {
            if (const auto first = chartCodesSeen.constFind(code); first != chartCodesSeen.cend()) {
                repeated(*first);
            } else {
                problem(QStringLiteral("科目代號「%1」已存在於會計科目檔").arg(platform::visibleText(code)));
                chartCodesSeen.insert(code, no);
            }
        } else if (code.contains(QChar(0))) {
            if (const auto first = unwritableSeen.constFind(code); first != unwritableSeen.cend())
                repeated(*first);
            else
                unwritableSeen.insert(code, no);
        } else {
            writable = true;
        }
        if (dao::fieldLength(name) > AcNameMaxLength)
            problem(QStringLiteral("科目名稱超過 %1 個字元").arg(AcNameMaxLength));
        if (!oneOf(type, u"01356"))
            problem(QStringLiteral("型式「%1」不是 0、1、3、5、6 之一").arg(platform::visibleText(typeText)));
        if (!oneOf(position, u"RML"))
            problem(QStringLiteral("位置「%1」不是 R、M、L 之一").arg(platform::visibleText(positionText)));
        if (dao::fieldLength(sort) > AcSortMaxLength)
            problem(QStringLiteral("分類代碼超過 %1 個字元").arg(AcSortMaxLength));
        if (!plainAmount(rec.fields[5], &amount)) {
            const QString written = text(rec.fields[5]).trimmed();
            if (!written.isEmpty() && !parseExactAmount(written, &amount, &why))
                problem(why);
        }
        if (!writable || !writeFault.isEmpty())
            return true;
        const bool good = r.problems.size() == before;
        const QVariantList values = good ? QVariantList{code, name, type, position, sort, amount}
                                         : QVariantList{code, QString(), QStringLiteral("1"), QStringLiteral("M"), QString(), 0.0};
        if (!account.run(values, &e)) {
            if (e.kind == dao::ErrorClass::UniqueViolation) {
                r.problems.insert(codeSlot, QString());
                repeats.insert(int(codeSlot), {no, code});
            } else {
                writeFault = writeProblem(gls, e, no);
            }
            return true;
        }
        // A bank-deposit account gets its bank row, as on the entry screen; needless once the file is refused.
        if (good && r.problems.isEmpty() && IsBankClassification(sort) && !bank.run({code, name}, &e))
            writeFault = writeProblem(gls, e, no);
        return true;
    };
    if (!scanFile(file, cp950, onRecord, &why) && !headerWrong) {
        r.problems << why;
        return r;
    }
    if (!headerSeen)
        r.problems << QStringLiteral("%1 是空的檔案。").arg(platform::visibleText(file));
    if (!repeats.isEmpty() && !nameRepeatedLines(file, cp950, text, repeats, &r.problems, &why)) {
        r.problems = QStringList{why};
        return r;
    }
    if (!r.problems.isEmpty())
        return r;
    if (!writeFault.isEmpty()) {
        r.problems << writeFault;
        return r;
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
    r.rows = rows;
    r.ok = true;
    return r;
}

}  // namespace voz
