// End to end, offscreen, with QTest keys and clicks only: the agent's main window on an
// application folder laid out by the demo tool, with the program's own launcher and
// session flow. The psychology demo is launched by a double click on its row, answered in
// the test-taking window and finished with Done; the result window opens over it (its
// screenshot is saved with the artifacts) and the session, every answer in it, is in
// SessionAccountsA.dat. The survey (a test without evaluation) is launched with F4,
// answered, stored completed, and opens no result window.

#include "session/UBrowser.h"
#include "session/UBrowserWidgets.h"
#include "session/UInform.h"
#include "session/UShowRes.h"
#include "session/fTextView.h"
#include "foundation/USettings.h"
#include "shell/USessionFlow.h"
#include "shell/fQVAgentLiteUI.h"
#include "testmodel/QVSessions.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/browser/WindowPerson.h"
#include "tests/shell/AgentTestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

const QString kDemoTool = QStringLiteral(QUORVINA_DEMO_TOOL);
const QString kDemoTestsDir = QStringLiteral(QUORVINA_DEMO_TESTS_DIR);
const QString kPsychology = QStringLiteral("Общительность и тревожность");
const QString kSurvey = QStringLiteral("Опрос о летнем лагере");

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

using TPerson = TWindowPerson;

// Watches the modal windows a launch opens, one after the other: the introduction
// windows are closed as a person closes them, the test-taking window is handed to the
// driver, the result window is photographed and closed with OK.
class TModalWatcher {
public:
    std::function<void(TTestBrowserForm &, TPerson &)> Drive;
    QString ScreenshotName;
    int Introductions = 0, Sessions = 0, Results = 0;
    QString ResultTitle;
    QStringList ResultLabels;

    TModalWatcher()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }

private:
    void Tick()
    {
        if (inside_)
            return;
        inside_ = true;
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *inform = qobject_cast<TInformForm *>(modal)) {
            ++Introductions;
            QTest::keyClick(inform, Qt::Key_Escape);
            if (inform->isVisible())
                inform->reject();
        } else if (auto *form = qobject_cast<TTestBrowserForm *>(modal); form && form->Engine().SetUpDone()) {
            ++Sessions;
            TPerson person(*form);
            if (Drive)
                Drive(*form, person);
            if (form->isVisible()) {
                ADD_FAILURE() << "the test-taking window is still open";
                form->Engine().SetTimeOver(true);
                form->reject();
            }
        } else if (auto *result = qobject_cast<TShowResultForm *>(modal)) {
            ++Results;
            QTest::qWait(50);
            ResultTitle = result->windowTitle();
            for (const QLabel *label : result->findChildren<QLabel *>())
                if (label->isVisible() && !label->text().isEmpty())
                    ResultLabels.append(label->text());
            if (!ScreenshotName.isEmpty())
                SaveScreenshot(result, ScreenshotName);
            QTest::mouseClick(result->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
            if (result->isVisible())
                result->accept();
        } else if (modal && ++foreignTicks_ > 500) {
            ADD_FAILURE() << "an unexpected window: " << modal->metaObject()->className();
            modal->close();
        }
        inside_ = false;
    }

    QTimer timer_;
    bool inside_ = false;
    int foreignTicks_ = 0;
};

class LaunchDemoSession : public ::testing::Test {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;
    std::unique_ptr<TformQVAgentLiteUI> Window;

