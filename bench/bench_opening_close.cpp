// Times the close of the account screen from the click on its exit button
// until the process has ended, on a company of N accounts: the opening
// voucher, the hand-over to the inventory system, the opening bill, the
// chart's closing rule, every commit and the end of the program. The program
// is this build, installed, started whole and offscreen; told by
// VOZ_CLOSE_WHEN_SHOWN it clicks its exit button once the first record and
// the totals show, and says when (clock and processor time so far). Its
// memory peak is counted from that moment.
//
// Beside it, alternated, the bare engine: a forked child of this benchmark
// doing the same work on a copy of the same company with prepared
// statements, the files opened as the program opens them (the engine's
// default journal, synchronous and page settings): the chart read forward
// twice (the hand-over and the line counts, then the lines class by class
// along the key), the voucher header and lines, the hand-over rows, the bill
// from the same join, the closing rule (the bank names, then every account's
// nature in one update), one transaction per file, the ledger committed first.
// Both sides must leave the same rows, or the benchmark fails.
//
//   bench_opening_close [--accounts N] [--runs R] [--suite DIR] [--prepare DIR]
//
// --prepare lays the suite and the company out in DIR and ends, for a
// profiler: DIR/master holds the company's files before the close.

#include "BenchTable.h"
#include "CloseChart.h"
#include "ProcessRun.h"
#include "dao/Database.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// What --demo-setup logs in as: the voucher's creator and the bill's.
const char* const DemoUser = "demo";
// Bound as the bill header's CreatePeople in the bare close. Because it is a string literal that
// outlives every statement, it can be bound with SQLITE_STATIC.
const char* const DemoUnifyNo = "12345678";

// Runs a helper program to its end. A timeout, a crash or a non-zero exit counts as failure, and
// then the command and everything it printed are reported.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // 600000 ms is ten minutes, so a hung install or demo setup fails the benchmark rather than
    // stalling it.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed:\n%s%s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardOutput().constData(), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Walks the suite's KvDbs tree and returns the folder of the first GLS.MDB found outside any
// Corvane directory. It returns an empty string when there is none, which main treats as a setup
// failure.
QString findCompanyFolder(const QString& suite)
{
    QDirIterator it(suite + QStringLiteral("/KvDbs"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (it.fileName() == QLatin1String("GLS.MDB") && !f.contains(QLatin1String("/Corvane/")))
            return QFileInfo(f).path();
    }
    return {};
}

// The company's two files as they stood before any close, copied into
// `to`, on disk before the clock starts (the first commit would otherwise pay
// for writing out the copy) and read through once: the program's start has
// read them before its close begins, and so the bare close finds them in
// memory too.
bool copyCompany(const QString& from, const QString& to)
{
    // Both company files are handled the same way: the ledger and the inventory file.
    for (const char* name : {"GLS.MDB", "ICS.MDB"}) {
        const QString target = to + QLatin1Char('/') + QLatin1String(name);
        // The old copy and any leftover rollback journal go first. QFile::copy does not overwrite
        // an existing file, and SQLite would replay a stale journal on the next open.
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        if (!QFile::copy(from + QLatin1Char('/') + QLatin1String(name), target))
            return false;
        QFile copy(target);
        // fsync forces the copy to disk here, so no timed commit pays for writing it out.
        if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
            return false;
        // Reads the file in 1 MiB chunks until the end, so its pages are in the page cache before
        // either close starts.
        while (!copy.read(1 << 20).isEmpty()) {
        }
    }
    return true;
}

// The company: the demo company's ledger with the chart both close
// benchmarks use, a few bank rows whose names the closing rule brings up to
// date, and an inventory file from the template.
bool fillCompany(const QString& folder, int accounts)
{
    dao::DbError e;
    // The same chart goes into the ledger and, by index, into the bank rows below.
    const std::vector<bench::Account> chart = bench::makeChart(accounts);
    auto db = dao::Database::openFile(folder + QStringLiteral("/GLS.MDB"), &e);
    // Starts as "open", so a failed open names that stage. fillLedger gets its address, and the
    // error line prints whatever stage it holds.
    const char* step = "open";
    if (!db || !bench::fillLedger(*db, chart, &step, &e)) {
        std::fprintf(stderr, "%s: %s\n", step, qPrintable(e.text));
        return false;
    }
    std::vector<QVariantList> banks;
    // Every hundredth account, starting at index 0, gets a bank row with an outdated name. For
    // 10000 accounts that is 100 rows, whose names the closing rule later overwrites from the
    // chart.
    for (size_t i = 0; i < chart.size(); i += 100)
        banks.push_back({chart[i].code, QStringLiteral("舊名稱")});
    if (!db->beginTrans(&e) || !db->appendRows(QStringLiteral("GLF06B"), {QStringLiteral("AcCode"), QStringLiteral("AcName")}, banks, &e)
        || !db->commitTrans(&e)) {
        std::fprintf(stderr, "bank rows: %s\n", qPrintable(e.text));
        return false;
    }
    // The ledger connection is closed before the inventory file is written.
    db.reset();
    const QString ics = folder + QStringLiteral("/ICS.MDB");
    // The template is written over a removed file, so every run starts from the same inventory
    // file.
    QFile::remove(ics);
    if (!templates::writeFile(templates::Kind::Ics, ics, &e)) {
        std::fprintf(stderr, "ICS template: %s\n", qPrintable(e.text));
        return false;
    }
    return true;
}

// One close's measurements. Both programClose and bareProcess fill it, and main copies each field
// into its per-run vectors.
struct Close {
    double ms = 0;
    double cpuMs = 0;
    double peakGrowthMiB = 0;   // above what was resident when the close began
    // The resident-memory high-water mark at the end of the process, in MiB.
    double peakMiB = 0;
};

// One start of the program, closed from its exit button once it shows its
// totals; timed from that click to the end of the process.
bool programClose(const QString& exe, const QString& scratch, Close* out)
{
    bench::ProcessSpec spec;
    spec.program = exe;
    // Runs Qt offscreen and sets VOZ_CLOSE_WHEN_SHOWN, so the program clicks its own exit button
    // once the record and totals show.
    spec.environment = bench::environmentWith({"QT_QPA_PLATFORM=", "VOZ_"},
                                              {"QT_QPA_PLATFORM=offscreen", "VOZ_CLOSE_WHEN_SHOWN=1"});
    // Everything the program prints lands here and is parsed below for the mark and the VmHWM
    // lines.
    spec.output = scratch + QStringLiteral("/close.txt");
    spec.errorsToOutput = false;
    spec.sayFailure = false;
    const bench::ProcessRun run = bench::runProcess(spec);
    QFile f(spec.output);
    // The open result is not checked. An unreadable file yields no lines, so markMs stays negative
    // and the run is reported as failed.
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = f.readAll().split('\n');
    // -1 means "not seen yet" for the mark and for both memory readings.
    double markMs = -1, markCpu = 0, hwmAtMark = -1, hwmAtEnd = -1;
    // A mark line reads "close-mark: <seconds> <processor ms> 1". For "close-mark: 2.5 800 1",
    // markMs is 2500 and markCpu is 800. The first VmHWM line after the mark is the peak at the
    // click. Any other VmHWM line, before the mark or later, becomes the end peak. VmHWM is in kB,
    // so it is divided by 1024.
    for (const QByteArray& line : lines) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() >= 4 && w[0] == "close-mark:" && w[3] == "1") {
            markMs = w[1].toDouble() * 1e3;
            markCpu = w[2].toDouble();
        } else if (w.size() >= 2 && w[0] == "VmHWM:") {
            (markMs < 0 || hwmAtMark >= 0 ? hwmAtEnd : hwmAtMark) = w[1].toDouble() / 1024;
        }
    }
    // Fails when the process failed, printed no mark, or gave no VmHWM reading outside the at-mark
    // slot.
    if (!run.ok || markMs < 0 || hwmAtEnd < 0) {
        std::fprintf(stderr, "the program did not close as told (status %d):\n%s\n", run.status, f.isOpen() ? "" : "no output");
        for (const QByteArray& l : lines)
            std::fprintf(stderr, "  %s\n", l.constData());
        return false;
    }
    // Time from the click to the end of the process. For example, endMs 4100 with the mark at 2500
    // gives 1600 ms.
    out->ms = run.endMs - markMs;
    out->cpuMs = run.cpuMs - markCpu;
    out->peakMiB = hwmAtEnd;
    // VmHWM never decreases, so this difference is how far the close raised the peak above where
    // it stood at the click.
    out->peakGrowthMiB = hwmAtEnd - hwmAtMark;
    return true;
}

