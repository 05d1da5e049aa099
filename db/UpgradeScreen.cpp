/*
 * Builds the UpgradeHooks through which the upgrade talks to the user. Without a window, or when
 * the running application is not a QApplication, only keepWaiting is set, and it gives up after a
 * fixed time. Otherwise the hooks share a wait message and a cancel dialog, which is made only
 * when waiting starts; closeWait destroys both together.
 */
#include "Upgrade.h"

#include "common/Session.h"
#include "common/WaitMessage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProgressDialog>

#include <memory>

namespace voz {

UpgradeHooks interactiveUpgradeHooks(bool window, int batchWaitMs)
{
    UpgradeHooks hooks;
    // A window asked for in an application that cannot show widgets still takes the timed path.
    if (!window || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Nobody is there to give up: the wait has an end of its own.
        auto deadline = std::make_shared<QDeadlineTimer>(QDeadlineTimer::Forever);
        hooks.keepWaiting = [deadline, batchWaitMs] {
            // The timer starts as Forever and is replaced on the first call, so the budget counts
            // from the first wait rather than from when the hooks were made; with 30000, calls
            // return false from 30 s after the first one.
            if (deadline->isForever())
                *deadline = QDeadlineTimer(batchWaitMs);
            return !deadline->hasExpired();
        };
        return hooks;
    }
    // Holding a unique_ptr behind a shared pointer lets every copied lambda see, create and reset
    // the same widget.
    auto wait = std::make_shared<std::unique_ptr<WaitMessage>>();
    auto ask = std::make_shared<std::unique_ptr<QProgressDialog>>();
    hooks.showWait = [wait](const QString& text) { *wait = std::make_unique<WaitMessage>(text); };
    // Between the steps: a wait message that went unpainted would stay a blank box.
    hooks.beforeStep = [wait](UpgradeStep, const QString&) {
        if (*wait)
            (*wait)->keepPainted();
        return true;
    };
    hooks.closeWait = [wait, ask] {
        ask->reset();
        wait->reset();
    };
    hooks.keepWaiting = [ask] {
        if (!*ask) {
            *ask = std::make_unique<QProgressDialog>(
                QStringLiteral("資料結構轉換中，請稍候....\n另一個程式正在使用這個資料庫，等它結束後才開始轉換。"),
                QStringLiteral("放棄"), 0, 0);
            (*ask)->setWindowTitle(session().ProgramTitle);
            (*ask)->setWindowModality(Qt::ApplicationModal);
            (*ask)->setMinimumDuration(0);
            (*ask)->show();
        }
        // Events are handled for up to 100 ms on each try, so the dialog paints and a click on its
        // button is seen before wasCanceled is read.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        return !(*ask)->wasCanceled();
    };
    return hooks;
}

}  // namespace voz
