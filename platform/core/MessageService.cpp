/*
 * Turns a style number into buttons, an icon and a default button, then answers either through an
 * installed answerer function or with a modal QMessageBox. The answerer is one function-local
 * static shared by show, setAnswerer, hasAnswerer and ScopedAnswerer, and no box appears while it
 * is set.
 */
#include "MessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {
namespace {

MessageService::Answerer& answerer()
{
    static MessageService::Answerer a;
    return a;
}

QMessageBox::StandardButton standardButton(MsgResult r)
{
    switch (r) {
    case MsgResult::Ok: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Closing the box without a button gives Cancel where there is one; a box
// without Cancel answers with the button a single Escape would take.
MsgResult escapeAnswer(const MsgStyle& s)
{
    if (s.buttons.contains(MsgResult::Cancel))
        return MsgResult::Cancel;
    if (s.buttons.size() == 1)
        return s.buttons.first();
    // For a Yes/No box with style 260 the default is No, so closing that box answers No.
    return s.defaultButton;
}

MsgResult realBox(const MsgRequest& request, QWidget* parent)
{
    if (!parent)
        parent = QApplication::activeWindow();
    // The box starts with NoButton, so only the buttons the style names are added below.
    QMessageBox box(boxIcon(request.parsed.icon), request.title, QString(), QMessageBox::NoButton, parent);
    QString text = request.text;
    // CRLF becomes one newline before lone carriage returns are converted, so a CRLF pair does not
    // turn into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // Standard buttons, so that the loaded translation gives their captions.
    for (MsgResult r : request.parsed.buttons)
        box.addButton(standardButton(r));
    box.setDefaultButton(standardButton(request.parsed.defaultButton));
    // The Escape button follows the same choice as escapeAnswer.
    if (request.parsed.buttons.contains(MsgResult::Cancel))
        box.setEscapeButton(standardButton(MsgResult::Cancel));
    else if (request.parsed.buttons.size() == 1)
        box.setEscapeButton(standardButton(request.parsed.buttons.first()));
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        return escapeAnswer(request.parsed);
    // The clicked button is mapped back to its answer, and a click that matches none falls back to
    // escapeAnswer.
    for (MsgResult r : request.parsed.buttons)
        if (box.button(standardButton(r)) == clicked)
            return r;
    return escapeAnswer(request.parsed);
}

}  // namespace

MsgStyle MsgStyle::fromValue(int style)
{
    MsgStyle s;
    // Only bits 0-2, 4-6 and 8-9 are read. Style 22 gives 6 for the buttons, which no case names,
    // so OK; it gives 16 for the icon, so Critical.
    switch (style & 0x7) {
    case 1: s.buttons = {MsgResult::Ok, MsgResult::Cancel}; break;
    case 2: s.buttons = {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore}; break;
    case 3: s.buttons = {MsgResult::Yes, MsgResult::No, MsgResult::Cancel}; break;
    case 4: s.buttons = {MsgResult::Yes, MsgResult::No}; break;
    case 5: s.buttons = {MsgResult::Retry, MsgResult::Cancel}; break;
    default: s.buttons = {MsgResult::Ok}; break;
    }
    switch (style & 0x70) {
    case 16: s.icon = MsgIcon::Critical; break;
    case 32: s.icon = MsgIcon::Question; break;
    case 48: s.icon = MsgIcon::Exclamation; break;
    case 64: s.icon = MsgIcon::Information; break;
    default: s.icon = MsgIcon::None; break;
    }
    // A default beyond the last button falls back to the first, as the old boxes did.
    const int index = (style & 0x300) >> 8;
    // Style 512 with OK alone gives index 2, past the single button, so the default is OK.
    s.defaultButton = index < s.buttons.size() ? s.buttons.at(index) : s.buttons.first();
    return s;
}

MsgResult MessageService::show(const QString& text, int style, const QString& title, QWidget* parent)
{
    MsgRequest request{style, title, text, MsgStyle::fromValue(style)};
    // The answerer sees the caller's text unchanged; only the real box normalises line breaks.
    if (answerer())
        return answerer()(request);
    return realBox(request, parent);
}

void MessageService::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

bool MessageService::hasAnswerer()
{
    return static_cast<bool>(answerer());
}

ScopedAnswerer::ScopedAnswerer(MessageService::Answerer a)
    : m_previous(std::move(answerer()))
{
    answerer() = std::move(a);
}

ScopedAnswerer::~ScopedAnswerer()
{
    answerer() = std::move(m_previous);
}

}  // namespace platform
