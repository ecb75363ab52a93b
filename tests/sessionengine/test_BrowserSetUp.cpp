// The session engine's set-up: where the testing options come from, the question order,
// the records, the shuffles, the Previous restrictions, the peers of a sociometric test,
// the deadline and the duration carried by a resumed session.

#include "foundation/NVDateTime.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UdmDB.h"
#include "testmodel/QVDef.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/support/TestDatabases.h"

#include <QTemporaryDir>

#include <cmath>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// A test of the kind given with `count` single-choice questions of three options each.
QByteArray ChoiceTest(int kind, int count, const QByteArray &extra = QByteArray())
{
    // The JSON is put together by hand. Every question points at the same shared answers through
    // "0;1;2", and its key names answer 0. The text in `extra` lands behind the closed Answers
    // array, so it must bring its own leading comma, as in ,"ShuffleQuestions":true.
    QByteArray questions;
    for (int i = 0; i < count; ++i) {
        if (i)
            questions += ",";
        questions += QByteArray(R"({"TextType":0,"Text":"Вопрос )") + QByteArray::number(i + 1)
                     + R"(","Kind":1,"AnswerList":"0;1;2","Key":{"KeyKind":1,"AnswerIndex":0}})";
    }
    return QByteArray(R"({"TestKind":)") + QByteArray::number(kind) + R"(,"TestQuestionCount":)" + QByteArray::number(count)
           + R"(,"TestName":"Проба","TID":"T-1","Questions":[)" + questions
           + R"(],"Answers":[{"TextType":0,"Text":"А"},{"TextType":0,"Text":"Б"},{"TextType":0,"Text":"В"}])" + extra
           + "}";
}

// gtest builds a new fixture object for each TEST_F, so the guard, the hook recorder and the
// scripted clock start afresh every time. Tests move time by assigning ClockAt.NowValue; the
// engine's start time, last tick and deadline are then compared with that value.
class BrowserSetUp : public ::testing::Test {
protected:
    TSettingsGuard Settings;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;
};

// ---------------------------------------------------------------------------------------

TEST_F(BrowserSetUp, OptionsComeFromTheScopeAndApplyToKnowledgeTestsOnly)
{
    // The test says yes where the settings say no, so the source shows in every answer.
    struct TCase {
        // Scope 1 is the one value that takes the options from AppSettings; 0 and 2 leave them
        // with the test.
        int Scope;
        int Kind;
        // True for kinds 3 and 4. For the other kinds an option reads as false, wherever it is set
        // to true.
        bool Applies;
        bool FromSettings;
    };
    // Three scopes times seven kinds give 21 combinations, so a kind or scope handled differently
    // from its neighbours shows up by its trace.
    std::vector<TCase> cases;
    for (int scope : {0, 1, 2})
        for (int kind : {0, 1, 2, 3, 4, 5, 6})
            cases.push_back({scope, kind, kind == 3 || kind == 4, scope == 1});
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "scope " << c.Scope << ", test kind " << c.Kind);
        AppSettings.edu_SystemSettingsScope = c.Scope;
        AppSettings.edu_AnswerRefusalEnabled = false;
        AppSettings.edu_TipsEnabled = true;
        AppSettings.edu_BackActionDisabled = true;
        AppSettings.edu_RightAnswerMessage = QStringLiteral("из настроек");
        // The fields are set on the test object before it is moved into the run; after the move
        // the pointer here no longer holds it.
        auto test = MakeTest(ChoiceTest(c.Kind, 2));
        test->AnswerRefusalEnabled = true;
        test->TipsEnabled = false;
        test->BackActionDisabled = false;
        test->RightAnswerMessage = QStringLiteral("из теста");
        TSessionRun run(std::move(test));
        run.E().SetUp();
        // For scope 0 and kind 3 the test's values hold: refusal on, tips off, Previous enabled.
        // For scope 1 and kind 3 all three turn round. For kind 5 the options are off under either
        // source, so Previous stays enabled.
        const bool refusal = c.Applies && !c.FromSettings;
        const bool tips = c.Applies && c.FromSettings;
        const bool backDisabled = c.Applies && c.FromSettings;
        EXPECT_EQ(run.E().OptionsApply(), c.Applies);
        EXPECT_EQ(run.E().GetOption(QStringLiteral("AnswerRefusalEnabled")), refusal);
        EXPECT_EQ(run.E().GetOption(QStringLiteral("TipsEnabled")), tips);
        EXPECT_EQ(run.E().GetOption(QStringLiteral("BackActionDisabled")), backDisabled);
        EXPECT_EQ(run.E().Action(TBrowserAction::AnswerRefuse).Visible, refusal);
        EXPECT_EQ(run.E().Action(TBrowserAction::TipsMenu).Visible, tips);
        EXPECT_EQ(run.E().Action(TBrowserAction::TipsMenu2).Visible, tips);
        EXPECT_EQ(run.E().Action(TBrowserAction::QuestionBack).Enabled, !backDisabled);
        // Texts follow the same source, whatever the kind of test.
        EXPECT_EQ(run.E().GetOptionText(QStringLiteral("RightAnswerMessage")),
                  c.FromSettings ? QStringLiteral("из настроек") : QStringLiteral("из теста"));
        // An unknown name is answered with false or an empty text, not with an error, so a
        // misspelt option name goes unnoticed at the call.
        EXPECT_FALSE(run.E().GetOption(QStringLiteral("NoSuchOption")));
        EXPECT_EQ(run.E().GetOptionText(QStringLiteral("NoSuchOption")), QString());
        // The tip factor is a knowledge-test matter.
        EXPECT_EQ(run.E().TipFactor(), c.Applies ? run.E().ScoreSystemInForce().pa_TipUsingPoints : 0.0);
    }
}

