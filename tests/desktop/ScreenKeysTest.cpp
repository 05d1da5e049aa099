// The maintenance screen's key flows as a table: each row is what a user types
// on the installed program, and the chart it must leave behind. Whatever the
// keys, the fixture checks afterwards that every reference still names an
// account of the chart.

#include "DesktopFixture.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct Step {
    enum Kind { Keys, Mnemonic, Text, Answer } kind;
    const char* what;
};

struct KeyFlow {
    const char* name;
    const char* account;  // started for one account, as a calling program starts it
    std::vector<Step> steps;
    const char* chart;    // code|name;... after the program has ended
    const char* reply = "";
};

// Chart at start: 1100 現金, 1102 零用金, 2101 短期借款; the screen opens on 1100.
const KeyFlow kFlows[] = {
    {"CodeLeftByAltA", "",
     {{Step::Mnemonic, "alt+e"}, {Step::Text, "1109"}, {Step::Keys, "alt+a"}, {Step::Answer, "alt+y"}, {Step::Keys, "alt+x"}},
     "1102|零用金;1109|現金;2101|短期借款"},
    {"CodeLeftByAltAAnsweredNo", "",
     {{Step::Mnemonic, "alt+e"}, {Step::Text, "1109"}, {Step::Keys, "alt+a"}, {Step::Answer, "alt+n"}, {Step::Keys, "alt+x"}},
     "1100|現金;1102|零用金;2101|短期借款"},
    {"CodeLeftByAltX", "",
     {{Step::Mnemonic, "alt+e"}, {Step::Text, "1109"}, {Step::Keys, "alt+x"}, {Step::Answer, "alt+y"}},
     "1102|零用金;1109|現金;2101|短期借款"},
    {"CodeLeftByTheWindowManagersClose", "",
     {{Step::Mnemonic, "alt+e"}, {Step::Text, "1109"}, {Step::Keys, "alt+F4"}, {Step::Answer, "alt+y"}},
     "1102|零用金;1109|現金;2101|短期借款"},
    {"CallerModeCodeLeftByAltX", "1102",
     {{Step::Mnemonic, "alt+e"}, {Step::Text, "1108"}, {Step::Keys, "alt+x"}, {Step::Answer, "alt+y"}},
     "1100|現金;1108|零用金;2101|短期借款", "OK:1108:零用金"},
    {"SecondAltEIsNotTyped", "",
     {{Step::Mnemonic, "alt+e"}, {Step::Mnemonic, "alt+e"}, {Step::Mnemonic, "alt+a"}, {Step::Keys, "alt+x"}},
     "1100|現金;1102|零用金;2101|短期借款"},
    {"AltLettersWithoutButtonsInTheName", "",
     {{Step::Mnemonic, "alt+e"}, {Step::Keys, "Return"}, {Step::Keys, "End"}, {Step::Keys, "alt+q"}, {Step::Keys, "alt+c"},
      {Step::Keys, "alt+x"}},
     "1100|現金;1102|零用金;2101|短期借款"},
};

void PrintTo(const KeyFlow& row, std::ostream* os) { *os << row.name; }

class ScreenKeys : public Desktop, public testing::WithParamInterface<KeyFlow> {};

TEST_P(ScreenKeys, LeaveTheChartWhole)
{
    const KeyFlow& flow = GetParam();
    makeCompany();
    startProgram(QString(flow.account).isEmpty() ? QStringList{} : QStringList{flow.account});
    for (const Step& step : flow.steps) {
        switch (step.kind) {
        case Step::Keys:
            keys({step.what});
            break;
        case Step::Mnemonic:
            mnemonic(step.what);
            break;
        case Step::Text:
            typeText(QString::fromUtf8(step.what));
            break;
        case Step::Answer:
            answerBox({step.what});
            break;
        }
    }
    int rc = -1;
    ASSERT_TRUE(finished(&rc)) << "the program did not end";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rows("SELECT GLF010.AcCode, GLF010.AcName FROM GLF010 ORDER BY GLF010.AcCode;"), QString::fromUtf8(flow.chart));
    if (*flow.reply)
        EXPECT_EQ(reply(), QString::fromUtf8(flow.reply));
}

INSTANTIATE_TEST_SUITE_P(Flows, ScreenKeys, testing::ValuesIn(kFlows),
                         [](const testing::TestParamInfo<KeyFlow>& info) { return std::string(info.param.name); });

}  // namespace
