#include "KeySender.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <deque>

namespace platform {
namespace {

const QEvent::Type kDeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Holds the queue; one posted event per key lets each key wait for its own
// turn of the event loop, behind everything the handler posted before it.
class KeyQueue : public QObject {
public:
    std::deque<Keystroke> keys;

    bool event(QEvent* e) override
    {
        if (e->type() != kDeliverEvent)
            return QObject::event(e);
        deliverOne();
        return true;
    }

    void deliverOne()
    {
        if (keys.empty())
            return;
        const Keystroke k = keys.front();
        keys.pop_front();
        deliver(k);
    }

    static void deliver(Keystroke k)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        if (!target)
            return;
        QPointer<QWidget> guard(target);
        const QString text = k.key == Qt::Key_Tab ? QStringLiteral("\t") : QString();
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, text);
        QApplication::sendEvent(target, &press);
        // The press may have moved the focus or closed the widget: the
        // release goes where the press went, if that still exists.
        if (guard) {
            QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, text);
            QApplication::sendEvent(guard, &release);
        }
    }
};

KeyQueue* queue()
{
    static QPointer<KeyQueue> q;
    if (!q && QCoreApplication::instance()) {
        q = new KeyQueue;
        q->setParent(QCoreApplication::instance());
    }
    return q;
}

}  // namespace

void KeySender::post(Keystroke key)
{
    KeyQueue* q = queue();
    if (!q)
        return;
    q->keys.push_back(key);
    QCoreApplication::postEvent(q, new QEvent(kDeliverEvent));
}

void KeySender::sendNow(Keystroke key)
{
    KeyQueue* q = queue();
    if (!q)
        return;
    while (!q->keys.empty())
        q->deliverOne();
    KeyQueue::deliver(key);
}

int KeySender::pending()
{
    KeyQueue* q = queue();
    return q ? static_cast<int>(q->keys.size()) : 0;
}

}  // namespace platform
