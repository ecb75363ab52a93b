// The session engine moves, times and ends a session: Next and Previous, Submit, Done,
// Esc and Cancel with their confirmation, the keys, the question timer in ticks, the
// session timer on the UTC wall clock (the deadline, a clock turned back, daylight
// saving), time-outs and the deadline waiting behind an open box, the session's
// duration and a resumed session.

#include "foundation/UCommonFuncs.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/support/TPlatformFakes.h"

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

const QString kFinished = QStringLiteral("Сеанс тестирования завершен");
const QString kMustAnswer = QStringLiteral("Вы должны ответить на текущий вопрос теста");
const QString kMustConfirm = QStringLiteral("Вы должны подтвердить ваш ответ");
const QString kAnswerAll = QStringLiteral("Вам необходимо ответить на все вопросы теста");
const QString kInterrupt = QStringLiteral("Вы действительно хотите прервать сеанс тестирования?");
const QString kFiveSeconds = QStringLiteral("Осталось 5 сек на ответ");
const QString kQuestionTimeOut = QStringLiteral("Лимит времени, отведенного для ответа на вопрос, исчерпан.");
// The heads hold only the opening of the box's text. Tests either append the ending they expect or
// compare with startsWith. The \r is part of the text and separates its lines.
const QString kDeadlineHead = QStringLiteral("Лимит времени, отведенного на проведения сеанса тестирования, исчерпан.\r");
const QString kClockBackHead =
    QStringLiteral("Вы попытались незаконно продлить время прохождения теста, переведя системное время назад.\r");

// count single-choice questions (right: option 0); kinds replaces the kind of some.
QByteArray KnowledgeTest(int count, const QByteArray &extra = QByteArray(), const std::map<int, int> &kinds = {},
                         const std::map<int, int> &limits = {})
{
    // Built as text piece by piece, so the commas and braces have to balance by hand across the
    // loop and the final return.
    QByteArray questions;
    for (int i = 0; i < count; ++i) {
        if (i)
            questions += ",";
        // Both maps are keyed by the zero-based question index, while the question text shows i +
        // 1: the entry {3, 10} in limits applies to "Вопрос 4".
        const auto kind = kinds.find(i);
        const auto limit = limits.find(i);
        // The object is left open here, ending after the quote that closes Text, so that the kind
        // and the limit can still be appended. The brace added at the end of the loop body closes
        // it.
        QByteArray q = R"({"TextType":0,"Text":"Вопрос )" + QByteArray::number(i + 1) + R"(")";
        // A question with a replaced kind gets neither an AnswerList nor a Key, so only kinds that
        // can do without both fit here.
        if (kind != kinds.end())
            q += R"(,"Kind":)" + QByteArray::number(kind->second);
        else
            q += R"(,"Kind":1,"AnswerList":"0;1;2","Key":{"KeyKind":1,"AnswerIndex":0})";
        // The limit of a question is a plain number of seconds, unlike the session's own
        // TimeLimit, which the tests pass through extra as a clock string such as "00:10:00".
        if (limit != limits.end())
            q += R"(,"HasTimeLimit":true,"TimeLimit":)" + QByteArray::number(limit->second);
        questions += q + "}";
    }
    // All single-choice questions share the three answers listed here, through the indexes in
    // "0;1;2". Whatever is passed as extra lands after the Answers array and before the closing
    // brace, so it must begin with a comma, or be empty.
    return QByteArray(R"({"TestKind":3,"TestQuestionCount":)") + QByteArray::number(count)
           + R"(,"TestName":"Навигация","TID":"T-NAV","Questions":[)" + questions
           + R"(],"Answers":[{"TextType":0,"Text":"А"},{"TextType":0,"Text":"Б"},{"TextType":0,"Text":"В"}])" + extra
           + "}";
}

// What the engine asked of its window.
class TWindowRecorder : public IBrowserWindow {
public:
    // One list for timers and closing together, so a test can check the order between them, for
    // instance that both timers are off before the window closes.
    QStringList Calls;
    void SetTimerActive(TBrowserTimer timer, bool active) override
    {
        // Gives entries such as "question off" or "session on", which the tests compare literally.
        Calls.append(QStringLiteral("%1 %2").arg(timer == TBrowserTimer::Question ? "question" : "session",
                                                 active ? "on" : "off"));
    }
    void CloseWindow(bool completed) override { Calls.append(completed ? "close ok" : "close cancel"); }
};

// The tests drive the engine by hand: no real timer runs, so time passes only through Later and a
// tick happens only when a test calls QuestionTimerTimer or TestTimerTimer. The recorders belong
// to the fixture and are shared by all runs of one test, so the table tests clear Hooks.Events for
// each case. A test that changes AppSettings does so before Start.
class BrowserNavigation : public ::testing::Test {
protected:
    TSettingsGuard Settings;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;
    TSoundRecorder Sounds;
    // The engine is given a plain pointer to this recorder. As a fixture member it outlives the
    // runs, which the tests hold as local variables.
    TWindowRecorder Window;

    // The window is attached before SetUp, and Calls is cleared after it. What the set-up itself
    // asked of the window is therefore dropped, and the tests compare Calls with exactly what
    // their own steps caused.
    std::unique_ptr<TSessionRun> Start(const QByteArray &json, bool resume = false, const TSessionAccount *stored = nullptr)
    {
        auto run = std::make_unique<TSessionRun>(MakeTest(json), resume, stored);
        run->E().SetWindow(&Window);
        run->E().SetUp();
        Window.Calls.clear();
        return run;
    }
    // Marks the row given (not yet accepted).
    static void Choose(TTestBrowserEngine &e, int row)
    {
        // Selecting comes first because the key action works on the selected row. Rows count from
        // 0 and match the answer index here: Choose(e, 1) leads to AnswerID 1 once accepted.
        e.AnswerListSelectItem(row);
        e.actKeyOneExecute();
    }
    // Moves the clocks without firing a timer, so a tick has to follow before the engine notices.
    // A negative number turns the clock back.
    void Later(double seconds)
    {
        // TDateTime counts in days, hence the division: 60 seconds are 60 / 86400 of a day.
        ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value + seconds / 86400.0);
        if (ClockAt.UtcNowValue)
            ClockAt.UtcNowValue = TDateTime(ClockAt.UtcNowValue->Value + seconds / 86400.0);
    }
    // The boxes shown so far, in order, each as "kind: text". Other recorded events are left out,
    // so an empty list means that the person was not interrupted.
    QStringList Boxes() const
    {
        QStringList boxes;
        for (const auto &ev : Hooks.Events)
            if (ev.Kind == "warning" || ev.Kind == "information" || ev.Kind == "question")
                boxes.append(ev.Kind + ": " + ev.Text);
        return boxes;
    }
};

