/*
 * Turns key-sequence text into keystrokes for the key sender. xSendKeys upper-cases the text and
 * drops a few whole sequences. It sends a lone "+{TAB}" at once and hands the rest to parse, then
 * posts each keystroke in order.
 */
#include "SendKeys.h"

#include "core/KeySender.h"

#include <QHash>
#include <QList>

namespace voz {
namespace {

using platform::Keystroke;
using platform::KeySender;

Qt::Key namedKey(const QString& name)
{
    static const QHash<QString, Qt::Key> keys{
        {QStringLiteral("TAB"), Qt::Key_Tab},       {QStringLiteral("UP"), Qt::Key_Up},
        {QStringLiteral("DOWN"), Qt::Key_Down},     {QStringLiteral("LEFT"), Qt::Key_Left},
        {QStringLiteral("RIGHT"), Qt::Key_Right},   {QStringLiteral("HOME"), Qt::Key_Home},
        {QStringLiteral("END"), Qt::Key_End},       {QStringLiteral("ENTER"), Qt::Key_Return},
        {QStringLiteral("ESC"), Qt::Key_Escape},    {QStringLiteral("PGUP"), Qt::Key_PageUp},
        {QStringLiteral("PGDN"), Qt::Key_PageDown},
    };
    // Unknown names give Key_unknown, and parse drops that keystroke.
    return keys.value(name.toUpper(), Qt::Key_unknown);
}

// The keys of a sequence: each a run of modifiers (+ Shift, ^ Ctrl, % Alt)
// and a {NAME}. Anything this program never sends is dropped.
QList<Keystroke> parse(const QString& keys)
{
    QList<Keystroke> out;
    Qt::KeyboardModifiers mods;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar c = keys.at(i);
        if (c == QLatin1Char('+')) {
            mods |= Qt::ShiftModifier;
        } else if (c == QLatin1Char('^')) {
            mods |= Qt::ControlModifier;
        } else if (c == QLatin1Char('%')) {
            mods |= Qt::AltModifier;
        } else if (c == QLatin1Char('{')) {
            const qsizetype close = keys.indexOf(QLatin1Char('}'), i + 1);
            // An unclosed brace ends the parse, but keys read before it are still posted.
            if (close < 0)
                break;
            Keystroke k{namedKey(keys.mid(i + 1, close - i - 1)), mods};
            // Shift+Tab is its own key to the widgets.
            if (k.key == Qt::Key_Tab && (mods & Qt::ShiftModifier))
                k = Keystroke::backTab();
            if (k.key != Qt::Key_unknown)
                out << k;
            mods = {};
            i = close;
        } else if (c == QLatin1Char('~')) {
            // "~" stands for Enter and takes the pending modifiers.
            out << Keystroke{Qt::Key_Return, mods};
            mods = {};
        } else {
            // Any other character, a letter or a blank for instance, is not sent and cancels
            // pending modifiers. So "^A" sends nothing.
            mods = {};
        }
    }
    return out;
}

}  // namespace

void xSendKeys(const QString& keys)
{
    const QString k = keys.toUpper();
    // These are compared as whole strings. Inside a longer sequence, "{NUMLOCK}" is dropped only
    // because namedKey does not know it.
    if (k == QLatin1String("{NUMLOCK}") || k == QLatin1String("{BREAK}") || k == QLatin1String("^ ^ "))
        return;
    if (k == QLatin1String("+{TAB}")) {
        KeySender::sendNow(Keystroke::backTab());
        return;
    }
    for (const Keystroke& key : parse(k))
        KeySender::post(key);
}

}  // namespace voz
