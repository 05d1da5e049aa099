/*
 * Counts and deletes the chart accounts in a range of codes, optionally narrowed to names
 * containing a text. Both entry points build one WHERE clause over GLF010 with rangeCondition.
 * CountAccountRange then adds a clause from usedCondition to count the accounts that other tables
 * refer to. DeleteAccountRange instead compares the codes read before and after one DELETE, and
 * removes the bank rows only of the codes that went.
 */
#include "AccountRange.h"

#include "chart/ChartRules.h"
#include "common/TranslateSql.h"
#include "dao/Database.h"
#include "dao/RowStatement.h"
#include "dao/SqlText.h"

#include <QSet>
#include <QStringList>

namespace voz {
namespace {

// The range's condition on GLF010, as the deletion statement writes it.
QString rangeCondition(const AccountRange& range)
{
    // The closing character after the upper code takes in every code that begins with it.
    QString where = QStringLiteral("WHERE GLF010.AcCode >= ") + dao::quoted(range.from)
                    + QStringLiteral(" AND GLF010.AcCode <= ") + dao::quoted(range.to + upperBoundChar())
                    + QLatin1Char(' ');
    // A name text of spaces only adds no condition; a non-blank one keeps its spaces.
    if (!range.nameContains.trimmed().isEmpty()) {
        // The fragment is text to find, not a pattern of its own.
        QString fragment = range.nameContains;
        // Each LIKE wildcard is wrapped in brackets, so "A*B" becomes the pattern "*A[*]B*" and
        // matches a literal star.
        for (const QChar c : {QChar('['), QChar('*'), QChar('?'), QChar('#')})
            fragment.replace(c, QStringLiteral("[") + c + QLatin1Char(']'));
        where += QStringLiteral("AND GLF010.AcName LIKE ") + dao::quoted(QLatin1Char('*') + fragment + QLatin1Char('*'))
                 + QLatin1Char(' ');
    }
    return where;
}

// The error is copied only when the caller gave a place for it; returning false lets callers write
// return fail(...).
bool fail(dao::DbError* error, const dao::DbError& e)
{
    if (error)
        *error = e;
    return false;
}

// Appends the first column of every row to codes without clearing it first.
bool readCodes(dao::Database& gls, QString sql, QStringList* codes, dao::DbError* error)
{
    TranslateSql(sql, false);
    dao::DbError e;
    auto rs = gls.openRecordset(sql, dao::RecordsetType::Snapshot, &e);
    if (!rs)
        return fail(error, e);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        *codes << rs->value(0).toString();
    return true;
}

// The range's accounts that a row of another table refers to: those the database keeps.
QString usedCondition(dao::Database& gls, dao::DbError* error)
{
    QStringList used;
    // Only single-field relations whose primary table is GLF010 count; each adds an IN test on its
    // foreign table, and the tests are joined with OR.
    for (const dao::RelationDef& r : gls.relations(error))
        if (r.table.compare(QLatin1String("GLF010"), Qt::CaseInsensitive) == 0 && r.fields.size() == 1)
            used << QStringLiteral("GLF010.%1 IN (SELECT %2.%3 FROM %2)")
                        .arg(r.fields[0], r.foreignTable, r.foreignFields[0]);
    // An empty result means no relation exists, and the caller then skips the second query.
    return used.isEmpty() ? QString() : QStringLiteral("AND (") + used.join(QLatin1String(" OR ")) + QStringLiteral(") ");
}

}  // namespace

bool AccountRange::blank() const
{
    // The three fields are joined first, so a range of spaces only is blank too.
    return (from + to + nameContains).trimmed().isEmpty();
}

bool CountAccountRange(dao::Database& gls, const AccountRange& range, RangeCount* count, dao::DbError* error)
{
    *count = RangeCount{};
    if (range.blank())
        return true;
    const QString select = QStringLiteral("SELECT GLF010.AcCode FROM GLF010 ") + rangeCondition(range);
    QStringList all;
    if (!readCodes(gls, select, &all, error))
        return false;
    count->accounts = int(all.size());
    dao::DbError e;
    const QString used = usedCondition(gls, &e);
    // A failed relations read shows in e, not in an empty result.
    if (e)
        return fail(error, e);
    // With no accounts or no relations, used stays 0 and no second query runs.
    if (all.isEmpty() || used.isEmpty())
        return true;
    QStringList kept;
    // The same select narrowed to the codes another table refers to.
    if (!readCodes(gls, select + used, &kept, error))
        return false;
    count->used = int(kept.size());
    return true;
}

bool DeleteAccountRange(dao::Database& gls, const AccountRange& range, RangeDeletion* done, dao::DbError* error)
{
    if (done)
        *done = RangeDeletion{};
    if (range.blank())
        return true;
    const QString where = rangeCondition(range);
    const QString select = QStringLiteral("SELECT GLF010.AcCode FROM GLF010 ") + where;
    dao::DbError e;
    dao::Transaction tx(gls, &e);
    // The before-read, the delete, the after-read and the bank deletes all run inside this
    // transaction.
    if (!tx.active())
        return fail(error, e);
    QStringList before;
    if (!readCodes(gls, select, &before, error))
        return false;
    QString sql = QStringLiteral("DELETE FROM GLF010 ") + where;
    TranslateSql(sql, false);
    // Quiet: the rows the database refuses stay in place without failing the statement.
    if (!gls.execute(sql, dao::ExecOption::Quiet, &e))
        return fail(error, e);
    QStringList after;
    // Codes still matching after the delete are the ones the database kept.
    if (!readCodes(gls, select, &after, error))
        return false;
    // The bank rows of the accounts that went, and only theirs.
    const QSet<QString> kept(after.cbegin(), after.cend());
    dao::RowStatement bank(gls, QStringLiteral("DELETE FROM GLF06B WHERE GLF06B.AcCode = ?;"), dao::ExecOption::Quiet);
    int deleted = 0;
    // Example: five codes before and two after give three bank deletes, so deleted is 3 and kept
    // is 2.
    for (const QString& code : before) {
        if (kept.contains(code))
            continue;
        if (!bank.run({code}, &e))
            return fail(error, e);
        ++deleted;
    }
    if (!tx.commit(&e))
        return fail(error, e);
    if (done) {
        done->deleted = deleted;
        done->kept = int(before.size()) - deleted;
    }
    return true;
}

}  // namespace voz
