/*
 * Tests the chart-of-accounts CSV transfer. ExportChart writes the GLF010 rows to a file and
 * ImportChart reads such a file into a ledger; both return a ChartTransferResult whose ok, rows,
 * problems and notes the tests check. Each suite gets fresh ledgers from LedgerTest, mostly once
 * per engine, writes input with writeFile and compares tables through rowsText with kChart and
 * kBanks. The suites cover round trips, whole-file refusal, reading in pieces, value
 * normalisation, disk and pipe faults, encoding detection, CP950 export, formula-like texts and
 * parseExactAmount on its own.
 */
#include "EngineTest.h"
#include "LedgerTest.h"
#include "SmallDisk.h"
#include "TextPrinting.h"

#include "chart/ChartTransfer.h"
#include "dao/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include <sys/stat.h>

#include <ostream>

namespace {

using testsupport::EngineCaseName;
using testsupport::LedgerTest;
using testsupport::Engine;
using testsupport::rowsText;

// Selects all six columns in code order, so two ledgers compare equal only when every stored value
// matches. rowsText joins fields with '|' and rows with ';', as the expectations below show.
const QString kChart = QStringLiteral("SELECT AcCode, AcName, AcType, AcRML, AcSort, AcAMT FROM GLF010 ORDER BY AcCode;");
// Import adds GLF06B rows for some accounts. In the cases here, sorts 1112 and 11121 bring a row,
// while 111, 1111 and 21112 do not.
const QString kBanks = QStringLiteral("SELECT AcCode, AcName FROM GLF06B ORDER BY AcCode;");

// A chart file: the header line, then the given lines.
QByteArray chartFile(const QStringList& dataLines)
{
    // The header must match the one export writes. The final '\n' ends the last data line, so an
    // empty list leaves a blank line after the header.
    return (QStringLiteral("AcCode,AcName,AcType,AcRML,AcSort,AcAMT\n") + dataLines.join(QLatin1Char('\n'))
            + QLatin1Char('\n'))
        .toUtf8();
}

std::string problemsText(const voz::ChartTransferResult& r)
{
    // One problem per output line, so a failed assertion prints every problem the transfer
    // reported.
    return r.problems.join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------------------
// Export, import into another company, export again: the same file, the same rows.

using ChartRoundTrip = LedgerTest<Engine>;

// Imports into one ledger, exports, imports that export into a second ledger and exports again.
// Both ledgers and both files must match.
TEST_P(ChartRoundTrip, ExportImportedIntoAnotherCompanyGivesTheSameChart)
{
    dao::Database* first = newLedger();
    dao::Database* second = newLedger();
    ASSERT_TRUE(first && second);
    // The lines are out of code order, and 111201 is quoted though it needs no quotes. The empty
    // last field of 2999 has to come back as 0.
    const QString source = writeFile(QStringLiteral("source.csv"),
                                     chartFile({QStringLiteral("4111,銷貨收入,5,M,41,0"),
                                                QStringLiteral("1111,現金,1,M,1111,86500"),
                                                QStringLiteral("111201,\"臺灣銀行-活期存款\",1,R,1112,1250000.5"),
                                                QStringLiteral("112301,\"大德行, 台中店\",1,R,1123,-320.25"),
                                                QStringLiteral("212201,\"他說\"\"好\"\"的供應商\",1,R,2122,41200"),
                                                QStringLiteral("2999,\"負債總計, \"\"全部\"\"\",6,L,21,")}));
    const voz::ChartTransferResult in = voz::ImportChart(*first, source);
    ASSERT_TRUE(in.ok) << problemsText(in);
    // rows counts the accepted data lines; the header is not counted.
    EXPECT_EQ(in.rows, 6);

    const QString exported = files.filePath(QStringLiteral("first.csv"));
    // Export writes LF line endings and the shortest amount text, e.g. 1250000.5 and -320.25. It
    // quotes only fields holding a comma or a quote.
    const voz::ChartTransferResult out = voz::ExportChart(*first, exported);
    ASSERT_TRUE(out.ok) << problemsText(out);
    EXPECT_EQ(out.rows, 6);
    // Code order; a field with a comma or a quote between quotes, its quotes doubled.
    EXPECT_EQ(readFile(exported), QStringLiteral("AcCode,AcName,AcType,AcRML,AcSort,AcAMT\n"
                                                 "1111,現金,1,M,1111,86500\n"
                                                 "111201,臺灣銀行-活期存款,1,R,1112,1250000.5\n"
                                                 "112301,\"大德行, 台中店\",1,R,1123,-320.25\n"
                                                 "212201,\"他說\"\"好\"\"的供應商\",1,R,2122,41200\n"
                                                 "2999,\"負債總計, \"\"全部\"\"\",6,L,21,0\n"
                                                 "4111,銷貨收入,5,M,41,0\n"));

    // The second ledger reads only the exported file, so any loss in export shows up in the
    // comparisons below.
    const voz::ChartTransferResult again = voz::ImportChart(*second, exported);
    ASSERT_TRUE(again.ok) << problemsText(again);
    EXPECT_EQ(rowsText(*second, kChart), rowsText(*first, kChart));
    // The doubled quotes of the file must come back as single quotes in the stored name.
    EXPECT_TRUE(rowsText(*second, kChart).contains(QStringLiteral("他說\"好\"的供應商"))) << rowsText(*second, kChart).toStdString();
    // Only 111201, with sort 1112, gets a bank row. Its name is stored without the quotes it had
    // in the source file.
    EXPECT_EQ(rowsText(*second, kBanks), QStringLiteral("111201|臺灣銀行-活期存款"));

    const QString reexported = files.filePath(QStringLiteral("second.csv"));
    ASSERT_TRUE(voz::ExportChart(*second, reexported).ok);
    // Exporting the re-imported chart must give the same bytes, so export is stable under a round
    // trip.
    EXPECT_EQ(readFile(reexported), readFile(exported));
}

// One instance per engine from allEngines, named by EngineCaseName.
INSTANTIATE_TEST_SUITE_P(Engines, ChartRoundTrip, testsupport::allEngines(), EngineCaseName());

// ---------------------------------------------------------------------------
// A file with one bad line is refused whole: the good lines before it are
// not written either, nor their bank rows.

struct RefusedCase {
    // Printed by PrintTo, so each instance is listed by this name.
    const char* name;
    QString badLine;      // line 4 of the file
    QString problem;      // the one problem reported
};
// Without this overload gtest would print the struct as raw bytes in test names and failures.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The parameter pairs an engine with one refused line, so each case runs on every engine.
class ChartImportRefusal : public LedgerTest<std::tuple<Engine, RefusedCase>> {};

TEST_P(ChartImportRefusal, WritesNothingAndNamesTheLine)
{
    const RefusedCase& c = std::get<1>(GetParam());
    dao::Database* gls = newLedger();
    ASSERT_TRUE(gls);
    // The existing 1111 row is what codeAlreadyInTheChart collides with. The snapshots below also
    // show it survives the refused import unchanged.
    ASSERT_TRUE(gls->execute(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) "
                                            "VALUES ('1111', '現金', '1', 'M', '1111', 500);"),
                             dao::ExecOption::FailOnError));
    const QString chartBefore = rowsText(*gls, kChart);
    const QString banksBefore = rowsText(*gls, kBanks);
    // Both good lines come before the bad one, and 111201 carries sort 1112. Unchanged bank rows
    // therefore show that even the bank row of an accepted line was not written.
    const QString file = writeFile(QStringLiteral("refused.csv"),
                                   chartFile({QStringLiteral("111201,臺灣銀行-活期存款,1,R,1112,1250000"),
                                              QStringLiteral("112301,晨光商行,1,R,1123,5000"), c.badLine}));

