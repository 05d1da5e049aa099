/*
 * Checks the sample chart of accounts in data/sample-chart.csv three ways. The file is read with a
 * plain comma split, and each test of the SampleChart fixture re-reads it in SetUp to check the
 * chart rules, the opening balance and the sub-accounts of four groups. The same file is then
 * imported into a fresh ledger for each engine. There the class sums must agree, the bank rows
 * must reach GLF06B, and the export must read back the same as the sample.
 */
#include "EngineTest.h"
#include "LedgerTest.h"
#include "TextPrinting.h"

#include "chart/ChartTransfer.h"
#include "dao/Database.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::EngineCaseName;
using testsupport::LedgerTest;
using testsupport::Engine;

// VOZ_SOURCE_DIR is fixed at build time, so the direct reading and ImportChart both see the same
// file in the source tree.
QString samplePath()
{
    return QStringLiteral(VOZ_SOURCE_DIR) + QStringLiteral("/data/sample-chart.csv");
}

// One data row of the sample; line is the row's position among the non-empty lines, with the
// header as 1, and cents is the amount times 100.
struct Account {
    int line = 0;
    QString code, name, type, position, sort;
    qint64 cents = 0;
};

// The sample is plain: no field is quoted, so it is read here without the
// program's own reader.
QList<Account> readSample(QStringList* header)
{
    QList<Account> out;
    QFile f(samplePath());
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << samplePath().toStdString();
        return out;
    }
    // SkipEmptyParts drops the empty piece after a trailing newline, and any blank line, so
    // reported line numbers count only non-empty lines.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        // The header is handed back rather than checked here; FollowsTheChartRules compares it
        // with the expected column names.
        if (i == 0) {
            *header = f;
            continue;
        }
        // A row with a field too many or too few is reported and skipped, so the remaining rows
        // are still checked; an unquoted comma inside a name gives seven fields and lands here.
        if (f.size() != 6) {
            ADD_FAILURE() << "line " << i + 1 << " has " << f.size() << " fields";
            continue;
        }
        Account a{i + 1, f[0], f[1], f[2], f[3], f[4]};
        bool ok = false;
        // Rounding to the nearest cent absorbs binary error, so "-1500.25" gives -150025. A field
        // that does not parse gives 0 and ok false: the row is kept and the EXPECT flags it.
        a.cents = std::llround(f[5].toDouble(&ok) * 100);
        EXPECT_TRUE(ok) << "line " << a.line << ": amount " << f[5].toStdString();
        out << a;
    }
    return out;
}

// Takes the first tab-separated column of every line after the header of the GLF610 template; a
// missing file gives an empty set, which FollowsTheChartRules stops on.
QSet<QString> classificationCodes()
{
    QSet<QString> codes;
    QFile f(QStringLiteral(VOZ_SOURCE_DIR) + QStringLiteral("/templates/data/GLS/GLF610.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return codes;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& l : lines.mid(1))
        codes.insert(l.section(QLatin1Char('\t'), 0, 0));
    return codes;
}

// ASSERT_FALSE in SetUp ends each test at once when the sample cannot be read or holds no data
// rows.
class SampleChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        accounts = readSample(&header);
        ASSERT_FALSE(accounts.isEmpty());
    }
    QStringList header;
    QList<Account> accounts;
};

// Positive amounts of classes 1, 5, 6 and 8 are debits, of 2, 3, 4 and 7
// credits; a negative amount is on the other side; class 9 counts nowhere.
TEST_F(SampleChart, OpeningAmountsBalance)
{
    // Both sides are summed in cents so that the comparison is exact.
    qint64 debit = 0;
    qint64 credit = 0;
    qint64 incomeTax = 0;
    for (const Account& a : accounts) {
        const QChar cls = a.code.at(0);
        const bool debitClass = QStringLiteral("1568").contains(cls);
        const bool creditClass = QStringLiteral("2347").contains(cls);
        // Class 9 is summed apart and counts on neither side; any other first character must
        // belong to one of the two sets, or the test stops.
        if (cls == QLatin1Char('9'))
            incomeTax += a.cents;
        else
            ASSERT_TRUE(debitClass || creditClass) << a.code.toStdString();
        // A negative amount moves to the other side. Class 1 with 500 adds 500 to debit, class 1
        // with -300 adds 300 to credit, class 2 with 200 adds 200 to credit, and class 9 adds to
        // neither.
        const qint64 onDebit = debitClass ? std::max<qint64>(a.cents, 0) : creditClass ? std::max<qint64>(-a.cents, 0) : 0;
        const qint64 onCredit = creditClass ? std::max<qint64>(a.cents, 0) : debitClass ? std::max<qint64>(-a.cents, 0) : 0;
        debit += onDebit;
        credit += onCredit;
    }
    EXPECT_GT(debit, 0);
    EXPECT_EQ(debit, credit) << "difference " << (debit - credit) / 100.0;
    // Class 9 must carry some amount, though its sign is not checked.
    EXPECT_NE(incomeTax, 0);
}

