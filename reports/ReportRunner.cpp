/*
 * Fills a ReportControl with margins and formula texts taken from the settings store and the
 * session, then lays that control over a report definition read from its file, and reads the table
 * rows the renderer prints. PrepareReport turns centimetre margins into twips and calls
 * SetReportFormulas; ApplyReportControl turns twips back into millimetres and replaces the data
 * location, formulas, sort order and paper. ReadReportData first evaluates the formula fields and
 * checks the selection. It then queries the table, appends computed columns, filters the rows by
 * the selection and stable-sorts them. SharedReportControl is one process-wide pointer slot that
 * callers read and replace.
 */
#include "ReportRunner.h"

#include "chart/ChartRules.h"
#include "chart/ChartTree.h"

#include "common/Parameters.h"
#include "common/Session.h"
#include "core/SettingsStore.h"
#include "dao/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>

namespace reports {

// Returns a reference to a function-local static, so callers can both read and reassign the shared
// control; it starts null and nothing here sets it.
ReportControl*& SharedReportControl()
{
    static ReportControl* shared = nullptr;
    return shared;
}

// Converts centimetres to twips at 1440 per inch, which is 566.93 per cm, and rounds: 0.63 cm
// gives 357 and 3.78 cm gives 2143. A non-finite or negative result gives 0, and the result is
// capped at 32767, the largest 16-bit signed value.
int TwipsFromCm(double cm)
{
    const double twips = std::round(cm * 566.929133858);
    if (!std::isfinite(twips) || twips < 0)
        return 0;
    return int(std::min(twips, 32767.0));
}

// Counts the bytes the text takes in the windows-950 code page, so each double-byte character
// counts as two columns. When that converter is unavailable it falls back to the local 8-bit
// encoding.
int AnsiByteLength(const QString& text)
{
    QStringEncoder big5("windows-950", QStringConverter::Flag::Stateless);
    if (!big5.isValid())
        return int(text.toLocal8Bit().size());
    const QByteArray bytes = big5.encode(text);
    return int(bytes.size());
}

// Subtracts 1911 from the year when ROC years are asked for, and zero-pads month and day to two
// digits. An invalid date, or 1911-01-01 itself, gives empty text.
QString MakeDateText(const QDate& makeDate, bool rocYear)
{
    if (!makeDate.isValid() || makeDate == QDate(1911, 1, 1))
        return {};
    const int year = rocYear ? makeDate.year() - 1911 : makeDate.year();
    return QStringLiteral("製表日期：%1年%2月%3日")
        .arg(year)
        .arg(makeDate.month(), 2, 10, QLatin1Char('0'))
        .arg(makeDate.day(), 2, 10, QLatin1Char('0'));
}

// Puts the signature at byte column 80: a 20-byte date with a 10-byte signature gets 50 spaces
// between them. At 80 bytes or more the two parts are joined with no gap.
QString JoinReportNote(const QString& makeDate, const QString& signature)
{
    const int bytes = AnsiByteLength(makeDate + signature);
    if (bytes >= 80)
        return makeDate + signature;
    return makeDate + QString(80 - bytes, QLatin1Char(' ')) + signature;
}

// Only the note output of the parameter lookup is used; begin and end are discarded.
QString ReportSignatureText()
{
    QString begin, end, note;
    voz::xGetPar(QStringLiteral("GLSPAR"), QStringLiteral("系統選項"), QStringLiteral("報表職稱"),
                 QStringLiteral("報表職稱"), begin, end, note);
    return note;
}

// MarginRight is never set here, so it keeps whatever the control already holds.
// ApplyReportControl applies any margin only when it is non-negative.
void PrepareReport(ReportControl& control, bool flag, const QDate& makeDate, const QString& screenCaption)
{
    platform::SettingsStore store;
    auto cm = [&](const char* key, double fallback) {
        bool ok = false;
        const double v = store.get(QStringLiteral("RoZor"), QStringLiteral("CrystalReport"), QLatin1String(key),
                                   QString::number(fallback)).trimmed().toDouble(&ok);
        // A value that is no number of centimetres keeps the default rather than a zero margin.
        return ok && std::isfinite(v) ? v : fallback;
    };
    control.MarginTop = TwipsFromCm(cm("Top", 0.63));
    // The bottom margin is stored under the key "Button"; its default of 3.78 cm becomes 2143
    // twips.
    control.MarginBottom = TwipsFromCm(cm("Button", 3.78));
    control.MarginLeft = TwipsFromCm(cm("Left", 0.63));
    SetReportFormulas(control, flag, makeDate, screenCaption);
}

// Fills the fixed slots 0, 30, 31, 32 and 33 of control.Formulas. ApplyReportControl later parses
// each non-empty slot as "name=body". `flag` only switches on the outline.
void SetReportFormulas(ReportControl& control, bool flag, const QDate& makeDate, const QString& screenCaption)
{
    const voz::Session& s = voz::session();
    // Values go in as literals of the formula language, so a quote in a company
    // name or a title cannot end the text early.
    control.Formulas[0] = QStringLiteral("SysCompany=") + FormulaText(s.CompanyName);
    control.Formulas[30] = QStringLiteral("PointValue = ") + QString::number(s.AmountDecimals);
    control.Formulas[31] = QStringLiteral("SysDateType =") + FormulaText(s.RocYearDates);
    // A RocYearDates value of exactly "1" selects ROC years for the printed date.
    const QString makeText = MakeDateText(makeDate, s.RocYearDates == QLatin1String("1"));
    QString note = ReportSignatureText();
    const QString balanceSheet = QDir::cleanPath(s.ProgramFolder + QStringLiteral("/glrbs11.rpt"));
    // Only the balance-sheet file, compared as cleaned paths with case ignored, gets the date as
    // its own MakeDate formula. Every other report has the date folded into the note line, and
    // slot 32 is cleared so no earlier MakeDate is passed on.
    if (QDir::cleanPath(QDir::fromNativeSeparators(control.ReportFileName)).compare(balanceSheet, Qt::CaseInsensitive) == 0) {
        control.Formulas[32] = QStringLiteral("MakeDate =") + FormulaText(makeText);
    } else {
        note = JoinReportNote(makeText, note);
        control.Formulas[32].clear();
    }
    control.Formulas[33] = QStringLiteral("ReportNote =") + FormulaText(note);
    // Identifiers are quoted for every engine except Oracle, whose name is matched without regard
    // to case.
    control.QuoteIdentifiers = s.Engine.compare(QLatin1String("Oracle"), Qt::CaseInsensitive) != 0;
    control.ShowPrintButton = true;
    control.ShowZoomButtons = true;
    control.ShowPageButtons = true;
    control.ViewerSize = 2;
    if (flag)
        control.ShowOutline = true;
    control.WindowTitle = screenCaption;
}

namespace {

// Uses 1440 twips per inch and 25.4 mm per inch, so 357 twips become about 6.30 mm.
double mmFromTwips(int twips) { return twips / 1440.0 * 25.4; }

// Cuts after the later of the last backslash and the last slash. With neither present, lastIndexOf
// gives -1 and the whole path is kept.
QString fileNameOf(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

}  // namespace

// Works on a local definition and writes *report only at the end, so any failure leaves the
// caller's definition untouched. A negative margin keeps the margin from the file.
bool ApplyReportControl(const ReportControl& control, ReportDefinition* report, QString* error)
{
    ReportDefinition def;
    if (!ReadReportFile(control.ReportFileName, &def, error))
        return false;
    if (control.MarginTop >= 0)
        def.marginsMm.setTop(mmFromTwips(control.MarginTop));
    if (control.MarginBottom >= 0)
        def.marginsMm.setBottom(mmFromTwips(control.MarginBottom));
    if (control.MarginLeft >= 0)
        def.marginsMm.setLeft(mmFromTwips(control.MarginLeft));
    if (control.MarginRight >= 0)
        def.marginsMm.setRight(mmFromTwips(control.MarginRight));
    def.selection = control.SelectionFormula;
    def.groupSelection = control.GroupSelectionFormula;
    def.windowTitle = control.WindowTitle;

    // Data files: up to the first empty entry; a work database's name stands for every work database.
    for (const QString& entry : control.DataFiles) {
        if (entry.trimmed().isEmpty())
            break;
        QString name = fileNameOf(entry).toUpper();
        if (LikeMatch(name, QStringLiteral("???W???.MDB")))
            name = QStringLiteral("???W???.MDB");
        const QString location = def.table.location.toUpper();
        // The location is compared in upper case against the name after a backslash, after a
        // slash, or as the whole location. A later matching entry overwrites an earlier one.
        if (LikeMatch(location, QStringLiteral("*\\") + name) || LikeMatch(location, QStringLiteral("*/") + name)
            || LikeMatch(location, name))
            def.table.location = entry;
    }

    // The body is parsed only to check it. A formula whose name already exists, found by
    // formulaIndex, gets the new body; otherwise it is appended. Errors report the slot index i.
    for (int i = 0; i < int(control.Formulas.size()); ++i) {
        const QString& f = control.Formulas[size_t(i)];
        if (f.trimmed().isEmpty())
            continue;
        const int eq = int(f.indexOf(QLatin1Char('=')));
        const QString name = eq < 0 ? QString() : f.left(eq).trimmed();
        if (name.isEmpty()) {
            *error = QStringLiteral("公式 %1「%2」不是「名稱=內容」的形式").arg(i).arg(f);
            return false;
        }
        const QString body = f.mid(eq + 1).trimmed();
        QString why;
        Formula::parse(body, &why);
        if (!why.isEmpty()) {
            *error = QStringLiteral("公式 %1 有誤：%2\n%3").arg(name, why, f);
            return false;
        }
        const int at = def.formulaIndex(name);
        if (at >= 0)
            def.formulas[at].second = body;
        else
            def.formulas.append({name, body});
    }

    // Each sort field becomes "+field" or "-field", where a leading '-' means descending. Braces
    // and any prefix up to the last '.' are dropped, so "-{T.Code}" becomes "-Code". Only a
    // non-empty list replaces the order from the file.
    QStringList order;
    for (const QString& sort : control.SortFields) {
        const QString t = sort.trimmed();
        if (t.isEmpty())
            continue;
        const bool down = t.startsWith(QLatin1Char('-'));
        QString field = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? t.mid(1).trimmed() : t;
        if (field.startsWith(QLatin1Char('{')) && field.endsWith(QLatin1Char('}')))
            field = field.mid(1, field.size() - 2);
        field = field.mid(field.lastIndexOf(QLatin1Char('.')) + 1);
        order << (down ? QStringLiteral("-") : QStringLiteral("+")) + field;
    }
    if (!order.isEmpty())
        def.order = order;

    // Only the first two letters count. A1 and A2 give A4, B1 and B2 give 80COL, and the 2 selects
    // landscape; C1 gives 132COL portrait. Any other code keeps the paper and orientation from the
    // file.
    const QString paper = control.Paper.left(2).toUpper();
    if (paper == QLatin1String("A1") || paper == QLatin1String("A2")) {
        def.paperMm = PaperSizeMm(QStringLiteral("A4"));
        def.orientation = paper == QLatin1String("A2") ? QPageLayout::Landscape : QPageLayout::Portrait;
    } else if (paper == QLatin1String("B1") || paper == QLatin1String("B2")) {
        def.paperMm = PaperSizeMm(QStringLiteral("80COL"));
        def.orientation = paper == QLatin1String("B2") ? QPageLayout::Landscape : QPageLayout::Portrait;
    } else if (paper == QLatin1String("C1")) {
        def.paperMm = PaperSizeMm(QStringLiteral("132COL"));
        def.orientation = QPageLayout::Portrait;
    }
    *report = std::move(def);
    return true;
}

// Goes through the formulas in definition order and evaluates each with no row, against the values
// stored so far under lower-case names. A formula that refers to a data field is rejected. An
// empty formula yields an empty string.
bool EvaluateFormulas(const ReportDefinition& report, QHash<QString, QVariant>* out, QString* error)
{
    out->clear();
    for (const auto& [name, body] : report.formulas) {
        QString why;
        Formula f = Formula::parse(body, &why);
        if (why.isEmpty() && !f.fieldRefs().isEmpty())
            why = QStringLiteral("公式欄位不能引用資料欄位 {%1}").arg(f.fieldRefs().first());
        // Also for a formula the printing program handed over: an unknown one would be an empty value.
        for (const QString& ref : f.formulaRefs())
            if (why.isEmpty() && report.formulaIndex(ref) < 0)
                why = QStringLiteral("沒有公式 {@%1}").arg(ref);
        if (!why.isEmpty()) {
            *error = QStringLiteral("公式 %1 有誤：%2\n%1 = %3").arg(name, why, body);
            return false;
        }
        out->insert(name.toLower(), f.isEmpty() ? QVariant(QString()) : f.evaluate({}, *out));
    }
    return true;
}

// For each computed field, finds its source column by name with case ignored and rejects a name
// that clashes with an existing column. It appends one value to every row and the name to columns,
// so the new value's index in each row equals the column's index. Errors name the report file and
// the line.
bool AddComputedFields(const ReportDefinition& report, QStringList* columns, std::vector<QVariantList>* rows,
                       QString* error)
{
    const QString shown = QFileInfo(report.fileName).fileName();
    for (const ComputedField& c : report.computed) {
        auto fail = [&](const QString& why) {
            *error = QStringLiteral("報表檔 %1 第 %2 行：%3").arg(shown).arg(c.line).arg(why);
            return false;
        };
        const auto named = [&](const QString& name) {
            for (int i = 0; i < columns->size(); ++i)
                if (columns->at(i).compare(name, Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        };
        const int source = named(c.field);
        if (source < 0)
            return fail(QStringLiteral("沒有欄位 {%1}").arg(c.field));
        if (named(c.name) >= 0)
            return fail(QStringLiteral("計算欄位「%1」與資料表的欄位同名").arg(c.name));
        if (c.kind == ComputedField::Depth) {
            // The depth in the whole table's tree: a printed range keeps the places the chart gives it.
            QStringList codes;
            codes.reserve(qsizetype(rows->size()));
            for (const QVariantList& row : *rows)
                codes << row.at(source).toString();
            // Depths are computed over every row read, before the selection drops any.
            const std::vector<int> depths = voz::ChartDepths(codes);
            for (size_t r = 0; r < rows->size(); ++r)
                (*rows)[r].append(depths[r]);
        } else {
            // The class tab that holds the code, tested in the order the class totals test them.
            for (QVariantList& row : *rows)
                row.append(voz::ClassOfCode(row.at(source).toString(), {1, 2, 3, 4, 5, 6, 7, 8, 9}));
        }
        columns->append(c.name);
    }
    return true;
}

// Formulas, the group selection and the record selection are all checked before the database is
// opened, so a bad report fails without a query.
bool ReadReportData(const ReportDefinition& report, const DatabaseFor& databaseFor, ReportData* out, QString* error)
{
    QHash<QString, QVariant> formulas;
    if (!EvaluateFormulas(report, &formulas, error))
        return false;
    // A group selection this renderer cannot apply must not turn into printing every group.
    if (!report.groupSelection.trimmed().isEmpty()) {
        *error = QStringLiteral("不支援群組選擇公式：%1").arg(report.groupSelection);
        return false;
    }
    QString why;
    Formula selection = Formula::parse(report.selection, &why);
    if (why.isEmpty() && !selection.isCondition())
        why = QStringLiteral("結果不是條件（是或否）");
    if (!why.isEmpty()) {
        *error = QStringLiteral("記錄選擇公式有誤：%1\n公式：%2").arg(why, report.selection);
        return false;
    }
    dao::Database* db = databaseFor(report.table.location, error);
    if (!db)
        return false;
    const QString t = report.table.name;
    QStringList orderSql;
    // Each order field is qualified with the table name, with DESC added for '-'. For table T and
    // order {"+Code","-Amt"} the query is "SELECT T.* FROM T ORDER BY T.Code, T.Amt DESC;".
    for (const QString& o : report.order)
        orderSql << t + QLatin1Char('.') + o.mid(1) + (o.startsWith(QLatin1Char('-')) ? QStringLiteral(" DESC") : QString());
    const QString sql = QStringLiteral("SELECT %1.* FROM %1").arg(t)
        + (orderSql.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderSql.join(QStringLiteral(", ")))
        + QLatin1Char(';');
    dao::DbError dbError;
    auto rs = db->openRecordset(sql, dao::RecordsetType::Snapshot, &dbError);
    if (!rs) {
        *error = QStringLiteral("無法讀取報表資料 %1：%2").arg(t, dbError.text);
        return false;
    }
    ReportData data;
    for (int i = 0; i < rs->fieldCount(); ++i) {
        data.columns << rs->field(i).name;
        data.numeric << dao::isNumeric(rs->field(i).type);
    }
    const int n = rs->recordCount();
    const int fields = rs->fieldCount();
    std::vector<QVariantList> all;
    all.reserve(size_t(n));
    // Copies every record first; each row reserves room for the computed values that
    // AddComputedFields appends later.
    for (int r = 0; r < n; ++r) {
        QVariantList row;
        row.reserve(fields + int(report.computed.size()));
        for (int c = 0; c < fields; ++c)
            row.append(rs->valueAt(r, c));
        all.push_back(std::move(row));
    }
    if (!AddComputedFields(report, &data.columns, &all, error))
        return false;
    while (data.numeric.size() < data.columns.size())
        data.numeric << true;   // depths and classes are numbers
    // The selection is bound only after the computed columns exist, so it may refer to them.
    if (!selection.bind(t, data.columns, &why)) {
        *error = QStringLiteral("記錄選擇公式有誤：%1\n公式：%2").arg(why, report.selection);
        return false;
    }
    data.rows.reserve(all.size());
    // An empty selection keeps every row. Kept rows are moved, not copied.
    for (QVariantList& row : all)
        if (selection.isEmpty() || selection.test([&row](int c) { return row.value(c); }, formulas))
            data.rows.push_back(std::move(row));
    // The order the report asks for, codes in character-code order whatever the engine's collation.
    std::vector<std::pair<int, bool>> keys;
    // Order fields are matched to whole column names with case ignored; a field missing from the
    // columns is skipped.
    for (const QString& o : report.order) {
        const int c = int(data.columns.indexOf(QRegularExpression(QStringLiteral("^%1$").arg(o.mid(1)),
                                                                  QRegularExpression::CaseInsensitiveOption)));
        if (c >= 0)
            keys.push_back({c, o.startsWith(QLatin1Char('-'))});
    }
    if (!keys.empty())
        std::stable_sort(data.rows.begin(), data.rows.end(), [&keys](const QVariantList& a, const QVariantList& b) {
            for (const auto& [c, down] : keys) {
                const QVariant& x = a.at(c);
                const QVariant& y = b.at(c);
                int cmp;
                if (x.typeId() == QMetaType::Double || y.typeId() == QMetaType::Double) {
                    const double p = x.toDouble(), q = y.toDouble();
                    cmp = p < q ? -1 : (p > q ? 1 : 0);
                } else {
                    cmp = CompareCodes(x.toString(), y.toString());
                }
                if (cmp != 0)
                    return down ? cmp > 0 : cmp < 0;
            }
            return false;
        });
    *out = std::move(data);
    return true;
}

}  // namespace reports
