#pragma once

// One program run to its end as a person starts it, timed from outside:
// wall clock from the fork to the end, processor time (user and system) and
// peak memory as the kernel counted them for the child.
//
// Forked, not spawned: a child that shares this process's memory until its
// exec inherits this process's peak as its own (ru_maxrss); a forked child
// starts from what is resident now.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <vector>

extern char** environ;

namespace bench {

struct ProcessRun {
    bool ok = false;     // started and ended with status 0
    int status = 0;      // as wait4 gave it
    double ms = 0;       // wall clock
    double endMs = 0;    // the monotonic clock at its end, to time from a mark the child printed
    double cpuMs = 0;    // user and system time of the process
    double peakMiB = 0;  // its largest resident set
};

struct ProcessSpec {
    QString program;
    QStringList args;
    std::vector<QByteArray> environment;  // "NAME=value"; empty: this process's
    QString input;                        // empty: /dev/null
    QString output;
    bool errorsToOutput = true;  // else standard error stays this process's
    bool sayFailure = true;      // a failed run's output goes to standard error
};

// User and system time, as getrusage or wait4 counted it.
inline double cpuMs(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

inline double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// This process's environment without the variables beginning with any of
// `dropped` ("NAME=" for one variable, "PREFIX_" for a family), then `added`.
inline std::vector<QByteArray> environmentWith(std::initializer_list<const char*> dropped,
                                               std::initializer_list<QByteArray> added)
{
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray v(*e);
        bool keep = true;
        for (const char* d : dropped)
            keep = keep && !v.startsWith(d);
        if (keep)
            env.push_back(v);
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

inline ProcessRun runProcess(const ProcessSpec& spec)
{
    std::vector<QByteArray> argBytes{QFile::encodeName(spec.program)};
    for (const QString& a : spec.args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envBytes = spec.environment.empty() ? environmentWith({}, {}) : spec.environment;
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray in = spec.input.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(spec.input);
    const QByteArray out = QFile::encodeName(spec.output);
    std::fflush(stdout);
    std::fflush(stderr);

    ProcessRun r;
    const double start = monotonicMs();
    const pid_t pid = fork();
    if (pid == 0) {
        const int i = ::open(in.constData(), O_RDONLY);
        const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (i < 0 || o < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || (spec.errorsToOutput && dup2(o, 2) < 0))
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        if (spec.sayFailure)
            std::fprintf(stderr, "%s did not start\n", qPrintable(spec.program));
        return r;
    }
    rusage usage{};
    while (wait4(pid, &r.status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.endMs = monotonicMs();
    r.ms = r.endMs - start;
    r.cpuMs = cpuMs(usage);
    r.peakMiB = double(usage.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
    if (!r.ok && spec.sayFailure) {
        QFile f(spec.output);
        f.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "%s failed (status %d): %s\n", qPrintable(spec.program), r.status, f.readAll().constData());
    }
    return r;
}

// `program` with `args` in this process's environment, its output into
// `output` (shown on failure).
inline ProcessRun runProcess(const QString& program, const QStringList& args, const QString& output)
{
    ProcessSpec spec;
    spec.program = program;
    spec.args = args;
    spec.output = output;
    return runProcess(spec);
}

}  // namespace bench
