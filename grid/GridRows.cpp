/*
 * Builds and runs the account-table statements the grid uses when adding rows. A new row's
 * debit/credit side comes from its code's first digit, and a row added below another is marked by
 * a trailing '!' on its code. Marked rows still without a name are deleted later.
 */
#include "GridRows.h"

#include "common/TranslateSql.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

namespace voz {

namespace {
// This is the width of the code field: for a 10-character code, appending '!' gives 11 characters,
// so InsertedCode returns the empty text.
constexpr int kCodeWidth = 10;
}

QString SideOfCode(const QString& code, const QString& side)
{
    if (!side.trimmed().isEmpty())
        return side;
    // An empty code gives a null character, which the isNull checks keep from matching either
    // class.
    const QChar first = code.isEmpty() ? QChar() : code.at(0);
    if (QStringLiteral("15689").contains(first) && !first.isNull())
        return QStringLiteral("D");
    if (QStringLiteral("2347").contains(first) && !first.isNull())
        return QStringLiteral("C");
    return QString();
}

void InsertAccountRow(dao::Database& db, const QString& code, const QString& name, const QString& type,
                      const QString& position, const QString& side, const QString& classification)
{
    const QString sql = QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort) VALUES (")
                        + dao::quoted(code) + QStringLiteral(", ") + dao::quoted(name) + QStringLiteral(", ")
                        + dao::quoted(type) + QStringLiteral(", ") + dao::quoted(position) + QStringLiteral(", ")
                        + dao::quoted(side) + QStringLiteral(", ") + dao::quoted(classification) + QStringLiteral(");");
    db.execute(sql, dao::ExecOption::Quiet);
}

QString InsertedCode(const QString& code)
{
    const QString c = code + QLatin1Char('!');
    return c.size() > kCodeWidth ? QString() : c;
}

void RemoveUnnamedInsertedRows(dao::Database& db)
{
    QString sql = QStringLiteral("DELETE FROM GLF010 WHERE Right(GLF010.AcCode,1) = '!' "
                                 "AND (IsNull(GLF010.AcName) OR GLF010.AcName = '') ");
    TranslateSql(sql, false);
    db.execute(sql, dao::ExecOption::Quiet);
}

}  // namespace voz
