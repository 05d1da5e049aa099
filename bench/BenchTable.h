#pragma once

// What every benchmark prints for scripts/bench: one line per piece of work,
//   TABLE<TAB>work<TAB>program ms<TAB>bare engine ms<TAB>ratio
// beside its own free-form report. Runs alternate program and bare engine so
// that a busy machine slows both alike; the figures are medians.

#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void tableRow(const QString& work, double programMs, double bareMs)
{
    std::printf("TABLE\t%s\t%.1f\t%.1f\t%.2f\n", work.toUtf8().constData(), programMs, bareMs,
                bareMs > 0 ? programMs / bareMs : 0.0);
    std::fflush(stdout);
}

}  // namespace bench
