// Evaluating a session of 5,000 answers by the score system (every answer scored under
// the values per answer kind, tips paid for, the totals, the percentage and the pass
// level), beside the same rules written as a tight loop over plain structs. The session
// mixes the kinds 1 to 5 (single choice, the three- and five-point scales, several
// options), right, wrong and refused answers, weights and used tips, in an order other
// than the test's. The baseline is checked to give the same points, maximum and pass flag.
// Each variant runs in its own process.

#include "bench/BenchProcess.h"

#include <benchmark/benchmark.h>

#include "foundation/UPeople.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace quorvina;

namespace {

// Builds one synthetic session in the project's own objects, flattens it into plain structs, and
// times the score system and a hand-written loop over the same data. Session() makes the objects
// once per process; Plain() reads them, score values included, so a change to the setup reaches
// both sides. Answers are stored by presentation position, not by question number, and the two are
// tied by question = kQuestions - 1 - position. main() lets SameResult() compare both outcomes
// first and starts the timed runs only if they agree.
constexpr int kQuestions = 5000;
constexpr double kGoal = 25; // evaluation / the plain loop, at most

// Entry 0 is padding, so a kind indexes the table directly. The scoring below relies on the scale
// sizes: option 1 is the middle of three, option 2 the middle of five.
constexpr int kOptions[] = {0, 4, 3, 5, 4, 6}; // by kind 1 to 5

struct TSession {
    TTest Test;
    TNVCollection<TUserAnswer> Answers;
    TUser Person;
    QString Used; // presentation order: the questions reversed
};

// The keyed options of a several-option question.
std::uint64_t KeyMask(int q) { return (q % 2) ? 0b001101 : 0b000101; }

// The first call builds the session and later calls return the same object, so evaluation runs
// reuse one test and one result.
TSession &Session()
{
    static std::unique_ptr<TSession> session;
    if (session)
        return *session;
    session = std::make_unique<TSession>();
    TTest &t = session->Test;
    t.SetTestKind(3);
    // Values not set here keep the score system's defaults; Plain() copies them from this same
    // object.
    TPredeterminedAnalyse &ss = *t.ScoreSystem;
    ss.ss_ScoreSystemType = TScoreSystemType::AnswerKindValues;
    ss.pa_UsePercentRating = true;
    ss.pa_PassLevel = 40;
    ss.pa_IsTrueAnsDef1 = true;
    ss.pa_WrongAnsVal4 = -0.5;
    // With this flag the wrong value counts per option: a kind 4 question has 4 options, so a
    // wrong answer costs 0.5 * 4 = 2 points.
    ss.pa_IsWrongAnsDef4 = true;
    // Being above zero, this also raises the maximum of kind 5, as options rightly left alone then
    // earn points.
    ss.pa_EscWrongPosVal5 = 0.25;
    ss.pa_Abstention2 = 0.1;

    // Numbering runs on across questions: the first gets "0;1;2;3", the second "4;5;6", the third
    // "7;8;9;10;11".
    int next = 0; // the next test answer index
    for (int i = 0; i < kQuestions; ++i) {
        const int kind = 1 + i % 5;
        const int n = kOptions[kind];
        TQuestion *q = t.Questions->Add();
        q->Kind = std::uint8_t(kind);
        q->Weight = 1 + (i % 3) * 0.5;
        QStringList options;
        for (int o = 0; o < n; ++o)
            options.append(QString::number(next++));
        q->AnswerList = options.join(QLatin1Char(';'));
        if (kind == 5) {
            q->Key->KeyKind = 2;
            // One pair is added for each keyed option; an even question keys options 0 and 2, an
            // odd one 0, 2 and 3.
            for (int o = 0; o < n; ++o)
                if (KeyMask(i) & (1u << o))
                    q->Key->Pairs->Add()->Value1 = o;
        } else {
            q->Key->KeyKind = 1;
            q->Key->AnswerIndex = i % n;
        }
        if (i % 7 == 0)
            q->Tips->Add()->Cost = 1 + (i % 2);
    }
    // The order string reads "4999;4998;...;0" and must match the index formula used for the
    // answers below and in Plain().
    QStringList used;
    for (int p = 0; p < kQuestions; ++p)
        used.append(QString::number(kQuestions - 1 - p));
    session->Used = used.join(QLatin1Char(';'));

    for (int p = 0; p < kQuestions; ++p) {
        const int i = kQuestions - 1 - p;
        const TQuestion *q = t.Questions->Items(i);
        const int n = kOptions[q->Kind];
        TUserAnswer *a = session->Answers.Add();
        a->IsChoosen = true;
        a->QuestionType = q->Kind;
        const int outcome = p % 3; // 0 right, 1 wrong, 2 refused
        a->IsRefused = outcome == 2;
        if (q->Kind == 5) {
            // A wrong answer differs from the key by exactly one flipped option, either a keyed
            // one dropped or another one added. At p = 10 the question is 4989, its key 0b001101,
            // and bit 10 % 6 = 4 is flipped, giving 0b011101.
            std::uint64_t chosen = KeyMask(i);
            if (outcome == 1)
                chosen ^= 1u << (p % n);
            for (int o = 0; o < n; ++o)
                if (chosen & (1u << o))
                    a->AnswerPairs->Add()->Value1 = o;
        } else {
            const int key = q->Key->AnswerIndex;
            // The shift lies between 1 and n - 1, so a wrong choice can't wrap round to the key:
            // with n = 4, key 3 and p = 4 it gives (3 + 1 + 1) % 4 = 1. A refused answer keeps the
            // key as its choice, so scoring has to test the refusal first.
            a->AnswerID = outcome == 1 ? (key + 1 + p % (n - 1)) % n : key;
        }
        if (q->Tips->Count() > 0 && p % 2 == 0)
            a->UsedTips = QStringLiteral("0");
    }
    return *session;
}

// ---- The same rules over plain structs.

struct TPlainQuestion {
    int Kind = 0;
    int Options = 0;
    int Key = -1;
    // Bit o stands for option o. Kind 5 is scored from this mask, the other kinds from Key.
    std::uint64_t KeyMask = 0;
    int KeyCount = 0;
    double Weight = 1;
    double TipCost = 0; // of the question's one tip
};

struct TPlainAnswer {
    int Question = 0;
    bool Refused = false;
    int Chosen = -1;
    std::uint64_t ChosenMask = 0;
    bool UsedTip = false;
};

// Score values shared by kinds 1 to 4. A set Def flag means the value is multiplied by the number
// of options, and a wrong value is then made negative whatever its sign.
struct TChoice {
    double Abst, True;
    bool TrueDef;
    double Wrong;
    bool WrongDef;
};

struct TPlainSession {
    std::vector<TPlainQuestion> Questions;
    std::vector<TPlainAnswer> Answers;
    // Indexed by kind; slot 0 is unused and kind 5 has its own fields below.
    TChoice Choice[5];
    double PartTrue3, PartWrong3;
    bool PartTrueDef3, PartWrongDef3;
    double Abst5, TruePos5, WrongPos5, EscWrongPos5;
    double TipPoints;
    double PassLevel;
};

// Calls Session() itself, so it can be the first one used in a process. The copy is made once and
// doesn't follow later changes to the session.
TPlainSession &Plain()
{
    static std::unique_ptr<TPlainSession> plain;
    if (plain)
        return *plain;
    plain = std::make_unique<TPlainSession>();
    TPlainSession &p = *plain;
    TSession &s = Session();
    const TPredeterminedAnalyse &ss = *s.Test.ScoreSystem;
    p.Choice[1] = {ss.pa_Abstention1, ss.pa_TrueAnsVal1, ss.pa_IsTrueAnsDef1, ss.pa_WrongAnsVal1, ss.pa_IsWrongAnsDef1};
    p.Choice[2] = {ss.pa_Abstention2, ss.pa_TrueAnsVal2, ss.pa_IsTrueAnsDef2, ss.pa_WrongAnsVal2, ss.pa_IsWrongAnsDef2};
    p.Choice[3] = {ss.pa_Abstention3, ss.pa_TrueAnsVal3, ss.pa_IsTrueAnsDef3, ss.pa_WrongAnsVal3, ss.pa_IsWrongAnsDef3};
    p.Choice[4] = {ss.pa_Abstention4, ss.pa_TrueAnsVal4, ss.pa_IsTrueAnsDef4, ss.pa_WrongAnsVal4, ss.pa_IsWrongAnsDef4};
    p.PartTrue3 = ss.pa_PartTrueAnsVal3;
    p.PartWrong3 = ss.pa_PartWrongAnsVal3;
    p.PartTrueDef3 = ss.pa_IsPartTrueAnsDef3;
    p.PartWrongDef3 = ss.pa_IsPartWrongAnsDef3;
    p.Abst5 = ss.pa_Abstention5;
    p.TruePos5 = ss.pa_TruePosVal5;
    p.WrongPos5 = ss.pa_WrongPosVal5;
    p.EscWrongPos5 = ss.pa_EscWrongPosVal5;
    p.TipPoints = ss.pa_TipUsingPoints;
    p.PassLevel = ss.pa_PassLevel;
    for (int i = 0; i < kQuestions; ++i) {
        const TQuestion *q = s.Test.Questions->Items(i);
        TPlainQuestion pq;
        pq.Kind = q->Kind;
        pq.Options = kOptions[q->Kind];
        pq.Key = q->Key->AnswerIndex;
        for (int k = 0; k < q->Key->Pairs->Count(); ++k)
            pq.KeyMask |= std::uint64_t(1) << q->Key->Pairs->Items(k)->Value1;
        pq.KeyCount = q->Key->Pairs->Count();
        pq.Weight = q->Weight;
        // Only the first tip is carried over, which suffices because the session gives a question
        // at most one.
        pq.TipCost = q->Tips->Count() > 0 ? q->Tips->Items(0)->Cost : 0;
        p.Questions.push_back(pq);
    }
    for (int pos = 0; pos < kQuestions; ++pos) {
        const TUserAnswer *a = s.Answers.Items(pos);
        TPlainAnswer pa;
        pa.Question = kQuestions - 1 - pos;
        pa.Refused = a->IsRefused;
        pa.Chosen = a->AnswerID;
        for (int k = 0; k < a->AnswerPairs->Count(); ++k)
            pa.ChosenMask |= std::uint64_t(1) << a->AnswerPairs->Items(k)->Value1;
        pa.UsedTip = !a->UsedTips.isEmpty();
        p.Answers.push_back(pa);
    }
    return p;
}

struct TPlainResult {
    double Points = 0, Maximum = 0;
    bool Passed = false;
};

// Scores each answer, adds the tip points, applies the weight, and sums points and maximum
// separately before working out the percentage.
TPlainResult EvaluatePlain(const TPlainSession &s)
{
    double total = 0, maximum = 0;
    for (const TPlainAnswer &a : s.Answers) {
        const TPlainQuestion &q = s.Questions[size_t(a.Question)];
        const int n = q.Options;
        double points = 0, max = 0;
        if (q.Kind == 5) {
            // Keyed options earn TruePos5 each; the rest count towards the maximum only if leaving
            // them alone earns points. With 3 of 6 keyed and 0.25 this adds 0.75.
            max = q.KeyCount * s.TruePos5 + (s.EscWrongPos5 > 0 ? (n - q.KeyCount) * s.EscWrongPos5 : 0);
            if (a.Refused) {
                points = s.Abst5;
            } else {
                // Limits the count to the question's n low bits; the shift needs n below 64.
                const std::uint64_t all = (std::uint64_t(1) << n) - 1;
                const int both = __builtin_popcountll(q.KeyMask & a.ChosenMask);
                // The XOR marks options either missed or wrongly chosen. For key 0b001101 and
                // choice 0b011101, both is 3 and one is 1, leaving 2 options rightly left alone.
                const int one = __builtin_popcountll((q.KeyMask ^ a.ChosenMask) & all);
                points = both * s.TruePos5 + one * s.WrongPos5 + (n - both - one) * s.EscWrongPos5;
            }
        } else {
            const TChoice &v = s.Choice[q.Kind];
            max = v.TrueDef ? v.True * n : v.True;
            const double wrong = v.WrongDef ? -(std::fabs(v.Wrong) * n) : v.Wrong;
            if (a.Refused) {
                points = v.Abst;
            } else if (a.Chosen != -1 && a.Chosen == q.Key) {
                points = max;
            } else if (q.Kind == 3) {
                // The order of these tests matters: the middle option counts as an abstention
                // before its distance from the key is looked at. A distance of 2 matches no case
                // and leaves 0 points, as with key 2 and choice 4.
                const int d = std::abs(a.Chosen - q.Key);
                if (a.Chosen == -1)
                    points = 0;
                else if (a.Chosen == 2)
                    points = v.Abst;
                else if (d == 1)
                    points = s.PartTrueDef3 ? n * s.PartTrue3 / 2 : s.PartTrue3;
                else if (d == 3)
                    points = s.PartWrongDef3 ? -(std::fabs(s.PartWrong3) * n) / 2 : s.PartWrong3;
                else if (d == 4)
                    points = wrong;
            } else if (q.Kind == 2 && a.Chosen == 1) {
                // The middle of the three-point scale scores as an abstention, but only when it
                // isn't the key, since a match was handled above.
                points = v.Abst;
            } else {
                points = wrong;
            }
        }
        // Tip points join the answer's points before weighting, so a question of weight 2 doubles
        // their effect too.
        const double tip = a.UsedTip ? q.TipCost * s.TipPoints : 0;
        total += (points + tip) * q.Weight;
        maximum += max * q.Weight;
    }
    // The total is clamped only after the whole sum, so negative answers still offset positive
    // ones; the percentage uses the clamped value.
    if (total < 0)
        total = 0;
    const double percent = maximum > 0 ? total * 100.0 / maximum : 0;
    // The small margin keeps rounding in the sums from failing a session that sits exactly on the
    // pass level.
    return {total, maximum, percent >= s.PassLevel - 1e-9};
}

// The evaluation and the plain loop agree before anything is timed.
bool SameResult()
{
    TSession &s = Session();
    // This call has to come before Test.Result is read, as the comparison takes its figures from
    // there.
    if (!EvaluateTest(s.Test, &s.Answers, &s.Person, s.Used))
        return false;
    const TPlainResult plain = EvaluatePlain(Plain());
    const TTestResult &r = *s.Test.Result;
    // Points may differ by rounding, hence the tolerance; the pass flags must be equal.
    const bool same = std::fabs(r.IntermediatePoint - plain.Points) < 1e-6
        && std::fabs(r.MaxPossiblePoint - plain.Maximum) < 1e-6 && r.CertRes == plain.Passed;
    if (!same)
        std::fprintf(stderr, "evaluation %g of %g (passed %d), plain loop %g of %g (passed %d)\n", r.IntermediatePoint,
                     r.MaxPossiblePoint, int(r.CertRes), plain.Points, plain.Maximum, int(plain.Passed));
    return same;
}

void BM_Evaluation_ScoreSystem(benchmark::State &state)
{
    // Fetched before the loop so that building the session isn't timed.
    TSession &s = Session();
    for (auto _ : state) {
        const bool ok = EvaluateTest(s.Test, &s.Answers, &s.Person, s.Used);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(s.Test.Result->ResultEstimation);
    }
    state.SetItemsProcessed(state.iterations() * kQuestions);
}

void BM_Evaluation_Baseline_PlainLoop(benchmark::State &state)
{
    // The first call builds the session as well as its plain copy, all outside the timed loop.
    const TPlainSession &p = Plain();
    for (auto _ : state) {
        const TPlainResult r = EvaluatePlain(p);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * kQuestions);
}

BENCHMARK(BM_Evaluation_Baseline_PlainLoop)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_Evaluation_ScoreSystem)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // A ratio would mean nothing if the two sides computed different things, so a mismatch ends
    // the program with exit code 1.
    if (!SameResult()) {
        std::printf("evaluation vs plain loop: the two disagree, no ratio\n");
        return 1;
    }
    // These strings must equal the registered function names, as they select the runs and look up
    // their times.
    const std::string eval = "BM_Evaluation_ScoreSystem";
    const std::string base = "BM_Evaluation_Baseline_PlainLoop";
    const auto times = quorvina::bench::RunEachInOwnProcess({base, eval});
    quorvina::bench::PrintRatioLine(times,
                                    "evaluation vs plain loop (" + std::to_string(kQuestions)
                                        + " answers of kinds 1 to 5, right, wrong and refused)",
                                    eval, "evaluated", base, "same rules over plain structs", kGoal);
    benchmark::Shutdown();
    return 0;
}