    const voz::ChartTransferResult r = voz::ImportChart(*gls, file);

    // A refusal means ok is false, no rows are counted and there is exactly one problem.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(r.problems, QStringList{c.problem});
    EXPECT_EQ(rowsText(*gls, kChart), chartBefore);
    EXPECT_EQ(rowsText(*gls, kBanks), banksBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ChartImportRefusal,
    ::testing::Combine(
        testsupport::allEngines(),
        ::testing::Values(
            RefusedCase{"blankCode", QStringLiteral("  ,無代號的科目,1,M,1111,0"), QStringLiteral("第 4 行：科目代號不可輸入空白")},
            RefusedCase{"codeRepeatedInTheFile", QStringLiteral("112301,重覆的客戶,1,R,1123,0"),
                        QStringLiteral("第 4 行：科目代號「112301」與第 3 行重覆")},
            RefusedCase{"codeAlreadyInTheChart", QStringLiteral("1111,現金,1,M,1111,0"),
                        QStringLiteral("第 4 行：科目代號「1111」已存在於會計科目檔")},
            RefusedCase{"codeLongerThanTen", QStringLiteral("11230100001,過長的代號,1,R,1123,0"),
                        QStringLiteral("第 4 行：科目代號「11230100001」超過 10 個字元")},
            RefusedCase{"amountNotANumber", QStringLiteral("1121,應收票據,1,M,1121,12a"),
                        QStringLiteral("第 4 行：期初金額「12a」不是數字")},
            RefusedCase{"amountWithAnInnerBlank", QStringLiteral("1121,應收票據,1,M,1121,1 200"),
                        QStringLiteral("第 4 行：期初金額「1 200」不是數字")},
            RefusedCase{"missingFields", QStringLiteral("1121,應收票據,1,M"), QStringLiteral("第 4 行：欄位數目應為 6 個")},
            RefusedCase{"unclosedQuote", QStringLiteral("1121,\"應收票據,1,M,1121,0"),
                        QStringLiteral("第 4 行：引號沒有結束")},
            RefusedCase{"nameLongerThanFifty", QStringLiteral("1121,") + QString(51, QChar(0x540D)) + QStringLiteral(",1,M,1121,0"),
                        QStringLiteral("第 4 行：科目名稱超過 50 個字元")},
            RefusedCase{"classificationLongerThanTen", QStringLiteral("1121,應收票據,1,M,11211121112,0"),
                        QStringLiteral("第 4 行：分類代碼超過 10 個字元")})),
    EngineCaseName());

// ---------------------------------------------------------------------------
// The file is read in pieces: whatever byte a piece ends on (the CR of a CRLF,
// one of two doubled quotes, a closing quote, inside a character), the records,
// their fields and their line numbers are the same. Blanks after the header
// move every later byte across the piece boundaries without changing the file's
// meaning; each row's amount is refused so that its field and line are said.

using ChartImportPieces = LedgerTest<Engine>;

// Writes one long file repeatedly, each time with more blanks after the header, and requires the
// same problem list every time.
TEST_P(ChartImportPieces, AreReadAlikeWhereverAPieceEnds)
{
    dao::Database* gls = newLedger();
    ASSERT_TRUE(gls);
    // Each shape ends a row inside its amount field. They use a quoted field with a doubled quote,
    // an inner CRLF and a comma; a quoted lone CR ended by a bare CR; an unquoted inner quote
    // beside multi-byte characters; and a field of one doubled quote.
    const QStringList shapes = {QStringLiteral("\"a\"\"b\r\nc,金\"\r\n"), QStringLiteral("\"x\ry\"\r"),
                                QStringLiteral("現\"金\n"), QStringLiteral("\"\"\"\"\n")};
    QByteArray rows;
    int cycle = 0;
    // Codes are padded to five digits, so every row of a shape has the same length. Rows are added
    // until the file passes 70000 bytes, making it span several read pieces.
    for (int i = 0; rows.size() < 70000; ++i) {
        const QByteArray row = QStringLiteral("%1,名,1,M,51,").arg(i, 5, 10, QLatin1Char('0')).toUtf8()
                               + shapes[i % shapes.size()].toUtf8();
        // cycle is the byte length of one pass through the shapes. Shifts from 0 to cycle move the
        // data across every offset of a piece boundary within the repeating pattern.
        if (i < shapes.size())
            cycle += int(row.size());
        rows += row;
    }
    QStringList reference;
    for (int shift = 0; shift <= cycle; ++shift) {
        const QString file = writeFile(QStringLiteral("pieces.csv"), "AcCode,AcName,AcType,AcRML,AcSort,AcAMT"
                                                                          + QByteArray(shift, ' ') + "\n" + rows);
        const voz::ChartTransferResult r = voz::ImportChart(*gls, file);
        // Every amount is refused, so each import fails and writes nothing. That lets the one
        // ledger be reused for every shift, as the final empty-table check confirms.
        ASSERT_FALSE(r.ok);
        if (shift == 0) {
            reference = r.problems;
            ASSERT_GE(reference.size(), 4);
            EXPECT_EQ(reference.mid(0, 4),
                      (QStringList{QStringLiteral("第 2 行：期初金額「a\"b\\x0d\\x0ac,金」不是數字"),
                                   QStringLiteral("第 4 行：期初金額「x\\x0dy」不是數字"),
                                   QStringLiteral("第 6 行：期初金額「現\"金」不是數字"),
                                   QStringLiteral("第 7 行：期初金額「\"」不是數字")}));
            continue;
        }
        // Later shifts are compared whole against the first, which also covers the problems beyond
        // the four checked literally.
        ASSERT_EQ(r.problems, reference) << "header followed by " << shift << " blanks";
    }
    EXPECT_EQ(rowsText(*gls, kChart), QString());
}

// Runs on the embedded engine only.
INSTANTIATE_TEST_SUITE_P(Embedded, ChartImportPieces, ::testing::Values(Engine::SQLite), EngineCaseName());

// ---------------------------------------------------------------------------
// Type and position are stored as the entry screen would store them, and a
// bank-deposit classification brings its bank row.

struct StoredCase {
    const char* code;
    const char* type;
    const char* position;
    const char* sort;
    const char* storedType;
    const char* storedPosition;
    bool bankRow;
};

// Each case lists its input type, position and sort, then the stored type and position and whether
// a bank row is expected. A blank type is stored as 1 and lowercase positions are uppercased. A
// blank position becomes R for type 3 and M for type 5.
const StoredCase kStored[] = {
    {"5101", "1", "M", "51", "1", "M", false},
    {"5102", "0", "r", "51", "0", "R", false},
    {"5103", "6", "l", "51", "6", "L", false},
    {"5105", "", "m", "51", "1", "M", false},
    {"51061", "3", "", "51", "3", "R", false},
    {"5107", "5", "", "51", "5", "M", false},
    {"111201", "1", "R", "1112", "1", "R", true},
    {"111202", "1", "R", "11121", "1", "R", true},
    {"1113", "1", "M", "111", "1", "M", false},
    {"1114", "1", "M", "1111", "1", "M", false},
    {"211201", "1", "R", "21112", "1", "R", false},
};

using ChartImportValues = LedgerTest<Engine>;

TEST_P(ChartImportValues, AreNormalisedAndBankAccountsGetTheirRow)
{
    dao::Database* gls = newLedger();
    ASSERT_TRUE(gls);
    QStringList lines, stored, banks;
    for (const StoredCase& c : kStored) {
        const QString name = QStringLiteral("科目") + QLatin1String(c.code);
        // Amounts in the forms a file may write them, every one a number once stored.
        static const char* const amounts[] = {"1e3", "12.50", "-0", " 7 ", ".5"};
        lines << QStringLiteral("%1,%2,%3,%4,%5,%6").arg(QLatin1String(c.code), name, QLatin1String(c.type),
                                                          QLatin1String(c.position), QLatin1String(c.sort),
                                                          QLatin1String(amounts[lines.size() % std::size(amounts)]));
        stored << QStringLiteral("%1|%2|%3").arg(QLatin1String(c.code), QLatin1String(c.storedType), QLatin1String(c.storedPosition));
        if (c.bankRow)
            banks << QLatin1String(c.code) + QLatin1Char('|') + name;
    }
    // Sorted to follow the ORDER BY AcCode of the queries, since kStored is not in code order.
    stored.sort();
    banks.sort();

    const voz::ChartTransferResult r = voz::ImportChart(*gls, writeFile(QStringLiteral("values.csv"), chartFile(lines)));
    ASSERT_TRUE(r.ok) << problemsText(r);

    EXPECT_EQ(rowsText(*gls, QStringLiteral("SELECT AcCode, AcType, AcRML FROM GLF010 ORDER BY AcCode;")),
              stored.join(QLatin1Char(';')));
    EXPECT_EQ(rowsText(*gls, kBanks), banks.join(QLatin1Char(';')));
    // typeof is the embedded engine's storage-class function. A count of zero means no amount was
    // kept as text.
    if (!gls->isServer()) {
        // The embedded engine keeps what it is given: every amount must go in as a number.
        dao::ResultTable t;
        dao::DbError e;
        ASSERT_TRUE(gls->queryNative(QStringLiteral("SELECT count(*) FROM GLF010 WHERE typeof(AcAMT) NOT IN ('real', 'integer')"),
                                     {}, &t, &e));
        EXPECT_EQ(t.rows.at(0).at(0).toInt(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ChartImportValues, testsupport::allEngines(), EngineCaseName());

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Whatever the chart holds, the export reads back as the same chart and the
// export of that is the same file.

using ChartDatabaseRoundTrip = LedgerTest<Engine>;

// Fills the chart directly with values import would never produce, then requires export, import
// and a second export to reproduce them exactly.
TEST_P(ChartDatabaseRoundTrip, EveryValueTheChartHoldsComesBackTheSame)
{
    dao::Database* first = newLedger();
    dao::Database* second = newLedger();
    ASSERT_TRUE(first && second);
    // The rows cover blanks around codes and sorts, CRLF, lone CR and LF in names, and commas and
    // quotes in codes and sorts. They also include an empty name and sort, and doubles from 5e-324
    // and 2^53 to the largest finite value.
    const struct {
        QString code, name, type, position, sort;
        double amount;
    } rows[] = {
        {QStringLiteral(" 1101"), QStringLiteral("  前後空白  "), QStringLiteral("1"), QStringLiteral("M"), QStringLiteral(" 11 "), 0.1},
        {QStringLiteral("1102 "), QStringLiteral("上行\r\n下行"), QStringLiteral("0"), QStringLiteral("R"), QStringLiteral(""), -1e-7},
        {QStringLiteral("1,3"), QStringLiteral("舊式\r換行\n新式"), QStringLiteral("3"), QStringLiteral("L"), QStringLiteral("1\"1"), 1e20},
        {QStringLiteral("1\"4"), QString(50, QChar(0x540D)), QStringLiteral("5"), QStringLiteral("M"), QStringLiteral("1,1"), -123456789.125},
        {QStringLiteral("1105"), QString::fromUtf8("😀").repeated(50), QStringLiteral("6"), QStringLiteral("R"), QStringLiteral("11"), 1.7976931348623157e308},
        {QStringLiteral("1106"), QStringLiteral("\t\"\"\t"), QStringLiteral("1"), QStringLiteral("M"), QStringLiteral("11"), 5e-324},
        {QStringLiteral("1107"), QStringLiteral(""), QStringLiteral("1"), QStringLiteral("M"), QStringLiteral("11"), 9007199254740992.0},
    };
    for (const auto& r : rows) {
        dao::DbError e;
        // Bound parameters bypass ImportChart's checks, so trimmed-looking codes and extreme
        // amounts are stored exactly as given.
        ASSERT_TRUE(first->execNative(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) VALUES (?, ?, ?, ?, ?, ?)"),
                                      {r.code, r.name, r.type, r.position, r.sort, r.amount}, &e))
            << e.text.toStdString();
    }
    const QString exported = files.filePath(QStringLiteral("first.csv"));
    const voz::ChartTransferResult out = voz::ExportChart(*first, exported);
    ASSERT_TRUE(out.ok) << problemsText(out);

    const voz::ChartTransferResult in = voz::ImportChart(*second, exported);
    ASSERT_TRUE(in.ok) << problemsText(in);
    // All seven rows must be accepted, so export has to write each value in a form the import
    // checks let through.
    EXPECT_EQ(in.rows, int(std::size(rows)));
    EXPECT_EQ(rowsText(*second, kChart), rowsText(*first, kChart));
    const QString reexported = files.filePath(QStringLiteral("second.csv"));
    ASSERT_TRUE(voz::ExportChart(*second, reexported).ok);
    EXPECT_EQ(readFile(reexported), readFile(exported));
}

INSTANTIATE_TEST_SUITE_P(Engines, ChartDatabaseRoundTrip, testsupport::allEngines(), EngineCaseName());

// ---------------------------------------------------------------------------
// Files that cannot be written: the failure is reported and the good file stays.

using ChartFileFaults = LedgerTest<Engine>;

// After a good export, the disk is filled and a changed chart is exported over it. The failure
// must be reported and the earlier file kept.
TEST_P(ChartFileFaults, ExportOnAFullDiskKeepsThePreviousExport)
{
    testsupport::SmallDisk disk;
    // SmallDisk may be unavailable on the host, in which case the test is skipped with its reason.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    dao::Database* gls = newLedger();
    ASSERT_TRUE(gls);
    ASSERT_TRUE(gls->execute(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) "
                                            "VALUES ('1111', '現金', '1', 'M', '1111', 500);"),
                             dao::ExecOption::FailOnError));
    const QString file = disk.path() + QStringLiteral("/chart.csv");
    ASSERT_TRUE(voz::ExportChart(*gls, file).ok);
    const QString good = readFile(file);
    // Changing the amount makes a successful second export differ from the saved one, so an
    // unchanged file proves it was not replaced.
    ASSERT_TRUE(gls->execute(QStringLiteral("UPDATE GLF010 SET AcAMT = 700;"), dao::ExecOption::FailOnError));
    ASSERT_TRUE(disk.fill());

    const voz::ChartTransferResult r = voz::ExportChart(*gls, file);

    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_TRUE(r.problems[0].contains(file)) << problemsText(r);
    // The single problem must name the file and say the original file is unchanged.
    EXPECT_TRUE(r.problems[0].contains(QStringLiteral("原有的檔案未變更"))) << problemsText(r);
    EXPECT_EQ(readFile(file), good);
    // Only the kept export and the disk's filler remain, so the failed export left no other file
    // in the folder.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), (QStringList{QStringLiteral("chart.csv"), QStringLiteral("filler")}));
}

// An export aimed at a named pipe must fail and name the pipe, and the pipe must remain a pipe
// afterwards.
TEST_P(ChartFileFaults, ExportOntoAPipeLeavesThePipe)
{
    dao::Database* gls = newLedger();
    ASSERT_TRUE(gls);
    const QString pipe = files.filePath(QStringLiteral("chart.fifo"));
    // Creates a FIFO readable and writable by the owner only, at the export path.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const voz::ChartTransferResult r = voz::ExportChart(*gls, pipe);

    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.problems.value(0).contains(pipe)) << problemsText(r);
    // Still present and still not a regular file, so export neither replaced nor deleted it.
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    EXPECT_TRUE(QFileInfo::exists(pipe));
}

