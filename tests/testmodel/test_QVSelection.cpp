// Question selection: the draws of each section, sections that use all questions, the
// adaptive phases, the branch limits at both ends, rule branching and the indices out of
// range. Chance is scripted through TScriptedRandom, which also records every range the
// selection asks for.

#include <gtest/gtest.h>

#include "testmodel/QVAnalyses.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVSelection.h"
#include "testmodel/QVTest.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Rows are written positionally, as in {"0;1;2", false, 1}, so the order of these three fields
// must stay. A row with a list alone stands for a section that uses all its questions.
struct TSectionRow {
    const char *List = "";
    // While this is true the draw count plays no part in the expected results; a row that tests
    // drawing has to set it to false.
    bool UseAll = true;
    // The default is the largest 32-bit value. A draw count at or above the list size means the
    // whole list, so a row that sets UseAll to false but gives no count would still ask for no
    // random number.
    std::int32_t DrawCount = 2147483647;
};

// The default limits 0 and 100 are both inclusive, so a branch left at them matches every
// percentage in that range. Rows are positional here too: minimum, maximum, section indices.
struct TBranchRow {
    double Min = 0;
    double Max = 100;
    // Section indices separated by semicolons, compared as text with the index of each section.
    // "01" does not match section 1, and "3;1" selects the same sections in the same order as
    // "1;3".
    const char *Sections = "";
};

// This value exists only in the table. Fill turns it into BranchingOn = false and never stores -1
// in the test object.
constexpr int kOff = -1;   // branching off
constexpr int kRules = 0;  // rule branching
constexpr int kAdaptive = 1;

// One row of the selection table. The rows use designated initializers, which must follow the
// order of declaration, so moving a field here breaks rows that name it. Fields left out take
// defaults that describe a test with branching off, nothing excluded and 40 questions.
struct TCase {
    // Also becomes the suffix of the test name, so it has to be unique in the table and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char *Name = "";
    std::vector<TSectionRow> Sections = {};
    int Branching = kOff;
    // Has an effect only with adaptive branching: 1 takes the preliminary section alone, 2 takes
    // the sections of the chosen branch. The row with phase 3 expects all sections, with the
    // excluded questions still avoided.
    std::int32_t Phase = 1;
    // Zero-based index into Sections. An index below zero or past the last section gives an empty
    // result.
    std::int32_t PreliminarySection = 0;
    std::vector<TBranchRow> Branches = {};
    // Questions that a draw should avoid, separated by semicolons. The rows expect it to be
    // ignored with branching off and in the preliminary phase, and never to remove a question from
    // a section that uses all.
    const char *Excluded = "";
    double Percent = 0;
    // Zero-based positions in the word list of the section being drawn from, used up in order
    // across sections. With "8;9" a value of 1 picks 9. Rejected draws use up a value as well, so
    // a script must list them. Once the script has run out, draws give 0; the row
    // ShortfallWithoutBranchingRepeatsListedWord relies on this.
    std::vector<std::int32_t> Script = {};
    const char *Expected = "";
    // The ranges asked of the random source, when checked.
    std::optional<std::vector<std::int32_t>> Ranges = std::nullopt;
    // Zero gives an empty result ahead of all other rules: the row with rule branching expects ""
    // there, not the usual "0".
    std::int32_t QuestionCount = 40;
};

void PrintTo(const TCase &c, std::ostream *os) { *os << c.Name; }

// Builds the test object from a row. Phase and preliminary section are written even when branching
// is off, so those rows also show that the selection ignores them in that case.
void Fill(TTest &t, const TCase &c)
{
    t.TestQuestionCount = c.QuestionCount;
    for (const TSectionRow &row : c.Sections) {
        TSection *s = t.Sections->Add();
        s->QuestionList = QString::fromUtf8(row.List);
        s->UseAll = row.UseAll;
        s->DrawCount = row.DrawCount;
    }
    t.BranchingOn = c.Branching != kOff;
    // Rule branching and branching off both store kind 0, so only BranchingOn tells the two apart.
    t.BranchingKind = c.Branching == kAdaptive ? 1 : 0;
    t.PreliminaryEstimate->Phase = c.Phase;
    t.PreliminaryEstimate->PreliminarySection = c.PreliminarySection;
    for (const TBranchRow &row : c.Branches) {
        TPEBranch *b = t.PreliminaryEstimate->Branches.Add();
        b->MinPercent = row.Min;
        b->MaxPercent = row.Max;
        b->Sections = QString::fromUtf8(row.Sections);
    }
}

