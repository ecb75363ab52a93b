// The test-taking session per step.
//
// Engine: a knowledge test of 1,000 questions of seven answer kinds (one choice, several
// choices, an order, a matching, one line, several lines, an essay), taken through the
// session engine without a window: each question shown, answered through the classic
// page's handlers and accepted (stored, scored, its result shown, the per-answer callback
// run). Beside it: scoring the same 1,000 answers alone.
//
// Window: ShowQuestion on the real classic page (offscreen) of a 2,000-question test, a
// step being one question shown and the window brought up to date. Beside it: a bare text
// browser showing the same texts (the question and its choices) per step. The same steps
// on the compact page, whose document and controls are built for each question.
//
// Actions: Next, Previous and Submit (an answer given, then Submit, which goes on to the
// next question) through the window's own actions on the classic page of a resumed
// 2,000-question session, beside the headless engine's same handler.
//
// Each variant runs in its own process; each figure prints its ratio and the milliseconds
// per step.

#include "bench/BenchProcess.h"
#include "bench/BenchTests.h"

#include <benchmark/benchmark.h>

#include "foundation/UPeople.h"
#include "foundation/UiHooks.h"
#include "session/UBrowser.h"
#include "session/engine/UBrowserEngine.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVSessions.h"

#include <QApplication>
#include <QTextBrowser>

#include <cstdio>
#include <memory>
#include <string>

using namespace quorvina;