// Opens a database copied onto a disk made read-only. The import must report the database as
// read-only in a single problem, not as a per-line problem.
TEST_P(ChartFileFaults, ImportIntoAReadOnlyDatabaseSaysSoAndNotALine)
{
    testsupport::SmallDisk disk(4096);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.path() + QStringLiteral("/GLS.MDB");
    // The template must be copied before makeReadOnly, since the disk cannot be written
    // afterwards.
    ASSERT_TRUE(QFile::copy(testsupport::templatePath(QStringLiteral("GLS.MDB")), path));
    ASSERT_TRUE(disk.makeReadOnly());
    dao::DbError e;
    auto gls = dao::Database::openFile(path, &e);
    ASSERT_TRUE(gls) << e.text.toStdString();
    const QString file = writeFile(QStringLiteral("chart.csv"), chartFile({QStringLiteral("1111,現金,1,M,1111,500")}));

    const voz::ChartTransferResult r = voz::ImportChart(*gls, file);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problems, QStringList{QStringLiteral("資料庫 %1 是唯讀的（檔案或其資料夾不可寫入），未匯入任何資料。").arg(gls->name())});
}

INSTANTIATE_TEST_SUITE_P(Embedded, ChartFileFaults, ::testing::Values(Engine::SQLite), EngineCaseName());

