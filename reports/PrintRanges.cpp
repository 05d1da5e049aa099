#include "PrintRanges.h"

#include "Formula.h"
#include "common/Parameters.h"
#include "common/Values.h"

namespace reports {

PrintRanges& printRanges()
{
    static PrintRanges ranges;
    return ranges;
}

void LoadPrintRanges()
{
    PrintRanges& r = printRanges();
    const QString table = QStringLiteral("GLSPAR");
    const QString form = QLatin1String(kPrintForm);
    auto read = [&](const char* label, QString* begin, QString* end) {
        QString b, e, note;
        voz::xGetPar(table, form, QString::fromUtf8(label), QString::fromUtf8(label), b, e, note);
        *begin = b;
        if (end)
            *end = e;
    };
    read(kCodeLabel, &r.CodeFrom, &r.CodeTo);
    read(kNameLabel, &r.NameContains, nullptr);
    read(kSortLabel, &r.SortFrom, &r.SortTo);
    read(kPaperLabel, &r.Paper, nullptr);
}

QString ChartSelectionFormula(const PrintRanges& ranges)
{
    QString formula;
    auto add = [&formula](const QString& part) {
        if (!formula.isEmpty())
            formula += QStringLiteral(" AND ");
        formula += part;
    };
    const QString top = QString(QChar(0xFF));
    QString v = ranges.CodeFrom;
    if (voz::HasValue(v))
        add(QStringLiteral("{GLF010.AcCode} >= ") + FormulaText(v));
    v = ranges.CodeTo;
    if (voz::HasValue(v))
        add(QStringLiteral("{GLF010.AcCode} <= ") + FormulaText(v + top));
    v = ranges.NameContains;
    if (voz::HasValue(v)) {
        // A * or ? typed in the name part stays a wildcard, as in the database's LIKE.
        add(QStringLiteral("{GLF010.AcName} LIKE ") + FormulaText(QLatin1Char('*') + v + QLatin1Char('*')));
    }
    v = ranges.SortFrom;
    if (voz::HasValue(v))
        add(QStringLiteral("{GLF010.AcSort} >= ") + FormulaText(v));
    v = ranges.SortTo;
    if (voz::HasValue(v))
        add(QStringLiteral("{GLF010.AcSort} <= ") + FormulaText(v + top));
    return formula;
}

}  // namespace reports
