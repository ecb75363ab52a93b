// Scoring of single answers: the rules per answer kind, the text rule, the score-system
// types with tip costs and question weights, and the guarded corner cases.

#include <gtest/gtest.h>

#include "testmodel/QVScoring.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestJson.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace quorvina;

namespace {

using TSetup = std::function<void(TQuestion &, TUserAnswer &, TPredeterminedAnalyse &)>;

// One table case. The setup fills the question, the answer and the score system, and the last
// three fields hold what the scoring must return for them. The kind and the type are plain ints
// that Run casts, so a row can also carry a type without a named constant, such as 7.
struct Row {
    const char *name;
    int kind;
    int type; // ss_ScoreSystemType
    TSetup setup;
    double points;
    double maximum;
    // The rows write the state as a number: 0 is undetermined, 1 is refused or abstained, 2 is
    // right and 3 is wrong.
    TAnswerState state;
};

// What the two values mean depends on the answer kind: an option position with an unused -1 for
// several options, an option and its place for an order, a left item and an option for a matching.
void AddPair(TNVCollection<TDuplexInteger> &pairs, int v1, int v2)
{
    TDuplexInteger *p = pairs.Add();
    p->Value1 = v1;
    p->Value2 = v2;
}

// Returns the new criterion so that the caller can still change its settings. The order of the
// calls is the order of the words, which decides the result for kind 10.
TNVLimit *AddCriterion(TQuestion &q, const QString &text)
{
    TNVLimit *l = q.Key->Limits->Add();
    l->Text = text;
    return l;
}

// Tips are addressed by their position in the list, so the order of these calls fixes which index
// in UsedTips charges which cost.
void AddTip(TQuestion &q, double cost) { q.Tips->Add()->Cost = cost; }

// A choice question: n options, key at `key`, the chosen option `chosen`.
TSetup Choice(int n, int key, int chosen, std::function<void(TPredeterminedAnalyse &)> values = {})
{
    // The captures are copies because the lambda runs later, inside Run, when the arguments of
    // Choice are gone.
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &ss) {
        QStringList opts;
        for (int i = 0; i < n; ++i)
            opts << QString::number(10 + i);
        // The option words start at 10 so that they differ from the positions. The key and the
        // chosen option are both positions: Choice(4, 2, 2) has the words 10 to 13 and is right
        // through position 2.
        q.AnswerList = opts.join(QLatin1Char(';'));
        q.Key->KeyKind = 1;
        q.Key->AnswerIndex = key;
        a.AnswerID = chosen;
        // The score values are changed after the question is built. The test for an empty function
        // is needed, as calling an empty std::function throws.
        if (values)
            values(ss);
    };
}

// Puts the refusal on top of a finished answer. The chosen options or the typed text stay in
// place, so a refused right answer shows that the refusal is decided before the content is
// compared.
TSetup Refused(TSetup inner)
{
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &ss) {
        inner(q, a, ss);
        a.IsRefused = true;
    };
}

// The used string lists positions in costs, separated by semicolons, and may name a tip twice or
// one that does not exist. The weight is written after the inner setup, so with the default
// argument it resets an inner weight to 1.
TSetup WithTips(TSetup inner, std::vector<double> costs, QString used, double weight = 1.0)
{
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &ss) {
        inner(q, a, ss);
        for (double c : costs)
            AddTip(q, c);
        a.UsedTips = used;
        q.Weight = weight;
    };
}

// The weight is set after the inner setup runs, so in nested wrappers the outermost weight counts.
TSetup Weighted(TSetup inner, double weight)
{
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &ss) {
        inner(q, a, ss);
        q.Weight = weight;
    };
}

// Several options: four options, key {0, 2}.
TSetup Several(std::vector<int> chosen, std::function<void(TPredeterminedAnalyse &)> values = {})
{
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &ss) {
        q.AnswerList = QStringLiteral("10;11;12;13");
        q.Key->KeyKind = 2;
        // The second value is -1 because this kind looks at the option position alone.
        AddPair(*q.Key->Pairs, 0, -1);
        AddPair(*q.Key->Pairs, 2, -1);
        for (int c : chosen)
            AddPair(*a.AnswerPairs, c, -1);
        if (values)
            values(ss);
    };
}

// Order: options 10;20;30 (test answer indices); the right order is 20, 10, 30; key pairs
// (option position, place). The answer gives (test answer index, place).
TSetup Sequence(std::vector<std::pair<int, int>> answer, std::function<void(TPredeterminedAnalyse &)> values = {})
{
    // The key speaks of positions and the answer speaks of option words. The answer pair (20, 0)
    // is resolved to position 1, whose key pair is (1, 0), so place 0 is right for it.
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &ss) {
        q.AnswerList = QStringLiteral("10;20;30");
        q.Key->KeyKind = 3;
        AddPair(*q.Key->Pairs, 0, 1);
        AddPair(*q.Key->Pairs, 1, 0);
        AddPair(*q.Key->Pairs, 2, 2);
        for (auto [v1, v2] : answer)
            AddPair(*a.AnswerPairs, v1, v2);
        if (values)
            values(ss);
    };
}

// Matching: two left items, three options; key cells (0, 1) and (1, 2).
TSetup Matching(std::vector<std::pair<int, int>> answer, std::function<void(TPredeterminedAnalyse &)> values = {})
{
    // Two left items and three options make a grid of six cells, two of them in the key. The other
    // four matter when the "neither" value is not zero.
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &ss) {
        q.LeftItems = QStringLiteral("1;2");
        q.AnswerList = QStringLiteral("3;4;5");
        q.Key->KeyKind = 4;
        AddPair(*q.Key->Pairs, 0, 1);
        AddPair(*q.Key->Pairs, 1, 2);
        for (auto [v1, v2] : answer)
            AddPair(*a.AnswerPairs, v1, v2);
        if (values)
            values(ss);
    };
}

// One text: "Эверест", synonym "Джомолунгма" of weight 0.5.
TSetup Text(QString typed, std::function<void(TNVLimit &)> limit = {})
{
    // The limit function runs after the default text and the synonym are set, so a row can replace
    // the text, for example with a mask, and still keep the synonym.
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &) {
        q.Key->KeyKind = 5;
        q.Key->Limit->Text = QStringLiteral("Эверест");
        TKeyWordSynonym *s = q.Key->Limit->Synonyms->Add();
        s->Text = QStringLiteral("Джомолунгма");
        s->Weight = 0.5;
        if (limit)
            limit(*q.Key->Limit);
        a.AnswerText = typed;
    };
}

// Key words: "Тихий" and "Атлантический" (the first criterion asks for letter case and the
// whole text on its own; the key's main criterion decides).
TSetup KeyWords(QString typed, std::function<void(TNVLimit &)> mainLimit = {})
{
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &) {
        q.Key->KeyKind = 12;
        q.Key->Limit->Kind = 0;
        TNVLimit *c = AddCriterion(q, QStringLiteral("Тихий"));
        // These two settings are a decoy. If they were obeyed, "тихий" in lower case would not
        // match, yet the first kind 9 row expects it to count.
        c->CaseSensitive = true;
        c->WholeText = true;
        AddCriterion(q, QStringLiteral("Атлантический"));
        if (mainLimit)
            mainLimit(*q.Key->Limit);
        a.AnswerText = typed;
    };
}

// Words in order: "Евразия", "Африка", "Америка".
TSetup WordSequence(QString typed, std::function<void(TPredeterminedAnalyse &)> values = {})
{
    // The key has the same KeyKind 12 as KeyWords. That the order matters comes from the answer
    // kind 10 and not from the key.
    return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &ss) {
        q.Key->KeyKind = 12;
        AddCriterion(q, QStringLiteral("Евразия"));
        AddCriterion(q, QStringLiteral("Африка"));
        AddCriterion(q, QStringLiteral("Америка"));
        a.AnswerText = typed;
        if (values)
            values(ss);
    };
}