// ---------------------------------------------------------------------------
// The file's encoding: UTF-8 with or without its mark, else code page 950 as a
// spreadsheet on Traditional-Chinese Windows saves it; or the one asked for.

struct EncodingCase {
    const char* name;
    QByteArray nameBytes;       // the account name as it stands in the file
    voz::ChartEncoding encoding;
    // Whether the UTF-8 mark is prepended to the file.
    bool bom;
    QString stored;             // the name stored; empty when the file is refused
    QString says;               // the note of a good import, or the problem
};
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class ChartFileEncoding : public LedgerTest<std::tuple<Engine, EncodingCase>> {};

TEST_P(ChartFileEncoding, IsReadAsFoundOrAsAskedAndSaidSo)
{
    const EncodingCase& c = std::get<1>(GetParam());
    dao::Database* gls = newLedger();
    ASSERT_TRUE(gls);
    // CRLF line endings, with the name as the only field that varies in encoding.
    const QByteArray bytes = QByteArray(c.bom ? "\xEF\xBB\xBF" : "") + "AcCode,AcName,AcType,AcRML,AcSort,AcAMT\r\n5101,"
                             + c.nameBytes + ",1,M,51,0\r\n";
    const QString file = writeFile(QStringLiteral("chart.csv"), bytes);
    // The expected text holds {file} in place of the path writeFile returns.
    const QString says = QString(c.says).replace(QStringLiteral("{file}"), file);

    const voz::ChartTransferResult r = voz::ImportChart(*gls, file, c.encoding);

    // An empty stored value marks a refused file: one problem and an empty chart.
    if (c.stored.isEmpty()) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.problems, QStringList{says});
        EXPECT_EQ(rowsText(*gls, kChart), QString());
        return;
    }
    ASSERT_TRUE(r.ok) << problemsText(r);
    EXPECT_EQ(rowsText(*gls, kChart), QStringLiteral("5101|%1|1|M|51|0").arg(c.stored));
    // A plain UTF-8 read adds no note. A CP950 read, detected or asked for, adds one.
    EXPECT_EQ(r.notes, says.isEmpty() ? QStringList() : QStringList{says});
}

