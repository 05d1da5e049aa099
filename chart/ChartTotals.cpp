#include "ChartTotals.h"

#include "AmountSum.h"
#include "ChartRules.h"
#include "common/Session.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QCoreApplication>
#include <QTimer>

#include <array>

namespace voz {
namespace {

bool debitSide(int accountClass)
{
    return accountClass == 1 || accountClass == 5 || accountClass == 6 || accountClass == 8;
}

// The class ranges the totals were summed over, closed as the chart rules close them.
struct ClassBounds {
    std::array<QString, 9> first, last;

    static ClassBounds ofSession()
    {
        const Session& s = session();
        ClassBounds b;
        for (int c = 1; c <= 8; ++c) {
            b.first[size_t(c)] = s.ClassFirst[size_t(c)];
            b.last[size_t(c)] = s.ClassLast[size_t(c)] + upperBoundChar();
        }
        return b;
    }
    bool holds(const QString& code, int c) const
    {
        return QString::compare(code, first[size_t(c)], Qt::CaseSensitive) >= 0
               && QString::compare(code, last[size_t(c)], Qt::CaseSensitive) <= 0;
    }
    bool operator==(const ClassBounds&) const = default;
};

// Every class's total, and the four sums of the opening totals: debit classes
// above 0, credit classes below, credit classes above, debit classes below.
// A code counts in every range that holds it; on each side once.
struct ChartSums {
    std::array<AmountSum, 9> classTotal;
    std::array<AmountSum, 4> opening;

