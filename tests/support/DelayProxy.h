#pragma once

// A TCP relay on loopback between a client and a server that holds every
// chunk of bytes for a fixed time before passing it on, in both directions,
// so that a benchmark on one machine sees what a workstation on a LAN sees.
// It also counts round trips: each time the client starts talking again after
// the server has answered.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace testsupport {

class DelayProxy {
public:
    // Relays 127.0.0.1:<listenPort()> to `targetHost`:`targetPort`.
    DelayProxy(std::string targetHost, int targetPort, double delayMs = 0.5);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    bool start(std::string* why = nullptr);
    void stop();
    int listenPort() const { return m_port; }

    // Client turns since the start (or the last reset), over all connections.
    std::uint64_t roundTrips() const { return m_roundTrips.load(); }
    // Chunks the client wrote; a turn may take several.
    std::uint64_t clientWrites() const { return m_clientWrites.load(); }
    // Connections the client opened.
    std::uint64_t connections() const { return m_connections.load(); }
    void resetCounts()
    {
        m_roundTrips = 0;
        m_clientWrites = 0;
        m_connections = 0;
    }

private:
    void loop();

    std::string m_host;
    int m_targetPort;
    long m_delayNs;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_roundTrips{0};
    std::atomic<std::uint64_t> m_clientWrites{0};
    std::atomic<std::uint64_t> m_connections{0};
};

}  // namespace testsupport
