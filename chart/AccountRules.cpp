/*
 * Maps raw account field values onto the ones the chart accepts, derives a new account's default
 * position from its code, spots bank classifications, and supplies the picker texts.
 */
#include "AccountRules.h"

#include "dao/SqlText.h"

namespace voz {

QString NormalizeAcType(const QString& type)
{
    static const QStringList valid = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5"),
                                      QStringLiteral("6")};
    // Any other value, including an empty one, becomes "1".
    return valid.contains(type) ? type : QStringLiteral("1");
}

QString NormalizeAcRML(const QString& position)
{
    if (position == QLatin1String("R") || position == QLatin1String("r"))
        return QStringLiteral("R");
    if (position == QLatin1String("L") || position == QLatin1String("l"))
        return QStringLiteral("L");
    // Empty or unknown positions, such as "x", become "M".
    return QStringLiteral("M");
}

QString DefaultAcRML(const QString& code)
{
    // Characters, not UTF-16 units: one outside the basic plane counts once.
    return dao::fieldLength(code) >= 5 ? QStringLiteral("R") : QStringLiteral("M");
}

bool IsBankClassification(const QString& acSort)
{
    // A code shorter than four characters, such as "111", never matches.
    return acSort.left(4) == QLatin1String("1112");
}

QStringList AcTypeItems()
{
    // Each text begins with the value it stands for, in the same order as the valid types.
    return {QStringLiteral("0    標        題"), QStringLiteral("1    一        般"), QStringLiteral("3    存貨盤存"),
            QStringLiteral("5    合        計"), QStringLiteral("6    總        計")};
}

QStringList AcRMLItems()
{
    return {QStringLiteral("R    小  計  欄"), QStringLiteral("M   合  計  欄"), QStringLiteral("L    總  計  欄")};
}

}  // namespace voz
