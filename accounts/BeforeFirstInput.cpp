/*
 * Holds one piece of work behind an application-wide event filter: the first key press, shortcut
 * check, mouse press, double click or wheel turn runs it, as does a direct run(). cancel() drops
 * the work and removes the filter.
 */
#include "BeforeFirstInput.h"

#include <QCoreApplication>
#include <QEvent>

namespace voz {

BeforeFirstInput::BeforeFirstInput(std::function<void()> work, QObject* parent) : QObject(parent), m_work(std::move(work))
{
    QCoreApplication::instance()->installEventFilter(this);
}

BeforeFirstInput::~BeforeFirstInput()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void BeforeFirstInput::run()
{
    if (!m_work)
        return;
    // Taken first: the work may run an event loop of its own (a message box).
    const std::function<void()> work = std::move(m_work);
    cancel();
    work();
}

void BeforeFirstInput::cancel()
{
    m_work = nullptr;
    QCoreApplication::instance()->removeEventFilter(this);
}

bool BeforeFirstInput::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        run();
        break;
    default:
        break;
    }
    // The event is never consumed, so it still reaches its target after the work.
    return QObject::eventFilter(watched, event);
}

}  // namespace voz
