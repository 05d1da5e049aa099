// The chart's tree from its codes: plain prefixes, range headings, orphans,
// checked against the definition written out directly, and on a large chart.

#include "chart/ChartTree.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>

#include <iostream>

#include <gtest/gtest.h>

namespace {

struct Place {
    const char* code;
    const char* parent;   // "" for a top-level code
    int depth;
};

// Parent and depth of each code of `chart` against the expected places.
void expectPlaces(const std::vector<Place>& chart)
{
    QStringList codes;
    for (const Place& p : chart)
        codes << QString::fromUtf8(p.code);
    const std::vector<int> parents = voz::ChartParents(codes);
    const std::vector<int> depths = voz::ChartDepths(codes);
    ASSERT_EQ(parents.size(), chart.size());
    ASSERT_EQ(depths.size(), chart.size());
    for (size_t i = 0; i < chart.size(); ++i) {
        const QString parent = parents[i] < 0 ? QString() : codes.at(parents[i]);
        EXPECT_EQ(parent, QString::fromUtf8(chart[i].parent)) << chart[i].code;
        EXPECT_EQ(depths[i], chart[i].depth) << chart[i].code;
    }
}

TEST(ChartTree, RealCodesTakeTheirPlaceUnderPrefixesAndRanges)
{
    // The shapes of the official business chart: ranges that head two code
    // families, codes with a letter, and an account nothing heads.
    expectPlaces({{"1", "", 0},
                  {"11-12", "1", 1},
                  {"111", "11-12", 2},
                  {"1111", "111", 3},
                  {"111201", "111", 3},
                  {"119A", "11-12", 2},
                  {"123-124", "11-12", 2},
                  {"1231", "123-124", 3},
                  {"9999", "", 0}});
}

TEST(ChartTree, TheNarrowestHeadingIsTheParent)
{
    expectPlaces({
        // A plain code beats a range of the same length; a longer range beats both.
        {"11", "11-12", 2},
        {"11-12", "1", 1},
        {"1", "", 0},
        {"111", "11", 3},
        {"121-122", "12", 3},
        {"1211", "121-122", 4},
        {"12", "11-12", 2},
        {"125", "12", 3},
        // A range inside a wider one of the same length; the wider one heads it.
        {"21-29", "2", 1},
        {"2", "", 0},
        {"21-23", "21-29", 2},
        {"2201", "21-23", 3},
        {"2501", "21-29", 2},
        // Only the leading part of the range's length counts: 3 is too short for 31-32.
        {"31-32", "3", 1},
        {"3", "", 0},
        {"3105", "31-32", 2},
        {"3300", "3", 1},
        // A hyphen that is no range: sides of two lengths, or the larger side first.
        {"1112-1", "111", 4},
        {"52-51", "", 0},
        {"52-511", "52-51", 1},
        // Character-code order: a letter sorts after every digit.
        {"4A-4Z", "", 0},
        {"4B01", "4A-4Z", 1},
        {"4901", "", 0},
    });
}

TEST(ChartTree, RangeHeadingsAreRead)
{
    const struct {
        const char* code;
        bool range;
        const char* first;
        const char* last;
    } cases[] = {{"11-12", true, "11", "12"}, {"123-124", true, "123", "124"}, {"1-1", true, "1", "1"},
                 {"12-11", false, "", ""},    {"1112-1", false, "", ""},       {"-12", false, "", ""},
                 {"12-", false, "", ""},      {"1-2-3", false, "", ""},        {"1111", false, "", ""}};
    for (const auto& c : cases) {
        QString first, last;
        EXPECT_EQ(voz::IsRangeHeading(QString::fromUtf8(c.code), &first, &last), c.range) << c.code;
        if (c.range) {
            EXPECT_EQ(first, QString::fromUtf8(c.first)) << c.code;
            EXPECT_EQ(last, QString::fromUtf8(c.last)) << c.code;
        }
    }
}

// The definition, applied to every pair of codes.
struct Heading {
    qsizetype length;
    QString low, high;
    bool range;
};

Heading headingOf(const QString& code)
{
    QString first, last;
    if (voz::IsRangeHeading(code, &first, &last))
        return {first.size(), first, last, true};
    return {code.size(), code, code, false};
}

bool covers(const Heading& h, const Heading& c)
{
    if (h.length > c.length)
        return false;
    const QString low = c.low.left(h.length), high = c.high.left(h.length);
    if (low < h.low || high > h.high)
        return false;
    if (h.length < c.length)
        return true;
    // At equal length only a range heads, and a range only what it holds and more.
    return h.range && (!c.range || h.low != c.low || h.high != c.high);
}

// Whether heading a is narrower than b (both holding the same code).
bool narrower(const Heading& a, const Heading& b)
{
    if (a.length != b.length)
        return a.length > b.length;
    if (a.range != b.range)
        return !a.range;
    if (a.low != b.low)
        return a.low > b.low;
    return a.high < b.high;
}

std::vector<int> parentsByDefinition(const QStringList& codes)
{
    std::vector<Heading> h;
    for (const QString& c : codes)
        h.push_back(headingOf(c));
    std::vector<int> parents(codes.size(), -1);
    for (int i = 0; i < codes.size(); ++i)
        for (int j = 0; j < codes.size(); ++j)
            if (i != j && covers(h[j], h[i]) && (parents[i] < 0 || narrower(h[j], h[parents[i]])))
                parents[i] = j;
    return parents;
}

QStringList randomChart(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    const QString alphabet = QStringLiteral("0123A");
    auto word = [&](int length) {
        QString w;
        for (int i = 0; i < length; ++i)
            w += alphabet.at(random.bounded(alphabet.size()));
        return w;
    };
    QSet<QString> seen;
    QStringList codes;
    while (codes.size() < count) {
        QString code;
        if (random.bounded(5) == 0) {
            const int length = 1 + random.bounded(3);
            QString a = word(length), b = word(length);
            if (random.bounded(4) == 0)
                std::swap(a, b);   // some are no ranges at all
            code = a + QLatin1Char('-') + b;
        } else {
            code = word(1 + random.bounded(5));
        }
        if (!seen.contains(code)) {
            seen.insert(code);
            codes << code;
        }
    }
    return codes;
}

TEST(ChartTree, AgreesWithTheDefinitionOnOverlappingCharts)
{
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u}) {
        const QStringList codes = randomChart(seed, 1500);
        const std::vector<int> fast = voz::ChartParents(codes);
        const std::vector<int> slow = parentsByDefinition(codes);
        int wrong = 0;
        for (int i = 0; i < codes.size(); ++i)
            if (fast[size_t(i)] != slow[size_t(i)] && ++wrong <= 5)
                ADD_FAILURE() << "seed " << seed << ": " << qPrintable(codes.at(i)) << " under "
                              << qPrintable(fast[size_t(i)] < 0 ? QStringLiteral("-") : codes.at(fast[size_t(i)]))
                              << ", by definition under "
                              << qPrintable(slow[size_t(i)] < 0 ? QStringLiteral("-") : codes.at(slow[size_t(i)]));
        EXPECT_EQ(wrong, 0) << "seed " << seed;
    }
}