TEST_F(BrowserSetUp, ThePageComesFromTheGlobalSettingUnderAnyScopeButZero)
{
    // Scope 0 follows the test's own view, 1 and 2 follow the global one. Scope 2 thus differs
    // from the options, which it takes from the test. Global and own values are opposite in each
    // row, so reading the wrong one fails.
    struct {
        int Scope;
        int Global;
        int Own;
        int View;
    } const cases[] = {{0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {2, 0, 1, 0}};
    for (const auto &c : cases) {
        AppSettings.edu_SystemSettingsScope = c.Scope;
        AppSettings.TestSessionView = c.Global;
        auto test = MakeTest(ChoiceTest(3, 1));
        test->TestSessionView = std::uint8_t(c.Own);
        EXPECT_EQ(TTestBrowserEngine::SessionViewOf(*test), c.View) << c.Scope << " " << c.Global << " " << c.Own;
    }
    // Without a compact page the session shows the classic page.
    AppSettings.edu_SystemSettingsScope = 0;
    auto test = MakeTest(ChoiceTest(3, 1));
    test->TestSessionView = 1;
    TSessionRun run(std::move(test));
    // The constructed engine still reports the page the test asked for. SetUp makes the fallback
    // to 0, so code that reads View() earlier sees the wish and not the page in use.
    EXPECT_EQ(run.E().View(), 1);
    run.E().SetUp();
    EXPECT_EQ(run.E().View(), 0);
    EXPECT_FALSE(run.E().Action(TBrowserAction::DefAnswer).Enabled);
    EXPECT_EQ(run.E().Messages().value(0), QString()) << "the classic page starts with an empty line";
}

TEST_F(BrowserSetUp, AnEmptyOrderPresentsEveryQuestionInTestOrder)
{
    TSessionRun run(MakeTest(ChoiceTest(3, 4)));
    run.E().SetUp();
    // An empty order text stands for "all questions as they come", and it stays empty in the
    // account too. Code that reads the order must treat empty as the identity mapping and not as
    // zero questions.
    EXPECT_EQ(run.E().QuestionOrder(), QString());
    EXPECT_EQ(run.E().Account().RealUsedQuestions, QString());
    ASSERT_EQ(run.E().QuestionCount(), 4);
    ASSERT_EQ(run.E().Account().UserAnswers->Count(), 4);
    for (int p = 0; p < 4; ++p) {
        // With neither a selection nor a shuffle the three mappings agree: position, presented
        // record and question index are the same number. The two tests that follow pull them
        // apart.
        EXPECT_EQ(run.E().OrderedQuestionIndex(p), p);
        EXPECT_EQ(run.E().PresentedIndex(p), p);
        EXPECT_EQ(run.E().QuestionIndexAt(p), p);
        EXPECT_EQ(run.R(p).QuestionType, 1);
        // A value of -1 marks a question without a limit, in the limit and in the time left. Zero
        // would read as a limit already used up.
        EXPECT_EQ(run.R(p).TimeLimit, -1.0);
        EXPECT_EQ(run.R(p).TimeLeft, -1.0);
    }
    EXPECT_EQ(run.E().PresentationOrder(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(run.E().Labels().QuestionNo, QStringLiteral("Вопрос №1 из 4"));
    EXPECT_EQ(run.E().Labels().AssessmentName, QStringLiteral("Проба"));
    // Both timers run although nothing is limited here.
    EXPECT_TRUE(run.E().TimerActive(TBrowserTimer::Question));
    EXPECT_TRUE(run.E().TimerActive(TBrowserTimer::Session));
}

TEST_F(BrowserSetUp, ASelectedOrderMapsPositionsToItsQuestions)
{
    // Two of four questions drawn: the records follow the order, a time limit is carried.
    TScriptedRandom random;
    // The section draws two of its four questions, and the script answers 3 and then 1, which
    // gives the order "3;1". The source is not handed to the run, so it has to live in this scope
    // while SetUp draws.
    random.Ints = {3, 1};
    auto test = MakeTest(ChoiceTest(3, 4, R"(,"Sections":[{"Name":"Все","QuestionList":"0;1;2;3","UseAll":false,"DrawCount":2}])"));
    // The limit sits on question 1, which the order places second. Record 1 therefore carries the
    // 40 seconds, while record 0 belongs to question 3 and keeps -1.
    test->Questions->Items(1)->HasTimeLimit = true;
    test->Questions->Items(1)->TimeLimit = 40;
    TSessionRun run(std::move(test));
    run.E().SetUp();
    EXPECT_EQ(run.E().QuestionOrder(), QStringLiteral("3;1"));
    EXPECT_EQ(run.E().OrderCount(), 2);
    ASSERT_EQ(run.E().QuestionCount(), 2);
    // Records are counted by their place in the order, so an index into UserAnswers is not an
    // index into the test's questions once a selection was made.
    EXPECT_EQ(run.E().QuestionIndexAt(0), 3);
    EXPECT_EQ(run.E().QuestionIndexAt(1), 1);
    EXPECT_EQ(run.R(1).TimeLimit, 40.0);
    EXPECT_EQ(run.R(1).TimeLeft, 40.0);
    EXPECT_EQ(run.R(0).TimeLimit, -1.0);
}

TEST_F(BrowserSetUp, ShufflesDrawFromTheOneInjectedSource)
{
    // Questions: the values drawn, each kept when new, until all four are there.
    TScriptedRandom random;
    // Traced: 2 is kept, the second 2 is dropped as a repeat, 0 and 3 are kept, the second 0 is
    // dropped, 1 completes the set. The result is 2, 0, 3, 1 after six draws.
    random.Ints = {2, 2, 0, 3, 0, 1};
    auto test = MakeTest(ChoiceTest(3, 4, R"(,"ShuffleQuestions":true,"ShuffleAnswers":true)"));
    TSessionRun run(std::move(test));
    run.E().SetUp();
    EXPECT_EQ(run.E().PresentationOrder(), (std::vector<std::int32_t>{2, 0, 3, 1}));
    // The test does not set BackActionDisabled, so there is no list of restricted positions.
    EXPECT_TRUE(run.E().BackRestrictions().empty());
    // Position 0 shows record 2 (question 2), its choices drawn next: the script is spent
    // and the source keeps answering 0, so the values not drawn follow in order.
    EXPECT_EQ(run.E().QuestionIndexAt(0), 2);
    EXPECT_EQ(run.E().ChoiceOrder(), (std::vector<std::int32_t>{0, 1, 2}));
    // Ranges holds the bound asked for at each draw: 4 while questions are shuffled, 3 while
    // choices are.
    EXPECT_EQ(random.Ranges.front(), 4);
    EXPECT_EQ(random.Ranges.back(), 3) << "the choices are drawn from the same source";

    // With a fresh script the choices of the next question come in the drawn order.
    random.Ints = {1, 2, 0};
    // The choices of a question are drawn when the session moves to it and not all at once in
    // SetUp. That is why a script set after SetUp still decides this order.
    run.E().GoToQuestion(1);
    EXPECT_EQ(run.E().ChoiceOrder(), (std::vector<std::int32_t>{1, 2, 0}));
    // The order 1, 2, 0 read through the shared answers А, Б, В gives Б, В, А, which shows that
    // the rows on the page follow ChoiceOrder.
    EXPECT_EQ(RowCaptions(run.E()), (QStringList{QStringLiteral("Б"), QStringLiteral("В"), QStringLiteral("А")}));
}

TEST_F(BrowserSetUp, AResumedSessionNeverShuffles)
{
    TScriptedRandom random;
    // Used by a shuffle, this script would give the question order 2, 0, 3, 1 and the choices 2,
    // 1, 0. Both differ from the plain order, so a shuffle would be seen.
    random.Ints = {2, 0, 3, 1, 2, 1, 0};
    auto test = MakeTest(ChoiceTest(3, 4, R"(,"ShuffleQuestions":true,"ShuffleAnswers":true)"));
    // The stored account holds as many records as the test has questions, so SetUp has none to add
    // and the case is about order alone.
    TSessionAccount stored;
    for (int k = 0; k < 4; ++k)
        stored.UserAnswers->Add()->QuestionType = 1;
    TSessionRun run(std::move(test), true, &stored);
    run.E().SetUp();
    EXPECT_EQ(run.E().PresentationOrder(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(run.E().ChoiceOrder(), (std::vector<std::int32_t>{0, 1, 2}));
    // An empty list of ranges is stronger than the two orders above: the source was not asked even
    // once.
    EXPECT_TRUE(random.Ranges.empty());
}

TEST_F(BrowserSetUp, BackRestrictionsTakeTheNumbersOfTheList)
{
    // The list counts questions from 1 and the restrictions count positions from 0, so "2;x;5"
    // becomes {1, 4}. Parts that are no number, like x or an empty part, are left out without
    // spoiling the rest. Shuffled questions make the list void, since its numbers would no longer
    // name the same positions.
    struct {
        const char *List;
        bool Shuffled;
        std::vector<std::int32_t> Restrictions;
    } const cases[] = {
        {"2;x;5", false, {1, 4}},
        {"2;;5;", false, {1, 4}},
        {"", false, {}},
        {"2;x;5", true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.List);
        TScriptedRandom random;
        auto test = MakeTest(ChoiceTest(4, 6));
        // The option stays on in all four cases. An empty result therefore means Previous is
        // refused everywhere and not that it is free.
        test->BackActionDisabled = true;
        test->BackDisabledList = QString::fromLatin1(c.List);
        test->ShuffleQuestions = c.Shuffled;
        TSessionRun run(std::move(test));
        run.E().SetUp();
        EXPECT_EQ(run.E().BackRestrictions(), c.Restrictions);
        // Previous: refused where the list says, everywhere without a list.
        for (int p = 0; p < 6; ++p) {
            const bool listed = std::find(c.Restrictions.begin(), c.Restrictions.end(), p) != c.Restrictions.end();
            // For "2;x;5" positions 1 and 4 refuse and 0, 2, 3 and 5 allow. For the empty list and
            // for the shuffled test all six refuse.
            EXPECT_EQ(run.E().IsBackAllowedAt(p), !c.Restrictions.empty() && !listed) << p;
        }
    }
    // Without the option every position allows Previous and the list is not read.
    auto test = MakeTest(ChoiceTest(4, 6));
    // The same list as above, but the option is off, so position 1 allows Previous although the
    // list names question 2.
    test->BackDisabledList = QStringLiteral("2;x;5");
    TSessionRun run(std::move(test));
    run.E().SetUp();
    EXPECT_TRUE(run.E().BackRestrictions().empty());
    EXPECT_TRUE(run.E().IsBackAllowedAt(1));
}

// ---------------------------------------------------------------------------------------
// The deadline and the duration of a resumed session.

struct TDeadlineCase {
    const char *Label;
    bool Resume;
    // 100 marks a session that had been completed before it was opened again; its earlier time is
    // then not charged against the limit.
    std::int32_t Completeness;
    // Seconds, while the next field is in minutes.
    std::int32_t StoredDuration;
    double MinutesLeft;
    std::int32_t DurationAfterRun; // the caller's record after a run of 90 s
};

TEST_F(BrowserSetUp, TheDeadlineCountsWhatAResumedSessionUsedBefore)
{
    // The limit is 30 minutes. With 600 s, that is 10 minutes, already used, 20 remain, and a run
    // of 90 s brings the total to 690. A session completed before gets the full 30 minutes and
    // keeps its 600, so going through it again does not lengthen the recorded duration.
    const TDeadlineCase cases[] = {
        {"new session", false, 0, 0, 30, 90},
        {"resumed with 600 s used", true, 0, 600, 20, 690},
        {"resumed, completed before", true, 100, 600, 30, 600},
    };
    for (const TDeadlineCase &c : cases) {
        SCOPED_TRACE(c.Label);
        auto test = MakeTest(ChoiceTest(3, 2, R"(,"HasTimeLimit":true,"TimeLimit":"00:30:00")"));
        TSessionAccount stored;
        stored.SessionCompleteness = c.Completeness;
        stored.SessionDuration = c.StoredDuration;
        for (int k = 0; k < 2; ++k)
            stored.UserAnswers->Add()->QuestionType = 1;
        TSessionRun run(std::move(test), c.Resume, &stored);
        // The clock is set before SetUp because SetUp takes the start time, the deadline and the
        // last tick from it.
        ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 3, 10, 9, 0, 0);
        run.E().SetUp();
        // TDateTime counts in days, so the difference is multiplied by 24 and 60 to give minutes.
        // The comparison allows a small tolerance because fractions of a day are not exact in a
        // double.
        const double left = (run.E().Deadline().Value - ClockAt.NowValue.Value) * 24 * 60;
        EXPECT_NEAR(left, c.MinutesLeft, 1e-6);
        EXPECT_EQ(run.E().Account().SessionStarted, ClockAt.NowValue);
        EXPECT_EQ(run.E().Labels().SessionBegin, QStringLiteral("09:00:00"));
        EXPECT_EQ(run.E().LastTick(), ClockAt.NowValue);
        // 90 seconds as a fraction of a day, which has 86400 seconds.
        ClockAt.NowValue = TDateTime(ClockAt.NowValue.Value + 90.0 / 86400.0);
        // The caller's record starts as a copy of the stored one, so the duration it brings along
        // is the earlier total. FinishRun then writes the new total into it, or leaves it as it
        // was for a completed session.
        TSessionAccount caller;
        caller.Assign(&stored);
        run.E().FinishRun(caller);
        EXPECT_EQ(caller.SessionDuration, c.DurationAfterRun);
    }
}

TEST_F(BrowserSetUp, WithoutATimeLimitTheSessionIsNotLimited)
{
    TSessionRun run(MakeTest(ChoiceTest(3, 1)));
    ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 1, 31, 12, 0, 0);
    run.E().SetUp();
    EXPECT_EQ(run.E().Labels().SessionLeft, QStringLiteral("не ограничено"));
    // A session without a limit still has a deadline, one year after its start, so code that
    // compares with Deadline() needs no special value. Whether a session is limited cannot be told
    // from the deadline alone.
    EXPECT_EQ(run.E().Deadline(), TDateTime::EncodeDateTime(2026, 1, 31, 12, 0, 0));
    EXPECT_EQ(run.E().Labels().QuestionLeft, QStringLiteral("не ограничено"));
}

TEST_F(BrowserSetUp, AResumedSessionComesBackAtItsFirstUnansweredRecord)
{
    // Records 0 and 1 answered, 2 not; the stored time of a limited question is carried.
    auto test = MakeTest(ChoiceTest(3, 4));
    // Question 2 is the one with a limit and also the first without an answer, so the session
    // comes back on it and its labels show the stored time.
    test->Questions->Items(2)->HasTimeLimit = true;
    test->Questions->Items(2)->TimeLimit = 30;
    TSessionAccount stored;
    for (int k = 0; k < 4; ++k) {
        TUserAnswer *a = stored.UserAnswers->Add();
        a->QuestionType = 1;
        // The first record with this flag false decides the position: 0 and 1 are set, so the
        // session opens at 2.
        a->IsChoosen = k < 2;
        a->AnswerID = k < 2 ? 1 : -1;
        // Used tips are stored per record as tip numbers. On resuming they become keys of record
        // and tip, so "0;2" on record 1 opens "1+0" and "1+2".
        a->UsedTips = k == 1 ? QStringLiteral("0;2") : QString();
    }
    stored.UserAnswers->Items(2)->AnswerTime = 12.4;
    TSessionRun run(std::move(test), true, &stored);
    run.E().SetUp();
    EXPECT_EQ(run.E().Position(), 2);
    EXPECT_EQ(run.R(2).TimeLimit, 30.0);
    // The time spent is taken off the limit: 30 - 12.4 = 17.6 seconds left.
    EXPECT_NEAR(run.R(2).TimeLeft, 17.6, 1e-9);
    EXPECT_EQ(run.R(0).TimeLimit, -1.0);
    EXPECT_EQ(run.E().OpenedTips(), (QStringList{QStringLiteral("1+0"), QStringLiteral("1+2")}));
    // The labels cut fractions off and do not round: 12.4 shows as 12 and 17.6 as 17.
    EXPECT_EQ(run.E().Labels().QuestionElapsed, QStringLiteral("12 сек"));
    EXPECT_EQ(run.E().Labels().QuestionLeft, QStringLiteral("17 сек"));
}

TEST_F(BrowserSetUp, AResumedSessionWithTooFewRecordsGetsTheMissingOnes)
{
    // Three questions meet one stored record, so SetUp adds two. The added records are unanswered,
    // which makes position 1 the first open one, and they take their type from the question.
    auto test = MakeTest(ChoiceTest(3, 3));
    TSessionAccount stored;
    TUserAnswer *a = stored.UserAnswers->Add();
    a->QuestionType = 1;
    a->IsChoosen = true;
    TSessionRun run(std::move(test), true, &stored);
    run.E().SetUp();
    ASSERT_EQ(run.E().Account().UserAnswers->Count(), 3);
    EXPECT_EQ(run.E().Position(), 1);
    EXPECT_EQ(run.R(2).QuestionType, 1);
}

// ---------------------------------------------------------------------------------------
// The peers of a sociometric test.

QByteArray SurveyTest()
{
    // The survey brings no Answers array. The rows of its first question, of kind 17, come from
    // the peer source.
    return R"({"TestKind":6,"TestQuestionCount":2,"TestName":"Опрос","Questions":[
        {"TextType":0,"Text":"С кем работать?","Kind":17},
        {"TextType":0,"Text":"Что понравилось?","Kind":8}]})";
}

