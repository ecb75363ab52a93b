/*
 * Takes the test selected in the grid to a running session: finds its file name, has the file
 * fetched if need be, loads it, checks it and passes it to the local or web flow. The first step
 * that fails ends the launch, and exceptions end as warnings in actTestsRunSessionExecute. The
 * order of the checks matters, because CheckRunCount uses up a run when it passes. RunTest stands
 * apart: it is the part of the session itself, from introduction to evaluation, that a flow calls.
 */
#include "shell/UTestLauncher.h"

#include "foundation/NVClock.h"
#include "foundation/NVDataSet.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmDB.h"
#include "foundation/UiHooks.h"
#include "session/UBrowser.h"
#include "session/UInform.h"
#include "session/fAskPassword.h"
#include "session/fTextView.h"
#include "shell/UWebTestFetch.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVTestAccount.h"
#include "testmodel/QVTypes.h"
#include "testmodel/UdmMySQL.h"
#include "testmodel/uFileDataStorage.h"

#include <QFileInfo>

namespace quorvina {

namespace {

// The first "%s" or "%d" of a message filled with the text.
QString Fill(QString message, const QString &value)
{
    // The earlier mark wins: in "%d of %s" the marks stand at 6 and 0, so "%d" is filled. One call
    // fills one mark, so a message with two needs two calls; a message without marks comes back
    // unchanged.
    qsizetype at = message.indexOf(QLatin1String("%s"));
    const qsizetype d = message.indexOf(QLatin1String("%d"));
    if (at < 0 || (d >= 0 && d < at))
        at = d;
    if (at >= 0)
        message.replace(at, 2, value);
    return message;
}

class TProgramTestRunViews final : public ITestRunViews {
public:
    void ShowIntroduction(const TTest &test) override { test.ShowIntroduction(IntroductionWindows()); }
    bool RunTestSession(TSessionAccount &account, TTest &test, const TUser *user, bool resume,
                        TAnswerAcceptedEvent onAnswerAccepted) override
    {
        // The qualified name reaches the free function; without it the call would find this
        // method's own name first.
        return quorvina::RunTestSession(&account, &test, user, resume, std::move(onAnswerAccepted));
    }
};

// The launch's running flag and the host's note of it, cleared on every way out.
class TLaunchScope {
public:
    TLaunchScope(bool &running, ILauncherHost &host) : running_(running), host_(host)
    {
        running_ = true;
        host_.SetLaunchRunning(true);
    }
    ~TLaunchScope()
    {
        running_ = false;
        host_.SetLaunchRunning(false);
    }
    TLaunchScope(const TLaunchScope &) = delete;
    TLaunchScope &operator=(const TLaunchScope &) = delete;

private:
    bool &running_;
    ILauncherHost &host_;
};

} // namespace

ITestRunViews &DefaultTestRunViews()
{
    // Lives until the program ends, so a flow may keep the reference for its whole life.
    static TProgramTestRunViews views;
    return views;
}

QString LaunchDateText(TDateTime date)
{
    const QDate d = date.Date();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

TTestLauncher::TTestLauncher(ILauncherHost &host, ISessionFlow &flow, TTestPasswordPrompt askPassword)
    : host_(host), flow_(flow), askPassword_(std::move(askPassword))
{
    if (!askPassword_)
        askPassword_ = [](const QString &expected, const QString &prompt) { return AskPassword(expected, prompt); };
}

void TTestLauncher::actTestsRunSessionExecute()
{
    // A second start while a launch runs (a double click and F4 together) is ignored.
    if (running_)
        return;
    // Declared outside the try, so the launch still counts as running while a catch shows its
    // warning, and a new start from there is ignored.
    TLaunchScope scope(running_, host_);
    try {
        Launch();
    } catch (const ENVError &e) {
        ShowWarning(e.Message());
    } catch (const std::exception &e) {
        ShowWarning(QString::fromUtf8(e.what()));
    }
}

void TTestLauncher::Launch()
{
    // A read-only storage of the network mode could not keep the session.
    if (host_.ServiceMode() == 1 && CheckStorageReadOnly(true))
        return;
    TTestLaunch launch;
    launch.Test = std::make_unique<TTest>();
    if (!GetSelectedTestFile(launch.Name, launch.FullFileName, launch.StoredFileName))
        return;
    launch.Key = host_.SelectedTestKey();
    // Kept so that the warning names the path found here, whatever the fetch does with
    // FullFileName.
    const QString resolved = launch.FullFileName;
    TWebFetchRequest request;
    request.IsLocalFlow = host_.IsLocalFlow();
    request.Center = host_.CurrentCenter();
    request.TestAccountID = launch.Key;
    if (!FetchWebTestFile(launch.FullFileName, request)) {
        ShowWarning(Fill(kTestFileMissingMessage, resolved));
        return;
    }
    TTest &test = *launch.Test;
    if (!test.LoadFromFile(launch.FullFileName))
        return;
    // Evaluation stops at the first refusal, so one warning at most is shown. The permission check
    // stands before the run count, so a test refused there costs no run.
    if (!CheckAgentPermission(test) || !CheckRunCount(test) || !CheckUsagePeriod(test) || !CheckAgentBan(test) ||
        !CheckScoreSystem(test))
        return;
    if (test.HasTestingPassword) {
        // Filled in two steps: the file name goes into the subject, then the subject into the
        // prompt.
        const QString subject = Fill(kTestPasswordSubject, TestsFolderPathToRelative(test.FileName));
        if (!askPassword_(test.TestingPassword, Fill(kTestPasswordPrompt, subject)))
            return;
    }
    if (!CheckTestValid(test))
        return;
    if (!test.CheckUserRestrictions(host_.CurrentUser()))
        return;
    // The launch still owns the test during this call, so the flow may use it until it returns but
    // must not keep it afterwards.
    if (host_.IsLocalFlow())
        flow_.RunLocalSession(launch);
    else
        flow_.RunWebSession(launch);
}

// True means that both storedFileName and fullFileName are filled. The name comes from the file
// storage, the network query or the web centre, and the meaning of the grid's key differs with the
// source.
bool TTestLauncher::GetSelectedTestFile(QString &name, QString &fullFileName, QString &storedFileName)
{
    fullFileName.clear();
    const int key = host_.SelectedTestKey();
    if (host_.TestRowCount() <= 0 || key < 0)
        return false;
    name = host_.SelectedTestName();
    if (host_.IsLocalFlow()) {
        if (host_.ServiceMode() == 0) {
            TNVCollection<TTestAccount> &tests = FileDataStorage.TestAccounts;
            // Here the key is a position from 0: with 5 tests, 4 is the last good one and 5 is
            // refused.
            if (key >= tests.Count())
                return false;
            storedFileName = tests.Items(key)->FileName;
        } else {
            // The grid's key is the record number from 1 of the network mode's tests query.
            TNVDataSet *tests = dmDB.TestsDataSet.get();
            if (!tests || !tests->Active() || !tests->MoveTo(key - 1))
                return false;
            storedFileName = GetFieldString(tests, QStringLiteral("FileName"), QString());
        }
        if (storedFileName.isEmpty())
            return false;
        fullFileName = TestsFolderPathToAbsolute(storedFileName);
        return true;
    }
    const TServerConn *center = host_.CurrentCenter();
    if (!center || !dmMySQL.ConnectWebTesting(center, false))
        return false;
    TWebDataSet &q = dmMySQL.mySQLQuery2;
    bool found = false;
    try {
        q.OpenWhere(WebTestsTableName, QStringLiteral("TestAccountID = ?"), {key});
        q.First();
        if (!q.IsEmpty()) {
            // The centre's name is outside input: it must stay inside the tests folder.
            storedFileName = SafeRelativeTestName(GetDataSetFieldText(q, QStringLiteral("FileName"), center->TextMode));
            // An empty name after the check counts as not found, so no path is built from it.
            if (!storedFileName.isEmpty()) {
                fullFileName = TestsFolderPathToAbsolute(storedFileName);
                found = true;
            }
        }
    } catch (...) {
        // The query object is shared, so it is closed on this way out as well; the exception then
        // travels on to become a warning.
        q.Close();
        throw;
    }
    q.Close();
    return found;
}

bool TTestLauncher::CheckAgentPermission(const TTest &test) const
{
    if (test.AllowedInAgent)
        return true;
    ShowWarning(kAgentPermissionMessage);
    return false;
}

bool TTestLauncher::CheckRunCount(const TTest &test) const
{
    if (!test.RunLimitOn)
        return true;
    // With MaxRuns 3, counts 0, 1 and 2 pass and 3 is refused; with MaxRuns 0 no run is allowed.
    if (test.GetRunCount() >= test.MaxRuns) {
        ShowWarning(Fill(kRunCountMessage, QString::number(test.MaxRuns)));
        return false;
    }
    // The run is counted here, whatever the later checks and the session do.
    test.IncRunCount();
    return true;
}

bool TTestLauncher::CheckUsagePeriod(const TTest &test) const
{
    if (!test.PeriodLimitOn)
        return true;
    // The time of day is cut off so that the last day counts in full: at 18:00 on day 100 the
    // clock reads 100.75, which is past a PeriodTo of 100, but today is 100 and passes.
    const TDateTime today = TDateTime::FromDate(Clock().Now().Date());
    if (test.PeriodFrom.Value <= today.Value && today.Value <= test.PeriodTo.Value)
        return true;
    // The inner call fills the first mark with the start, the outer one the next mark with the
    // end.
    ShowWarning(Fill(Fill(kUsagePeriodMessage, LaunchDateText(test.PeriodFrom)), LaunchDateText(test.PeriodTo)));
    return false;
}

bool TTestLauncher::CheckAgentBan(const TTest &test) const
{
    // The ban holds for the local flow only; a test from a web centre passes even with the flag
    // set.
    if (!test.AgentBan || !host_.IsLocalFlow())
        return true;
    ShowWarning(kAgentBanMessage);
    return false;
}

bool TTestLauncher::CheckScoreSystem(const TTest &test) const
{
    if (test.TestKind != 3 && test.TestKind != 4)
        return true;
    // The cast only satisfies the parameter type; this check just reads the score system.
    const TPredeterminedAnalyse &system = EffectiveScoreSystem(const_cast<TPredeterminedAnalyse *>(test.ScoreSystem.get()));
    // One of the two is enough: percent rating, or at least one item to grade by.
    if (system.pa_UsePercentRating || system.pa_AnalyseItems.Count() > 0)
        return true;
    ShowWarning(kScoreSystemMessage);
    return false;
}

bool TTestLauncher::CheckTestValid(const TTest &test) const
{
    if (test.IsValid)
        return true;
    ShowWarning(kTestInvalidMessage);
    return false;
}

// False means the session was not finished: nothing is evaluated, account.Result is untouched, and
// the flow leaves the completeness below 100.
bool RunTest(TTest &test, const TUser *user, TAnswerAcceptedEvent onAnswerAccepted, bool resume,
             TSessionAccount &account, ITestRunViews &views)
{
    // A resumed session goes straight to the questions.
    if (!resume)
        views.ShowIntroduction(test);
    if (!views.RunTestSession(account, test, user, resume, std::move(onAnswerAccepted)))
        return false;
    if (test.AnalysisKind != 4) {
        // Evaluate leaves its outcome in test.Result, so it is copied into the account before
        // returning; the flow's final store and the result window both work from the account.
        test.Evaluate(account.UserAnswers.get(), user, account.RealUsedQuestions);
        account.Result->Assign(test.Result.get());
    }
    return true;
}

} // namespace quorvina