// The table lives in a function and is built on first use, because the suite instantiation below
// reads it during static initialization.
const std::vector<TCase> &Cases()
{
    // Main rules behind the expected strings: words of use-all sections come first without
    // repeats, then the draws in section order. Words already listed count towards a later draw:
    // after "1", drawing 3 from "1;5;6;7" owes only 2, so the script 0, 1, 2 rejects 1 and adds 5
    // and 6. A count covering the whole list appends it without a duplicate check. With branching
    // off, an empty result is expected when every section is taken whole, since nothing is left to
    // chance.
    static const std::vector<TCase> cases = {
        // ---- nothing to choose
        {.Name = "NoQuestionsGivesEmptyEvenWithDraws",
         .Sections = {{"0;1;2", false, 1}},
         .Script = {1},
         .Expected = "",
         .Ranges = std::vector<std::int32_t>{},
         .QuestionCount = 0},
        {.Name = "NoQuestionsGivesEmptyUnderRules", .Sections = {{"0;1"}}, .Branching = kRules, .Expected = "",
         .QuestionCount = 0},
        {.Name = "NoSectionsGivesEmpty", .Sections = {}, .Expected = ""},
        {.Name = "NoSectionsAdaptiveMainGivesEmpty",
         .Sections = {},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{0, 100, "0"}},
         .Expected = ""},
        {.Name = "AllUseAllBranchingOffGivesEmpty", .Sections = {{"0;1;2"}, {"3;4"}}, .Expected = ""},
        {.Name = "DrawCountCoveringAllBranchingOffGivesEmpty",
         .Sections = {{"0;1;2"}, {"3;4", false, 2}, {"5;6", false, 7}},
         .Expected = "",
         .Ranges = std::vector<std::int32_t>{}},

        // ---- rule branching
        {.Name = "RulesGiveZeroWhateverTheSections",
         .Sections = {{"5;6;7", false, 1}, {"8"}},
         .Branching = kRules,
         .Expected = "0",
         .Ranges = std::vector<std::int32_t>{}},
        {.Name = "RulesGiveZeroWithoutSections", .Sections = {}, .Branching = kRules, .Expected = "0"},

        // ---- draws per section
        {.Name = "DrawThreeOfTenRejectsRepeats",
         .Sections = {{"10;11;12;13;14;15;16;17;18;19", false, 3}},
         .Script = {4, 4, 0, 4, 9},
         .Expected = "14;10;19",
         .Ranges = std::vector<std::int32_t>{10, 10, 10, 10, 10}},
        {.Name = "DrawCountZeroAddsNothing",
         .Sections = {{"0;1"}, {"10;11;12", false, 0}},
         .Expected = "0;1",
         .Ranges = std::vector<std::int32_t>{}},
        {.Name = "NegativeDrawCountAddsNothing",
         .Sections = {{"0;1"}, {"10;11;12", false, -3}},
         .Expected = "0;1",
         .Ranges = std::vector<std::int32_t>{}},
        {.Name = "DrawCountAboveSizeAddsAllInOrder",
         .Sections = {{"5;6;7", false, 12}, {"8;9", false, 1}},
         .Script = {1},
         .Expected = "5;6;7;9",
         .Ranges = std::vector<std::int32_t>{2}},
        {.Name = "DrawCountOfAllAppendsWithoutDuplicateCheck",
         .Sections = {{"5"}, {"5;6", false, 2}, {"8;9", false, 1}},
         .Script = {0},
         .Expected = "5;5;6;8",
         .Ranges = std::vector<std::int32_t>{2}},
        {.Name = "UseAllWordsComeFirstThenDrawsInSectionOrder",
         .Sections = {{"0;1", false, 1}, {"5;6"}, {"2;3", false, 1}, {"6;7"}},
         .Script = {1, 0},
         .Expected = "5;6;7;1;2",
         .Ranges = std::vector<std::int32_t>{2, 2}},
        {.Name = "UseAllSectionsSkipRepeats",
         .Sections = {{"0;1;2"}, {"2;1;3"}, {"9;8", false, 1}},
         .Script = {1},
         .Expected = "0;1;2;3;8"},
        {.Name = "ListedQuestionCountsTowardsDraw",
         .Sections = {{"1"}, {"1;5;6;7", false, 3}},
         .Script = {0, 1, 2},
         .Expected = "1;5;6",
         .Ranges = std::vector<std::int32_t>{4, 4, 4}},
        {.Name = "ListedQuestionsCoveringDrawNeedNoChance",
         .Sections = {{"1;2"}, {"1;2;3;4", false, 2}},
         .Expected = "1;2",
         .Ranges = std::vector<std::int32_t>{}},
        {.Name = "ListedCountStopsAtDrawCount",
         .Sections = {{"1;2;3"}, {"1;2;3;4", false, 1}},
         .Expected = "1;2;3",
         .Ranges = std::vector<std::int32_t>{}},
        {.Name = "EarlierDrawCountsForLaterSection",
         .Sections = {{"1;2;3", false, 1}, {"3;4", false, 1}},
         .Script = {2},
         .Expected = "3",
         .Ranges = std::vector<std::int32_t>{3}},
        {.Name = "ExcludedIgnoredWhenBranchingOff",
         .Sections = {{"10;11", false, 1}},
         .Excluded = "10",
         .Script = {0},
         .Expected = "10"},
        {.Name = "WordsAreCopiedUnchanged",
         .Sections = {{"a;;07"}, {";x;y;", false, 1}},
         .Script = {1},
         .Expected = "a;07;y",
         .Ranges = std::vector<std::int32_t>{2}},
        {.Name = "OutOfRangeScriptValueStaysInsideList",
         .Sections = {{"3;4;5", false, 1}},
         .Script = {7},
         .Expected = "5"},

        // ---- adaptive: preliminary phase
        {.Name = "PreliminaryPhaseUsesItsSectionAlone",
         .Sections = {{"0;1"}, {"2;3"}, {"4;5", false, 1}},
         .Branching = kAdaptive,
         .Phase = 1,
         .PreliminarySection = 1,
         .Expected = "2;3",
         .Ranges = std::vector<std::int32_t>{}},
        {.Name = "PreliminaryPhaseDrawsAndIgnoresExcluded",
         .Sections = {{"0;1"}, {"2;3;4", false, 1}},
         .Branching = kAdaptive,
         .Phase = 1,
         .PreliminarySection = 1,
         .Excluded = "4",
         .Script = {2},
         .Expected = "4",
         .Ranges = std::vector<std::int32_t>{3}},
        {.Name = "PreliminarySectionAboveRangeGivesEmpty",
         .Sections = {{"0;1"}, {"2;3"}},
         .Branching = kAdaptive,
         .Phase = 1,
         .PreliminarySection = 2,
         .Expected = ""},
        {.Name = "PreliminarySectionNegativeGivesEmpty",
         .Sections = {{"0;1"}},
         .Branching = kAdaptive,
         .Phase = 1,
         .PreliminarySection = -1,
         .Expected = ""},
        {.Name = "PreliminaryWithoutSectionsGivesEmpty",
         .Sections = {},
         .Branching = kAdaptive,
         .Phase = 1,
         .Expected = ""},

        // ---- adaptive: main phase
        {.Name = "MainPhaseWithoutBranchesGivesEmpty",
         .Sections = {{"0;1"}, {"2;3"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Percent = 50,
         .Expected = ""},
        {.Name = "MainPhaseAllUseAllConcatenatesWithoutRepeats",
         .Sections = {{"0;1;2"}, {"2;3"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{0, 100, "0;1"}},
         .Percent = 50,
         .Expected = "0;1;2;3"},
        {.Name = "MainPhaseTakesOnlyBranchSections",
         .Sections = {{"0;1"}, {"2;3"}, {"4;5"}, {"6;7"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{0, 100, "3;1"}},
         .Expected = "2;3;6;7"},
        {.Name = "BranchSectionsAreWholeWords",
         .Sections = {{"0"}, {"1"}, {"2"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{0, 100, "11;01;x;;2;-0"}},
         .Expected = "2"},
        {.Name = "BranchWithNoMatchingSectionGivesEmpty",
         .Sections = {{"0"}, {"1"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{0, 100, "5"}},
         .Expected = ""},
        {.Name = "MainPhaseDrawSkipsExcluded",
         .Sections = {{"0;1"}, {"0;1;2;3", false, 2}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{0, 100, "1"}},
         .Excluded = "0;1",
         .Script = {0, 1, 3, 3, 2},
         .Expected = "3;2",
         .Ranges = std::vector<std::int32_t>{4, 4, 4, 4, 4}},
        {.Name = "PhaseOtherThanOneOrTwoUsesAllSectionsAndExcluded",
         .Sections = {{"0;1"}, {"4;2;3", false, 1}},
         .Branching = kAdaptive,
         .Phase = 3,
         .Excluded = "2",
         .Script = {1, 2},
         .Expected = "0;1;3",
         .Ranges = std::vector<std::int32_t>{3, 3}},

        // ---- branch limits through the selection
        {.Name = "PercentAtMinimumSelectsBranch",
         .Sections = {{"0"}, {"1"}, {"2"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{10, 20, "0"}, {30, 40, "1"}, {40, 60, "2"}},
         .Percent = 30,
         .Expected = "1"},
        {.Name = "PercentAtMaximumSelectsBranch",
         .Sections = {{"0"}, {"1"}, {"2"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{10, 20, "0"}, {30, 40, "1"}, {40, 60, "2"}},
         .Percent = 60,
         .Expected = "2"},
        {.Name = "SharedLimitSelectsFirstBranch",
         .Sections = {{"0"}, {"1"}, {"2"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{10, 20, "0"}, {30, 40, "1"}, {40, 60, "2"}},
         .Percent = 40,
         .Expected = "1"},
        {.Name = "PercentInGapSelectsFirstBranch",
         .Sections = {{"0"}, {"1"}, {"2"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{10, 20, "1"}, {30, 40, "2"}},
         .Percent = 25,
         .Expected = "1"},
        {.Name = "PercentAboveAllSelectsFirstBranch",
         .Sections = {{"0"}, {"1"}, {"2"}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{10, 20, "1"}, {30, 40, "2"}},
         .Percent = 150,
         .Expected = "1"},

        // ---- shortfall: fresh questions run out
        {.Name = "ShortfallOneDrawPerWordOnceNoneAreFresh",
         .Sections = {{"0;1", false, 2}, {"0;1;2", false, 2}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{0, 100, "1"}},
         .Excluded = "0;1",
         .Percent = 80,
         .Script = {2, 1},
         .Expected = "2;1",
         .Ranges = std::vector<std::int32_t>{3, 3}},
        {.Name = "ShortfallAfterLateFreshWordMakesOneDraw",
         .Sections = {{"0;1;2", false, 2}},
         .Branching = kAdaptive,
         .Phase = 2,
         .Branches = {{0, 100, "0"}},
         .Excluded = "0;1",
         .Script = [] {
             // Position 0 holds an excluded word, so these 9,999 tries are all rejected. Together
             // with the two values below they make the 10,001 draws the row expects. One more zero
             // here would use up the tries before the fresh word is reached.
             std::vector<std::int32_t> s(9999, 0);
             s.push_back(2); // the fresh word at the last of 10,000 tries
             s.push_back(1); // then, none fresh: one draw
             return s;
         }(),
         .Expected = "2;1",
         .Ranges = std::vector<std::int32_t>(10001, 3)},
        {.Name = "ShortfallWithoutBranchingRepeatsListedWord",
         .Sections = {{"4"}, {"4;5;6", false, 2}},
         .Expected = "4;4",
         .Ranges = std::vector<std::int32_t>(10000, 3)},
        {.Name = "DrawCountOfAllRepeatsEverySectionList",
         .Sections = {{"4"}, {"4;5", false, 2}, {"4;5", false, 3}, {"8;9", false, 1}},
         .Script = {1},
         .Expected = "4;4;5;4;5;9",
         .Ranges = std::vector<std::int32_t>{2}},
    };
    return cases;
}

class SelectQuestionsTable : public ::testing::TestWithParam<TCase> {};

// Runs one row from start to end. The script has to be in place before SelectQuestions is called,
// as the draws happen inside that call.
TEST_P(SelectQuestionsTable, GivesExpectedOrder)
{
    const TCase &c = GetParam();
    // The object is not handed to SelectQuestions, yet it supplies the draws and records them, so
    // it must exist before the call and stay alive until the ranges have been compared.
    TScriptedRandom random;
    random.Ints.assign(c.Script.begin(), c.Script.end());
    TTest t;
    Fill(t, c);
    // The text already in the output must be replaced, not appended to or left alone. This matters
    // most for the rows that expect an empty result.
    QString out = QStringLiteral("stale");
    SelectQuestions(t, QString::fromUtf8(c.Excluded), c.Percent, out);
    EXPECT_EQ(out, QString::fromUtf8(c.Expected));
    if (c.Ranges) {
        // The separate size check reports both counts when the number of draws is wrong; the
        // comparison below it says only that the sequences differ, which keeps a failure short for
        // rows with 10,000 entries.
        EXPECT_EQ(random.Ranges.size(), c.Ranges->size());
        EXPECT_TRUE(random.Ranges == *c.Ranges);
    }
}

// The generator uses the row name in place of a running number, so a failing case can be found and
// filtered by name.
INSTANTIATE_TEST_SUITE_P(Selection, SelectQuestionsTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TCase> &info) { return std::string(info.param.Name); });

// ---- branch choice at both ends of each range, with the tolerance

struct TBranchCase {
    const char *Name;
    double Percent;
    int Expected;
};

void PrintTo(const TBranchCase &c, std::ostream *os) { *os << c.Name << " (" << c.Percent << ")"; }

// Tests the branch choice directly by index, without sections or draws, so limits can be probed
// more closely than through the selection table.
class ChooseBranchTable : public ::testing::TestWithParam<TBranchCase> {};

TEST_P(ChooseBranchTable, ChoosesBranch)
{
    TPreliminaryEstimate e;
    // The first two ranges share the limit 20, and there are gaps from 30 to 50 and from 60 to one
    // million. The last range is there to show that the tolerance grows with the limit.
    const TBranchRow rows[] = {{10, 20, ""}, {20, 30, ""}, {50, 60, ""}, {1e6, 2e6, ""}};
    for (const TBranchRow &row : rows) {
        TPEBranch *b = e.Branches.Add();
        b->MinPercent = row.Min;
        b->MaxPercent = row.Max;
    }
    // The result is the zero-based position of the first matching branch, or 0 when none matches.
    EXPECT_EQ(ChooseBranch(e, GetParam().Percent), GetParam().Expected);
}

// The expected values fit a tolerance of about 1e-9 times the limit. At 60 that is 6e-8, so 60 +
// 5e-8 still matches branch 2 while 60 + 1e-7 falls back to 0. At one million it is 1e-3, so 5e-4
// below matches and 5e-3 below does not. Since 0 is both the first branch and the fallback, the
// rows near later branches are the ones that tell a match from a fallback.
INSTANTIATE_TEST_SUITE_P(
    Limits, ChooseBranchTable,
    ::testing::Values(TBranchCase{"AtFirstMinimum", 10, 0}, TBranchCase{"JustBelowFirstMinimumWithinTolerance", 10 - 5e-9, 0},
                      TBranchCase{"SharedLimitGoesToFirst", 20, 0}, TBranchCase{"AtSecondMaximum", 30, 1},
                      TBranchCase{"AboveSecondMaximumWithinTolerance", 30 + 2e-8, 1},
                      TBranchCase{"AboveSecondMaximumBeyondToleranceFallsBack", 30 + 1e-6, 0},
                      TBranchCase{"AtThirdMinimum", 50, 2}, TBranchCase{"BelowThirdMinimumWithinTolerance", 50 - 4e-8, 2},
                      TBranchCase{"BelowThirdMinimumBeyondTolerance", 50 - 1e-6, 0},
                      TBranchCase{"AtThirdMaximum", 60, 2}, TBranchCase{"AboveThirdMaximumWithinTolerance", 60 + 5e-8, 2},
                      TBranchCase{"AboveThirdMaximumBeyondTolerance", 60 + 1e-7, 0},
                      TBranchCase{"ToleranceScalesWithLargeLimit", 1e6 - 5e-4, 3},
                      TBranchCase{"ToleranceStillBoundedAtLargeLimit", 1e6 - 5e-3, 0},
                      TBranchCase{"BelowAllFallsBackToFirst", -5, 0}, TBranchCase{"InGapFallsBackToFirst", 40, 0}),
    [](const ::testing::TestParamInfo<TBranchCase> &info) { return std::string(info.param.Name); });

// With no branch to fall back to, the result is -1 and not 0. A caller has to test for it before
// using the result as an index.
TEST(ChooseBranch, NoBranchesGivesMinusOne)
{
    TPreliminaryEstimate e;
    EXPECT_EQ(ChooseBranch(e, 50), -1);
}

// Pins the tolerance from both sides. At limit 5 it lies between 4e-9 and 6e-9. At limit 0 a
// purely relative tolerance would vanish, yet -1e-10 still passes and -2e-9 does not, so there is
// a small floor. At -100 the size of the limit counts, not its sign: 9e-8 above passes, 2e-7 above
// fails.
TEST(PercentCompare, InclusiveWithTolerance)
{
    EXPECT_TRUE(AtLeast(5, 5));
    EXPECT_TRUE(AtLeast(5 - 4e-9, 5));
    EXPECT_FALSE(AtLeast(5 - 6e-9, 5));
    EXPECT_TRUE(AtMost(5, 5));
    EXPECT_TRUE(AtMost(5 + 4e-9, 5));
    EXPECT_FALSE(AtMost(5 + 6e-9, 5));
    EXPECT_TRUE(AtLeast(-1e-10, 0));
    EXPECT_FALSE(AtLeast(-2e-9, 0));
    EXPECT_TRUE(AtMost(-100 + 9e-8, -100));
    EXPECT_FALSE(AtMost(-100 + 2e-7, -100));
}

// Empty pieces at the start, middle and end are dropped, but a word that is not a number, such as
// "x", is kept. An empty string gives an empty list, not a list with one empty word.
TEST(IndexListWords, SkipsEmptyRuns)
{
    EXPECT_EQ(IndexListWords(QStringLiteral(";1;;2;x;")), (QStringList{"1", "2", "x"}));
    EXPECT_TRUE(IndexListWords(QString()).isEmpty());
    EXPECT_TRUE(IndexListWords(QStringLiteral(";;")).isEmpty());
}

// A section of 1,999 words owing 1,998 of which one is fresh: the fresh word comes at the
// first try, then each of the 1,997 owed words is one draw (not 10,000 tries each).
TEST(SelectQuestions, ShortfallOfLargeSectionMakesOneDrawPerOwedWord)
{
    constexpr int n = 1999;
    QStringList words, excluded;
    for (int i = 0; i < n; ++i) {
        words.append(QString::number(i));
        // Excludes 0 to 1997, which leaves 1998 as the one fresh word.
        if (i != n - 1)
            excluded.append(QString::number(i));
    }
    TTest t;
    t.TestQuestionCount = n;
    t.BranchingOn = true;
    t.BranchingKind = 1;
    t.PreliminaryEstimate->Phase = 2;
    // The limits of this branch are not set and need not be: as the only branch it is chosen
    // either by matching 50 or by the fallback to the first.
    t.PreliminaryEstimate->Branches.Add()->Sections = QStringLiteral("0");
    TSection *s = t.Sections->Add();
    s->QuestionList = words.join(QLatin1Char(';'));
    s->UseAll = false;
    // One less than the list size. A count of 1,999 would take the whole list and ask for no
    // draws.
    s->DrawCount = n - 1;

    TScriptedRandom random;
    // Position 1998 holds the fresh word, so the first try succeeds and no fresh word remains
    // after it.
    random.Ints.push_back(n - 1);
    QStringList expected{QString::number(n - 1)};
    for (int k = 0; k < n - 2; ++k) {
        // 1999 is prime, so stepping by 37 gives a different position for each k. At k = 54 the
        // product is 1998, the position of the word already taken; it is expected a second time,
        // because a draw made when nothing is fresh is accepted as it comes.
        const int r = (k * 37) % n;
        random.Ints.push_back(r);
        expected.append(QString::number(r));
    }
    const QString out = SelectQuestions(t, excluded.join(QLatin1Char(';')), 50);
    // 1 draw for the fresh word and 1,997 for the rest make 1,998, which is n - 1.
    EXPECT_EQ(random.Ranges.size(), size_t(n - 1)) << "one draw per owed word";
    EXPECT_TRUE(std::all_of(random.Ranges.begin(), random.Ranges.end(), [](std::int32_t r) { return r == n; }));
    // Scripted values are removed as they are used, so an empty script shows that each one was
    // asked for.
    EXPECT_TRUE(random.Ints.empty());
    EXPECT_TRUE(out == expected.join(QLatin1Char(';'))) << "the owed words are the scripted positions";
}

// Calls the form that returns the string and leaves out the excluded list and the percentage. The
// single scripted draw takes position 2 of "0;1;2", which is the word 2.
TEST(SelectQuestions, ReturningFormMatchesOutForm)
{
    TScriptedRandom random;
    random.Ints = {2};
    TTest t;
    t.TestQuestionCount = 5;
    TSection *s = t.Sections->Add();
    s->QuestionList = QStringLiteral("0;1;2");
    s->UseAll = false;
    s->DrawCount = 1;
    EXPECT_EQ(SelectQuestions(t), QStringLiteral("2"));
}

// The setup passes through branch choice, exclusion and drawing, so the code that reads the phase,
// the branch and the section all runs before the fields are compared. The returned string is
// ignored on purpose.
TEST(SelectQuestions, LeavesTheTestUnchanged)
{
    // No script is needed as the drawn words do not matter here; the object keeps real chance out
    // of the test.
    TScriptedRandom random;
    TTest t;
    t.TestQuestionCount = 5;
    t.BranchingOn = true;
    t.BranchingKind = 1;
    t.PreliminaryEstimate->Phase = 2;
    TPEBranch *b = t.PreliminaryEstimate->Branches.Add();
    b->Sections = QStringLiteral("0");
    TSection *s = t.Sections->Add();
    s->QuestionList = QStringLiteral("0;1;2");
    s->UseAll = false;
    s->DrawCount = 2;
    SelectQuestions(t, QStringLiteral("1"), 50);
    EXPECT_EQ(t.PreliminaryEstimate->Phase, 2);
    EXPECT_EQ(s->QuestionList, QStringLiteral("0;1;2"));
    EXPECT_EQ(s->DrawCount, 2);
    EXPECT_FALSE(s->UseAll);
}

} // namespace
