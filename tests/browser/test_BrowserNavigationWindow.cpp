// The test-taking window moves and ends a session, offscreen, driven by QTest keys and
// clicks: Ctrl+Left, Ctrl+Right, Ctrl+Enter and Esc only when their action is enabled,
// the timers' ticks through the window with the beeps in order, the end of a knowledge
// test without a way back, and screenshots of the page while it runs.

#include "foundation/UCommonFuncs.h"
#include "session/UBrowser.h"
#include "session/UBrowserWidgets.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// count single-choice questions (right: option 0), the first one limited to 10 s.
QByteArray Questions(int count, const QByteArray &extra = QByteArray(), int firstLimit = 0)
{
    // Builds the test as JSON text by plain concatenation. With count 3 the questions are numbered
    // 1 to 3 in their texts but have positions 0 to 2, which is what the engine's Position()
    // returns.
    QByteArray questions;
    for (int i = 0; i < count; ++i) {
        // The comma goes in front of every question but the first, so that one question leaves
        // none behind and the array stays valid JSON.
        if (i)
            questions += ",";
        // AnswerList "0;1;2" picks entries of the Answers array that all questions share, so each
        // question offers the same three cities.
        questions += R"({"TextType":0,"Text":"Какой город — столица страны №)" + QByteArray::number(i + 1)
                     + R"(?","Kind":1,"AnswerList":"0;1;2","Key":{"KeyKind":1,"AnswerIndex":0})";
        // Only the question at position 0 can be limited. With firstLimit 0 the two fields are
        // left out entirely, and the page then shows the question's time as not limited.
        if (i == 0 && firstLimit > 0)
            questions += R"(,"HasTimeLimit":true,"TimeLimit":)" + QByteArray::number(firstLimit);
        questions += "}";
    }
    // extra is spliced in right after the closing bracket of Answers, at the level of the test
    // itself. It must therefore begin with its own comma, as in R"(,"BackActionDisabled":true)".
    return QByteArray(R"({"TestKind":3,"TestQuestionCount":)") + QByteArray::number(count)
           + R"(,"TestName":"Столицы","Questions":[)" + questions
           + R"(],"Answers":[{"TextType":0,"Text":"Москва"},{"TextType":0,"Text":"Париж"},{"TextType":0,"Text":"Рим"}])"
           + extra + "}";
}

// Form is declared last because it is built on *Test, Person and Record and its save callback
// writes to Saved. Members are destroyed in reverse order, so a new member that the window uses
// belongs above Form.
class BrowserNavigationWindow : public ::testing::Test {
protected:
    TTempRegistry Registry;
    TSettingsGuard Settings;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;
    TSoundRecorder Sounds;
    TManualTimers Timers;
    std::unique_ptr<TTest> Test;
    TUser Person;
    TSessionAccount Record;
    // One account per save, filled with Assign when the callback runs: the size counts the
    // submits, and an earlier entry keeps what was stored at that moment while the session goes
    // on.
    std::vector<std::unique_ptr<TSessionAccount>> Saved;
    std::unique_ptr<TTestBrowserForm> Form;

    // Ends the window while the whole fixture is still alive, whatever state a failed assertion
    // left it in.
    void TearDown() override { Form.reset(); }

