// The session engine accepts an answer: what is stored, the result shown after it, rule
// branching, the two phases of an adaptive session, the answers an expert must rate, the
// per-answer callback and typed text through the codec.

#include "foundation/NVErrors.h"
#include "testmodel/QVAnalyses.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVScoring.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/support/TPlatformFakes.h"

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Fixture of the acceptance cases. Members are destroyed in reverse order, so the hooks and the
// clock are gone before Settings puts AppSettings back; keep Settings first when adding a member.
class BrowserAcceptance : public ::testing::Test {
protected:
    TSettingsGuard Settings;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;

    // Makes the test, the person, the record and the engine, then sets the engine up, so the first
    // question is ready to be answered. The run comes with no peer source; a case that needs one
    // builds TSessionRun itself, because here SetUp has already run when the caller gets the
    // engine.
    std::unique_ptr<TSessionRun> Start(const QByteArray &json, bool resume = false, const TSessionAccount *stored = nullptr)
    {
        auto run = std::make_unique<TSessionRun>(MakeTest(json), resume, stored);
        run->E().SetUp();
        return run;
    }
};

// A knowledge test: 0 single (right: option 1), 1 matching, 2 one line, 3 essay, 4 essay,
// 5 essay, 6 peers, 7 no answer form.
QByteArray MixedTest(const QByteArray &options = QByteArray())
{
    // The options are pasted as raw text between two members of the object, so a non-empty
    // argument must end with a comma; an empty one leaves the JSON valid. Answers 0 to 2 are the
    // choices, 3 and 4 the left items of the matching question. Cases address questions by index,
    // so a new one belongs at the end, with TestQuestionCount raised.
    return QByteArray(R"({"TestKind":3,"TestQuestionCount":8,"TestName":"Смешанный",)") + options + R"(
      "Questions":[
        {"TextType":0,"Text":"Один","Kind":1,"AnswerList":"0;1;2","Key":{"KeyKind":1,"AnswerIndex":1},
         "Feedback":{"TextType":0,"Text":"Правильный — второй."}},
        {"TextType":0,"Text":"Пары","Kind":7,"AnswerList":"0;1","LeftItems":"3;4","Key":{"KeyKind":4,"Pairs":[{"Value1":0,"Value2":0},{"Value1":1,"Value2":1}]}},
        {"TextType":0,"Text":"Строка","Kind":8,"Key":{"KeyKind":5,"Limit":{"Text":"na?ve ?"}}},
        {"TextType":0,"Text":"Эссе 1","Kind":11},
        {"TextType":0,"Text":"Эссе 2","Kind":11},
        {"TextType":0,"Text":"Эссе 3","Kind":11},
        {"TextType":0,"Text":"Люди","Kind":17},
        {"TextType":0,"Text":"Страница","Kind":14}],
      "Answers":[{"TextType":0,"Text":"А"},{"TextType":0,"Text":"Б"},{"TextType":0,"Text":"В"},
                 {"TextType":0,"Text":"Цель 1"},{"TextType":0,"Text":"Цель 2"}]})";
}

TEST_F(BrowserAcceptance, AChoiceWithNothingMarkedStaysUnanswered)
{
    auto run = Start(MixedTest());
    TTestBrowserEngine &e = run->E();
    // "I Don't Know" checked and unchecked: the answer was changed, nothing is marked.
    e.actAnswerRefuseExecute(true);
    // Taking the refusal back does not return the question to its untouched state: the change
    // still counts, so Submit is enabled although there is nothing to store.
    e.actAnswerRefuseExecute(false);
    EXPECT_TRUE(e.AnswerDirty());
    EXPECT_EQ(e.Messages().last(), QStringLiteral("Ответ указан, подтвердите"));
    EXPECT_TRUE(e.Action(TBrowserAction::DefAnswer).Enabled);
    e.AcceptAnswer();
    // The message says the answer was accepted, yet the record still reads as unanswered: AnswerID
    // stays -1 and IsChoosen false. Code that counts answers must look at the record, not at the
    // message.
    EXPECT_FALSE(run->R(0).IsChoosen);
    EXPECT_EQ(run->R(0).AnswerID, -1);
    EXPECT_TRUE(e.Messages().contains(QStringLiteral("Ответ принят")));

    // Matching without a pair set: unanswered too.
    e.GoToQuestion(1);
    e.AnswerListSelectItem(0);
    e.SetKeyConformity(0);
    // The second call with the same right-hand item takes the pair away again, which leaves both
    // marks empty and the question changed but without pairs.
    e.SetKeyConformity(0);
    EXPECT_EQ(RowMarks(e), (QStringList{"", ""}));
    e.AcceptAnswer();
    EXPECT_FALSE(run->R(1).IsChoosen);
    EXPECT_EQ(run->R(1).AnswerPairs->Count(), 0);
    // Both acceptances reached the caller.
    EXPECT_EQ(run->Saved.size(), 2u);
}

