#pragma once
// What the launcher's and the web fetch's cases share: a host that stands for the main
// window, a session flow that records what it was handed, and test files written from
// a description.

#include "shell/UTestLauncher.h"
#include "tests/shell/AgentTestSupport.h"

#include <functional>

namespace quorvina::testkit {

class TFakeLauncherHost final : public ILauncherHost {
public:
    std::uint8_t Mode = 0;
    bool LocalFlow = true;
    std::unique_ptr<TUser> User = std::make_unique<TUser>();
    const TServerConn *Center = nullptr;
    int Rows = 1;
    int Key = 0;
    QString Name = QStringLiteral("Тест");
    std::vector<bool> RunningChanges;

    std::uint8_t ServiceMode() const override { return Mode; }
    bool IsLocalFlow() const override { return LocalFlow; }
    TUser *CurrentUser() const override { return User.get(); }
    const TServerConn *CurrentCenter() const override { return Center; }
    int TestRowCount() const override { return Rows; }
    int SelectedTestKey() const override { return Rows > 0 ? Key : -1; }
    QString SelectedTestName() const override { return Name; }
    void SetLaunchRunning(bool running) override { RunningChanges.push_back(running); }
};

// Records each hand-over: the flow, the test's TID and the file names.
class TRecordingFlow final : public ISessionFlow {
public:
    struct TRun {
        bool Web = false;
        QString TID, Name, FullFileName, StoredFileName;
        int Key = -1;
    };
    std::vector<TRun> Runs;
    std::function<void()> During;

    void RunLocalSession(TTestLaunch &launch) override { Record(launch, false); }
    void RunWebSession(TTestLaunch &launch) override { Record(launch, true); }

private:
    void Record(TTestLaunch &launch, bool web)
    {
        Runs.push_back({web, launch.Test ? launch.Test->TID : QString(), launch.Name, launch.FullFileName,
                        launch.StoredFileName, launch.Key});
        if (During)
            During();
    }
};

// A test that passes every launch check (a psychological test, valid, no limits).
inline std::unique_ptr<TTest> PassingTest(const QString &tid)
{
    auto test = std::make_unique<TTest>();
    test->TID = tid;
    test->TestName = tid;
    test->SetTestKind(1);
    test->IsValid = true;
    return test;
}

// Adds the scripted answers one by one, calling the per-answer callback after each, and
// reports the session completed or not. Records what it was handed.
class TScriptedSessionRunner final : public ITestRunViews {
public:
    int Answers = 2;
    bool Completed = true;
    int Sessions = 0;
    bool SawResume = false;
    bool HadCallback = false;
    int AnswersAtStart = -1;
    // The answers SessionAccounts held at the session's own position after each callback.
    std::vector<int> StoredAfterAnswer;
    int WatchedIndex = -1;
    // How many answers the storage holds for the session (default: the file storage's
    // record at WatchedIndex, else the last).
    std::function<int()> StoredAnswers;
    // Called after each answer's callback, when set.
    std::function<void()> AfterAnswer;

    void ShowIntroduction(const TTest &) override {}
    bool RunTestSession(TSessionAccount &account, TTest &, const TUser *, bool resume,
                        TAnswerAcceptedEvent onAnswer) override
    {
        ++Sessions;
        SawResume = resume;
        HadCallback = bool(onAnswer);
        AnswersAtStart = account.UserAnswers->Count();
        for (int i = 0; i < Answers; ++i) {
            TUserAnswer *a = account.UserAnswers->Add();
            a->IsChoosen = true;
            a->AnswerID = i;
            a->AnswerText = QStringLiteral("ответ %1").arg(i);
            account.SessionDuration += 5;
            if (onAnswer) {
                onAnswer(account);
                if (AfterAnswer)
                    AfterAnswer();
                if (StoredAnswers) {
                    StoredAfterAnswer.push_back(StoredAnswers());
                    continue;
                }
                const auto &stored = FileDataStorage.SessionAccounts;
                const int at = WatchedIndex >= 0 ? WatchedIndex : stored.Count() - 1;
                StoredAfterAnswer.push_back(at >= 0 && at < stored.Count() ? stored.Items(at)->UserAnswers->Count() : -1);
            }
        }
        return Completed;
    }
};

} // namespace quorvina::testkit
