#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace dao {
class Database;
}

namespace voz {

// The chart of accounts as a CSV file with the header
// AcCode,AcName,AcType,AcRML,AcSort,AcAMT, in UTF-8 or in code page 950 (what a
// spreadsheet on Traditional-Chinese Windows reads and writes).
struct ChartTransferResult {
    bool ok = false;
    int rows = 0;
    QStringList problems;   // one line each, naming the file's line number
    QStringList notes;      // what the user should know of a good run (how the file was read)
};

enum class ChartEncoding {
    Detect,   // import: UTF-8 (a byte-order mark allowed), else code page 950; export: UTF-8
    Utf8,
    Cp950,
};

// "utf-8" or "cp950", in any case; nothing for another name.
std::optional<ChartEncoding> chartEncodingNamed(const QString& name);

// Writes the whole file or nothing: a failed write keeps the file that was there.
// A text that begins like a spreadsheet formula is written with an apostrophe in
// front, so that a spreadsheet shows it as text; the import takes it off again.
ChartTransferResult ExportChart(dao::Database& gls, const QString& file, ChartEncoding encoding = ChartEncoding::Detect);

// Writes nothing when any row is refused, and all rows in one transaction when
// every row is good; the file is read in pieces, its rows written as they are
// checked, so memory does not grow with its length. Values are stored as written
// or the row is refused: what the export writes, the import reads back unchanged.
ChartTransferResult ImportChart(dao::Database& gls, const QString& file, ChartEncoding encoding = ChartEncoding::Detect);

// The largest file the import reads.
constexpr qint64 ChartFileMaxBytes = 64 * 1024 * 1024;

// One record of a CSV text: its fields and the line it starts on.
struct CsvRecord {
    int line = 0;
    QStringList fields;
    bool quoted = false;     // some field was between quotes
    QString fault;           // empty when the record is well formed
};

// Standard quoted CSV: fields between quotes may hold commas, doubled quotes and
// line breaks; records end at LF, CRLF or a lone CR.
QList<CsvRecord> parseCsv(const QString& text);
QString csvField(const QString& value);

// The amount as the chart stores it, when `text` is a decimal number that a
// double keeps exactly (the export writes it back the same); else the reason.
// Full-width forms and thousands separators count as the screens count them.
bool parseExactAmount(const QString& text, double* value, QString* why);

}  // namespace voz