TEST_F(SampleChart, FollowsTheChartRules)
{
    EXPECT_EQ(header, QString::fromLatin1("AcCode,AcName,AcType,AcRML,AcSort,AcAMT").split(QLatin1Char(',')));
    const QSet<QString> sorts = classificationCodes();
    ASSERT_FALSE(sorts.isEmpty());
    // Asset accounts of credit nature, as the closing rule marks them.
    const QStringList creditNatureAssets = {QStringLiteral("1122"), QStringLiteral("1124"), QStringLiteral("1159"),
                                            QStringLiteral("1137"), QStringLiteral("1302"), QStringLiteral("1422"),
                                            QStringLiteral("1432"), QStringLiteral("1442"), QStringLiteral("1452"),
                                            QStringLiteral("1462"), QStringLiteral("1492"), QStringLiteral("1493"),
                                            QStringLiteral("1520"), QStringLiteral("1530"), QStringLiteral("1620")};
    // codes is filled in file order, so the group check below only finds group accounts that come
    // earlier in the file.
    QSet<QString> codes;
    QSet<QChar> classes;
    QString previous;
    for (const Account& a : accounts) {
        const std::string at = "line " + std::to_string(a.line) + " " + a.code.toStdString();
        EXPECT_FALSE(codes.contains(a.code)) << at;
        codes.insert(a.code);
        // QString comparison goes by UTF-16 code units, so "1111" < "111101" < "1112" and a group
        // precedes its sub-accounts. Strictly greater also rejects a repeat.
        EXPECT_GT(a.code, previous) << at << ": not in code order";
        previous = a.code;
        // toULongLong gives 0 for any non-digit or an all-zero code, so this demands a code of
        // digits, not zero, at most ten characters.
        EXPECT_TRUE(a.code.size() <= 10 && a.code.toULongLong() > 0) << at;
        classes.insert(a.code.at(0));
        EXPECT_FALSE(a.name.trimmed().isEmpty()) << at;
        EXPECT_LE(a.name.size(), 50) << at;
        EXPECT_TRUE(QStringList({"0", "1", "3", "5", "6"}).contains(a.type)) << at << " type " << a.type.toStdString();
        EXPECT_TRUE(QStringList({"R", "M", "L"}).contains(a.position)) << at;
        EXPECT_TRUE(sorts.contains(a.sort)) << at << " classification " << a.sort.toStdString();
        // Types 0, 5 and 6 must carry exactly zero cents.
        if (a.type == QLatin1String("0") || a.type == QLatin1String("5") || a.type == QLatin1String("6")) {
            EXPECT_EQ(a.cents, 0) << at << ": a heading or total carries no amount";
        }
        // Taking the first four characters puts the sub-accounts of these groups under the
        // negative rule as well.
        if (creditNatureAssets.contains(a.code.left(4))) {
            EXPECT_LT(a.cents, 0) << at << ": an allowance or accumulated depreciation is negative";
        }
        // A code longer than four characters needs its four-character group code on an earlier
        // line.
        if (a.code.size() > 4) {
            EXPECT_TRUE(codes.contains(a.code.left(4))) << at << ": no group account";
        }
    }
    // The first characters must give exactly nine distinct classes.
    EXPECT_EQ(classes.size(), 9);
}

// The sub-accounts the hand-over to inventory and the bank table look for.
struct GroupCase {
    const char* name;
    QString group;
    QString sortPrefix;
    bool hyphenatedName;
};