// The points and the state are stored on the answer beforehand, as an expert's rating would be. No
// key text or option list is needed for this kind.
TSetup Essay(QString text, double expert, TAnswerState stored)
{
    return [=](TQuestion &, TUserAnswer &a, TPredeterminedAnalyse &) {
        a.AnswerText = text;
        a.ExpertPoints = expert;
        a.State = stored;
    };
}

// Leaves the question, the answer and the score system at their defaults, for rows in which the
// kind has no rule and just the weight, the tips and the general points can show.
TSetup Nothing()
{
    return [](TQuestion &, TUserAnswer &, TPredeterminedAnalyse &) {};
}

// Builds fresh objects for each row, so no setting leaks from one case into the next. The kind is
// written to both the question and the answer; scoring goes by the answer's copy, which
// KindComesFromTheAnswer checks. The result is returned by value and outlives the local objects.
TAnswerScore Run(const Row &row)
{
    TQuestion q;
    q.Kind = TQuestionKind(row.kind);
    TUserAnswer a;
    a.QuestionType = std::uint8_t(row.kind);
    TPredeterminedAnalyse ss;
    ss.ss_ScoreSystemType = TScoreSystemType(row.type);
    row.setup(q, a, ss);
    return ScoreAnswer(&q, &ss, &a);
}

// Uses EXPECT and not ASSERT, so one wrong row does not hide the rows after it. The trace adds the
// row's name to a failure, which would otherwise point at these shared lines.
void CheckRows(const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const TAnswerScore r = Run(row);
        EXPECT_DOUBLE_EQ(r.Points, row.points);
        EXPECT_DOUBLE_EQ(r.Maximum, row.maximum);
        EXPECT_EQ(int(r.State), int(row.state));
    }
}

// The values of ss_ScoreSystemType used by the rows: 0 scores by question weight, 1 by general
// points, 2 by values per answer kind with tips and weight.
constexpr int T0 = 0, T1 = 1, T2 = 2;

} // namespace

// Kinds 1 to 4 take one chosen option. For kind 3 the distance between the option and the key
// decides: with key 0 of five options, one step gives 0.5, three steps give -0.5 and four give -1,
// while the middle option abstains. Key 1 with option 3 is two steps apart without being the
// middle, so it stays undetermined with 0 points.
TEST(AnswerScoring, ChoiceKindsWithValuesPerKind)
{
    // A "Def" flag multiplies the value by the number of options: a right value of 1 with four
    // options gives 4, and the maximum grows with it. A wrong value of 0.5 becomes -2. The partial
    // values of kind 3 are also halved, so 0.5 x 5 / 2 gives 1.25. For kind 2 the key is compared
    // before the middle option counts as abstention, which is why a middle key can be right.
    CheckRows({
        {"k1 right", 1, T2, Choice(4, 2, 2), 1, 1, 2},
        {"k1 wrong", 1, T2, Choice(4, 2, 0), 0, 1, 3},
        {"k1 refused", 1, T2, Refused(Choice(4, 2, 2)), 0, 1, 1},
        {"k1 refused takes abstention", 1, T2,
         Refused(Choice(4, 2, 2, [](auto &ss) { ss.pa_Abstention1 = 0.25; })), 0.25, 1, 1},
        {"k1 right per option", 1, T2, Choice(4, 2, 2, [](auto &ss) { ss.pa_IsTrueAnsDef1 = true; }), 4, 4, 2},
        {"k1 wrong per option", 1, T2,
         Choice(4, 2, 1, [](auto &ss) { ss.pa_WrongAnsVal1 = 0.5; ss.pa_IsWrongAnsDef1 = true; }), -2, 1, 3},
        {"k1 wrong value without flag", 1, T2, Choice(4, 2, 1, [](auto &ss) { ss.pa_WrongAnsVal1 = 0.5; }), 0.5, 1, 3},
        {"k2 middle option abstains", 2, T2, Choice(3, 0, 1), 0, 1, 1},
        {"k2 option 2 wrong", 2, T2, Choice(3, 0, 2), -1, 1, 3},
        {"k2 right", 2, T2, Choice(3, 0, 0), 1, 1, 2},
        {"k2 middle option as key is right", 2, T2, Choice(3, 1, 1), 1, 1, 2},
        {"k2 middle abstention value", 2, T2, Choice(3, 2, 1, [](auto &ss) { ss.pa_Abstention2 = 0.3; }), 0.3, 1, 1},
        {"k3 right", 3, T2, Choice(5, 0, 0), 1, 1, 2},
        {"k3 one step", 3, T2, Choice(5, 0, 1), 0.5, 1, 3},
        {"k3 middle", 3, T2, Choice(5, 0, 2), 0, 1, 1},
        {"k3 three steps", 3, T2, Choice(5, 0, 3), -0.5, 1, 3},
        {"k3 opposite", 3, T2, Choice(5, 0, 4), -1, 1, 3},
        {"k3 two steps stays undetermined", 3, T2, Choice(5, 1, 3), 0, 1, 0},
        {"k3 one step per option halved", 3, T2, Choice(5, 0, 1, [](auto &ss) { ss.pa_IsPartTrueAnsDef3 = true; }),
         1.25, 1, 3},
        {"k3 three steps per option halved", 3, T2,
         Choice(5, 0, 3, [](auto &ss) { ss.pa_IsPartWrongAnsDef3 = true; }), -1.25, 1, 3},
        {"k3 opposite per option", 3, T2, Choice(5, 0, 4, [](auto &ss) { ss.pa_IsWrongAnsDef3 = true; }), -5, 1, 3},
        {"k3 right per option", 3, T2, Choice(5, 4, 4, [](auto &ss) { ss.pa_IsTrueAnsDef3 = true; }), 5, 5, 2},
        {"k3 key at the end, one step", 3, T2, Choice(5, 4, 3), 0.5, 1, 3},
        {"k3 refused", 3, T2, Refused(Choice(5, 0, 4)), 0, 1, 1},
        {"k4 right", 4, T2, Choice(3, 1, 1, [](auto &ss) { ss.pa_TrueAnsVal4 = 2; }), 2, 2, 2},
        {"k4 wrong", 4, T2, Choice(3, 1, 0), 0, 1, 3},
        {"k4 option 1 is not abstention", 4, T2, Choice(3, 0, 1), 0, 1, 3},
        {"k4 wrong per option", 4, T2,
         Choice(3, 1, 0, [](auto &ss) { ss.pa_WrongAnsVal4 = 2; ss.pa_IsWrongAnsDef4 = true; }), -6, 1, 3},
    });
}