// "會計" in code page 950; "聽纂" there is also valid UTF-8 ("ťġ").
const QByteArray kCp950Name("\xB7\x7C\xAD\x70");
const QByteArray kCp950AlsoUtf8("\xC5\xA5\xC4\xA1");

// Detect tries UTF-8 first, so bytes valid in both are read as UTF-8. A forced encoding gets no
// fallback, and its problem names only that encoding. For cp950LineLongerThanAPiece, 17500 copies
// of four bytes make a 70000-byte name, which decodes across piece ends and fails only on length.
INSTANTIATE_TEST_SUITE_P(
    Files, ChartFileEncoding,
    ::testing::Combine(
        ::testing::Values(Engine::SQLite),
        ::testing::Values(
            EncodingCase{"utf8", "會計", voz::ChartEncoding::Detect, false, QStringLiteral("會計"), {}},
            EncodingCase{"utf8WithBom", "會計", voz::ChartEncoding::Detect, true, QStringLiteral("會計"), {}},
            EncodingCase{"cp950", kCp950Name, voz::ChartEncoding::Detect, false, QStringLiteral("會計"),
                         QStringLiteral("{file} 不是 UTF-8 編碼，已依 CP950（Big5）編碼讀取。")},
            EncodingCase{"invalidInBoth", QByteArray("\xB7\x7C\xFF\xFE"), voz::ChartEncoding::Detect, false, {},
                         QStringLiteral("{file} 不是 UTF-8 也不是 CP950（Big5）編碼的檔案：以 UTF-8 讀取時第 2 行有不是 UTF-8 的位元組，以 CP950（Big5）讀取時第 2 行有 CP950（Big5）沒有的位元組。")},
            EncodingCase{"truncatedCp950", QByteArray("\xB7\x7C\xAD"), voz::ChartEncoding::Detect, false, {},
                         QStringLiteral("{file} 不是 UTF-8 也不是 CP950（Big5）編碼的檔案：以 UTF-8 讀取時第 2 行有不是 UTF-8 的位元組，以 CP950（Big5）讀取時第 2 行有 CP950（Big5）沒有的位元組。")},
            EncodingCase{"forcedUtf8OnCp950", kCp950Name, voz::ChartEncoding::Utf8, false, {},
                         QStringLiteral("{file} 不是 UTF-8 編碼的檔案：第 2 行有不是 UTF-8 的位元組。")},
            EncodingCase{"forcedUtf8WithBom", "會計", voz::ChartEncoding::Utf8, true, QStringLiteral("會計"), {}},
            EncodingCase{"forcedCp950OnUtf8", "會計", voz::ChartEncoding::Cp950, false, {},
                         QStringLiteral("{file} 不是 CP950（Big5）編碼的檔案：第 2 行有 CP950（Big5）沒有的位元組。")},
            // Checked line by line, a line longer than a piece of the reading in parts that end between
            // characters (the five bytes "5101," put the piece's end inside one).
            EncodingCase{"cp950LineLongerThanAPiece", kCp950Name.repeated(17500), voz::ChartEncoding::Detect, false, {},
                         QStringLiteral("第 2 行：科目名稱超過 50 個字元")},
            EncodingCase{"validInBothReadAsUtf8", kCp950AlsoUtf8, voz::ChartEncoding::Detect, false, QStringLiteral("ťġ"), {}},
            EncodingCase{"validInBothForcedCp950", kCp950AlsoUtf8, voz::ChartEncoding::Cp950, false, QStringLiteral("聽纂"),
                         QStringLiteral("{file} 依 CP950（Big5）編碼讀取。")})),
    [](const auto& i) { return std::string(std::get<1>(i.param).name); });

