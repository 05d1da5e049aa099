/*
 * Tests WindowFinder and X11Windows, which find windows by exact title and ask them to close. The
 * tests on the program's own windows use Qt widgets that the fixture keeps alive until the test
 * ends; each widget counts close events and can refuse them. When built with xcb, a private Xvfb
 * server hosts windows on a separate connection. That connection's own thread answers
 * WM_DELETE_WINDOW like another program would. This lets the finder's X11 path be checked for
 * title encodings, mapping, process id, the close protocol and the window manager's client list.
 */
#include "GuiApp.h"
#include "core/WindowFinder.h"

#include <QCloseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <vector>

namespace {

using platform::WindowFinder;

// A top-level widget that counts close events and, when refuse is set, ignores them so it stays
// open.
class Window : public QWidget {
public:
    explicit Window(const QString& title, bool refuse = false) : m_refuse(refuse) { setWindowTitle(title); }
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closeRequests;
        // Ignoring the event is what keeps the window shown. The counter still rises, so tests can
        // count how often the window was asked.
        if (m_refuse)
            e->ignore();
    }

private:
    bool m_refuse;
};

// The title every test searches for. The other titles differ by a trailing blank or by wording, to
// show that only exact matches count.
const QString kTitle = QStringLiteral("傳票檔【12345678.01 大同商行】");

class OwnWindows : public ::testing::Test {
protected:
    // Makes sure a Qt application exists before any widget is created.
    void SetUp() override { testsupport::guiApp(); }
    // Creates a window held in windows so it lives until the test ends. Passing show=false leaves
    // it hidden, which ownWindows must skip.
    Window* make(const QString& title, bool refuse = false, bool show = true)
    {
        windows.push_back(std::make_unique<Window>(title, refuse));
        if (show)
            windows.back()->show();
        return windows.back().get();
    }
    std::vector<std::unique_ptr<Window>> windows;
};

TEST_F(OwnWindows, OnlyVisibleWindowsWithExactlyThatTitleAreFound)
{
    Window* a = make(kTitle);
    Window* b = make(kTitle);
    // The hidden, trailing-blank and shorter titles are the three near misses, so exactly a and b
    // must come back.
    make(kTitle, false, false);
    make(kTitle + QStringLiteral(" "));
    make(QStringLiteral("傳票檔"));
    const QList<QWidget*> found = WindowFinder::ownWindows(kTitle);
    EXPECT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(a));
    EXPECT_TRUE(found.contains(b));
}

TEST_F(OwnWindows, CloseAllClosesThemAndLeavesTheOthers)
{
    Window* a = make(kTitle);
    Window* b = make(kTitle);
    Window* other = make(QStringLiteral("會計科目檔【12345678.01 大同商行】"));
    WindowFinder finder;
    EXPECT_EQ(finder.count(kTitle), 2);
    // closeAll reports true once no window with the title is left, and the window with the other
    // title gets no close event at all.
    EXPECT_TRUE(finder.closeAll(kTitle, 5, 10));
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(other->closeRequests, 0);
    EXPECT_EQ(finder.count(kTitle), 0);
}

TEST_F(OwnWindows, AWindowThatRefusesIsAskedABoundedNumberOfTimes)
{
    Window* stubborn = make(kTitle, true);
    WindowFinder finder;
    // With a bound of three, a window that always refuses gets exactly three close events.
    // closeAll returns false because the window is still open.
    EXPECT_FALSE(finder.closeAll(kTitle, 3, 10));
    EXPECT_EQ(stubborn->closeRequests, 3);
    EXPECT_TRUE(stubborn->isVisible());
}

TEST_F(OwnWindows, EmptyTitleNamesNoWindow)
{
    Window* untitled = make(QString());
    WindowFinder finder;
    // An empty title matches nothing, so closeAll has nothing to close and reports success, while
    // the untitled window is never asked.
    EXPECT_TRUE(finder.closeAll(QString(), 3, 10));
    EXPECT_TRUE(untitled->isVisible());
    EXPECT_EQ(untitled->closeRequests, 0);
}

}  // namespace

#ifdef VOZ_HAVE_XCB
#include "core/X11Windows.h"

#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A throwaway X server for the test, on a display number it picks itself.
class XServer {
public:
    // Leaves the display empty if Xvfb is missing, fails to start or prints no display number. The
    // fixture then skips its tests.
    XServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // -noreset: a server that resets when its last client leaves refuses
        // the next test's connections for a moment.
        m_process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                               QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("640x480x24")});
        if (!m_process.waitForStarted(5000))
            return;
        QByteArray out;
        // -displayfd 1 makes Xvfb choose a display and write its number to standard output. Output
        // is read for up to 100 rounds of up to 100 ms each, until a full line has arrived.
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        if (out.trimmed().isEmpty())
            return;
        // The trimmed number becomes a display name such as :1.
        m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }
    // Asks the server to stop and kills it if it has not exited within three seconds. It then
    // waits again so the process is reaped.
    ~XServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// Switches for how the foreign window presents itself. The defaults give a mapped window with a
