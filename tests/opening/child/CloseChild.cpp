// Runs one close of the account screen on a company's two database files and
// says when it starts, so that a test can kill it part-way through.
//   opening_close_child GLS.MDB ICS.MDB yyyy-MM-dd

#include "chart/ChartRules.h"
#include "common/Session.h"
#include "dao/Database.h"
#include "opening/OpeningVoucher.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s GLS ICS yyyy-MM-dd\n", argv[0]);
        return 2;
    }
    dao::DbError e;
    auto gls = dao::Database::openFile(QString::fromLocal8Bit(argv[1]), &e);
    auto ics = gls ? dao::Database::openFile(QString::fromLocal8Bit(argv[2]), &e) : nullptr;
    if (!gls || !ics) {
        std::fprintf(stderr, "open: %s\n", qPrintable(e.text));
        return 3;
    }
    voz::Session& s = voz::session();
    s.User = QStringLiteral("KV");
    s.UnifyNo = QStringLiteral("12345678");
    for (int c = 1; c <= 9; ++c)
        s.ClassFirst[size_t(c)] = s.ClassLast[size_t(c)] = QString::number(c);

    std::printf("ready\n");
    std::fflush(stdout);
    // As the screen closes: the chart's closing rule in the ledger's transaction.
    const bool ok = voz::BuildOpeningVoucher(*gls, ics.get(), QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate), &e,
                                             [](dao::Database& db, dao::DbError* err) { return voz::NormalizeClosingChart(db, err); });
    std::printf(ok ? "done\n" : "failed %d %s\n", e.number, qPrintable(e.text));
    std::fflush(stdout);
    return ok ? 0 : 1;
}
