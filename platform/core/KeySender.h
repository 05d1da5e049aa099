#pragma once

#include <Qt>

namespace platform {

// A navigation key the screens send themselves.
struct Keystroke {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;

    static Keystroke tab() { return {Qt::Key_Tab, Qt::NoModifier}; }
    static Keystroke backTab() { return {Qt::Key_Backtab, Qt::ShiftModifier}; }
    static Keystroke up() { return {Qt::Key_Up, Qt::NoModifier}; }
    static Keystroke down() { return {Qt::Key_Down, Qt::NoModifier}; }
    static Keystroke left() { return {Qt::Key_Left, Qt::NoModifier}; }
    static Keystroke right() { return {Qt::Key_Right, Qt::NoModifier}; }
    static Keystroke home() { return {Qt::Key_Home, Qt::NoModifier}; }
    static Keystroke altDown() { return {Qt::Key_Down, Qt::AltModifier}; }
};

// Synthetic keystrokes, as press and release, to whatever widget has the focus
// when they are delivered, like keys typed by the user.
class KeySender {
public:
    // Queued: acts after the calling handler returns, in the order posted, so
    // a key that moves the focus sends the next one to the new focus widget.
    static void post(Keystroke key);

    // Acts before returning; keys still queued are delivered first, so the
    // order of all keys sent stays the order they were sent in.
    static void sendNow(Keystroke key);

    // Keys posted and not yet delivered.
    static int pending();
};

}  // namespace platform