// ---------------------------------------------------------------------------------------
// Next, Previous, Submit

TEST_F(BrowserNavigation, NextAndPreviousWrapRound)
{
    auto run = Start(KnowledgeTest(3));
    TTestBrowserEngine &e = run->E();
    ASSERT_TRUE(e.Action(TBrowserAction::QuestionBack).Enabled);
    // With three questions the position goes from 0 to 2 by Previous and back to 0 by Next.
    // Neither move has an answer to accept, which is why a single save is expected further down.
    e.actQuestionBackExecute();
    EXPECT_EQ(e.Position(), 2) << "Previous at the first position: the last";
    EXPECT_EQ(e.Labels().QuestionNo, QStringLiteral("Вопрос №3 из 3"));
    e.actQuestionForwardExecute();
    EXPECT_EQ(e.Position(), 0) << "Next at the last position: the first";
    // An answer given and left is accepted on the way (Testing_Auto2), Submit off again.
    Choose(e, 1);
    EXPECT_TRUE(e.Action(TBrowserAction::DefAnswer).Enabled);
    e.actQuestionForwardExecute();
    EXPECT_EQ(e.Position(), 1);
    EXPECT_TRUE(run->R(0).IsChoosen);
    EXPECT_EQ(run->R(0).AnswerID, 1);
    EXPECT_EQ(run->Saved.size(), 1u);
    EXPECT_FALSE(e.Action(TBrowserAction::DefAnswer).Enabled);
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('|').toStdString();
}

// Auto2 and Confirm1 decide about a first answer, Auto3 and Confirm2 about a change to an accepted
// one. The Auto flag says whether leaving accepts the pending answer at all, the Confirm flag
// whether the person is asked first.
TEST_F(BrowserNavigation, APendingAnswerFollowsTheSettingsWhenLeft)
{
    struct TCase {
        const char *Label;
        bool Auto2, Confirm1, Auto3, Confirm2;
        bool Answered;        // the record was accepted before the change
        std::deque<bool> Say; // the person's answers to the questions asked
        bool Accepted;        // the change was accepted
        int Questions;
    };
    const TCase cases[] = {
        {"given, Auto2 on", true, false, true, true, false, {}, true, 0},
        {"given, Auto2 off: lost", false, false, true, true, false, {}, false, 0},
        {"given, asked, Yes", true, true, true, true, false, {true}, true, 1},
        {"given, asked, No: lost", true, true, true, true, false, {false}, false, 1},
        {"changed, asked, Yes", true, false, true, true, true, {true}, true, 1},
        {"changed, asked, No", true, false, true, true, true, {false}, false, 1},
        {"changed, Auto3 off", true, false, false, true, true, {}, false, 0},
        {"changed, not asked", true, false, true, false, true, {}, true, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        // With Testing_Auto1 on, accepting the first answer would already move to the next
        // position, and the change below would be made on the wrong question.
        AppSettings.Testing_Auto1 = false;
        AppSettings.Testing_Auto2 = c.Auto2;
        AppSettings.Testing_Confirm1 = c.Confirm1;
        AppSettings.Testing_Auto3 = c.Auto3;
        AppSettings.Testing_Confirm2 = c.Confirm2;
        Hooks.Events.clear();
        auto run = Start(KnowledgeTest(2));
        TTestBrowserEngine &e = run->E();
        // The accepted answer is row 2 and the later change row 1, so the three outcomes can be
        // told apart: 1 for the change taken, 2 for the old answer kept, -1 for nothing stored.
        if (c.Answered) {
            Choose(e, 2);
            e.actDefAnswerExecute();
            ASSERT_EQ(run->R(0).AnswerID, 2);
        }
        // Queued just before the change, so the reply goes to the question asked on leaving. The
        // cases that expect no question leave the queue empty.
        Hooks.Answers = c.Say;
        Choose(e, 1);
        e.actQuestionForwardExecute();
        EXPECT_EQ(e.Position(), 1);
        EXPECT_EQ(Hooks.Count("question"), c.Questions);
        // For "changed, asked, No" the record held 2, the new mark 1 is refused, and 2 must
        // remain. For "given, asked, No" there was nothing before, so AnswerID stays -1.
        EXPECT_EQ(run->R(0).AnswerID, c.Accepted ? 1 : (c.Answered ? 2 : -1));
        // Coming back shows the stored record, not the lost marks.
        e.actQuestionBackExecute();
        // indexOf gives -1 when no row is marked, the same value an unanswered record has, so one
        // expression describes both the record and the rows.
        EXPECT_EQ(RowMarks(e).indexOf(QStringLiteral("Выбран")), c.Accepted ? 1 : (c.Answered ? 2 : -1));
    }
}

// Next is refused for two different reasons: first nothing is given, then a mark is given but not
// accepted. Only after Submit does it move on.
TEST_F(BrowserNavigation, WithoutAWayBackNextWantsTheAnswerAcceptedAndStopsAtTheEnd)
{
    AppSettings.Testing_Auto1 = false;
    // With Testing_Auto2 off, Next does not accept the pending mark by itself, so the second
    // attempt has to stop with kMustConfirm.
    AppSettings.Testing_Auto2 = false;
    auto run = Start(KnowledgeTest(2, R"(,"BackActionDisabled":true)"));
    TTestBrowserEngine &e = run->E();
    ASSERT_FALSE(e.Action(TBrowserAction::QuestionBack).Enabled);
    e.actQuestionForwardExecute();
    EXPECT_EQ(e.Position(), 0);
    Choose(e, 0);
    e.actQuestionForwardExecute();
    EXPECT_EQ(e.Position(), 0);
    e.actDefAnswerExecute();
    e.actQuestionForwardExecute();
    EXPECT_EQ(e.Position(), 1);
    Choose(e, 0);
    // Both answered: Submit asks whether to finish, No keeps the window.
    Hooks.Answers = {false};
    e.actDefAnswerExecute();
    // This Next produces the information box, the last entry in the list below. The question
    // before it came from Submit and was answered No.
    e.actQuestionForwardExecute();
    EXPECT_EQ(e.Position(), 1) << "the last position of a knowledge test without a way back stays";
    EXPECT_EQ(Boxes(), (QStringList{"warning: " + kMustAnswer, "warning: " + kMustConfirm,
                                    "question: Вы ответили на все вопросы теста.\rЗавершить сеанс тестирования?",
                                    "information: " + kFinished}));
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open);
    // No timer was switched and no close was asked for, so after the No the person can go on
    // working in the same window.
    EXPECT_TRUE(Window.Calls.isEmpty()) << Window.Calls.join('|').toStdString();
}

