#pragma once
// The session flow: what happens around one testing session after the launcher has
// loaded and checked the test. The testing notification when the test demands one, the
// start in the action log, the offer to resume an unfinished session, the new session
// record, its storing before, during and after the run as the save options say, the run
// itself (RunTest) and the result window.
//
// Storing follows three save options, read once per launch: save (whether the session
// is stored at all: with it off nothing is written, whatever the other two say), save
// uncompleted and save after each answer. The flow only ever writes the record it made
// itself: in the local mode the position fixed when the record was appended (or the
// position of the resumed record), in the network mode the SessionID its row got when it
// was first posted. A resume is offered for the person's newest unfinished record of the
// same test and the same structure (TestCRC): a record of another structure would put its
// answers on the wrong questions.

#include "shell/UTestLauncher.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace quorvina {

class TNVDataSet;

inline const QString kResumeSessionQuestion =
    QStringLiteral("У Вас имеется незавершенный ранее сеанс тестирования. Вы хотите его продолжить?");

// The three save options of one flow.
struct TSessionSaveOptions {
    bool Save = false;
    bool SaveUncompleted = false;
    bool SaveAfterEachAnswer = false;
};

// The local and network modes: the settings when edu_SystemSettingsScope is 1, else the
// test's own flags.
TSessionSaveOptions LocalSaveOptions(const TTest &test);

// The result window: the test, the record and the name of the person's group.
using TShowSessionResult = std::function<void(const TTest &test, const TSessionAccount &account, const QString &group)>;

class TSessionFlow final : public ISessionFlow {
public:
    // The run views default to the program's windows and the result window to
    // ShowSessionResultWindow. resumeIndexChanged hears every change of ResumeIndex (the
    // main window keeps it).
    TSessionFlow(ILauncherHost &host, std::function<void(int)> resumeIndexChanged = {},
                 ITestRunViews *views = nullptr, TShowSessionResult showResult = {});
    ~TSessionFlow() override;

    void RunLocalSession(TTestLaunch &launch) override;
    void RunWebSession(TTestLaunch &launch) override;

    // -1 for a new session; the resumed record's position in the local mode; 1 for a
    // resumed row of the network and web modes.
    int ResumeIndex() const { return resumeIndex_; }

    // The per-answer callback: the session's own record rewritten with the account.
    void SaveSessionProgress(TSessionAccount &account);

private:
    bool SendNotification(const TTest &test);
    void LogStart(const TTest &test);
    void SetResumeIndex(int index);
    // Makes account a new session's record: emptied, then the test's, the person's and the
    // computer's fields.
    void NewSessionFields(TSessionAccount &account, const TTest &test, const TTestLaunch &launch) const;
    // The local file storage.
    int FindLocalResumeCandidate(const TTest &test, const QString &pid) const;
    bool AppendLocal(const TSessionAccount &account);
    bool WriteLocalInPlace(const TSessionAccount &account);
    // The network mode's Sessions table.
    bool OpenNetworkResumeCandidate(const TTest &test, const QString &pid);
    bool AppendNetwork(TSessionAccount &account);
    bool WriteNetworkInPlace(TSessionAccount &account);
    // The web mode's testsessions row.
    void StoreWeb(TSessionAccount &account);

    ILauncherHost &host_;
    std::function<void(int)> resumeIndexChanged_;
    ITestRunViews &views_;
    TShowSessionResult showResult_;
    int resumeIndex_ = -1;
    // The session's own record: its position in SessionAccounts, or its SessionID in the
    // Sessions table; -1 until it is stored.
    int storedIndex_ = -1;
    std::int32_t storedSessionId_ = -1;
    // The web centre's text mode and the person's PID, for the web stores.
    int webTextMode_ = 0;
    QString webPid_;
    std::uint8_t mode_ = 0;
};

} // namespace quorvina