// Kind 5 rates every option. With key {0, 2} and {0, 1} chosen, option 0 gives 1, options 1 and 2
// give -1 each and option 3 gives 0, so the sum is -1 of 2. One wrong option is enough to make the
// state wrong, whatever the points are.
TEST(AnswerScoring, MultiOptionKindsWithValuesPerKind)
{
    // A positive "neither" value also raises the maximum: for kind 7 the four cells outside the
    // key add 4 x 0.5 to the 2 points of the key, so both become 4. A negative one lowers the
    // points but not the maximum. The order kind first needs equal pair counts; with {20, 0}, {99,
    // 5} and {98, 7} the count is right, the unknown words are skipped and the one known pair
    // decides.
    CheckRows({
        {"k5 mixed", 5, T2, Several({0, 1}), -1, 2, 3},
        {"k5 right", 5, T2, Several({2, 0}), 2, 2, 2},
        {"k5 nothing chosen", 5, T2, Several({}), -2, 2, 3},
        {"k5 neither counts when positive", 5, T2, Several({0, 2}, [](auto &ss) { ss.pa_EscWrongPosVal5 = 0.5; }),
         3, 3, 2},
        {"k5 neither not in maximum when negative", 5, T2,
         Several({0, 2}, [](auto &ss) { ss.pa_EscWrongPosVal5 = -0.5; }), 1, 2, 2},
        {"k5 refused", 5, T2, Refused(Several({0, 2})), 0, 2, 1},
        {"k5 option beyond the list ignored", 5, T2, Several({0, 2, 7}), 2, 2, 2},
        {"k6 right order", 6, T2, Sequence({{20, 0}, {10, 1}, {30, 2}}), 1, 1, 2},
        {"k6 right order per option", 6, T2,
         Sequence({{20, 0}, {10, 1}, {30, 2}}, [](auto &ss) { ss.pa_IsTrueSequenceDef6 = true; }), 3, 3, 2},
        {"k6 wrong order", 6, T2, Sequence({{10, 0}, {20, 1}, {30, 2}}), 0, 1, 3},
        {"k6 wrong order value", 6, T2,
         Sequence({{10, 0}, {20, 1}, {30, 2}}, [](auto &ss) { ss.pa_WrongSequenceVal6 = 0.5; }), 0.5, 1, 3},
        {"k6 wrong order per option", 6, T2,
         Sequence({{10, 0}, {20, 1}, {30, 2}},
                  [](auto &ss) { ss.pa_WrongSequenceVal6 = 1; ss.pa_IsWrongSequenceDef6 = true; }),
         -3, 1, 3},
        {"k6 answer pairs in any order", 6, T2, Sequence({{30, 2}, {10, 1}, {20, 0}}), 1, 1, 2},
        {"k6 unknown identifiers are passed over", 6, T2, Sequence({{20, 0}, {99, 5}, {98, 7}}), 1, 1, 2},
        {"k6 count differs", 6, T2, Sequence({{20, 0}, {10, 1}}), 0, 1, 0},
        {"k6 no answer pairs", 6, T2, Sequence({}), 0, 1, 0},
        {"k6 refused", 6, T2, Refused(Sequence({{20, 0}, {10, 1}, {30, 2}})), 0, 1, 1},
        {"k7 right", 7, T2, Matching({{0, 1}, {1, 2}}), 2, 2, 2},
        {"k7 one cell wrong", 7, T2, Matching({{0, 1}, {1, 0}}), -1, 2, 3},
        {"k7 swapped cell", 7, T2, Matching({{1, 0}, {2, 1}}), -3, 2, 3},
        {"k7 neither counts when positive", 7, T2,
         Matching({{0, 1}, {1, 2}}, [](auto &ss) { ss.pa_EscWrongPosVal7 = 0.5; }), 4, 4, 2},
        {"k7 refused", 7, T2, Refused(Matching({{0, 1}})), 0, 2, 1},
    });
}

// Kinds 8 to 10 compare text, kind 11 takes the stored expert rating, and kinds 0 and 12 have no
// rule and give zeros. A synonym scales the points but not the maximum, and the state is still
// right. An empty essay counts as abstention even when points and a right state are stored with
// it.
TEST(AnswerScoring, TextKindsWithValuesPerKind)
{
    // Kind 9 adds up its words, so one found and one missing give 1 - 1 = 0 while the state is
    // wrong. Kind 10 is decided as a whole: two words of three cost the full 3 points, and words
    // after the third are ignored. With the wrong flag off the value is taken as it stands, so the
    // default of 1 gives +1 for a wrong order.
    CheckRows({
        {"k8 own text, case ignored", 8, T2, Text(QStringLiteral("эВЕРЕСТ")), 1, 1, 2},
        {"k8 synonym weight", 8, T2, Text(QStringLiteral("Джомолунгма")), 0.5, 1, 2},
        {"k8 no match", 8, T2, Text(QStringLiteral("Монблан")), -1, 1, 3},
        {"k8 case required", 8, T2, Text(QStringLiteral("эверест"), [](auto &l) { l.CaseSensitive = true; }), -1, 1, 3},
        {"k8 part of the text", 8, T2,
         Text(QStringLiteral("гора Эверест высока"), [](auto &l) { l.WholeText = false; }), 1, 1, 2},
        {"k8 mask", 8, T2, Text(QStringLiteral("Эверестик"), [](auto &l) { l.MatchMode = 1; l.Text = QStringLiteral("Эвер*"); }),
         1, 1, 2},
        {"k8 refused", 8, T2, Refused(Text(QStringLiteral("Эверест"))), 0, 1, 1},
        {"k9 all words any order", 9, T2, KeyWords(QStringLiteral("атлантический;тихий")), 2, 2, 2},
        {"k9 one missing", 9, T2, KeyWords(QStringLiteral("тихий;Индийский")), 0, 2, 3},
        {"k9 nothing typed", 9, T2, KeyWords(QString()), -2, 2, 3},
        {"k9 main criterion settings rule", 9, T2,
         KeyWords(QStringLiteral("Тихий океан;Атлантический океан"), [](auto &l) { l.WholeText = false; }), 2, 2, 2},
        {"k9 main criterion case rule", 9, T2,
         KeyWords(QStringLiteral("Тихий;атлантический"), [](auto &l) { l.CaseSensitive = true; }), 0, 2, 3},
        {"k9 refused", 9, T2, Refused(KeyWords(QStringLiteral("Тихий"))), 0, 2, 1},
        {"k10 right", 10, T2, WordSequence(QStringLiteral("евразия;Африка;АМЕРИКА")), 3, 3, 2},
        {"k10 two words of three", 10, T2, WordSequence(QStringLiteral("Евразия;Африка")), -3, 3, 3},
        {"k10 wrong order", 10, T2, WordSequence(QStringLiteral("Африка;Евразия;Америка")), -3, 3, 3},
        {"k10 extra words ignored", 10, T2, WordSequence(QStringLiteral("Евразия;Африка;Америка;Антарктида")), 3, 3, 2},
        {"k10 right value without flag", 10, T2,
         WordSequence(QStringLiteral("Евразия;Африка;Америка"),
                      [](auto &ss) { ss.pa_IsTrueSequenceDef10 = false; ss.pa_TrueSequenceVal10 = 2; }),
         2, 2, 2},
        {"k10 wrong value without flag", 10, T2,
         WordSequence(QStringLiteral("Евразия"), [](auto &ss) { ss.pa_IsWrongSequenceDef10 = false; }), 1, 3, 3},
        {"k10 refused", 10, T2, Refused(WordSequence(QStringLiteral("Евразия;Африка;Америка"))), 0, 3, 1},
        {"k11 not rated", 11, T2, Essay(QStringLiteral("текст"), kNotRatedByExpert, 0), 0, 10, 0},
        {"k11 rated", 11, T2, Essay(QStringLiteral("текст"), 7, 2), 7, 10, 2},
        {"k11 stored state kept", 11, T2, Essay(QStringLiteral("текст"), 3, 3), 3, 10, 3},
        {"k11 empty essay", 11, T2, Essay(QString(), 7, 2), 0, 10, 1},
        {"k11 refused", 11, T2, Refused(Essay(QStringLiteral("текст"), 7, 2)), 0, 10, 1},
        {"k0 no rule", 0, T2, Choice(3, 0, 0), 0, 0, 0},
        {"k12 no rule", 12, T2, Choice(3, 0, 0), 0, 0, 0},
    });
}

