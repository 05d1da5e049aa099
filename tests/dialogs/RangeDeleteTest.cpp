// The range statement on each engine: codes compared as text with every code
// that begins with the upper code included, the name fragment taken as text,
// and used accounts kept without an error.

#include "EngineTest.h"
#include "dialogs/frmVOZ010X.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class RangeDelete : public PerEngineTest<Engine> {
protected:
    static void TearDownTestSuite() { dropServerDatabases(); }
};

TEST_P(RangeDelete, DeletesTheRangeAndKeepsUsedAccounts)
{
    struct Case {
        const char* from;
        const char* to;
        const char* name;
        const char* left;
    } cases[] = {
        {"5101", "5101", "", "1|1101|1102|2|2999|3|4|5101|5102"},
        {"1", "1", "現", "1|1102|2|2999|3|4|5101|51011|5102"},
        {"", "", "現", "1|1102|2|2999|3|4|5101|51011|5102"},
        {"2", "3", "", "1|1101|1102|4|5101|51011|5102"},
        {"", "", "", "1|1101|1102|2|2999|3|4|5101|51011|5102"},
        {"", "", "O'B", "1|1101|1102|2|2999|3|4|5101|5102"},
        {"", "", "%", "1|1101|1102|2|2999|3|4|5101|51011|5102"},
        {"", "1", "", "2|2999|3|4|5101|51011|5102"},
        {"51", "", "", "1|1101|1102|2|2999|3|4|5101"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        auto gls = makeDatabase(engine(), "GLS", dir);
        ASSERT_TRUE(gls);
        const QStringList chart = {"1|總", "1101|現金", "1102|零用金", "2|負債", "2999|其他", "3|權益",
                                   "4|收入", "5101|進貨", "51011|O'Brien", "5102|退出"};
        for (const QString& row : chart) {
            const QStringList p = row.split('|');
            ASSERT_TRUE(gls->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort) "
                                             "VALUES ('%1', '%2', '1', 'M', 'D', '');")
                                         .arg(p[0], QString(p[1]).replace("'", "''")),
                                     dao::ExecOption::FailOnError));
        }
        // 5101 has a voucher line: it must stay.
        ASSERT_TRUE(gls->execute("INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/10#);",
                                 dao::ExecOption::FailOnError));
        ASSERT_TRUE(gls->execute("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) "
                                 "VALUES ('V1', '001', '5101', 1, 0);",
                                 dao::ExecOption::FailOnError));
        dao::DbError error;
        EXPECT_TRUE(dialogs::DeleteAccountRange(*gls, QString::fromUtf8(c.from), QString::fromUtf8(c.to),
                                                QString::fromUtf8(c.name), &error))
            << c.from << "-" << c.to << " " << c.name << ": " << error.text.toStdString();
        // 5101 is used: it stays whatever the range.
        EXPECT_EQ(rowsText(*gls, "SELECT AcCode FROM GLF010 ORDER BY AcCode;").replace(';', '|'), QString::fromUtf8(c.left))
            << c.from << "-" << c.to << " " << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RangeDelete, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

}  // namespace
