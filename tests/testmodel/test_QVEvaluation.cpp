// Session evaluation: the score-system path (pass levels, outcomes, essays, index safety),
// the analysis schemes, the final analyses, the profile text of every mode and the whole
// sectioned evaluation.

#include <gtest/gtest.h>

#include "foundation/UPeople.h"
#include "testmodel/QVAnalyses.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVScoring.h"
#include "testmodel/QVTest.h"
#include "tests/support/TestSupport.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace quorvina;

namespace {

// Checks the evaluation entry points against small tests built in memory and compares exact
// totals, flags and text. Helpers fill a TTest and a matching collection of answers; EvaluateTest
// then writes its outcome into t.Result, which the assertions read back. The test kind picks the
// path: 3 uses the score system, 1 a single analysis scheme, 2 sections with one scheme each, and
// 5 evaluates nothing. Final analyses, profile text and scale picking are also called directly on
// hand-made section results. The string constants are initialized from top to bottom, so this
// separator must stay above the expected profile texts built from it.
const QString kSep = QStringLiteral(" \r\n \r\n");

// A knowledge test of `count` one-choice questions, key option 0, scored by question weight.
void MakeScoredTest(TTest &t, int count, double weight = 1.0)
{
    t.SetTestKind(3);
    for (int i = 0; i < count; ++i) {
        TQuestion *q = t.Questions->Add();
        q->Kind = 1;
        q->Weight = weight;
        q->Key->KeyKind = 1;
        q->Key->AnswerIndex = 0;
    }
    // A right answer earns the weight of its question and the maximum is the sum of the weights:
    // with weight 1, 29 right answers of 100 give 29 points out of 100.
    t.ScoreSystem->ss_ScoreSystemType = TScoreSystemType::QuestionWeight;
    // With percent rating on, pa_PassLevel decides the verdict. Tests that switch it off have the
    // outcomes in pa_AnalyseItems decide instead.
    t.ScoreSystem->pa_UsePercentRating = true;
}

// `right` answers with option 0, the rest with option 1.
void MakeAnswers(TNVCollection<TUserAnswer> &answers, int count, int right, std::uint8_t kind = 1)
{
    for (int i = 0; i < count; ++i) {
        TUserAnswer *a = answers.Add();
        a->IsChoosen = true;
        a->QuestionType = kind;
        // Right answers fill the front positions: for 10 answers with 7 right, positions 0 to 6
        // hold option 0 and 7 to 9 hold option 1. Tests that change single weights or answers
        // depend on this order.
        a->AnswerID = i < right ? 0 : 1;
    }
}

// One helper serves both ways of choosing an outcome: PresCoeff is compared with the share of
// points, the interval with the points themselves. The item already sits in the collection when it
// is returned, so callers use the pointer just to set further fields and must not delete it.
TAnalyseItem *AddOutcome(TNVCollection<TAnalyseItem> &items, double presCoeff, const QString &text,
                         double intervalMin = 0, double intervalMax = 0)
{
    TAnalyseItem *o = items.Add();
    o->PresCoeff = presCoeff;
    o->IntervalMin = intervalMin;
    o->IntervalMax = intervalMax;
    o->ResultFormulation = text;
    return o;
}

// ---------------------------------------------------------------------------------------
// Score system

struct TPassCase {
    // Total is both the number of questions and the maximum, since each question weighs 1.
    // PassLevel is in percent, so 29 right of 50 stands at 58 and is compared with 58 or 59.
    int Right, Total, PassLevel;
    bool Passed;
    double Percent;
};

class EvaluationPassLevel : public ::testing::TestWithParam<TPassCase> {};

TEST_P(EvaluationPassLevel, CertResAtTheBoundary)
{
    const TPassCase c = GetParam();
    TTest t;
    MakeScoredTest(t, c.Total);
    t.ScoreSystem->pa_PassLevel = c.PassLevel;
    TNVCollection<TUserAnswer> answers;
    MakeAnswers(answers, c.Total, c.Right);
    TUser person;
    // A fatal assertion, because the fields read below carry the expected values only after a
    // successful evaluation.
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_EQ(t.Result->CertRes, c.Passed);
    EXPECT_DOUBLE_EQ(t.Result->ResultEstimation, c.Percent);
    EXPECT_DOUBLE_EQ(t.Result->IntermediatePoint, c.Right);
    EXPECT_DOUBLE_EQ(t.Result->MaxPossiblePoint, c.Total);
    EXPECT_TRUE(t.Result->IsResultDetermined);
    // Significance belongs to chosen outcomes, so under percent rating it stays false even for a
    // passed test.
    EXPECT_FALSE(t.Result->IsResultSignificant);
    // Evaluation also marks the answers: 2 for right, 3 for wrong. Answer 0 is right whenever at
    // least one is, so the case with 0 right expects 3 here.
    EXPECT_EQ(answers.Items(0)->State, c.Right > 0 ? 2 : 3);
}

// The pass level is inclusive, and the numbers are picked for their rounding. In doubles
// 29/100*100 comes out just below 29, and 57 and 58 behave the same way, so a bare comparison or a
// truncation would fail someone exactly at the level. The neighbouring cases one percent higher
// make sure that tolerance does not let a real miss through. With level 0, no points at all still
// pass.
INSTANTIATE_TEST_SUITE_P(Boundaries, EvaluationPassLevel,
                         ::testing::Values(TPassCase{29, 100, 29, true, 29}, TPassCase{28, 100, 29, false, 28},
                                           TPassCase{57, 100, 57, true, 57}, TPassCase{57, 100, 58, false, 57},
                                           TPassCase{58, 100, 58, true, 58}, TPassCase{58, 100, 59, false, 58},
                                           TPassCase{29, 50, 58, true, 58}, TPassCase{29, 50, 59, false, 58},
                                           TPassCase{7, 10, 70, true, 70}, TPassCase{0, 10, 0, true, 0}));

TEST(EvaluationScoreSystem, SixPointNineOfTenMissesSeventy)
{
    TTest t;
    MakeScoredTest(t, 10);
    // The two changed weights cancel out, so the maximum stays 0.9 + 8 + 1.1 = 10. The seven right
    // answers include the light question but not the heavy one, which gives 0.9 + 6 = 6.9.
    t.Questions->Items(0)->Weight = 0.9;
    t.Questions->Items(9)->Weight = 1.1;
    TNVCollection<TUserAnswer> answers;
    MakeAnswers(answers, 10, 7);
    TUser person;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_DOUBLE_EQ(t.Result->IntermediatePoint, 6.9);
    EXPECT_DOUBLE_EQ(t.Result->MaxPossiblePoint, 10);
    // No pass level is set in this test, so the verdict rests on the initial pa_PassLevel. 6.9 of
    // 10 is 69 percent; rounding the points to 7 first would turn the miss into a pass.
    EXPECT_FALSE(t.Result->CertRes);
}

TEST(EvaluationScoreSystem, UnansweredQuestionGivesFalseAndWritesNothing)
{
    TTest t;
    MakeScoredTest(t, 3);
    TNVCollection<TUserAnswer> answers;
    MakeAnswers(answers, 3, 3);
    // A gap in the middle, with right answers on both sides, shows that one unanswered question
    // refuses the whole evaluation rather than being counted as wrong.
    answers.Items(1)->IsChoosen = false;
    TUser person;
    EXPECT_FALSE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_FALSE(t.Result->IsResultDetermined);
    EXPECT_EQ(t.Result->IntermediatePoint, 0);
    // Answer 0 is chosen and right, so it would be marked 2 if marking began before the gap was
    // found. State 0 shows that a refused evaluation leaves the answers unmarked.
    EXPECT_EQ(answers.Items(0)->State, 0);
}

TEST(EvaluationScoreSystem, NegativeTotalBecomesZero)
{
    TTest t;
    MakeScoredTest(t, 10);
    t.ScoreSystem->ss_ScoreSystemType = TScoreSystemType::GeneralPoints;
    // Ten wrong answers at -1 each add up to -10, which must be raised to 0. The maximum does not
    // depend on the penalty and stays 10.
    t.ScoreSystem->ss_General_WrongAnswerPoints = -1;
    TNVCollection<TUserAnswer> answers;
    MakeAnswers(answers, 10, 0);
    TUser person;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_EQ(t.Result->IntermediatePoint, 0);
    EXPECT_EQ(t.Result->ResultEstimation, 0);
    EXPECT_EQ(t.Result->MaxPossiblePoint, 10);
}

TEST(EvaluationScoreSystem, UnratedEssayNeedsTheExpert)
{
    TTest t;
    MakeScoredTest(t, 3);
    t.ScoreSystem->ss_ScoreSystemType = TScoreSystemType::AnswerKindValues;
    // Kind 11 is the essay. The question and its answer both get this kind, so the two
    // descriptions of the same position agree.
    t.Questions->Items(2)->Kind = 11;
    TNVCollection<TUserAnswer> answers;
    MakeAnswers(answers, 3, 2);
    answers.Items(2)->QuestionType = 11;
    answers.Items(2)->AnswerText = QStringLiteral("Сочинение");
    TUser person;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    // The first two answers are right, yet no partial total is shown: a single unrated essay holds
    // back points and estimation together. The call still returns true, and the formulation tells
    // that an expert has to rate the work.
    EXPECT_EQ(t.Result->IntermediatePoint, 0);
    EXPECT_EQ(t.Result->ResultEstimation, 0);
    EXPECT_EQ(t.Result->ResultFormulation, QStringLiteral("Требуется оценка эксперта"));
    EXPECT_FALSE(t.Result->CertRes);
}

struct TOutcomeCase {
    // Right is out of 10 questions, so 6 means a share of 0.6. Significant is true when the
    // outcome taken is the first or the last in its list, and false for one in between.
    int Right;
    QString Taken;
    bool Significant;
};

class EvaluationScoreOutcomes : public ::testing::TestWithParam<TOutcomeCase> {};

TEST_P(EvaluationScoreOutcomes, FirstPassingOutcomeIsTaken)
{
    const TOutcomeCase c = GetParam();
    TTest t;
    MakeScoredTest(t, 10);
    t.ScoreSystem->pa_UsePercentRating = false;
    // Outcomes are tried in list order and the first whose coefficient is reached wins, so they
    // must stand from high to low; with "low" in front, its coefficient 0 would catch everything.
    // The sum 0.7 + 0.1 is a double slightly below 0.8, unlike the literal 0.8.
    AddOutcome(t.ScoreSystem->pa_AnalyseItems, 0.7 + 0.1, QStringLiteral("high"));
    AddOutcome(t.ScoreSystem->pa_AnalyseItems, 0.5, QStringLiteral("middle"));
    AddOutcome(t.ScoreSystem->pa_AnalyseItems, 0, QStringLiteral("low"));
    TNVCollection<TUserAnswer> answers;
    MakeAnswers(answers, 10, c.Right);
    TUser person;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_EQ(t.Result->ResultFormulation, c.Taken);
    EXPECT_EQ(t.Result->IsResultSignificant, c.Significant);
    EXPECT_EQ(t.Result->IntermediatePoint, c.Right);
}

INSTANTIATE_TEST_SUITE_P(Coefficients, EvaluationScoreOutcomes,
                         ::testing::Values(TOutcomeCase{6, QStringLiteral("middle"), false},
                                           TOutcomeCase{9, QStringLiteral("high"), true},
                                           TOutcomeCase{8, QStringLiteral("high"), true},
                                           TOutcomeCase{4, QStringLiteral("low"), true}));

TEST(EvaluationScoreSystem, NoPassingOutcomeGivesFalse)
{
    TTest t;
    MakeScoredTest(t, 4);
    t.ScoreSystem->pa_UsePercentRating = false;
    // One right answer of four is a share of 0.25, below the sole coefficient 0.9. Without a
    // catch-all outcome at 0 there is nothing to choose, and the evaluation counts as failed.
    AddOutcome(t.ScoreSystem->pa_AnalyseItems, 0.9, QStringLiteral("x"));
    TNVCollection<TUserAnswer> answers;
    MakeAnswers(answers, 4, 1);
    TUser person;
    EXPECT_FALSE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_FALSE(t.Result->IsResultDetermined);
}

struct TUsedCase {
    // Zero-based question indexes separated by semicolons; position p in the list says which
    // question answer p belongs to.
    QString Used;
    bool Ok;
    double Points;
};

class EvaluationUsedQuestions : public ::testing::TestWithParam<TUsedCase> {};

TEST_P(EvaluationUsedQuestions, WordsOutsideTheQuestionsGiveFalse)
{
    const TUsedCase c = GetParam();
    TTest t;
    MakeScoredTest(t, 3);
    TNVCollection<TUserAnswer> answers;
    MakeAnswers(answers, 3, 1); // only the first position right
    TUser person;
    EXPECT_EQ(EvaluateTest(t, &answers, &person, c.Used), c.Ok);
    // Points are compared just for accepted lists; for a refused one the return value is the whole
    // expectation.
    if (c.Ok) {
        EXPECT_EQ(t.Result->IntermediatePoint, c.Points);
    }
}

// With "2;0;1" the right answer at position 0 counts for question 2, and with "2;0" the third
// answer is left out; both give 1 point. Refused are an index equal to the number of questions
// (3), a negative index, a word that is no number, and a list of four words that repeats question
// 0 for three answers.
INSTANTIATE_TEST_SUITE_P(Lists, EvaluationUsedQuestions,
                         ::testing::Values(TUsedCase{QStringLiteral("2;0;1"), true, 1}, TUsedCase{QStringLiteral("2;0"), true, 1},
                                           TUsedCase{QStringLiteral("0;3;1"), false, 0},
                                           TUsedCase{QStringLiteral("0;-1;1"), false, 0},
                                           TUsedCase{QStringLiteral("0;x;1"), false, 0},
                                           TUsedCase{QStringLiteral("0;1;2;0"), false, 0}));

TEST(EvaluationKinds, NoEvaluationIsDeterminedAndResultIsReset)
{
    TTest t;
    t.SetTestKind(5);
    // Leftovers from an earlier run are planted in a number, a text and the section list, so that
    // the checks below prove a reset and not merely untouched initial values.
    t.Result->IntermediatePoint = 42;
    t.Result->ResultFormulation = QStringLiteral("old");
    t.Result->SectionResults->Add();
    TNVCollection<TUserAnswer> answers;
    TUser person;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_TRUE(t.Result->IsResultDetermined);
    EXPECT_EQ(t.Result->IntermediatePoint, 0);
    EXPECT_TRUE(t.Result->ResultFormulation.isEmpty());
    EXPECT_EQ(t.Result->SectionResults->Count(), 0);
    t.Result->IntermediatePoint = 42;
    // A null person makes the evaluation fail, but the reset comes before that refusal: the 42
    // planted one line earlier is gone afterwards. Callers therefore never see old points beside a
    // failed return.
    EXPECT_FALSE(EvaluateTest(t, &answers, nullptr, QString()));
    EXPECT_EQ(t.Result->IntermediatePoint, 0);
}

// ---------------------------------------------------------------------------------------
// Schemes

// A psychological test of `count` questions, every answer choosing `chosen[i]`.
void MakeSchemeTest(TTest &t, TNVCollection<TUserAnswer> &answers, const std::vector<int> &chosen)
{
    t.SetTestKind(1);
    for (int c : chosen) {
        t.Questions->Add()->Kind = 1;
        TUserAnswer *a = answers.Add();
        a->IsChoosen = true;
        a->AnswerID = c;
    }
}

// Adds one key entry: the answer of question q that counts, with its weight. Answer -1 matches
// whatever was chosen, and kind 2 schemes count matches without looking at the weight.
void AddSub(TAnalyseScheme &s, int q, int a, double w)
{
    TAnalyseSubItem *sub = s.SubItems.Add();
    sub->QuestionIndex = q;
    sub->AnswerIndex = a;
    sub->Weight = w;
}

struct TSchemeCase {
    const char *Name;
    int Kind;
    std::vector<int> Chosen;
    std::vector<std::array<double, 3>> Subs; // question, answer, weight
    int ModifierKind;
    double ModifierValue;
    // An empty list means that answer i belongs to question i.
    QString Used;
    bool Ok;
    // Both numbers are expected after the modifier. For weighted schemes the maximum takes the
    // heaviest single sub item of each question: weights 2 and 3 on question 0 and 1 and 4 on
    // question 2 give 3 + 4 = 7, and a question without sub items adds nothing.
    double Points, Maximum;
};

class EvaluationScheme : public ::testing::TestWithParam<TSchemeCase> {};

TEST_P(EvaluationScheme, PointsAndMaximum)
{
    const TSchemeCase &c = GetParam();
    TTest t;
    TNVCollection<TUserAnswer> answers;
    MakeSchemeTest(t, answers, c.Chosen);
    t.Scheme->SchemeKind = std::uint8_t(c.Kind);
    for (const auto &s : c.Subs)
        AddSub(*t.Scheme, int(s[0]), int(s[1]), s[2]);
    // The modifier changes points and maximum alike: from 2 of 2, adding 3 gives 5 of 5 and
    // multiplying by 1.5 gives 3 of 3. Division by 0 is skipped and leaves 2 of 2.
    t.Scheme->ModifierKind = std::uint8_t(c.ModifierKind);
    t.Scheme->ModifierValue = c.ModifierValue;
    // kind 1 passes on any points in [-1000, 1000]; kinds 2 and 3 on any positive share
    AddOutcome(t.Scheme->AnalyseItems, 0, QStringLiteral("any"), -1000, 1000);
    TUser person;
    EXPECT_EQ(EvaluateTest(t, &answers, &person, c.Used), c.Ok) << c.Name;
    if (c.Ok) {
        // In a weighted scheme all sub items that match the chosen answer add up, so weights 2 and
        // 0.5 on answer 1 give 2.5, while the maximum counts just the 2. In a key-match scheme the
        // first sub item of a question decides: with keys 0 and then 1, choosing 1 earns nothing.
        EXPECT_DOUBLE_EQ(t.Result->IntermediatePoint, c.Points) << c.Name;
        EXPECT_DOUBLE_EQ(t.Result->MaxPossiblePoint, c.Maximum) << c.Name;
        // The one outcome is first and last at once, which makes it significant.
        EXPECT_TRUE(t.Result->IsResultSignificant) << c.Name;
    }
}

// The used list "1;0;2" with choices 5, 0, 7 reads as question 1 answered 5, question 0 answered 0
// and question 2 answered 7, so 10 + 1 + 100 = 111; matching by plain index would miss two of the
// keys. "1;0" leaves question 2 without a position and is refused. Scheme kind 3 scores nothing,
// so even an outcome with coefficient 0 does not pass.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EvaluationScheme,
    ::testing::Values(
        TSchemeCase{"weighted, second question without key", 1, {0, 1, 2}, {{0, 0, 2}, {0, 1, 3}, {2, 2, 1}, {2, 0, 4}}, 0, 0, {}, true, 3, 7},
        TSchemeCase{"weighted, several keys on one answer", 1, {1, 1}, {{0, 1, 2}, {0, 1, 0.5}, {1, 0, 1}}, 0, 0, {}, true, 2.5, 3},
        TSchemeCase{"key match, any answer", 2, {3, 1, 0}, {{0, -1, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 0, {}, true, 2, 3},
        TSchemeCase{"key match, first sub item counts", 2, {1}, {{0, 0, 0}, {0, 1, 0}}, 0, 0, {}, true, 0, 1},
        TSchemeCase{"modifier add", 1, {0}, {{0, 0, 2}}, 1, 3, {}, true, 5, 5},
        TSchemeCase{"modifier subtract", 1, {0}, {{0, 0, 2}}, 2, 1, {}, true, 1, 1},
        TSchemeCase{"modifier multiply", 1, {0}, {{0, 0, 2}}, 3, 1.5, {}, true, 3, 3},
        TSchemeCase{"modifier divide", 1, {0}, {{0, 0, 2}}, 4, 4, {}, true, 0.5, 0.5},
        TSchemeCase{"modifier divide by 0 skipped", 1, {0}, {{0, 0, 2}}, 4, 0, {}, true, 2, 2},
        TSchemeCase{"no per-question scoring never passes", 3, {0}, {}, 0, 0, {}, false, 0, 0},
        // answers stand at the position of their question in the used list
        TSchemeCase{"answers by used position", 1, {5, 0, 7}, {{0, 0, 1}, {1, 5, 10}, {2, 7, 100}}, 0, 0, QStringLiteral("1;0;2"), true, 111, 111},
        TSchemeCase{"question without an answer position", 1, {0, 0, 0}, {{0, 0, 1}}, 0, 0, QStringLiteral("1;0"), false, 0, 0},
        TSchemeCase{"used word outside the questions", 1, {0, 0}, {{0, 0, 1}}, 0, 0, QStringLiteral("0;5"), false, 0, 0}));

// Plain TEST shares the suite name but not the fixture. The parameterized tests register under the
// prefix "Kinds/", so the two groups do not clash in googletest.
TEST(EvaluationScheme, FewerAnswersThanQuestionsGivesFalse)
{
    TTest t;
    TNVCollection<TUserAnswer> answers;
    MakeSchemeTest(t, answers, {0, 0});
    // The third question has no answer. The scheme scores question 0 alone, yet the missing answer
    // still refuses the evaluation.
    t.Questions->Add();
    t.Scheme->SchemeKind = 1;
    AddSub(*t.Scheme, 0, 0, 1);
    AddOutcome(t.Scheme->AnalyseItems, 0, QStringLiteral("any"), -10, 10);
    TUser person;
    EXPECT_FALSE(EvaluateTest(t, &answers, &person, QString()));
}

TEST(EvaluationScheme, IntervalIsInclusiveWithTolerance)
{
    TTest t;
    TNVCollection<TUserAnswer> answers;
    MakeSchemeTest(t, answers, {0, 0});
    t.Scheme->SchemeKind = 1;
    AddSub(*t.Scheme, 0, 0, 0.7);
    AddSub(*t.Scheme, 1, 0, 0.1);
    AddOutcome(t.Scheme->AnalyseItems, 0, QStringLiteral("below"), 0, 0.7);
    // 0.7 + 0.1 sums to a double just under 0.8, so an exact comparison with the interval from 0.8
    // to 0.8 would miss and fall through to "rest". The tolerance must stay small as well, or the
    // first interval, ending at 0.7, would take the result.
    AddOutcome(t.Scheme->AnalyseItems, 0, QStringLiteral("exact"), 0.8, 0.8);
    AddOutcome(t.Scheme->AnalyseItems, 0, QStringLiteral("rest"), -100, 100);
    TUser person;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_EQ(t.Result->ResultFormulation, QStringLiteral("exact"));
    EXPECT_FALSE(t.Result->IsResultSignificant);
}

TEST(EvaluationScheme, SexLimitedOutcomeIsSkipped)
{
    TTest t;
    TNVCollection<TUserAnswer> answers;
    MakeSchemeTest(t, answers, {0});
    t.Scheme->SchemeKind = 2;
    AddSub(*t.Scheme, 0, 0, 0);
    // The limited outcome stands first and would win for anyone by its coefficient, so skipping it
    // can come only from the mismatch in sex.
    TAnalyseItem *women = AddOutcome(t.Scheme->AnalyseItems, 0, QStringLiteral("women"));
    women->IsSexLimit = true;
    women->Sex = 2;
    // An attesting outcome puts the achieved value into ResultEstimation, here 1 for the one
    // matched key.
    AddOutcome(t.Scheme->AnalyseItems, 0, QStringLiteral("all"))->IsAttest = true;
    TUser person;
    person.SexID = 1;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_EQ(t.Result->ResultFormulation, QStringLiteral("all"));
    EXPECT_EQ(t.Result->ResultEstimation, 1);
    // The same test and answers are evaluated again with just the person changed; this works
    // because each evaluation starts from a reset result.
    person.SexID = 2;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_EQ(t.Result->ResultFormulation, QStringLiteral("women"));
}

// ---------------------------------------------------------------------------------------
// Final analyses

struct TSectionValues {
    double Points, Maximum, Estimation;
};

// Writes section results straight into t.Result, so final analyses and scale picking can be tested
// without evaluating any section. The names run S1, S2 and so on, and a repeated call replaces the
// earlier set.
void SetSections(TTest &t, const std::vector<TSectionValues> &values)
{
    t.Result->SectionResults->Clear();
    int n = 0;
    for (const auto &v : values) {
        TSectionResult *r = t.Result->SectionResults->Add();
        r->SectionName = QStringLiteral("S%1").arg(++n);
        r->IntermediatePoint = v.Points;
        r->MaxPossiblePoint = v.Maximum;
        r->ResultEstimation = v.Estimation;
    }
}

struct TFinalCase {
    const char *Name;
    int FinalKind, AggregateKind;
    double IntervalMin, IntervalMax, PresCoeff;
    // Value kind 0 compares the share of points, 1 the points and 2 the estimation, with both
    // bounds inclusive. Section indexes are zero-based.
    std::vector<std::array<double, 4>> Comb; // section, value kind, min, max
    bool Attest;
    bool Passes;
    // For an analysis that does not attest, Estimation is the value preset in the analysis itself,
    // here -1.
    double Points, Maximum, Estimation;
};

class EvaluationFinal : public ::testing::TestWithParam<TFinalCase> {};

TEST_P(EvaluationFinal, AggregatesAndCombinations)
{
    const TFinalCase &c = GetParam();
    TTest t;
    // The aggregates follow from these rows: estimations 10 + 20 + 30 = 60, points 3 + 1 + 0 = 4,
    // maxima 4 + 4 + 0 = 8. The third row has maximum 0, so its share must come out as 0 instead
    // of dividing by zero.
    SetSections(t, {{3, 4, 10}, {1, 4, 20}, {0, 0, 30}});
    TFinalAnalyse f;
    // Final kind 0 compares an aggregate with the interval, kind 1 counts the combination items
    // that are met, and another kind does not pass however wide the interval is.
    f.FinalKind = std::uint8_t(c.FinalKind);
    f.AggregateKind = std::uint8_t(c.AggregateKind);
    f.IntervalMin = c.IntervalMin;
    f.IntervalMax = c.IntervalMax;
    f.PresCoeff = c.PresCoeff;
    f.IsAttest = c.Attest;
    // A marker no computed aggregate here can equal, so it shows whether the estimation was
    // computed or copied from the analysis.
    f.ResultEstimation = -1;
    f.ResultFormulation = QStringLiteral("final");
    for (const auto &ci : c.Comb) {
        TFinalAnalyseCombItem *item = f.CombItems.Add();
        item->SectionIndex = int(ci[0]);
        item->ValueKind = std::uint8_t(ci[1]);
        item->MinValue = ci[2];
        item->MaxValue = ci[3];
    }
    TNVCollection<TUserAnswer> answers;
    TUser person;
    EXPECT_EQ(EvaluateFinalAnalysis(t, &answers, &person, &f), c.Passes) << c.Name;
    if (c.Passes) {
        EXPECT_DOUBLE_EQ(t.Result->IntermediatePoint, c.Points) << c.Name;
        EXPECT_DOUBLE_EQ(t.Result->MaxPossiblePoint, c.Maximum) << c.Name;
        EXPECT_DOUBLE_EQ(t.Result->ResultEstimation, c.Estimation) << c.Name;
        EXPECT_EQ(t.Result->ResultFormulation, QStringLiteral("final")) << c.Name;
        EXPECT_TRUE(t.Result->IsResultDetermined) << c.Name;
    } else {
        EXPECT_FALSE(t.Result->IsResultDetermined) << c.Name;
    }
}

// The mean of points over three sections is 4/3 of 8/3. When estimations are aggregated they serve
// as their own maximum, so 60 stands out of 60. A combination passes on the share of met items:
// one of two is 0.5, enough for coefficient 0.5 and too little for 0.7, and it attests 50. An item
// naming section 7 or -1 counts as not met but stays in the total, so it lowers the share.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EvaluationFinal,
    ::testing::Values(
        TFinalCase{"sum of estimations", 0, 0, 60, 60, 1, {}, true, true, 60, 60, 60},
        TFinalCase{"sum of points", 0, 1, 4, 4, 1, {}, true, true, 4, 8, 4},
        TFinalCase{"mean estimation", 0, 2, 20, 20, 1, {}, false, true, 20, 20, -1},
        TFinalCase{"mean points", 0, 3, 0, 2, 1, {}, true, true, 4.0 / 3, 8.0 / 3, 4.0 / 3},
        TFinalCase{"unknown aggregate gives 0", 0, 9, 0, 0, 1, {}, true, true, 0, 0, 0},
        TFinalCase{"aggregate outside the interval", 0, 1, 5, 9, 1, {}, true, false, 0, 0, 0},
        TFinalCase{"combination all met", 1, 0, 0, 0, 1, {{0, 0, 0.75, 0.75}, {1, 1, 1, 1}, {2, 2, 30, 31}, {2, 0, 0, 0}}, true, true, 4, 4, 100},
        TFinalCase{"combination share", 1, 0, 0, 0, 0.5, {{0, 0, 0.75, 1}, {1, 1, 5, 6}}, true, true, 1, 2, 50},
        TFinalCase{"combination share too low", 1, 0, 0, 0, 0.7, {{0, 0, 0.75, 1}, {1, 1, 5, 6}}, true, false, 0, 0, 0},
        TFinalCase{"section outside is not met", 1, 0, 0, 0, 1, {{0, 1, 3, 3}, {7, 1, 0, 100}}, true, false, 0, 0, 0},
        TFinalCase{"negative section is not met", 1, 0, 0, 0, 0.5, {{0, 1, 3, 3}, {-1, 1, 0, 100}}, false, true, 1, 2, -1},
        TFinalCase{"other final kind", 2, 0, -100, 100, 0, {}, true, false, 0, 0, 0}));

TEST(EvaluationFinal, NeedsSectionResults)
{
    TTest t;
    TFinalAnalyse f;
    // The interval contains 0, the sum over no sections, so the refusal has to come from the empty
    // section list and not from the interval.
    f.IntervalMin = -1;
    f.IntervalMax = 1;
    TNVCollection<TUserAnswer> answers;
    TUser person;
    EXPECT_FALSE(EvaluateFinalAnalysis(t, &answers, &person, &f));
    f.FinalKind = 1;
    f.CombItems.Add();
    EXPECT_FALSE(EvaluateFinalAnalysis(t, &answers, &person, &f));
}

// ---------------------------------------------------------------------------------------
// Profile text

const QString kLineA = QStringLiteral(" A:\r\n FA, 75% (3 из 4)\r\n DA");
const QString kLineB = QStringLiteral(" B:\r\n FB, 25% (1 из 4)\r\n DB");
const QString kLineC = QStringLiteral(" C:\r\n FC, 33.3% (1 из 3)\r\n DC");

void SetProfileSections(TTest &t)
{
    struct TRow {
        const char *Name;
        double Points, Maximum;
        bool Significant;
    };
    // The flags and shares differ on purpose: A and C are significant, while by share A is highest
    // and B lowest. Each selection rule therefore ends with a different set of sections.
    const TRow rows[] = {{"A", 3, 4, true}, {"B", 1, 4, false}, {"C", 1, 3, true}};
    t.Result->SectionResults->Clear();
    for (const TRow &row : rows) {
        TSectionResult *r = t.Result->SectionResults->Add();
        r->SectionName = QString::fromLatin1(row.Name);
        r->IntermediatePoint = row.Points;
        r->MaxPossiblePoint = row.Maximum;
        r->IsResultSignificant = row.Significant;
        r->ResultFormulation = QStringLiteral("F") + r->SectionName;
        r->ResultDescription->Text = QStringLiteral("D") + r->SectionName;
    }
}

struct TProfileCase {
    int Mode;
    QString Description, Formulation;
    double Points, Maximum;
};

class EvaluationProfile : public ::testing::TestWithParam<TProfileCase> {};

TEST_P(EvaluationProfile, TextByteForByte)
{
    const TProfileCase &c = GetParam();
    TTest t;
    SetProfileSections(t);
    t.ProfileMode = std::uint8_t(c.Mode);
    // One section per side: the highest modes take A, the lowest take B, and the modes for both
    // take A and B.
    t.ProfileCount = 1;
    t.ProfileValueKind = 0; // ratio: A 0.75, B 0.25, C 0.333
    // All four outputs start with junk, because BuildProfileText must overwrite them even when it
    // has nothing to write: modes 5 and 11 expect zeros and empty strings.
    double points = -1, maximum = -1;
    QString formulation = QStringLiteral("junk"), description = QStringLiteral("junk");
    BuildProfileText(t, points, maximum, formulation, description);
    // Compared as UTF-8 bytes, since spaces and CRLF pairs are part of the expected text.
    EXPECT_EQ(description.toUtf8(), c.Description.toUtf8()) << "mode " << c.Mode;
    EXPECT_EQ(formulation, c.Formulation) << "mode " << c.Mode;
    EXPECT_DOUBLE_EQ(points, c.Points) << "mode " << c.Mode;
    EXPECT_DOUBLE_EQ(maximum, c.Maximum) << "mode " << c.Mode;
}

const QString kAll = kLineA + kSep + kLineB + kSep + kLineC;
const QString kSignificant = QStringLiteral(" Акцентуированные показатели (!) :") + kSep + kLineA + kSep + kLineC;
const QString kHighest = QStringLiteral(" Наиболее выраженные показатели (+) :") + kSep + kLineA;
const QString kLowest = QStringLiteral(" Наименее выраженные показатели (-) :") + kSep + kLineB;
// The second heading is joined without the leading space that kSep has; using kSep there would add
// a byte and break the comparison.
const QString kBoth = QStringLiteral(" Наиболее выраженные показатели (+) :") + kSep + kLineA
    + QStringLiteral("\r\n \r\n Наименее выраженные показатели (-) :") + kSep + kLineB;

// Called directly, modes 6 to 11 give the same as modes 0 to 5; they differ once EvaluateTest adds
// final analyses. The formulation lists the points of the included sections, and the totals cover
// just these: mode 4 takes A and B, so 3 + 1 = 4 points of 4 + 4 = 8.
INSTANTIATE_TEST_SUITE_P(
    Modes, EvaluationProfile,
    ::testing::Values(TProfileCase{0, kAll, QStringLiteral("3; 1; 1"), 5, 11},
                      TProfileCase{1, kSignificant, QStringLiteral("3; 1"), 4, 7},
                      TProfileCase{2, kHighest, QStringLiteral("3"), 3, 4},
                      TProfileCase{3, kLowest, QStringLiteral("1"), 1, 4},
                      TProfileCase{4, kBoth, QStringLiteral("3; 1"), 4, 8},
                      TProfileCase{5, QString(), QString(), 0, 0},
                      TProfileCase{6, kAll, QStringLiteral("3; 1; 1"), 5, 11},
                      TProfileCase{7, kSignificant, QStringLiteral("3; 1"), 4, 7},
                      TProfileCase{8, kHighest, QStringLiteral("3"), 3, 4},
                      TProfileCase{9, kLowest, QStringLiteral("1"), 1, 4},
                      TProfileCase{10, kBoth, QStringLiteral("3; 1"), 4, 8},
                      TProfileCase{11, QString(), QString(), 0, 0}));

TEST(EvaluationProfile, HighestTieKeepsTheEarlierInSectionOrder)
{
    TTest t;
    // Values are 5, 9, 9, 3 and bit i of the picked set stands for section i. The two highest are
    // sections 1 and 2, giving 0110; when just one is wanted, the tie goes to section 1, giving
    // 0010.
    SetSections(t, {{0, 0, 5}, {0, 0, 9}, {0, 0, 9}, {0, 0, 3}});
    t.ProfileValueKind = 2;
    TScaleSet picked;
    PickExtremeScales(t, picked, 1, 2);
    EXPECT_EQ(picked.to_ulong(), 0b0110u);
    // The set is reused between calls without clearing, so each call must replace the earlier bits
    // and not add to them.
    PickExtremeScales(t, picked, 1, 1);
    EXPECT_EQ(picked.to_ulong(), 0b0010u);
    PickExtremeScales(t, picked, 2, 10); // more than there are: all
    EXPECT_EQ(picked.to_ulong(), 0b1111u);
    PickExtremeScales(t, picked, 2, 0);
    EXPECT_EQ(picked.to_ulong(), 0u);
    t.ProfileValueKind = 7; // no value: nothing picked
    PickExtremeScales(t, picked, 1, 2);
    EXPECT_EQ(picked.to_ulong(), 0u);
}

// ---------------------------------------------------------------------------------------
// Sectioned evaluation

// Two sections of two questions each, key-match schemes with one outcome each.
void MakeSectionedTest(TTest &t, TNVCollection<TUserAnswer> &answers, int mode)
{
    t.SetTestKind(2);
    t.ProfileMode = std::uint8_t(mode);
    for (int i = 0; i < 4; ++i) {
        t.Questions->Add()->Kind = 1;
        TUserAnswer *a = answers.Add();
        a->IsChoosen = true;
        // The choices are 0, 0, 0, 1 and the key is option 0 throughout, so the first section gets
        // 2 of 2 and the second 1 of 2.
        a->AnswerID = i == 3 ? 1 : 0;
    }
    const QString lists[] = {QStringLiteral("0;1"), QStringLiteral("2;3")};
    for (int s = 0; s < 2; ++s) {
        TSection *section = t.Sections->Add();
        section->Name = QStringLiteral("S%1").arg(s + 1);
        section->QuestionList = lists[s];
        // Schemes and sections are matched by position, so they are added in the same step.
        TAnalyseScheme *scheme = t.SectionSchemes->Add();
        scheme->SchemeKind = 2;
        AddSub(*scheme, 0, 0, 0);
        // Question indexes in a section's scheme count inside that section: with the list "2;3",
        // index 1 means question 3 of the whole test. Both schemes can therefore hold the same two
        // entries.
        AddSub(*scheme, 1, 0, 0);
        TAnalyseItem *o = AddOutcome(scheme->AnalyseItems, 0, QStringLiteral("F%1").arg(s + 1));
        o->IsAttest = true;
        o->ResultDescription->Text = QStringLiteral("D%1").arg(s + 1);
    }
}

TEST(EvaluationSectioned, ModeZeroTotalsAndText)
{
    TTest t;
    TNVCollection<TUserAnswer> answers;
    MakeSectionedTest(t, answers, 0);
    TUser person;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    ASSERT_EQ(t.Result->SectionResults->Count(), 2);
    EXPECT_EQ(t.Result->SectionResults->Items(0)->IntermediatePoint, 2);
    EXPECT_EQ(t.Result->SectionResults->Items(1)->IntermediatePoint, 1);
    EXPECT_EQ(t.Result->IntermediatePoint, 3);
    EXPECT_EQ(t.Result->MaxPossiblePoint, 4);
    // Without a final analysis the totals come from the profile: 2 + 1 points of 2 + 2 give 75
    // percent.
    EXPECT_EQ(t.Result->ResultEstimation, 75);
    EXPECT_EQ(t.Result->ResultFormulation, QStringLiteral("2; 1"));
    EXPECT_EQ(t.Result->ResultDescription->Text,
              QStringLiteral(" S1:\r\n F1, 100% (2 из 2)\r\n D1") + kSep + QStringLiteral(" S2:\r\n F2, 50% (1 из 2)\r\n D2"));
    EXPECT_TRUE(t.Result->IsResultDetermined);
}

TEST(EvaluationSectioned, ModeSixAppendsTheOverallCharacteristic)
{
    TTest t;
    TNVCollection<TUserAnswer> answers;
    MakeSectionedTest(t, answers, 6);
    // An analysis of kind 2 cannot pass, so the search has to go on to the next one. It also keeps
    // the passing analysis from being first in the list.
    TFinalAnalyse *never = t.FinalAnalyses->Add();
    never->FinalKind = 2;
    TFinalAnalyse *f = t.FinalAnalyses->Add();
    f->FinalKind = 0;
    f->AggregateKind = 1;
    f->IntervalMin = 3;
    f->IntervalMax = 3;
    f->ResultFormulation = QStringLiteral("Итог");
    f->ResultDescription->Text = QStringLiteral("Общий вывод");
    // A third entry after the passing one puts that one in the middle, which is what makes the
    // result not significant below.
    t.FinalAnalyses->Add()->FinalKind = 2;
    TUser person;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    EXPECT_EQ(t.Result->ResultFormulation, QStringLiteral("Итог"));
    EXPECT_FALSE(t.Result->IsResultSignificant); // the middle one of three
    EXPECT_EQ(t.Result->IntermediatePoint, 3);
    // The final conclusion comes first, then the heading for the overall characteristic, then the
    // same section text as in mode 0.
    EXPECT_EQ(t.Result->ResultDescription->Text.toUtf8(),
              (QStringLiteral("Общий вывод \r\n \r\n Совокупная характеристика: \r\n \r\n S1:\r\n F1, 100% (2 из 2)\r\n D1")
               + kSep + QStringLiteral(" S2:\r\n F2, 50% (1 из 2)\r\n D2"))
                  .toUtf8());
}

TEST(EvaluationSectioned, ModeFiveKeepsTheFinalAnalysisOnly)
{
    TTest t;
    TNVCollection<TUserAnswer> answers;
    MakeSectionedTest(t, answers, 5);
    TFinalAnalyse *f = t.FinalAnalyses->Add();
    // Aggregate 1 sums the section points, 2 + 1 = 3, which lies inside the interval from 0 to 10.
    f->AggregateKind = 1;
    f->IntervalMin = 0;
    f->IntervalMax = 10;
    f->ResultDescription->Text = QStringLiteral("только");
    TUser person;
    ASSERT_TRUE(EvaluateTest(t, &answers, &person, QString()));
    // Mode 5 builds no profile text, so the final description stands alone, without heading or
    // separator.
    EXPECT_EQ(t.Result->ResultDescription->Text, QStringLiteral("только"));
    EXPECT_TRUE(t.Result->IsResultSignificant);
}

TEST(EvaluationSectioned, RefusedCases)
{
    TUser person;
    {
        TTest t; // fewer schemes than sections
        TNVCollection<TUserAnswer> answers;
        MakeSectionedTest(t, answers, 0);
        t.SectionSchemes->Delete(1);
        EXPECT_FALSE(EvaluateTest(t, &answers, &person, QString()));
        // The failure comes at the second section, after the first was evaluated: both section
        // results exist and the first is determined although the call returned false. Callers must
        // go by the return value and not by the presence of section results.
        EXPECT_EQ(t.Result->SectionResults->Count(), 2);
        EXPECT_TRUE(t.Result->SectionResults->Items(0)->IsResultDetermined);
    }
    {
        TTest t; // a section word beyond the questions
        TNVCollection<TUserAnswer> answers;
        MakeSectionedTest(t, answers, 0);
        // Index 9 lies beyond the four questions; a bad word in a section's own list is refused
        // just like one in the used list.
        t.Sections->Items(1)->QuestionList = QStringLiteral("2;9");
        EXPECT_FALSE(EvaluateTest(t, &answers, &person, QString()));
    }
    {
        TTest t; // no scheme at all
        TNVCollection<TUserAnswer> answers;
        MakeSectionedTest(t, answers, 0);
        t.SectionSchemes->Clear();
        EXPECT_FALSE(EvaluateTest(t, &answers, &person, QString()));
    }
    {
        TTest t; // answers by used position: the list puts question 3 first
        TNVCollection<TUserAnswer> answers;
        MakeSectionedTest(t, answers, 0);
        // This list is valid and reorders the answers, so here the evaluation must succeed.
        // Section lists keep naming questions, and the used list finds the answer for each.
        ASSERT_TRUE(EvaluateTest(t, &answers, &person, QStringLiteral("3;0;1;2")));
        // answer 0 (option 0) now belongs to question 3, answer 3 (option 1) to question 2
        EXPECT_EQ(t.Result->SectionResults->Items(0)->IntermediatePoint, 2);
        EXPECT_EQ(t.Result->SectionResults->Items(1)->IntermediatePoint, 1);
        EXPECT_EQ(t.Result->SectionResults->Items(1)->ResultDescription->Text, QStringLiteral("D2"));
    }
}

// ---------------------------------------------------------------------------------------
// Descriptions that evaluation composes are plain text, whatever their sources were

// A type 2 text is consistent when its document's plain form is its Text; any other type
// when no document bytes stand beside its Text.
::testing::AssertionResult TextAndDataAgree(const TNorvaneTextData &text)
{
    if (text.TextType != 2) {
        // A null Data and an empty one both count as having no document bytes.
        if (text.Data && text.Data->Size() != 0)
            return ::testing::AssertionFailure() << "type " << int(text.TextType) << " with " << text.Data->Size()
                                                 << " document bytes";
        return ::testing::AssertionSuccess();
    }
    const std::optional<TFormattedDocument> document = text.Document();
    // Type 2 without a readable document is accepted only while the text is empty too, since then
    // there is nothing to contradict.
    if (!document)
        return text.Text.isEmpty() ? ::testing::AssertionSuccess()
                                   : ::testing::AssertionFailure() << "type 2 without a document";
    TNorvaneTextData rebuilt;
    // The plain form is derived again through SetDocument, the same call that fills Text from a
    // document, so the check needs no HTML conversion of its own.
    rebuilt.SetDocument(document->Html, document->Pictures);
    if (rebuilt.Text != text.Text)
        return ::testing::AssertionFailure() << "the document reads \"" << rebuilt.Text.toStdString()
                                             << "\", the text \"" << text.Text.toStdString() << "\"";
    return ::testing::AssertionSuccess();
}

struct TDescriptionCase {
    // Also becomes the generated test name, so it must be unique and made of letters, digits and
    // underscores, as googletest requires.
    const char *Name;
    int Mode;
    bool WithFinal;
    std::uint8_t TextType;  // of the result's description afterwards
    const char *TextStart;  // what its Text begins with
};

// Googletest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it, failures would print the raw bytes of the parameter.
void PrintTo(const TDescriptionCase &c, std::ostream *os) { *os << c.Name; }

class EvaluationDescriptions : public ::testing::TestWithParam<TDescriptionCase> {};

TEST_P(EvaluationDescriptions, TextAndDataNeverDisagree)
{
    const TDescriptionCase &c = GetParam();
    TTest t;
    TNVCollection<TUserAnswer> answers;
    MakeSectionedTest(t, answers, c.Mode);
    // Replaces the plain outcome descriptions with formatted ones, so section text reaches the
    // profile from sources that carry document bytes.
    for (int s = 0; s < t.SectionSchemes->Count(); ++s)
        t.SectionSchemes->Items(s)->AnalyseItems.Items(0)->ResultDescription->SetDocument(
            QStringLiteral("<p><i>Раздел</i> %1</p>").arg(s + 1));
    if (c.WithFinal) {
        TFinalAnalyse *f = t.FinalAnalyses->Add();
        f->AggregateKind = 1;
        f->IntervalMin = 0;
        f->IntervalMax = 10;
        f->ResultDescription->SetDocument(QStringLiteral("<p><b>Общий</b> вывод</p>"));
        // Guards the setup: if the source were not a formatted text with bytes, the agreement
        // check below would pass without testing anything.
        ASSERT_EQ(f->ResultDescription->TextType, 2);
        ASSERT_GT(f->ResultDescription->Data->Size(), 0);
    }
    TUser person;
    ASSERT_TRUE(t.Evaluate(&answers, &person, QString()));
    const TNorvaneTextData &d = *t.Result->ResultDescription;
    EXPECT_TRUE(TextAndDataAgree(d));
    // Cast to int so that a mismatch prints as a number and not as a character.
    EXPECT_EQ(int(d.TextType), int(c.TextType));
    EXPECT_TRUE(d.Text.startsWith(QString::fromUtf8(c.TextStart))) << d.Text.toStdString();
    // Section results take their descriptions from the outcomes and must agree on their own,
    // whatever the combined text looks like.
    for (int s = 0; s < t.Result->SectionResults->Count(); ++s)
        EXPECT_TRUE(TextAndDataAgree(*t.Result->SectionResults->Items(s)->ResultDescription)) << "section " << s;
}

// The formatted type 2 survives just where one final description is taken over whole, in mode 5.
// Text joined from several pieces becomes type 0, with markup dropped: the italic "Раздел" appears
// as plain words. Mode 2 ignores the final description, and mode 6 without final analyses starts
// directly with the profile, without the extra heading.
INSTANTIATE_TEST_SUITE_P(
    Modes, EvaluationDescriptions,
    ::testing::Values(TDescriptionCase{"ProfileOnly", 0, false, 0, " S1:\r\n F1, 100% (2 из 2)\r\n Раздел 1"},
                      TDescriptionCase{"ProfileWithFinalsBelowFive", 2, true, 0, " Наиболее выраженные"},
                      TDescriptionCase{"FinalOnly", 5, true, 2, "Общий вывод"},
                      TDescriptionCase{"FinalAndOverall", 6, true, 0, "Общий вывод \r\n \r\n Совокупная характеристика"},
                      TDescriptionCase{"FinalAndSignificant", 7, true, 0, "Общий вывод \r\n \r\n Акцентуированные"},
                      TDescriptionCase{"FinalAndLowest", 9, true, 0, "Общий вывод \r\n \r\n Наименее"},
                      TDescriptionCase{"ModeSixWithoutFinals", 6, false, 0, " S1:"}),
    [](const ::testing::TestParamInfo<TDescriptionCase> &info) { return std::string(info.param.Name); });

} // namespace