// With this type a right answer earns the question weight and every other state earns 0. Partial
// results vanish: one step in kind 3 gives 0, and a synonym of weight 0.5 gives the full point.
// The expert's 9 points become 1 because just the stored state is used.
TEST(AnswerScoring, QuestionWeightType)
{
    // Used tips are not charged here, so the row with both tips still gets 2 of 2. The maximum is
    // the weight even for a kind without a rule.
    CheckRows({
        {"k1 right weight 2", 1, T0, Weighted(Choice(4, 1, 1), 2), 2, 2, 2},
        {"k1 refused weight 2", 1, T0, Weighted(Refused(Choice(4, 1, 1)), 2), 0, 2, 1},
        {"k1 wrong weight 2", 1, T0, Weighted(Choice(4, 1, 0), 2), 0, 2, 3},
        {"k1 tips cost nothing", 1, T0, WithTips(Choice(4, 1, 1), {1, 2}, QStringLiteral("0;1"), 2), 2, 2, 2},
        {"k2 abstention", 2, T0, Choice(3, 0, 1), 0, 1, 1},
        {"k3 one step is not right", 3, T0, Choice(5, 0, 1), 0, 1, 3},
        {"k4 right", 4, T0, Choice(3, 2, 2), 1, 1, 2},
        {"k5 right", 5, T0, Weighted(Several({0, 2}), 1.5), 1.5, 1.5, 2},
        {"k5 mixed", 5, T0, Several({0}), 0, 1, 3},
        {"k6 right", 6, T0, Sequence({{20, 0}, {10, 1}, {30, 2}}), 1, 1, 2},
        {"k6 count differs", 6, T0, Sequence({{20, 0}}), 0, 1, 0},
        {"k7 right", 7, T0, Matching({{0, 1}, {1, 2}}), 1, 1, 2},
        {"k8 synonym", 8, T0, Text(QStringLiteral("Джомолунгма")), 1, 1, 2},
        {"k9 one missing", 9, T0, KeyWords(QStringLiteral("тихий")), 0, 1, 3},
        {"k10 right", 10, T0, Weighted(WordSequence(QStringLiteral("Евразия;Африка;Америка")), 3), 3, 3, 2},
        {"k11 rated right", 11, T0, Essay(QStringLiteral("текст"), 9, 2), 1, 1, 2},
        {"k12 no rule", 12, T0, Weighted(Nothing(), 2), 0, 2, 0},
    });
}

// With this type the state picks one of three point values: right, wrong, or no answer for both
// the abstained and the undetermined state. The tip penalty is added before the weight multiplies
// the sum.
TEST(AnswerScoring, GeneralPointsType)
{
    // Sets three distinct values so that a mix-up between them shows in the points. They are
    // written after the inner setup and do not touch its weight or tips.
    const auto general = [](TSetup inner) {
        return [=](TQuestion &q, TUserAnswer &a, TPredeterminedAnalyse &ss) {
            inner(q, a, ss);
            ss.ss_General_NoAnswerPoints = 0.25;
            ss.ss_General_RightAnswerPoints = 3;
            ss.ss_General_WrongAnswerPoints = -1;
        };
    };
    // The last row traces the whole formula: state 0 gives 0.25, a tip of cost 2 at the default
    // price takes away 1, and the weight 2 turns -0.75 into -1.5. The maximum is 3 x 2 = 6 and
    // leaves tips out.
    CheckRows({
        {"k1 right with one tip", 1, T1, WithTips(Choice(4, 1, 1), {1}, QStringLiteral("0")), 0.5, 1, 2},
        {"k1 wrong with one tip", 1, T1, WithTips(Choice(4, 1, 0), {1}, QStringLiteral("0")), -0.5, 1, 3},
        {"k1 right, defaults", 1, T1, Choice(4, 1, 1), 1, 1, 2},
        {"k1 right, weighted", 1, T1, general(Weighted(Choice(4, 1, 1), 2)), 6, 6, 2},
        {"k1 wrong, weighted", 1, T1, general(Weighted(Choice(4, 1, 0), 2)), -2, 6, 3},
        {"k1 refused, weighted", 1, T1, general(Weighted(Refused(Choice(4, 1, 1)), 2)), 0.5, 6, 1},
        {"k2 abstention", 2, T1, general(Choice(3, 0, 1)), 0.25, 3, 1},
        {"k3 undetermined", 3, T1, general(Choice(5, 1, 3)), 0.25, 3, 0},
        {"k3 middle abstains", 3, T1, general(Choice(5, 1, 2)), 0.25, 3, 1},
        {"k4 wrong", 4, T1, general(Choice(3, 1, 2)), -1, 3, 3},
        {"k5 mixed", 5, T1, general(Several({0, 1})), -1, 3, 3},
        {"k6 right", 6, T1, general(Sequence({{20, 0}, {10, 1}, {30, 2}})), 3, 3, 2},
        {"k7 wrong", 7, T1, general(Matching({{0, 2}, {1, 2}})), -1, 3, 3},
        {"k8 right", 8, T1, general(Text(QStringLiteral("Эверест"))), 3, 3, 2},
        {"k9 right", 9, T1, general(KeyWords(QStringLiteral("Тихий;Атлантический"))), 3, 3, 2},
        {"k10 wrong", 10, T1, general(WordSequence(QStringLiteral("Евразия"))), -1, 3, 3},
        {"k11 not rated", 11, T1, general(Essay(QStringLiteral("текст"), kNotRatedByExpert, 0)), 0.25, 3, 0},
        {"k12 no rule with tip", 12, T1, general(WithTips(Nothing(), {2}, QStringLiteral("0"), 2)), -1.5, 6, 0},
    });
}

// The points per kind, the tip penalty and the weight combine as (points + penalty) x weight. The
// tip price is negative and multiplies the sum of the used costs, so -0.1 with a cost of 2 and a
// weight of 3 gives (2 - 0.2) x 3 = 5.4.
TEST(AnswerScoring, ValuesPerKindTypeAddsTipsAndWeight)
{
    // Two tips of cost 1 and 2 give (1 - 1.5) x 2 = -1, so a right answer can end below zero; the
    // result is not clamped. A tip named twice is charged twice. Type 7 falls outside the three
    // known types and takes the kind's points without tips or weight, here 1 x 4.
    CheckRows({
        {"two tips, weight 2", 1, T2, WithTips(Choice(4, 1, 1), {1, 2}, QStringLiteral("0;1"), 2), -1, 2, 2},
        {"same tip twice", 1, T2, WithTips(Choice(4, 1, 1), {1}, QStringLiteral("0;0")), 0, 1, 2},
        {"tip cost on a wrong answer", 2, T2, WithTips(Choice(3, 0, 2), {0.5}, QStringLiteral("0")), -1.25, 1, 3},
        {"tip price from the score system", 5, T2,
         WithTips(Several({0, 2}, [](auto &ss) { ss.pa_TipUsingPoints = -0.1; }), {2}, QStringLiteral("0"), 3), 5.4, 6,
         2},
        {"weighted maximum of an essay", 11, T2, Weighted(Essay(QStringLiteral("текст"), 4, 2), 0.5), 2, 5, 2},
        {"other type: kind values only", 1, 7,
         WithTips(Choice(4, 1, 1, [](auto &ss) { ss.pa_IsTrueAnsDef1 = true; }), {1}, QStringLiteral("0"), 3), 4, 4, 2},
    });
}

// -1 means that no option was chosen, and it must not equal a key of -1. For kind 3 it must not
// enter the distance either: key 0 and -1 are one apart, yet the answer stays undetermined and
// does not earn the 0.5 of one step. A refusal still takes precedence and keeps its abstention
// value.
TEST(AnswerScoring, NoOptionChosenNeverMatchesTheKey)
{
    CheckRows({
        {"k1 none against key -1", 1, T2, Choice(3, -1, -1), 0, 1, 3},
        {"k1 none with wrong value", 1, T2, Choice(3, -1, -1, [](auto &ss) { ss.pa_WrongAnsVal1 = -0.5; }), -0.5, 1, 3},
        {"k2 none against key -1", 2, T2, Choice(3, -1, -1), -1, 1, 3},
        {"k4 none against key -1", 4, T2, Choice(3, -1, -1), 0, 1, 3},
        {"k3 none against key -1", 3, T2, Choice(5, -1, -1), 0, 1, 0},
        {"k3 none one step from key 0", 3, T2, Choice(5, 0, -1), 0, 1, 0},
        {"k1 none refused keeps abstention", 1, T2,
         Refused(Choice(3, -1, -1, [](auto &ss) { ss.pa_Abstention1 = 0.5; })), 0.5, 1, 1},
        {"k3 none refused", 3, T2, Refused(Choice(5, -1, -1)), 0, 1, 1},
        {"k1 none, general points", 1, T1, Choice(3, -1, -1), 0, 1, 3},
        {"k1 none, question weight", 1, T0, Choice(3, -1, -1), 0, 1, 3},
    });
}

