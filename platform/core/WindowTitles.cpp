#include "WindowTitles.h"

namespace platform {
namespace {

const QChar kTagOpen(0x3010);      // 【
const QChar kScreenMark(0xFF0D);   // －

}  // namespace

QString ScreenWindowTitle(const QString& mainTitle, const QString& screen)
{
    if (screen.isEmpty())
        return mainTitle;
    const qsizetype tag = mainTitle.indexOf(kTagOpen);
    if (tag < 0)
        return mainTitle + kScreenMark + screen;
    return mainTitle.left(tag) + kScreenMark + screen + mainTitle.mid(tag);
}

bool TitleNamesWindow(const QString& title, const QString& sought)
{
    if (sought.isEmpty())
        return false;
    if (title == sought)
        return true;
    // Only a tagged title has screens: an untagged one names one window.
    const qsizetype tag = sought.indexOf(kTagOpen);
    if (tag <= 0)
        return false;
    const QString program = sought.left(tag);
    const QString tagText = sought.mid(tag);
    if (!title.startsWith(program + kScreenMark) || !title.endsWith(tagText))
        return false;
    const qsizetype screenLength = title.size() - program.size() - 1 - tagText.size();
    if (screenLength <= 0)
        return false;
    // The screen's name is one name: no tag of its own inside it.
    return !title.mid(program.size() + 1, screenLength).contains(kTagOpen);
}

}  // namespace platform
