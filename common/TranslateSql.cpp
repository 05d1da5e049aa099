#include "TranslateSql.h"

#include "Session.h"

#include <limits>

namespace voz {
namespace {

constexpr qsizetype kNowhere = std::numeric_limits<qsizetype>::max();
const QChar kQuote = QLatin1Char('\'');

// Keyword positions are looked up in an upper-case copy and applied to the
// statement itself, so the copy must keep every character where it was.
QString upperInPlace(const QString& s)
{
    QString u = s;
    for (QChar& c : u)
        c = c.toUpper();
    return u;
}

// Replaces X by Y outside single-quoted spans. A span runs from a quote to
// the next quote; a span left open ends the rule there.
void replaceOutsideLiterals(QString& s, QChar x, QChar y)
{
    qsizetype p = 0;
    for (;;) {
        const qsizetype found = s.indexOf(kQuote, p);
        const qsizetype q = found < 0 ? kNowhere : found;
        for (qsizetype i = s.indexOf(x, p); i >= 0 && i <= q; i = s.indexOf(x, p))
            s[i] = y;
        if (q == kNowhere)
            return;
        const qsizetype closing = s.indexOf(kQuote, q + 1);
        if (closing < 0)
            return;
        p = closing + 1;
    }
}

// "*" becomes "%" inside the first quoted span after each LIKE.
void translateLikeWildcards(QString& s)
{
    const QString upper = upperInPlace(s);
    for (qsizetype k = upper.indexOf(QLatin1String("LIKE")); k >= 0;
         k = upper.indexOf(QLatin1String("LIKE"), k)) {
        const qsizetype open = s.indexOf(kQuote, k);
        if (open < 0)
            return;
        const qsizetype close = s.indexOf(kQuote, open + 1);
        if (close < 0)
            return;
        for (qsizetype i = open + 1; i < close; ++i)
            if (s[i] == QLatin1Char('*'))
                s[i] = QLatin1Char('%');
        k = close + 1;
    }
}

// CDATE(x) becomes CONVERT(CHAR(10),x,111), taking the first ")" after it.
void translateCDate(QString& s)
{
    const QString keyword = QStringLiteral("CDATE(");
    for (qsizetype k = upperInPlace(s).indexOf(keyword); k >= 0;) {
        const qsizetype e = s.indexOf(QLatin1Char(')'), k);
        if (e < 0)
            return;
        s.insert(e, QLatin1String(",111"));
        s.replace(k, keyword.size(), QLatin1String("CONVERT(CHAR(10),"));
        // The next search starts five characters past where the ")" stood
        // before the rewrite, inside the rewritten call.
        k = upperInPlace(s).indexOf(keyword, e + 5);
    }
}

// ISNULL(x) becomes ISNULL(x,'A')='A', with the next letter for each call.
void translateIsNull(QString& s)
{
    const QString keyword = QStringLiteral("ISNULL(");
    ushort letter = 64;
    for (qsizetype k = upperInPlace(s).indexOf(keyword); k >= 0;) {
        const qsizetype e = s.indexOf(QLatin1Char(')'), k);
        if (e < 0)
            return;
        const QString l(QChar(++letter));
        const QString replacement = QStringLiteral(",'") + l + QStringLiteral("')='") + l + QLatin1Char('\'');
        s.replace(e, 1, replacement);
        k = upperInPlace(s).indexOf(keyword, e + replacement.size());
    }
}

qsizetype conditionStart(const QString& upper)
{
    qsizetype w = upper.indexOf(QLatin1String(" WHERE "));
    if (w < 0)
        w = kNowhere;
    const qsizetype h = upper.indexOf(QLatin1String(" HAVING "));
    if (h >= 0 && h < w)
        w = h;
    return w;
}

// " IN 'file'" clauses before WHERE/HAVING are removed; IN lists after stay.
void removeExternalFiles(QString& s)
{
    QString upper = upperInPlace(s);
    qsizetype w = conditionStart(upper);
    for (qsizetype k = upper.indexOf(QLatin1String(" IN ")); k >= 0 && k < w;
         k = upper.indexOf(QLatin1String(" IN "))) {
        const qsizetype open = s.indexOf(kQuote, k);
        if (open < 0)
            return;
        const qsizetype close = s.indexOf(kQuote, open + 1);
        if (close < 0)
            return;
        s.remove(k, close - k + 1);
        upper = upperInPlace(s);
        w = conditionStart(upper);
    }
}

}  // namespace

void TranslateSqlFor(const QString& engine, QString& statement, bool fullSyntax)
{
    if (engine.compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0) {
        replaceOutsideLiterals(statement, QLatin1Char('"'), kQuote);
        if (fullSyntax) {
            replaceOutsideLiterals(statement, QLatin1Char('&'), QLatin1Char('+'));
            replaceOutsideLiterals(statement, QLatin1Char('#'), kQuote);
            translateLikeWildcards(statement);
            translateCDate(statement);
        }
        translateIsNull(statement);
        removeExternalFiles(statement);
    } else if (engine.compare(QLatin1String("Oracle"), Qt::CaseInsensitive) == 0) {
        removeExternalFiles(statement);
    }
}

QString AccessLayerDialectEngine()
{
    // The access layer takes the program's own dialect on every engine and
    // writes each server's SQL itself (PostgreSQL or SQL Server, as the driver
    // reports). The textual server rules would hand it SQL Server text it then
    // misreads ('+' for '&', ISNULL(x,'A'), CONVERT(...)) and would drop the
    // IN 'file' clauses it can copy across, so statements reach it unchanged.
    return QStringLiteral("Access");
}

void TranslateSql(QString& statement, bool fullSyntax)
{
    TranslateSqlFor(AccessLayerDialectEngine(), statement, fullSyntax);
}

}  // namespace voz