// UTF-8 title that lists and obeys WM_DELETE_WINDOW.
struct ForeignOptions {
    bool netWmName = true;        // else only WM_NAME in Latin-1
    bool takesDelete = true;      // WM_DELETE_WINDOW in WM_PROTOCOLS
    // When false, the window counts delete requests but stays open, as a program refusing to close
    // would.
    bool closesOnRequest = true;
    bool mapped = true;
    // Sets _NET_WM_PID to this test's own process id. The thisProcess case expects such a window
    // not to be found.
    bool ownPid = false;          // claims to belong to the test process
};

// A window of "another program": its own connection, answering close
// requests on its own thread like a separate client would.
class ForeignWindow {
public:
    // Creates and configures the window on its own connection, then starts the thread that answers
    // close messages. If the connection fails, no thread starts and ok() is false.
    ForeignWindow(const QString& display, const QByteArray& title, ForeignOptions o) : m_options(o)
    {
        m_c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // Interned before the properties are set, because run() compares incoming client messages
        // against these two atoms.
        m_protocols = atom("WM_PROTOCOLS");
        m_delete = atom("WM_DELETE_WINDOW");
        if (o.netWmName)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                                title.size(), title.constData());
        else
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                title.size(), title.constData());
        if (o.takesDelete)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, m_protocols, XCB_ATOM_ATOM, 32, 1, &m_delete);
        if (o.ownPid) {
            const uint32_t pid = static_cast<uint32_t>(QCoreApplication::applicationPid());
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                                &pid);
        }
        if (o.mapped)
            xcb_map_window(m_c, m_window);
        // A round trip makes sure the server has applied every request before the test starts
        // searching.
        sync();
        // Started last, once the window exists and is configured, so run() only ever sees a fully
        // set-up window.
        m_thread = std::thread([this] { run(); });
    }
    // Stops and joins the thread before disconnecting, so run() never polls a closed connection.
    ~ForeignWindow()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_c);
    }
    // The thread starts only after a successful connection, so a joinable thread means the window
    // was created.
    bool ok() const { return m_thread.joinable(); }
    quint32 id() const { return m_window; }
    int closeRequests() const { return m_requests; }
    bool destroyed() const { return m_destroyed; }

    // Pretends to be a window manager: lists the window as a client on the root.
    void listOnRoot()
    {
        // Replaces the root's _NET_CLIENT_LIST with just this window, the property a window
        // manager keeps for the windows it manages.
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1,
                            &m_window);
        sync();
    }
    void unlistOnRoot()
    {
        xcb_delete_property(m_c, m_root, atom("_NET_CLIENT_LIST"));
        sync();
    }

private:
    // Interns the atom and waits for the reply. A failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    // The reply to get-input-focus only arrives after all earlier requests are processed, so this
    // blocking round trip works as a sync.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    // Polls with a 20 ms timeout so it sees m_stop soon after the destructor sets it, then drains
    // every queued event.
    void run()
    {
        pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
        while (!m_stop) {
            poll(&p, 1, 20);
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                // The high bit of response_type marks events sent by another client, as
                // WM_DELETE_WINDOW messages are, so it is masked off before comparing.
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                    if (m->type == m_protocols && m->data.data32[0] == m_delete) {
                        ++m_requests;
                        // Every request is counted, but the window is destroyed at most once.
                        // Later requests to a destroyed window only raise the count.
                        if (m_options.closesOnRequest && !m_destroyed) {
                            xcb_destroy_window(m_c, m_window);
                            xcb_flush(m_c);
                            m_destroyed = true;
                        }
                    }
                }
                std::free(e);
            }
        }
    }

    ForeignOptions m_options;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_delete = 0;
    std::thread m_thread;
    // These are atomics because the test thread reads them while run() changes them.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_destroyed{false};
};

class OtherPrograms : public ::testing::Test {
protected:
    // One X server is started for the whole suite and stopped after its last test.
    static void SetUpTestSuite() { server = new XServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        testsupport::guiApp();
        // Skips rather than fails when no display was obtained, so machines without Xvfb still
        // pass the other tests.
        if (server->display().isEmpty())
            GTEST_SKIP() << "no X server (Xvfb) to run against";
    }
    static XServer* server;
};
XServer* OtherPrograms::server = nullptr;

struct FindCase {
    const char* name;
    QByteArray title;
    ForeignOptions options;
    bool found;
};
// Lets gtest show a case by its name instead of dumping its bytes.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class ForeignTitles : public OtherPrograms, public ::testing::WithParamInterface<FindCase> {};

