// The child agent of the session kill trials: opens an application folder as the agent
// does (its settings, the file storage or the shared database that "Storage.dat" names,
// the tested person or the logged-on account), writes "launching", launches one test
// through the launcher and the session flow and takes the session through the session
// engine. After each accepted answer's store has returned it writes "accepted N ..."
// (TEngineRunViews) and flushes.
//
//   quorvina_kill_session_child FOLDER local|network TESTNAME SEED STOP
//
// STOP: "POINT@K" raises SIGKILL at the named point of the K-th store of the session (0
// is the store before the first answer, K the one after the K-th accepted answer); the
// local files' points are "after-backup", "after-half" and "before-rename" of
// SessionAccountsA.dat, the database's the named points of the session save
// ("session-row", ..., "committed"). "free": no point; with every question answered the
// child writes "all answered" and waits to be killed. The network mode logs on with
// $QUORVINA_KILL_LOGIN and $QUORVINA_KILL_PASSWORD.
//
// Exit codes: 1 the agent could not get to the session, 2 wrong command line, 3 the
// named point was not reached, 4 the session could not be taken.

#include "foundation/UCommonDefs.h"
#include "foundation/UProductInfo.h"
#include "foundation/UiHooks.h"
#include "shell/UAgentModes.h"
#include "shell/USessionFlow.h"
#include "shell/UTestLauncher.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSessions.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/kill/KillSessionSupport.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

void Say(FILE *to, const QString &text)
{
    std::fputs(qUtf8Printable(text + QLatin1Char('\n')), to);
    std::fflush(to);
}

// Every box goes to standard error, so the parent sees it; questions are answered No
// (the child's storage holds nothing of its person to resume).
class TChildHooks final : public TSilentUiHooks {
public:
    void ShowMessage(TMessageKind kind, const QString &caption, const QString &text) override
    {
        Say(stderr, QStringLiteral("%1 %2: %3").arg(kind == TMessageKind::Warning ? QStringLiteral("warning") : QStringLiteral("information"), caption, text));
    }
    bool AskYesNo(const QString &caption, const QString &text, bool) override
    {
        Say(stderr, QStringLiteral("question %1: %2").arg(caption, text));
        return false;
    }
};

// The main window as the modes see it: the grid's rows, the first one selected, and the
// log-on edits.
class TChildView final : public IAgentMainView {
public:
    std::vector<TTestGridRow> Rows;
    int Selected = -1;
    int Checked = smLocal;
    int Page = kTestsPage;
    QString Login, Password;

    void ShowServicePage(int page) override { Page = page; }
    int ServicePage() const override { return Page; }
    void CheckModeAction(int mode) override { Checked = mode; }
    int CheckedModeAction() const override { return Checked; }
    void ShowTestRows(const std::vector<TTestGridRow> &rows) override
    {
        Rows = rows;
        Selected = rows.empty() ? -1 : 0;
    }
    int TestRowCount() const override { return int(Rows.size()); }
    int SelectedTestKey() const override { return Selected >= 0 && Selected < int(Rows.size()) ? Rows[size_t(Selected)].Key : -1; }
    void UpdateTestCount() override {}
    void SetParticipants(const QStringList &) override {}
    int SelectedParticipant() const override { return -1; }
    void SelectParticipant(int) override {}
    QString LoginText() const override { return Login; }
    QString PasswordText() const override { return Password; }
    void SetLoginText(const QString &text) override { Login = text; }
    void SetPasswordText(const QString &text) override { Password = text; }
    void ShowIdentityPage(int) override {}
    void ShowServiceCaption(const QString &, const QString &) override {}
    void SetBusy(bool) override {}
};

// Where to stop: the point's name and the store it belongs to (-1: none).
std::string stopPoint;
int stopStore = -1;
// The store of the session under way: 0 before the first answer, then the number of the
// answer whose store runs.
int currentStore = 0;

void StopAt(const char *point)
{
    if (stopStore == currentStore && stopPoint == point)
        std::raise(SIGKILL);
}

