// The demo tests taken end to end through RunTestSession and the real window, offscreen,
// with QTest keys and clicks only: every question kind answered on the classic page,
// submitted with Ctrl+Enter, left with Ctrl+Right, then Done; the account evaluated as the
// session flow evaluates it. The geography test's 20-minute limit reached on the injected
// clock: completed with everything answered, interrupted with a question open.

#include "foundation/NVRandom.h"
#include "session/UBrowser.h"
#include "session/UBrowserWidgets.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/QVScoring.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/browser/DemoSessionSupport.h"
#include "tests/browser/WindowPerson.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <random>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {


// Each test goes through Take, which loads a demo, runs the session and leaves its outcome in
// Account, Test and Saved. These are members because the checks and Evaluate read them after the
// window has gone.
class BrowserDemoWindow : public ::testing::Test {
protected:
    TTempRegistry Registry;
    TSettingsGuard Settings;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;
    TSoundRecorder Sounds;
    TManualTimers Timers;
    TUser Person;
    std::unique_ptr<TTest> Test;
    TSessionAccount Account;
    // One snapshot per save callback of the session, in the order the saves came.
    std::vector<std::unique_ptr<TSessionAccount>> Saved;

    void SetUp() override
    {
        AppSettings.Testing_Auto1 = false; // Submit stays, Ctrl+Right moves on
        // The survey test adds a user with this same PID to the storage, so the person taking it
        // is one of the stored users.
        Person.PID = QStringLiteral("0-240101120000-PERSON000001");
        Person.LastName = QStringLiteral("Иванова");
        Person.SexID = 2;
        Person.Birthday = TDateTime::EncodeDateTime(1995, 4, 12, 0, 0, 0);
        ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 3, 10, 10, 0, 0);
    }
    // Takes the demo through RunTestSession; drive runs once the window is set up.
    bool Take(const QString &demo, const std::function<void(TTestBrowserForm &, TWindowPerson &)> &drive)
    {
        Test = std::make_unique<TTest>();
        EXPECT_TRUE(Test->LoadFromFile(DemoTestFile(demo)));
        Account.PID = Person.PID;
        Account.TID = Test->TID;
        Account.TestFileName = Test->FileName;
        bool driven = false;
        // Queued before RunTestSession, which blocks until its modal window closes; the lambda
        // runs in that window's event loop, while the locals it captures by reference still exist.
        QTimer::singleShot(0, [&] {
            TTestBrowserForm *form = nullptr;
            // Up to 400 waits of 5 ms, about two seconds. Waiting through qWait keeps events
            // running, without which the window could not finish setting up.
            for (int i = 0; i < 400; ++i) {
                form = qobject_cast<TTestBrowserForm *>(QApplication::activeModalWidget());
                // Being modal is not enough: the driver reads questions from the engine at once,
                // so the engine's setup must be done too.
                if (form && form->Engine().SetUpDone())
                    break;
                QTest::qWait(5);
            }
            if (!form || !form->Engine().SetUpDone()) {
                ADD_FAILURE() << "the window did not come up";
                // Whatever modal window is up gets closed, so that RunTestSession can return and
                // the test fails instead of hanging.
                if (auto *w = QApplication::activeModalWidget())
                    w->close();
                return;
            }
            TWindowPerson person(*form);
            // A failed ASSERT inside drive returns from that lambda alone, so control still comes
            // back here and the open window is closed below.
            drive(*form, person);
            driven = true;
            // A session the driver left open ends here, so the test never hangs.
            if (form->isVisible()) {
                ADD_FAILURE() << "the window is still open";
                form->Engine().SetTimeOver(true);
                form->reject();
            }
        });
        // The callback stores every save in an account object of its own, since the session goes
        // on working with the one passed in.
        const bool completed = RunTestSession(&Account, Test.get(), &Person, false, [this](TSessionAccount &a) {
            auto copy = std::make_unique<TSessionAccount>();
            copy->Assign(&a);
            Saved.push_back(std::move(copy));
        });
        // Tells a session that ended without the driver ever running from one the driver left
        // uncompleted.
        EXPECT_TRUE(driven);
        return completed;
    }
    // Needs a Take first, as Test is null until then. It reads the live answers, so a test may
    // change a record and evaluate again.
    bool Evaluate() { return Test->Evaluate(Account.UserAnswers.get(), &Person, Account.RealUsedQuestions); }
    // Turns a question's index in the test into its record's index in the account, by its place in
    // the semicolon-separated list. With "3;0;6", question 6 gives 2; a question not in the list
    // gives -1, so ask for used ones only.
    int RecordOf(int question) const
    {
        const QStringList order = Account.RealUsedQuestions.split(QLatin1Char(';'));
        return int(order.indexOf(QString::number(question)));
    }
};