// The first Submit leaves a question open and just moves on. The second finds everything answered
// and asks whether to finish.
TEST_F(BrowserNavigation, SubmitWithEverythingAnsweredAsksAndYesCompletes)
{
    auto run = Start(KnowledgeTest(2));
    TTestBrowserEngine &e = run->E();
    Choose(e, 0);
    e.actDefAnswerExecute();
    EXPECT_EQ(e.Position(), 1) << "Testing_Auto1: on to the next position";
    EXPECT_EQ(Hooks.Count("question"), 0);
    Choose(e, 1);
    // No reply is queued here, so the test relies on the recorder answering Yes when its queue is
    // empty.
    e.actDefAnswerExecute();
    EXPECT_EQ(Hooks.Count("question"), 1);
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Completed);
    // The whole list is compared, so the order counts: both timers stop before the window is told
    // to close, and it is told only once.
    EXPECT_EQ(Window.Calls, (QStringList{"question off", "session off", "close ok"}));
}

// In a resumed session Submit does not offer to finish even when the last open question has been
// answered. It stays open until Done is pressed.
TEST_F(BrowserNavigation, AResumedSessionEndsOnlyByDone)
{
    // The stored account needs a record for each question of the test. Both are unanswered, so the
    // session starts at position 0.
    TSessionAccount stored;
    for (int k = 0; k < 2; ++k)
        stored.UserAnswers->Add()->QuestionType = 1;
    auto run = Start(KnowledgeTest(2), true, &stored);
    TTestBrowserEngine &e = run->E();
    Choose(e, 0);
    e.actDefAnswerExecute();
    Choose(e, 0);
    e.actDefAnswerExecute();
    EXPECT_EQ(e.FirstUnansweredQuestion(), -1);
    EXPECT_EQ(Hooks.Count("question"), 0);
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open);
    e.btnOKClick();
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Completed);
}

// ---------------------------------------------------------------------------------------
// Done, Esc, Cancel, keys

TEST_F(BrowserNavigation, DoneShowsThePositionOfTheFirstUnansweredRecord)
{
    // Done looks for the first open record by its index, not by its place on the screen. The two
    // orders differ only when the questions are shuffled, so both are run.
    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "shuffled" : "in test order");
        TScriptedRandom random;
        // These numbers make the presentation order 2, 0, 3, 1: position 0 shows record 2 and
        // position 3 shows record 1.
        random.Ints = {2, 0, 3, 1};
        Hooks.Events.clear();
        AppSettings.Testing_Auto1 = false;
        auto run = Start(KnowledgeTest(4, shuffled ? R"(,"ShuffleQuestions":true)" : ""));
        TTestBrowserEngine &e = run->E();
        // Positions 0 and 1 answered: records 0 and 1 in test order, 2 and 0 shuffled.
        for (int p = 0; p < 2; ++p) {
            e.GoToQuestion(p);
            Choose(e, 0);
            e.actDefAnswerExecute();
        }
        // Back to an answered position, so that the jump made by Done can be seen.
        e.GoToQuestion(0);
        e.btnOKClick();
        EXPECT_EQ(Boxes(), QStringList{"warning: " + kAnswerAll});
        // Shuffled, records 2 and 0 are answered and 1 and 3 are open. Record 1 is the lower
        // index, so Done goes to position 3, although position 2 (record 3) is open as well and
        // comes earlier on the screen.
        const int first = shuffled ? 1 : 2;
        EXPECT_EQ(e.FirstUnansweredQuestion(), first);
        EXPECT_EQ(e.PresentedIndex(e.Position()), first);
        EXPECT_EQ(e.Position(), shuffled ? 3 : 2);
        EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open);
        // The answer given there and Done: accepted on the way, then the next open one.
        Choose(e, 0);
        // This Done stores the pending answer and then moves to the last open record, which is
        // record 3 in both orders. That is why the next Choose needs no GoToQuestion.
        e.btnOKClick();
        EXPECT_TRUE(run->R(first).IsChoosen);
        Choose(e, 0);
        e.btnOKClick();
        EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Completed);
        EXPECT_EQ(Hooks.Count("question"), 0) << "Done asks nothing";
    }
}

