#pragma once

#include <functional>

#include <sys/types.h>

namespace testsupport {

// Another process, forked, that takes something (a lock, a file, a
// transaction) and keeps it until it is released or the test ends: another
// workstation or run, as the program sees it. `take` runs in the child and
// says whether it got what it takes.
class OtherProcess {
public:
    explicit OtherProcess(const std::function<bool()>& take);
    ~OtherProcess() { release(); }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    bool holds() const { return m_holds; }
    pid_t pid() const { return m_pid; }
    // Ends the process, and with it whatever it held.
    void release();

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};

}  // namespace testsupport
