/*
 * Runs one testing session from the notification to the result window, in three modes: 0 keeps
 * records in the file storage, 1 in the Sessions table, 2 at the web centre. RunLocalSession and
 * RunWebSession take the same path: reset the run's state, notify, log the start, offer a resume
 * or build a new record, store it early if answers are saved one by one, run the test, store the
 * outcome. What they share is mode_, resumeIndex_ and the key of the stored record, so one flow
 * object serves one run at a time. SaveSessionProgress picks the writer by mode_ while the test is
 * running.
 */
#include "shell/USessionFlow.h"

#include "foundation/NVClock.h"
#include "foundation/NVDataSet.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UPeople.h"
#include "foundation/UdmDB.h"
#include "foundation/UdmInfo.h"
#include "foundation/UiHooks.h"
#include "session/USessionData.h"
#include "session/fTextView.h" // completes the result window's text views
#include "session/UShowRes.h"
#include "session/engine/UBrowserServices.h"
#include "shell/UWebTestFetch.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTypes.h"
#include "testmodel/ULogon.h"
#include "testmodel/uFileDataStorage.h"

#include <memory>

namespace quorvina {

namespace {

constexpr int kNotificationAttempts = 3;
constexpr std::int32_t kTestStartedAction = 23;
const QString kSessionsTable = QStringLiteral("Sessions");

// A computer fact, "?" when the machine reports nothing: three empty fields mark an old,
// finished record when it is read back.
QString Known(const QString &value) { return value.isEmpty() ? QStringLiteral("?") : value; }

// The persons a sociometric question offers: those of the mode's storage (the file
// storage, the shared database's Users), none at a centre. A source set by someone else
// stays; the flow's own is taken away when the run ends.
class TModePeers {
public:
    explicit TModePeers(std::uint8_t mode)
    {
        // With a source already set own_ stays empty, and the destructor then has nothing to take
        // away.
        if (SessionPeerSource())
            return;
        if (mode == 0)
            own_ = std::make_unique<TFileStoragePeerSource>();
        else if (mode == 1)
            own_ = std::make_unique<TUsersTablePeerSource>();
        if (own_)
            SetSessionPeerSource(own_.get());
    }
    ~TModePeers()
    {
        // The comparison spares a source that replaced this one during the run. The global pointer
        // is cleared here, before own_ frees the object it points to.
        if (own_ && SessionPeerSource() == own_.get())
            SetSessionPeerSource(nullptr);
    }
    TModePeers(const TModePeers &) = delete;
    TModePeers &operator=(const TModePeers &) = delete;

private:
    std::unique_ptr<IPeerSource> own_;
};

} // namespace

TSessionSaveOptions LocalSaveOptions(const TTest &test)
{
    // All three flags come from one place and are never mixed: in scope 1 a test that asks for
    // saving after each answer gets it only if the settings say so too. The values are listed in
    // the order of the struct's fields; they are all bool, so a swapped pair would still compile.
    if (AppSettings.edu_SystemSettingsScope == 1)
        return {AppSettings.SaveSessionData, AppSettings.SaveUncompletedSessions, AppSettings.SaveSessionAfterEachAnswer};
    return {test.SaveSessionData, test.SaveUncompletedSessions, test.SaveSessionAfterEachAnswer};
}

TSessionFlow::TSessionFlow(ILauncherHost &host, std::function<void(int)> resumeIndexChanged, ITestRunViews *views,
                           TShowSessionResult showResult)
    : host_(host), resumeIndexChanged_(std::move(resumeIndexChanged)), views_(views ? *views : DefaultTestRunViews()),
      showResult_(std::move(showResult))
{
    // Filled in here so that the runs can call showResult_ without testing it. resumeIndexChanged_
    // gets no default and is tested where it is called.
    if (!showResult_)
        showResult_ = [](const TTest &test, const TSessionAccount &account, const QString &group) {
            ShowSessionResultWindow(&test, &account, group);
        };
}

TSessionFlow::~TSessionFlow() = default;

// The member is set before the callback, so a listener that asks ResumeIndex() gets the new value.
// The callback is also made when the value stays the same, as with the -1 at the start of a run.
void TSessionFlow::SetResumeIndex(int index)
{
    resumeIndex_ = index;
    if (resumeIndexChanged_)
        resumeIndexChanged_(index);
}

bool TSessionFlow::SendNotification(const TTest &test)
{
    if (!test.NotificationRequired)
        return true;
    const TUser *user = host_.CurrentUser();
    const QString pid = user ? user->PID : QString();
    // The resend warning stands between attempts only: three failures show it twice, and the third
    // returns false, which ends the run before anything is logged or stored.
    for (int attempt = 1; attempt <= kNotificationAttempts; ++attempt) {
        if (SendTestingNotification(test.TID, pid, &test))
            return true;
        if (attempt < kNotificationAttempts)
            ShowWarning(kResendMailMessage);
    }
    return false;
}

void TSessionFlow::LogStart(const TTest &test)
{
    // Action numbers count from 1 and the array from 0, so action 23 is looked up at index 22.
    if (!AppSettings.ActionLogged[kTestStartedAction - 1])
        return;
    const TAccessAccount &access = CurrentAccessAccount();
    LogAction(kTestStartedAction, access.Login, access.PID, test.TestName, test.TID, test.FileName);
}

void TSessionFlow::NewSessionFields(TSessionAccount &account, const TTest &test, const TTestLaunch &launch) const
{
    // From an empty record: an offer declined or a record read in part leaves nothing behind.
    const TSessionAccount fresh;
    account.Assign(&fresh);
    account.SessionStarted = Clock().Now();
    account.SessionDuration = 0;
    account.TID = test.TID;
    // The resume searches compare this signature, so a test whose structure changed later no
    // longer matches the record.
    account.TestCRC = test.GetTestCRC();
    account.TestFileName = launch.StoredFileName.isEmpty() ? TestsFolderPathToRelative(test.FileName) : launch.StoredFileName;
    const TUser *user = host_.CurrentUser();
    account.PID = user ? user->PID : QString();
    // The identifier is made from the start time, so SessionStarted must be set first, and from
    // the same clock reading.
    account.SID = RecordIdFromDateTime(account.SessionStarted);
    account.SessionCompleteness = 0;
    account.ComputerName = Known(dmInfo.ComputerName());
    account.ComputerUser = Known(dmInfo.UserName());
    account.ComputerIP = Known(dmInfo.IPAddress());
}

// ---------------------------------------------------------------------------------------
// The local file storage

int TSessionFlow::FindLocalResumeCandidate(const TTest &test, const QString &pid) const
{
    const QString crc = test.GetTestCRC();
    const TNVCollection<TSessionAccount> &sessions = FileDataStorage.SessionAccounts;
    // AppendLocal adds at the end, so walking backwards finds the newest match first: with 7
    // records and matches at 2 and 5, the loop looks at 6, then returns 5.
    for (int i = sessions.Count() - 1; i >= 0; --i) {
        const TSessionAccount *s = sessions.Items(i);
        if (s->TID == test.TID && s->PID == pid && s->TestCRC == crc && s->SessionCompleteness < 100)
            return i;
    }
    return -1;
}

bool TSessionFlow::AppendLocal(const TSessionAccount &account)
{
    TSessionAccount *stored = FileDataStorage.SessionAccounts.Add();
    stored->Assign(&account);
    // Fixed before the file is written: even if that write fails, later saves go to this same
    // record instead of adding another.
    storedIndex_ = FileDataStorage.SessionAccounts.Count() - 1;
    return FileDataStorage.SaveSessionAccounts();
}

bool TSessionFlow::WriteLocalInPlace(const TSessionAccount &account)
{
    TNVCollection<TSessionAccount> &sessions = FileDataStorage.SessionAccounts;
    // Covers both -1, when nothing has been stored yet, and a position past the end of a
    // collection that has become shorter.
    if (storedIndex_ < 0 || storedIndex_ >= sessions.Count())
        return false;
    sessions.Items(storedIndex_)->Assign(&account);
    // Only the session's own record changed: the others keep the bytes of the last write.
    return FileDataStorage.SaveSessionAccountAt(storedIndex_);
}

// ---------------------------------------------------------------------------------------
// The network mode's Sessions table

bool TSessionFlow::OpenNetworkResumeCandidate(const TTest &test, const QString &pid)
{
    TNVDataSet *sessions = dmDB.SessionsDataSet.get();
    if (!sessions)
        return false;
    // Ordered by SessionID: the newest is the last row. An empty signature may be stored
    // and bound as NULL.
    if (!OpenQuery(sessions,
                   QStringLiteral("SELECT * FROM Sessions WHERE TID = ? AND PID = ? AND COALESCE(TestCRC, '') = COALESCE(?, '') "
                                  "AND SessionCompleteness < 100 ORDER BY SessionID"),
                   {test.TID, pid, test.GetTestCRC()}, kSessionsTable))
        return false;
    // The cursor is left on this row on purpose: RunLocalSession loads the account and reads the
    // SessionID from wherever the data set stands, so nothing may move it in between.
    sessions->Last();
    return !sessions->IsEmpty();
}

bool TSessionFlow::AppendNetwork(TSessionAccount &account)
{
    TNVDataSet *sessions = dmDB.SessionsDataSet.get();
    if (!sessions)
        return false;
    // Negative IDs mean "not stored" in this flow, so -1 is used to open the table's columns
    // without a row, just to append to them.
    if (!OpenQuery(sessions, QStringLiteral("SELECT * FROM Sessions WHERE SessionID = ?"), {-1}, kSessionsTable))
        return false;
    sessions->Append();
    // After a failed save storedSessionId_ is still -1: the per-answer writes then do nothing, and
    // the final store in RunLocalSession tries to append again.
    if (!account.SaveToDataBase(sessions))
        return false;
    // Read only after the save, because the row has its SessionID once it is posted.
    storedSessionId_ = GetFieldInteger(sessions, QStringLiteral("SessionID"), -1);
    return storedSessionId_ >= 0;
}

bool TSessionFlow::WriteNetworkInPlace(TSessionAccount &account)
{
    TNVDataSet *sessions = dmDB.SessionsDataSet.get();
    if (!sessions || storedSessionId_ < 0)
        return false;
    // The session's own row, found again by its SessionID.
    if (!OpenQuery(sessions, QStringLiteral("SELECT * FROM Sessions WHERE SessionID = ?"), {storedSessionId_},
                   kSessionsTable))
        return false;
    sessions->First();
    // A row deleted in the meantime gives false; no new one is added in its place.
    if (sessions->IsEmpty())
        return false;
    sessions->Edit();
    return account.SaveToDataBase(sessions);
}

// ---------------------------------------------------------------------------------------
// The flows

void TSessionFlow::SaveSessionProgress(TSessionAccount &account)
{
    // mode_ was fixed when the run began, so a change of the host's mode during the session does
    // not send the answers elsewhere.
    if (mode_ == 0)
        WriteLocalInPlace(account);
    else if (mode_ == 1)
        WriteNetworkInPlace(account);
    else
        StoreWeb(account);
}

void TSessionFlow::RunLocalSession(TTestLaunch &launch)
{
    if (!launch.Test)
        return;
    TTest &test = *launch.Test;
    // Any service mode other than 1 is handled as the file storage.
    mode_ = host_.ServiceMode() == 1 ? 1 : 0;
    storedIndex_ = -1;
    storedSessionId_ = -1;
    // Reset before the notification can end the run, so an abandoned launch does not leave the
    // previous session's index with the listener.
    SetResumeIndex(-1);
    if (!SendNotification(test))
        return;
    // Logged before the resume question, so a continued session counts as a start as well.
    LogStart(test);

    const TUser *user = host_.CurrentUser();
    const QString pid = user ? user->PID : QString();
    TSessionAccount account;
    const TSessionSaveOptions options = LocalSaveOptions(test);
    // Both flags are needed: with Save off and SaveAfterEachAnswer on this is false, so there is
    // no resume offer, no early record and no per-answer callback.
    const bool progressive = options.Save && options.SaveAfterEachAnswer;

    if (progressive) {
        if (mode_ == 0) {
            const int candidate = FindLocalResumeCandidate(test, pid);
            if (candidate >= 0 && AskYesNo(kResumeSessionQuestion)) {
                account.Assign(FileDataStorage.SessionAccounts.Items(candidate));
                // Makes the resumed record the session's own. Without it the final store would see
                // no stored record and append a second one.
                storedIndex_ = candidate;
                SetResumeIndex(candidate);
            }
        } else if (OpenNetworkResumeCandidate(test, pid) && AskYesNo(kResumeSessionQuestion)) {
            TNVDataSet *sessions = dmDB.SessionsDataSet.get();
            // A record read in part must not be resumed from: the session starts anew.
            if (account.LoadFromDataBase(sessions)) {
                storedSessionId_ = GetFieldInteger(sessions, QStringLiteral("SessionID"), -1);
                SetResumeIndex(1);
            }
        }
    }
    const bool resumed = resumeIndex_ >= 0;
    if (!resumed)
        NewSessionFields(account, test, launch);

    // The record must exist before the first answer, since the callback only rewrites a stored
    // record and does nothing without one.
    if (progressive && !resumed) {
        if (mode_ == 0)
            AppendLocal(account);
        else
            AppendNetwork(account);
    }

    TAnswerAcceptedEvent onAnswer;
    if (progressive)
        onAnswer = [this](TSessionAccount &running) { SaveSessionProgress(running); };
    bool completed = false;
    {
        // The peer source is needed only while questions are shown; the inner block removes it
        // before the final store and the result window.
        const TModePeers peers(mode_);
        completed = RunTest(test, user, std::move(onAnswer), resumed, account, views_);
    }
    // Set before the final store, because the resume searches take any record below 100 as
    // unfinished.
    if (completed)
        account.SessionCompleteness = 100;

    // An unfinished session with both other flags off is dropped here. With only SaveUncompleted
    // on, this is the first time it is written, so it is appended.
    if (options.Save && (completed || options.SaveUncompleted || options.SaveAfterEachAnswer)) {
        const bool own = storedIndex_ >= 0 || storedSessionId_ >= 0;
        if (own)
            SaveSessionProgress(account);
        else if (mode_ == 0)
            AppendLocal(account);
        else
            AppendNetwork(account);
    }

    // For AnalysisKind 4 RunTest evaluates nothing, so there is no result to show.
    if (completed && test.AnalysisKind != 4)
        showResult_(test, account, GroupNameById(user ? user->GroupID : QString()));
}

// The per-answer callback brings only the account, so the TID is taken from it, while the PID and
// the text mode come from the members that RunWebSession set.
void TSessionFlow::StoreWeb(TSessionAccount &account)
{
    StoreWebSession(account, account.TID, webPid_, webTextMode_);
}

void TSessionFlow::RunWebSession(TTestLaunch &launch)
{
    if (!launch.Test)
        return;
    TTest &test = *launch.Test;
    // Sends the per-answer callback to StoreWeb.
    mode_ = 2;
    storedIndex_ = -1;
    storedSessionId_ = -1;
    SetResumeIndex(-1);
    if (!SendNotification(test))
        return;
    const TServerConn *center = host_.CurrentCenter();
    // Set before the resume search and the first store, as both depend on it; without a current
    // centre it is 1.
    webTextMode_ = center ? center->TextMode : 1;
    LogStart(test);

    const TUser *user = host_.CurrentUser();
    webPid_ = user ? user->PID : QString();
    TSessionAccount account;
    // The web flow always stores its sessions.
    const bool saveUncompleted = test.SaveUncompletedSessions;
    // Both flags come from the test itself: the settings scope that LocalSaveOptions respects
    // plays no part here.
    const bool afterEach = test.SaveSessionAfterEachAnswer;

    if (afterEach) {
        // The newest unfinished row is offered only when it has the test's structure.
        const QString sid = NewestUnfinishedWebSession(test.TID, webPid_, webTextMode_);
        // The question comes last, so the person is never asked about a row that could not be
        // loaded or has another structure. By then account is already filled, which is why a
        // refusal must go through NewSessionFields.
        if (!sid.isEmpty() && LoadWebSession(account, sid, test.TID, webPid_, webTextMode_) &&
            account.TestCRC == test.GetTestCRC() && AskYesNo(kResumeSessionQuestion))
            SetResumeIndex(1);
    }
    const bool resumed = resumeIndex_ >= 0;
    if (!resumed)
        NewSessionFields(account, test, launch);
    // The row is found by its SID, TID and PID at every write: a new session's first store
    // appends it, every later one changes it.
    if (afterEach && !resumed)
        StoreWeb(account);

    TAnswerAcceptedEvent onAnswer;
    if (afterEach)
        onAnswer = [this](TSessionAccount &running) { SaveSessionProgress(running); };
    const bool completed = RunTest(test, user, std::move(onAnswer), resumed, account, views_);
    if (completed)
        account.SessionCompleteness = 100;
    // An unfinished session with both flags off leaves no row at the centre.
    if (completed || saveUncompleted || afterEach)
        StoreWeb(account);

    if (completed && test.AnalysisKind != 4)
        showResult_(test, account, GroupNameById(user ? user->GroupID : QString()));
}

} // namespace quorvina
