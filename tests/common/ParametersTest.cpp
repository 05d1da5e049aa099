/*
 * Runs the parameter and setting helpers on every engine through PerEngine, using the gls() and
 * ais() databases the fixture gives. Those databases already hold template rows, such as the asset
 * account range and the amount decimal places. The Parameters tests drive xGetPar, xSavePar and
 * xDeletePar on the GLSPAR and AISPAR tables: trimming, table-name case, which database owns a
 * table, quotes kept as data, and fields that are not read keeping their caller's values. The
 * Settings tests drive xGetSetting and xSaveSetting on RoZorPar, including the per-user
 * SettingsSuffix and rollback when an update fails. The NumberFormats suite saves the
 * decimal-place options and checks what LoadNumberFormats puts in the session.
 */
#include "DbFixture.h"
#include "Answers.h"
#include "common/NumberFormats.h"
#include "common/Parameters.h"
#include "common/Session.h"
#include "core/MessageService.h"

#include <gtest/gtest.h>

namespace {

using commontest::Engine;
using testsupport::EngineCaseName;
using commontest::EngineTest;
using commontest::PerEngine;
using testsupport::rowsText;

class Parameters : public PerEngine {};

// Each output starts as "preset", so a test can tell a field xGetPar left alone from one it wrote.
struct Row {
    QString xBegin = QStringLiteral("preset");
    QString xEnd = QStringLiteral("preset");
    QString Note = QStringLiteral("preset");
};

// xGetPar writes through the row's fields as references, and the filled row is returned. A false
// return fails the test and shows both error texts. Passing a row lets the caller choose the
// starting values.
Row readRow(const QString& table, const QString& form, const QString& frame, const QString& label, Row row = {})
{
    dao::DbError err;
    EXPECT_TRUE(voz::xGetPar(table, form, frame, label, row.xBegin, row.xEnd, row.Note, &err))
        << err.text.toStdString() << " " << err.engineText.toStdString();
    return row;
}

TEST_P(Parameters, TemplateRowIsRead)
{
    // The keys include the inner spaces exactly as the template row holds them.
    const Row r = readRow(QStringLiteral("GLSPAR"), QStringLiteral("科目代號設定"), QStringLiteral("資    產    類"),
                          QStringLiteral("資    產    類"));
    EXPECT_EQ(r.xBegin, QStringLiteral("1"));
    EXPECT_EQ(r.xEnd, QStringLiteral("1"));
    EXPECT_EQ(r.Note, QStringLiteral("preset")) << "the template leaves Note null";
}

TEST_P(Parameters, MissingRowLeavesThePresetOutputs)
{
    const Row r = readRow(QStringLiteral("GLSPAR"), QStringLiteral("frmVOZ010S"), QStringLiteral("科目代號"),
                          QStringLiteral("科目代號"));
    EXPECT_EQ(r.xBegin, QStringLiteral("preset"));
    EXPECT_EQ(r.xEnd, QStringLiteral("preset"));
    EXPECT_EQ(r.Note, QStringLiteral("preset"));
    // A second read starting from empty strings shows that a missing row leaves whatever the
    // caller passed, not just "preset".
    Row blank;
    blank.xBegin = blank.xEnd = blank.Note = QString();
    const Row b = readRow(QStringLiteral("GLSPAR"), QStringLiteral("frmVOZ010S"), QStringLiteral("科目代號"),
                          QStringLiteral("科目代號"), blank);
    EXPECT_EQ(b.xBegin, QString());
}

TEST_P(Parameters, NullFieldKeepsItsPresetAndTheOthersAreRead)
{
    dao::DbError err;
    // Only xBegin is set and it carries a trailing space, so xEnd and Note are null in this row.
    ASSERT_TRUE(gls().execute(QStringLiteral("INSERT INTO GLSPAR (xForm, Frame, Label, xBegin) "
                                             "VALUES ('frmVOZ010S','分類代碼','分類代碼','A1 ');"),
                              dao::ExecOption::FailOnError, &err))
        << err.text.toStdString();
    const Row r = readRow(QStringLiteral("GLSPAR"), QStringLiteral("frmVOZ010S"), QStringLiteral("分類代碼"),
                          QStringLiteral("分類代碼"));
    // The trailing space is gone, so values are trimmed on read.
    EXPECT_EQ(r.xBegin, QStringLiteral("A1"));
    EXPECT_EQ(r.xEnd, QStringLiteral("preset"));
    EXPECT_EQ(r.Note, QStringLiteral("preset"));
}

TEST_P(Parameters, KeysAreTrimmedAndTheTableNameIgnoresCase)
{
    // A lower-case table name and padded form and label still find the template row.
    const Row r = readRow(QStringLiteral("glspar"), QStringLiteral(" 系統選項 "), QStringLiteral("小數點位數"),
                          QStringLiteral(" 金額 "));
    EXPECT_EQ(r.xBegin, QStringLiteral("2"));
}

TEST_P(Parameters, SavingTwiceLeavesOneRowWithTheSecondValues)
{
    const QString form = QStringLiteral("frmVOZ010S"), label = QStringLiteral("科目代號");
    dao::DbError err;
    ASSERT_TRUE(voz::xSavePar(QStringLiteral("GLSPAR"), form, label, label, QStringLiteral("1101"),
                              QStringLiteral("1199"), QString(), &err))
        << err.text.toStdString();
    // The table name differs in case, the form has a leading space and "2101 " has a trailing one.
    // The row keyed by form, frame and label is replaced, not added a second time.
    ASSERT_TRUE(voz::xSavePar(QStringLiteral("GlsPar"), QStringLiteral(" ") + form, label, label,
                              QStringLiteral("2101 "), QStringLiteral("O'Neil"), QStringLiteral("核准：　覆核："), &err))
        << err.text.toStdString() << " " << err.engineText.toStdString();
    // rowsText joins the columns with '|'. The single line shows one row holding the trimmed
    // value, the apostrophe and the full-width characters as saved.
    EXPECT_EQ(rowsText(gls(), QStringLiteral("SELECT xForm, xBegin, xEnd, [Note] FROM GLSPAR WHERE xForm='frmVOZ010S';")),
              QStringLiteral("frmVOZ010S|2101|O'Neil|核准：　覆核："));
    const Row r = readRow(QStringLiteral("GLSPAR"), form, label, label);
    EXPECT_EQ(r.xEnd, QStringLiteral("O'Neil"));
}

TEST_P(Parameters, QuotesInKeysAndValuesStayData)
{
    const QString form = QStringLiteral("it's"), frame = QStringLiteral("a' OR 'x'='x");
    dao::DbError err;
    // Quotes in the form, frame and value must be stored and matched as plain text.
    ASSERT_TRUE(voz::xSavePar(QStringLiteral("GLSPAR"), form, frame, frame, QStringLiteral("'; DELETE FROM GLSPAR; --"),
                              QString(), QString(), &err))
        << err.text.toStdString();
    EXPECT_EQ(readRow(QStringLiteral("GLSPAR"), form, frame, frame).xBegin, QStringLiteral("'; DELETE FROM GLSPAR; --"));
    // The other rows are untouched and a wider condition matched nothing else.
    EXPECT_EQ(readRow(QStringLiteral("GLSPAR"), QStringLiteral("系統選項"), QStringLiteral("小數點位數"),
                      QStringLiteral("金額"))
                  .xBegin,
              QStringLiteral("2"));
    // The same form with another frame and label finds no row, so the quoted frame did not match
    // more widely.
    EXPECT_EQ(readRow(QStringLiteral("GLSPAR"), form, QStringLiteral("other"), QStringLiteral("other")).xBegin,
              QStringLiteral("preset"));
}

// A table name with the "ais" prefix is saved in ais(), not gls().
TEST_P(Parameters, UmbrellaTableLivesInTheUmbrellaDatabase)
{
    dao::DbError err;
    ASSERT_TRUE(voz::xSavePar(QStringLiteral("aispar"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("g"),
                              QStringLiteral("v"), QString(), QString(), &err))
        << err.text.toStdString();
    EXPECT_EQ(rowsText(ais(), QStringLiteral("SELECT xBegin FROM AISPAR WHERE xForm='f';")), QStringLiteral("v"));
    EXPECT_EQ(rowsText(gls(), QStringLiteral("SELECT xBegin FROM GLSPAR WHERE xForm='f';")), QString());
}

TEST_P(Parameters, UnknownTableOrAbsentDatabaseIsAnError)
{
    Row r;
    dao::DbError err;
    EXPECT_FALSE(voz::xGetPar(QStringLiteral("XXXPAR"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"),
                              r.xBegin, r.xEnd, r.Note, &err));
    // An unknown table prefix is reported with this error number.
    EXPECT_EQ(err.number, 91);
    // Cleared so the next check sees only the number set by the second call.
    err.clear();
    // No inventory system in this session.
    EXPECT_FALSE(voz::xSavePar(QStringLiteral("ICSPAR"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"),
                               QStringLiteral("v"), QString(), QString(), &err));
    EXPECT_EQ(err.number, 91);
}

TEST_P(Parameters, DeleteRemovesEveryRowOfTheOwnerOnly)
{
    // Three rows for one form and one for another, so the delete can be shown to touch only its
    // own owner.
    for (const QString label : {QStringLiteral("科目代號"), QStringLiteral("科目名稱"), QStringLiteral("分類代碼")})
        ASSERT_TRUE(voz::xSavePar(QStringLiteral("GLSPAR"), QStringLiteral("frmVOZ010S"), label, label,
                                  QStringLiteral("x"), QString(), QString()));
    ASSERT_TRUE(voz::xSavePar(QStringLiteral("GLSPAR"), QStringLiteral("frmVOZ010T"), QStringLiteral("a"),
                              QStringLiteral("a"), QStringLiteral("kept"), QString(), QString()));
    dao::DbError err;
    // The owner name is padded and is trimmed before matching.
    ASSERT_TRUE(voz::xDeletePar(QStringLiteral(" frmVOZ010S "), &err)) << err.text.toStdString();
    EXPECT_EQ(rowsText(gls(), QStringLiteral("SELECT COUNT(*) FROM GLSPAR WHERE xForm='frmVOZ010S';")),
              QStringLiteral("0"));
    EXPECT_EQ(rowsText(gls(), QStringLiteral("SELECT xBegin FROM GLSPAR WHERE xForm='frmVOZ010T';")),
              QStringLiteral("kept"));
    // Deleting a form that has a quote in its name and no rows still succeeds.
    EXPECT_TRUE(voz::xDeletePar(QStringLiteral("it's")));
}

class Settings : public PerEngine {};

TEST_P(Settings, MissingSettingGivesTheDefaultAsText)
{
    // An integer default comes back as its text, and a text default comes back trimmed.
    EXPECT_EQ(voz::xGetSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcCodeColSize"), 0),
              QStringLiteral("0"));
    EXPECT_EQ(voz::xGetSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcCodeColSize"),
                               QStringLiteral(" 720 ")),
              QStringLiteral("720"));
}

TEST_P(Settings, SavedWidthIsReadBackAndSavedAgainInPlace)
{
    ASSERT_TRUE(voz::xSaveSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"),
                                  QStringLiteral("AcCodeColSize"), 1440));
    EXPECT_EQ(voz::xGetSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcCodeColSize"), 0),
              QStringLiteral("1440"));
    // The second save passes its value as text and pads the form name, yet it updates the same
    // row.
    ASSERT_TRUE(voz::xSaveSetting(QStringLiteral(" frmVOZ010G"), QStringLiteral("DBGrid1"),
                                  QStringLiteral("AcCodeColSize"), QStringLiteral("2000")));
    // A single row with the trimmed form name and the newer value.
    EXPECT_EQ(rowsText(ais(), QStringLiteral("SELECT FormName, PropertyValue FROM RoZorPar;")),
              QStringLiteral("frmVOZ010G|2000"));
    // No transaction may be left open after a save.
    EXPECT_FALSE(ais().inTransaction());
}

TEST_P(Settings, EachUserKeepsHisOwnWidths)
{
    voz::Session& s = voz::session();
    // SettingsSuffix picks whose row is read and written, so two users keep separate values under
    // the same keys.
    s.SettingsSuffix = QStringLiteral("_ann");
    ASSERT_TRUE(voz::xSaveSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcNameColSize"), 3000));
    s.SettingsSuffix = QStringLiteral("_bob");
    ASSERT_TRUE(voz::xSaveSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcNameColSize"), 1000));
    EXPECT_EQ(voz::xGetSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcNameColSize"), 0),
              QStringLiteral("1000"));
    s.SettingsSuffix = QStringLiteral("_ann");
    EXPECT_EQ(voz::xGetSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcNameColSize"), 0),
              QStringLiteral("3000"));
    s.SettingsSuffix.clear();
    // With no suffix neither user's row matches, so the default comes back.
    EXPECT_EQ(voz::xGetSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcNameColSize"), 0),
              QStringLiteral("0"));
}

TEST_P(Settings, QuoteInAValueIsStoredAsItIs)
{
    // Quotes in the keys and the value are stored and read back unchanged.
    ASSERT_TRUE(voz::xSaveSetting(QStringLiteral("frm'X"), QStringLiteral("o'b"), QStringLiteral("p"),
                                  QStringLiteral("it's")));
    EXPECT_EQ(voz::xGetSetting(QStringLiteral("frm'X"), QStringLiteral("o'b"), QStringLiteral("p"), QString()),
              QStringLiteral("it's"));
}

// Makes every later update of the settings table fail with an error that is
// not a refused row.
void breakSettingUpdates(dao::Database& db)
{
    dao::DbError err;
    // identifier() gives the table name in the form this engine needs.
    const QString table = db.identifier(QStringLiteral("RoZorPar"));
    if (db.isServer()) {
        // On the server the trigger calls a PL/pgSQL function that raises an exception.
        ASSERT_TRUE(db.execNative(QStringLiteral("CREATE FUNCTION voz_refuse() RETURNS trigger AS $$ BEGIN "
                                                 "RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"),
                                  {}, &err))
            << err.engineText.toStdString();
        ASSERT_TRUE(db.execNative(QStringLiteral("CREATE TRIGGER voz_refuse BEFORE UPDATE ON ") + table
                                      + QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION voz_refuse()"),
                                  {}, &err))
            << err.engineText.toStdString();
    } else {
        // On the other engine the trigger inserts into voz_missing, a table that does not exist,
        // so each update fails.
        ASSERT_TRUE(db.execNative(QStringLiteral("CREATE TRIGGER voz_refuse BEFORE UPDATE ON ") + table
                                      + QStringLiteral(" BEGIN INSERT INTO voz_missing VALUES (1); END"),
                                  {}, &err))
            << err.engineText.toStdString();
    }
}

TEST_P(Settings, FailedSaveIsRolledBackSilently)
{
    ASSERT_TRUE(voz::xSaveSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcCodeColSize"), 1440));
    breakSettingUpdates(ais());
    // Answers records any message box and answers it with Ok, so the test can check that none was
    // shown.
    testsupport::Answers answer(platform::MsgResult::Ok);
    EXPECT_FALSE(voz::xSaveSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"),
                                   QStringLiteral("AcCodeColSize"), 2000));
    // A new setting: its insert went in before the update failed, and is undone.
    EXPECT_FALSE(voz::xSaveSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"),
                                   QStringLiteral("AcNameColSize"), 3000));
    EXPECT_EQ(answer.asked.size(), 0);
    EXPECT_FALSE(ais().inTransaction());
    // Only the row saved before the trigger exists, with its first value; the failed insert left
    // nothing behind.
    EXPECT_EQ(rowsText(ais(), QStringLiteral("SELECT ObjectProperty, PropertyValue FROM RoZorPar;")),
              QStringLiteral("AcCodeColSize|1440"));
}

TEST_P(Settings, FailedReadIsReportedAndGivesEmpty)
{
    testsupport::Answers answer(platform::MsgResult::Ok);
    QList<platform::MsgRequest>& boxes = answer.asked;
    // Dropping the table makes the read itself fail.
    ASSERT_TRUE(ais().dropTable(QStringLiteral("RoZorPar")));
    // The failed read returns an empty string rather than the default 5.
    EXPECT_EQ(voz::xGetSetting(QStringLiteral("frmVOZ010G"), QStringLiteral("DBGrid1"), QStringLiteral("AcCodeColSize"), 5),
              QString());
    ASSERT_EQ(boxes.size(), 1);
    // The single message names the screen and the event, each line ending in a carriage return.
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("畫面代號：GLSFile\r事件名稱：xGetSetting\r")))
        << boxes[0].text.toStdString();
}

// amount, quantity, cost and price are the option texts to save; the rest are the session values
// expected after loading.
struct FormatCase {
    const char* name;
    QString amount, quantity, cost, price;
    bool ok;
    int amountDecimals;
    QString amountFormat, quantityFormat, costDecimals, costFormat, priceFormat;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class NumberFormats : public EngineTest<std::tuple<Engine, FormatCase>> {};

TEST_P(NumberFormats, ComeFromTheDecimalPlacesOptions)
{
    // The first tuple element picks the engine for EngineTest, and the second is the case.
    const FormatCase& c = std::get<1>(GetParam());
    const QString items[] = {QStringLiteral("金額"), QStringLiteral("數量"), QStringLiteral("成本"), QStringLiteral("單價")};
    const QString values[] = {c.amount, c.quantity, c.cost, c.price};
    // The four options are saved under the same form and frame as the template's decimal places
    // row, one label each.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(voz::xSavePar(QStringLiteral("GLSPAR"), QStringLiteral("系統選項"), QStringLiteral("小數點位數"),
                                  items[i], values[i], QString(), QString()));
    dao::DbError err;
    EXPECT_EQ(voz::LoadNumberFormats(&err), c.ok) << err.text.toStdString();
    const voz::Session& s = voz::session();
    // AmountDecimals is checked even when loading fails; the negative case expects -1, so the
    // value is stored before the error.
    EXPECT_EQ(s.AmountDecimals, c.amountDecimals);
    if (!c.ok) {
        EXPECT_EQ(err.number, 5);
        return;
    }
    EXPECT_EQ(s.AmountFormat, c.amountFormat);
    EXPECT_EQ(s.QuantityFormat, c.quantityFormat);
    EXPECT_EQ(s.CostDecimals, c.costDecimals);
    EXPECT_EQ(s.CostFormat, c.costFormat);
    EXPECT_EQ(s.PriceFormat, c.priceFormat);
}