    // Each test calls this once and gets a shown window standing on question 1. Person and Record
    // carry the same PID, so the account belongs to the person who takes the test.
    TTestBrowserForm &Open(const QByteArray &json)
    {
        Test = MakeTest(json);
        Person.PID = QStringLiteral("0-240101120000-PERSON000001");
        Record.PID = Person.PID;
        Form = std::make_unique<TTestBrowserForm>(*Test, &Person, Record, false, [this](TSessionAccount &a) {
            auto copy = std::make_unique<TSessionAccount>();
            copy->Assign(&a);
            Saved.push_back(std::move(copy));
        });
        Form->Engine().SetPeerSource(nullptr);
        Form->resize(846, 703);
        // Show, set-up and event processing come in this order so that the page is laid out on
        // return: the clicks below depend on the row rectangles of a visible list.
        Form->show();
        Form->SetUpNow();
        QApplication::processEvents();
        return *Form;
    }
    // A fatal ASSERT cannot be used in a function that returns a value. An unknown name is
    // therefore recorded as a failure under that name, and the caller still receives null.
    template <class T> T *Find(const char *name) const
    {
        T *w = Form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QString Label(const char *name) const { return Find<QLabel>(name)->text(); }
    TChoiceListWidget *List() const { return Form->AnswerList(); }
    void DoubleClick(int row)
    {
        // visualItemRect gives viewport coordinates, so the event has to go to the viewport and
        // not to the list itself.
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {},
                           List()->visualItemRect(List()->topLevelItem(row)).center());
    }
    // Ctrl is held unless the caller says otherwise; a key on its own needs an explicit
    // Qt::NoModifier. Events are processed afterwards so that the expectations see the settled
    // page.
    void Key(QWidget *to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(to, key, modifiers);
        QApplication::processEvents();
    }
    // The tool bar's button of an action.
    QWidget *ButtonOf(TBrowserAction action) const
    {
        // widgetForAction returns null for a bar that does not hold the action, so the bars are
        // tried in turn and the first button found is used.
        QAction *a = Form->ActionOf(action);
        for (QToolBar *bar : Form->findChildren<QToolBar *>())
            if (QWidget *w = bar->widgetForAction(a))
                return w;
        return nullptr;
    }
    // Moves the manual timers by ms milliseconds. With intervals of 200 and 500 ms, Advance(500)
    // means one session tick and up to three question ticks, depending on where the question timer
    // stands.
    void Advance(int ms)
    {
        Timers.Advance(ms);
        QApplication::processEvents();
    }
};

// ---------------------------------------------------------------------------------------

