// Times the close of the account screen (the opening voucher, the hand-over
// to the inventory system and the opening bill) on a company with many
// accounts, against the bare engine writing the same voucher header and
// lines in one transaction with prepared statements, in the same run.
//
//   bench_opening_close [--accounts N] [--runs R]
//
// Each run works on a fresh copy of the same company. Prints the median of
// each and their ratio; exits non-zero when a close fails or its voucher is
// not the one the chart calls for.

#include "BenchTable.h"
#include "common/Session.h"
#include "dao/Database.h"
#include "opening/OpeningVoucher.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

struct Account {
    QString code;
    QString name;
    QString sort;
    double amount = 0;
};

// A chart of `count` accounts, every one with a non-zero opening amount: a
// third are items, customers and suppliers, the rest spread over the eight
// classes of the voucher, a tenth of all on the other side of their class.
std::vector<Account> makeChart(int count)
{
    std::mt19937 random(20240101);
    std::uniform_int_distribution<int> cents(1, 99999999);
    std::vector<Account> chart;
    chart.reserve(size_t(count));
    const int items = count * 8 / 100;
    const int customers = count * 12 / 100;
    const int suppliers = count * 10 / 100;
    const int notes = count * 2 / 100;
    auto add = [&](const QString& code, const QString& name, const QString& sort) {
        Account a;
        a.code = code;
        a.name = name;
        a.sort = sort;
        a.amount = cents(random) / 100.0;
        if (random() % 10 == 0)
            a.amount = -a.amount;
        chart.push_back(a);
    };
    for (int i = 0; i < items; ++i)
        add(QStringLiteral("1131%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("存貨-商品%1").arg(i), QStringLiteral("1131"));
    for (int i = 0; i < customers; ++i)
        add(QStringLiteral("1123%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("應收帳款-客戶%1").arg(i), QStringLiteral("1123"));
    for (int i = 0; i < suppliers; ++i)
        add(QStringLiteral("2122%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("應付帳款-廠商%1").arg(i), QStringLiteral("2122"));
    for (int i = 0; i < notes; ++i)
        add(QStringLiteral("%1%2").arg(i % 2 ? QStringLiteral("2121") : QStringLiteral("1121")).arg(i, 5, 10, QLatin1Char('0')),
            QStringLiteral("票據%1").arg(i), QString());
    const int classes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; int(chart.size()) < count; ++i) {
        const int c = classes[i % 8];
        add(QStringLiteral("%1%2").arg(c).arg(i + 100000, 7, 10, QLatin1Char('0')), QStringLiteral("科目%1").arg(i),
            QString::number(c));
    }
    return chart;
}

bool check(bool ok, const char* what, const dao::DbError& e)
{
    if (!ok)
        std::fprintf(stderr, "%s: %d %s\n", what, e.number, qPrintable(e.text));
    return ok;
}

bool makeCompany(const QString& folder, const std::vector<Account>& chart)
{
    dao::DbError e;
    const QString gls = folder + QStringLiteral("/GLS.MDB");
    const QString ics = folder + QStringLiteral("/ICS.MDB");
    if (!check(templates::writeFile(templates::Kind::Gls, gls, &e), "GLS template", e)
        || !check(templates::writeFile(templates::Kind::Ics, ics, &e), "ICS template", e))
        return false;
    auto db = dao::Database::openFile(gls, &e);
    if (!check(db != nullptr, "open", e))
        return false;
    std::vector<QVariantList> rows;
    for (const Account& a : chart)
        rows.push_back({a.code, a.name, QStringLiteral("1"), QStringLiteral("M"), QStringLiteral("D"), a.sort, a.amount});
    // A ledger already in use: a few hundred ordinary vouchers through the year.
    std::vector<QVariantList> headers;
    std::vector<QVariantList> lines;
    for (int v = 0; v < 300; ++v) {
        const QString no = QStringLiteral("V%1").arg(v, 6, 10, QLatin1Char('0'));
        headers.push_back({QDate(2024, 1 + v % 12, 1 + v % 28), no, QStringLiteral("1"), QStringLiteral("Y"),
                           QStringLiteral("1"), QStringLiteral("NTD"), 1.0});
        const Account& a = chart[size_t(v * 7) % chart.size()];
        const Account& b = chart[size_t(v * 13 + 1) % chart.size()];
        lines.push_back({no, QStringLiteral("001"), a.code, 100.0, 0.0});
        lines.push_back({no, QStringLiteral("501"), b.code, 0.0, 100.0});
    }
    return check(db->beginTrans(&e), "begin", e)
           && check(db->appendRows(QStringLiteral("GLF010"),
                                   {QStringLiteral("AcCode"), QStringLiteral("AcName"), QStringLiteral("AcType"),
                                    QStringLiteral("AcRML"), QStringLiteral("AcDC"), QStringLiteral("AcSort"),
                                    QStringLiteral("AcAMT")},
                                   rows, &e),
                    "chart", e)
           && check(db->appendRows(QStringLiteral("GLF020"),
                                   {QStringLiteral("VouDate"), QStringLiteral("VoucherNo"), QStringLiteral("VouKind"),
                                    QStringLiteral("PrintMark"), QStringLiteral("Belong"), QStringLiteral("xCurrency"),
                                    QStringLiteral("ExchangeRate")},
                                   headers, &e),
                    "vouchers", e)
           && check(db->appendRows(QStringLiteral("GLF030"),
                                   {QStringLiteral("VoucherNo"), QStringLiteral("VouSEQ"), QStringLiteral("AcCode"),
                                    QStringLiteral("Debit"), QStringLiteral("Credit")},
                                   lines, &e),
                    "voucher lines", e)
           && check(db->commitTrans(&e), "commit", e);
}

bool copyCompany(const QString& from, const QString& to)
{
    for (const char* name : {"GLS.MDB", "ICS.MDB"}) {
        const QString target = to + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(target);
        if (!QFile::copy(from + QLatin1Char('/') + QLatin1String(name), target))
            return false;
        // On disk before the clock starts: the first commit would otherwise
        // pay for writing out the whole copy.
        QFile copy(target);
        if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
            return false;
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The voucher the close wrote, as rows of values in the line table's column order.
struct Written {
    QVariantList header;
    std::vector<QVariantList> lines;
};

const char* const HeaderColumns = "VouDate, VoucherNo, VouKind, PrintMark, Belong, CreateDate, AllotUnifyNo, SysNote, "
                                  "CreatePeople, xCurrency, ExchangeRate, RateDate";
const char* const LineColumns = "VoucherNo, VouSEQ, AcCode, VouRemark, CheckNo, Control, VouType, Debit, Credit, "
                                "GroupID, Notes, RejectAMT, RejectValue, ForeignDebit, ForeignCredit, AuditSymbol";

bool readWritten(const QString& glsPath, Written* out)
{
    dao::DbError e;
    auto db = dao::Database::openFile(glsPath, &e);
    dao::ResultTable header, lines;
    if (!db
        || !db->queryNative(QStringLiteral("SELECT %1 FROM GLF020 WHERE substr(VoucherNo, 1, 2) = '**'").arg(QLatin1String(HeaderColumns)),
                            {}, &header, &e)
        || !db->queryNative(QStringLiteral("SELECT %1 FROM GLF030 WHERE substr(VoucherNo, 1, 2) = '**' ORDER BY VouSEQ")
                                .arg(QLatin1String(LineColumns)),
                            {}, &lines, &e)
        || header.rows.size() != 1) {
        std::fprintf(stderr, "reading the voucher back: %s\n", qPrintable(e.text));
        return false;
    }
    out->header = header.rows.front();
    out->lines = std::move(lines.rows);
    return true;
}

void bind(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, i);
    } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(st, i, v.toDouble());
    } else {
        QString text = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date().toString(Qt::ISODate) : v.toString();
        const QByteArray u = text.toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
}

// The floor: the engine alone writing the same header and lines.
double bareWrite(const QString& glsPath, const Written& w)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(glsPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);   // the same checks as the program's
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* header = nullptr;
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO GLF020 (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)").arg(QLatin1String(HeaderColumns)).toUtf8().constData(),
                       -1, &header, nullptr);
    sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO GLF030 (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(QLatin1String(LineColumns)).toUtf8().constData(),
                       -1, &line, nullptr);
    bool ok = header && line;
    for (int i = 0; ok && i < w.header.size(); ++i)
        bind(header, i + 1, w.header[i]);
    ok = ok && sqlite3_step(header) == SQLITE_DONE;
    for (const QVariantList& l : w.lines) {
        for (int i = 0; ok && i < l.size(); ++i)
            bind(line, i + 1, l[i]);
        ok = ok && sqlite3_step(line) == SQLITE_DONE;
        sqlite3_reset(line);
    }
    sqlite3_finalize(header);
    sqlite3_finalize(line);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double ms = t.nsecsElapsed() / 1e6;
    if (!ok)
        std::fprintf(stderr, "bare engine: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int accounts = 10000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray flag = argv[i];
        if (flag == "--accounts")
            accounts = std::max(1, QByteArray(argv[i + 1]).toInt());
        else if (flag == "--runs")
            runs = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString master = dir.filePath(QStringLiteral("master"));
    const QString work = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(master);
    QDir().mkpath(work);
    const std::vector<Account> chart = makeChart(accounts);
    if (!makeCompany(master, chart))
        return 2;

    voz::Session& s = voz::session();
    s.User = QStringLiteral("KV");
    s.UnifyNo = QStringLiteral("12345678");
    for (int c = 1; c <= 9; ++c)
        s.ClassFirst[size_t(c)] = s.ClassLast[size_t(c)] = QString::number(c);
    const QDate today(2025, 3, 31);

    // One close first, untimed, gives the voucher the bare engine writes;
    // then the two take turns, so that whatever else the machine does weighs
    // on both alike.
    const auto runClose = [&](double* ms) {
        if (!copyCompany(master, work))
            return false;
        dao::DbError e;
        auto gls = dao::Database::openFile(work + QStringLiteral("/GLS.MDB"), &e);
        auto ics = dao::Database::openFile(work + QStringLiteral("/ICS.MDB"), &e);
        if (!gls || !ics)
            return check(false, "open", e);
        QElapsedTimer t;
        t.start();
        const bool ok = voz::BuildOpeningVoucher(*gls, ics.get(), today, &e);
        *ms = t.nsecsElapsed() / 1e6;
        return check(ok, "close", e);
    };
    double ms = 0;
    Written written;
    if (!runClose(&ms) || !readWritten(work + QStringLiteral("/GLS.MDB"), &written))
        return 1;
    if (written.lines.size() != chart.size()) {
        std::fprintf(stderr, "the voucher has %zu lines for %zu accounts\n", written.lines.size(), chart.size());
        return 1;
    }
    std::vector<double> closeMs;
    std::vector<double> bareMs;
    for (int r = 0; r < runs; ++r) {
        if (!runClose(&ms))
            return 1;
        closeMs.push_back(ms);
        if (!copyCompany(master, work))
            return 2;
        ms = bareWrite(work + QStringLiteral("/GLS.MDB"), written);
        if (ms < 0)
            return 1;
        bareMs.push_back(ms);
    }

    const double close = median(closeMs);
    const double bare = median(bareMs);
    std::printf("accounts %d, voucher lines %zu, runs %d\n", accounts, written.lines.size(), runs);
    std::printf("close (voucher, hand-over, bill): %.1f ms\n", close);
    std::printf("bare engine (header and lines):   %.1f ms\n", bare);
    std::printf("ratio: %.2f\n", bare > 0 ? close / bare : 0.0);
    bench::tableRow(QStringLiteral("close, %1 accounts (SQLite)").arg(accounts), close, bare);
    return 0;
}