TEST_F(BrowserDemoWindow, GeographyTakenInTheWindowScoresEverything)
{
    TSeededRandom random(20250310);
    Hooks.Answers = {false}; // "Завершить сеанс тестирования?" after the last Submit: No, Done follows
    const bool completed = Take(QStringLiteral("geography"), [&](TTestBrowserForm &form, TWindowPerson &person) {
        TTestBrowserEngine &e = form.Engine();
        ASSERT_EQ(e.QuestionCount(), 10);
        for (int p = 0; p < 10; ++p) {
            SCOPED_TRACE(testing::Message() << "position " << p << ", question " << e.QuestionIndexAt(p));
            // Shows that the previous Next moved exactly one position on.
            ASSERT_EQ(e.Position(), p);
            AnswerGeographyQuestion(person, e.QuestionIndexAt(p));
            person.Submit();
            // Checked before Next, while the submitted question is still the current one.
            EXPECT_TRUE(e.CurrentRecord()->IsChoosen);
            if (p == 4)
                SaveScreenshot(&form, QStringLiteral("browser-navigation-geography-position-5-submitted"));
            person.Next();
        }
        person.Done();
    });
    EXPECT_TRUE(completed);
    // One save for each of the ten submitted answers.
    EXPECT_EQ(Saved.size(), 10u);
    ASSERT_EQ(Account.UserAnswers->Count(), 10);
    EXPECT_EQ(Account.UserAnswers->Items(RecordOf(6))->AnswerText, QStringLiteral("Эверест"));
    EXPECT_EQ(Account.UserAnswers->Items(RecordOf(7))->AnswerText, QStringLiteral("Тихий океан;северный ледовитый"));
    const int essay = RecordOf(9);
    // The list names the essay by its record index, not by its question number 9.
    EXPECT_EQ(Account.NeedExpertQuestionIDs, QString::number(essay));
    ASSERT_TRUE(Evaluate());
    EXPECT_EQ(Test->Result->ResultFormulation, kExpertRatingRequired);
    // Stands in for the expert's rating: with 5 points and the right state on the essay, the
    // second evaluation reaches 23 of 23 and gives a grade in place of the request for a rating.
    Account.UserAnswers->Items(essay)->ExpertPoints = 5;
    Account.UserAnswers->Items(essay)->State = kAnswerRight;
    ASSERT_TRUE(Evaluate());
    EXPECT_DOUBLE_EQ(Test->Result->IntermediatePoint, 23);
    EXPECT_DOUBLE_EQ(Test->Result->MaxPossiblePoint, 23);
    EXPECT_EQ(Test->Result->ResultFormulation, QStringLiteral("Отлично"));
}

TEST_F(BrowserDemoWindow, GeographyTwentyMinutesOnTheInjectedClock)
{
    for (const bool allAnswered : {true, false}) {
        SCOPED_TRACE(allAnswered ? "all answered" : "one open");
        TSeededRandom random(11);
        // Both passes share one fixture, so the events, saves, account and clock of the first are
        // reset before the second.
        Hooks.Events.clear();
        Hooks.Answers = {false};
        Saved.clear();
        const TSessionAccount fresh;
        Account.Assign(&fresh);
        ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 3, 10, 10, 0, 0);
        const bool completed = Take(QStringLiteral("geography"), [&](TTestBrowserForm &form, TWindowPerson &person) {
            TTestBrowserEngine &e = form.Engine();
            // Nine answers leave the last position open. Done is not pressed in either pass: the
            // deadline has to close the window, or Take reports it as still open.
            for (int p = 0; p < (allAnswered ? 10 : 9); ++p) {
                AnswerGeographyQuestion(person, e.QuestionIndexAt(p));
                person.Submit();
                person.Next();
            }
            // 19 minutes 59 seconds: still open; 20 minutes and half a second: the deadline.
            ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value + (20 * 60 - 1) / 86400.0);
            // Moving the clock alone triggers nothing; the manual timers must fire for the window
            // to look at it.
            Timers.Advance(500);
            QApplication::processEvents();
            EXPECT_TRUE(form.isVisible());
            // 1199 s plus 1.5 s makes 1200.5 s, just past the limit. TDateTime counts days, hence
            // the division by 86400.
            ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value + 1.5 / 86400);
            Timers.Advance(500);
            QApplication::processEvents();
        });
        // Running out of time still counts as completed when no question was left open.
        EXPECT_EQ(completed, allAnswered);
        // Must stop the test when empty, because last() below needs at least one warning.
        ASSERT_FALSE(Hooks.Texts("warning").isEmpty());
        EXPECT_TRUE(Hooks.Texts("warning").last().contains(allAnswered ? QStringLiteral("Вы успели ответить на все вопросы теста.")
                                                                       : QStringLiteral("Вы НЕ успели")));
        // The duration is the limit of 1200 s, not the 1200.5 s on the clock.
        EXPECT_EQ(Account.SessionDuration, 20 * 60);
        EXPECT_EQ(Sounds.Calls.size(), allAnswered ? 1 : 2);
        // Cleared so that the second pass counts its own sounds only.
        Sounds.Calls.clear();
    }
}