// Exported for a spreadsheet in code page 950: the same chart, and read back
// without being told; an account the code page cannot hold stops the export.
using ChartCp950Export = LedgerTest<Engine>;

// Exports the same chart as UTF-8 and as CP950, reads the CP950 file into another ledger without
// naming the encoding, then checks that names outside the code page stop the export.
TEST_P(ChartCp950Export, WritesWhatTheImportReadsBackAndNamesAnAccountItCannotHold)
{
    dao::Database* gls = newLedger();
    dao::Database* other = newLedger();
    ASSERT_TRUE(gls && other);
    // The names include an em dash and a euro sign, which the CP950 export must carry.
    const QString source = writeFile(QStringLiteral("source.csv"), chartFile({QStringLiteral("1111,現金,1,M,1111,86500"),
                                                                              QStringLiteral("1122,備抵呆帳—應收票據,1,M,1122,-1860"),
                                                                              QStringLiteral("6101,薪資支出 € 計,1,M,61,0")}));
    ASSERT_TRUE(voz::ImportChart(*gls, source).ok);
    const QString utf8 = files.filePath(QStringLiteral("utf8.csv"));
    const QString cp950 = files.filePath(QStringLiteral("cp950.csv"));
    ASSERT_TRUE(voz::ExportChart(*gls, utf8).ok);

    const voz::ChartTransferResult out = voz::ExportChart(*gls, cp950, voz::ChartEncoding::Cp950);

    ASSERT_TRUE(out.ok) << problemsText(out);
    QFile written(cp950);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.contains("1111,\xB2\x7B\xAA\xF7,1,M,1111,86500\n")) << bytes.toHex().toStdString();   // 現金
    EXPECT_TRUE(bytes.contains("\xA3\xE1")) << "the euro sign as Windows writes it";
    const voz::ChartTransferResult in = voz::ImportChart(*other, cp950);
    ASSERT_TRUE(in.ok) << problemsText(in);
    // The one note is the fallback note of a detected CP950 read.
    EXPECT_EQ(in.notes.size(), 1);
    EXPECT_EQ(rowsText(*other, kChart), rowsText(*gls, kChart));

    // Not in the code page: an accented letter (no best-fit "e") and a character outside the basic plane.
    ASSERT_TRUE(gls->execute(QStringLiteral("UPDATE GLF010 SET AcName = 'Café' WHERE AcCode = '1122';"), dao::ExecOption::FailOnError));
    ASSERT_TRUE(gls->execute(QStringLiteral("UPDATE GLF010 SET AcName = '𠀋記' WHERE AcCode = '6101';"), dao::ExecOption::FailOnError));
    // Both unsupported accounts are reported, in code order, each with its first character the
    // code page lacks.
    const voz::ChartTransferResult refused = voz::ExportChart(*gls, cp950, voz::ChartEncoding::Cp950);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.problems,
              (QStringList{QStringLiteral("科目代號「1122」含有 CP950（Big5）沒有的字元「é」，無法以 CP950（Big5）匯出；請更正這個科目，或以 UTF-8 匯出。"),
                           QStringLiteral("科目代號「6101」含有 CP950（Big5）沒有的字元「𠀋」，無法以 CP950（Big5）匯出；請更正這個科目，或以 UTF-8 匯出。")}));
    QFile kept(cp950);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The refused export leaves the earlier good CP950 file byte for byte.
    EXPECT_EQ(kept.readAll(), bytes);
}

