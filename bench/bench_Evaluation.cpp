// Scoring and evaluating a session of 5,000 questions by the score system (every answer
// scored, the totals, the pass level), beside the baseline of one plain pass over the same
// questions and answers (every character of the option lists and of the question order,
// every key and chosen option read once). Each runs in its own process; the figure is the
// ratio evaluation / baseline.

#include "bench/BenchProcess.h"

#include <benchmark/benchmark.h>

#include "foundation/UPeople.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"

#include <memory>
#include <string>

using namespace quorvina;

namespace {

constexpr int kQuestions = 5000;
constexpr double kGoal = 40; // scored and evaluated / plain pass

struct TSession {
    TTest Test;
    TNVCollection<TUserAnswer> Answers;
    TUser Person;
    QString Used; // presentation order: the questions reversed
};

TSession &Session()
{
    static std::unique_ptr<TSession> session;
    if (session)
        return *session;
    session = std::make_unique<TSession>();
    TTest &t = session->Test;
    t.SetTestKind(3);
    t.ScoreSystem->ss_ScoreSystemType = TScoreSystemType::AnswerKindValues;
    t.ScoreSystem->pa_UsePercentRating = true;
    QStringList used;
    for (int i = 0; i < kQuestions; ++i) {
        TQuestion *q = t.Questions->Add();
        q->Kind = 1;
        q->AnswerList = QStringLiteral("%1;%2;%3;%4").arg(4 * i).arg(4 * i + 1).arg(4 * i + 2).arg(4 * i + 3);
        q->Key->KeyKind = 1;
        q->Key->AnswerIndex = i % 4;
        used.append(QString::number(kQuestions - 1 - i));
    }
    session->Used = used.join(QLatin1Char(';'));
    for (int p = 0; p < kQuestions; ++p) {
        TUserAnswer *a = session->Answers.Add();
        a->IsChoosen = true;
        a->QuestionType = 1;
        a->AnswerID = (p * 7) % 4;
    }
    return *session;
}

void BM_Evaluation_ScoreAndEvaluate(benchmark::State &state)
{
    TSession &s = Session();
    for (auto _ : state) {
        const bool ok = EvaluateTest(s.Test, &s.Answers, &s.Person, s.Used);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(s.Test.Result->ResultEstimation);
    }
    state.SetItemsProcessed(state.iterations() * kQuestions);
}

void BM_Evaluation_Baseline_PlainPass(benchmark::State &state)
{
    TSession &s = Session();
    for (auto _ : state) {
        long long sum = 0;
        for (int i = 0; i < s.Answers.Count(); ++i) {
            const TQuestion *q = s.Test.Questions->Items(i);
            for (const QChar c : q->AnswerList)
                sum += c == QLatin1Char(';');
            sum += q->Key->AnswerIndex + s.Answers.Items(i)->AnswerID;
        }
        for (const QChar c : s.Used)
            sum += c == QLatin1Char(';');
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQuestions);
}

BENCHMARK(BM_Evaluation_Baseline_PlainPass)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Evaluation_ScoreAndEvaluate)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string eval = "BM_Evaluation_ScoreAndEvaluate";
    const std::string base = "BM_Evaluation_Baseline_PlainPass";
    const auto times = quorvina::bench::RunEachInOwnProcess({base, eval});
    quorvina::bench::PrintRatioLine(times, "Session of " + std::to_string(kQuestions) + " single-choice answers", eval,
                                    "scored and evaluated", base, "plain pass", kGoal);
    benchmark::Shutdown();
    return 0;
}
