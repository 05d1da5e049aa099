/*
 * Tests the form caption, the frmGLSMsg wait box and the WaitMessage guard with real widgets. The
 * fixture resets the session before and after each test, because the tests write company fields
 * and ReturnForm into it. The paint test counts paint events and grabs the window from the screen,
 * to show that the text is drawn before any event loop runs. The WaitMessage tests check centring,
 * modality, that the box goes away when the guarding scope ends normally or by exception, and that
 * ReturnForm is set to "GLS" on leaving.
 */
#include "common/FormTitle.h"
#include "GuiApp.h"
#include "common/Session.h"
#include "common/WaitMessage.h"
#include "common/frmGLSMsg.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class Screens : public ::testing::Test, private testsupport::AppFirst {
protected:
    void SetUp() override { voz::resetSession(); }
    void TearDown() override { voz::resetSession(); }

    // Gathers the visible top-level wait boxes, so a test can tell whether one is still open.
    static QList<voz::frmGLSMsg*> openWaitScreens()
    {
        QList<voz::frmGLSMsg*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<voz::frmGLSMsg*>(w); m && m->isVisible())
                out << m;
        return out;
    }
};

TEST_F(Screens, CompanyTagIsAppendedToTheCaption)
{
    voz::Session& s = voz::session();
    s.UnifyNo = QStringLiteral("12345678");
    s.Account = QStringLiteral("01");
    s.CompanyName = QStringLiteral("大同商行");
    QWidget form;
    form.setWindowTitle(QStringLiteral("會計科目檔"));
    voz::SetFormTitle(&form);
    // The tag is the unify number, a dot and the account, then a space and the company name, all
    // in 【】 after the title.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("會計科目檔【12345678.01 大同商行】"));
}

TEST_F(Screens, WaitMessageIsPaintedBeforeTheWorkStarts)
{
    struct PaintCounter : QObject {
        int paints = 0;
        // Counts paint events and returns false, so the label still paints normally.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    voz::frmGLSMsg form;
    form.lblMsg()->installEventFilter(&counter);
    form.showMessage(QStringLiteral("資料庫處理中，請稍候...."));
    // No event loop ran since: the work would start here.
    EXPECT_TRUE(form.isVisible());
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(form.lblMsg()->text(), QStringLiteral("資料庫處理中，請稍候...."));
    EXPECT_EQ(form.lblMsg()->objectName(), QStringLiteral("lblMsg"));
    EXPECT_EQ(form.objectName(), QStringLiteral("frmGLSMsg"));
    // What reached the window itself holds the text, and a new text replaces it
    // at once: the work that follows runs no event loop.
    ASSERT_TRUE(form.windowHandle() && form.windowHandle()->isExposed());
    // Grabs the native window from the screen, so only what was really drawn is counted.
    auto shown = [&] { return QGuiApplication::primaryScreen()->grabWindow(form.winId()).toImage(); };
    // Pixels with a grey level below 96 count as ink; more than 100 of them means text was drawn.
    auto inked = [](const QImage& image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 96;
        return dark;
    };
    const QImage first = shown();
    EXPECT_GT(inked(first), 100) << "the box holds no text";
    form.showMessage(QStringLiteral("資料結構轉換中，請稍候...."));
    const QImage second = shown();
    EXPECT_GT(inked(second), 100);
    // The images differ, so the new text was drawn without an event loop running.
    EXPECT_NE(first, second);
    form.close();
}

TEST_F(Screens, WaitMessageIsCentredAndBlocksTheRest)
{
    voz::WaitMessage wait(QStringLiteral("資料結構轉換中，請稍候...."));
    voz::frmGLSMsg* form = wait.form();
    ASSERT_TRUE(form);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Allows one pixel of rounding between the box centre and the centre of the available screen
    // area.
    EXPECT_LE((form->frameGeometry().center() - screenCentre).manhattanLength(), 1);
    EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
    wait.setText(QStringLiteral("資料庫自動備份作業中，請稍候...."));
    EXPECT_EQ(form->lblMsg()->text(), QStringLiteral("資料庫自動備份作業中，請稍候...."));
}

TEST_F(Screens, WaitMessageClosesOnEveryWayOutAndMarksTheReturn)
{
    QPointer<voz::frmGLSMsg> seen;
    // The guard lives only inside this scope, so both a normal return and the exception end it.
    auto work = [&](bool fail) {
        voz::WaitMessage wait(QStringLiteral("其他系統相關資料更新中，請稍候．．．．．"));
        seen = wait.form();
        EXPECT_EQ(openWaitScreens().size(), 1);
        // ReturnForm stays empty while the box is open and is set only when the scope is left.
        EXPECT_EQ(voz::session().ReturnForm, QString());
        if (fail)
            throw std::runtime_error("work failed");
    };
    work(false);
    EXPECT_TRUE(openWaitScreens().isEmpty());
    // The QPointer is null, so the form was deleted, not just hidden.
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(voz::session().ReturnForm, QStringLiteral("GLS"));

    // Cleared so that the exception path must set ReturnForm again on its own.
    voz::session().ReturnForm.clear();
    EXPECT_THROW(work(true), std::runtime_error);
    EXPECT_TRUE(openWaitScreens().isEmpty());
    EXPECT_EQ(voz::session().ReturnForm, QStringLiteral("GLS"));
}

}  // namespace
