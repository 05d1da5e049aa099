#include "MnemonicGuard.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace forms {
namespace {

class MnemonicGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A mnemonic that matched was taken as a shortcut before any key press
        // was sent; what arrives here matched nothing.
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers m = key->modifiers();
            if ((m & Qt::AltModifier) && !(m & Qt::ControlModifier) && !key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void guardMnemonics()
{
    static MnemonicGuard* guard = nullptr;
    if (guard || !QCoreApplication::instance())
        return;
    guard = new MnemonicGuard(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(guard);
}

}  // namespace forms
