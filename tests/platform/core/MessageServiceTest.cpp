/*
 * Tests MessageService, which turns a message-box style number into buttons, an icon and a default
 * button, then shows a box or hands the request to an answerer. The style decoding adds up its
 * parts: the low value picks the buttons, 16, 32, 48 or 64 the icon, and 256 or 512 the second or
 * third button as default. ScopedAnswerer puts a callback in place of the real box for its scope.
 * The real-box tests press buttons from a timer while show() waits.
 */
#include "GuiApp.h"
#include "core/MessageService.h"

#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

namespace {

using platform::MessageService;
using platform::MsgIcon;
using platform::MsgRequest;
using platform::MsgResult;
using platform::MsgStyle;
using platform::ScopedAnswerer;

struct StyleCase {
    const char* name;
    int style;
    QList<MsgResult> buttons;
    MsgIcon icon;
    MsgResult defaultButton;
};
void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

// Checks only MsgStyle::fromValue, so no box is shown.
class MessageStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(MessageStyles, StyleValueGivesButtonsIconAndDefault)
{
    const StyleCase& c = GetParam();
    const MsgStyle s = MsgStyle::fromValue(c.style);
    EXPECT_EQ(s.buttons, c.buttons);
    EXPECT_EQ(s.icon, c.icon);
    EXPECT_EQ(s.defaultButton, c.defaultButton);
}

const QList<MsgResult> kOk{MsgResult::Ok};
const QList<MsgResult> kYesNo{MsgResult::Yes, MsgResult::No};

// 308 is 4 + 48 + 256: Yes/No, the exclamation icon and the second button as default, which is No.
// In 22, which is 16 + 6, the button part 6 is not among the listed sets and gives a single Ok. A
// second default on a one-button style falls back to Ok.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageStyles,
    ::testing::Values(
        StyleCase{"plain", 0, kOk, MsgIcon::None, MsgResult::Ok},
        StyleCase{"critical", 16, kOk, MsgIcon::Critical, MsgResult::Ok},
        StyleCase{"stopMessage22", 22, kOk, MsgIcon::Critical, MsgResult::Ok},
        StyleCase{"exclamation", 48, kOk, MsgIcon::Exclamation, MsgResult::Ok},
        StyleCase{"information", 64, kOk, MsgIcon::Information, MsgResult::Ok},
        StyleCase{"questionYesNo", 36, kYesNo, MsgIcon::Question, MsgResult::Yes},
        StyleCase{"questionYesNoDefaultNo", 292, kYesNo, MsgIcon::Question, MsgResult::No},
        StyleCase{"exclamationYesNoDefaultNo", 308, kYesNo, MsgIcon::Exclamation, MsgResult::No},
        StyleCase{"okCancel", 1, QList<MsgResult>{MsgResult::Ok, MsgResult::Cancel}, MsgIcon::None, MsgResult::Ok},
        StyleCase{"abortRetryIgnoreThird", 2 + 512,
                  QList<MsgResult>{MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore}, MsgIcon::None,
                  MsgResult::Ignore},
        StyleCase{"yesNoCancelSecond", 3 + 256,
                  QList<MsgResult>{MsgResult::Yes, MsgResult::No, MsgResult::Cancel}, MsgIcon::None, MsgResult::No},
        StyleCase{"retryCancel", 5 + 16, QList<MsgResult>{MsgResult::Retry, MsgResult::Cancel}, MsgIcon::Critical,
                  MsgResult::Retry},
        StyleCase{"secondDefaultOnOneButtonFallsBack", 256, kOk, MsgIcon::None, MsgResult::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

// 4 + 32 + 256 is 292: the answerer gets the raw style and its decoded form, and its answer is
// what show() returns.
TEST(MessageService, AnswererSeesTheRequestAndGivesTheAnswer)
{
    QList<MsgRequest> seen;
    ScopedAnswerer answer([&](const MsgRequest& r) {
        seen << r;
        return MsgResult::No;
    });
    const QString text = QStringLiteral("是否確定要將會計科目：1101 改為 1102？");
    EXPECT_EQ(MessageService::show(text, 4 + 32 + 256, QStringLiteral("會計科目檔")), MsgResult::No);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, text);
    EXPECT_EQ(seen[0].title, QStringLiteral("會計科目檔"));
    EXPECT_EQ(seen[0].style, 292);
    EXPECT_EQ(seen[0].parsed.defaultButton, MsgResult::No);
}

// The innermost answerer is used, and leaving each scope restores the one before it, until none is
// left.
TEST(MessageService, ScopedAnswerersNestAndRestore)
{
    EXPECT_FALSE(MessageService::hasAnswerer());
    {
        ScopedAnswerer outer([](const MsgRequest&) { return MsgResult::Yes; });
        {
            ScopedAnswerer inner([](const MsgRequest&) { return MsgResult::Cancel; });
            EXPECT_EQ(MessageService::show(QStringLiteral("x"), 3, QString()), MsgResult::Cancel);
        }
        EXPECT_EQ(MessageService::show(QStringLiteral("x"), 4, QString()), MsgResult::Yes);
    }
    EXPECT_FALSE(MessageService::hasAnswerer());
}

// Drives the real box: waits for it to be the modal widget, hands it to
// `act`, which inspects it and presses something.
void whenBoxAppears(std::function<void(QMessageBox*)> act)
{
    auto* timer = new QTimer;
    // show() blocks in the box's modal loop, so this 20 ms timer keeps polling from inside that
    // loop. It stops and deletes itself once the box is found.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start(20);
}

TEST(MessageServiceRealBox, QuestionDefaultsToNoAndReturnsTheButtonPressed)
{
    testsupport::guiApp();
    ASSERT_FALSE(MessageService::hasAnswerer());
    QString shownText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool defaultIsNo = false;
    whenBoxAppears([&](QMessageBox* box) {
        shownText = box->text();
        icon = box->icon();
        defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
        box->button(QMessageBox::Yes)->click();
    });
    // The \r in the text is shown as a line break, as checked below.
    const MsgResult r = MessageService::show(QStringLiteral("第一行\r第二行"), 4 + 32 + 256, QStringLiteral("會計科目檔"));
    EXPECT_EQ(r, MsgResult::Yes);
    EXPECT_TRUE(defaultIsNo);
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(shownText, QStringLiteral("第一行\n第二行"));
}

TEST(MessageServiceRealBox, StopMessageHasOneOkButtonAndEscapeAnswersIt)
{
    testsupport::guiApp();
    int buttons = -1;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    whenBoxAppears([&](QMessageBox* box) {
        buttons = static_cast<int>(box->buttons().size());
        icon = box->icon();
        format = box->textFormat();
        // Rejecting works like pressing Escape, and on the single-button box it answers Ok.
        box->reject();
    });
    EXPECT_EQ(MessageService::show(QStringLiteral("<b>不是格式</b>"), 22, QStringLiteral("t")), MsgResult::Ok);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(icon, QMessageBox::Critical);
    // A message is shown as written, never read as markup.
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(MessageServiceRealBox, ButtonsFollowTheLoadedTranslation)
{
    testsupport::guiApp();
    QTranslator translator;
    // Skipped when Qt's translation file is not installed, since the button texts depend on it.
    if (!translator.load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        GTEST_SKIP() << "Qt's Traditional-Chinese translation is not installed";
    QCoreApplication::installTranslator(&translator);
    QString yes, no;
    whenBoxAppears([&](QMessageBox* box) {
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MessageService::show(QStringLiteral("刪除？"), 4 + 32 + 256, QStringLiteral("t")), MsgResult::No);
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(yes, QStringLiteral("是(&Y)"));
    EXPECT_EQ(no, QStringLiteral("否(&N)"));
}

}  // namespace
