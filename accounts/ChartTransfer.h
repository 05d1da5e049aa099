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

ChartTransferResult ExportChart(dao::Database& gls, const QString& file);

// Checks every row first; writes nothing when any row is refused, and all rows
// in one transaction when every row is good.
ChartTransferResult ImportChart(dao::Database& gls, const QString& file);

// CSV fields of one line (quotes doubled inside quoted fields).
QStringList parseCsvLine(const QString& line, bool* ok);
QString csvField(const QString& value);

}  // namespace voz