// ---- The bare engine's close ----

struct Bare {
    // Owns both connections and every statement it prepared. The destructor finalizes the
    // statements before closing the connections, because sqlite3_close refuses to close a
    // connection that still has unfinalized statements.
    sqlite3* gls = nullptr;
    sqlite3* ics = nullptr;
    std::vector<sqlite3_stmt*> statements;
    // Sticky failure flag. Once it is false, exec and step do nothing, and the caller's loops
    // check it to stop early.
    bool ok = true;

    // A failed prepare is still recorded; finalizing a null statement does nothing. The caller
    // must check ok before stepping what it gets back.
    sqlite3_stmt* prepare(sqlite3* db, const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bare: %s: %s\n", sqlite3_errmsg(db), sql);
            ok = false;
        }
        statements.push_back(st);
        return st;
    }
    // For statements that return no rows. After the first failure it runs nothing, so a failed
    // close never reaches COMMIT, and closing the connection rolls back the open transaction.
    void exec(sqlite3* db, const char* sql)
    {
        if (ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bare: %s: %s\n", sqlite3_errmsg(db), sql);
            ok = false;
        }
    }
    // Expects SQLITE_DONE, so it is only for writes. It always resets the statement so it can be
    // stepped again; reset keeps the bindings, which is why the voucher number is bound only once
    // below.
    void step(sqlite3_stmt* st)
    {
        if (ok && sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(sqlite3_db_handle(st)));
            ok = false;
        }
        sqlite3_reset(st);
    }
    ~Bare()
    {
        for (sqlite3_stmt* st : statements)
            sqlite3_finalize(st);
        sqlite3_close(gls);
        sqlite3_close(ics);
    }
};

// SQLITE_TRANSIENT makes SQLite copy the text. That lets column text from a statement that is
// still stepping be bound to another statement.
void bindText(sqlite3_stmt* st, int i, const unsigned char* text, int bytes)
{
    sqlite3_bind_text(st, i, reinterpret_cast<const char*>(text), bytes, SQLITE_TRANSIENT);
}

