// The suite's window titles: a program's main title with the company tag, its
// other screens named before the tag, and which titles a search names.

#include "core/WindowTitles.h"

#include <gtest/gtest.h>

namespace {

using platform::ScreenWindowTitle;
using platform::TitleNamesWindow;

const QString kMain = QStringLiteral("會計科目檔【12345678.01 大同商行】");

TEST(WindowTitles, AScreensNameGoesBeforeTheCompanyTag)
{
    struct Case {
        QString main, screen, expected;
    };
    const Case cases[] = {
        {kMain, QStringLiteral("表單輸入"), QStringLiteral("會計科目檔－表單輸入【12345678.01 大同商行】")},
        {kMain, QString(), kMain},
        {QStringLiteral("系統參數檔"), QStringLiteral("列印預覽"), QStringLiteral("系統參數檔－列印預覽")},
        // A company name with a tag mark of its own keeps it: the first mark opens the tag.
        {QStringLiteral("會計科目檔【A.01 【舊】商行】"), QStringLiteral("刪除範圍"),
         QStringLiteral("會計科目檔－刪除範圍【A.01 【舊】商行】")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenWindowTitle(c.main, c.screen), c.expected) << c.main.toStdString() << " + " << c.screen.toStdString();
}

TEST(WindowTitles, ASearchNamesTheMainWindowAndItsScreensOnly)
{
    struct Case {
        const char* name;
        QString title;
        QString sought;
        bool named;
    };
    const Case cases[] = {
        {"main", kMain, kMain, true},
        {"screen", QStringLiteral("會計科目檔－表單輸入【12345678.01 大同商行】"), kMain, true},
        {"screenOfAnotherCompany", QStringLiteral("會計科目檔－表單輸入【12345678.02 大同商行】"), kMain, false},
        {"screenOfAnotherProgram", QStringLiteral("傳票檔－表單輸入【12345678.01 大同商行】"), kMain, false},
        {"programWhoseNameEndsTheSame", QStringLiteral("副會計科目檔【12345678.01 大同商行】"), kMain, false},
        {"screenWithoutName", QStringLiteral("會計科目檔－【12345678.01 大同商行】"), kMain, false},
        {"screenNameHoldingATag", QStringLiteral("會計科目檔－x【y】【12345678.01 大同商行】"), kMain, false},
        {"mainWithABlankMore", kMain + QStringLiteral(" "), kMain, false},
        {"untaggedSoughtNamesOnlyItself", QStringLiteral("系統參數檔－列印預覽"), QStringLiteral("系統參數檔"), false},
        {"untaggedExact", QStringLiteral("系統參數檔"), QStringLiteral("系統參數檔"), true},
        {"emptySoughtNamesNothing", QString(), QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TitleNamesWindow(c.title, c.sought), c.named) << c.name;
}

}  // namespace
