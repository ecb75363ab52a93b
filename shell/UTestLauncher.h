#pragma once
// The launcher: the one way into a test. It resolves the selected grid row's test file
// for the current mode, has it fetched in the web mode, loads it, runs the launch checks
// in their fixed order (each refusal shows one warning) and hands the loaded test to the
// session flow. RunTest is the step both session flows call: the introduction, the
// test-taking window and the evaluation of a completed session.
//
// The launcher reads the main window through ILauncherHost and runs the session through
// ISessionFlow, so it can be driven without a window; the test is owned by the launch and
// freed on every path. A launch started while one runs is ignored (a double click and F4
// together start one), and the host is told while a launch runs, so it can keep the mode
// actions disabled until the flow ends.

#include "foundation/UPeople.h"
#include "session/engine/UBrowserEngine.h"
#include "shell/UAgentModes.h"
#include "testmodel/QVTest.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvina {

class TServerConn;
class TSessionAccount;

// The launcher's messages.
inline const QString kTestFileMissingMessage = QStringLiteral("Файл \"%s\" не существует");
inline const QString kAgentPermissionMessage =
    QStringLiteral("Использование данного теста для тестирования в Norvane Quorvina Agent запрещено.");
inline const QString kRunCountMessage = QStringLiteral("Предусмотренное для данного теста число запусков (%d) использовано");
inline const QString kUsagePeriodMessage =
    QStringLiteral("Тест имеет ограничение на разрешенный период использования (с %s по %s)");
inline const QString kAgentBanMessage = QStringLiteral("Использование данного теста в Агенте запрещено");
inline const QString kScoreSystemMessage = QStringLiteral(
    "Не определена образовательная система выводов.\rВыберите пункт меню \"Сервис-Настройка программы\", откройте "
    "страницу \"Тестирование-Образовательное\", \rнажмите кнопку \"Система выводов\" и заполните список выводов.");
inline const QString kTestInvalidMessage = QStringLiteral("Тест некорректен и не должен использоваться при тестировании");
inline const QString kTestPasswordPrompt =
    QStringLiteral("%s защищено паролем.\rПожалуйста, укажите корректный пароль в расположенном ниже поле ввода.");
inline const QString kTestPasswordSubject = QStringLiteral("Тестирование по данному тесту (%s)");

// What the launcher reads of the main window.
class ILauncherHost {
public:
    virtual ~ILauncherHost() = default;
    // 0 local, 1 network, 2 web.
    virtual std::uint8_t ServiceMode() const = 0;
    // True in the local and network modes.
    virtual bool IsLocalFlow() const = 0;
    virtual TUser *CurrentUser() const = 0;
    // The web mode's centre, or nullptr.
    virtual const TServerConn *CurrentCenter() const = 0;
    // The test grid: its rows, the binding of the selected row (column 0: the storage
    // index, the tests query's record number from 1, or TestAccountID; -1 when no row is
    // selected) and the name the selected row shows (column 1).
    virtual int TestRowCount() const = 0;
    virtual int SelectedTestKey() const = 0;
    virtual QString SelectedTestName() const = 0;
    // A launch begins (true) and ends (false): the mode actions stay disabled meanwhile.
    virtual void SetLaunchRunning(bool running) = 0;
};

// What one launch holds: the loaded test and the three names of its file.
struct TTestLaunch {
    std::unique_ptr<TTest> Test;
    QString Name;           // as the grid shows it
    QString FullFileName;   // the file loaded (the fetched copy in the web mode)
    QString StoredFileName; // relative to the tests folder
    int Key = -1;           // the grid row's binding
};

// The session flows the launcher hands a checked test to.
class ISessionFlow {
public:
    virtual ~ISessionFlow() = default;
    // The local and network modes.
    virtual void RunLocalSession(TTestLaunch &launch) = 0;
    // The web mode.
    virtual void RunWebSession(TTestLaunch &launch) = 0;
};

// What RunTest shows: the introduction windows and the test-taking window.
class ITestRunViews {
public:
    virtual ~ITestRunViews() = default;
    virtual void ShowIntroduction(const TTest &test) = 0;
    // True when the session was completed.
    virtual bool RunTestSession(TSessionAccount &account, TTest &test, const TUser *user, bool resume,
                                TAnswerAcceptedEvent onAnswerAccepted) = 0;
};

// The windows of the program (the introduction windows and the test-taking window).
ITestRunViews &DefaultTestRunViews();

// The test password prompt: true when the expected password was typed.
using TTestPasswordPrompt = std::function<bool(const QString &expected, const QString &prompt)>;

class TTestLauncher {
public:
    // The password prompt defaults to the program's dialog.
    TTestLauncher(ILauncherHost &host, ISessionFlow &flow, TTestPasswordPrompt askPassword = {});

    // The Launch action (F4, toolbar, menu, a double click on a grid row).
    void actTestsRunSessionExecute();
    bool Running() const { return running_; }

    // The selected row's names; false when there is no selected row or its file is not
    // known.
    bool GetSelectedTestFile(QString &name, QString &fullFileName, QString &storedFileName);

    // The launch checks: true when the launch may go on, else their own warning.
    bool CheckAgentPermission(const TTest &test) const;
    bool CheckRunCount(const TTest &test) const;
    bool CheckUsagePeriod(const TTest &test) const;
    bool CheckAgentBan(const TTest &test) const;
    bool CheckScoreSystem(const TTest &test) const;
    bool CheckTestValid(const TTest &test) const;

private:
    void Launch();

    ILauncherHost &host_;
    ISessionFlow &flow_;
    TTestPasswordPrompt askPassword_;
    bool running_ = false;
};

// Runs a session of the test: the introduction (not for a resumed session), the
// test-taking window, and for a completed session of an evaluated test (analysis kind
// other than 4) the evaluation, its result copied into the record. True when the session
// was completed.
bool RunTest(TTest &test, const TUser *user, TAnswerAcceptedEvent onAnswerAccepted, bool resume,
             TSessionAccount &account, ITestRunViews &views = DefaultTestRunViews());

// The launcher's view of the main window: the modes' state and the grid's selected row
// through the presenter and its view; the launch keeps the view busy (the mode, log-on,
// launch and preferences actions disabled) while it runs. The name of the selected row
// comes from the window's grid (column 1).
class TAgentLauncherHost final : public ILauncherHost {
public:
    TAgentLauncherHost(TAgentModes &modes, IAgentMainView &view, std::function<QString()> selectedName)
        : modes_(modes), view_(view), selectedName_(std::move(selectedName))
    {
    }
    std::uint8_t ServiceMode() const override { return modes_.ServiceMode(); }
    bool IsLocalFlow() const override { return modes_.IsLocalFlow(); }
    TUser *CurrentUser() const override { return modes_.CurrentUser(); }
    const TServerConn *CurrentCenter() const override { return modes_.CurrentCenterItem(); }
    int TestRowCount() const override { return view_.TestRowCount(); }
    int SelectedTestKey() const override { return view_.SelectedTestKey(); }
    QString SelectedTestName() const override { return selectedName_ ? selectedName_() : QString(); }
    void SetLaunchRunning(bool running) override { view_.SetBusy(running); }

private:
    TAgentModes &modes_;
    IAgentMainView &view_;
    std::function<QString()> selectedName_;
};

// The date text of the period message: dd.MM.yyyy.
QString LaunchDateText(TDateTime date);

} // namespace quorvina