// With the "Def" flag on, a wrong value counts as a penalty whatever its sign: both 2 and -2 with
// three options give -6. Multiplying the raw value by the count and negating it would turn -2 into
// a reward of 6. With the flag off the sign is kept as entered.
TEST(AnswerScoring, PenaltyFlagsUseTheMagnitude)
{
    CheckRows({
        {"k1 negative wrong per option", 1, T2,
         Choice(3, 0, 2, [](auto &ss) { ss.pa_WrongAnsVal1 = -2; ss.pa_IsWrongAnsDef1 = true; }), -6, 1, 3},
        {"k2 negative wrong per option", 2, T2, Choice(3, 0, 2, [](auto &ss) { ss.pa_IsWrongAnsDef2 = true; }), -3, 1, 3},
        {"k3 negative opposite per option", 3, T2, Choice(5, 0, 4, [](auto &ss) { ss.pa_IsWrongAnsDef3 = true; }), -5, 1,
         3},
        {"k3 positive three steps per option", 3, T2,
         Choice(5, 0, 3, [](auto &ss) { ss.pa_PartWrongAnsVal3 = 0.5; ss.pa_IsPartWrongAnsDef3 = true; }), -1.25, 1, 3},
        {"k4 negative wrong per option", 4, T2,
         Choice(3, 0, 2, [](auto &ss) { ss.pa_WrongAnsVal4 = -1; ss.pa_IsWrongAnsDef4 = true; }), -3, 1, 3},
        {"k6 negative wrong order per option", 6, T2,
         Sequence({{10, 0}, {20, 1}, {30, 2}},
                  [](auto &ss) { ss.pa_WrongSequenceVal6 = -2; ss.pa_IsWrongSequenceDef6 = true; }),
         -6, 1, 3},
        {"k10 negative wrong value per word", 10, T2,
         WordSequence(QStringLiteral("Евразия;Америка"), [](auto &ss) { ss.pa_WrongSequenceVal10 = -1; }), -3, 3, 3},
        {"k3 negative wrong without flag stays", 3, T2, Choice(5, 4, 0), -1, 1, 3},
        {"k6 negative wrong without flag stays", 6, T2,
         Sequence({{10, 0}, {20, 1}, {30, 2}}, [](auto &ss) { ss.pa_WrongSequenceVal6 = -2; }), -2, 1, 3},
        {"k10 negative wrong without flag stays", 10, T2,
         WordSequence(QStringLiteral("Евразия"),
                      [](auto &ss) { ss.pa_WrongSequenceVal10 = -1; ss.pa_IsWrongSequenceDef10 = false; }),
         -1, 3, 3},
    });
}

// Tip words that are no number or lie outside the list are skipped one by one, so "x;0" still
// charges tip 0. Chosen options are not checked against the list: 9 against key 9 of three options
// is right. For kind 3 the distance is absolute, so option -4 is four steps from key 0 and counts
// as the opposite.
TEST(AnswerScoring, IndicesOutOfRange)
{
    // The distance between these two limits is 4294967295, which does not fit into 32 bits.
    // Wrapped around it would read as a distance of 1 and earn the points of one step; the rows
    // expect an undetermined answer.
    constexpr int big = std::numeric_limits<std::int32_t>::max();
    constexpr int small = std::numeric_limits<std::int32_t>::min();
    CheckRows({
        {"tip beyond the list", 1, T2, WithTips(Choice(3, 0, 0), {1}, QStringLiteral("5")), 1, 1, 2},
        {"negative tip", 1, T2, WithTips(Choice(3, 0, 0), {1}, QStringLiteral("-1")), 1, 1, 2},
        {"tip that is no number", 1, T2, WithTips(Choice(3, 0, 0), {1}, QStringLiteral("x;0")), 0.5, 1, 2},
        {"tips without tips", 1, T1, WithTips(Choice(3, 0, 0), {}, QStringLiteral("0;1;2")), 1, 1, 2},
        {"empty tip words", 1, T2, WithTips(Choice(3, 0, 0), {1}, QStringLiteral(";;0;")), 0.5, 1, 2},
        {"k1 option beyond the list", 1, T2, Choice(3, 0, 9), 0, 1, 3},
        {"k1 option and key beyond the list", 1, T2, Choice(3, 9, 9), 1, 1, 2},
        {"k2 option beyond the list", 2, T2, Choice(3, 0, 7), -1, 1, 3},
        {"k3 far option", 3, T2, Choice(5, 0, 9), 0, 1, 0},
        {"k3 option four beyond", 3, T2, Choice(5, 0, -4), -1, 1, 3},
        {"k3 extreme distance", 3, T2, Choice(5, small, big), 0, 1, 0},
        {"k3 extreme distance reversed", 3, T2, Choice(5, big, small), 0, 1, 0},
        {"k7 cells beyond the grid ignored", 7, T2, Matching({{0, 1}, {1, 2}, {5, 9}, {-1, -1}}), 2, 2, 2},
    });
}

// The outputs are set to zero when the question, the score system, the answer or the key is
// absent. The complete call comes first, to show that the same objects do score 1 of 1 and that
// the zeros below come from the missing input.
TEST(AnswerScoring, MissingInputsLeaveZeros)
{
    TQuestion q;
    q.Kind = 1;
    q.AnswerList = QStringLiteral("1;2");
    q.Key->AnswerIndex = 0;
    TUserAnswer a;
    a.QuestionType = 1;
    a.AnswerID = 0;
    TPredeterminedAnalyse ss;

    // The test's member and the free routine have one shape.
    TTest test;
    // The 9s are values that scoring would not produce here, so an output that was left unwritten
    // is noticed.
    TAnswerState state = 9;
    double maximum = 9, points = 9;
    test.ScoreAnswer(&q, &ss, state, maximum, points, &a);
    EXPECT_EQ(int(state), 2);
    EXPECT_DOUBLE_EQ(points, 1);
    EXPECT_DOUBLE_EQ(maximum, 1);

    // Each pass drops one of the three pointers and keeps the other two valid. The streamed number
    // tells which one was absent when a check fails.
    for (int which = 0; which < 3; ++which) {
        state = 9;
        maximum = points = 9;
        ScoreAnswer(which == 0 ? nullptr : &q, which == 1 ? nullptr : &ss, state, maximum, points,
                    which == 2 ? nullptr : &a);
        EXPECT_EQ(int(state), 0) << which;
        EXPECT_DOUBLE_EQ(points, 0) << which;
        EXPECT_DOUBLE_EQ(maximum, 0) << which;
    }
    // Emptying the key has to come last, since the calls above need it. This goes through the
    // overload that returns the score as a value.
    q.Key.reset();
    const TAnswerScore r = ScoreAnswer(&q, &ss, &a);
    EXPECT_EQ(int(r.State), 0);
    EXPECT_DOUBLE_EQ(r.Points, 0);
    EXPECT_DOUBLE_EQ(r.Maximum, 0);
}

// The question says kind 1 and the answer says kind 2. Option 1 against key 0 would be wrong under
// kind 1, but as the middle option of kind 2 it abstains, so state 1 proves which of the two is
// read.
TEST(AnswerScoring, KindComesFromTheAnswer)
{
    TQuestion q;
    q.Kind = 1;
    q.AnswerList = QStringLiteral("1;2;3");
    q.Key->AnswerIndex = 0;
    TUserAnswer a;
    a.QuestionType = 2;
    a.AnswerID = 1;
    TPredeterminedAnalyse ss;
    ss.ss_ScoreSystemType = TScoreSystemType::AnswerKindValues;
    const TAnswerScore r = ScoreAnswer(&q, &ss, &a);
    EXPECT_EQ(int(r.State), 1);
    EXPECT_DOUBLE_EQ(r.Points, 0);
}

