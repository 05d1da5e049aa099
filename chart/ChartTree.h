#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace voz {

// The chart's own tree, read from its codes alone.
//
// A code "A-B" (one hyphen, both sides non-empty and of one length, A <= B) is a
// range heading: it covers every code of at least that length whose leading part
// of that length lies between A and B, as "11-12" covers 11, 111, 12, 1211 and
// 121-122. Any other code heads the codes it is a proper prefix of. A code's
// parent is the narrowest heading that covers it: the one with the longest
// leading part; at equal length a plain code before a range; among ranges the
// one that starts last, then the one that ends first. A range heads another of
// the same length only when it holds it and more, so no code is its own
// ancestor. Codes compare in character-code order, as the chart sorts them.

// The range a heading covers, when `code` is one.
bool IsRangeHeading(const QString& code, QString* first = nullptr, QString* last = nullptr);

// For each code, the index of its parent in `codes`, or -1 for a top-level code.
// Linear in the codes but for a logarithm per range heading level.
std::vector<int> ChartParents(const QStringList& codes);

// For each code, its number of ancestors: 0 for "1" or an orphan, 1 for "11-12".
std::vector<int> ChartDepths(const QStringList& codes);

}  // namespace voz
