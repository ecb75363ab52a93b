#pragma once

// What the end-to-end launches of the demo tests share: the demo folder laid out by the
// demo tool, the watcher of the modal windows a launch opens, the person's answers to each
// demo test given through the test-taking window, and the grid of the main window.

#include "foundation/USettings.h"
#include "session/UBrowser.h"
#include "session/UBrowserWidgets.h"
#include "session/UInform.h"
#include "session/UShowRes.h"
#include "session/fTextView.h"
#include "shell/fQVAgentLiteUI.h"
#include "testmodel/QVSessions.h"
#include "tests/browser/WindowPerson.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/shell/AgentTestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <iostream>

namespace quorvina::testkit {

inline const QString kDemoTool = QStringLiteral(QUORVINA_DEMO_TOOL);
inline const QString kDemoTestsDir = QStringLiteral(QUORVINA_DEMO_TESTS_DIR);
inline const QString kGeography = QStringLiteral("География России и мира");
inline const QString kPsychology = QStringLiteral("Общительность и тревожность");
inline const QString kSurvey = QStringLiteral("Опрос о летнем лагере");

inline void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The folder as the demo tool lays it out for the README's command; the registry store the
// tool wrote is read afresh.
inline void LayOutDemoFolder(TAgentFolder &folder)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVINA_REGISTRY_DIR"), folder.Registry.Folder());
    environment.remove(QStringLiteral("QUORVINA_INITIAL_PASSWORD"));
    tool.setProcessEnvironment(environment);
    tool.start(kDemoTool, {QStringLiteral("layout"), folder.App.path(), QStringLiteral("--tests-from"), kDemoTestsDir});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    OptionsRegistry = std::make_unique<TRegistry>();
    TAgentFolder::ClearState();
}

// The agent's main window on a freshly laid-out demo folder, at a scripted clock, with the
// program's own launcher and session flow.
class TDemoWindowTest : public ::testing::Test {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;
    std::unique_ptr<TformQVAgentLiteUI> Window;

    void SetUp() override
    {
        ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 3, 10, 10, 0, 0);
        LayOutDemoFolder(Folder);
    }
    void TearDown() override
    {
        if (Window)
            CloseWindow();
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
    void CloseWindow()
    {
        Window->close();
        Window.reset();
        Settle();
    }
};

// Watches the modal windows a launch opens, one after the other: the introduction
// windows are closed as a person closes them, the test-taking window is handed to the
// driver, the result window is photographed and closed with OK.
class TLaunchWatcher {
public:
    std::function<void(TTestBrowserForm &, TWindowPerson &)> Drive;
    QString ScreenshotName;
    int Introductions = 0, Sessions = 0, Results = 0;
    QString ResultTitle;
    QStringList ResultLabels;

