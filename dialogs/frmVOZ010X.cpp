#include "frmVOZ010X.h"

#include "chart/AccountRange.h"
#include "common/FormTitle.h"
#include "common/PickerLists.h"
#include "common/Session.h"
#include "core/MessageService.h"
#include "dao/Database.h"

#include <QLineEdit>

namespace dialogs {

frmVOZ010X::frmVOZ010X(QWidget* parent)
    : RangeDialog(QStringLiteral("frmVOZ010X"), voz::ScreenTitle(QStringLiteral("刪除範圍")), QStringLiteral("VOZ010X"),
                  parent)
{
    forms::DataControl* codes = addAccountRows();
    addButtons();

    voz::SetDBData(codes);
    voz::SetDBList(codes, QStringLiteral("GLF010"), QString());
    reloadPickers();
}

frmVOZ010X::~frmVOZ010X() = default;

void frmVOZ010X::cmdOKClick()
{
    voz::Session& s = voz::session();
    const voz::AccountRange range{txtList(0)->text(), txtList(1)->text(), txtList(2)->text()};
    if (range.blank() || !s.GlsDatabase) {
        accept();
        return;
    }
    auto failed = [&](const dao::DbError& e) {
        platform::MessageService::show(QStringLiteral("%1\n%2").arg(e.number).arg(e.text), 16, s.ProgramTitle, this);
    };
    dao::DbError e;
    voz::RangeCount count;
    if (!voz::CountAccountRange(*s.GlsDatabase, range, &count, &e)) {
        failed(e);
        return;
    }
    // A typo must not take a class away unseen: the user sees the count and may keep
    // the range to mend it.
    if (count.accounts == 0) {
        platform::MessageService::show(QStringLiteral("沒有符合範圍的科目，未刪除任何科目。"), 64, s.ProgramTitle, this);
        txtList(0)->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString question = QStringLiteral("將刪除 %1 個科目（其中 %2 個已有交易資料，將保留），是否確定？")
                                 .arg(count.accounts)
                                 .arg(count.used);
    if (platform::MessageService::show(question, 4 + 32 + 256, s.ProgramTitle, this) != platform::MsgResult::Yes) {
        txtList(0)->setFocus(Qt::OtherFocusReason);
        return;
    }
    voz::RangeDeletion done;
    if (!voz::DeleteAccountRange(*s.GlsDatabase, range, &done, &e)) {
        failed(e);
        accept();
        return;
    }
    const QString told = done.kept == 0
                             ? QStringLiteral("已刪除 %1 個科目。").arg(done.deleted)
                             : QStringLiteral("已刪除 %1 個科目，保留 %2 個已有交易資料的科目。").arg(done.deleted).arg(done.kept);
    platform::MessageService::show(told, 64, s.ProgramTitle, this);
    accept();
}

void ShowRangeDelete(QWidget* grid)
{
    frmVOZ010X dialog(grid);
    dialog.exec();
    // The dialog closes right after the box that told what it deleted; the
    // window manager then focuses nothing, and the grid's keys would go nowhere.
    if (grid) {
        grid->window()->activateWindow();
        grid->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace dialogs