// Text that is not a number, including blank text, gives two places. Ten places keeps
// AmountDecimals at 10, but the pattern stops at eight digits. Full-width digits count as their
// half-width values, while CostDecimals keeps the text as saved. 1e16 for quantity counts as no
// number, so quantity falls back to two places.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberFormats,
    ::testing::Combine(
        testsupport::allEngines(),
        ::testing::Values(
            FormatCase{"template", "2", "2", "2", "2", true, 2, "#,##0.00", "#,##0.00", "2", "#,##0.00", "#,##0.00"},
            FormatCase{"zero", "0", "0", "0", "0", true, 0, "#,##0", "#,##0", "0", "#,##0", "#,##0"},
            FormatCase{"notANumberGivesTwo", "兩位", "", "x", " ", true, 2, "#,##0.00", "#,##0.00", "2", "#,##0.00",
                       "#,##0.00"},
            FormatCase{"tenGivesEight", "10", "3", "10", "1", true, 10, "#,##0.00000000", "#,##0.000", "10",
                       "#,##0.00000000", "#,##0.0"},
            // A setting typed in full width reads as typed in half width; a figure past the bound is none.
            FormatCase{"fullWidthAndOversized", "３", "1e16", "１", "０", true, 3, "#,##0.000", "#,##0.00", "１",
                       "#,##0.0", "#,##0"},
            FormatCase{"negativeIsAnError", "-1", "2", "2", "2", false, -1, "", "", "", "", ""})),
    EngineCaseName{});

// Parameters and Settings run once per engine, named by EngineCaseName.
INSTANTIATE_TEST_SUITE_P(Engines, Parameters, testsupport::allEngines(), EngineCaseName{});
INSTANTIATE_TEST_SUITE_P(Engines, Settings, testsupport::allEngines(), EngineCaseName{});

}  // namespace