    void add(const ClassBounds& b, const QString& code, const QVariant& amount, int sign)
    {
        const __int128 units = AmountSum::unitsOf(amount);
        if (units == 0)
            return;
        bool debit = false, credit = false;
        for (int c = 1; c <= 8; ++c) {
            if (!b.holds(code, c))
                continue;
            classTotal[size_t(c)].add(sign * units);
            (debitSide(c) ? debit : credit) = true;
        }
        const bool above = units > 0;
        if (debit)
            opening[above ? 0 : 3].add(sign * units);
        if (credit)
            opening[above ? 2 : 1].add(sign * units);
    }
};

// The sums of the chart as last read, kept by the writes that follow them.
// They hold while no other statement has run on the connection and no other
// connection has written the file. A server cannot tell the second cheaply:
// there they hold until the event loop runs, each figure handed out once, so
// that every refresh reads what other stations wrote.
struct KeptTotals {
    dao::Database* db = nullptr;
    quint64 changes = 0;
    qint64 dataVersion = -1;
    ClassBounds bounds;
    ChartSums sums;
    std::array<bool, 10> taken{};   // classes 1..8, then the opening sums (on a server)
    quint64 reads = 0;
};

KeptTotals& kept()
{
    static KeptTotals totals;
    return totals;
}

// Goes up whenever another connection commits to the file; -1 on a server.
qint64 otherWritesVersion(dao::Database* gls)
{
    if (gls->isServer())
        return -1;
    dao::ResultTable version;
    if (!gls->queryNative(QStringLiteral("PRAGMA data_version;"), {}, &version, nullptr) || version.rows.empty())
        return -1;
    return version.rows.front().value(0).toLongLong();
}

bool keptCurrent(dao::Database* gls)
{
    const KeptTotals& t = kept();
    if (t.db != gls || t.changes != gls->changeCount() || !(t.bounds == ClassBounds::ofSession()))
        return false;
    return gls->isServer() || (t.dataVersion >= 0 && otherWritesVersion(gls) == t.dataVersion);
}

bool readChart(dao::Database* gls, ChartSums* sums, dao::DbError* error)
{
    // Read forward, nothing held: a million accounts cost no more memory than a hundred.
    const ClassBounds b = ClassBounds::ofSession();
    ChartSums read;
    if (!gls->forEachRow(QStringLiteral("SELECT GLF010.AcCode, GLF010.AcAMT FROM GLF010;"),
                         [&](const QVariantList& row) { read.add(b, row.at(0).toString(), row.at(1), 1); }, error))
        return false;
    *sums = read;
    return true;
}

bool readKept(dao::Database* gls, dao::DbError* error)
{
    KeptTotals& t = kept();
    t.db = nullptr;
    ++t.reads;
    // Read before the chart: a write of another station meanwhile shows as a change next time.
    const qint64 version = otherWritesVersion(gls);
    if (!readChart(gls, &t.sums, error))
        return false;
    t.dataVersion = version;
    t.bounds = ClassBounds::ofSession();
    t.changes = gls->changeCount();
    t.taken = {};
    t.db = gls;
    if (gls->isServer())
        if (auto* app = QCoreApplication::instance())
            QTimer::singleShot(0, app, [] { kept().db = nullptr; });
    return true;
}

dao::Database* glsOrError(dao::DbError* error)
{
    dao::Database* gls = session().GlsDatabase;
    if (!gls)
        *error = dao::DbError::make(dao::err::CannotOpen, QStringLiteral("The general-ledger database is not open."));
    return gls;
}

// The kept sums, read whole first when they may be stale; `figure` is the
// class (1..8) or 9 for the opening sums.
const ChartSums* currentSums(int figure, dao::DbError* error)
{
    dao::Database* gls = glsOrError(error);
    if (!gls)
        return nullptr;
    KeptTotals& t = kept();
    const bool handedOut = gls->isServer() && t.taken[size_t(figure)];
    if ((handedOut || !keptCurrent(gls)) && !readKept(gls, error))
        return nullptr;
    t.taken[size_t(figure)] = true;
    return &t.sums;
}

}  // namespace

bool ReadClassTotal(const QString& code, int* accountClass, double* total, dao::DbError* error)
{
    dao::DbError local;
    if (!error)
        error = &local;
    *accountClass = ClassOfCode(code, {1, 2, 3, 4, 5, 6, 7, 8});
    *total = 0;
    if (*accountClass == 0)
        return true;
    const ChartSums* sums = currentSums(*accountClass, error);
    if (!sums)
        return false;
    *total = sums->classTotal[size_t(*accountClass)].value();
    return true;
}

bool WriteOpeningVoucherLines(const QString& code, int accountClass, dao::DbError* error)
{
    Session& s = session();
    dao::DbError local;
    if (!error)
        error = &local;
    if (!s.GlsDatabase || accountClass == 0)
        return true;
    double amount = 0;
    auto rs = s.GlsDatabase->openRecordset(
        QStringLiteral("SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode =") + dao::quoted(code) + QLatin1Char(';'),
        dao::RecordsetType::Snapshot, error);
    if (!rs)
        return false;
    if (rs->recordCount() > 0) {
        rs->moveFirst();
        amount = rs->value(0).toDouble();
    }
    const bool positive = amount >= 0.0000001;
    const bool onDebit = debitSide(accountClass) == positive;
    const double value = positive ? amount : -amount;
    // The voucher lines are no part of the chart's totals: the ones kept stay good.
    const bool current = keptCurrent(s.GlsDatabase);
    if (!s.GlsDatabase->execute(
            QStringLiteral("UPDATE GLF030 SET GLF030.Debit = %1 , GLF030.Credit = %2 WHERE GLF030.AcCode = %3 "
                           "AND Left(GLF030.VoucherNo,2) = '**';")
                .arg(dao::plainNumber(onDebit ? value : 0), dao::plainNumber(onDebit ? 0 : value), dao::quoted(code)),
            dao::ExecOption::Quiet, error))
        return false;
    if (current)
        kept().changes = s.GlsDatabase->changeCount();
    return true;
}

bool ReadOpeningFigures(OpeningFigures* figures, dao::DbError* error)
{
    dao::DbError local;
    if (!error)
        error = &local;
    const ChartSums* sums = currentSums(9, error);
    if (!sums)
        return false;
    const auto& [debitAbove, creditBelow, creditAbove, debitBelow] = sums->opening;
    const AmountSum debit = debitAbove.minus(creditBelow);
    const AmountSum credit = creditAbove.minus(debitBelow);
    figures->debit = debit.value();
    figures->credit = credit.value();
    figures->difference = debit.minus(credit).value();
    return true;
}

bool TotalsWrite::stored(dao::Database* db, const QString& code, std::optional<Row>* row)
{
    dao::ResultTable read;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(db->identifier(QStringLiteral("AcAMT")), db->identifier(QStringLiteral("GLF010")),
                                 db->identifier(QStringLiteral("AcCode")));
    if (!db->queryNative(sql, {code}, &read, nullptr))
        return false;
    row->reset();
    if (!read.rows.empty())
        *row = Row{code, read.rows.front().value(0)};
    return true;
}

TotalsWrite::TotalsWrite(const QString& code) : m_db(session().GlsDatabase)
{
    // Inside a transaction the write may yet be rolled back; its commit has the totals read again.
    m_follows = m_db && !m_db->isServer() && !m_db->inTransaction() && keptCurrent(m_db);
    m_follows = m_follows && stored(m_db, code, &m_before);
}

void TotalsWrite::written(const QString& code)
{
    KeptTotals& t = kept();
    if (!std::exchange(m_follows, false) || t.db != m_db)
        return;
    std::optional<Row> after;
    if (!stored(m_db, code, &after)) {
        t.db = nullptr;
        return;
    }
    if (m_before)
        t.sums.add(t.bounds, m_before->code, m_before->amount, -1);
    if (after)
        t.sums.add(t.bounds, after->code, after->amount, 1);
    t.changes = m_db->changeCount();
}

void ForgetKeptTotals() { kept().db = nullptr; }

quint64 ChartTotalReads() { return kept().reads; }

}  // namespace voz
