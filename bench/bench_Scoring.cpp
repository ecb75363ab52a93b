// Scoring and evaluating a session of mixed answer kinds: typed answers checked by regular
// expressions with synonyms (one text, key words, key words in order), several options of
// 1,000, an order of 200 and matchings of 50 left items to 1,000 options. Beside it the
// baseline of one plain pass over the same questions and answers (every character of the
// option lists, every key and answer pair and every typed character read once). Each runs
// in its own process; the figure is the ratio of the two.

#include "bench/BenchProcess.h"

#include <benchmark/benchmark.h>

#include "foundation/UPeople.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"

#include <QStringList>

#include <memory>
#include <string>

using namespace quorvina;

namespace {

constexpr int kTyped = 40;          // questions of each typed kind (8, 9, 10)
constexpr int kChoiceHeavy = 10;    // questions of each of the kinds 5, 6 and 7
constexpr int kManyOptions = 1000;  // options of the several-option and matching questions
constexpr int kOrderOptions = 200;  // options of the order questions
constexpr int kLeftItems = 50;      // left items of the matching questions
constexpr double kGoal = 100;       // scored session / plain pass

struct TSession {
    TTest Test;
    TNVCollection<TUserAnswer> Answers;
    TUser Person;
    int Questions = 0;
};

QString NumberList(int first, int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(QString::number(first + i));
    return words.join(QLatin1Char(';'));
}

void AddPair(TNVCollection<TDuplexInteger> &pairs, int v1, int v2)
{
    TDuplexInteger *p = pairs.Add();
    p->Value1 = v1;
    p->Value2 = v2;
}

TNVLimit *AddCriterion(TNVCollection<TNVLimit> &limits, const QString &text, const QStringList &synonyms)
{
    TNVLimit *l = limits.Add();
    l->Text = text;
    l->MatchMode = 2;
    for (const QString &s : synonyms)
        l->Synonyms->Add()->Text = s;
    return l;
}

TUserAnswer *NewAnswer(TSession &s, const TQuestion &q)
{
    TUserAnswer *a = s.Answers.Add();
    a->IsChoosen = true;
    a->QuestionType = q.Kind;
    return a;
}

TQuestion *NewQuestion(TSession &s, int kind)
{
    TQuestion *q = s.Test.Questions->Add();
    q->Kind = kind;
    q->Key->Limit->MatchMode = 2;
    ++s.Questions;
    return q;
}

TSession &Session()
{
    static std::unique_ptr<TSession> session;
    if (session)
        return *session;
    session = std::make_unique<TSession>();
    TSession &s = *session;
    s.Test.SetTestKind(3);
    s.Test.ScoreSystem->ss_ScoreSystemType = TScoreSystemType::AnswerKindValues;
    s.Test.ScoreSystem->pa_UsePercentRating = true;

    for (int i = 0; i < kTyped; ++i) {
        // One typed text: the third synonym matches, after the key text and two synonyms.
        TQuestion *q = NewQuestion(s, 8);
        q->Key->Limit->Text = QStringLiteral("^\\s*ответ%1[а-я]*\\s*$").arg(i);
        q->Key->Limit->Synonyms->Add()->Text = QStringLiteral("^\\s*вариант%1[а-я]*$").arg(i);
        q->Key->Limit->Synonyms->Add()->Text = QStringLiteral("^\\s*иначе%1\\d*$").arg(i);
        q->Key->Limit->Synonyms->Add()->Text = QStringLiteral("^\\s*верно%1[.!]?$").arg(i);
        NewAnswer(s, *q)->AnswerText = QStringLiteral("верно%1!").arg(i);
    }
    for (int i = 0; i < kTyped; ++i) {
        // Key words in any order: three criteria with two synonyms each; the words come in
        // reverse order, each matching a criterion's second synonym.
        TQuestion *q = NewQuestion(s, 9);
        QStringList words;
        for (int c = 0; c < 3; ++c) {
            AddCriterion(*q->Key->Limits, QStringLiteral("^слово%1_%2$").arg(i).arg(c),
                         {QStringLiteral("^синоним%1_%2[а-я]?$").arg(i).arg(c),
                          QStringLiteral("^(?i)иное%1_%2$").arg(i).arg(c)});
            words.prepend(QStringLiteral("ИНОЕ%1_%2").arg(i).arg(c));
        }
        NewAnswer(s, *q)->AnswerText = words.join(QLatin1Char(';'));
    }
    for (int i = 0; i < kTyped; ++i) {
        // Key words in order: three criteria, each word matching its own.
        TQuestion *q = NewQuestion(s, 10);
        QStringList words;
        for (int c = 0; c < 3; ++c) {
            AddCriterion(*q->Key->Limits, QStringLiteral("^шаг%1_%2[а-я]*$").arg(i).arg(c), {});
            words.append(QStringLiteral("шаг%1_%2").arg(i).arg(c));
        }
        NewAnswer(s, *q)->AnswerText = words.join(QLatin1Char(';'));
    }
    for (int i = 0; i < kChoiceHeavy; ++i) {
        // Several of 1,000 options: 100 in the key, 90 of them chosen and 10 others.
        TQuestion *q = NewQuestion(s, 5);
        q->AnswerList = NumberList(10000 * (i + 1), kManyOptions);
        TUserAnswer *a = NewAnswer(s, *q);
        for (int k = 0; k < 100; ++k) {
            AddPair(*q->Key->Pairs, k * 10, -1);
            AddPair(*a->AnswerPairs, k < 90 ? k * 10 : k * 10 + 1, -1);
        }
    }
    for (int i = 0; i < kChoiceHeavy; ++i) {
        // An order of 200 options, all in their right places, given in another order.
        TQuestion *q = NewQuestion(s, 6);
        const int first = 500000 + 1000 * i;
        q->AnswerList = NumberList(first, kOrderOptions);
        TUserAnswer *a = NewAnswer(s, *q);
        for (int p = 0; p < kOrderOptions; ++p)
            AddPair(*q->Key->Pairs, p, (p * 7) % kOrderOptions);
        for (int k = kOrderOptions - 1; k >= 0; --k)
            AddPair(*a->AnswerPairs, first + k, (k * 7) % kOrderOptions);
    }
    for (int i = 0; i < kChoiceHeavy; ++i) {
        // A matching of 50 left items to 1,000 options, three of them wrong.
        TQuestion *q = NewQuestion(s, 7);
        q->LeftItems = NumberList(0, kLeftItems);
        q->AnswerList = NumberList(20000 * (i + 1), kManyOptions);
        TUserAnswer *a = NewAnswer(s, *q);
        for (int j = 0; j < kLeftItems; ++j) {
            AddPair(*q->Key->Pairs, j, j * 20);
            AddPair(*a->AnswerPairs, j, j < 3 ? j * 20 + 1 : j * 20);
        }
    }
    return s;
}

void BM_Scoring_MixedSession(benchmark::State &state)
{
    TSession &s = Session();
    for (auto _ : state) {
        const bool ok = EvaluateTest(s.Test, &s.Answers, &s.Person, QString());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(s.Test.Result->ResultEstimation);
    }
    state.SetItemsProcessed(state.iterations() * s.Questions);
}

void BM_Scoring_Baseline_PlainPass(benchmark::State &state)
{
    TSession &s = Session();
    for (auto _ : state) {
        long long sum = 0;
        for (int i = 0; i < s.Answers.Count(); ++i) {
            const TQuestion *q = s.Test.Questions->Items(i);
            for (const QChar c : q->AnswerList)
                sum += c == QLatin1Char(';');
            for (const QChar c : q->LeftItems)
                sum += c == QLatin1Char(';');
            for (int k = 0; k < q->Key->Pairs->Count(); ++k)
                sum += q->Key->Pairs->Items(k)->Value1;
            const TUserAnswer *a = s.Answers.Items(i);
            sum += a->AnswerID;
            for (const QChar c : a->AnswerText)
                sum += c.unicode();
            for (int k = 0; k < a->AnswerPairs->Count(); ++k)
                sum += a->AnswerPairs->Items(k)->Value1 + a->AnswerPairs->Items(k)->Value2;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * s.Questions);
}

BENCHMARK(BM_Scoring_Baseline_PlainPass)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Scoring_MixedSession)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string scored = "BM_Scoring_MixedSession";
    const std::string base = "BM_Scoring_Baseline_PlainPass";
    const auto times = quorvina::bench::RunEachInOwnProcess({base, scored});
    quorvina::bench::PrintRatioLine(times,
                                    "Mixed session of " + std::to_string(3 * kTyped + 3 * kChoiceHeavy)
                                        + " answers (typed with expressions and synonyms, 1,000 options)",
                                    scored, "scored and evaluated", base, "plain pass", kGoal);
    benchmark::Shutdown();
    return 0;
}
