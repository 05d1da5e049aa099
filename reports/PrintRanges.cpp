/*
 * Keeps one program-wide set of print ranges, fills it from the print form's saved parameters, and
 * turns the ranges into a chart selection formula. LoadPrintRanges writes into the object
 * printRanges() returns; ChartSelectionFormula reads any such set and joins a condition for each
 * filled range with AND. An empty result means no condition, which the formula parser treats as a
 * formula without a condition.
 */
#include "PrintRanges.h"

#include "Formula.h"
#include "chart/ChartRules.h"
#include "common/Parameters.h"
#include "common/Values.h"

namespace reports {

PrintRanges& printRanges()
{
    // A function-local static, created on first use and shared by every caller.
    static PrintRanges ranges;
    return ranges;
}

void LoadPrintRanges()
{
    PrintRanges& r = printRanges();
    const QString table = QStringLiteral("GLSPAR");
    const QString form = QLatin1String(kPrintForm);
    // The label is passed both as the parameter's name and as its caption; single-value entries
    // pass no end and keep only the begin value.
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
    // Each range takes the clean text of what was chosen; an upper code takes in the longer codes it begins.
    const auto range = [&add](const char* field, const QString& from, const QString& to) {
        const QString low = voz::NormalizedValue(from);
        if (voz::HasValue(low))
            add(QLatin1String(field) + QStringLiteral(" >= ") + FormulaText(low));
        const QString high = voz::NormalizedValue(to);
        if (voz::HasValue(high))
            add(QLatin1String(field) + QStringLiteral(" <= ") + FormulaText(high + voz::upperBoundChar()));
    };
    range("{GLF010.AcCode}", ranges.CodeFrom, ranges.CodeTo);
    const QString name = voz::NormalizedValue(ranges.NameContains);
    if (voz::HasValue(name)) {
        // A * or ? typed in the name part stays a wildcard, as in the database's LIKE.
        add(QStringLiteral("{GLF010.AcName} LIKE ") + FormulaText(QLatin1Char('*') + name + QLatin1Char('*')));
    }
    range("{GLF010.AcSort}", ranges.SortFrom, ranges.SortTo);
    return formula;
}

}  // namespace reports
