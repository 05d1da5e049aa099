#include "OpeningVoucher.h"

#include "DerivedRecords.h"
#include "OpeningValues.h"
#include "VoucherRecords.h"

#include "common/ErrorReport.h"
#include "common/ValueLookups.h"

#include <optional>

namespace voz {
namespace {

const QString OpeningHeadersSql = QStringLiteral("SELECT GLF020.* FROM GLF020 ")
                                  + QStringLiteral("WHERE Left(GLF020.VoucherNo,2) = '**' ")
                                  + QStringLiteral("ORDER BY GLF020.VouDate, GLF020.VoucherNo;");

}  // namespace

bool TakeOpeningVoucherId(dao::Database& gls, const QDate& today, OpeningVoucherId* id, dao::DbError* error)
{
    auto rs = gls.openRecordset(OpeningHeadersSql, dao::RecordsetType::Snapshot, error);
    if (!rs)
        return false;
    if (!rs->isEmpty()) {
        rs->moveFirst();
        id->date = DateOrAbsent(rs->value(QStringLiteral("VouDate")));
        id->number = TextOrEmpty(rs->value(QStringLiteral("VoucherNo")));
        rs.reset();
        return gls.execute(QStringLiteral("DELETE FROM GLF020 WHERE Left(GLF020.VoucherNo,2) ='**' "),
                           dao::ExecOption::Quiet, error);
    }
    rs.reset();
    dao::DbError lookupError;
    const QString earliest = FirstOrLastValue(gls, QStringLiteral("GLF020"), QStringLiteral("Min"),
                                              QStringLiteral("VouDate"), QStringLiteral("GLF020.VouDate"), QString(),
                                              false, &lookupError);
    if (lookupError.isError()) {
        if (error)
            *error = lookupError;
        return false;
    }
    // No voucher, or one without a date, gives today, as the lookup does in date mode.
    id->date = earliest.isEmpty() ? today : DateOrAbsent(earliest);
    id->number = QStringLiteral("**") + QStringLiteral("%1").arg(id->date.year(), 4, 10, QLatin1Char('0'));
    return true;
}

bool BuildOpeningVoucher(dao::Database& gls, dao::Database* ics, const QDate& today, dao::DbError* error,
                         const LedgerWork& alsoInLedger)
{
    dao::DbError e;
    dao::Transaction glsWork(gls, &e);
    if (!glsWork.active()) {
        if (error)
            *error = e;
        return false;
    }
    std::optional<dao::Transaction> icsWork;
    if (ics) {
        icsWork.emplace(*ics, &e);
        if (!icsWork->active()) {
            if (error)
                *error = e;
            return false;
        }
    }
    const auto failed = [&]() {
        if (error)
            *error = e;
        return false;
    };

    // On the server other workstations write the chart while this one reads it
    // and stores amounts back: writers (and another close) wait until the
    // voucher is committed, so it is built from the chart as it then stands and
    // nothing typed meanwhile is written over. The embedded engine's write
    // transaction holds the whole file already. A station that holds the
    // chart longer than the embedded engine's busy wait gets the same answer:
    // locked, try again.
    if (!gls.lockTableForTransaction(QStringLiteral("GLF010"), dao::TableLock::SoleWriter, dao::LockWaitSeconds, &e))
        return failed();

    // One reading of the whole chart serves the hand-over of receivable,
    // payable and inventory accounts to the inventory system and the count
    // of the voucher's lines.
    OpeningCounts counts;
    counts.keepLines = gls.isServer();
    std::optional<DerivedRecordWriter> handOver;
    if (ics)
        handOver.emplace(*ics);
    const bool read = OpeningChart::forEach(gls, [&](const ChartAccount& a) {
        counts.add(a);
        if (!handOver || !OpeningChart::handedOver(a.code))
            return true;
        QString code = a.code;
        QString name = a.name;
        return handOver->add(code, name, &e);
    }, &e);
    if (!read || (handOver && !handOver->flush(&e)))
        return failed();
    OpeningVoucherId id;
    if (!TakeOpeningVoucherId(gls, today, &id, &e))
        return failed();
    if (!InsertVoucherHeader(gls, QStringLiteral("GLF020"), id.date, id.number, QStringLiteral("3"),
                             QStringLiteral("N"), today, QString(), QString(), QStringLiteral("NTD"), 1, today, &e))
        return failed();
    bool written = false;
    if (!WriteOpeningLines(OpeningClose{gls, ics, today}, counts, id.number, id.date, &written, &e))
        return failed();
    if (!written
        && !DeleteVouchers(gls, id.date, id.date, id.number, id.number, QStringLiteral("3"), QStringLiteral("2"),
                           QStringLiteral("N"), QString(), &e))
        return failed();
    if (alsoInLedger && !alsoInLedger(gls, &e))
        return failed();

    // The ledger is the source the inventory records follow: it is committed
    // first, so that a failure in between leaves only the copy behind, and the
    // next close brings it up to date.
    if (!glsWork.commit(&e))
        return failed();
    if (icsWork && !icsWork->commit(&e))
        return failed();
    return true;
}

bool CloseWithOpeningVoucher(dao::Database& gls, dao::Database* ics, const QDate& today,
                             const CloseErrorReporter& report, const LedgerWork& alsoInLedger)
{
    dao::DbError e;
    if (BuildOpeningVoucher(gls, ics, today, &e, alsoInLedger))
        return true;
    if (report)
        report(e.number, e.text);
    return false;
}

CloseErrorReporter ScreenErrorReporter()
{
    return [](int number, const QString& text) {
        QString place = QStringLiteral("VOZ010D");
        ReportError(place, QStringLiteral("Form_QueryUnload"), number, text);
    };
}

}  // namespace voz