TEST(ChartTree, AHundredThousandAccounts)
{
    // Nine classes, each headed by a range over twenty groups of twenty accounts
    // with twenty-five sub-accounts.
    QStringList codes;
    for (int c = 1; c <= 9; ++c) {
        const QString digit = QString::number(c);
        codes << digit << digit + QStringLiteral("1-") + digit + QStringLiteral("2");
        for (int g = 10; g <= 29; ++g) {
            codes << QStringLiteral("%1%2").arg(c).arg(g);
            for (int a = 0; a < 20; ++a) {
                const QString account = QStringLiteral("%1%2%3").arg(c).arg(g).arg(a, 2, 10, QLatin1Char('0'));
                codes << account;
                for (int s = 0; s < 25; ++s)
                    codes << account + QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
            }
        }
    }
    ASSERT_GT(codes.size(), 90000);
    QElapsedTimer timer;
    timer.start();
    const std::vector<int> depths = voz::ChartDepths(codes);
    const qint64 ms = timer.elapsed();
    std::cout << "depths of " << codes.size() << " codes: " << ms << " ms\n";
    const auto depthOf = [&](const char* code) { return depths[size_t(codes.indexOf(QString::fromUtf8(code)))]; };
    EXPECT_EQ(depthOf("5"), 0);
    EXPECT_EQ(depthOf("51-52"), 1);
    EXPECT_EQ(depthOf("510"), 2);
    EXPECT_EQ(depthOf("529"), 2);
    EXPECT_EQ(depthOf("52919"), 3);
    EXPECT_EQ(depthOf("5291924"), 4);
}

}  // namespace