// MatchTextAnswer gets the points for a match (2) and for a miss (-3), and writes the outcome into
// v. The criterion's own text is worth the full 2 and a synonym its weight times 2.
TEST(AnswerScoring, TextRule)
{
    TNVLimit crit;
    crit.Text = QStringLiteral("Москва");
    // The two synonyms differ in letter case alone. Ignoring case, both match "MOSCOW" and the
    // order of the list decides; respecting case, just one of them can match "moscow".
    TKeyWordSynonym *s1 = crit.Synonyms->Add();
    s1->Text = QStringLiteral("Moscow");
    s1->Weight = 0.8;
    TKeyWordSynonym *s2 = crit.Synonyms->Add();
    s2->Text = QStringLiteral("moscow");
    s2->Weight = 0.1;
    double v = 0;
    EXPECT_TRUE(MatchTextAnswer(QStringLiteral("москва"), &crit, 2, -3, v));
    EXPECT_DOUBLE_EQ(v, 2);
    EXPECT_TRUE(MatchTextAnswer(QStringLiteral("MOSCOW"), &crit, 2, -3, v));
    EXPECT_DOUBLE_EQ(v, 1.6); // the first synonym that matches
    EXPECT_FALSE(MatchTextAnswer(QStringLiteral("Париж"), &crit, 2, -3, v));
    EXPECT_DOUBLE_EQ(v, -3);

    // The optional settings criterion replaces the comparison settings of crit but not its texts.
    // This is how the main criterion of kind 9 can rule over the single words.
    TNVLimit settings;
    settings.CaseSensitive = true;
    EXPECT_TRUE(MatchTextAnswer(QStringLiteral("moscow"), &crit, 2, -3, v, &settings));
    // With case respected the first synonym "Moscow" no longer matches, so the second one gives
    // 0.1 x 2.
    EXPECT_DOUBLE_EQ(v, 0.2);
    EXPECT_FALSE(MatchTextAnswer(QStringLiteral("москва"), &crit, 2, -3, v, &settings));
    settings.CaseSensitive = false;
    settings.WholeText = false;
    EXPECT_TRUE(MatchTextAnswer(QStringLiteral("город Москва"), &crit, 2, -3, v, &settings));
    // Mode 2 reads the text as a regular expression. The same pattern and input are then tried
    // with mode 3, where they must not match.
    settings.MatchMode = 2;
    crit.Text = QStringLiteral("^Мо.*а$");
    EXPECT_TRUE(MatchTextAnswer(QStringLiteral("Москва"), &crit, 2, -3, v, &settings));
    settings.MatchMode = 3;
    EXPECT_FALSE(MatchTextAnswer(QStringLiteral("Москва"), &crit, 2, -3, v, &settings));
    // Without a criterion the answer is a miss and v gets the points for a miss, so v holds a
    // defined value after every outcome.
    EXPECT_FALSE(MatchTextAnswer(QStringLiteral("Москва"), nullptr, 2, -3, v));
    EXPECT_DOUBLE_EQ(v, -3);
}