void bindText(sqlite3_stmt* st, int i, const std::string& text)
{
    sqlite3_bind_text(st, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

// An account's debit/credit nature by its code, along the key.
#define CreditNature                                                                                                  \
    "CASE WHEN (AcCode >= '2' AND AcCode < '5') OR (AcCode >= '7' AND AcCode < '8') OR (AcCode >= '1159' AND AcCode " \
    "< '115:') OR (AcCode >= '1122' AND AcCode < '1123') OR (AcCode >= '1124' AND AcCode < '1125') OR (AcCode >= "    \
    "'1137' AND AcCode < '1138') OR (AcCode >= '1302' AND AcCode < '1303') OR (AcCode >= '1620' AND AcCode < '1621') " \
    "OR (AcCode >= '1422' AND AcCode < '1423') OR (AcCode >= '1432' AND AcCode < '1433') OR (AcCode >= '1442' AND "   \
    "AcCode < '1443') OR (AcCode >= '1452' AND AcCode < '1453') OR (AcCode >= '1462' AND AcCode < '1463') OR (AcCode " \
    ">= '1492' AND AcCode < '1493') OR (AcCode >= '1493' AND AcCode < '1494') OR (AcCode >= '1520' AND AcCode < "      \
    "'1521') OR (AcCode >= '1530' AND AcCode < '1531') THEN 'C' ELSE 'D' END"

// The classes of the voucher in the order it is written: debit side, then credit.
const char VoucherClasses[] = "15682347";

// In classes 1, 5, 6 and 8 a positive amount is a debit; in 2, 3, 4 and 7 it is a credit. A
// negative amount flips the side. For example, class 2 with 100 goes to credit, and class 1 with
// -50 also goes to credit.
bool debitSideClass(char c)
{
    return c == '1' || c == '5' || c == '6' || c == '8';
}

// The numbers the program gives voucher lines: three digits from 001 and 501
// while the voucher has room for them, else four characters in one run.
std::string wideNumber(int n)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Zero-filled, so the fifth byte is the terminator in both branches.
    char out[5] = {};
    // Up to 9999 the number is four zero-padded digits, so 42 becomes "0042". Above that, n -
    // 10000 is written as three base-36 characters after a leading letter counted from 'A'. So
    // 10000 becomes "A000" and 10037 becomes "A011", since 37 is 1*36 + 1.
    if (n <= 9999) {
        std::snprintf(out, sizeof out, "%04d", n);
    } else {
        int rest = n - 10000;
        for (int i = 3; i >= 1; --i, rest /= 36)
            out[i] = digits[rest % 36];
        out[0] = char('A' + rest);
    }
    return out;
}

// Does the whole close with plain SQLite calls on the copy in `folder`. The steps are: hand-over
// and line counts from one chart scan, the opening voucher's header and lines, the inventory bill,
// then the closing rule. It ends with one commit per file, the ledger first. `today` is the
// creation date written into the headers.
bool bareClose(const QString& folder, const QString& today)
{
    Bare b;
    // Opened read-write without SQLite's per-connection mutex, since only this process's one
    // thread uses them.
    for (auto [file, db] : {std::pair{"/GLS.MDB", &b.gls}, std::pair{"/ICS.MDB", &b.ics}}) {
        if (sqlite3_open_v2(QFile::encodeName(folder + QLatin1String(file)).constData(), db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            return false;
        sqlite3_extended_result_codes(*db, 1);
        // Waits up to ten seconds for a lock instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(*db, 10000);
        // SQLite enforces foreign keys only when each connection turns them on.
        b.exec(*db, "PRAGMA foreign_keys = ON");
    }
    const std::string day = today.toStdString();
    // IMMEDIATE takes each file's write lock at the start, so no write later in the close has to
    // wait for it.
    b.exec(b.gls, "BEGIN IMMEDIATE");
    b.exec(b.ics, "BEGIN IMMEDIATE");

    // The chart once for the hand-over, the amounts that are no number and
    // the count of lines on each side.
    sqlite3_stmt* chart = b.prepare(b.gls, "SELECT AcCode, AcName, AcAMT FROM GLF010");
    // Sets to zero the amounts collected below as non-numeric. It runs only after the chart scan
    // is reset, not while that read is still open.
    sqlite3_stmt* storeBack = b.prepare(b.gls, "UPDATE GLF010 SET AcAMT = 0 WHERE AcCode = ?");
    // OR IGNORE keeps items that already exist. The name is cut to 50 characters.
    sqlite3_stmt* item = b.prepare(b.ics, "INSERT OR IGNORE INTO ICF220 (ItemCode, ItemName, PointN, SafeQTY, StdCost, "
                                          "SalePrice, Rebate) VALUES (?, substr(?, 1, 50), 2, 0, 0, 0, 10)");
    // ?1 fills both the customer ID and its receivables account, and ?2 fills both the
    // 20-character alias and the 50-character company name. The supplier insert below does the
    // same with payables.
    sqlite3_stmt* customer = b.prepare(b.ics, "INSERT OR IGNORE INTO ICF110 (CustomerID, Alias, CompanyName, AcCodeAR, "
                                              "AcCodeNR, CreditAMT) VALUES (?1, substr(?2, 1, 20), substr(?2, 1, 50), ?1, '1121', 0)");
    sqlite3_stmt* supplier = b.prepare(b.ics, "INSERT OR IGNORE INTO ICF120 (SupplierID, Alias, CompanyName, AcCodeAP, "
                                              "AcCodeNP, CreditAMT) VALUES (?1, substr(?2, 1, 20), substr(?2, 1, 50), ?1, '2121', 0)");
    // A failed prepare stops the close here. The destructor finalizes whatever was prepared.
    if (!b.ok)
        return false;
    int debitLines = 0, creditLines = 0;
    std::vector<std::string> notNumbers;
    while (sqlite3_step(chart) == SQLITE_ROW) {
        const auto* code = sqlite3_column_text(chart, 0);
        const int codeBytes = sqlite3_column_bytes(chart, 0);
        const int type = sqlite3_column_type(chart, 2);
        const double amount = sqlite3_column_double(chart, 2);
        // Text, blob and null amounts are remembered by code and set to zero after the scan.
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
            notNumbers.emplace_back(reinterpret_cast<const char*>(code), size_t(codeBytes));
        // Only codes longer than four bytes are handed over, chosen by their first four
        // characters. For example, "113100001" goes to the item table, while "1131" itself is
        // never handed over.
        if (codeBytes > 4) {
            sqlite3_stmt* handOver = std::memcmp(code, "1131", 4) == 0   ? item
                                     : std::memcmp(code, "1123", 4) == 0 ? customer
                                     : std::memcmp(code, "2122", 4) == 0 ? supplier
                                                                          : nullptr;
            if (handOver) {
                const char* name = reinterpret_cast<const char*>(sqlite3_column_text(chart, 1));
                // The shown name is the text after the first dash. With no dash it is the whole
                // name, and with a null name it is an empty string.
                const char* dash = name ? std::strchr(name, '-') : nullptr;
                const char* shown = dash ? dash + 1 : (name ? name : "");
                bindText(handOver, 1, code, codeBytes);
                sqlite3_bind_text(handOver, 2, shown, -1, SQLITE_TRANSIENT);
                b.step(handOver);
            }
        }
        // Counts the lines each side of the voucher will get, with the same tests the line loop
        // uses: a class in VoucherClasses, a numeric amount, and an absolute value above 1e-7. The
        // counts pick the numbering scheme.
        if (codeBytes > 0 && std::strchr(VoucherClasses, code[0]) && std::fabs(amount) > 0.0000001
            && (type == SQLITE_FLOAT || type == SQLITE_INTEGER))
            ++((amount >= 0.0000001) == debitSideClass(char(code[0])) ? debitLines : creditLines);
    }
    // Resetting ends the chart read before the stored-back updates run.
    sqlite3_reset(chart);
    for (const std::string& code : notNumbers) {
        bindText(storeBack, 1, code);
        b.step(storeBack);
    }

    // The voucher's number and date: the first opening voucher's, else the
    // earliest voucher's date and its year.
    std::string number, date;
    // Opening vouchers are the ones whose number starts with "**". The earliest by date, then by
    // number, gives the number and date that are reused.
    sqlite3_stmt* first = b.prepare(b.gls, "SELECT VouDate, VoucherNo FROM GLF020 WHERE substr(VoucherNo, 1, 2) = '**' "
                                           "ORDER BY VouDate, VoucherNo LIMIT 1");
    if (b.ok && sqlite3_step(first) == SQLITE_ROW) {
        date = reinterpret_cast<const char*>(sqlite3_column_text(first, 0));
        number = reinterpret_cast<const char*>(sqlite3_column_text(first, 1));
        sqlite3_reset(first);
        // Removes every opening voucher header, so exactly one is written again below.
        b.exec(b.gls, "DELETE FROM GLF020 WHERE substr(VoucherNo, 1, 2) = '**'");
    } else {
        sqlite3_reset(first);
        // With no opening voucher, the earliest voucher's date is used, or today when the ledger
        // has none. The number is "**" followed by the date's first four characters, the year in
        // an ISO date.
        sqlite3_stmt* earliest = b.prepare(b.gls, "SELECT min(VouDate) FROM GLF020");
        date = b.ok && sqlite3_step(earliest) == SQLITE_ROW && sqlite3_column_text(earliest, 0)
                   ? std::string(reinterpret_cast<const char*>(sqlite3_column_text(earliest, 0)), 10)
                   : day;
        number = "**" + date.substr(0, 4);
    }
    // ?3 serves as both the creation date and the rate date. The other fields are fixed for an
    // opening voucher.
    sqlite3_stmt* header = b.prepare(b.gls, "INSERT INTO GLF020 (VouDate, VoucherNo, VouKind, PrintMark, Belong, CreateDate, "
                                            "AllotUnifyNo, SysNote, CreatePeople, xCurrency, ExchangeRate, RateDate) "
                                            "VALUES (?1, ?2, '3', 'N', '2', ?3, '', '', ?4, 'NTD', 1, ?3)");
    bindText(header, 1, date);
    bindText(header, 2, number);
    bindText(header, 3, day);
    sqlite3_bind_text(header, 4, DemoUser, -1, SQLITE_STATIC);
    b.step(header);
    // Clears any lines left under the reused number before they are written again.
    sqlite3_stmt* clearLines = b.prepare(b.gls, "DELETE FROM GLF030 WHERE VoucherNo = ?");
    bindText(clearLines, 1, number);
    b.step(clearLines);

    // The lines, class by class along the key.
    sqlite3_stmt* ofClass = b.prepare(b.gls, "SELECT AcCode, AcAMT FROM GLF010 WHERE AcCode >= ?1 AND AcCode < ?2 ORDER BY AcCode");
    sqlite3_stmt* line = b.prepare(b.gls, "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, VouRemark, CheckNo, Control, VouType, "
                                          "Debit, Credit, GroupID, Notes, RejectAMT, RejectValue, ForeignDebit, ForeignCredit, "
                                          "AuditSymbol) VALUES (?, ?, ?, '', '', '', '', ?, ?, '', '', 0, '', 0, 0, '')");
    // The classic scheme numbers debits 001, 002 and so on, and credits from 501, with "%03d". It
    // is kept while there are at most 500 debit lines and 9499 credit lines. Otherwise wideNumber
    // is used, with debits from 1 and credits after creditBase.
    const bool classic = debitLines <= 500 && creditLines <= 9499;
    // Credits start after 5000, or after the last debit number if there are more debits. With 6000
    // debit lines, credits start at 6001, which is "6001".
    const int creditBase = std::max(5000, debitLines);
    int debitSerial = 0, creditSerial = 0;
    // Bound once; reset keeps the binding for every line.
    bindText(line, 1, number);
    for (const char* c = VoucherClasses; b.ok && *c; ++c) {
        // Each class is a half-open key range between one-character strings. Class '1' covers
        // codes from "1" up to, but not including, "2", so the read follows the index in key
        // order.
        const char low[2] = {*c, 0}, high[2] = {char(*c + 1), 0};
        sqlite3_bind_text(ofClass, 1, low, 1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ofClass, 2, high, 1, SQLITE_TRANSIENT);
        while (sqlite3_step(ofClass) == SQLITE_ROW) {
            const int type = sqlite3_column_type(ofClass, 1);
            const double amount = type == SQLITE_FLOAT || type == SQLITE_INTEGER ? sqlite3_column_double(ofClass, 1) : 0;
            // Zero, near-zero and non-numeric amounts, which count as 0 here, and empty codes get
            // no line. This matches the counting above.
            if (std::fabs(amount) <= 0.0000001 || sqlite3_column_bytes(ofClass, 0) == 0)
                continue;
            const bool debit = (amount >= 0.0000001) == debitSideClass(*c);
            char seq[16];
            if (classic)
                std::snprintf(seq, sizeof seq, "%03d", debit ? ++debitSerial : 500 + ++creditSerial);
            else
                std::snprintf(seq, sizeof seq, "%s", wideNumber(debit ? ++debitSerial : creditBase + ++creditSerial).c_str());
            sqlite3_bind_text(line, 2, seq, -1, SQLITE_TRANSIENT);
            bindText(line, 3, sqlite3_column_text(ofClass, 0), sqlite3_column_bytes(ofClass, 0));
            // The voucher stores absolute values, and the side carries the sign.
            sqlite3_bind_double(line, 4, debit ? std::fabs(amount) : 0.0);
            sqlite3_bind_double(line, 5, debit ? 0.0 : std::fabs(amount));
            b.step(line);
        }
        // Reset before the next class is bound. The loop stops early once a write has failed.
        sqlite3_reset(ofClass);
    }
    // A voucher with no lines is not kept; the header written above is deleted again.
    if (debitSerial + creditSerial == 0) {
        b.exec(b.gls, ("DELETE FROM GLF020 WHERE VoucherNo = '" + number + "'").c_str());
    } else {
        // The bill: the inventory accounts' lines of the opening vouchers.
        sqlite3_stmt* bill = b.prepare(b.gls, "SELECT GLF020.VouDate, GLF020.VoucherNo, GLF030.VouSEQ, GLF030.AcCode, GLF010.AcName, "
                                              "GLF030.Debit, GLF030.Credit FROM GLF020 JOIN GLF030 ON GLF020.VoucherNo = GLF030.VoucherNo "
                                              "JOIN GLF010 ON GLF010.AcCode = GLF030.AcCode WHERE substr(GLF010.AcSort, 1, 3) = '113' "
                                              "AND GLF010.AcSort >= '113' AND GLF010.AcSort < '114' "
                                              "AND substr(GLF020.VoucherNo, 1, 2) = '**' ORDER BY GLF020.VoucherNo, GLF030.VouSEQ");
        // The bill takes the voucher's number. An upsert overwrites an existing bill with that
        // number instead of failing.
        sqlite3_stmt* billHeader = b.prepare(b.ics, "INSERT INTO ICF240 (BillNo, BillCode, BillDate, InvoiceDate, TaxType, Belong, "
                                                    "CreateDate, CreatePeople, ExchangeRate, SysNote) "
                                                    "VALUES (?1, '00', ?2, ?2, '3', '2', ?3, ?4, 1, 'GLM023') ON CONFLICT (BillNo) DO UPDATE "
                                                    "SET BillCode = '00', BillDate = ?2, InvoiceDate = ?2, TaxType = '3', Belong = '2', "
                                                    "CreateDate = ?3, CreatePeople = ?4, ExchangeRate = 1, SysNote = 'GLM023'");
        // Existing items keep their row, but their name is overwritten.
        sqlite3_stmt* billItem = b.prepare(b.ics, "INSERT INTO ICF220 (ItemCode, ItemName) VALUES (?1, ?2) "
                                                  "ON CONFLICT (ItemCode) DO UPDATE SET ItemName = ?2");
        // The line's net amount fills all six amount columns. An existing (BillNo, BillSEQ) row is
        // overwritten.
        sqlite3_stmt* billLine = b.prepare(b.ics, "INSERT INTO ICF250 (BillNo, BillSEQ, ItemCode, AMT, MavgCost, YavgCost, CavgCost, "
                                                  "TaxAMT, ForeignAMT, Rebate) VALUES (?1, ?2, ?3, ?4, ?4, ?4, ?4, ?4, ?4, 10) "
                                                  "ON CONFLICT (BillNo, BillSEQ) DO UPDATE SET ItemCode = ?3, AMT = ?4, MavgCost = ?4, "
                                                  "YavgCost = ?4, CavgCost = ?4, TaxAMT = ?4, ForeignAMT = ?4, Rebate = 10");
        // Rows arrive ordered by voucher number, so each bill's header is written once, when its
        // number first appears.
        std::string lastBill;
        while (b.ok && sqlite3_step(bill) == SQLITE_ROW) {
            const std::string billNo = reinterpret_cast<const char*>(sqlite3_column_text(bill, 1));
            if (billNo != lastBill) {
                lastBill = billNo;
                bindText(billHeader, 1, billNo);
                bindText(billHeader, 2, reinterpret_cast<const char*>(sqlite3_column_text(bill, 0)));
                bindText(billHeader, 3, day);
                sqlite3_bind_text(billHeader, 4, DemoUnifyNo, -1, SQLITE_STATIC);
                b.step(billHeader);
            }
            // Net amount is debit minus credit. A zero net gets no line, but the header has
            // already been written.
            const double amount = sqlite3_column_double(bill, 5) - sqlite3_column_double(bill, 6);
            if (std::fabs(amount) < 0.0000001)
                continue;
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(bill, 4));
            const char* dash = name ? std::strchr(name, '-') : nullptr;
            bindText(billItem, 1, sqlite3_column_text(bill, 3), sqlite3_column_bytes(bill, 3));
            sqlite3_bind_text(billItem, 2, dash ? dash + 1 : (name ? name : ""), -1, SQLITE_TRANSIENT);
            b.step(billItem);
            bindText(billLine, 1, billNo);
            // Each bill line's sequence is the voucher line's VouSEQ.
            bindText(billLine, 2, sqlite3_column_text(bill, 2), sqlite3_column_bytes(bill, 2));
            bindText(billLine, 3, sqlite3_column_text(bill, 3), sqlite3_column_bytes(bill, 3));
            sqlite3_bind_double(billLine, 4, amount);
            b.step(billLine);
        }
        // Ends the join's read before the commits.
        sqlite3_reset(bill);
    }

    // The closing rule: the bank names, then every account's nature in one
    // pass, written where it changes.
    b.exec(b.gls, "UPDATE GLF06B SET AcName = (SELECT AcName FROM GLF010 WHERE GLF010.AcCode = GLF06B.AcCode) "
                  "WHERE AcCode IN (SELECT AcCode FROM GLF010)");
    // CreditNature returns 'C' or 'D' for each code, and only rows whose stored nature differs are
    // written. IS NOT also treats a null AcDC as different.
    b.exec(b.gls, "UPDATE GLF010 SET AcDC = " CreditNature " WHERE AcDC IS NOT " CreditNature);
    // The ledger commits before the inventory file. A failure before this skips both commits.
    b.exec(b.gls, "COMMIT");
    b.exec(b.ics, "COMMIT");
    // False when any prepare, exec or step failed along the way.
    return b.ok;
}

// The bare close as a whole process: forked, its own memory peak counted
// from its start.
bool bareProcess(const QString& folder, const QString& today, const QString& scratch, Close* out)
{
    // The forked child writes its memory readings here, because it cannot hand them back to this
    // process any other way.
    const QByteArray peakPath = (scratch + QStringLiteral("/bare-peak.txt")).toLocal8Bit();
    // Taken before the fork, so the wall time includes creating the process.
    const double start = bench::monotonicMs();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Writing 5 to clear_refs resets the process's peak resident size. VmHWM then counts only
        // from here, and the child fails if the reset did not work.
        FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        const bool reset = clear && std::fputs("5", clear) >= 0 && std::fclose(clear) == 0;
        long rssAtStart = 0;
        // The second field of statm is the resident size in pages.
        if (FILE* s = std::fopen("/proc/self/statm", "r")) {
            long size = 0;
            if (std::fscanf(s, "%ld %ld", &size, &rssAtStart) != 2)
                rssAtStart = 0;
            std::fclose(s);
        }
        const bool ok = bareClose(folder, today);
        long hwmKiB = -1;
        if (FILE* s = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, s))
                if (std::sscanf(line, "VmHWM: %ld", &hwmKiB) == 1)
                    break;
            std::fclose(s);
        }
        if (FILE* f = std::fopen(peakPath.constData(), "w")) {
            // Writes the peak in KiB and the starting resident size converted from pages. For
            // example, 3000 pages of 4 KiB become 12000.
            std::fprintf(f, "%ld %ld\n", hwmKiB, rssAtStart * (sysconf(_SC_PAGESIZE) / 1024));
            std::fclose(f);
        }
        // _exit ends the child without running exit handlers or flushing stdio buffers inherited
        // from the parent.
        _exit(ok && reset ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the child's resource usage along with its status.
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    out->ms = bench::monotonicMs() - start;
    // Processor time is the child's, taken from the rusage wait4 returned.
    out->cpuMs = bench::cpuMs(usage);
    long hwm = 0, atStart = 0;
    if (FILE* f = std::fopen(peakPath.constData(), "r")) {
        // An unreadable peak file gives zeros, so both memory figures become 0.
        if (std::fscanf(f, "%ld %ld", &hwm, &atStart) != 2)
            hwm = atStart = 0;
        std::fclose(f);
    }
    out->peakMiB = hwm / 1024.0;
    out->peakGrowthMiB = (hwm - atStart) / 1024.0;
    // Succeeds only when the child exited normally with status 0, meaning the close worked and the
    // peak was reset.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- What a close left ----

// Every row the close writes, in both files, as one digest; and the counts
// the report names.
struct Result {
    // Hex SHA-1 over everything readResult reads. It alone decides equality; the counts are for
    // the report.
    QByteArray digest;
    qint64 voucherLines = 0;
    double debit = 0, credit = 0;
    qint64 billLines = 0;
    qint64 handedOver = 0;
    qint64 creditNature = 0;
    // Two closes match when their digests match, whatever the counts.
    bool operator==(const Result& o) const { return digest == o.digest; }
};

// Reads both files read-only and hashes each query's text and then every column of every row. Each
// column adds its type, its text form and a 0x1f separator, so value boundaries and types both
// count. The callbacks gather the figures the report prints.
bool readResult(const QString& folder, Result* out)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    bool ok = true;
    auto each = [&](sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "reading the result: %s\n", sqlite3_errmsg(db));
            ok = false;
            return;
        }
        hash.addData(QByteArray(sql));
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const int type = sqlite3_column_type(st, i);
                hash.addData(QByteArray::number(type));
                // sqlite3_column_text turns numbers into text before sqlite3_column_bytes gives
                // the length. That order makes the length match the text that is hashed.
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i)));
                hash.addData(QByteArrayView("\x1f", 1));
            }
            if (row)
                row(st);
        }
        sqlite3_finalize(st);
    };
    sqlite3* gls = nullptr;
    sqlite3* ics = nullptr;
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/GLS.MDB")).constData(), &gls, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/ICS.MDB")).constData(), &ics, SQLITE_OPEN_READONLY, nullptr);
    // Only opening vouchers, whose numbers start with "**", are compared.
    each(gls, "SELECT * FROM GLF020 WHERE substr(VoucherNo, 1, 2) = '**' ORDER BY VoucherNo", {});
    each(gls, "SELECT * FROM GLF030 WHERE substr(VoucherNo, 1, 2) = '**' ORDER BY VoucherNo, VouSEQ", [&](sqlite3_stmt* st) {
        ++out->voucherLines;
        // Columns 6 and 7 of each line are summed as the debit and credit totals printed in the
        // report.
        out->debit += sqlite3_column_double(st, 6);
        out->credit += sqlite3_column_double(st, 7);
    });
    each(gls, "SELECT AcCode, AcDC, AcAMT FROM GLF010 ORDER BY AcCode", [&](sqlite3_stmt* st) {
        // Counts accounts whose nature is 'C'.
        out->creditNature += std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "C") == 0;
    });
    each(gls, "SELECT * FROM GLF06B ORDER BY AcCode", {});
    // The three hand-over tables are hashed whole, so rows from the template count too.
    for (const char* sql : {"SELECT * FROM ICF220 ORDER BY ItemCode", "SELECT * FROM ICF110 ORDER BY CustomerID",
                            "SELECT * FROM ICF120 ORDER BY SupplierID"})
        each(ics, sql, [&](sqlite3_stmt*) { ++out->handedOver; });
    each(ics, "SELECT * FROM ICF240 ORDER BY BillNo", {});
    each(ics, "SELECT * FROM ICF250 ORDER BY BillNo, BillSEQ", [&](sqlite3_stmt*) { ++out->billLines; });
    sqlite3_close(gls);
    sqlite3_close(ics);
    // Finished only after every query has been added, in the fixed order above.
    out->digest = hash.result().toHex();
    return ok;
}

}  // namespace

