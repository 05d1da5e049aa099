/*
 * Finds and closes other programs' top-level windows through an XCB connection opened in the
 * constructor; built without XCB, every call reports no connection, nothing found or false. The
 * private part interns the needed atoms once, lists client windows from _NET_CLIENT_LIST or by
 * walking the window tree, reads their titles and matches them with TitleNamesWindow. find leaves
 * out windows whose _NET_WM_PID is this process, and askToClose raises and activates a window
 * before sending it WM_DELETE_WINDOW.
 */
#include "X11Windows.h"

#include "WindowTitles.h"

#include <QCoreApplication>

#ifdef VOZ_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace platform {

#ifdef VOZ_HAVE_XCB

namespace {

// Owns an XCB reply, which must be released with free, and frees it on scope exit; a null pointer
// means the request failed.
template <typename T>
struct Reply {
    T* p = nullptr;
    explicit Reply(T* r) : p(r) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

}  // namespace

struct X11Windows::Private {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    // Interned by the constructor; each stays XCB_ATOM_NONE when interning fails.
    xcb_atom_t netWmName = 0, utf8String = 0, wmProtocols = 0, wmDeleteWindow = 0, netWmPid = 0,
               netClientList = 0, netActiveWindow = 0, wmState = 0;

    // only_if_exists is 0, so the server creates the atom if it is missing; each call is a
    // blocking round trip.
    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The raw bytes of a property, with its type and format.
    QByteArray property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, xcb_atom_t* gotType = nullptr,
                        uint8_t* format = nullptr)
    {
        // The length is counted in 32-bit units, so at most 65536 × 4 = 262144 bytes come back; a
        // missing property has type NONE and yields a null QByteArray, which callers test with
        // isNull.
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1 << 16), nullptr));
        if (!r || r->type == XCB_ATOM_NONE)
            return {};
        if (gotType)
            *gotType = r->type;
        if (format)
            *format = r->format;
        const int length = xcb_get_property_value_length(r.p);
        return QByteArray(static_cast<const char*>(xcb_get_property_value(r.p)), length);
    }

    QList<quint32> cardinals(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
    {
        const QByteArray raw = property(w, prop, type);
        QList<quint32> out;
        // Each 4 bytes become one value in client byte order; trailing bytes that do not fill a
        // value are dropped, so 10 bytes give 2 values.
        for (int i = 0; i + 4 <= raw.size(); i += 4) {
            quint32 v;
            std::memcpy(&v, raw.constData() + i, 4);
            out << v;
        }
        return out;
    }

    bool viewable(xcb_window_t w)
    {
        Reply<xcb_get_window_attributes_reply_t> r(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    bool hasWmState(xcb_window_t w) { return !property(w, wmState, XCB_ATOM_ANY).isNull(); }

    QList<xcb_window_t> children(xcb_window_t w)
    {
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        QList<xcb_window_t> out;
        if (!r)
            return out;
        const xcb_window_t* kids = xcb_query_tree_children(r.p);
        for (int i = 0; i < xcb_query_tree_children_length(r.p); ++i)
            out << kids[i];
        return out;
    }

    // The client windows: the window manager's list when one runs; else the
    // windows carrying WM_STATE under the frames; else, with no window manager
    // at all, the viewable children of the root themselves.
    QList<xcb_window_t> clients()
    {
        QList<xcb_window_t> out;
        for (quint32 w : cardinals(root, netClientList, XCB_ATOM_WINDOW))
            out << w;
        if (!out.isEmpty())
            return out;
        // With no list, a viewable top-level carrying WM_STATE is a client itself; otherwise its
        // direct children carrying WM_STATE are, and one with none is listed as it stands.
        for (xcb_window_t top : children(root)) {
            if (!viewable(top))
                continue;
            if (hasWmState(top)) {
                out << top;
                continue;
            }
            bool framed = false;
            for (xcb_window_t inner : children(top)) {
                if (hasWmState(inner)) {
                    out << inner;
                    framed = true;
                }
            }
            if (!framed)
                out << top;
        }
        return out;
    }

    QString title(xcb_window_t w)
    {
        // Tries _NET_WM_NAME as UTF8_STRING first, then WM_NAME of any type, decoded as UTF-8 only
        // when its type is UTF8_STRING and as Latin-1 otherwise.
        QByteArray raw = property(w, netWmName, utf8String);
        if (!raw.isNull())
            return QString::fromUtf8(raw);
        xcb_atom_t type = XCB_ATOM_NONE;
        raw = property(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, &type);
        if (raw.isNull())
            return {};
        return type == utf8String ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
    }
};

X11Windows::X11Windows(const QString& display)
    : d(std::make_unique<Private>())
{
    const QByteArray name = display.toLocal8Bit();
    int screenNumber = 0;
    // An empty name passes null, so xcb uses $DISPLAY; screenNumber receives the screen that the
    // name selects.
    d->c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    // xcb_connect returns a connection object even when it fails, so it is freed here and c is
    // left null, which every method checks.
    if (xcb_connection_has_error(d->c)) {
        xcb_disconnect(d->c);
        d->c = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d->c));
    // Advances to the selected screen, stopping early when fewer screens remain.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    d->root = it.data->root;
    d->netWmName = d->atom("_NET_WM_NAME");
    d->utf8String = d->atom("UTF8_STRING");
    d->wmProtocols = d->atom("WM_PROTOCOLS");
    d->wmDeleteWindow = d->atom("WM_DELETE_WINDOW");
    d->netWmPid = d->atom("_NET_WM_PID");
    d->netClientList = d->atom("_NET_CLIENT_LIST");
    d->netActiveWindow = d->atom("_NET_ACTIVE_WINDOW");
    d->wmState = d->atom("WM_STATE");
}

X11Windows::~X11Windows()
{
    if (d->c)
        xcb_disconnect(d->c);
}

bool X11Windows::isConnected() const
{
    return d->c != nullptr;
}

QList<quint32> X11Windows::find(const QString& title)
{
    QList<quint32> out;
    if (!d->c)
        return out;
    const quint32 self = static_cast<quint32>(QCoreApplication::applicationPid());
    for (xcb_window_t w : d->clients()) {
        if (!TitleNamesWindow(d->title(w), title))
            continue;
        const QList<quint32> pid = d->cardinals(w, d->netWmPid, XCB_ATOM_CARDINAL);
        // A window without _NET_WM_PID is kept, since it cannot be shown to be this process's.
        if (!pid.isEmpty() && pid.first() == self)
            continue;
        out << w;
    }
    return out;
}

QString X11Windows::title(quint32 window)
{
    return d->c ? d->title(window) : QString();
}

bool X11Windows::askToClose(quint32 window)
{
    if (!d->c)
        return false;
    // A window that does not list WM_DELETE_WINDOW in WM_PROTOCOLS is sent nothing and false comes
    // back.
    if (!d->cardinals(window, d->wmProtocols, XCB_ATOM_ATOM).contains(d->wmDeleteWindow))
        return false;

    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(d->c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);

    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    // A non-empty _NET_CLIENT_LIST is taken as the sign that a window manager is running.
    if (!d->cardinals(d->root, d->netClientList, XCB_ATOM_WINDOW).isEmpty()) {
        // With a window manager, activation is asked of it (source: a pager).
        ev.window = window;
        ev.type = d->netActiveWindow;
        ev.data.data32[0] = 2;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(d->c, 0, d->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        // The same event is reused for the delete request, so its data is cleared and its header
        // set again.
        std::memset(&ev.data, 0, sizeof ev.data);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
    }
    ev.window = window;
    ev.type = d->wmProtocols;
    ev.data.data32[0] = d->wmDeleteWindow;
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the window itself with an empty mask, which reaches the client that created it; the
    // flush sends all queued requests, since none waits for a reply.
    xcb_send_event(d->c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(d->c);
    // True means the requests were sent, not that the window closed.
    return true;
}

#else  // no X client library: only this process's windows are reachable

struct X11Windows::Private {};

X11Windows::X11Windows(const QString&) : d(std::make_unique<Private>()) {}
X11Windows::~X11Windows() = default;
bool X11Windows::isConnected() const { return false; }
QList<quint32> X11Windows::find(const QString&) { return {}; }
QString X11Windows::title(quint32) { return {}; }
bool X11Windows::askToClose(quint32) { return false; }

#endif

}  // namespace platform
