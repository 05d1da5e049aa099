#pragma once

#include "ReportFile.h"
#include "ReportRenderer.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>

namespace dao {
class Database;
}

namespace reports {

// What a printing screen configures before the viewer shows a report: the
// report file, the connection, the selection, margins, formulas and options.
struct ReportControl {
    QString ReportFileName;
    QString Connect;                  // never carries a password: the data come through the open connection
    QString SelectionFormula;
    QString GroupSelectionFormula;
    int MarginTop = -1;               // twips; -1 keeps the report file's margin
    int MarginBottom = -1;
    int MarginLeft = -1;
    int MarginRight = -1;
    std::array<QString, 151> Formulas;
    std::array<QString, 11> DataFiles;
    std::array<QString, 11> SortFields;   // "+{Table.Field}" or "-{Table.Field}"
    QString Paper;                    // "A1" A4 portrait, "A2" A4 landscape, "B1"/"B2" 80 columns, "C1" 132 columns
    QString WindowTitle;
    // Options the viewer reads.
    bool QuoteIdentifiers = true;     // false for an engine that folds unquoted names
    bool ShowPrintButton = false;
    bool ShowZoomButtons = false;
    bool ShowPageButtons = false;
    int ViewerSize = 0;              // 2: the viewer opens maximised
    bool ShowOutline = false;
};

// The configured report of the printing screen, read by the viewer when it opens.
ReportControl*& SharedReportControl();

// Centimetres to twips, rounded to a 16-bit integer (kept within 0..32767).
int TwipsFromCm(double cm);

// Bytes of the text in code page 950 (a Chinese character counts two).
int AnsiByteLength(const QString& text);

// "製表日期：" + year + "年" + MM + "月" + dd + "日" (Republic-of-China year when
// `rocYear`), or "" for the absent date 1911-01-01.
QString MakeDateText(const QDate& makeDate, bool rocYear);

// The make date and the signature titles on one line of 80 bytes.
QString JoinReportNote(const QString& makeDate, const QString& signature);

// The signature titles printed on reports (GLSPAR 系統選項/報表職稱, its Note).
QString ReportSignatureText();

// Margins from the settings store (RoZor / CrystalReport: Top, Button, Left, in
// centimetres), then SetReportFormulas.
void PrepareReport(ReportControl& control, bool flag, const QDate& makeDate, const QString& screenCaption);
// Formulas 0 and 30-33, the options and the window title.
void SetReportFormulas(ReportControl& control, bool flag, const QDate& makeDate, const QString& screenCaption);

// Applies a configured control to the report read from its file: margins,
// selections, title, data-file locations, formulas, sort fields and paper.
bool ApplyReportControl(const ReportControl& control, ReportDefinition* report, QString* error);

// Where a report table's rows come from: the open database for a location, or null.
using DatabaseFor = std::function<dao::Database*(const QString& location, QString* error)>;

// Appends the report's computed fields to every row (depth: the code's depth in
// the tree of all the rows' codes; class: the account class whose range holds
// the code, 0 for none). False with a message naming the report file's line.
bool AddComputedFields(const ReportDefinition& report, QStringList* columns, std::vector<QVariantList>* rows,
                       QString* error);

// Reads the report's table through the access layer, keeps the rows the
// selection formula selects and sorts them by the report's order (codes in
// character-code order). False with a message naming the formula or the file.
bool ReadReportData(const ReportDefinition& report, const DatabaseFor& databaseFor, ReportData* out, QString* error);

// The values of the report's formula fields; false with a message naming the formula.
bool EvaluateFormulas(const ReportDefinition& report, QHash<QString, QVariant>* out, QString* error);

}  // namespace reports
