/*
 * Relays loopback TCP connections to a target on one background thread, holding every chunk read
 * for a fixed delay before writing it on. start binds an ephemeral loopback port, opens a wake
 * pipe and launches loop. stop sets the stop flag, writes to the pipe so a waiting ppoll returns,
 * joins the thread and closes the descriptors. Each pass of loop rebuilds its poll set from every
 * pair's lanes, sleeps until the earliest chunk falls due, accepts new clients, sends due chunks,
 * reads new ones and drops finished pairs. The counters are atomics, so other threads may read
 * them while it runs.
 */
#include "DelayProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace testsupport {
namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Non-blocking, so a send or recv that cannot proceed returns EAGAIN instead of stalling the only
// relay thread; TCP_NODELAY keeps Nagle's algorithm from adding its own hold on top of the
// configured delay.
void nonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// due is the steady-clock time in nanoseconds at which the chunk may go out; sent counts bytes
// already written, so a partial send resumes from there on a later pass.
struct Chunk {
    long long due = 0;
    std::string bytes;
    size_t sent = 0;
};

// One direction of one connection: what was read and waits for its time.
struct Lane {
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    bool eof = false;
};

// The two lanes of a pair share the same two descriptors crosswise; dead marks the pair for
// closing and removal at the end of the pass.
struct Pair {
    Lane up;     // client to server
    Lane down;   // server to client
    bool serverSpoke = true;   // the first client chunk is a turn too
    bool dead = false;
};

// Tries each address getaddrinfo returns, in order, with a blocking connect and keeps the first
// that succeeds; -1 when resolution fails or none connects.
int connectTo(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

}  // namespace

// The delay is kept in nanoseconds: the default 0.5 ms becomes 500000.
DelayProxy::DelayProxy(std::string targetHost, int targetPort, double delayMs)
    : m_host(std::move(targetHost)), m_targetPort(targetPort), m_delayNs(long(delayMs * 1e6))
{
}

DelayProxy::~DelayProxy() { stop(); }

bool DelayProxy::start(std::string* why)
{
    // Port 0 lets the kernel choose; getsockname reads the chosen port back for listenPort. Any
    // failing step reports strerror(errno) through why.
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0
        || ::pipe(m_wake) != 0) {
        if (why)
            *why = std::strerror(errno);
        return false;
    }
    m_port = ntohs(addr.sin_port);
    nonBlocking(m_listen);
    m_stop = false;
    m_thread = std::thread([this] { loop(); });
    return true;
}