INSTANTIATE_TEST_SUITE_P(Embedded, ChartCp950Export, ::testing::Values(Engine::SQLite), EngineCaseName());

// A text that a spreadsheet would take for a formula goes out behind one
// apostrophe and comes back without it; every other text as it stands.
using ChartFormulaTexts = LedgerTest<Engine>;

// In these cases, a text starting with =, + or - gets one apostrophe on export and loses it on
// import. A text starting with @, or an apostrophe followed by =, does too. A text starting with
// an apostrophe and a plain character, or with a formula character only inside, is written as it
// stands.
TEST_P(ChartFormulaTexts, GoOutAsTextAndComeBackUnchanged)
{
    dao::Database* gls = newLedger();
    dao::Database* other = newLedger();
    ASSERT_TRUE(gls && other);
    const struct {
        const char* code;
        const char* name;
        const char* sort;
        const char* line;   // as exported
    } rows[] = {
        {"1111", "=SUM(A1:A9)", "1111", "1111,'=SUM(A1:A9),1,M,1111,0"},
        {"1112", "+886-2-1234", "+1", "1112,'+886-2-1234,1,M,'+1,0"},
        {"1113", "-折舊", "11", "1113,'-折舊,1,M,11,-5"},
        {"1114", "@銀行", "11", "1114,'@銀行,1,M,11,0"},
        {"1115", "'=已有引號", "11", "1115,''=已有引號,1,M,11,0"},
        {"1116", "'平常的引號", "11", "1116,'平常的引號,1,M,11,0"},
        {"1117", "現金=1", "11", "1117,現金=1,1,M,11,0"},
        {"=1", "代號像公式", "11", "'=1,代號像公式,1,M,11,0"},
    };
    QString expected = QStringLiteral("AcCode,AcName,AcType,AcRML,AcSort,AcAMT\n");
    for (const auto& r : rows) {
        // Only 1113 gets an amount. -5 is written unquoted, showing that numbers are not treated
        // as formula texts.
        const double amount = QByteArray(r.code) == "1113" ? -5 : 0;
        // The name's apostrophes are doubled for the SQL literal, so the stored text keeps one.
        ASSERT_TRUE(gls->execute(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) "
                                                "VALUES ('%1', '%2', '1', 'M', '%3', %4);")
                                     .arg(QString::fromUtf8(r.code), QString::fromUtf8(r.name).replace(QLatin1Char('\''), QLatin1String("''")),
                                          QString::fromUtf8(r.sort))
                                     .arg(amount),
                                 dao::ExecOption::FailOnError));
    }
    // In code order, as the export writes them: '=' sorts after the digits.
    for (const auto& r : rows)
        expected += QString::fromUtf8(r.line) + QLatin1Char('\n');
    const QString file = files.filePath(QStringLiteral("chart.csv"));

    ASSERT_TRUE(voz::ExportChart(*gls, file).ok);
    EXPECT_EQ(readFile(file), expected);
    const voz::ChartTransferResult in = voz::ImportChart(*other, file);

    ASSERT_TRUE(in.ok) << problemsText(in);
    EXPECT_EQ(rowsText(*other, kChart), rowsText(*gls, kChart));
}

