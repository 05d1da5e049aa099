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

// The spread of per-pair ratios (program / bare of the same pair of runs):
// a pair shares the machine's load of its moment, so its ratio is steadier
// than the ratio of two medians.
struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spread(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    s.median = median(values);
    s.min = *std::min_element(values.begin(), values.end());
    s.max = *std::max_element(values.begin(), values.end());
    return s;
}

inline Spread pairRatios(const std::vector<double>& program, const std::vector<double>& bare)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < program.size() && i < bare.size(); ++i)
        if (bare[i] > 0)
            ratios.push_back(program[i] / bare[i]);
    return spread(ratios);
}

// A table row whose ratio is the median of per-pair ratios with their range.
inline void tableRow(const QString& work, double programMs, double bareMs, const Spread& ratio)
{
    std::printf("TABLE\t%s\t%.1f\t%.1f\t%.2f (%.2f-%.2f)\n", work.toUtf8().constData(), programMs, bareMs, ratio.median,
                ratio.min, ratio.max);
    std::fflush(stdout);
}

// The same with the per-pair ratios of processor time beside those of wall clock.
inline void tableRow(const QString& work, double programMs, double bareMs, const Spread& wall, const Spread& cpu)
{
    std::printf("TABLE\t%s\t%.1f\t%.1f\t%.2f (%.2f-%.2f)\t%.2f (%.2f-%.2f)\n", work.toUtf8().constData(), programMs,
                bareMs, wall.median, wall.min, wall.max, cpu.median, cpu.min, cpu.max);
    std::fflush(stdout);
}

}  // namespace bench
