/*
 * Checks whether a column's stored values fit a new field definition and builds the SQL expression
 * that converts them. findMisfit pages through the table by rowid, letting the SQL condition from
 * candidates fetch only rows that might not fit, then whyNot judges each one exactly; the first
 * true misfit is reported by its key columns, value and reason. conversionExpression is the
 * matching rewrite, so what whyNot accepts is what the expression can turn into the new type.
 * Identifiers are quoted by q throughout.
 */
#include "FieldConversion.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace voz::upgrade {
namespace {

using dao::FieldType;

// Doubles each embedded double quote and wraps the name in double quotes, so a"b becomes "a""b".
QString q(const QString& ident)
{
    QString s = ident;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

bool isWhole(FieldType t)
{
    return t == FieldType::Byte || t == FieldType::Integer || t == FieldType::Long;
}

bool isReal(FieldType t)
{
    return t == FieldType::Single || t == FieldType::Double || t == FieldType::Currency;
}

// Only whole types are passed in; Long falls to the default.
void wholeRange(FieldType t, double* lo, double* hi)
{
    switch (t) {
    case FieldType::Byte: *lo = 0; *hi = 255; return;
    case FieldType::Integer: *lo = -32768; *hi = 32767; return;
    default: *lo = -2147483648.0; *hi = 2147483647.0; return;
    }
}

// Strips only the space character, as SQL trim() does in conversionExpression, so both sides agree
// on what counts as blank.
QString trimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// The rows that may not fit, as a condition on the column; the text ones among
// them get the exact check below.
QString candidates(const QString& c, const dao::FieldDef& to)
{
    QString cond;
    switch (to.type) {
    // A size of zero or less counts as 255. Null never fits badly, a blob always might, and
    // numbers are measured by their text form.
    case FieldType::Text:
        // One look at the kind of value per row: this runs over every voucher line.
        cond = QStringLiteral("CASE typeof(%1) WHEN 'text' THEN length(%1) > %2 WHEN 'null' THEN 0 WHEN 'blob' THEN 1 "
                              "ELSE length(jet_cstr(%1)) > %2 END")
                   .arg(c)
                   .arg(to.size > 0 ? to.size : 255);
        break;
    case FieldType::Memo:
        cond = QStringLiteral("typeof(%1) = 'blob'").arg(c);
        break;
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long: {
        double lo = 0;
        double hi = 0;
        wholeRange(to.type, &lo, &hi);
        // Every text or blob is a candidate, since only whyNot parses it; numbers are candidates
        // when fractional or out of range, as 300 is for Byte.
        cond = QStringLiteral("typeof(%1) IN ('text', 'blob') OR (typeof(%1) IN ('integer', 'real') AND (%1 <> CAST(%1 AS INTEGER) OR %1 < %2 OR %1 > %3))")
                   .arg(c)
                   .arg(qint64(lo))
                   .arg(qint64(hi));
        break;
    }
    case FieldType::Single:
    case FieldType::Double:
    case FieldType::Currency:
        cond = QStringLiteral("typeof(%1) IN ('text', 'blob')").arg(c);
        break;
    case FieldType::Boolean:
        cond = QStringLiteral("typeof(%1) IN ('text', 'blob') OR (typeof(%1) IN ('integer', 'real') AND %1 NOT IN (0, 1, -1))").arg(c);
        break;
    case FieldType::Date:
        // Every non-null value is a candidate, because only whyNot can parse text as a date.
        cond = QStringLiteral("%1 IS NOT NULL").arg(c);
        break;
    case FieldType::Binary:
        cond = QStringLiteral("%1 IS NOT NULL AND typeof(%1) <> 'blob'").arg(c);
        break;
    }
    // Nulls join the candidates so whyNot can report a required field with no value.
    if (to.required)
        cond = QStringLiteral("%1 IS NULL OR %2").arg(c, cond);
    return cond;
}

// A ten-character value is read as a date alone at midnight; anything else needs the full form
// with seconds.
QDateTime storedDate(const QString& s)
{
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    return QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The exact check of one candidate; empty when it fits.
QString whyNot(const QVariant& v, const dao::FieldDef& to)
{
    if (v.isNull())
        return to.required ? QStringLiteral("必填欄位沒有值") : QString();
    if (v.typeId() == QMetaType::QByteArray)
        return to.type == FieldType::Binary ? QString() : QStringLiteral("二進位資料無法轉成新型態");
    const bool isText = v.typeId() == QMetaType::QString;
    switch (to.type) {
    // A text candidate reaching here was already found too long by the SQL condition, so the
    // length is not measured again.
    case FieldType::Text:
        return QStringLiteral("長度超過 %1 個字").arg(to.size > 0 ? to.size : 255);
    case FieldType::Memo:
        return {};
    case FieldType::Binary:
        return QStringLiteral("不是二進位資料");
    case FieldType::Date:
        // Blank text is not a misfit, because the conversion turns it into NULL.
        if (!isText)
            return QStringLiteral("不是日期");
        if (trimBlanks(v.toString()).isEmpty())
            return to.required ? QStringLiteral("必填欄位沒有值") : QString();
        return storedDate(trimBlanks(v.toString())).isValid() ? QString() : QStringLiteral("不是日期");
    case FieldType::Boolean: {
        if (!isText)
            return QStringLiteral("不是是非值");
        // Only these words pass, although the conversion would turn any other text into 0.
        const QString t = trimBlanks(v.toString()).toUpper();
        static const QStringList ok = {QString(), QStringLiteral("TRUE"), QStringLiteral("FALSE"), QStringLiteral("YES"),
                                       QStringLiteral("NO"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("-1")};
        return ok.contains(t) ? QString() : QStringLiteral("不是是非值");
    }
    default:
        break;
    }
    // A number reaching here for a whole type failed the SQL range or fraction test; for a real
    // type any number fits.
    if (!isText) {
        if (isWhole(to.type))
            return QStringLiteral("不是範圍內的整數");
        return {};
    }
    const QString t = trimBlanks(v.toString());
    if (t.isEmpty())
        return to.required ? QStringLiteral("必填欄位沒有值") : QString();
    bool ok = false;
    const double d = t.toDouble(&ok);
    // Infinity and NaN parse but are rejected, as are spaces inside the number.
    if (!ok || !std::isfinite(d) || t.contains(QLatin1Char(' ')))
        return QStringLiteral("不是數字");
    if (isWhole(to.type)) {
        double lo = 0;
        double hi = 0;
        wholeRange(to.type, &lo, &hi);
        // For Integer, 12.5 fails the floor test and 70000 fails the range.
        if (d != std::floor(d) || d < lo || d > hi)
            return QStringLiteral("不是範圍內的整數");
    }
    return {};
}

}  // namespace

QString conversionExpression(const QString& column, const dao::FieldDef& to)
{
    const QString c = q(column);
    switch (to.type) {
    case FieldType::Text:
    case FieldType::Memo:
        // Numbers become text through jet_cstr; text, null and blobs pass through unchanged.
        return QStringLiteral("CASE WHEN typeof(%1) IN ('integer', 'real') THEN jet_cstr(%1) ELSE %1 END").arg(c);
    case FieldType::Date:
        return QStringLiteral("CASE WHEN trim(%1) = '' THEN NULL ELSE trim(%1) END").arg(c);
    case FieldType::Boolean:
        // Non-text values become (value <> 0), so 5 becomes 1 and null stays null; blank text
        // becomes NULL.
        return QStringLiteral("CASE WHEN typeof(%1) = 'text' THEN (CASE WHEN trim(%1) = '' THEN NULL "
                              "WHEN upper(trim(%1)) IN ('TRUE', 'YES', '1', '-1') THEN 1 ELSE 0 END) ELSE (%1 <> 0) END")
            .arg(c);
    case FieldType::Binary:
        return c;
    default:
        break;
    }
    const QString type = isReal(to.type) ? QStringLiteral("REAL") : QStringLiteral("INTEGER");
    // Text goes through REAL first, so 12.0 stored as text becomes 12 in an Integer column; blank
    // text becomes NULL.
    return QStringLiteral("CASE WHEN typeof(%1) = 'text' THEN (CASE WHEN trim(%1) = '' THEN NULL ELSE CAST(CAST(trim(%1) AS REAL) AS %2) END) "
                          "ELSE CAST(%1 AS %2) END")
        .arg(c, type);
}

bool findMisfit(dao::Database& db, const QString& table, const QString& column, const dao::FieldDef& to,
                const QStringList& keyColumns, Misfit* misfit, dao::DbError* error)
{
    QStringList keys;
    for (const QString& k : keyColumns)
        keys << q(k);
    const QString keyList = keys.isEmpty() ? QString() : QLatin1String(", ") + keys.join(QLatin1String(", "));
    // In pages, so that a text column of a million rows turned into numbers is
    // checked without holding it all.
    const QString sql = QStringLiteral("SELECT rowid, %1%2 FROM %3 WHERE rowid > ? AND (%4) ORDER BY rowid LIMIT 2000")
                            .arg(q(column), keyList, q(table), candidates(q(column), to));
    // Starting at the smallest rowid, each page resumes after the last rowid seen, so pages
    // holding only candidates that fit move the scan on.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        dao::ResultTable r;
        if (!db.queryNative(sql, {after}, &r, error))
            return false;
        // False both when the query fails and when no row misfits.
        if (r.rows.empty())
            return false;
        for (const QVariantList& row : r.rows) {
            after = row.at(0).toLongLong();
            const QString why = whyNot(row.at(1), to);
            if (why.isEmpty())
                continue;
            QStringList where;
            // Row layout is rowid, the value, then the key columns in order; with no keys the row
            // is named by its rowid.
            for (int i = 0; i < keyColumns.size(); ++i)
                where << keyColumns.at(i) + QLatin1Char('=') + row.at(2 + i).toString();
            misfit->row = where.isEmpty() ? QStringLiteral("第 %1 筆").arg(after) : where.join(QLatin1String(", "));
            misfit->value = row.at(1).isNull() ? QStringLiteral("Null") : row.at(1).toString();
            misfit->reason = why;
            return true;
        }
    }
}

}  // namespace voz::upgrade
