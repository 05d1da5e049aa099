#include "ChartRules.h"

#include "common/Parameters.h"
#include "common/Session.h"
#include "common/Values.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

namespace voz {

QString ClassLabel(int accountClass)
{
    switch (accountClass) {
    case 1: return QStringLiteral("資    產    類");
    case 2: return QStringLiteral("負    債    類");
    case 3: return QStringLiteral("業主權益類");
    case 4: return QStringLiteral("營業收入類");
    case 5: return QStringLiteral("營業成本類");
    case 6: return QStringLiteral("營業費用類");
    case 7: return QStringLiteral("非營業收益");
    case 8: return QStringLiteral("非營業損失");
    case 9: return QStringLiteral("所得稅費用");
    default: return QString();
    }
}

void LoadClassRanges()
{
    Session& s = session();
    for (int c : {1, 2, 3, 5, 4, 6, 7, 8, 9}) {
        QString begin, end, note;
        const QString label = ClassLabel(c);
        xGetPar(QStringLiteral("GLSPAR"), QStringLiteral("科目代號設定"), label, label, begin, end, note);
        begin = NormalizedValue(begin);
        if (!HasValue(begin))
            begin = QString::number(c);
        end = NormalizedValue(end);
        if (!HasValue(end))
            end = QString::number(c);
        s.ClassFirst[size_t(c)] = begin;
        s.ClassLast[size_t(c)] = end;
    }
}

bool InClass(const QString& code, int accountClass)
{
    const Session& s = session();
    const QString& first = s.ClassFirst[size_t(accountClass)];
    const QString last = s.ClassLast[size_t(accountClass)] + upperBoundChar();
    // QString compares UTF-16 code units: the same order as the engines' binary order for codes.
    return QString::compare(code, first, Qt::CaseSensitive) >= 0 && QString::compare(code, last, Qt::CaseSensitive) <= 0;
}

QString ClassFilterSql(int accountClass)
{
    const Session& s = session();
    const QString& first = s.ClassFirst[size_t(accountClass)];
    const QString& last = s.ClassLast[size_t(accountClass)];
    return QStringLiteral("Left(GLF010.AcCode,") + QString::number(first.size()) + QStringLiteral(") >= ")
           + dao::quoted(first) + QStringLiteral(" AND Left(GLF010.AcCode,") + QString::number(last.size())
           + QStringLiteral(") <= ") + dao::quoted(last + upperBoundChar()) + QLatin1Char(' ');
}

int ClassOfCode(const QString& code, std::initializer_list<int> order)
{
    for (int c : order)
        if (InClass(code, c))
            return c;
    return 0;
}

bool NormalizeClosingChart(dao::Database& gls, QString* error)
{
    dao::DbError e;
    if (NormalizeClosingChart(gls, &e))
        return true;
    if (error)
        *error = QStringLiteral("%1\r%2").arg(e.number).arg(e.text);
    return false;
}

namespace {

// The codes that begin with `prefix`, as a range of the key: the engine
// finds them in its index and compares no function of the code.
QString beginsWith(const QString& prefix)
{
    QString past = prefix;
    past.back() = QChar(char16_t(past.back().unicode() + 1));
    return QStringLiteral("(GLF010.AcCode >= ") + dao::quoted(prefix) + QStringLiteral(" AND GLF010.AcCode < ")
           + dao::quoted(past) + QLatin1Char(')');
}

// The accounts of credit nature: first digit 2, 3, 4 or 7, and the asset
// side's accounts of credit nature by their first four characters. The rule
// looks at the code itself, not at the configured class ranges.
QString creditNature()
{
    QStringList any = {QStringLiteral("(GLF010.AcCode >= '2' AND GLF010.AcCode < '5')"), beginsWith(QStringLiteral("7"))};
    for (const char* prefix : {"1159", "1122", "1124", "1137", "1302", "1620", "1422", "1432", "1442", "1452", "1462",
                               "1492", "1493", "1520", "1530"})
        any << beginsWith(QLatin1String(prefix));
    return any.join(QStringLiteral(" OR "));
}

}  // namespace

bool NormalizeClosingChart(dao::Database& gls, dao::DbError* error)
{
    // Every account's nature in one pass, written only where it changes: a
    // chart closed before is read through and left as it is. The result is
    // that of setting "D" on every account and then "C" on those of credit
    // nature.
    const QString nature = QStringLiteral("IIf(") + creditNature() + QStringLiteral(", 'C', 'D')");
    const QStringList statements = {
        QStringLiteral("UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET GLF06B.AcName = GLF010.AcName;"),
        QStringLiteral("UPDATE GLF010 SET GLF010.AcDC = ") + nature + QStringLiteral(" WHERE GLF010.AcDC Is Null OR GLF010.AcDC <> ")
            + nature + QLatin1Char(';'),
    };
    for (const QString& sql : statements)
        if (!gls.execute(sql, dao::ExecOption::Quiet, error))
            return false;
    return true;
}

bool CompleteDebitCredit(dao::Database& gls, QString* error)
{
    dao::DbError e;
    // Said with the file and the step: a read-only or full disk is found here first.
    auto fail = [&] {
        if (error)
            *error = QStringLiteral("無法在資料庫 %1 補上會計科目的借貸性質（結帳規則）：%2 %3")
                         .arg(gls.name())
                         .arg(e.number)
                         .arg(e.engineText.isEmpty() ? e.text : e.engineText);
        return false;
    };
    {
        auto rs = gls.openRecordset(QStringLiteral("SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcDC Is Null "
                                                   "OR GLF010.AcDC = '';"),
                                    dao::RecordsetType::Snapshot, &e);
        if (!rs)
            return fail();
        if (rs->isEmpty())
            return true;
    }
    return ApplyClosingRule(gls, &e) || fail();
}

bool ApplyClosingRule(dao::Database& gls, dao::DbError* error)
{
    dao::Transaction tx(gls, error);
    return tx.active() && NormalizeClosingChart(gls, error) && tx.commit(error);
}

void InsertBankRow(dao::Database& gls, const QString& code, const QString& name)
{
    // A row that exists already is refused quietly: the rule inserts at most once.
    gls.execute(QStringLiteral("INSERT INTO GLF06B (AcCode, AcName) VALUES (") + dao::quoted(code) + QStringLiteral(", ")
                    + dao::quoted(name) + QStringLiteral(");"),
                dao::ExecOption::Quiet);
}

bool DeleteBankRow(dao::Database& gls, const QString& code, QString* error)
{
    dao::DbError e;
    if (gls.execute(QStringLiteral("DELETE FROM GLF06B WHERE GLF06B.AcCode =") + dao::quoted(code) + QLatin1Char(';'),
                    dao::ExecOption::Quiet, &e))
        return true;
    if (error)
        *error = QStringLiteral("%1\r%2").arg(e.number).arg(e.text);
    return false;
}

}  // namespace voz