// Esc, Shift+Esc and Cancel must behave alike, so each setting is run with all three.
TEST_F(BrowserNavigation, EscAndCancelAskAsTheSettingSays)
{
    struct TCase {
        const char *Label;
        bool Confirm;
        std::deque<bool> Say;
        bool Closed;
        QStringList Calls;
    };
    const TCase cases[] = {
        {"no confirmation", false, {}, true, {"question off", "session off", "close cancel"}},
        {"confirmed", true, {true}, true, {"question off", "session off", "close cancel"}},
        {"No: both timers again", true, {false}, false, {"question off", "session off", "question on", "session on"}},
    };
    for (const TCase &c : cases) {
        for (const int how : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << c.Label << ", " << (how == 0 ? "Esc" : how == 1 ? "Shift+Esc" : "Cancel"));
            AppSettings.Testing_Confirm3 = c.Confirm;
            Hooks.Events.clear();
            Hooks.Answers = c.Say;
            auto run = Start(KnowledgeTest(2));
            TTestBrowserEngine &e = run->E();
            // The button handler returns nothing, while FormKeyDown must also report that it has
            // used the key.
            if (how == 2)
                e.btnCancelClick();
            else
                EXPECT_TRUE(e.FormKeyDown(Qt::Key_Escape, how == 1 ? Qt::ShiftModifier : Qt::NoModifier));
            EXPECT_EQ(Hooks.Count("question"), c.Confirm ? 1 : 0);
            if (c.Confirm)
                EXPECT_EQ(Hooks.Texts("question").first(), kInterrupt);
            // Both timers are switched off in every case. After No they are switched on again, in
            // the same order, and the window gets no close call.
            EXPECT_EQ(Window.Calls, c.Calls);
            EXPECT_EQ(e.Ended(), c.Closed ? TTestBrowserEngine::TSessionEnd::Interrupted : TTestBrowserEngine::TSessionEnd::Open);
            // Asks the engine for its own view of the timers, which must agree with what it told
            // the window.
            EXPECT_EQ(e.TimerActive(TBrowserTimer::Question), !c.Closed);
            EXPECT_EQ(e.TimerActive(TBrowserTimer::Session), !c.Closed);
        }
    }
}

// FormKeyDown returns true only when it has acted. With false, the key is left to the control that
// has the focus.
TEST_F(BrowserNavigation, KeysActOnlyWhenTheirActionIsEnabled)
{
    AppSettings.Testing_Auto1 = false;
    auto run = Start(KnowledgeTest(3, R"(,"BackActionDisabled":true)"));
    TTestBrowserEngine &e = run->E();
    // Previous is off here, Submit off until something is given.
    EXPECT_FALSE(e.FormKeyDown(Qt::Key_Left, Qt::ControlModifier));
    EXPECT_FALSE(e.FormKeyDown(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(run->Saved.size(), 0u);
    Choose(e, 0);
    EXPECT_FALSE(e.FormKeyDown(Qt::Key_Return, Qt::NoModifier)) << "without Ctrl the key belongs to the control";
    // Enter on the number pad comes as Key_Enter with KeypadModifier added, so comparing the
    // modifiers with Ctrl alone would miss it.
    EXPECT_TRUE(e.FormKeyDown(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier));
    EXPECT_EQ(run->Saved.size(), 1u);
    // This session has no way back, so Next works here only because the answer was accepted one
    // step before.
    EXPECT_TRUE(e.FormKeyDown(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(e.Position(), 1);
    EXPECT_FALSE(e.FormKeyDown(Qt::Key_Right, Qt::NoModifier));
    EXPECT_EQ(e.Position(), 1);

    // The same Ctrl+Left that did nothing above works once going back is allowed, and wraps from
    // position 0 to position 2.
    auto free = Start(KnowledgeTest(3));
    EXPECT_TRUE(free->E().FormKeyDown(Qt::Key_Left, Qt::ControlModifier));
    EXPECT_EQ(free->E().Position(), 2);
}

// ---------------------------------------------------------------------------------------
// Rule branching

// Four single-choice questions; question 0 right goes to question 2, wrong ends.
QByteArray RulePath()
{
    // The targets are not question indexes: RightTarget 4 leads to the question at index 2, and
    // WrongTarget 1 ends the session. The two literals are joined into one string, which begins
    // with the comma that extra needs.
    return KnowledgeTest(4, R"(,"BranchingOn":true,"BranchingKind":0,)"
                            R"("BranchingRules":[{"QuestionIndex":0,"RightTarget":4,"WrongTarget":1}])");
}

// The path is 0, 2, 3. Row 0 is the right answer of each question, so the rule leads from 0 to 2.
// Question 2 has no rule and is followed by 3, after which nothing comes.
TEST_F(BrowserNavigation, ARuleBranchingPathEndsBySubmitWithoutAQuestion)
{
    auto run = Start(RulePath());
    TTestBrowserEngine &e = run->E();
    EXPECT_FALSE(e.Action(TBrowserAction::QuestionBack).Enabled);
    Choose(e, 0);
    e.actDefAnswerExecute();
    EXPECT_EQ(e.Position(), 2) << "the rule's target";
    e.actQuestionForwardExecute();
    EXPECT_EQ(Boxes(), QStringList{"warning: " + kMustAnswer}) << "no way back: answered first";
    // A wrong answer, but only question 0 has a rule, so the path goes on to question 3 all the
    // same.
    Choose(e, 1);
    e.actDefAnswerExecute();
    EXPECT_EQ(e.Position(), 3);
    Choose(e, 1);
    e.actDefAnswerExecute();
    // -1 means that the path has no further question. Submit then completes the session at once
    // instead of asking.
    EXPECT_EQ(e.NextBranchIndex(), -1);
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Completed);
    EXPECT_EQ(Hooks.Count("question"), 0);
    EXPECT_EQ(e.QuestionOrder(), QStringLiteral("0;2;3"));
    EXPECT_FALSE(run->R(1).IsChoosen) << "question 1 was never on the path";
}

// Which questions need an answer depends on the answers already given, so Done has to work out the
// path again after accepting the pending one.
TEST_F(BrowserNavigation, UnderRuleBranchingDoneLooksAtThePathOnly)
{
    AppSettings.Testing_Auto1 = false;
    auto run = Start(RulePath());
    TTestBrowserEngine &e = run->E();
    Choose(e, 0);
    e.actDefAnswerExecute();
    e.actQuestionForwardExecute();
    ASSERT_EQ(e.Position(), 2);
    // Question 2 is on the path and open: Done stays there.
    e.btnOKClick();
    EXPECT_EQ(Boxes(), QStringList{"warning: " + kAnswerAll});
    EXPECT_EQ(e.Position(), 2);
    // Done first accepts this mark, and only then does question 3 become the next one on the path.
    // Looking for open questions before accepting would miss it.
    Choose(e, 1);
    e.btnOKClick();
    // Question 3 is now on the path (the next one) and open.
    EXPECT_EQ(e.Position(), 3);
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open);
    Choose(e, 1);
    e.btnOKClick();
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Completed) << "question 1 off the path needs no answer";
}

// ---------------------------------------------------------------------------------------
// Kinds 12 to 16

TEST_F(BrowserNavigation, PagesWithoutAnAnswerFormAreAcceptedWhenLeft)
{
    // 0 a text page, 1 a choice, 2 a drawing, 3 a page with a 10 s limit; no way back.
    auto run = Start(KnowledgeTest(4, R"(,"BackActionDisabled":true)", {{0, 13}, {2, 12}, {3, 16}}, {{3, 10}}));
    TTestBrowserEngine &e = run->E();
    // The acceptance has to come from leaving the page. If showing it were enough, a session
    // closed at once would already count the page as done.
    EXPECT_FALSE(run->R(0).IsChoosen) << "being shown is not an answer";
    e.actQuestionForwardExecute();
    EXPECT_TRUE(run->R(0).IsChoosen);
    EXPECT_EQ(e.Position(), 1) << "accepted before Next asks for an answer";
    ASSERT_EQ(run->Saved.size(), 1u);
    EXPECT_TRUE(run->Saved[0]->UserAnswers->Items(0)->IsChoosen);
    // The choice: Done accepts it on the way and finds the drawing open.
    Choose(e, 0);
    // The mark on question 1 is stored first, so the search for open questions goes past it to
    // question 2.
    e.btnOKClick();
    EXPECT_EQ(Boxes(), QStringList{"warning: " + kAnswerAll});
    EXPECT_EQ(e.Position(), 2);
    // The drawing: Done accepts it, and finds the timed page open.
    e.btnOKClick();
    EXPECT_TRUE(run->R(2).IsChoosen);
    EXPECT_EQ(e.Position(), 3);
    // The timed page runs out: accepted, and the session can end.
    for (int tick = 0; tick < 50; ++tick)
        e.QuestionTimerTimer();
    // Fifty ticks of 0.2 seconds use up the 10 seconds. The time-out both marks the page as timed
    // out and accepts it, so Done no longer finds it open.
    EXPECT_TRUE(run->R(3).IsTimeOut);
    EXPECT_TRUE(run->R(3).IsChoosen);
    // One save for each of the four pages, whether it was left by Next, by Done or by the
    // time-out.
    EXPECT_EQ(run->Saved.size(), 4u);
    e.btnOKClick();
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Completed);
}