// The penalty is the sum of the used costs times the tip price, which is -0.5 by default: (3 + 1)
// x -0.5 = -2. The order of the tips does not matter.
TEST(AnswerScoring, TipPenaltyAndWords)
{
    TQuestion q;
    AddTip(q, 1);
    AddTip(q, 3);
    TUserAnswer a;
    TPredeterminedAnalyse ss;
    a.UsedTips = QStringLiteral("1;0");
    EXPECT_DOUBLE_EQ(TipPenalty(q, ss, a), -2);
    // An index past the end, a word that is no number and a negative index are each passed over,
    // which leaves a penalty of 0.
    a.UsedTips = QStringLiteral("2;abc;-5");
    EXPECT_DOUBLE_EQ(TipPenalty(q, ss, a), 0);
    a.UsedTips.clear();
    EXPECT_DOUBLE_EQ(TipPenalty(q, ss, a), 0);
    // Empty words are dropped and the rest keep their order. Positions in such a list therefore
    // count the words that are left, not the semicolons.
    EXPECT_EQ(IndexListWords(QStringLiteral(";a;;b;")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// A maximum of 0 gives 0 percent in place of a division by zero, and negative points give a
// negative percentage.
TEST(AnswerScoring, PercentAndThreshold)
{
    EXPECT_DOUBLE_EQ(PercentOf(7, 10), 70);
    EXPECT_DOUBLE_EQ(PercentOf(-1, 4), -25);
    EXPECT_DOUBLE_EQ(PercentOf(3, 0), 0);
    // 0.7 / 1 x 100 is 70.00000000000001 or 69.99999999999999 depending on order
    EXPECT_TRUE(AtLeast(PercentOf(0.1 + 0.6, 1), 70));
    // The tolerance grows with the threshold: 5e-8 below 70 still passes, while at the threshold 0
    // a gap of 2e-9 is already too much. A fixed tolerance could not meet both checks.
    EXPECT_TRUE(AtLeast(70 - 5e-8, 70));
    EXPECT_FALSE(AtLeast(70 - 1e-6, 70));
    EXPECT_TRUE(AtLeast(1 - 5e-10, 1));
    EXPECT_TRUE(AtLeast(-5e-10, 0));
    EXPECT_FALSE(AtLeast(-2e-9, 0));
}

// Scores the text questions of the demo test with answers built from their own keys, so the loader
// and the scoring are checked together: the key's words must earn the maximum and a foreign word
// must be wrong.
TEST(AnswerScoring, DemoGeographyTextQuestions)
{
    // The path starts from this source file's directory, so the resources folder must stay at the
    // same place relative to it when the test runs.
    const QString path = QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                         QStringLiteral("/../../resources/demo-tests/geography.json");
    QFile file(path);
    // An ASSERT is used because an unreadable file would load no questions and make the later
    // checks misleading.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    TTest test;
    QStringList warnings;
    TestFromJson(json, test, QFileInfo(path).absolutePath(), warnings);
    TPredeterminedAnalyse ss;
    ss.ss_ScoreSystemType = TScoreSystemType::AnswerKindValues;
    int seen = 0;
    for (int i = 0; i < test.Questions->Count(); ++i) {
        const TQuestion *q = test.Questions->Items(i);
        if (q->Kind < 8 || q->Kind > 10)
            continue;
        ++seen;
        TUserAnswer a;
        a.QuestionType = q->Kind;
        QStringList words;
        if (q->Kind == 8) {
            words << q->Key->Limit->Text;
        } else {
            EXPECT_EQ(q->Key->KeyKind, 12);
            // Upper case shows that these criteria ignore letter case. Each word keeps its place
            // in the key's order, which kind 10 needs.
            for (int k = 0; k < q->Key->Limits->Count(); ++k)
                words << q->Key->Limits->Items(k)->Text.toUpper();
            // Kind 9 accepts its words in any order, so they are given backwards. Doing the same
            // for kind 10 would make the right answer wrong.
            if (q->Kind == 9)
                std::reverse(words.begin(), words.end());
        }
        a.AnswerText = words.join(QLatin1Char(';'));
        TAnswerScore r = ScoreAnswer(q, &ss, &a);
        EXPECT_EQ(int(r.State), 2) << q->Kind;
        EXPECT_GT(r.Points, 0) << q->Kind;
        EXPECT_DOUBLE_EQ(r.Points, r.Maximum) << q->Kind;
        a.AnswerText = QStringLiteral("неверно");
        r = ScoreAnswer(q, &ss, &a);
        EXPECT_EQ(int(r.State), 3) << q->Kind;
    }
    // Without this count the test would pass even if the loader returned no text questions, as the
    // loop would then check nothing.
    EXPECT_EQ(seen, 3);
}

// ---- kinds 5, 6 and 7 against the straightforward rule
//
// The reference below visits every option (kind 5), every key pair against every answer
// pair through IndexOfAnswer (kind 6) and every cell of the m x n grid (kind 7), as the
// rule reads; the scoring must give the same points, maximum and state on every case,
// including matchings of 1,000 options, repeated and out-of-range pairs, and option lists
// with repeated or non-numeric words.

namespace {

// A plain scan over the pairs, which gives false for an empty collection. A pair that occurs twice
// still yields a single true, so repeated pairs do not add points twice.
bool AnyPair(const TNVCollection<TDuplexInteger> &pairs, const std::function<bool(const TDuplexInteger &)> &test)
{
    for (int k = 0; k < pairs.Count(); ++k)
        if (test(*pairs.Items(k)))
            return true;
    return false;
}

// Reads no refusal flag, weight or tips, so it can be compared with ScoreAnswerByKind for answers
// that are not refused. Other kinds than 5, 6 and 7 give an empty score.
TAnswerScore ReferenceScore(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a)
{
    TAnswerScore r;
    const int n = int(IndexListWords(q.AnswerList).size());
    const int m = int(IndexListWords(q.LeftItems).size());
    const TNVCollection<TDuplexInteger> &key = *q.Key->Pairs;
    const TNVCollection<TDuplexInteger> &answer = *a.AnswerPairs;
    // Rates one option or one cell: in the key and chosen earns the right value, exactly one of
    // the two earns the wrong value and marks the fault, neither earns the "neither" value. The
    // fault flag is kept apart from the points, since their sum can be positive even with a
    // mistake.
    auto cellRule = [&](bool inKey, bool chosen, double right, double wrong, double esc, bool &fault) {
        if (inKey && chosen)
            r.Points += right;
        else if (inKey != chosen) {
            r.Points += wrong;
            fault = true;
        } else
            r.Points += esc;
    };
    switch (a.QuestionType) {
    case 5: {
        // The maximum counts key pairs, not distinct options. With 60 pairs on 30 options, a right
        // value of 0.7 and a "neither" value of 0.2 it is 42 + (30 - 60) x 0.2 = 36. The tested
        // scoring must keep this count even for repeated and outside pairs.
        r.Maximum = key.Count() * ss.pa_TruePosVal5 + (ss.pa_EscWrongPosVal5 > 0 ? (n - key.Count()) * ss.pa_EscWrongPosVal5 : 0);
        bool fault = false;
        // The walk goes over the options, so pairs outside 0 to n - 1 add neither points nor a
        // fault.
        for (int i = 0; i < n; ++i)
            cellRule(AnyPair(key, [&](const TDuplexInteger &p) { return p.Value1 == i; }),
                     AnyPair(answer, [&](const TDuplexInteger &p) { return p.Value1 == i; }), ss.pa_TruePosVal5,
                     ss.pa_WrongPosVal5, ss.pa_EscWrongPosVal5, fault);
        r.State = fault ? kAnswerWrong : kAnswerRight;
        return r;
    }
    case 6: {
        r.Maximum = ss.pa_IsTrueSequenceDef6 ? ss.pa_TrueSequenceVal6 * n : ss.pa_TrueSequenceVal6;
        // Leaves 0 points and the undetermined state, but the maximum is already set, so an
        // unusable order still counts against a full score.
        if (key.Count() == 0 || answer.Count() == 0 || key.Count() != answer.Count())
            return r;
        for (int k = 0; k < key.Count(); ++k) {
            for (int j = 0; j < answer.Count(); ++j) {
                if (q.IndexOfAnswer(answer.Items(j)->Value1) != key.Items(k)->Value1)
                    continue;
                // One misplaced option settles the whole question, so the result can be returned
                // at once.
                if (answer.Items(j)->Value2 != key.Items(k)->Value2) {
                    r.Points = ss.pa_IsWrongSequenceDef6 ? -(std::fabs(ss.pa_WrongSequenceVal6) * n) : ss.pa_WrongSequenceVal6;
                    r.State = kAnswerWrong;
                    return r;
                }
                // The first answer pair that names the option decides and later pairs for it are
                // not looked at. A key pair that no answer pair reaches falls through without a
                // fault.
                break;
            }
        }
        r.Points = r.Maximum;
        r.State = kAnswerRight;
        return r;
    }
    case 7: {
        // One factor is turned into double before the multiplication, so a large grid cannot
        // overflow int.
        r.Maximum = key.Count() * ss.pa_TruePosVal7
            + (ss.pa_EscWrongPosVal7 > 0 ? (double(m) * n - key.Count()) * ss.pa_EscWrongPosVal7 : 0);
        bool fault = false;
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < n; ++i)
                cellRule(AnyPair(key, [&](const TDuplexInteger &p) { return p.Value1 == j && p.Value2 == i; }),
                         AnyPair(answer, [&](const TDuplexInteger &p) { return p.Value1 == j && p.Value2 == i; }),
                         ss.pa_TruePosVal7, ss.pa_WrongPosVal7, ss.pa_EscWrongPosVal7, fault);
        r.State = fault ? kAnswerWrong : kAnswerRight;
        return r;
    }
    default:
        return r;
    }
}

// An option list that names a test answer twice: the answer's pairs speak of its first
// place, as IndexOfAnswer gives it; a place that no answer pair reaches is passed over.
TEST(AnswerScoring, OrderOnRepeatedOptionWordsUsesTheFirstPlace)
{
    struct TOrderRow {
        const char *Name;
        std::vector<std::pair<int, int>> Answer;
        TAnswerState State;
    };
    // The word 100 stands at positions 0 and 2, and its answer pairs refer to position 0. Key pair
    // (2, 2) is therefore not reached by an answer pair. In FirstPlaceWrong the pair {100, 1}
    // comes first and contradicts place 0, and the later {100, 0} does not repair it.
    const std::vector<TOrderRow> rows = {
        {"FirstPlaceRight", {{100, 0}, {101, 1}, {100, 5}}, kAnswerRight},
        {"FirstPlaceWrong", {{100, 1}, {101, 1}, {100, 0}}, kAnswerWrong},
        {"FirstAnswerPairDecides", {{101, 1}, {100, 0}, {100, 2}}, kAnswerRight},
        {"UnknownIndexPassedOver", {{7, 2}, {100, 0}, {101, 1}}, kAnswerRight},
    };
    for (const TOrderRow &row : rows) {
        SCOPED_TRACE(row.Name);
        TQuestion q;
        q.AnswerList = QStringLiteral("100;101;100");
        AddPair(*q.Key->Pairs, 0, 0);
        AddPair(*q.Key->Pairs, 1, 1);
        AddPair(*q.Key->Pairs, 2, 2);
        TUserAnswer a;
        a.QuestionType = 6;
        for (auto [v1, v2] : row.Answer)
            AddPair(*a.AnswerPairs, v1, v2);
        TPredeterminedAnalyse ss;
        // The scoring and the reference are each held against the written state, so an error that
        // both share would still be found.
        EXPECT_EQ(int(ScoreAnswerByKind(q, ss, a).State), int(row.State));
        EXPECT_EQ(int(ReferenceScore(q, ss, a).State), int(row.State));
    }
}

// The cases below fill this struct by position, so a new field belongs at the end with a default.
// Options is not used when OptionWords is given, and AnswerPairs is not used when Exact copies the
// key.
struct TPairsCase {
    const char *Name;
    int Kind;
    int LeftItems;       // m (kind 7)
    int Options;         // n
    int KeyPairs;
    int AnswerPairs;
    unsigned Seed;
    int Spread = 0;      // pairs reach this far outside the grid (0: inside)
    bool Exact = false;  // the answer is the key (kinds 5 and 7), or the key's order (kind 6)
    double Esc = 0;      // the "neither" value of kinds 5 and 7
    const char *OptionWords = nullptr; // the option list, when not 100, 101, ...
};

// GoogleTest finds this function through the namespace of the argument, so it must stay beside the
// struct. Without it a failure would show the raw bytes of the case.
void PrintTo(const TPairsCase &c, std::ostream *os) { *os << c.Name; }

class PairKindsAgainstReference : public ::testing::TestWithParam<TPairsCase> {};

// Builds a question and an answer from the seed, scores them by the reference and by the tested
// routine, and compares the two. The steps share one random generator, so moving or adding a draw
// changes the data of the steps that follow.
TEST_P(PairKindsAgainstReference, SameScore)
{
    const TPairsCase &c = GetParam();
    std::mt19937 random(c.Seed);
    // Draws from -Spread to below - 1 + Spread. The lower bound must not exceed the upper one:
    // with no options, below is 0 and a Spread of 0 would ask for 0 to -1, which is why the cases
    // with an empty side set a Spread of 2, giving -2 to 1.
    auto pick = [&](int below) {
        return int(std::uniform_int_distribution<int>(-c.Spread, below - 1 + c.Spread)(random));
    };
    TQuestion q;
    q.Kind = TQuestionKind(c.Kind);
    if (c.OptionWords) {
        q.AnswerList = QString::fromLatin1(c.OptionWords);
    } else {
        QStringList words;
        for (int i = 0; i < c.Options; ++i)
            words << QString::number(100 + i);
        q.AnswerList = words.join(QLatin1Char(';'));
    }
    // Counted from the finished list, because a case with its own words leaves Options at 0 and
    // empty words drop out: "100;x;101;100;;-1;102;101" has eight fields but seven options.
    const int n = int(IndexListWords(q.AnswerList).size());
    QStringList left;
    for (int j = 0; j < c.LeftItems; ++j)
        left << QString::number(j);
    q.LeftItems = left.join(QLatin1Char(';'));
    TUserAnswer a;
    a.QuestionType = std::uint8_t(c.Kind);
    std::vector<int> places(size_t(std::max(n, 0)));
    std::iota(places.begin(), places.end(), 0);
    std::shuffle(places.begin(), places.end(), random);
    for (int k = 0; k < c.KeyPairs; ++k) {
        // This branch reads places by key pair number, so KeyPairs must not exceed the number of
        // options for an exact order.
        if (c.Kind == 6 && c.Exact) // a right order: every option once, in a place of its own
            AddPair(*q.Key->Pairs, k, places[size_t(k)]);
        else if (c.Kind == 7)
            AddPair(*q.Key->Pairs, pick(c.LeftItems), pick(n));
        else if (c.Kind == 6)
            AddPair(*q.Key->Pairs, pick(n), pick(n));
        else
            AddPair(*q.Key->Pairs, pick(n), -1);
    }
    if (c.Exact) {
        for (int k = 0; k < q.Key->Pairs->Count(); ++k) {
            const TDuplexInteger *p = q.Key->Pairs->Items(k);
            // kind 6 answers name test answer indices: the word at the key's position
            const QStringList words = IndexListWords(q.AnswerList);
            // The key holds positions and the answer needs words: position 4 becomes 104 in the
            // generated list. A position outside the list has no word and is passed on unchanged.
            const int v1 = c.Kind == 6 ? (p->Value1 >= 0 && p->Value1 < n ? words[p->Value1].toInt() : p->Value1) : p->Value1;
            AddPair(*a.AnswerPairs, v1, p->Value2);
        }
    } else {
        for (int k = 0; k < c.AnswerPairs; ++k) {
            if (c.Kind == 7)
                AddPair(*a.AnswerPairs, pick(c.LeftItems), pick(n));
            else if (c.Kind == 6)
                AddPair(*a.AnswerPairs, 100 + pick(n), pick(n));
            else
                AddPair(*a.AnswerPairs, pick(n), -1);
        }
    }
    TPredeterminedAnalyse ss;
    // The right and wrong values differ in size as well as in sign, so a cell rated by the wrong
    // rule changes the sum and does not cancel out.
    ss.pa_TruePosVal5 = 0.7;
    ss.pa_WrongPosVal5 = -0.3;
    ss.pa_EscWrongPosVal5 = c.Esc;
    ss.pa_TruePosVal7 = 1.1;
    ss.pa_WrongPosVal7 = -0.45;
    ss.pa_EscWrongPosVal7 = c.Esc;
    ss.pa_IsTrueSequenceDef6 = true;
    ss.pa_IsWrongSequenceDef6 = true;

    const TAnswerScore expected = ReferenceScore(q, ss, a);
    const TAnswerScore got = ScoreAnswerByKind(q, ss, a);
    // The two sides may add the same values in a different order, and rounding then differs
    // slightly. The tolerance scales with the expected points and is at least 1e-9.
    EXPECT_NEAR(got.Points, expected.Points, 1e-9 * std::max(1.0, std::fabs(expected.Points)));
    EXPECT_DOUBLE_EQ(got.Maximum, expected.Maximum);
    EXPECT_EQ(int(got.State), int(expected.State));
    // For a copied key inside the grid the state is known without the reference, so it is also
    // checked directly. Cases with outside pairs rest on the comparison alone.
    if (c.Exact && c.Spread == 0) {
        EXPECT_EQ(int(got.State), int(kAnswerRight));
    }
}

// The numbers after the name are kind, left items, options, key pairs, answer pairs and seed.
// SeveralThousandOptionsRight thus has 1000 options, 200 key pairs and 0 answer pairs, because its
// Exact flag copies the key. The names become part of the test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairKindsAgainstReference,
    ::testing::Values(
        // several options
        TPairsCase{"SeveralSmall", 5, 0, 4, 2, 2, 1},
        TPairsCase{"SeveralThousandOptions", 5, 0, 1000, 120, 130, 2},
        TPairsCase{"SeveralThousandOptionsRight", 5, 0, 1000, 200, 0, 3, 0, true, 0.05},
        TPairsCase{"SeveralRepeatedAndOutsidePairs", 5, 0, 30, 60, 60, 4, 5, false, 0.2},
        TPairsCase{"SeveralNoOptions", 5, 0, 0, 3, 3, 5, 2},
        // order
        TPairsCase{"OrderRight", 6, 0, 300, 300, 0, 6, 0, true},
        TPairsCase{"OrderRandom", 6, 0, 50, 50, 50, 7},
        TPairsCase{"OrderCountsDiffer", 6, 0, 20, 20, 19, 8},
        TPairsCase{"OrderKeyOutsideOptions", 6, 0, 10, 10, 10, 9, 3},
        TPairsCase{"OrderRepeatedAndBadWords", 6, 0, 0, 6, 6, 10, 1, false, 0, "100;x;101;100;;-1;102;101"},
        TPairsCase{"OrderManyPairsOnRepeatedWords", 6, 0, 0, 40, 40, 21, 1, false, 0, "100;x;101;100;;-1;102;101"},
        TPairsCase{"OrderManyPairsOnRepeatedWordsAgain", 6, 0, 0, 40, 40, 22, 1, false, 0, "103;100;101;100;101"},
        // matching
        TPairsCase{"MatchingSmall", 7, 2, 3, 2, 2, 11},
        TPairsCase{"MatchingRepeatedPairsOnSmallGrid", 7, 3, 4, 20, 20, 19},
        TPairsCase{"MatchingRepeatedPairsOnSmallGridWithNeitherValue", 7, 3, 4, 9, 25, 20, 1, false, 0.25},
        TPairsCase{"MatchingThousandOptionsRight", 7, 50, 1000, 50, 0, 12, 0, true},
        TPairsCase{"MatchingThousandOptionsRandom", 7, 50, 1000, 60, 60, 13},
        TPairsCase{"MatchingThousandOptionsWithNeitherValue", 7, 40, 1000, 80, 70, 14, 0, false, 0.01},
        TPairsCase{"MatchingThousandOptionsRepeatedAndOutside", 7, 30, 1000, 90, 90, 15, 4, false, 0.3},
        TPairsCase{"MatchingThousandOptionsRightWithNeitherValue", 7, 60, 1000, 60, 0, 16, 0, true, 0.1},
        TPairsCase{"MatchingNoLeftItems", 7, 0, 1000, 5, 5, 17, 2},
        TPairsCase{"MatchingRightButOutsidePairs", 7, 5, 8, 12, 0, 18, 3, true}),
    [](const ::testing::TestParamInfo<TPairsCase> &info) { return std::string(info.param.Name); });

} // namespace
