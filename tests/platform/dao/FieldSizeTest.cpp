// A record set writes no text longer than its field holds, on every engine:
// the embedded engine would store it whole, the server would refuse it in its
// own words.

#include "EngineTest.h"
#include "Engines.h"
#include "dao/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace testsupport;
using dao::ExecOption;
using dao::RecordsetType;

namespace {

struct SizeCase {
    const char* name;
    // Adding or editing changes which row the later checks read: the new row's code or 1101.
    bool add;           // AddNew, else Edit of account 1101
    const char* field;
    QVariant value;
    bool fits;
};
// gtest prints the case by its name instead of the struct's bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// 49 CJK characters and one outside the basic plane: 50 characters in 51 UTF-16 units.
const QString kWideName = QString(49, QChar(0x6587)) + QString::fromUcs4(U"\U00020000", 1);

// From these cases AcCode holds 10, AcName 50, AcType and AcRML one each; a number is refused by
// the length of its text.
const SizeCase kCases[] = {
    {"addCodeOfTen", true, "AcCode", QString("1234567890"), true},
    {"addCodeOfEleven", true, "AcCode", QString("12345678901"), false},
    {"addCodeOfThirteen", true, "AcCode", QString("1113000000001"), false},
    {"editNameOfFifty", false, "AcName", QString(50, QChar(0x540D)), true},
    {"editNameOfFiftyOne", false, "AcName", QString(51, QChar(0x540D)), false},
    {"editNameOutsideTheBasicPlane", false, "AcName", kWideName, true},
    {"editTypeOfTwo", false, "AcType", QString("15"), false},
    {"editTypeNumberOfTwoDigits", false, "AcType", 12, false},
    {"editPositionOfOne", false, "AcRML", QString("R"), true},
    {"editSortOfEleven", false, "AcSort", QString("11121111112"), false},
    {"editNameToNull", false, "AcName", QVariant(), true},
};

class FieldSize : public GlsDatabaseTest<std::tuple<Engine, SizeCase>> {
protected:
    void SetUp() override
    {
        GlsDatabaseTest::SetUp();
        // Nothing more to set up if the base fixture skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Account 1101 is the row that every Edit case changes.
        ASSERT_TRUE(m_db->execute("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort) "
                                  "VALUES ('1101', '現金', '1', 'M', '1111');",
                                  ExecOption::FailOnError));
    }
    // The whole table as text, compared before and after a refused write.
    QString chart() { return rowsText(*m_db, "SELECT * FROM GLF010 ORDER BY AcCode;"); }
};

TEST_P(FieldSize, ATextLongerThanItsFieldIsRefusedAndNothingWritten)
{
    const SizeCase& c = std::get<1>(GetParam());
    const QString before = chart();
    dao::DbError e;
    auto rs = m_db->openRecordset("SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcCode;", RecordsetType::Dynaset, &e);
    ASSERT_TRUE(rs) << e.text.toStdString();
    if (c.add) {
        ASSERT_TRUE(rs->addNew());
        // A new row gets a name as well, so the value under test is the only one that varies.
        ASSERT_TRUE(rs->setValue("AcName", QString("新科目")));
    } else {
        ASSERT_TRUE(rs->edit());
    }
    ASSERT_TRUE(rs->setValue(c.field, c.value));
    if (c.fits) {
        ASSERT_TRUE(rs->update()) << rs->lastError().text.toStdString();
        // A new row is found by its own code, which is the value that was set.
        const QString code = c.add ? c.value.toString() : "1101";
        EXPECT_EQ(rowsText(*m_db, QString("SELECT %1 FROM GLF010 WHERE AcCode = '%2';").arg(c.field, code)),
                  valueText(c.value));
        return;
    }
    EXPECT_FALSE(rs->update());
    const dao::DbError& refused = rs->lastError();
    EXPECT_EQ(refused.number, dao::err::FieldTooSmall);
    EXPECT_EQ(refused.kind, dao::ErrorClass::ValueTooLong);
    EXPECT_TRUE(refused.text.startsWith(dao::err::fieldTooSmallText())) << refused.text.toStdString();
    EXPECT_TRUE(refused.text.contains(QString("GLF010.") + c.field, Qt::CaseInsensitive))
        << "names the field: " << refused.text.toStdString();
    // Compared as a whole, so a partial write to any column would show.
    EXPECT_EQ(chart(), before) << "nothing written";

    // The row is still being edited: a value that fits is written.
    ASSERT_EQ(rs->editMode(), c.add ? dao::EditMode::Adding : dao::EditMode::Editing);
    // "1102" is a new code beside 1101; "1" fits every other field in the cases.
    const QString fitting = QString(c.field) == "AcCode" ? "1102" : "1";
    ASSERT_TRUE(rs->setValue(c.field, fitting));
    ASSERT_TRUE(rs->update()) << rs->lastError().text.toStdString();
    // Exactly one row has the fitting value: the row just added or edited.
    EXPECT_EQ(rowsText(*m_db, QString("SELECT Count(*) FROM GLF010 WHERE %1 = '%2';").arg(c.field, fitting)), "1");
}

// Every case runs on every engine.
INSTANTIATE_TEST_SUITE_P(Engines, FieldSize, testing::Combine(allEngines(), testing::ValuesIn(kCases)),
                         EngineCaseName());

}  // namespace