INSTANTIATE_TEST_SUITE_P(Engines, ChartFormulaTexts, testsupport::allEngines(), EngineCaseName());

// ---------------------------------------------------------------------------
// Amounts: exact ones are kept as written, in every written form; the rest are refused.

TEST(ChartAmounts, ExactDecimalsAreKeptAndInexactOnesRefused)
{
    // Each case gives the text, whether parseExactAmount accepts it, and the value it must yield.
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"123456789012345", true, 123456789012345.0},     // 15 digits
        {"-1234567890123.45", true, -1234567890123.45},
        {"1234567890123456", true, 1234567890123456.0},   // 16 digits, still exact
        {"12345678901234567", false, 0},                  // beyond what a double holds
        {"0.12345678901234567", false, 0},
        {"000000000000000000012.5", true, 12.5},          // leading zeros are no digits
        {"12.50000000000000000000", true, 12.5},
        {"0.1", true, 0.1},
        {"+.5", true, 0.5},
        {"7.", true, 7},
        {"-0", true, 0},
        {"-0.000", true, 0},
        {"1e3", true, 1000},
        {"12a", false, 0},
        {"1.2.3", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"", false, 0},
        {"1,200", true, 1200},                            // as the screens read amounts
        {"１２", true, 12},
        {"－１，２３４．５", true, -1234.5},
        {"１２３４５６７８９０１２３４５６７", false, 0},  // full-width, yet beyond what a double holds
        {"1 200", false, 0},
    };
    // Decimals are kept only when the double holds them exactly. Fifteen or sixteen significant
    // digits pass, seventeen are refused, and leading zeros do not count. Full-width digits and
    // thousands commas are read, while an inner blank is refused.
    for (const auto& c : cases) {
        // Starts at -1, so a call that accepts without setting the value fails the comparison.
        double value = -1;
        QString why;
        const bool ok = voz::parseExactAmount(QString::fromUtf8(c.text), &value, &why);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << why.toStdString();
        if (ok && c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            // "-0" and "-0.000" must yield positive zero, since == alone cannot tell the two zeros
            // apart.
            if (value == 0)
                EXPECT_FALSE(std::signbit(value)) << c.text << " is stored as a negative zero";
        }
        // Every refusal must also fill why with a reason.
        if (!ok)
            EXPECT_FALSE(why.isEmpty()) << c.text;
    }
}

}  // namespace