// ---------------------------------------------------------------------------------------
// The question timer

TEST_F(BrowserNavigation, ATenSecondLimitWarnsAtTick26AndRunsOutAtTick50)
{
    auto run = Start(KnowledgeTest(3, R"(,"BackActionDisabled":true)", {}, {{0, 10}}));
    TTestBrowserEngine &e = run->E();
    EXPECT_EQ(e.Labels().QuestionLeft, SecondsToText(10));
    int warnedAt = 0, timedOutAt = 0;
    // The loop has to stop at the time-out. The engine then moves to question 1, and further ticks
    // would be added to that question's time and spoil the 200 seconds checked below.
    for (int tick = 1; tick <= 60 && !timedOutAt; ++tick) {
        // Counted before each tick, so the checks below see only the sounds of that tick: one for
        // the warning and two for the time-out, three in all.
        const int beeps = int(Sounds.Calls.size());
        e.QuestionTimerTimer();
        if (!warnedAt && e.Messages().contains(kFiveSeconds)) {
            warnedAt = tick;
            EXPECT_EQ(Sounds.Calls.size(), size_t(beeps + 1)) << "one beep with the warning";
        }
        if (run->R(0).IsTimeOut) {
            timedOutAt = tick;
            EXPECT_EQ(Sounds.Calls.size(), size_t(beeps + 2)) << "two beeps at the time-out";
        }
        if (tick == 25)
            EXPECT_EQ(e.Labels().QuestionLeft, SecondsToText(5));
    }
    // A tick is 0.2 seconds. At tick 25 exactly 5 seconds are left and there is no warning yet; it
    // comes with the next tick, once less than 5 seconds remain.
    EXPECT_EQ(warnedAt, 26);
    EXPECT_EQ(timedOutAt, 50);
    EXPECT_EQ(e.Messages().count(kFiveSeconds), 1);
    // 49 ticks of 0.2 seconds. The fiftieth ends the question and is not added to the time spent.
    EXPECT_DOUBLE_EQ(run->R(0).AnswerTime, 9.8);
    EXPECT_EQ(Boxes(), QStringList{"warning: " + kQuestionTimeOut});
    // Nobody is stuck on it without a way back: accepted with nothing, and Next ran.
    EXPECT_TRUE(run->R(0).IsChoosen);
    // IsChoosen together with AnswerID -1 is how a question accepted without an answer looks. It
    // no longer counts as open.
    EXPECT_EQ(run->R(0).AnswerID, -1);
    EXPECT_EQ(run->Saved.size(), 1u);
    EXPECT_EQ(e.Position(), 1);
    // The next question has no limit: "не ограничено", counting, never running out.
    EXPECT_EQ(e.Labels().QuestionLeft, QStringLiteral("не ограничено"));
    // 1000 ticks of 0.2 seconds make 200 seconds, all of them on question 1.
    for (int tick = 0; tick < 1000; ++tick)
        e.QuestionTimerTimer();
    EXPECT_DOUBLE_EQ(run->R(1).AnswerTime, 200.0);
    EXPECT_EQ(e.Labels().QuestionElapsed, SecondsToText(200));
    EXPECT_EQ(e.Labels().QuestionLeft, QStringLiteral("не ограничено"));
    EXPECT_FALSE(run->R(1).IsTimeOut);
    EXPECT_EQ(Sounds.Calls, (QStringList{"beep", "beep", "beep"}));
}