TEST_F(BrowserSetUp, PeersAreTheOtherPersonsInUse)
{
    TListPeerSource peers;
    peers.People = {
        Peer(4, "PID-A", "Петров", "Пётр", "Сергеевич", 1990),
        Peer(7, "0-240101120000-PERSON000001", "Иванова", "Анна", "", 1995), // the tested person
        Peer(9, "PID-C", "Сидоров", "Иван", "", 1992, false),                 // not in use
        Peer(11, "PID-D", "Кузнецова", "Мария", "Ивановна", 2001),
    };
    TSessionRun run(MakeTest(SurveyTest()));
    // The source has to be set before SetUp, which is where the peers are read.
    run.E().SetPeerSource(&peers);
    run.E().SetUp();
    ASSERT_EQ(run.E().PeerRows().size(), 2u);
    // Captions are numbered after the filter, so the persons at places 1 and 4 of the source
    // become 1 and 2. UserID keeps the source's own number, 4 and 11, and does not follow the
    // caption.
    EXPECT_EQ(RowCaptions(run.E()), (QStringList{QStringLiteral("1. Петров Пётр Сергеевич, 1990 г.р."),
                                                 QStringLiteral("2. Кузнецова Мария Ивановна, 2001 г.р.")}));
    EXPECT_EQ(run.E().Rows()[0].UserID, 4);
    EXPECT_EQ(run.E().Rows()[1].UserID, 11);
    EXPECT_EQ(run.E().ChoiceOrder(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(run.E().SelectedRow(), 0);
}

TEST_F(BrowserSetUp, OnlyASociometricTestAsksForPeers)
{
    TListPeerSource peers;
    peers.People = {Peer(4, "PID-A", "Петров", "Пётр", "", 1990)};
    QByteArray json = SurveyTest();
    // Only the kind changes from 6 to 5. Source and questions are those of a sociometric test, so
    // the empty rows are due to the kind.
    json.replace(R"("TestKind":6)", R"("TestKind":5)");
    TSessionRun run(MakeTest(json));
    run.E().SetPeerSource(&peers);
    run.E().SetUp();
    EXPECT_TRUE(run.E().PeerRows().empty());
    EXPECT_TRUE(run.E().Rows().empty());
}

// The two stores the peers come from: the persons of the file storage, numbered by their
// place there, and the table "Users" with its UserID.
enum class TPeerStore { Files, SQLite, MariaDB };

// Each case runs once per store. The members outlive TearDown, so the scratch database still
// exists while the program's connection to it is being closed there.
class BrowserPeerSources : public ::testing::TestWithParam<TPeerStore> {
protected:
    QTemporaryDir App;
    TUiHooksRecorder Hooks;
    TScratchDatabase Db;
    QString savedFolder_;

    void SetUp() override
    {
        ASSERT_TRUE(App.isValid());
        savedFolder_ = AppFolder;
        // The slash is needed because file names are appended directly, as with "shared.sqlite"
        // below.
        AppFolder = App.path() + QLatin1Char('/');
        FileDataStorage.Clear();
        if (GetParam() == TPeerStore::Files)
            return;
        const TBackend backend = GetParam() == TPeerStore::SQLite ? TBackend::SQLite : TBackend::MariaDB;
        QUORVINA_CREATE_SCRATCH_DATABASE(Db, backend, AppFolder + QStringLiteral("shared.sqlite"),
                                         QStringLiteral("quorvina_peers"));
        // Data objects left from earlier are freed first, so the connection opened below belongs
        // to the objects just created. It can be opened only after CreateDataObjects, since
        // dmDB.DBConnection is used at once.
        FreeDataObjects();
        ASSERT_TRUE(CreateDataObjects());
        ASSERT_TRUE(OpenConnection(dmDB.DBConnection.get(), Db.ConnectionString));
    }
    void TearDown() override
    {
        // The connection is closed before the storage is emptied and the folder is put back.
        FreeDataObjects();
        FileDataStorage.Clear();
        AppFolder = savedFolder_;
    }

    void AddPerson(int userId, const QString &pid, const QString &last, bool inUse)
    {
        // The file storage has no field for `userId`, so the number is dropped here and the order
        // of the calls decides a person's number instead.
        if (GetParam() == TPeerStore::Files) {
            TUser *u = FileDataStorage.Users.Add();
            u->PID = pid;
            u->LastName = last;
            u->FirstName = QStringLiteral("Имя");
            u->IsUsing = inUse;
            u->Birthday = TDateTime::EncodeDate(1990, 5, 1);
            return;
        }
        TNVDataSet q(dmDB.DBConnection->Name());
        // The query on id -1 serves to open the table's columns for an append without loading the
        // persons already there.
        q.OpenWhere(QStringLiteral("Users"), QStringLiteral("id"), -1);
        q.Append();
        q.SetValue(QStringLiteral("PID"), pid);
        q.SetValue(QStringLiteral("IsUsing"), inUse ? 1 : 0);
        q.SetValue(QStringLiteral("LastName"), last);
        q.SetValue(QStringLiteral("FirstName"), QStringLiteral("Имя"));
        // The date goes into the table as its day number, not as a date text.
        q.SetValue(QStringLiteral("Birthday"), TDateTime::EncodeDate(1990, 5, 1).Value);
        q.SetValue(QStringLiteral("UserID"), userId);
        q.Post();
    }
};

TEST_P(BrowserPeerSources, PeersComeWithTheNumberTheirMarksStore)
{
    // The second person has the PID of the tested one and the third is not in use. Both are to be
    // left out, yet both take up a place, which matters for the numbers below.
    AddPerson(21, QStringLiteral("PID-1"), QStringLiteral("Первый"), true);
    AddPerson(22, QStringLiteral("0-240101120000-PERSON000001"), QStringLiteral("Сам"), true);
    AddPerson(23, QStringLiteral("PID-3"), QStringLiteral("Выбывший"), false);
    AddPerson(24, QStringLiteral("PID-4"), QStringLiteral("Четвёртый"), true);
    TFileStoragePeerSource files;
    TUsersTablePeerSource table;
    // The cast gives both branches of the conditional a common type; two pointers to unrelated
    // derived classes would not compile.
    IPeerSource *source = GetParam() == TPeerStore::Files ? static_cast<IPeerSource *>(&files) : &table;
    TSessionRun run(MakeTest(SurveyTest()));
    run.E().SetPeerSource(source);
    run.E().SetUp();
    EXPECT_EQ(RowCaptions(run.E()), (QStringList{QStringLiteral("1. Первый Имя, 1990 г.р."),
                                                 QStringLiteral("2. Четвёртый Имя, 1990 г.р.")}));
    ASSERT_EQ(run.E().Rows().size(), 2u);
    // The files carry no UserID: a person is numbered by its place there.
    const bool inFiles = GetParam() == TPeerStore::Files;
    // Places count from 1 and include the persons left out, so the fourth person is number 4 in
    // the files and not 2. Marks stored under a number rely on this.
    EXPECT_EQ(run.E().Rows()[0].UserID, inFiles ? 1 : 21);
    EXPECT_EQ(run.E().Rows()[1].UserID, inFiles ? 4 : 24);
}

INSTANTIATE_TEST_SUITE_P(Stores, BrowserPeerSources,
                         ::testing::Values(TPeerStore::Files, TPeerStore::SQLite, TPeerStore::MariaDB),
                         [](const ::testing::TestParamInfo<TPeerStore> &info) {
                             // These names become part of the test names, so they must differ and
                             // keep to letters, digits and underscores.
                             return std::string(info.param == TPeerStore::Files    ? "Files"
                                                : info.param == TPeerStore::SQLite ? "SQLite"
                                                                                   : "MariaDB");
                         });

} // namespace