TEST_F(BrowserDemoWindow, PsychologyTakenInTheWindowReachesTheCombination)
{
    TSeededRandom random(7);
    Hooks.Answers = {false};
    // Indexed by question, not by position, so the answers fit whatever order the questions come
    // in.
    const char *answers[6] = {"Да", "С друзьями или в компании", "Полностью согласен", "Нет", "Совсем не согласен",
                              "Совсем не согласен"};
    const bool completed = Take(QStringLiteral("psychology"), [&](TTestBrowserForm &form, TWindowPerson &person) {
        TTestBrowserEngine &e = form.Engine();
        ASSERT_EQ(e.QuestionCount(), 6);
        for (int p = 0; p < 6; ++p) {
            const int q = e.QuestionIndexAt(p);
            // Even positions answer with a right click and odd ones with a double click, so both
            // ways of choosing are used.
            if (p % 2 == 0)
                person.RightClick(person.RowOf(QString::fromUtf8(answers[q])));
            else
                person.Choose(answers[q]);
            person.Submit();
            person.Next();
        }
        person.Done();
    });
    EXPECT_TRUE(completed);
    ASSERT_TRUE(Evaluate());
    ASSERT_EQ(Test->Result->SectionResults->Count(), 2);
    // One high and one low section together select the overall formulation checked last.
    EXPECT_EQ(Test->Result->SectionResults->Items(0)->ResultFormulation, QStringLiteral("Высокий уровень"));
    EXPECT_EQ(Test->Result->SectionResults->Items(1)->ResultFormulation, QStringLiteral("Низкий уровень"));
    EXPECT_EQ(Test->Result->ResultFormulation, QStringLiteral("Уверенный в общении человек"));
}

TEST_F(BrowserDemoWindow, TheSurveyTakenInTheWindowCanBeCompleted)
{
    // The storage is global, so users left by earlier tests would otherwise join the peers.
    FileDataStorage.Clear();
    auto addUser = [](const char *pid, const char *last, const char *first) {
        TUser *u = FileDataStorage.Users.Add();
        u->PID = QString::fromLatin1(pid);
        u->LastName = QString::fromUtf8(last);
        u->FirstName = QString::fromUtf8(first);
        u->IsUsing = true;
        u->Birthday = TDateTime::EncodeDate(2010, 6, 1);
    };
    addUser("PID-1", "Орлов", "Дима");
    addUser("0-240101120000-PERSON000001", "Иванова", "Анна");
    addUser("PID-3", "Зайцева", "Оля");
    TFileStoragePeerSource peers;
    // The session keeps a pointer to a local object, so it is reset right after Take, before an
    // ASSERT could leave the test early.
    SetSessionPeerSource(&peers);
    Hooks.Answers = {false};
    const bool completed = Take(QStringLiteral("survey"), TakeSurvey);
    SetSessionPeerSource(nullptr);
    EXPECT_TRUE(completed);
    // Records are read by fixed index here, without RecordOf, so these checks depend on the order
    // in which the survey presents its questions.
    EXPECT_EQ(Account.UserAnswers->Items(1)->AnswerText, QStringLiteral("Походы;Костёр;Футбол"));
    EXPECT_EQ(Account.UserAnswers->Items(2)->AnswerText, QStringLiteral("Больше походов"));
    const auto &marks = *Account.UserAnswers->Items(6)->AnswerPairs;
    // Two marks, from the plain right click on row 0 and the Ctrl right click on row 1 in
    // TakeSurveyMarking.
    ASSERT_EQ(marks.Count(), 2);
    EXPECT_EQ(marks.Items(0)->Value1, 1);
    EXPECT_EQ(marks.Items(1)->Value2, 3);
    ASSERT_TRUE(Evaluate());
    EXPECT_TRUE(Test->Result->IsResultDetermined);
    FileDataStorage.Clear();
}

} // namespace