namespace {

constexpr int kEngineQuestions = 1000;
constexpr int kWindowQuestions = 2000;
constexpr double kEngineGoal = 100; // show + accept per step / scoring alone
constexpr double kWindowGoal = 5;   // ShowQuestion on the classic page / bare text browser

using quorvina::bench::AnswerShownQuestion;
using quorvina::bench::MakeKnowledgeTest;

struct TEngineSession {
    std::unique_ptr<TTest> Test = MakeKnowledgeTest(kEngineQuestions);
    TUser Person;
    TSessionAccount Record;
    int Saves = 0;
};

TEngineSession &EngineSession()
{
    static TEngineSession s;
    return s;
}

// One whole session: set-up, then each question shown, answered and accepted.
void TakeSession(TEngineSession &s, TSessionAccount *answers)
{
    TTestBrowserEngine e(*s.Test, &s.Person, s.Record, false, [&s](TSessionAccount &) { ++s.Saves; });
    e.SetUp();
    for (int p = 0; p < kEngineQuestions; ++p) {
        if (p > 0)
            e.GoToQuestion(p);
        AnswerShownQuestion(e);
        e.AcceptAnswer();
    }
    if (answers)
        answers->Assign(&e.Account());
}

void BM_Browser_EngineSteps(benchmark::State &state)
{
    TEngineSession &s = EngineSession();
    for (auto _ : state)
        TakeSession(s, nullptr);
    benchmark::DoNotOptimize(s.Saves);
}

void BM_Browser_Baseline_ScoringAlone(benchmark::State &state)
{
    TEngineSession &s = EngineSession();
    TSessionAccount answered;
    TakeSession(s, &answered);
    const TPredeterminedAnalyse &ss = EffectiveScoreSystem(s.Test->ScoreSystem.get());
    for (auto _ : state) {
        double total = 0;
        for (int k = 0; k < answered.UserAnswers->Count(); ++k) {
            TAnswerState st = 0;
            double maximum = 0, points = 0;
            s.Test->ScoreAnswer(s.Test->Questions->Items(k), &ss, st, maximum, points, answered.UserAnswers->Items(k));
            total += points + st;
        }
        benchmark::DoNotOptimize(total);
    }
}

// ---- the window

QApplication &App()
{
    static int argc = 1;
    static char name[] = "bench_Browser";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// One question shown and the window brought up to date (the benchmark's step).
__attribute__((noinline)) void WindowStep(TTestBrowserForm &form, int p)
{
    form.Engine().GoToQuestion(p);
    form.Sync();
    QApplication::processEvents();
}
__attribute__((noinline)) void WarmStep(TTestBrowserForm &form, int p)
{
    form.Engine().GoToQuestion(p % kWindowQuestions);
    form.Sync();
    QApplication::processEvents();
}

// ShowQuestion through the window on the page the view names (0 classic, 1 compact: the
// question's document with its controls built anew).
void ShowQuestionSteps(benchmark::State &state, std::uint8_t view)
{
    App();
    auto test = MakeKnowledgeTest(kWindowQuestions);
    test->TestSessionView = view;
    TUser person;
    TSessionAccount record;
    TTestBrowserForm form(*test, &person, record, false, {});
    form.resize(846, 703);
    form.show();
    form.SetUpNow();
    QApplication::processEvents();
    // A session under way: the notification area already holds its lines.
    int p = 0;
    for (; p < 300; ++p)
        WarmStep(form, p);
    for (auto _ : state) {
        p = (p + 1) % kWindowQuestions;
        WindowStep(form, p);
    }
}

void BM_Browser_WindowShowQuestion(benchmark::State &state) { ShowQuestionSteps(state, 0); }
void BM_Browser_CompactShowQuestion(benchmark::State &state) { ShowQuestionSteps(state, 1); }

void BM_Browser_Baseline_TextBrowser(benchmark::State &state)
{
    App();
    auto test = MakeKnowledgeTest(kWindowQuestions);
    QTextBrowser browser;
    browser.resize(846, 703);
    browser.show();
    QApplication::processEvents();
    int p = 0;
    for (auto _ : state) {
        p = (p + 1) % kWindowQuestions;
        const TQuestion *q = test->Questions->Items(p);
        QString text = q->Text;
        for (int a = 0; a < 5; ++a)
            text += QLatin1Char('\n') + test->Answers->Items(a)->Text;
        browser.setPlainText(text);
        QApplication::processEvents();
    }
}

// ---- Next, Previous and Submit: the window's action beside the engine's same step

enum class TStepAction { Next, Previous, Submit };

// A record of every question, none answered: a resumed session, so Submit never asks
// to finish and the steps can go round the test as often as the benchmark wants.
TSessionAccount &OpenRecord(int count)
{
    static TSessionAccount record;
    while (record.UserAnswers->Count() < count)
        record.UserAnswers->Add();
    return record;
}

void EngineStep(TTestBrowserEngine &e, TStepAction action)
{
    switch (action) {
    case TStepAction::Next:
        e.actQuestionForwardExecute();
        break;
    case TStepAction::Previous:
        e.actQuestionBackExecute();
        break;
    case TStepAction::Submit:
        AnswerShownQuestion(e);
        e.actDefAnswerExecute();
        break;
    }
}

__attribute__((noinline)) void WindowActionStep(TTestBrowserForm &form, TStepAction action)
{
    switch (action) {
    case TStepAction::Next:
        form.ActionOf(TBrowserAction::QuestionForward)->trigger();
        break;
    case TStepAction::Previous:
        form.ActionOf(TBrowserAction::QuestionBack)->trigger();
        break;
    case TStepAction::Submit:
        // The answer is given as the engine takes it from the controls; Submit is the
        // window's action (Testing_Auto1 then shows the next question).
        AnswerShownQuestion(form.Engine());
        form.Sync();
        form.ActionOf(TBrowserAction::DefAnswer)->trigger();
        break;
    }
    QApplication::processEvents();
}

void EngineAction(benchmark::State &state, TStepAction action)
{
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    auto test = MakeKnowledgeTest(kWindowQuestions);
    TUser person;
    TTestBrowserEngine e(*test, &person, OpenRecord(kWindowQuestions), true, [](TSessionAccount &) {});
    e.SetUp();
    for (int i = 0; i < 300; ++i)
        EngineStep(e, action);
    for (auto _ : state)
        EngineStep(e, action);
    benchmark::DoNotOptimize(e.Position());
}

void WindowAction(benchmark::State &state, TStepAction action)
{
    App();
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    auto test = MakeKnowledgeTest(kWindowQuestions);
    TUser person;
    TTestBrowserForm form(*test, &person, OpenRecord(kWindowQuestions), true, [](TSessionAccount &) {});
    form.resize(846, 703);
    form.show();
    form.SetUpNow();
    QApplication::processEvents();
    // A session under way: the notification area already holds its lines.
    for (int i = 0; i < 300; ++i)
        WindowActionStep(form, action);
    for (auto _ : state)
        WindowActionStep(form, action);
    benchmark::DoNotOptimize(form.Engine().Position());
}

void BM_Browser_EngineNext(benchmark::State &state) { EngineAction(state, TStepAction::Next); }
void BM_Browser_EnginePrevious(benchmark::State &state) { EngineAction(state, TStepAction::Previous); }
void BM_Browser_EngineSubmit(benchmark::State &state) { EngineAction(state, TStepAction::Submit); }
void BM_Browser_WindowNext(benchmark::State &state) { WindowAction(state, TStepAction::Next); }
void BM_Browser_WindowPrevious(benchmark::State &state) { WindowAction(state, TStepAction::Previous); }
void BM_Browser_WindowSubmit(benchmark::State &state) { WindowAction(state, TStepAction::Submit); }

BENCHMARK(BM_Browser_EngineNext)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_EnginePrevious)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_EngineSubmit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_WindowNext)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_WindowPrevious)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_WindowSubmit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_Baseline_ScoringAlone)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_EngineSteps)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_Baseline_TextBrowser)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_WindowShowQuestion)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Browser_CompactShowQuestion)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void PrintStepLine(const std::map<std::string, double> &times, const char *label, const std::string &measured,
                   double measuredSteps, const std::string &baseline, double baselineSteps, const char *baselineWhat,
                   double goal)
{
    const auto m = times.find(measured);
    const auto b = times.find(baseline);
    if (m == times.end() || b == times.end())
        return;
    const double mStep = m->second / measuredSteps;
    const double bStep = b->second / baselineSteps;
    std::printf("%s: %.4f ms per step, baseline %s %.4f ms per step, ratio %.1f, goal <= %g\n", label, mStep / 1000.0,
                baselineWhat, bStep / 1000.0, mStep / bStep, goal);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const auto times = quorvina::bench::RunEachInOwnProcess({"BM_Browser_Baseline_ScoringAlone", "BM_Browser_EngineSteps",
                                                             "BM_Browser_Baseline_TextBrowser",
                                                             "BM_Browser_WindowShowQuestion",
                                                             "BM_Browser_CompactShowQuestion",
                                                             "BM_Browser_EngineNext", "BM_Browser_WindowNext",
                                                             "BM_Browser_EnginePrevious", "BM_Browser_WindowPrevious",
                                                             "BM_Browser_EngineSubmit", "BM_Browser_WindowSubmit"});
    PrintStepLine(times, "Session engine, 1,000 questions of seven kinds, show + answer + accept", "BM_Browser_EngineSteps",
                  kEngineQuestions, "BM_Browser_Baseline_ScoringAlone", kEngineQuestions, "scoring the same answers alone",
                  kEngineGoal);
    PrintStepLine(times, "ShowQuestion on the classic page of a 2,000-question test", "BM_Browser_WindowShowQuestion", 1,
                  "BM_Browser_Baseline_TextBrowser", 1, "bare text browser showing the same texts", kWindowGoal);
    PrintStepLine(times, "ShowQuestion on the compact page of a 2,000-question test", "BM_Browser_CompactShowQuestion", 1,
                  "BM_Browser_Baseline_TextBrowser", 1, "bare text browser showing the same texts", kWindowGoal);
    const char *actions[] = {"Next", "Previous", "Submit"};
    for (int a = 0; a < 3; ++a) {
        const std::string label = std::string(actions[a]) + " through the real window, 2,000-question test";
        PrintStepLine(times, label.c_str(), std::string("BM_Browser_Window") + actions[a], 1,
                      std::string("BM_Browser_Engine") + actions[a], 1, "the headless engine's same step", kWindowGoal);
    }
    benchmark::Shutdown();
    return 0;
}