// A way back exists here, so the person can return to the question and look at it, but not change
// it.
TEST_F(BrowserNavigation, ATimedOutQuestionStaysReadOnly)
{
    auto run = Start(KnowledgeTest(2, QByteArray(), {}, {{0, 2}}));
    TTestBrowserEngine &e = run->E();
    Choose(e, 2); // given, not accepted: the time-out commits it
    // Two seconds are ten ticks. The last one accepts the pending mark and moves to position 1.
    for (int tick = 0; tick < 10; ++tick)
        e.QuestionTimerTimer();
    ASSERT_TRUE(run->R(0).IsTimeOut);
    EXPECT_EQ(run->R(0).AnswerID, 2);
    EXPECT_EQ(e.Position(), 1);
    e.GoToQuestion(0);
    EXPECT_FALSE(e.ChoicePanelEnabled());
    EXPECT_FALSE(e.Action(TBrowserAction::DefAnswer).Enabled);
    EXPECT_EQ(e.Labels().QuestionLeft, QStringLiteral("время вышло"));
    const double spent = run->R(0).AnswerTime;
    e.QuestionTimerTimer();
    EXPECT_EQ(run->R(0).AnswerTime, spent) << "its timer does nothing";
    // The handlers are called directly, past the disabled panel, so the engine itself must refuse
    // the mark and not rely on the controls being off.
    e.AnswerListSelectItem(0);
    e.actKeyOneExecute();
    EXPECT_FALSE(e.AnswerDirty());
    EXPECT_FALSE(e.Action(TBrowserAction::DefAnswer).Enabled);
}

// ---------------------------------------------------------------------------------------
// The session timer

TEST_F(BrowserNavigation, TheDeadlineCompletesOrInterrupts)
{
    struct TCase {
        const char *Label;
        int Answered; // positions answered of 3 (the last one given, not accepted)
        bool Completed;
    };
    const TCase cases[] = {{"all answered", 3, true}, {"one open", 2, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        Hooks.Events.clear();
        Sounds.Calls.clear();
        AppSettings.Testing_Auto1 = false;
        // The limit is ten minutes, so the steps below are measured against 600 seconds.
        auto run = Start(KnowledgeTest(3, R"(,"HasTimeLimit":true,"TimeLimit":"00:10:00")"));
        TTestBrowserEngine &e = run->E();
        for (int p = 0; p < c.Answered; ++p) {
            e.GoToQuestion(p);
            Choose(e, 0);
            // The last of the answered positions keeps its mark pending, so the deadline has to
            // accept it before it judges whether everything is answered.
            if (p + 1 < c.Answered)
                e.actDefAnswerExecute();
        }
        Later(60);
        e.TestTimerTimer();
        EXPECT_EQ(e.Labels().SessionLeft, SecondsToText(540));
        // The elapsed label runs one second ahead: 61 after 60 seconds, while the remaining time
        // is an exact 540.
        EXPECT_EQ(e.Labels().SessionElapsed, SecondsToText(61));
        // Now at 599.5 seconds, the last half second before the limit. The session must end at
        // exactly 600, not after it.
        Later(539.5);
        e.TestTimerTimer();
        EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open);
        Later(0.5);
        e.TestTimerTimer();
        EXPECT_TRUE(e.TimeOver());
        EXPECT_EQ(e.Ended(), c.Completed ? TTestBrowserEngine::TSessionEnd::Completed : TTestBrowserEngine::TSessionEnd::Interrupted);
        ASSERT_EQ(Hooks.Texts("warning").size(), 1);
        EXPECT_EQ(Hooks.Texts("warning").first(),
                  kDeadlineHead
                      + (c.Completed ? QStringLiteral("Вы успели ответить на все вопросы теста.\rСеанс тестирования успешно завершен.")
                                     : QStringLiteral("Вы НЕ успели полностью ответить на все вопросы теста.\rСеанс тестирования "
                                                      "будет принудительно прерван.")));
        EXPECT_EQ(Hooks.Count("question"), 0) << "no confirmation of the interruption";
        EXPECT_EQ(Sounds.Calls.size(), c.Completed ? 1u : 2u);
        EXPECT_EQ(Window.Calls, (QStringList{"question off", "session off", c.Completed ? "close ok" : "close cancel"}));
        // The index is that of the pending answer. It is kept in the interrupted case too, where
        // another question stays open.
        EXPECT_EQ(run->R(c.Answered - 1).IsChoosen, true) << "the answer given at the deadline counts";
        // Nothing ticks any more.
        e.TestTimerTimer();
        e.QuestionTimerTimer();
        EXPECT_EQ(Hooks.Texts("warning").size(), 1);
    }
}