TEST_F(BrowserNavigationWindow, KeysActOnlyWhenTheirActionIsEnabled)
{
    // With this setting off a Submit stays on its question, so the position changes below can only
    // come from the arrow keys.
    AppSettings.Testing_Auto1 = false;
    Open(Questions(3, R"(,"BackActionDisabled":true)"));
    TTestBrowserEngine &e = Form->Engine();
    QLineEdit *comment = Find<QLineEdit>("editUserComments");
    comment->setFocus();
    // Leaves the cursor at 2, so that Ctrl+Left has somewhere to go: the jump to 0 proves that the
    // edit received the key, which an unchanged position alone would not.
    QTest::keyClicks(comment, QStringLiteral("ab"));
    // Previous and Submit are off: the keys reach the control.
    ASSERT_FALSE(Form->ActionOf(TBrowserAction::QuestionBack)->isEnabled());
    ASSERT_FALSE(Form->ActionOf(TBrowserAction::DefAnswer)->isEnabled());
    Key(comment, Qt::Key_Left);
    Key(comment, Qt::Key_Return);
    EXPECT_EQ(e.Position(), 0);
    EXPECT_TRUE(Saved.empty());
    EXPECT_EQ(comment->cursorPosition(), 0) << "Ctrl+Left moved the edit's cursor";
    // Given: Ctrl+Enter submits from wherever the focus is.
    DoubleClick(1);
    ASSERT_TRUE(Form->ActionOf(TBrowserAction::DefAnswer)->isEnabled());
    // The keypad's Enter is a different key code from Return and carries KeypadModifier. Other
    // tests send Return, so both forms of Ctrl+Enter are covered.
    Key(List(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_EQ(Saved.size(), 1u);
    // Option 1 is the wrong answer by the question's key; it is stored as chosen all the same.
    EXPECT_EQ(Saved[0]->UserAnswers->Items(0)->AnswerID, 1);
    Key(List(), Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(e.Position(), 0) << "Right alone is the list's";
    Key(List(), Qt::Key_Right);
    EXPECT_EQ(e.Position(), 1);
    EXPECT_EQ(Label("labelQuestionNo"), QStringLiteral("Вопрос №2 из 3"));
    // Position 1 has a question before it, so staying here is due to BackActionDisabled and not to
    // the start of the list. The last check adds that the refused key brings up no warning.
    Key(List(), Qt::Key_Left);
    EXPECT_EQ(e.Position(), 1) << "no way back";
    EXPECT_TRUE(Hooks.Texts("warning").isEmpty());
}

TEST_F(BrowserNavigationWindow, PreviousByKeyAndByItsButtonWrapRound)
{
    Open(Questions(3));
    TTestBrowserEngine &e = Form->Engine();
    // Back from position 0 of three goes to 2, and Next from 2 goes to 0. The wrap is allowed
    // because this test does not disable the way back.
    Key(List(), Qt::Key_Left);
    EXPECT_EQ(e.Position(), 2);
    QWidget *next = ButtonOf(TBrowserAction::QuestionForward);
    ASSERT_TRUE(next);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(e.Position(), 0);
    EXPECT_EQ(Label("labelQuestionNo"), QStringLiteral("Вопрос №1 из 3"));
}

TEST_F(BrowserNavigationWindow, EscAsksAndNoKeepsTheWindowWithItsTimers)
{
    Open(Questions(2));
    // 200 ms is the question's timer and 500 ms the session's. Checked first, so that the same
    // list after the box says something.
    ASSERT_EQ(Timers.ActiveIntervals(), (std::vector<int>{200, 500}));
    // The answers for the coming question boxes: false is No, true is Yes.
    Hooks.Answers = {false};
    Key(List(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(Hooks.Texts("question"), QStringList{QStringLiteral("Вы действительно хотите прервать сеанс тестирования?")});
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Timers.ActiveIntervals(), (std::vector<int>{200, 500})) << "No restarts both timers";
    // The close button asks the same.
    Hooks.Answers = {true};
    // Closing takes the same path as Esc: a second question, then Rejected, no running timer, and
    // a session recorded as interrupted rather than completed.
    Form->close();
    QApplication::processEvents();
    EXPECT_EQ(Hooks.Count("question"), 2);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_EQ(Timers.ActiveCount(), 0);
    EXPECT_EQ(Form->Engine().Ended(), TTestBrowserEngine::TSessionEnd::Interrupted);
}

TEST_F(BrowserNavigationWindow, TheTimersTickThroughTheWindowWithTheirBeepsInOrder)
{
    // Two limits run at once: 10 s for the first question, counted in question ticks, and one
    // minute for the session, which is checked against the clock.
    Open(Questions(2, R"(,"HasTimeLimit":true,"TimeLimit":"00:01:00")", 10));
    EXPECT_EQ(Label("QuestionForEndST"), SecondsToText(10));
    EXPECT_EQ(Label("TestForEndST"), SecondsToText(60));
    // 26 question ticks: the five-second warning.
    Advance(26 * 200);
    EXPECT_EQ(Sounds.Calls, QStringList{"beep"});
    EXPECT_TRUE(Find<QPlainTextEdit>("memoMessages")->toPlainText().endsWith(QStringLiteral("Осталось 5 сек на ответ")));
    EXPECT_EQ(Label("QuestionForEndST"), SecondsToText(4)) << "4.8 s left";
    SaveScreenshot(Form.get(), QStringLiteral("browser-navigation-five-seconds-left"));
    // Tick 50: the time-out, two beeps, the next question.
    Advance(24 * 200);
    EXPECT_EQ(Sounds.Calls.size(), 3);
    EXPECT_EQ(Hooks.Texts("warning"), QStringList{QStringLiteral("Лимит времени, отведенного для ответа на вопрос, исчерпан.")});
    EXPECT_EQ(Form->Engine().Position(), 1);
    EXPECT_EQ(Label("QuestionForEndST"), QStringLiteral("не ограничено"));
    // The clock turned back: four beeps around its box.
    ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value - 600.0 / 86400);
    Advance(500);
    EXPECT_EQ(Sounds.Calls.size(), 7);
    EXPECT_EQ(Hooks.Count("warning"), 2);
    EXPECT_EQ(Timers.ActiveIntervals(), (std::vector<int>{200, 500})) << "the session timer runs again";
    // The clock set past the deadline: one beep, another as one position is open.
    ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value + 1200.0 / 86400);
    Advance(500);
    EXPECT_EQ(Sounds.Calls, QStringList(9, QStringLiteral("beep")));
    EXPECT_EQ(Hooks.Count("warning"), 3);
    EXPECT_TRUE(Hooks.Texts("warning").last().contains(QStringLiteral("Вы НЕ успели полностью ответить")));
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_EQ(Hooks.Count("question"), 0) << "no confirmation after the deadline";
    EXPECT_EQ(Timers.ActiveCount(), 0);
}

TEST_F(BrowserNavigationWindow, ALineStillBeingTypedIsPartOfTheAnswer)
{
    // Two one-line questions; the second line is typed and left with the tool bar's Next.
    Open(R"({"TestKind":3,"TestQuestionCount":2,"TestName":"Строки","Questions":[
        {"TextType":0,"Text":"Самая длинная река?","Kind":8},{"TextType":0,"Text":"Самая высокая гора?","Kind":8}]})");
    // Set after Open and still in time, since it matters only when an answer is submitted. Without
    // it the first submit could move on by itself and Ctrl+Right would then lead to the wrong
    // question.
    AppSettings.Testing_Auto1 = false;
    auto *grid = Find<QTableWidget>("gridFreeAnswer");
    // Opens the cell's editor with F2 and types, but does not confirm: the text exists only in the
    // editor when this returns. Only a visible QLineEdit counts, because Qt deletes a closed
    // editor later and it may still be among the children.
    auto type = [&](const QString &text) -> QLineEdit * {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
        QTest::keyClick(grid->viewport(), Qt::Key_F2);
        QLineEdit *editor = nullptr;
        for (QLineEdit *candidate : grid->viewport()->findChildren<QLineEdit *>())
            if (candidate->isVisible())
                editor = candidate;
        EXPECT_TRUE(editor) << "no editor opened";
        if (editor)
            TypeText(editor, text);
        return editor;
    };
    QLineEdit *editor = type(QStringLiteral("Нил"));
    ASSERT_TRUE(editor);
    // Ctrl+Enter in the open editor: what it holds is submitted.
    Key(editor, Qt::Key_Return);
    ASSERT_EQ(Saved.size(), 1u);
    EXPECT_EQ(Saved[0]->UserAnswers->Items(0)->AnswerText, QStringLiteral("Нил"));
    Key(List(), Qt::Key_Right);
    type(QStringLiteral("Эверест"));
    // Next from position 1 of two wraps round to 0, which is why the grid shows the first
    // question's line again afterwards.
    QTest::mouseClick(ButtonOf(TBrowserAction::QuestionForward), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(Saved.size(), 2u) << "left with the line given: accepted on the way";
    EXPECT_EQ(Saved[1]->UserAnswers->Items(1)->AnswerText, QStringLiteral("Эверест"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Нил")) << "the first question's line, no editor left over";
    EXPECT_EQ(grid->indexWidget(grid->currentIndex()), nullptr);
}

TEST_F(BrowserNavigationWindow, TicksDuringABoxWaitForItToClose)
{
    Open(Questions(2, R"(,"BackActionDisabled":true,"HasTimeLimit":true,"TimeLimit":"00:01:00")", 10));
    TTestBrowserEngine &e = Form->Engine();
    // 45 ticks are 9 s, one second before the question's limit and past the five-second warning,
    // which opens no box.
    Advance(45 * 200);
    // Set once the expected box has been seen. It keeps the hook from running a second time and
    // shows afterwards that the expectations inside it were reached at all.
    bool inside = false;
    Hooks.OnBox = [&](const TUiHooksRecorder::TEvent &box) {
        if (inside || box.Text != QStringLiteral("Вы должны ответить на текущий вопрос теста"))
            return;
        inside = true;
        // The box stays open for two seconds, the deadline passes meanwhile.
        ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value + 120.0 / 86400);
        // Ten question ticks and four session ticks fall due while the box is open. Counted from 9
        // s they would pass the 10 s limit, and the clock already stands beyond the session's
        // minute, so both ends are due and must wait.
        Advance(2000);
        EXPECT_FALSE(e.CurrentRecord()->IsTimeOut) << "no time-out inside the box";
        EXPECT_TRUE(Form->isVisible()) << "no deadline inside the box";
        EXPECT_EQ(Hooks.Count("warning"), 1);
        EXPECT_EQ(Label("QuestionFromStartST"), SecondsToText(9)) << "the labels still follow";
    };
    // Without a way back an unanswered question may not be left, so this key brings up the box,
    // and the hook runs before the call returns.
    Key(List(), Qt::Key_Right);
    ASSERT_TRUE(inside);
    // The hook refers to local variables of this test, while Hooks lives on until the fixture is
    // destroyed.
    Hooks.OnBox = nullptr;
    // Closed: the next question tick runs out the time, the next session tick the session.
    Advance(200);
    EXPECT_TRUE(e.Record(0)->IsTimeOut);
    EXPECT_EQ(e.Position(), 1);
    Advance(500);
    EXPECT_FALSE(Form->isVisible());
    // The demand for an answer, the question's time-out and the session's deadline, one box each.
    EXPECT_EQ(Hooks.Texts("warning").size(), 3);
    EXPECT_TRUE(Hooks.Texts("warning").last().contains(QStringLiteral("Вы НЕ успели")));
}

TEST_F(BrowserNavigationWindow, NextAtTheLastPositionWithoutAWayBackSaysFinishedAndStays)
{
    Open(Questions(3, R"(,"BackActionDisabled":true)"));
    TTestBrowserEngine &e = Form->Engine();
    Hooks.Answers = {false}; // "Завершить сеанс тестирования?" after the last answer: No
    // Testing_Auto1 is left alone here, because the loop needs each Submit to move on: 0 to 1 to
    // 2. The third one asks whether to finish and, on No, stays at 2.
    for (int p = 0; p < 3; ++p) {
        DoubleClick(0);
        Key(List(), Qt::Key_Return);
    }
    EXPECT_EQ(e.Position(), 2);
    EXPECT_EQ(Hooks.Count("question"), 1);
    // With a way back Next would wrap to position 0; here it only reports that the session is
    // finished.
    Key(List(), Qt::Key_Right);
    EXPECT_EQ(Hooks.Texts("information"), QStringList{QStringLiteral("Сеанс тестирования завершен")});
    EXPECT_EQ(e.Position(), 2);
    EXPECT_EQ(Label("labelQuestionNo"), QStringLiteral("Вопрос №3 из 3"));
    EXPECT_TRUE(Form->isVisible());
    SaveScreenshot(Form.get(), QStringLiteral("browser-navigation-finished-last-position"));
    // Done completes it.
    QTest::mouseClick(Find<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Completed);
}

TEST_F(BrowserNavigationWindow, ATimedOutQuestionShowsTimeIsUpAndStaysReadOnly)
{
    Open(Questions(2, QByteArray(), 2));
    // Ten ticks of 200 ms are the whole 2 s limit, so the window has moved on to position 1 by
    // itself. The way back is open, and Ctrl+Left returns to the expired question.
    Advance(10 * 200);
    ASSERT_EQ(Form->Engine().Position(), 1);
    Key(List(), Qt::Key_Left);
    EXPECT_EQ(Label("QuestionForEndST"), QStringLiteral("время вышло"));
    EXPECT_FALSE(Find<QWidget>("panelSelectiveAnswer")->isEnabled());
    EXPECT_FALSE(Form->ActionOf(TBrowserAction::DefAnswer)->isEnabled());
    SaveScreenshot(Form.get(), QStringLiteral("browser-navigation-time-is-up"));
}

} // namespace
