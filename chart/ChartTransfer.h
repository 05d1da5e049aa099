#pragma once

#include <QString>
#include <QStringList>

namespace dao {
class Database;
}

namespace voz {

// The chart of accounts as a UTF-8 CSV file with the header
// AcCode,AcName,AcType,AcRML,AcSort,AcAMT.
struct ChartTransferResult {
    bool ok = false;
    int rows = 0;
    QStringList problems;   // one line each, naming the file's line number
};

// Writes the whole file or nothing: a failed write keeps the file that was there.
ChartTransferResult ExportChart(dao::Database& gls, const QString& file);

// Checks every row first; writes nothing when any row is refused, and all rows
// in one transaction when every row is good. Values are stored as written or
// the row is refused: what the export writes, the import reads back unchanged.
ChartTransferResult ImportChart(dao::Database& gls, const QString& file);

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