// The engine compares each reading with the latest one it has accepted. A reading from the past
// must not replace that one, or the second tick after the change would already be quiet.
TEST_F(BrowserNavigation, AClockTurnedBackWarnsOnEveryTickUntilPassed)
{
    auto run = Start(KnowledgeTest(2, R"(,"HasTimeLimit":true,"TimeLimit":"00:20:00")"));
    TTestBrowserEngine &e = run->E();
    const TDateTime deadline = e.Deadline();
    Later(10);
    e.TestTimerTimer();
    EXPECT_TRUE(Boxes().isEmpty());
    // The accepted reading is at 10 seconds. The clock is now at -110, and the three ticks below
    // come at -109.5, -109 and -108.5, all behind it.
    Later(-120);
    for (int tick = 0; tick < 3; ++tick) {
        Later(0.5);
        e.TestTimerTimer();
    }
    EXPECT_EQ(Hooks.Count("warning"), 3);
    EXPECT_TRUE(Hooks.Texts("warning").first().startsWith(kClockBackHead));
    // Three ticks with four beeps each.
    EXPECT_EQ(Sounds.Calls.size(), 12u) << "two beeps before and two after each box";
    EXPECT_EQ(Window.Calls.mid(0, 2), (QStringList{"session off", "session on"})) << "only the session timer waits";
    EXPECT_TRUE(e.TimerActive(TBrowserTimer::Session));
    EXPECT_EQ(e.Deadline(), deadline) << "the deadline is not moved";
    // Brings the clock to 11.5 seconds, past the accepted reading of 10, so the warnings stop by
    // themselves.
    Later(120);
    e.TestTimerTimer();
    EXPECT_EQ(Hooks.Count("warning"), 3) << "passed the last reading: quiet again";
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open);
}

// Both clocks are set, and only the local one jumps. The limit and the check for a clock turned
// back must follow the UTC reading.
TEST_F(BrowserNavigation, DaylightSavingNeitherWarnsNorMovesTheDeadline)
{
    // A local time three hours ahead of UTC. Once this value is set, Later moves both clocks
    // together.
    ClockAt.UtcNowValue = TDateTime(ClockAt.NowValue.Value - 3.0 / 24);
    auto run = Start(KnowledgeTest(2, R"(,"HasTimeLimit":true,"TimeLimit":"00:20:00")"));
    TTestBrowserEngine &e = run->E();
    Later(60);
    e.TestTimerTimer();
    // The local clock goes back an hour, the UTC one on by half a second.
    ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value - 1.0 / 24);
    Later(0.5);
    e.TestTimerTimer();
    EXPECT_TRUE(Boxes().isEmpty());
    // 1200 - 60.5 leaves 1139.5, shown as 1139. Half a second later exactly 1139 are left, so the
    // label is the same in both checks.
    EXPECT_EQ(e.Labels().SessionLeft, SecondsToText(1139));
    // ... and forward two hours: the deadline is still 20 minutes of real time away.
    ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value + 2.0 / 24);
    Later(0.5);
    e.TestTimerTimer();
    // The local clock is now an hour ahead of where it would be, well past the 20 minutes.
    // Measured by local time, the session would have ended here.
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open);
    EXPECT_EQ(e.Labels().SessionLeft, SecondsToText(1139));
    EXPECT_EQ(e.Labels().SessionElapsed, SecondsToText(62));
}

// A jump forward cannot be told from time that has really passed, so the session ends at the next
// tick. Nothing was answered, so it counts as interrupted.
TEST_F(BrowserNavigation, AClockSetForwardPastTheDeadlineEndsTheSession)
{
    auto run = Start(KnowledgeTest(2, R"(,"HasTimeLimit":true,"TimeLimit":"00:20:00")"));
    TTestBrowserEngine &e = run->E();
    Later(2 * 3600);
    e.TestTimerTimer();
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Interrupted);
    EXPECT_TRUE(Hooks.Texts("warning").value(0).startsWith(kDeadlineHead));
}

TEST_F(BrowserNavigation, WithoutALimitTheSessionLabelSaysNotLimited)
{
    auto run = Start(KnowledgeTest(2));
    TTestBrowserEngine &e = run->E();
    Later(3600);
    e.TestTimerTimer();
    EXPECT_EQ(e.Labels().SessionLeft, QStringLiteral("не ограничено"));
    EXPECT_EQ(e.Labels().SessionElapsed, SecondsToText(3601));
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open);
}

// ---------------------------------------------------------------------------------------
// Ticks while a box is open

TEST_F(BrowserNavigation, ATimeOutAndTheDeadlineWaitBehindAnOpenBox)
{
    auto run = Start(KnowledgeTest(2, R"(,"BackActionDisabled":true,"HasTimeLimit":true,"TimeLimit":"00:01:00")", {},
                                   {{0, 10}}));
    TTestBrowserEngine &e = run->E();
    // 45 ticks are 9 seconds of the 10, so the time-out is due within the next five ticks, which
    // fall inside the box opened below.
    for (int tick = 0; tick < 45; ++tick)
        e.QuestionTimerTimer();
    // Next without an answer opens its warning; the timers tick while it is open.
    int boxesInside = -1;
    // The hook is called for the later boxes as well, including those of the time-out and the
    // deadline. The flag keeps the nested ticks to the first box.
    bool ticked = false;
    Hooks.OnBox = [&](const TUiHooksRecorder::TEvent &) {
        if (ticked)
            return;
        ticked = true;
        for (int tick = 0; tick < 20; ++tick)
            e.QuestionTimerTimer();
        // Well past the one-minute limit, so both the question and the session are overdue while
        // the box is still open.
        Later(120);
        e.TestTimerTimer();
        boxesInside = int(Boxes().size());
        EXPECT_FALSE(run->R(0).IsTimeOut) << "no time-out inside the box";
        EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open) << "no deadline inside the box";
    };
    e.actQuestionForwardExecute();
    // Only the warning that was already open. A time-out or a deadline acting inside it would have
    // put a second box on top.
    EXPECT_EQ(boxesInside, 1);
    EXPECT_TRUE(e.Messages().contains(kFiveSeconds)) << "the ticks still counted";
    // 9.0 seconds before the box and 9.8 after it: the ticks inside were counted up to one tick
    // short of the limit and then held there. The first tick after the box can therefore run the
    // question out at once.
    EXPECT_DOUBLE_EQ(run->R(0).AnswerTime, 9.8);
    // The box closed: the next ticks act.
    e.QuestionTimerTimer();
    EXPECT_TRUE(run->R(0).IsTimeOut);
    EXPECT_EQ(e.Position(), 1);
    // The time-out came first and moved to question 1. The deadline acts only on a tick of its own
    // timer, with question 1 still open, so the session is interrupted.
    e.TestTimerTimer();
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Interrupted);
    EXPECT_EQ(Boxes(), (QStringList{"warning: " + kMustAnswer, "warning: " + kQuestionTimeOut,
                                    "warning: " + Hooks.Texts("warning").last()}));
    EXPECT_TRUE(Hooks.Texts("warning").last().startsWith(kDeadlineHead));
}