TEST_F(BrowserAcceptance, TheResultOfEachAnswerIsShownAsTheOptionsSay)
{
    // Every result option is on, and the order of the expected messages below is fixed:
    // acceptance, state, points, maximum.
    auto run = Start(MixedTest(R"("ShowQuestionAnswerResult":true,"ShowAnswerCorrectionInfo":true,"ShowGettingPointsInfo":true,
        "ShowMaxAvailablePointsInfo":true,"LetFeedBack":true,"ShowWrongAnswerMessage":true,"WrongAnswerMessage":"Увы",
        "ShowRightAnswerMessage":true,"RightAnswerMessage":"Верно!",)"));
    TTestBrowserEngine &e = run->E();
    // Wrong: the message, the points, the maximum and the feedback.
    e.AnswerListSelectItem(2);
    // Marking takes two steps: the list selects a row, then this action marks the selected one.
    // Row 2 is wrong here, as the key is option 1.
    e.actKeyOneExecute();
    e.AcceptAnswer();
    // Compares just the last four messages, so whatever the engine reported earlier, such as the
    // change of the answer, does not matter.
    EXPECT_EQ(e.Messages().mid(e.Messages().size() - 4),
              (QStringList{"Ответ принят", "Состояние: Увы", "Заработано: 0.00", "Макс.возможно: 1.00"}));
    EXPECT_EQ(run->Services.Calls, QStringList{QStringLiteral("representation Обратная связь")});
    // The recorder keeps the pointer it was given, not a copy of the text, so it has to be read
    // while the run is alive.
    EXPECT_EQ(run->Services.Texts.back()->Text, QStringLiteral("Правильный — второй."));
    // Right: no feedback.
    e.AnswerListSelectItem(1);
    e.actKeyOneExecute();
    e.AcceptAnswer();
    EXPECT_EQ(e.Messages().mid(e.Messages().size() - 3), (QStringList{"Состояние: Верно!", "Заработано: 1.00", "Макс.возможно: 1.00"}));
    // Still the one window from the wrong answer; the recorder is not cleared between the two
    // acceptances.
    EXPECT_EQ(run->Services.Calls.size(), 1);
    // An undetermined state shows its caption.
    e.GoToQuestion(3);
    // An essay has no key to be compared with, so its state is neither right nor wrong and neither
    // configured message applies.
    e.memoEssayChange(QStringLiteral("Мысли"));
    e.AcceptAnswer();
    EXPECT_TRUE(e.Messages().contains(QStringLiteral("Состояние: Ответ не определен")));
}

TEST_F(BrowserAcceptance, NoFeedbackWithoutItsOptionsOrItsText)
{
    // Each row takes away one condition of the feedback window. The last row leaves the options
    // alone and empties the text of the feedback instead.
    struct {
        const char *Label;
        QByteArray Options;
        bool EmptyFeedback;
    } const cases[] = {
        {"feedback off", R"("ShowQuestionAnswerResult":true,"LetFeedBack":false,)", false},
        {"correction off", R"("ShowQuestionAnswerResult":true,"ShowAnswerCorrectionInfo":false,)", false},
        {"result off", R"("ShowQuestionAnswerResult":false,)", false},
        {"no text", R"("ShowQuestionAnswerResult":true,)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        auto run = Start(MixedTest(c.Options));
        if (c.EmptyFeedback)
            run->Test->Questions->Items(0)->Feedback->Text.clear();
        // Row 0 is a wrong answer, the kind that opens the feedback window when the options allow
        // it. With a right one the case would pass for the wrong reason.
        run->E().AnswerListSelectItem(0);
        run->E().actKeyOneExecute();
        run->E().AcceptAnswer();
        // The list must be empty altogether, so a window of another kind would fail the case too.
        EXPECT_TRUE(run->Services.Calls.isEmpty());
    }
}

TEST_F(BrowserAcceptance, TheRightAnswerSoundPlaysInThePlayer)
{
    auto run = Start(MixedTest(R"("ShowQuestionAnswerResult":true,"PlayRightAnswerSound":true,"RightAnswerSoundFileName":"ok.wav",)"));
    // The name is set in both the test and the record after SetUp and before the answer, so the
    // sound's path has to be worked out at acceptance. It comes from the test's name:
    // /tmp/Звуки.test with ok.wav gives a path ending in /Звуки.files/ok.wav.
    run->Test->FileName = QStringLiteral("/tmp/Звуки.test");
    run->E().Account().TestFileName = QStringLiteral("/tmp/Звуки.test");
    run->E().AnswerListSelectItem(1);
    run->E().actKeyOneExecute();
    run->E().AcceptAnswer();
    ASSERT_EQ(run->Services.Calls.size(), 1);
    EXPECT_TRUE(run->Services.Calls[0].endsWith(QStringLiteral("/Звуки.files/ok.wav"))) << run->Services.Calls[0].toStdString();
}

TEST_F(BrowserAcceptance, TheCallbackGetsEveryAcceptedAnswerStored)
{
    auto run = Start(MixedTest());
    TTestBrowserEngine &e = run->E();
    e.AnswerListSelectItem(1);
    e.actKeyOneExecute();
    e.editUserCommentsChange(QStringLiteral("уверен"));
    e.AcceptAnswer();
    // Saved holds copies taken inside the callback, so these checks show that the answer, its flag
    // and the comment were already in the record when the callback ran, not merely after
    // AcceptAnswer returned.
    ASSERT_EQ(run->Saved.size(), 1u);
    EXPECT_EQ(run->Saved[0]->UserAnswers->Items(0)->AnswerID, 1);
    EXPECT_TRUE(run->Saved[0]->UserAnswers->Items(0)->IsChoosen);
    EXPECT_EQ(run->Saved[0]->UserAnswers->Items(0)->Comments, QStringLiteral("уверен"));
    EXPECT_TRUE(run->Saved[0]->IsEqual(&e.Account()));
    // Accepted again without a change: called again, nothing stored anew.
    e.AcceptAnswer();
    EXPECT_EQ(run->Saved.size(), 2u);
    EXPECT_EQ(run->Saved[1]->UserAnswers->Items(0)->AnswerID, 1);
    // A question without an answer form is never answered by acceptance...
    e.GoToQuestion(7);
    // The callback runs even though the record stays unanswered, hence three copies after this
    // call. A caller cannot take the callback as proof that a question was answered.
    e.AcceptAnswer();
    EXPECT_FALSE(run->R(7).IsChoosen);
    EXPECT_EQ(run->Saved.size(), 3u);
    // ... but the window may accept it as answered with no data.
    e.AcceptWithoutData();
    EXPECT_TRUE(run->R(7).IsChoosen);
    EXPECT_FALSE(run->R(7).IsRefused);
    EXPECT_EQ(run->Saved.size(), 4u);
    EXPECT_TRUE(run->Saved.back()->UserAnswers->Items(7)->IsChoosen);
    EXPECT_FALSE(e.Action(TBrowserAction::DefAnswer).Enabled) << "kinds 8 to 16 disable Submit once accepted";
}

TEST_F(BrowserAcceptance, ARefusalIsStoredAsSuch)
{
    auto run = Start(MixedTest());
    TTestBrowserEngine &e = run->E();
    ASSERT_TRUE(e.Action(TBrowserAction::AnswerRefuse).Visible);
    e.AnswerListSelectItem(1);
    e.actKeyOneExecute();
    // The refusal comes after the mark on purpose: a mark made later would uncheck it, as shown
    // below.
    e.actAnswerRefuseExecute(true);
    EXPECT_TRUE(e.Action(TBrowserAction::AnswerRefuse).Checked) << "its own change keeps it checked";
    e.AcceptAnswer();
    EXPECT_TRUE(run->R(0).IsRefused);
    // A refused question counts as answered as well. IsChoosen alone does not tell a refusal from
    // a real answer; IsRefused has to be read with it.
    EXPECT_TRUE(run->R(0).IsChoosen);
    // A mark given afterwards unchecks it; shown again, a change is a change of an answer.
    e.actKeyOneExecute();
    EXPECT_FALSE(e.Action(TBrowserAction::AnswerRefuse).Checked);
    // Going to the question already shown loads it again from its record. The mark made since then
    // was never accepted, so it is dropped and the stored refusal comes back.
    e.GoToQuestion(0);
    EXPECT_TRUE(e.Action(TBrowserAction::AnswerRefuse).Checked) << "restored as refused";
    e.actKeyOneExecute();
    // The wording depends on the record: a question with a stored answer reports a changed answer,
    // while one without reports that an answer was given.
    EXPECT_EQ(e.Messages().last(), QStringLiteral("Ответ изменен, подтвердите"));
}

TEST_F(BrowserAcceptance, TypedTextIsStoredShownAndScoredAsTheCodecHoldsIt)
{
    // The key of question 2 is written in the stored form, so the typed text can match it only
    // after it has gone through the codec.
    auto run = Start(MixedTest(R"("ShowQuestionAnswerResult":true,"ShowAnswerCorrectionInfo":true,"ShowRightAnswerMessage":true,
        "RightAnswerMessage":"Верно",)"));
    TTestBrowserEngine &e = run->E();
    const QString typed = QString::fromUtf8("naïve ✓");
    const QString held = QStringLiteral("na?ve ?");
    // The codec turns ï and ✓ into a question mark each, while Cyrillic letters survive. This is
    // an assertion because the expectations below are built on the held text.
    ASSERT_EQ(StoredText(typed), held);
    // One line: stored, the cell refreshed, scored against the key written for the
    // stored text.
    e.GoToQuestion(2);
    e.gridFreeAnswerEdited(0, typed);
    e.editUserCommentsChange(QString::fromUtf8("✓ готово"));
    e.AcceptAnswer();
    EXPECT_EQ(run->R(2).AnswerText, held);
    // After acceptance the cell shows the stored text instead of what was typed, so the person
    // sees the same text that is scored and saved.
    EXPECT_EQ(e.GridCells().value(0), held);
    EXPECT_EQ(run->R(2).Comments, QStringLiteral("? готово"));
    EXPECT_EQ(e.UserComments(), QStringLiteral("? готово"));
    EXPECT_EQ(e.Messages().last(), QStringLiteral("Состояние: Верно"));
    // The essay: the same, and the same again when shown later.
    e.GoToQuestion(3);
    e.memoEssayChange(typed + QStringLiteral("\nвторая строка"));
    e.AcceptAnswer();
    EXPECT_EQ(run->R(3).AnswerText, held + QStringLiteral("\nвторая строка"));
    EXPECT_EQ(e.EssayText(), run->R(3).AnswerText);
    // Leaving and returning makes the engine fill the essay from the record, which shows that the
    // replaced characters are not kept anywhere for display.
    e.GoToQuestion(0);
    e.GoToQuestion(3);
    EXPECT_EQ(e.EssayText(), held + QStringLiteral("\nвторая строка"));
    EXPECT_EQ(run->Saved.back()->UserAnswers->Items(3)->AnswerText, held + QStringLiteral("\nвторая строка"));
}

TEST_F(BrowserAcceptance, SeveralLinesKeepTheLinesThatHoldText)
{
    auto run = Start(R"({"TestKind":3,"TestQuestionCount":1,"Questions":[{"TextType":0,"Text":"Строки","Kind":10}]})");
    TTestBrowserEngine &e = run->E();
    // Cell 1 is never touched and cell 2 holds just spaces; both are left out. The other two are
    // joined with a semicolon, so the line typed in cell 3 is shown in cell 1 after acceptance.
    e.gridFreeAnswerEdited(0, QStringLiteral("первая"));
    e.gridFreeAnswerEdited(2, QStringLiteral("  "));
    e.gridFreeAnswerEdited(3, QStringLiteral("вторая"));
    e.AcceptAnswer();
    EXPECT_EQ(run->R(0).AnswerText, QStringLiteral("первая;вторая"));
    EXPECT_EQ(e.GridCells().mid(0, 3), (QStringList{"первая", "вторая", ""})) << "shown as stored";
}

// Nobody to mark (a centre offers no peers): the page is an answer with no marks as it is
// shown, Submit takes it, and the session can be finished.
TEST_F(BrowserAcceptance, APeerQuestionWithoutPeersIsAnsweredWithNoMarks)
{
    auto run = Start(MixedTest());
    TTestBrowserEngine &e = run->E();
    e.GoToQuestion(6);
    ASSERT_TRUE(e.Rows().empty());
    EXPECT_TRUE(e.Action(TBrowserAction::DefAnswer).Enabled);
    // Goes through the Submit action rather than AcceptAnswer, since the page must be submittable
    // without any change having been made.
    e.actDefAnswerExecute();
    // Differs from a matching question, where an empty set of pairs leaves the record unanswered;
    // here the empty set is itself the answer.
    EXPECT_TRUE(run->R(6).IsChoosen);
    EXPECT_EQ(run->R(6).AnswerPairs->Count(), 0);
}

TEST_F(BrowserAcceptance, PeerMarksAreStoredByTheirNumbers)
{
    // Declared before the run so that it outlives the engine, which is given its address.
    TListPeerSource peers;
    // The user numbers 1, 5 and 9 differ from the rows 0, 1 and 2, so a row index stored by
    // mistake would show up in the pairs.
    peers.People = {Peer(1, "PID-1", "Первый", "А", "", 1990), Peer(5, "PID-5", "Пятый", "Б", "", 1990),
                    Peer(9, "PID-9", "Девятый", "В", "", 1990)};
    QByteArray json = MixedTest();
    json.replace(R"("TestKind":3)", R"("TestKind":6)");
    // Built without Start because the peer source has to be in place before SetUp, and Start would
    // already have called it.
    auto run = std::make_unique<TSessionRun>(MakeTest(json));
    run->E().SetPeerSource(&peers);
    run->E().SetUp();
    TTestBrowserEngine &e = run->E();
    e.GoToQuestion(6);
    e.AnswerListSelectItem(0);
    e.AnswerListRightClick(true); // negative
    e.AnswerListSelectItem(2);
    e.AnswerListKeyDown(Qt::Key_Insert, false); // positive
    e.AnswerListSelectItem(1);
    e.AnswerListRightClick(false);
    e.AnswerListRightClick(false); // toggled off again
    e.AnswerListDblClick();        // not a peer mark
    e.AcceptAnswer();
    const auto &pairs = *run->R(6).AnswerPairs;
    // Each mark has a pair of its own: a positive one puts the user number in Value1, a negative
    // one in Value2, and the unused side is -1. Row 0 marked negative gives (-1, 1) and row 2
    // marked positive gives (9, -1). The person whose mark was toggled off leaves no pair.
    ASSERT_EQ(pairs.Count(), 2);
    EXPECT_EQ(pairs.Items(0)->Value1, -1);
    EXPECT_EQ(pairs.Items(0)->Value2, 1);
    EXPECT_EQ(pairs.Items(1)->Value1, 9);
    EXPECT_EQ(pairs.Items(1)->Value2, -1);
    EXPECT_TRUE(run->R(6).IsChoosen);
}

TEST_F(BrowserAcceptance, TheExpertListHoldsTheRecordsOfAnsweredEssays)
{
    // Record 3 an essay answered, record 4 an essay with nothing typed, record 5 a refused
    // essay: "3".
    auto run = Start(MixedTest());
    TTestBrowserEngine &e = run->E();
    e.GoToQuestion(3);
    e.memoEssayChange(QStringLiteral("Ответ"));
    e.AcceptAnswer();
    e.GoToQuestion(4);
    // An empty text is still a change and is accepted, but there is nothing in it for an expert to
    // rate.
    e.memoEssayChange(QString());
    e.AcceptAnswer();
    e.GoToQuestion(5);
    // Text is typed before refusing, so it is the refusal and not a missing text that keeps record
    // 5 off the list.
    e.memoEssayChange(QStringLiteral("Тоже текст"));
    e.actAnswerRefuseExecute(true);
    e.AcceptAnswer();
    EXPECT_TRUE(run->R(5).IsRefused);
    EXPECT_EQ(e.Account().NeedExpertQuestionIDs, QStringLiteral("3"));
    EXPECT_EQ(run->Saved.back()->NeedExpertQuestionIDs, QStringLiteral("3"));
}

TEST_F(BrowserAcceptance, AnExceptionOfTheCallbackIsShownAndGoesNoFurther)
{
    // The engine is built directly because the callback of TSessionRun just copies the record,
    // while this one has to throw. The test, the record and the counter are declared first, since
    // the engine and its callback use them by reference.
    auto test = MakeTest(MixedTest());
    TSessionAccount record;
    int calls = 0;
    TTestBrowserEngine e(*test, nullptr, record, false, [&](TSessionAccount &) {
        ++calls;
        throw EFileAccessError(QStringLiteral("Нет доступа к файлу сеансов"));
    });
    e.SetUp();
    e.AnswerListSelectItem(1);
    e.actKeyOneExecute();
    // Guard runs the function and returns false if it threw, after passing the exception's text to
    // the warning hook; true means it ran to its end. The count below shows that the callback is
    // not tried again.
    EXPECT_FALSE(TTestBrowserEngine::Guard([&] { e.AcceptAnswer(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{QStringLiteral("Нет доступа к файлу сеансов")});
    EXPECT_TRUE(TTestBrowserEngine::Guard([] {}));
}

// ---------------------------------------------------------------------------------------
// Rule branching

// Five single-choice questions (right: option 0) and an essay as question 5.
QByteArray BranchingTest(const QByteArray &rules, bool showResult = false)
{
    // Question i has the text В followed by i, which lets the cases tell by its text which
    // question is shown. Each choice question ends with a comma because the essay always follows.
    QByteArray questions;
    for (int i = 0; i < 5; ++i)
        questions += QByteArray(R"({"TextType":0,"Text":"В)") + QByteArray::number(i)
                     + R"(","Kind":1,"AnswerList":"0;1","Key":{"KeyKind":1,"AnswerIndex":0}},)";
    questions += R"({"TextType":0,"Text":"Эссе","Kind":11})";
    // The rules go inside the brackets as raw text: objects separated by commas with none at the
    // end, or nothing for a test without rules.
    return QByteArray(R"({"TestKind":3,"TestQuestionCount":6,"BranchingOn":true,"BranchingKind":0,"ShowQuestionAnswerResult":)")
           + (showResult ? "true" : "false") + R"(,"BranchingRules":[)" + rules + R"(],"Questions":[)" + questions
           + R"(],"Answers":[{"TextType":0,"Text":"Да"},{"TextType":0,"Text":"Нет"}]})";
}

enum class TGive { Right, Wrong, Refuse, Essay };

// Answers the question now shown and accepts it, so one call is one step of a path. Right and
// Wrong fit the choice questions of the branching and adaptive tests, whose key is option 0; in
// MixedTest the right option is 1. Essay needs an essay question on the page.
void Give(TTestBrowserEngine &e, TGive give)
{
    if (give == TGive::Essay) {
        e.memoEssayChange(QStringLiteral("Без оценки"));
    } else if (give == TGive::Refuse) {
        e.actAnswerRefuseExecute(true);
    } else {
        e.AnswerListSelectItem(give == TGive::Right ? 0 : 1);
        e.actKeyOneExecute();
    }
    e.AcceptAnswer();
}

TEST_F(BrowserAcceptance, RuleBranchingFollowsTheTargets)
{
    // Targets are coded. 0 means the next question, 1 ends the path, and the targets from 3 that
    // lead to a question are its index plus 2: 5 leads to index 3 and 6 to index 4. Targets
    // outside the range, such as 99 or -5, end the path with -1. A refusal never follows the
    // targets: with a rule the question is repeated, without one the path moves on.
    struct TCase {
        const char *Label;
        QByteArray Rules;
        int At;         // the question answered
        TGive Give;
        int Next;       // NextBranchIndex afterwards
        bool Appended;  // the next index is appended to the order
    };
    const TCase cases[] = {
        {"no rule: the next question", "", 0, TGive::Right, 1, true},
        {"right: to question 3", R"({"QuestionIndex":0,"RightTarget":5,"WrongTarget":1})", 0, TGive::Right, 3, true},
        {"wrong: the end", R"({"QuestionIndex":0,"RightTarget":5,"WrongTarget":1})", 0, TGive::Wrong, -1, false},
        {"target 0: the next question", R"({"QuestionIndex":2,"RightTarget":0,"WrongTarget":0})", 2, TGive::Wrong, 3, true},
        {"the first rule of a question decides",
         R"({"QuestionIndex":1,"RightTarget":6,"WrongTarget":6},{"QuestionIndex":1,"RightTarget":1,"WrongTarget":1})", 1,
         TGive::Right, 4, true},
        {"a refusal with a rule: the same question", R"({"QuestionIndex":1,"RightTarget":1,"WrongTarget":1})", 1,
         TGive::Refuse, 1, true},
        {"a refusal without a rule: the next question", "", 1, TGive::Refuse, 2, true},
        {"a target beyond the questions ends the path", R"({"QuestionIndex":0,"RightTarget":99,"WrongTarget":-5})", 0,
         TGive::Right, -1, false},
        {"a target below 0 ends the path", R"({"QuestionIndex":0,"RightTarget":99,"WrongTarget":-5})", 0, TGive::Wrong,
         -1, false},
        {"the last question: the end whatever the rules", R"({"QuestionIndex":5,"RightTarget":2,"WrongTarget":2})", 5,
         TGive::Essay, -1, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        auto run = Start(BranchingTest(c.Rules));
        TTestBrowserEngine &e = run->E();
        // The order starts with the first question alone and grows as answers are accepted, while
        // the count is that of the whole test.
        ASSERT_EQ(e.QuestionOrder(), QStringLiteral("0"));
        ASSERT_EQ(e.QuestionCount(), 6);
        EXPECT_FALSE(e.Action(TBrowserAction::QuestionBack).Enabled);
        e.GoToQuestion(c.At);
        // The case jumps straight to its question, so the branch index is moved there by hand to
        // let the rule start from it. The jump is not written to the order: answering question 2
        // gives 0;3, without the 2.
        e.SetNextBranchIndex(c.At);
        Give(e, c.Give);
        EXPECT_EQ(e.NextBranchIndex(), c.Next);
        const QString expected = c.Appended ? QStringLiteral("0;%1").arg(c.Next) : QStringLiteral("0");
        EXPECT_EQ(e.QuestionOrder(), expected);
        EXPECT_EQ(e.Account().RealUsedQuestions, expected);
        EXPECT_EQ(e.Account().UserAnswers->Count(), 6) << "one record per question";
    }
}

TEST_F(BrowserAcceptance, AnUnratedEssayUnderARuleAdvances)
{
    // The essay scores no state (0): as if the question had no rule, so the path goes on.
    QByteArray json = BranchingTest(R"({"QuestionIndex":2,"RightTarget":1,"WrongTarget":1})");
    // The pattern must match the text made by BranchingTest character for character; otherwise
    // nothing is replaced and question 2 stays a choice. Change both together.
    json.replace(R"({"TextType":0,"Text":"В2","Kind":1,"AnswerList":"0;1","Key":{"KeyKind":1,"AnswerIndex":0}})",
                 R"({"TextType":0,"Text":"В2","Kind":11})");
    auto run = Start(json);
    TTestBrowserEngine &e = run->E();
    e.GoToQuestion(2);
    e.SetNextBranchIndex(2);
    Give(e, TGive::Essay);
    // Both targets of the rule would end the path with -1, so 3 can come only from the rule being
    // passed over.
    EXPECT_EQ(e.NextBranchIndex(), 3);
}

TEST_F(BrowserAcceptance, APathShowsEachQuestionWithItsOwnRecord)
{
    // 0 right -> 3; 3 wrong -> 1; 1 refused -> 1 again; 1 right -> 2.
    auto run = Start(BranchingTest(R"({"QuestionIndex":0,"RightTarget":5,"WrongTarget":1},
                                      {"QuestionIndex":3,"RightTarget":1,"WrongTarget":3},
                                      {"QuestionIndex":1,"RightTarget":4,"WrongTarget":1})"));
    TTestBrowserEngine &e = run->E();
    Give(e, TGive::Right);
    ASSERT_EQ(e.NextBranchIndex(), 3);
    e.GoToQuestion(e.NextBranchIndex());
    // Under rule branching a position is the question's index in the test, not its place in the
    // order: question 3 is the second one visited but stands at position 3 and is labelled number
    // 4.
    EXPECT_EQ(e.QuestionIndexAt(3), 3);
    EXPECT_EQ(e.QuestionAt(3)->Text, QStringLiteral("В3"));
    EXPECT_EQ(e.Labels().QuestionNo, QStringLiteral("Вопрос №4 из 6"));
    Give(e, TGive::Wrong);
    ASSERT_EQ(e.NextBranchIndex(), 1);
    e.GoToQuestion(1);
    EXPECT_EQ(e.QuestionAt(1)->Text, QStringLiteral("В1"));
    Give(e, TGive::Refuse);
    EXPECT_EQ(e.NextBranchIndex(), 1);
    e.GoToQuestion(1);
    Give(e, TGive::Right);
    EXPECT_EQ(e.NextBranchIndex(), 2);
    // Question 1 appears twice because the refusal appended it again. The closing 2 is there
    // before that question has been shown, since the next index is added at acceptance.
    EXPECT_EQ(e.QuestionOrder(), QStringLiteral("0;3;1;1;2"));
    // Each answer went into its question's record.
    EXPECT_EQ(run->R(0).AnswerID, 0);
    EXPECT_EQ(run->R(3).AnswerID, 1);
    EXPECT_EQ(run->R(1).AnswerID, 0);
    // Both visits to question 1 share one record, so the later right answer replaces the refusal
    // instead of standing beside it.
    EXPECT_FALSE(run->R(1).IsRefused);
    EXPECT_FALSE(run->R(2).IsChoosen);
    EXPECT_FALSE(e.Action(TBrowserAction::QuestionBack).Enabled);
}

TEST_F(BrowserAcceptance, AResumedPathComesBackAtItsLastVisit)
{
    TSessionAccount stored;
    stored.RealUsedQuestions = QStringLiteral("0;3");
    // One record per question of the test, not per visit, with the types in the order of
    // BranchingTest: five single choices and the essay.
    for (int k = 0; k < 6; ++k)
        stored.UserAnswers->Add()->QuestionType = k == 5 ? 11 : 1;
    stored.UserAnswers->Items(0)->IsChoosen = true;
    auto run = Start(BranchingTest(R"({"QuestionIndex":3,"RightTarget":7,"WrongTarget":1})"), true, &stored);
    TTestBrowserEngine &e = run->E();
    // The position is taken from the last entry of the stored order, 3, and not from the first
    // unanswered record, which would be 1.
    EXPECT_EQ(e.Position(), 3);
    EXPECT_EQ(e.NextBranchIndex(), 3);
    Give(e, TGive::Right);
    // Target 7 leads to index 5. The order continues the stored one, and question 3 is not entered
    // a second time for being resumed.
    EXPECT_EQ(e.NextBranchIndex(), 5);
    EXPECT_EQ(e.QuestionOrder(), QStringLiteral("0;3;5"));
}

// ---------------------------------------------------------------------------------------
// Adaptive sessions

TEST_F(BrowserAcceptance, TheMainPhaseStartsAnewWithoutThePreliminaryAnswers)
{
    // Preliminary section 0 (questions 0, 1); 50 % or less goes on with section 1
    // (questions 2, 3), more with section 2 (questions 4, 5).
    QByteArray questions;
    // Commas go before each question but the first, as no essay follows to close the list.
    for (int i = 0; i < 6; ++i)
        questions += QByteArray(i ? "," : "") + R"({"TextType":0,"Text":"В)" + QByteArray::number(i)
                     + R"(","Kind":1,"AnswerList":"0;1","Key":{"KeyKind":1,"AnswerIndex":0}})";
    const QByteArray json = QByteArray(R"({"TestKind":3,"TestQuestionCount":6,"BranchingOn":true,"BranchingKind":1,
        "PreliminaryEstimate":{"PreliminarySection":0,"Basis":0,"Branches":[
            {"MinPercent":0,"MaxPercent":50,"Sections":"1"},{"MinPercent":50.01,"MaxPercent":100,"Sections":"2"}]},
        "Sections":[{"Name":"Пробный","QuestionList":"0;1"},{"Name":"Лёгкий","QuestionList":"2;3"},
                    {"Name":"Трудный","QuestionList":"4;5"}],
        "Questions":[)") + questions + R"(],"Answers":[{"TextType":0,"Text":"Да"},{"TextType":0,"Text":"Нет"}]})";
    // Two right answers make 100 percent and lead to section 2. One of two makes exactly 50, which
    // still belongs to the lower branch, so section 1 follows.
    struct {
        TGive First, Second;
        const char *Order;
    } const cases[] = {{TGive::Right, TGive::Right, "4;5"}, {TGive::Right, TGive::Wrong, "2;3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Order);
        auto run = Start(json);
        TTestBrowserEngine &e = run->E();
        ASSERT_EQ(e.QuestionOrder(), QStringLiteral("0;1"));
        ASSERT_EQ(e.Test().PreliminaryEstimate->Phase, 1);
        EXPECT_FALSE(e.Action(TBrowserAction::QuestionBack).Enabled);
        Give(e, c.First);
        e.GoToQuestion(1);
        Give(e, c.Second);
        // The second acceptance does not switch phases by itself; the caller starts the main phase
        // once the preliminary answers are in.
        e.StartMainPhase();
        EXPECT_EQ(e.Test().PreliminaryEstimate->Phase, 2);
        EXPECT_EQ(e.QuestionOrder(), QString::fromLatin1(c.Order));
        EXPECT_EQ(e.Account().RealUsedQuestions, QString::fromLatin1(c.Order));
        // The records are laid out anew for the main questions, so record 0 now belongs to
        // question 4 or 2, not to the preliminary question 0. Anything needed from the preliminary
        // answers must be read before the switch.
        ASSERT_EQ(e.Account().UserAnswers->Count(), 2);
        EXPECT_FALSE(run->R(0).IsChoosen);
        EXPECT_FALSE(run->R(1).IsChoosen);
        EXPECT_EQ(e.Position(), 0);
        // Here position 0 is the first entry of the order, unlike a rule path, where it is the
        // index in the test. One character of the order is enough because the indexes have one
        // digit.
        EXPECT_EQ(e.QuestionAt(0)->Text, QStringLiteral("В") + QString::fromLatin1(c.Order).left(1));
        EXPECT_EQ(e.Labels().QuestionNo, QStringLiteral("Вопрос №1 из 2"));
        e.Test().PreliminaryEstimate->Phase = 1;
    }
}

} // namespace
