/*
 * Forks a child that runs `take`, reports success as one byte on a pipe, then pauses until
 * release() kills it with SIGKILL and reaps it.
 */
#include "OtherProcess.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

OtherProcess::OtherProcess(const std::function<bool()>& take)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        const char ok = take() ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char ok = '0';
    // The parent blocks on that byte; because it closed its write end, a failed fork or a child
    // dying first gives no '1', so holds() is false.
    m_holds = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
}

void OtherProcess::release()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

}  // namespace testsupport
