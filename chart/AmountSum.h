#pragma once

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace voz {

// A sum of opening amounts that taking an amount away and adding another
// leaves exactly as a sum over the rows would be: each amount counts as its
// value in units of 1e-8 (past the eighth decimal no amount shows), and the
// units add as whole numbers, so no order of writes drifts from a rescan.
class AmountSum {
public:
    // The units an amount counts as: null, text that is no number and what no
    // amount can be count as 0; amounts beyond 1e20 as 1e20, so a sum of any
    // chart stays inside the whole number.
    static __int128 unitsOf(const QVariant& amount)
    {
        if (amount.isNull())
            return 0;
        bool ok = false;
        double v = amount.toDouble(&ok);
        if (!ok || std::isnan(v))
            return 0;
        v = std::clamp(v, -1e20, 1e20);
        const double whole = std::trunc(v);
        // The integral part is exact in units; the fraction (exact as a double) rounds to the nearest unit.
        return __int128(whole) * kUnitsPerOne + __int128(std::llround((v - whole) * double(kUnitsPerOne)));
    }

    void add(__int128 units) { m_units += units; }
    AmountSum minus(const AmountSum& other) const
    {
        AmountSum d;
        d.m_units = m_units - other.m_units;
        return d;
    }
    double value() const { return double(static_cast<long double>(m_units) / kUnitsPerOne); }
    bool operator==(const AmountSum& other) const { return m_units == other.m_units; }

private:
    static constexpr long long kUnitsPerOne = 100000000;
    __int128 m_units = 0;
};

}  // namespace voz