void DelayProxy::stop()
{
    // Only when the thread runs: ppoll may be waiting with no timeout, and the byte on the pipe
    // wakes it so the loop sees m_stop.
    if (m_thread.joinable()) {
        m_stop = true;
        const char c = 0;
        [[maybe_unused]] auto n = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    // Each descriptor is reset to -1 after closing, so a second stop, or the destructor after
    // stop, closes nothing twice.
    for (int* fd : {&m_listen, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void DelayProxy::loop()
{
    std::vector<std::unique_ptr<Pair>> pairs;
    // One 64 KiB buffer is reused; each recv takes at most that much, and larger writes arrive as
    // several chunks.
    std::vector<char> buffer(1 << 16);
    while (!m_stop) {
        std::vector<pollfd> fds;
        std::vector<Lane*> lanes;   // parallel to fds from index 2: the lane a descriptor reads or writes
        std::vector<bool> writes;
        // Slots 0 and 1 are the listener and the wake pipe, which is why the lane entries start at
        // index 2.
        fds.push_back({m_listen, POLLIN, 0});
        fds.push_back({m_wake[0], POLLIN, 0});
        const long long now = nowNs();
        long long next = -1;
        for (auto& p : pairs) {
            for (Lane* lane : {&p->up, &p->down}) {
                // A lane is watched for reading until its end of file, and for writing only when
                // its front chunk is due; a later front chunk only shortens the wait.
                if (!lane->eof) {
                    fds.push_back({lane->from, POLLIN, 0});
                    lanes.push_back(lane);
                    writes.push_back(false);
                }
                if (!lane->queue.empty()) {
                    const long long due = lane->queue.front().due;
                    if (due <= now) {
                        fds.push_back({lane->to, POLLOUT, 0});
                        lanes.push_back(lane);
                        writes.push_back(true);
                    } else if (next < 0 || due < next) {
                        next = due;
                    }
                }
            }
        }
        timespec wait{};
        timespec* timeout = nullptr;
        // Without any pending chunk the timeout stays null and ppoll waits for a descriptor.
        // Example: the next chunk due 1.2 ms ahead gives tv_sec 0 and tv_nsec 1200000.
        if (next >= 0) {
            const long long ns = next - now;
            wait.tv_sec = ns / 1000000000;
            wait.tv_nsec = ns % 1000000000;
            timeout = &wait;
        }
        if (::ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0) {
                // Counted even when the target refuses; the client is then simply closed.
                ++m_connections;
                const int server = connectTo(m_host, m_targetPort);
                if (server < 0) {
                    ::close(client);
                } else {
                    nonBlocking(client);
                    nonBlocking(server);
                    auto p = std::make_unique<Pair>();
                    p->up.from = p->down.to = client;
                    p->up.to = p->down.from = server;
                    pairs.push_back(std::move(p));
                }
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            Lane* lane = lanes[i - 2];
            // Lanes live inside Pair objects held by unique_ptr, so their addresses stay fixed
            // while the vector grows, and the owner is found by address.
            Pair* owner = nullptr;
            for (auto& p : pairs)
                if (&p->up == lane || &p->down == lane)
                    owner = p.get();
            if (!owner || owner->dead)
                continue;
            if (writes[i - 2]) {
                const long long t = nowNs();
                // Sends every due chunk in order; a partial send or EAGAIN stops here and resumes
                // on a later pass, while any other error marks the pair dead. MSG_NOSIGNAL keeps a
                // closed peer from raising SIGPIPE.
                while (!lane->queue.empty() && lane->queue.front().due <= t) {
                    Chunk& c = lane->queue.front();
                    const ssize_t n = ::send(lane->to, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL);
                    if (n < 0) {
                        if (errno != EAGAIN && errno != EWOULDBLOCK)
                            owner->dead = true;
                        break;
                    }
                    c.sent += size_t(n);
                    if (c.sent < c.bytes.size())
                        break;
                    lane->queue.pop_front();
                }
                continue;
            }
            const ssize_t n = ::recv(lane->from, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                // A client chunk counts one round trip only when the server has spoken since the
                // client's last chunk. Example: client, client, server, client gives clientWrites
                // 3 and roundTrips 2, the first chunk counting because serverSpoke starts true.
                if (lane == &owner->up) {
                    ++m_clientWrites;
                    if (owner->serverSpoke)
                        ++m_roundTrips;
                    owner->serverSpoke = false;
                } else {
                    owner->serverSpoke = true;
                }
                lane->queue.push_back({nowNs() + m_delayNs, std::string(buffer.data(), size_t(n)), 0});
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                lane->eof = true;
            }
        }
        // A side that has closed and whose bytes are all through ends the pair.
        for (auto& p : pairs) {
            // When the client side is done but server bytes are still queued, the pair waits until
            // they drain. Closing up's two descriptors closes down's too, since they are the same.
            const bool upDone = p->up.eof && p->up.queue.empty();
            const bool downDone = p->down.eof && p->down.queue.empty();
            if (upDone || downDone || p->dead) {
                if (!p->dead && upDone && !p->down.queue.empty())
                    continue;
                ::close(p->up.from);
                ::close(p->up.to);
                p->dead = true;
            }
        }
        std::erase_if(pairs, [](const std::unique_ptr<Pair>& p) { return p->dead; });
        char drain[16];
        // Empties the wake pipe so leftover bytes do not keep ppoll returning at once.
        if (fds[1].revents & POLLIN)
            [[maybe_unused]] auto r = ::read(m_wake[0], drain, sizeof drain);
    }
    // Pairs still open when the loop ends are closed here.
    for (auto& p : pairs) {
        ::close(p->up.from);
        ::close(p->up.to);
    }
}

}  // namespace testsupport
