#include "ChartTree.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace voz {
namespace {

int compareCodes(QStringView a, QStringView b) { return a.compare(b, Qt::CaseSensitive); }

// What a code heads: codes whose leading `length` characters lie in [low, high].
struct Span {
    qsizetype length = 0;
    QString low, high;
    bool range = false;
};

Span spanOf(const QString& code)
{
    Span s;
    if (IsRangeHeading(code, &s.low, &s.high)) {
        s.range = true;
        s.length = s.low.size();
    } else {
        s.low = s.high = code;
        s.length = code.size();
    }
    return s;
}

// The range headings whose sides have one length, ordered by first code and,
// among equal first codes, widest first; a tree of the largest last code over
// each stretch finds the narrowest range holding a span in a logarithmic walk.
class RangeLevel {
public:
    void add(int index, const Span& span) { m_entries.push_back({span.low, span.high, index}); }

    void build()
    {
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            const int first = compareCodes(a.first, b.first);
            return first != 0 ? first < 0 : compareCodes(a.last, b.last) > 0;
        });
        m_leaves = 1;
        while (m_leaves < m_entries.size())
            m_leaves *= 2;
        m_maxLast.assign(2 * m_leaves, QString());
        m_filled.assign(2 * m_leaves, false);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            m_maxLast[m_leaves + i] = m_entries[i].last;
            m_filled[m_leaves + i] = true;
        }
        for (size_t node = m_leaves - 1; node >= 1; --node) {
            const size_t l = 2 * node, r = l + 1;
            m_filled[node] = m_filled[l] || m_filled[r];
            if (m_filled[l] && (!m_filled[r] || compareCodes(m_maxLast[l], m_maxLast[r]) >= 0))
                m_maxLast[node] = m_maxLast[l];
            else
                m_maxLast[node] = m_maxLast[r];
        }
    }

    // The narrowest range with first <= low and last >= high, other than the
    // entries from `before` on; -1 when none.
    int holder(QStringView low, QStringView high, size_t before) const
    {
        const size_t end = std::min(before, endOfFirstAtMost(low));
        const size_t at = rightmost(1, 0, m_leaves, end, high);
        return at == npos ? -1 : m_entries[at].index;
    }

    // Where a range heading itself sits: a range holds it only from before there.
    size_t position(const Span& span) const
    {
        const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), span, [](const Entry& e, const Span& s) {
            const int first = compareCodes(e.first, s.low);
            return first != 0 ? first < 0 : compareCodes(e.last, s.high) > 0;
        });
        return size_t(it - m_entries.begin());
    }

private:
    struct Entry {
        QString first, last;
        int index;
    };
    static constexpr size_t npos = size_t(-1);

    size_t endOfFirstAtMost(QStringView low) const
    {
        const auto it = std::upper_bound(m_entries.begin(), m_entries.end(), low, [](QStringView v, const Entry& e) {
            return compareCodes(v, e.first) < 0;
        });
        return size_t(it - m_entries.begin());
    }

    // The last entry below `end` in the node's stretch [from, to) whose last code is >= high.
    size_t rightmost(size_t node, size_t from, size_t to, size_t end, QStringView high) const
    {
        if (from >= end || !m_filled[node] || compareCodes(m_maxLast[node], high) < 0)
            return npos;
        if (to - from == 1)
            return from;
        const size_t mid = (from + to) / 2;
        const size_t right = rightmost(2 * node + 1, mid, to, end, high);
        return right != npos ? right : rightmost(2 * node, from, mid, end, high);
    }

    std::vector<Entry> m_entries;
    size_t m_leaves = 1;
    std::vector<QString> m_maxLast;
    std::vector<bool> m_filled;
};

}  // namespace

bool IsRangeHeading(const QString& code, QString* first, QString* last)
{
    const qsizetype dash = code.indexOf(QLatin1Char('-'));
    if (dash <= 0 || code.indexOf(QLatin1Char('-'), dash + 1) >= 0)
        return false;
    const QStringView a = QStringView(code).left(dash);
    const QStringView b = QStringView(code).mid(dash + 1);
    // "1112-1" is a sub-account of 1112, not a range: a range's sides have one length.
    if (a.size() != b.size() || compareCodes(a, b) > 0)
        return false;
    if (first)
        *first = a.toString();
    if (last)
        *last = b.toString();
    return true;
}

std::vector<int> ChartParents(const QStringList& codes)
{
    const int n = int(codes.size());
    std::vector<Span> spans;
    spans.reserve(size_t(n));
    QHash<QString, int> plain;
    std::map<qsizetype, RangeLevel> ranges;
    for (int i = 0; i < n; ++i) {
        spans.push_back(spanOf(codes.at(i)));
        const Span& s = spans.back();
        if (s.range)
            ranges[s.length].add(i, s);
        else if (!plain.contains(s.low))
            plain.insert(s.low, i);   // the first of equal codes heads their children
    }
    for (auto& [length, level] : ranges)
        level.build();

    std::vector<int> parents(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const Span& s = spans[size_t(i)];
        // From the longest leading part down: the first heading found is the narrowest.
        for (qsizetype length = s.length; length >= 1 && parents[size_t(i)] < 0; --length) {
            const QStringView low = QStringView(s.low).left(length);
            const QStringView high = QStringView(s.high).left(length);
            if (length < s.length && low == high) {
                const auto it = plain.constFind(low.toString());
                if (it != plain.constEnd()) {
                    parents[size_t(i)] = *it;
                    break;
                }
            }
            const auto level = ranges.find(length);
            if (level == ranges.end())
                continue;
            const size_t before = s.range && length == s.length ? level->second.position(s) : size_t(-1);
            parents[size_t(i)] = level->second.holder(low, high, before);
        }
    }
    return parents;
}

std::vector<int> ChartDepths(const QStringList& codes)
{
    const std::vector<int> parents = ChartParents(codes);
    std::vector<int> depths(parents.size(), -1);
    std::vector<int> chain;
    for (size_t i = 0; i < parents.size(); ++i) {
        int at = int(i);
        while (at >= 0 && depths[size_t(at)] < 0) {
            chain.push_back(at);
            at = parents[size_t(at)];
        }
        int depth = at < 0 ? -1 : depths[size_t(at)];
        while (!chain.empty()) {
            depths[size_t(chain.back())] = ++depth;
            chain.pop_back();
        }
    }
    return depths;
}

}  // namespace voz