    TLaunchWatcher()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }

    // What the result window showed, for the log.
    void Print() const
    {
        std::cout << "result window: " << ResultTitle.toStdString() << " | "
                  << ResultLabels.join(QStringLiteral(" | ")).toStdString() << "\n";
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
            TWindowPerson person(*form);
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

// ---- the person's answers, every question submitted with Ctrl+Enter and left with
// Ctrl+Right, then Done

// The geography question q answered as its instruction wants (every answer right).
inline void AnswerGeographyQuestion(TWindowPerson &person, int q)
{
    switch (q) {
    case 0: person.Choose("Москва"); break;
    case 1: person.RightClick(person.RowOf(QStringLiteral("Волга"))); break;
    case 2: person.Choose("Верно"); break;
    case 10: person.Choose("Глобус"); break;
    case 3:
        person.Choose("Австралия");
        person.Choose("Антарктида");
        break;
    case 4: person.Order({"Нил", "Волга", "Днепр"}); break;
    case 5: person.Match({{"Париж", 1}, {"Токио", 2}, {"Каир", 3}}); break;
    case 6: person.Type({"Эверест"}); break;
    case 7: person.Type({"Тихий океан", "северный ледовитый"}); break;
    case 8: person.Type({"Евразия", "Африка", "Северная Америка"}); break;
    case 9: person.Write("Зимой у нас долгие морозы, поэтому дома строят с толстыми стенами."); break;
    default: ADD_FAILURE() << "question " << q << " is not in the demo";
    }
}

inline void TakeGeography(TTestBrowserForm &form, TWindowPerson &person)
{
    TTestBrowserEngine &e = form.Engine();
    ASSERT_EQ(e.QuestionCount(), 10);
    for (int pos = 0; pos < 10; ++pos) {
        SCOPED_TRACE(testing::Message() << "position " << pos << ", question " << e.QuestionIndexAt(pos));
        AnswerGeographyQuestion(person, e.QuestionIndexAt(pos));
        person.Submit();
        EXPECT_TRUE(e.CurrentRecord()->IsChoosen);
        person.Next();
    }
    person.Done();
}

inline void TakePsychology(TTestBrowserForm &form, TWindowPerson &person)
{
    const char *answers[6] = {"Да", "С друзьями или в компании", "Полностью согласен", "Нет", "Совсем не согласен",
                              "Совсем не согласен"};
    TTestBrowserEngine &e = form.Engine();
    ASSERT_EQ(e.QuestionCount(), 6);
    for (int pos = 0; pos < 6; ++pos) {
        const QString caption = QString::fromUtf8(answers[e.QuestionIndexAt(pos)]);
        if (pos % 2 == 0)
            person.RightClick(person.RowOf(caption));
        else
            person.Choose(caption);
        person.Submit();
        person.Next();
    }
    person.Done();
}

// The survey; with peers false its sociometric page lists nobody (a centre's), and
// Submit takes it with no marks.
inline void TakeSurveyMarking(TTestBrowserForm &form, TWindowPerson &person, bool peers)
{
    TTestBrowserEngine &e = form.Engine();
    ASSERT_EQ(e.QuestionCount(), 8);
    for (int pos = 0; pos < 8; ++pos) {
        const TQuestion *q = e.QuestionAt(pos);
        SCOPED_TRACE(testing::Message() << "position " << pos << ", kind " << int(q->Kind));
        switch (q->Kind) {
        case 9:
            person.Type({"Походы", "Костёр", "Футбол"});
            person.Submit();
            break;
        case 8:
            person.Type({"Больше походов"});
            person.Submit();
            break;
        case 17:
            if (peers) {
                person.RightClick(0);
                person.RightClick(1, true);
            }
            person.Submit();
            break;
        default:
            break; // a page without an answer form: Next accepts it
        }
        person.Next();
        EXPECT_TRUE(e.Record(e.PresentedIndex(pos))->IsChoosen);
    }
    person.Done();
}

inline void TakeSurvey(TTestBrowserForm &form, TWindowPerson &person) { TakeSurveyMarking(form, person, true); }
inline void TakeSurveyWithoutPeers(TTestBrowserForm &form, TWindowPerson &person) { TakeSurveyMarking(form, person, false); }

// ---- the main window's grid

inline int GridRowOf(const TformQVAgentLiteUI &w, const QString &name)
{
    for (int row = 0; row < w.gridTests()->rowCount(); ++row)
        if (w.gridTests()->item(row, 1)->text() == name)
            return row;
    ADD_FAILURE() << "no row " << name.toStdString();
    return 0;
}

inline QPoint GridCellPoint(const TformQVAgentLiteUI &w, int row)
{
    return w.gridTests()->visualItemRect(w.gridTests()->item(row, 1)).center();
}

// A click on the test's row, then a double click (the launch).
inline void DoubleClickTest(TformQVAgentLiteUI &w, const QString &name)
{
    const QPoint at = GridCellPoint(w, GridRowOf(w, name));
    QTest::mouseClick(w.gridTests()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.gridTests()->viewport(), Qt::LeftButton, {}, at);
    Settle();
}

// A click on the test's row, then F4 in the grid of the active main window.
inline void LaunchTestByF4(TformQVAgentLiteUI &w, const QString &name)
{
    QTest::mouseClick(w.gridTests()->viewport(), Qt::LeftButton, {}, GridCellPoint(w, GridRowOf(w, name)));
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.gridTests(), Qt::Key_F4);
    Settle();
}

// The answers a taken demo session holds: every one given.
inline void ExpectEveryAnswerGiven(const TSessionAccount &session, int count)
{
    ASSERT_EQ(session.UserAnswers->Count(), count) << session.TID.toStdString();
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(session.UserAnswers->Items(i)->IsChoosen) << session.TID.toStdString() << " answer " << i;
}

} // namespace quorvina::testkit