// A time-out opens its box in the middle of its work, before the move to the next question. A
// deadline acting at that moment would end the session under it.
TEST_F(BrowserNavigation, TheDeadlineWaitsForTheTimeOutBox)
{
    auto run = Start(KnowledgeTest(2, R"(,"HasTimeLimit":true,"TimeLimit":"00:01:00")", {}, {{0, 2}}));
    TTestBrowserEngine &e = run->E();
    Hooks.OnBox = [&](const TUiHooksRecorder::TEvent &box) {
        // Only the time-out's own box is of interest. The deadline's box, shown at the end of the
        // test, must not start the clock and the ticks again.
        if (box.Text != kQuestionTimeOut)
            return;
        Later(120);
        e.TestTimerTimer();
        EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Open);
    };
    for (int tick = 0; tick < 10; ++tick)
        e.QuestionTimerTimer();
    EXPECT_EQ(e.Position(), 1) << "the time-out finished its step";
    Hooks.OnBox = nullptr;
    // The deadline passed while the box was open and was not lost: the next tick of the session
    // timer acts on it.
    e.TestTimerTimer();
    EXPECT_EQ(e.Ended(), TTestBrowserEngine::TSessionEnd::Interrupted);
}

// ---------------------------------------------------------------------------------------
// Duration and resuming

TEST_F(BrowserNavigation, SessionDurationIsTheStartPlusThisRun)
{
    struct TCase {
        const char *Label;
        int Completeness;
        int AfterFirst, AfterSecond, AtEnd;
    };
    // The run's time is added to the stored 100 seconds and the fraction dropped: 7.4 gives 107,
    // 12.4 gives 112 and 20 gives 120. An account that is already complete keeps its 100 however
    // long it is open.
    const TCase cases[] = {{"resumed, open", 0, 107, 112, 120}, {"resumed, completed", 100, 100, 100, 100}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        TSessionAccount stored;
        stored.SessionDuration = 100;
        stored.SessionCompleteness = c.Completeness;
        for (int k = 0; k < 3; ++k)
            stored.UserAnswers->Add()->QuestionType = 1;
        auto run = Start(KnowledgeTest(3), true, &stored);
        TTestBrowserEngine &e = run->E();
        Later(7.4);
        Choose(e, 0);
        e.actDefAnswerExecute();
        Later(5);
        Choose(e, 1);
        e.actDefAnswerExecute();
        ASSERT_EQ(run->Saved.size(), 2u);
        EXPECT_EQ(run->Saved[0]->SessionDuration, c.AfterFirst);
        EXPECT_EQ(run->Saved[1]->SessionDuration, c.AfterSecond);
        Later(7.6);
        // Starts as a copy of the stored account, as a caller would hold it. FinishRun must write
        // 120 into it, not add this run to a figure that the saves have already raised.
        TSessionAccount caller;
        caller.Assign(&stored);
        e.FinishRun(caller);
        EXPECT_EQ(caller.SessionDuration, c.AtEnd) << "set, not added to the callbacks' figure";
    }
}

// Each save passes on a full copy of the account, so the last one alone must be enough to go on
// from, with answers, time and position.
TEST_F(BrowserNavigation, AnInterruptedSessionResumesFromTheLastCallbackCopy)
{
    AppSettings.Testing_Auto1 = false;
    auto first = Start(KnowledgeTest(4));
    TTestBrowserEngine &e = first->E();
    // Two different rows, so that answers swapped between the records after resuming would be
    // noticed.
    const int rows[] = {2, 1};
    for (int p = 0; p < 2; ++p) {
        e.GoToQuestion(p);
        Later(10);
        Choose(e, rows[p]);
        e.actDefAnswerExecute();
        ASSERT_EQ(first->Saved.size(), size_t(p + 1));
        EXPECT_TRUE(first->Saved.back()->IsEqual(&e.Account())) << "the callback's copy is the account";
    }
    // The program dies here: what is left is the last copy.
    const TSessionAccount &stored = *first->Saved.back();
    // Ten seconds before each of the two answers. The reference points into the saves of the first
    // run, which therefore has to stay alive while the second is built from it.
    EXPECT_EQ(stored.SessionDuration, 20);
    // The gap between the two runs must not count towards the session's duration.
    Later(1000);
    auto again = Start(KnowledgeTest(4), true, &stored);
    TTestBrowserEngine &r = again->E();
    EXPECT_EQ(r.Position(), 2) << "the first open position";
    EXPECT_EQ(again->R(0).AnswerID, 2);
    EXPECT_EQ(again->R(1).AnswerID, 1);
    r.GoToQuestion(1);
    // The stored answer is shown on the page as well, not just kept in the record.
    EXPECT_EQ(RowMarks(r).indexOf(QStringLiteral("Выбран")), 1);
    for (int p = 2; p < 4; ++p) {
        r.GoToQuestion(p);
        Later(3);
        Choose(r, 0);
        r.actDefAnswerExecute();
        EXPECT_TRUE(again->Saved.back()->IsEqual(&r.Account()));
    }
    // 20 seconds from the first run and twice 3 from the second. The 1000 in between are left out.
    EXPECT_EQ(again->Saved.back()->SessionDuration, 26);
    r.btnOKClick();
    EXPECT_EQ(r.Ended(), TTestBrowserEngine::TSessionEnd::Completed);
    // An empty account this time, so the duration and all four answers found in it can only have
    // come from FinishRun.
    TSessionAccount caller;
    r.FinishRun(caller);
    EXPECT_EQ(caller.SessionDuration, 26);
    EXPECT_EQ(caller.UserAnswers->Count(), 4);
}

} // namespace