    void SetUp() override
    {
        ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 3, 10, 10, 0, 0);
        // The folder as the demo tool lays it out for the README's command.
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVINA_REGISTRY_DIR"), Folder.Registry.Folder());
        environment.remove(QStringLiteral("QUORVINA_INITIAL_PASSWORD"));
        tool.setProcessEnvironment(environment);
        tool.start(kDemoTool, {QStringLiteral("layout"), Folder.App.path(), QStringLiteral("--tests-from"), kDemoTestsDir});
        ASSERT_TRUE(tool.waitForFinished(120000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        OptionsRegistry = std::make_unique<TRegistry>(); // what the tool wrote, read afresh
        TAgentFolder::ClearState();
    }
    void TearDown() override
    {
        if (Window) {
            Window->close();
            Window.reset();
            Settle();
        }
    }

    TformQVAgentLiteUI &Open()
    {
        Window = std::make_unique<TformQVAgentLiteUI>();
        Window->InstallSessionLauncher();
        Window->resize(760, 480);
        Window->show();
        Settle();
        AppSettings.Testing_Auto1 = false; // after the settings load: Submit stays, Ctrl+Right moves on
        return *Window;
    }
    int RowOf(const QString &name) const
    {
        for (int row = 0; row < Window->gridTests()->rowCount(); ++row)
            if (Window->gridTests()->item(row, 1)->text() == name)
                return row;
        ADD_FAILURE() << "no row " << name.toStdString();
        return 0;
    }
    QPoint CellPoint(int row) const { return Window->gridTests()->visualItemRect(Window->gridTests()->item(row, 1)).center(); }

    // The session records as SessionAccountsA.dat holds them.
    static std::vector<std::unique_ptr<TSessionAccount>> StoredSessions()
    {
        std::vector<std::unique_ptr<TSessionAccount>> sessions;
        TAgentFolder::ClearState();
        FileDataStorage.LoadAll();
        for (int i = 0; i < FileDataStorage.SessionAccounts.Count(); ++i) {
            sessions.push_back(std::make_unique<TSessionAccount>());
            sessions.back()->Assign(FileDataStorage.SessionAccounts.Items(i));
        }
        return sessions;
    }
};

TEST_F(LaunchDemoSession, PsychologyByDoubleClickToTheResultWindowAndTheSurveyByF4)
{
    TformQVAgentLiteUI &w = Open();
    ASSERT_FALSE(w.StartFailed());
    ASSERT_TRUE(w.actTestsRunSession()->isEnabled());
    const QString person = w.Modes().CurrentUser()->PID;
    ASSERT_FALSE(person.isEmpty());

    // The psychology demo: a double click on its row.
    std::vector<int> chosen;
    {
        TModalWatcher watcher;
        watcher.ScreenshotName = QStringLiteral("session-flow-psychology-result");
        Hooks.Answers = {false}; // "finish?" after the last Submit: No, Done follows
        watcher.Drive = [&](TTestBrowserForm &form, TPerson &p) {
            const char *answers[6] = {"Да", "С друзьями или в компании", "Полностью согласен", "Нет", "Совсем не согласен",
                                      "Совсем не согласен"};
            TTestBrowserEngine &e = form.Engine();
            ASSERT_EQ(e.QuestionCount(), 6);
            for (int pos = 0; pos < 6; ++pos) {
                const int q = e.QuestionIndexAt(pos);
                const QString caption = QString::fromUtf8(answers[q]);
                if (pos % 2 == 0)
                    p.RightClick(p.RowOf(caption));
                else
                    p.Choose(caption);
                p.Submit();
                p.Next();
            }
            p.Done();
        };
        QTest::mouseClick(w.gridTests()->viewport(), Qt::LeftButton, {}, CellPoint(RowOf(kPsychology)));
        QTest::mouseDClick(w.gridTests()->viewport(), Qt::LeftButton, {}, CellPoint(RowOf(kPsychology)));

        Settle();
        EXPECT_EQ(watcher.Sessions, 1);
        EXPECT_EQ(watcher.Results, 1);
        EXPECT_FALSE(watcher.ResultLabels.isEmpty());
        std::cout << "result window: " << watcher.ResultTitle.toStdString() << " | "
                  << watcher.ResultLabels.join(QStringLiteral(" | ")).toStdString() << "\n";
    }
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
    // The launch has ended: the actions are free again.
    EXPECT_TRUE(w.actModeLocalService()->isEnabled());
    EXPECT_TRUE(w.actTestsRunSession()->isEnabled());

    // The survey: its row selected, then F4. No evaluation: no result window.
    {
        TModalWatcher watcher;
        Hooks.Answers = {false};
        watcher.Drive = [&](TTestBrowserForm &form, TPerson &p) {
            TTestBrowserEngine &e = form.Engine();
            ASSERT_EQ(e.QuestionCount(), 8);
            for (int pos = 0; pos < 8; ++pos) {
                switch (e.QuestionAt(pos)->Kind) {
                case 9:
                    p.Type({"Походы", "Костёр", "Футбол"});
                    p.Submit();
                    break;
                case 8:
                    p.Type({"Больше походов"});
                    p.Submit();
                    break;
                case 17:
                    p.RightClick(0);
                    p.RightClick(1, true);
                    p.Submit();
                    break;
                default:
                    break; // a page without an answer form: Next accepts it
                }
                p.Next();
            }
            p.Done();
        };
        QTest::mouseClick(w.gridTests()->viewport(), Qt::LeftButton, {}, CellPoint(RowOf(kSurvey)));
        // The result window has closed: the main window is the active one again.
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.gridTests(), Qt::Key_F4);
        Settle();
        EXPECT_EQ(watcher.Sessions, 1);
        EXPECT_EQ(watcher.Results, 0);
    }
    Window->close();
    Window.reset();
    Settle();

    const auto sessions = StoredSessions();
    ASSERT_EQ(sessions.size(), 2u);
    const TSessionAccount &psy = *sessions[0];
    EXPECT_EQ(psy.TID, QStringLiteral("DEMO-PSY-01"));
    EXPECT_EQ(psy.PID, person);
    EXPECT_EQ(psy.SessionCompleteness, 100);
    ASSERT_EQ(psy.UserAnswers->Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(psy.UserAnswers->Items(i)->IsChoosen) << i;
    EXPECT_EQ(psy.Result->ResultFormulation, QStringLiteral("Уверенный в общении человек"));
    for (const QString &field : {psy.ComputerName, psy.ComputerUser, psy.ComputerIP})
        EXPECT_FALSE(field.isEmpty());
    const TSessionAccount &survey = *sessions[1];
    EXPECT_EQ(survey.TID, QStringLiteral("DEMO-SRV-01"));
    EXPECT_EQ(survey.SessionCompleteness, 100);
    ASSERT_EQ(survey.UserAnswers->Count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(survey.UserAnswers->Items(i)->IsChoosen) << i;
    EXPECT_EQ(survey.UserAnswers->Items(1)->AnswerText, QStringLiteral("Походы;Костёр;Футбол"));
}

} // namespace