// Lays out the suite and the company once, then checks that one untimed close of each kind leaves
// the same rows. It then alternates timed program and bare closes, each on a fresh copy of the
// master, and prints the medians and the per-pair ratios.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int accounts = 10000;
    int runs = 5;
    QString suite;
    QString prepared;
    const QStringList args = app.arguments();
    // Every flag needs a following value. A flag in last position is ignored, and the value itself
    // is checked as a flag on the next pass.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--accounts"))
            accounts = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--suite"))
            suite = args[i + 1];
        else if (args[i] == QLatin1String("--prepare"))
            prepared = args[i + 1];
    }
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return 2;
    // With --prepare, the layout is kept for the profiler instead of being removed.
    if (!prepared.isEmpty())
        temporary.setAutoRemove(false);
    const QDir dir(prepared.isEmpty() ? temporary.path() : prepared);
    // Nothing of the user's is read or written.
    for (const char* d : {"home", "config", "data"})
        QDir().mkpath(dir.filePath(QLatin1String(d)));
    // Processes started from here inherit these variables, so they find their settings under the
    // scratch folder.
    qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toLocal8Bit());
    qunsetenv("VOZ010_SUITE");
    // Without --suite, this build is installed under the scratch folder. With --suite, that suite
    // is copied there with cp -a, so the original is never changed.
    if (suite.isEmpty()) {
        if (!run(QStringLiteral(VOZ_CMAKE), {QStringLiteral("--install"), QStringLiteral(VOZ_BUILD_DIR), QStringLiteral("--prefix"),
                                             dir.filePath(QStringLiteral("inst"))}))
            return 2;
        suite = dir.filePath(QStringLiteral("inst/RoZor"));
    } else {
        const QString copy = dir.filePath(QStringLiteral("inst/RoZor"));
        if (!QDir().mkpath(dir.filePath(QStringLiteral("inst"))) || !run(QStringLiteral("cp"), {QStringLiteral("-a"), suite, copy}))
            return 2;
        suite = copy;
    }
    const QString exe = suite + QStringLiteral("/GLS/voz010");
    // Creates the demo company that findCompanyFolder then looks for.
    if (!run(exe, {QStringLiteral("--demo-setup")}))
        return 2;
    const QString company = findCompanyFolder(suite);
    const QString master = dir.filePath(QStringLiteral("master"));
    const QString bareFolder = dir.filePath(QStringLiteral("bare"));
    QDir().mkpath(master);
    QDir().mkpath(bareFolder);
    // The master copy is the company after filling and before any close. Every run restores from
    // it.
    if (company.isEmpty() || !fillCompany(company, accounts) || !copyCompany(company, master))
        return 2;
    // ISO date used by the bare close as the creation date in its headers.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    if (!prepared.isEmpty()) {
        std::printf("program %s\ncompany %s\nmaster %s\n", qPrintable(exe), qPrintable(company), qPrintable(master));
        return 0;
    }

    // One close of each first, untimed: both must leave the same rows, the
    // voucher one line per account.
    Close c;
    // Both untimed results come from copies of the same master.
    Result programResult, bareResult;
    if (!copyCompany(master, company) || !programClose(exe, dir.path(), &c) || !readResult(company, &programResult)
        || !copyCompany(master, bareFolder) || !bareProcess(bareFolder, today, dir.path(), &c)
        || !readResult(bareFolder, &bareResult))
        return 1;
    // The program must write one voucher line per account, at least one bill line and at least one
    // hand-over row.
    if (programResult.voucherLines != accounts || programResult.billLines == 0 || programResult.handedOver == 0) {
        std::fprintf(stderr, "the close wrote %lld voucher lines for %d accounts, %lld bill lines, %lld hand-over rows\n",
                     programResult.voucherLines, accounts, programResult.billLines, programResult.handedOver);
        return 1;
    }
    // Any difference in the rows stops the benchmark, and both sides' counts are printed.
    if (!(programResult == bareResult)) {
        std::fprintf(stderr, "the program and the bare engine left different rows: program %lld lines (%.2f / %.2f), %lld bill lines, "
                             "%lld hand-over rows, %lld credit accounts; bare %lld lines (%.2f / %.2f), %lld, %lld, %lld\n",
                     programResult.voucherLines, programResult.debit, programResult.credit, programResult.billLines,
                     programResult.handedOver, programResult.creditNature, bareResult.voucherLines, bareResult.debit,
                     bareResult.credit, bareResult.billLines, bareResult.handedOver, bareResult.creditNature);
        return 1;
    }

    std::vector<double> programMs, programCpu, programGrowth, programPeak, bareMs, bareCpu, bareGrowth;
    // Program and bare runs alternate, so any drift in the machine's load affects both sides
    // alike.
    for (int r = 0; r < runs; ++r) {
        Result check;
        if (!copyCompany(master, company) || !programClose(exe, dir.path(), &c))
            return 1;
        programMs.push_back(c.ms);
        programCpu.push_back(c.cpuMs);
        programGrowth.push_back(c.peakGrowthMiB);
        programPeak.push_back(c.peakMiB);
        // Every timed program close is checked against the first result. The timed bare closes are
        // not re-read.
        if (!readResult(company, &check) || !(check == programResult)) {
            std::fprintf(stderr, "run %d: the program's close left other rows\n", r + 1);
            return 1;
        }
        if (!copyCompany(master, bareFolder) || !bareProcess(bareFolder, today, dir.path(), &c))
            return 1;
        bareMs.push_back(c.ms);
        bareCpu.push_back(c.cpuMs);
        bareGrowth.push_back(c.peakGrowthMiB);
    }

    using bench::median;
    // Ratios are taken pair by pair, one program run against the bare run that followed it. The
    // report gives their median and range.
    const bench::Spread wall = bench::pairRatios(programMs, bareMs), cpu = bench::pairRatios(programCpu, bareCpu);
    std::printf("close from the click, %d accounts: %lld voucher lines (debit %.2f, credit %.2f), %lld hand-over rows, "
                "%lld bill lines, %lld accounts of credit nature; %d runs each, alternated\n",
                accounts, programResult.voucherLines, programResult.debit, programResult.credit, programResult.handedOver,
                programResult.billLines, programResult.creditNature, runs);
    // Program growth is measured above the peak at the click, and the total peak is shown in
    // brackets.
    std::printf("  program (click to process end): wall %8.1f ms, processor %8.1f ms, memory peak +%.1f MiB over the "
                "screen (%.1f MiB)\n",
                median(programMs), median(programCpu), median(programGrowth), median(programPeak));
    std::printf("  bare engine (whole process):    wall %8.1f ms, processor %8.1f ms, memory peak +%.1f MiB\n", median(bareMs),
                median(bareCpu), median(bareGrowth));
    std::printf("  per-pair ratio: wall %.2f (%.2f-%.2f), processor %.2f (%.2f-%.2f)\n", wall.median, wall.min, wall.max,
                cpu.median, cpu.min, cpu.max);
    // The wall and processor rows pass the spread. The memory row gives only the two medians.
    bench::tableRow(QStringLiteral("close from the click, %1 accounts, wall (SQLite)").arg(accounts), median(programMs),
                    median(bareMs), wall);
    bench::tableRow(QStringLiteral("close from the click, %1 accounts, processor (SQLite)").arg(accounts), median(programCpu),
                    median(bareCpu), cpu);
    bench::tableRow(QStringLiteral("close memory peak growth MiB, %1 accounts").arg(accounts), median(programGrowth),
                    median(bareGrowth));
    return 0;
}