// Inherits SampleChart's SetUp, so every group case works on a fresh reading of the sample.
class SampleChartGroups : public SampleChart, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(SampleChartGroups, HaveSubAccountsOfTheirKind)
{
    const GroupCase& c = GetParam();
    int subAccounts = 0;
    for (const Account& a : accounts) {
        // Only codes longer than four characters count, so the group account itself is left out.
        if (a.code.size() <= 4 || !a.code.startsWith(c.group))
            continue;
        ++subAccounts;
        EXPECT_TRUE(a.sort.startsWith(c.sortPrefix)) << a.code.toStdString();
        if (c.hyphenatedName) {
            EXPECT_TRUE(a.name.contains(QLatin1Char('-'))) << a.code.toStdString();
        }
        EXPECT_EQ(a.position, QStringLiteral("R")) << a.code.toStdString();
    }
    // A group with fewer than three sub-accounts fails.
    EXPECT_GE(subAccounts, 3);
}

// The case name becomes the test name, for example
// Groups/SampleChartGroups.HaveSubAccountsOfTheirKind/banks.
INSTANTIATE_TEST_SUITE_P(Groups, SampleChartGroups,
                         ::testing::Values(GroupCase{"banks", QStringLiteral("1112"), QStringLiteral("1112"), true},
                                           GroupCase{"customers", QStringLiteral("1123"), QStringLiteral("1123"), false},
                                           GroupCase{"items", QStringLiteral("1131"), QStringLiteral("113"), true},
                                           GroupCase{"suppliers", QStringLiteral("2122"), QStringLiteral("2122"), false}),
                         [](const auto& i) { return std::string(i.param.name); });

// Imported into a fresh company the chart balances by the program's own sums.
using SampleChartImport = LedgerTest<Engine>;

TEST_P(SampleChartImport, ImportsIntoAFreshCompanyAndBalances)
{
    QStringList header;
    const QList<Account> accounts = readSample(&header);
    dao::Database* gls = newLedger();
    ASSERT_TRUE(gls);

    // Imports the very file readSample read, so the stored rows can be set against the directly
    // parsed ones.
    const voz::ChartTransferResult r = voz::ImportChart(*gls, samplePath());
    ASSERT_TRUE(r.ok) << r.problems.join(QLatin1Char('\n')).toStdString();
    // Holds only if readSample skipped no line, since r.rows counts what the import stored.
    EXPECT_EQ(r.rows, accounts.size());

    // rowsText gives the sum as text, so the two classes are compared as printed values.
    auto sum = [&](const QString& where) {
        return testsupport::rowsText(*gls, QStringLiteral("SELECT Sum(GLF010.AcAMT) AS AcAMT FROM GLF010 WHERE ") + where + QLatin1Char(';'));
    };
    const QString debitClasses = QStringLiteral("(Left(GLF010.AcCode,1) IN ('1','5','6','8'))");
    const QString creditClasses = QStringLiteral("(Left(GLF010.AcCode,1) IN ('2','3','4','7'))");
    // Plain class sums suffice here. The debit total minus the credit total in
    // OpeningAmountsBalance equals the debit-class sum minus the credit-class sum, so either test
    // balances exactly when the other does.
    EXPECT_EQ(sum(debitClasses), sum(creditClasses));
    EXPECT_NE(sum(debitClasses), QStringLiteral("0"));

    // The import must write one GLF06B row for each account whose classification starts with 1112.
    int banks = 0;
    for (const Account& a : accounts)
        banks += a.sort.startsWith(QLatin1String("1112")) ? 1 : 0;
    EXPECT_EQ(testsupport::rowsText(*gls, QStringLiteral("SELECT Count(*) FROM GLF06B;")), QString::number(banks));

    // The file comes back out as it went in.
    const QString exported = files.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(voz::ExportChart(*gls, exported).ok);
    // Export after import must give back the sample unchanged.
    EXPECT_EQ(readFile(exported), readFile(samplePath()));
}

// Runs the import once for each engine that allTestEngines yields.
INSTANTIATE_TEST_SUITE_P(Engines, SampleChartImport, testsupport::allEngines(), EngineCaseName());

}  // namespace
