#pragma once

#include "Formula.h"

#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

namespace reports {

// A length in a report file: millimetres, a share of the printable width, or a
// share less or more some millimetres ("100%-62mm": what the fixed columns leave).
struct Length {
    double value = 0;                    // millimetres
    double share = 0;                    // percent of the printable width
    bool percent = false;                // a share is given
    double resolve(double widthMm) const { return widthMm * share / 100.0 + value; }
};

struct ReportItem {
    enum Kind { Text, Line, Sum };
    Kind kind = Text;
    int line = 0;                        // line of the file, for messages
    Length x, y, w, h;
    QString text;                        // text with {references}; for a sum, the summed field
    Qt::Alignment align = Qt::AlignLeft;
    double size = 0;                     // points; 0 = the report's size
    bool bold = false;
    QString format;                      // "" or "number"
    QString decimals;                    // a number or a {@Formula} reference
    QHash<QString, QString> map;         // value -> shown text
    QString indentBy;                    // a depth field: its value indents the text
    double indentStep = 4;               // millimetres per level
    bool wrap = false;                   // a text too wide goes on over further lines; the band grows
    double lineWidth = 0.3;              // millimetres
    QString when;                        // sums: rows added (a condition; empty = every row)
    QString minus;                       // sums: rows subtracted (a condition; empty = none)
};

struct ReportBand {
    enum Kind { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, ReportFooter, PageFooter };
    Kind kind = Detail;
    int line = 0;                        // line of the file, for messages
    double height = 0;                   // millimetres
    QString group;                       // the group of a group header or footer
    QList<ReportItem> items;
};

struct ReportGroup {
    QString name;
    QString field;                       // the field whose value (or first `length` characters) groups rows
    int length = 0;                      // 0 = the whole value
};

// A field the report computes for every row of its table, before the selection.
struct ComputedField {
    enum Kind { Depth, AccountClass };
    Kind kind = Depth;
    QString name;
    QString field;                       // the code field it is computed from
    int line = 0;
};

struct ReportTable {
    QString name;
    QString location;                    // database file name, e.g. GLS.MDB
};

// A report file after reading: what the renderer lays out.
struct ReportDefinition {
    QString fileName;
    QString name;
    QString title;
    QString windowTitle;
    QSizeF paperMm{210, 297};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{6.3, 6.3, 6.3, 37.8};   // left, top, right, bottom
    QString fontFamily;
    double fontSize = 9;
    ReportTable table;
    QStringList order;                   // "+Field" or "-Field"
    QString selection;                   // record selection formula
    QString groupSelection;
    QList<std::pair<QString, QString>> formulas;   // name, formula text
    QList<ComputedField> computed;
    QList<ReportGroup> groups;
    QList<ReportBand> bands;

    // The page as laid out: the paper turned for a landscape orientation.
    QSizeF pageMm() const;
    const ReportBand* band(ReportBand::Kind kind, const QString& group = {}) const;
    int formulaIndex(const QString& name) const;   // -1 when absent
};

// Reads a report file; false with a message naming the file and the line.
bool ReadReportFile(const QString& path, ReportDefinition* out, QString* error);
// The file's bytes: UTF-8 text without NUL bytes, then its statements.
bool ParseReportBytes(const QByteArray& bytes, const QString& fileName, ReportDefinition* out, QString* error);
bool ParseReportText(const QString& text, const QString& fileName, ReportDefinition* out, QString* error);

// Sizes of the paper kinds a report can be printed on (portrait, millimetres).
QSizeF PaperSizeMm(const QString& name, bool* known = nullptr);

}  // namespace reports