TEST_P(ForeignTitles, FoundOnlyByExactTitleAndWhenItIsAnotherProgramsWindow)
{
    const FindCase& c = GetParam();
    ForeignWindow w(server->display(), c.title, c.options);
    ASSERT_TRUE(w.ok());
    platform::X11Windows x(server->display());
    ASSERT_TRUE(x.isConnected());
    // Checks both the raw X11 search and WindowFinder on the same display; both must agree on
    // whether the window counts.
    const QList<quint32> found = x.find(kTitle);
    EXPECT_EQ(found.contains(w.id()), c.found);
    EXPECT_EQ(WindowFinder(server->display()).count(kTitle), c.found ? 1 : 0);
}

// Each case differs from a matching window in one way only: title length, title text, mapping, or
// the owning process id.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignTitles,
    ::testing::Values(FindCase{"utf8Title", kTitle.toUtf8(), ForeignOptions{}, true},
                      FindCase{"longerTitle", (kTitle + QStringLiteral(" ")).toUtf8(), ForeignOptions{}, false},
                      FindCase{"otherTitle", QStringLiteral("會計科目檔").toUtf8(), ForeignOptions{}, false},
                      FindCase{"unmapped", kTitle.toUtf8(), ForeignOptions{.mapped = false}, false},
                      FindCase{"thisProcess", kTitle.toUtf8(), ForeignOptions{.ownPid = true}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OtherPrograms, LatinOneNameIsReadToo)
{
    // A title with é stored only as Latin-1 WM_NAME, without _NET_WM_NAME, must be read back as
    // the same text.
    const QString title = QStringLiteral("Caf\u00e9 GLM023");
    ForeignWindow w(server->display(), title.toLatin1(), ForeignOptions{.netWmName = false});
    ASSERT_TRUE(w.ok());
    platform::X11Windows x(server->display());
    EXPECT_EQ(x.find(title), QList<quint32>{w.id()});
    EXPECT_EQ(x.title(w.id()), title);
}

TEST_F(OtherPrograms, WindowThatAgreesIsClosed)
{
    ForeignWindow w(server->display(), kTitle.toUtf8(), ForeignOptions{});
    ASSERT_TRUE(w.ok());
    WindowFinder finder(server->display());
    ASSERT_TRUE(finder.reachesOtherPrograms());
    // A window that closes on its first request is asked only once.
    EXPECT_TRUE(finder.closeAll(kTitle, 5, 500));
    EXPECT_TRUE(w.destroyed());
    EXPECT_EQ(w.closeRequests(), 1);
}

TEST_F(OtherPrograms, WindowThatRefusesIsAskedABoundedNumberOfTimes)
{
    ForeignWindow w(server->display(), kTitle.toUtf8(), ForeignOptions{.closesOnRequest = false});
    ASSERT_TRUE(w.ok());
    WindowFinder finder(server->display());
    EXPECT_FALSE(finder.closeAll(kTitle, 3, 50));
    // The last request may still be on its way to the other client.
    for (int i = 0; i < 100 && w.closeRequests() < 3; ++i)
        QTest::qWait(20);
    EXPECT_EQ(w.closeRequests(), 3);
    EXPECT_FALSE(w.destroyed());
}

TEST_F(OtherPrograms, WindowWithoutCloseProtocolIsLeftAlone)
{
    // Without WM_DELETE_WINDOW in WM_PROTOCOLS, askToClose returns false and the window is still
    // found by its title.
    ForeignWindow w(server->display(), kTitle.toUtf8(), ForeignOptions{.takesDelete = false});
    ASSERT_TRUE(w.ok());
    platform::X11Windows x(server->display());
    EXPECT_FALSE(x.askToClose(w.id()));
    EXPECT_EQ(x.find(kTitle), QList<quint32>{w.id()});
}

TEST_F(OtherPrograms, WindowManagerListIsUsedWhenThere)
{
    // A minimised window is unmapped yet still open: the manager's list has it.
    ForeignWindow w(server->display(), kTitle.toUtf8(), ForeignOptions{.mapped = false});
    ASSERT_TRUE(w.ok());
    // Once the window is listed on the root, the finder counts it even though it is unmapped,
    // unlike the unmapped case in ForeignTitles.
    w.listOnRoot();
    WindowFinder finder(server->display());
    EXPECT_EQ(finder.count(kTitle), 1);
    EXPECT_TRUE(finder.closeAll(kTitle, 5, 500));
    EXPECT_TRUE(w.destroyed());
    // Removes the list again, because the X server and its root window outlive this test.
    w.unlistOnRoot();
}

}  // namespace
#endif