const char *LocalPointName(TDataFileWritePoint point)
{
    switch (point) {
    case TDataFileWritePoint::AfterBackup: return "after-backup";
    case TDataFileWritePoint::AfterHalf: return "after-half";
    case TDataFileWritePoint::BeforeRename: return "before-rename";
    }
    return "";
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 6)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool network = std::strcmp(argv[2], "network") == 0;
    if (!network && std::strcmp(argv[2], "local") != 0)
        return 2;
    const QString testName = QString::fromUtf8(argv[3]);
    const std::uint32_t seed = std::uint32_t(std::strtoul(argv[4], nullptr, 10));
    const std::string stop = argv[5];
    if (stop != "free") {
        const size_t at = stop.find('@');
        if (at == std::string::npos)
            return 2;
        stopPoint = stop.substr(0, at);
        stopStore = std::atoi(stop.c_str() + at + 1);
    }

    TChildHooks hooks;
    SetUiHooks(&hooks);
    const QStringList arguments{QCoreApplication::applicationFilePath(), kAppFolderOption + QLatin1Char('=') + folder};
    SetAgentProductIdentity();
    InitCommonDefs(arguments);
    InitQVDef(arguments);

    const QString sessionsFile = DataFilePath(TDataFile::SessionAccounts);
    DataFileWriteHook = [&sessionsFile](TDataFileWritePoint point, const QString &path) {
        if (path == sessionsFile)
            StopAt(LocalPointName(point));
    };
    SessionSaveTestHook = &StopAt;

    TChildView view;
    TAgentModes modes(view);
    modes.Create();
    if (network) {
        view.Checked = smNetwork;
        if (!modes.ModeNetwork()) {
            Say(stderr, QStringLiteral("the network mode did not start"));
            ::_exit(1);
        }
        view.Login = qEnvironmentVariable("QUORVINA_KILL_LOGIN");
        view.Password = qEnvironmentVariable("QUORVINA_KILL_PASSWORD");
        if (!modes.LogOn()) {
            Say(stderr, QStringLiteral("the log-on failed"));
            ::_exit(1);
        }
    }
    view.Selected = -1;
    for (size_t i = 0; i < view.Rows.size(); ++i)
        if (view.Rows[i].Name == testName)
            view.Selected = int(i);
    if (view.Selected < 0) {
        Say(stderr, QStringLiteral("no test row \"%1\"").arg(testName));
        ::_exit(1);
    }

    TEngineRunViews views;
    views.Seed = seed;
    views.Finish = false;
    views.Started = [] { currentStore = 1; };
    views.Accepted = [](const TAcceptedAnswer &a) {
        Say(stdout, AcceptedLine(a));
        currentStore = a.Count + 1;
    };
    views.AllAnswered = [stop] {
        if (stop != "free")
            return;
        Say(stdout, QStringLiteral("all answered"));
        for (;;)
            ::pause();
    };
    TAgentLauncherHost host(modes, view, [&view] {
        return view.Selected >= 0 ? view.Rows[size_t(view.Selected)].Name : QString();
    });
    TSessionFlow flow(host, [&modes](int index) { modes.SetResumeIndex(index); }, &views,
                      [](const TTest &, const TSessionAccount &, const QString &) {});
    TTestLauncher launcher(host, flow, [](const QString &, const QString &) { return false; });
    Say(stdout, QStringLiteral("launching"));
    launcher.actTestsRunSessionExecute();

    // The child ends here without tearing the agent down: what it left on disk is what
    // the parent reads.
    if (views.Runs != 1) {
        Say(stderr, QStringLiteral("the session did not start"));
        ::_exit(1);
    }
    if (!views.Problem.isEmpty()) {
        Say(stderr, views.Problem);
        ::_exit(4);
    }
    Say(stderr, QStringLiteral("the point %1 of store %2 was not reached").arg(QString::fromStdString(stopPoint)).arg(stopStore));
    ::_exit(3);
}
