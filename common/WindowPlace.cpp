#include "WindowPlace.h"

#include "core/SettingsStore.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <algorithm>

namespace voz {
namespace {

const QString kApplication = QStringLiteral("RoZor");
const QString kSection = QStringLiteral("WindowPlace");
// How much of a window's top edge must be on a screen for the user to take hold of it.
constexpr int kGrip = 100;

// A window's place: where its frame stands, the size of what is inside it,
// and what the frame adds to that size (unknown for a window not yet shown).
struct Place {
    QPoint framePos;
    QSize size;
    QSize frameExtra;
    bool maximized = false;

    QString text() const
    {
        QStringList parts;
        for (int v : {framePos.x(), framePos.y(), size.width(), size.height(), frameExtra.width(), frameExtra.height()})
            parts << QString::number(v);
        if (maximized)
            parts << QStringLiteral("max");
        return parts.join(QLatin1Char(','));
    }
    static bool parse(const QString& text, Place* place)
    {
        const QStringList parts = text.split(QLatin1Char(','));
        QList<int> numbers;
        for (const QString& part : parts) {
            bool ok = false;
            const int v = part.trimmed().toInt(&ok);
            if (!ok)
                break;
            numbers << v;
        }
        if (numbers.size() < 4 || numbers[2] <= 0 || numbers[3] <= 0)
            return false;
        place->framePos = QPoint(numbers[0], numbers[1]);
        place->size = QSize(numbers[2], numbers[3]);
        if (numbers.size() >= 6 && numbers[4] >= 0 && numbers[5] >= 0)
            place->frameExtra = QSize(numbers[4], numbers[5]);
        place->maximized = parts.last().trimmed() == QLatin1String("max");
        return true;
    }
};

QList<QRect> availableScreens()
{
    QList<QRect> out;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        out << primary->availableGeometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            out << s->availableGeometry();
    return out;
}

// What the frame adds to a window's size; empty until the window has been shown.
QSize frameExtraOf(const QWidget* w)
{
    if (!w->testAttribute(Qt::WA_WState_Created))
        return {};
    const QSize extra = w->frameGeometry().size() - w->geometry().size();
    return extra.width() >= 0 && extra.height() >= 0 ? extra : QSize();
}

Place placeOf(const QWidget* w)
{
    Place p;
    p.maximized = w->isMaximized();
    // A maximized window keeps the place it goes back to.
    const QRect normal = p.maximized && w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
    p.framePos = normal.topLeft() - (w->geometry().topLeft() - w->pos());
    p.size = normal.size();
    p.frameExtra = frameExtraOf(w);
    return p;
}

void putAt(QWidget* w, const Place& p)
{
    // The frame as this window has it, or as it had it when the place was kept.
    QSize frameExtra = frameExtraOf(w);
    if (frameExtra.isEmpty())
        frameExtra = p.frameExtra;
    const QRect fitted = FitOnScreens(QRect(p.framePos, p.size + frameExtra), availableScreens());
    w->move(fitted.topLeft());
    w->resize(fitted.size() - frameExtra);
    // A window shown before keeps a native window that, moved to where it
    // stood already, is left for the window manager to place again.
    if (QWindow* native = w->windowHandle())
        native->setFramePosition(fitted.topLeft());
}

class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget* window, const QString& name) : QObject(window), m_window(window), m_name(name)
    {
        Place saved;
        if (Place::parse(platform::SettingsStore().get(kApplication, kSection, m_name), &saved)) {
            putAt(window, saved);
            if (saved.maximized)
                window->setWindowState(window->windowState() | Qt::WindowMaximized);
            m_putBack = true;
        }
        window->installEventFilter(this);
    }
    bool putBack() const { return m_putBack; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only what the program does: a minimized window keeps its place anyway.
        if (watched != m_window || event->spontaneous())
            return false;
        if (event->type() == QEvent::Hide) {
            m_hidden = placeOf(m_window);
            m_wasHidden = true;
            platform::SettingsStore().set(kApplication, kSection, m_name, m_hidden.text());
        } else if (event->type() == QEvent::Show && m_wasHidden) {
            // Shown again, a window manager would place it anew.
            m_wasHidden = false;
            if (!m_window->isMaximized())
                putAt(m_window, m_hidden);
        }
        return false;
    }

private:
    QWidget* m_window;
    QString m_name;
    Place m_hidden;
    bool m_wasHidden = false;
    bool m_putBack = false;
};

}  // namespace

QRect FitOnScreens(const QRect& saved, const QList<QRect>& screens)
{
    if (screens.isEmpty() || !saved.isValid())
        return saved;
    QRect target = screens.first();
    qint64 best = 0;
    for (const QRect& s : screens) {
        const QRect common = s.intersected(saved);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > best) {
            best = area;
            target = s;
        }
    }
    QRect r(saved.topLeft(), QSize(std::min(saved.width(), target.width()), std::min(saved.height(), target.height())));
    // Left where the user put it while its top edge can still be taken hold of.
    const int topInSight = std::min(r.right(), target.right()) - std::max(r.left(), target.left()) + 1;
    const bool reachable = r.top() >= target.top() && r.top() <= target.bottom() - kGrip
                           && topInSight >= std::min(kGrip, r.width());
    if (reachable && r.size() == saved.size())
        return r;
    r.moveLeft(std::clamp(r.left(), target.left(), target.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), target.top(), target.bottom() + 1 - r.height()));
    return r;
}

bool RememberWindowPlace(QWidget* window, const QString& name)
{
    if (!window || name.isEmpty())
        return false;
    return (new PlaceKeeper(window, name))->putBack();
}

}  // namespace voz
