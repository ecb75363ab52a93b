// The session engine shows a question: its introduction, the answer panel of its kind, the
// choice list and its marks, an answer given before, the tips with their cost, the media
// of the question and of a choice, and the developer's links.

#include "foundation/UCommonFuncs.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/support/TPlatformFakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// One question of every answer form, in this order: 0 single, 1 multiple, 2 order,
// 3 matching, 4 one line, 5 several lines, 6 essay, 7 drawing, 8 no answer form, 9 peers.
QByteArray EveryKindTest(int testKind = 3)
{
    // The test kind is spliced between two raw strings, so one body serves a test of kind 3 and
    // one of kind 6. In the answer list, entries 0 to 4 are the choices and entries 5 to 7 serve
    // as the LeftItems of the matching question. Several tests extend this text by replacing an
    // exact run of bytes, such as the start of a question up to its Kind. QByteArray::replace
    // changes nothing when the run is absent, so a new space or another field order here would
    // silently leave those tests without their addition.
    return QByteArray(R"({"TestKind":)") + QByteArray::number(testKind) + R"(,"TestQuestionCount":10,"TestName":"Все виды",
      "Questions":[
        {"TextType":0,"Text":"Один","Kind":1,"AnswerList":"0;1;2","Key":{"KeyKind":1,"AnswerIndex":1}},
        {"TextType":0,"Text":"Несколько","Kind":5,"AnswerList":"0;1;2","Key":{"KeyKind":2,"Pairs":[{"Value1":0},{"Value1":2}]}},
        {"TextType":0,"Text":"Порядок","Kind":6,"AnswerList":"0;1;2;3;4","Key":{"KeyKind":2,"Pairs":[{"Value1":0,"Value2":0},{"Value1":1,"Value2":1},{"Value1":2,"Value2":2},{"Value1":3,"Value2":3},{"Value1":4,"Value2":4}]}},
        {"TextType":0,"Text":"Пары","Kind":7,"AnswerList":"0;1;2","LeftItems":"5;6;7","Key":{"KeyKind":4,"Pairs":[{"Value1":0,"Value2":0},{"Value1":1,"Value2":1},{"Value1":2,"Value2":2}]}},
        {"TextType":0,"Text":"Строка","Kind":8,"Key":{"KeyKind":5,"Limit":{"Text":"да"}}},
        {"TextType":0,"Text":"Строки","Kind":9,"Key":{"KeyKind":12,"Limit":{"Text":"а"},"Limits":[{"Text":"б"}]}},
        {"TextType":0,"Text":"Сочинение","Kind":11},
        {"TextType":0,"Text":"Рисунок","Kind":12},
        {"TextType":0,"Text":"Страница","Kind":13},
        {"TextType":0,"Text":"Люди","Kind":17}],
      "Answers":[{"TextType":0,"Text":"Один"},{"TextType":0,"Text":"Два"},{"TextType":0,"Text":"Три"},
                 {"TextType":0,"Text":"Четыре"},{"TextType":0,"Text":"Пять"},
                 {"TextType":0,"Text":"Цель А"},{"TextType":0,"Text":"Цель Б"},{"TextType":0,"Text":"Цель В"}]})";
}

// Holds the settings guard, the hooks, the clock and the peers as members, so they exist before a
// test body starts its run and are destroyed after the run, which is a local of that body. The
// engine is handed a plain pointer to Peers and relies on this order.
class BrowserPresentation : public ::testing::Test {
protected:
    TSettingsGuard Settings;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;
    TListPeerSource Peers;

    // Two people numbered 1 and 2 stand on rows 0 and 1 of the peers question. Stored marks refer
    // to the number, not the row, so person 1 is found on row 0.
    void SetUp() override
    {
        Peers.People = {Peer(1, "PID-1", "Первый", "Пётр", "", 1990), Peer(2, "PID-2", "Второй", "Иван", "", 1991)};
    }

    // Builds a run and shows its first question. The peer source must be set before SetUp, because
    // SetUp already presents a question: the introduction tests count a call straight after it.
    // The stored account may be null, which is the case of a fresh session; a resumed one passes
    // true together with its account.
    std::unique_ptr<TSessionRun> Start(const QByteArray &json, bool resume = false, const TSessionAccount *stored = nullptr)
    {
        auto run = std::make_unique<TSessionRun>(MakeTest(json), resume, stored);
        run->E().SetPeerSource(&Peers);
        run->E().SetUp();
        return run;
    }
};

TEST_F(BrowserPresentation, EachKindShowsItsPanel)
{
    // Test kind 6 is used because the walk ends on the peers question.
    auto run = Start(EveryKindTest(6));
    TTestBrowserEngine &e = run->E();
    // The cases are one walk and depend on their order, since rows and grid cells outlive the
    // question that filled them. The three rows of the matching question are still there at
    // positions 4 to 8, and the 50 cells made at position 5 are still counted at position 9.
    // Moving or removing a case changes the numbers expected of those after it.
    struct {
        int Position;
        TAnswerPanel Panel;
        int Rows;
        int GridRows;
        // Whether the answer can be submitted at once. Single and multiple choice start with
        // nothing marked, so it is false for them, while the order question starts with a usable
        // answer.
        bool SubmitEnabled;
    } const cases[] = {
        {0, TAnswerPanel::Choice, 3, 0, false}, {1, TAnswerPanel::Choice, 3, 0, false},
        {2, TAnswerPanel::Choice, 5, 0, true},  {3, TAnswerPanel::Choice, 3, 0, true},
        {4, TAnswerPanel::FreeGrid, 3, 1, true}, {5, TAnswerPanel::FreeGrid, 3, 50, true},
        {6, TAnswerPanel::Essay, 3, 50, true},   {7, TAnswerPanel::Drawing, 3, 50, true},
        // no answer form: the panel of the question before stays
        {8, TAnswerPanel::Drawing, 3, 50, true}, {9, TAnswerPanel::Choice, 2, 50, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Position);
        e.GoToQuestion(c.Position);
        EXPECT_EQ(e.Panel(), c.Panel);
        EXPECT_EQ(int(e.Rows().size()), c.Rows);
        EXPECT_EQ(e.GridCells().size(), c.GridRows);
        EXPECT_EQ(e.Action(TBrowserAction::DefAnswer).Enabled, c.SubmitEnabled);
        // Positions count from 0 and the label from 1, so position 9 reads as question 10 of 10.
        EXPECT_EQ(e.Labels().QuestionNo, QStringLiteral("Вопрос №%1 из 10").arg(c.Position + 1));
        // The move is looked for among the last two messages because showing a question may add
        // one of its own after it. The order question does so, with the request to confirm its
        // answer.
        EXPECT_TRUE(e.Messages().mid(e.Messages().size() - 2).contains(QStringLiteral("Переход к вопросу №%1").arg(c.Position + 1)));
    }
    // The actions of the kinds.
    e.GoToQuestion(0);
    EXPECT_TRUE(e.Action(TBrowserAction::KeyOne).Visible);
    EXPECT_TRUE(e.Action(TBrowserAction::KeyOne).Enabled);
    EXPECT_FALSE(e.Action(TBrowserAction::KeyMany).Visible);
    // A question newly shown selects its first row. Of five rows the first can move down but not
    // up.
    e.GoToQuestion(2);
    EXPECT_TRUE(e.Action(TBrowserAction::KeySequence).Visible);
    EXPECT_FALSE(e.Action(TBrowserAction::AnswerUp).Enabled) << "row 0 is selected";
    EXPECT_TRUE(e.Action(TBrowserAction::AnswerDown).Enabled);
    EXPECT_TRUE(e.AnswerListDrags());
    EXPECT_TRUE(e.HasAnswerPopup());
    e.GoToQuestion(3);
    EXPECT_TRUE(e.Action(TBrowserAction::KeyConformity).Visible);
    EXPECT_FALSE(e.AnswerListDrags());
    // The peers question has neither the popup nor the visible plus and minus actions; a negative
    // mark is given there by a right click, as PeerRowsComeBackAfterAChoiceQuestion does.
    e.GoToQuestion(9);
    EXPECT_FALSE(e.Action(TBrowserAction::PlusChoice).Visible);
    EXPECT_FALSE(e.Action(TBrowserAction::MinusChoice).Visible);
    EXPECT_FALSE(e.HasAnswerPopup());
}

TEST_F(BrowserPresentation, AnUnansweredOrderIsAnAnswerAlready)
{
    auto run = Start(EveryKindTest());
    run->E().GoToQuestion(2);
    // The rows are numbered from 1 as they are shown. This starting order counts as an edit not
    // yet confirmed, so a person who agrees with it can submit without moving a row.
    EXPECT_EQ(RowMarks(run->E()), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(run->E().AnswerDirty());
    EXPECT_EQ(run->E().Messages().last(), QStringLiteral("Ответ указан, подтвердите"));
}

TEST_F(BrowserPresentation, TheIntroductionOpensEveryTimeTheQuestionIsShown)
{
    QByteArray json = EveryKindTest();
    // The match runs up to the Kind field, so the choice with the same text in the answer list is
    // left alone.
    json.replace(R"({"TextType":0,"Text":"Один","Kind":1,)",
                 R"({"TextType":0,"Text":"Один","Kind":1,"HasIntro":true,"Intro":{"TextType":0,"Text":"Сначала прочтите"},
                    "IntroAutoClose":true,"IntroAutoCloseTime":"00:00:07",)");
    auto run = Start(json);
    // The first opening has already happened in Start, which shows question 0. Going to question
    // 1, which has no introduction, and back gives the second, hence two equal calls. The 7 that
    // ends them is the automatic closing time of 00:00:07 in seconds.
    run->E().GoToQuestion(1);
    run->E().GoToQuestion(0);
    EXPECT_EQ(run->Services.Calls,
              (QStringList{QStringLiteral("inform Вступление к вопросу 7"), QStringLiteral("inform Вступление к вопросу 7")}));
    EXPECT_EQ(run->Services.Texts.at(0)->Text, QStringLiteral("Сначала прочтите"));
}

TEST_F(BrowserPresentation, AnIntroductionUntilADateStopsOnThatDay)
{
    QByteArray json = EveryKindTest();
    json.replace(R"({"TextType":0,"Text":"Один","Kind":1,)",
                 R"({"TextType":0,"Text":"Один","Kind":1,"HasIntro":true,"Intro":{"TextType":0,"Text":"До срока"},
                    "IntroUntilDate":true,"IntroDate":"2025-03-10",)");
    // The clock has to be set before Start, since the introduction is decided while the first
    // question is being shown. One hour before midnight of the last day before the date still
    // opens it.
    ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 3, 9, 23, 0, 0);
    auto run = Start(json);
    EXPECT_EQ(run->Services.Calls.size(), 1);
    ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 3, 10, 8, 0, 0);
    // Shows the same question again under the new time. The count staying at 1 means that the date
    // is exclusive: 8:00 on 10 March no longer qualifies.
    run->E().GoToQuestion(0);
    EXPECT_EQ(run->Services.Calls.size(), 1) << "the day itself shows it no more";
}

TEST_F(BrowserPresentation, PeerRowsComeBackAfterAChoiceQuestion)
{
    // A sociometric test holding a choice question: the peers are not lost with it.
    auto run = Start(EveryKindTest(6));
    TTestBrowserEngine &e = run->E();
    e.GoToQuestion(9);
    // The right click acts on the selected row, so the second person is selected first.
    e.AnswerListSelectItem(1);
    e.AnswerListRightClick(true);
    EXPECT_EQ(e.Rows()[1].Image, TRowImage::MinusChoice);
    // The mark has to be accepted before the move, because the later return reads it from the
    // stored record.
    e.AcceptAnswer();
    e.GoToQuestion(0);
    // The choice question replaces the peers in the same row list. Going back must therefore
    // rebuild captions from the peer source and marks from the record.
    EXPECT_EQ(RowCaptions(e), (QStringList{"Один", "Два", "Три"}));
    e.GoToQuestion(9);
    EXPECT_EQ(RowCaptions(e), (QStringList{QStringLiteral("1. Первый Пётр, 1990 г.р."), QStringLiteral("2. Второй Иван, 1991 г.р.")}));
    EXPECT_EQ(e.Rows()[0].Image, TRowImage::None);
    EXPECT_EQ(e.Rows()[1].Image, TRowImage::MinusChoice) << "the stored negative mark is restored";
    EXPECT_EQ(e.Rows()[1].Mark, QStringLiteral("Выбран"));
}

TEST_F(BrowserPresentation, StoredAnswersComeBackAsTheyWereGiven)
{
    TSessionAccount stored;
    // Appends a record marked as answered and returns it for the caller to fill; the account keeps
    // ownership. Records are matched to questions by position, so the ten calls below follow the
    // order of EveryKindTest, and the number passed is the Kind of that question.
    auto add = [&](int kind) {
        TUserAnswer *a = stored.UserAnswers->Add();
        a->QuestionType = std::uint8_t(kind);
        a->IsChoosen = true;
        return a;
    };
    // What the two values mean depends on the kind. Multiple choice holds a choice and -1, an
    // order holds a choice and its place, and matching holds a target and a row. For peers, a
    // person's number stands first for a positive mark and second for a negative one, with -1 in
    // the other place.
    auto pair = [](TUserAnswer *a, int v1, int v2) {
        TDuplexInteger *p = a->AnswerPairs->Add();
        p->Value1 = v1;
        p->Value2 = v2;
    };
    add(1)->AnswerID = 2;
    TUserAnswer *several = add(5);
    pair(several, 0, -1);
    pair(several, 2, -1);
    pair(several, 7, -1); // beyond the rows: skipped
    TUserAnswer *order = add(6);
    // Count is read before the pair is added, so the places run 0, 1, 2, 3, 4. Choices 3, 0, 4, 1,
    // 2 then give the captions expected below, starting with the fourth choice.
    for (int a : {3, 0, 4, 1, 2})
        pair(order, a, order->AnswerPairs->Count());
    TUserAnswer *match = add(7);
    pair(match, 0, 1);
    pair(match, 2, 1);
    pair(match, 1, 0);
    pair(match, 5, 0); // no fourth target: skipped
    add(8)->AnswerText = QStringLiteral("да");
    // One string holds the lines, joined by semicolons; they come back as the first three grid
    // cells and the fourth is empty.
    add(9)->AnswerText = QStringLiteral("а;б;в");
    add(11)->AnswerText = QStringLiteral("Текст");
    // This record, at position 7, and the next are left unanswered, which fixes the place where
    // the resumed session opens.
    add(12)->IsChoosen = false;
    add(13)->IsChoosen = false;
    TUserAnswer *marks = add(17);
    pair(marks, 2, -1);
    pair(marks, -1, 1); // a negative mark for the person numbered 1

    auto run = Start(EveryKindTest(6), true, &stored);
    TTestBrowserEngine &e = run->E();
    EXPECT_EQ(e.Position(), 7) << "the first record not answered";
    e.GoToQuestion(0);
    EXPECT_EQ(RowMarks(e), (QStringList{"", "", "Выбран"}));
    EXPECT_EQ(e.Rows()[2].Image, TRowImage::KeyOne);
    e.GoToQuestion(1);
    EXPECT_EQ(RowMarks(e), (QStringList{"Выбран", "", "Выбран"}));
    e.GoToQuestion(2);
    EXPECT_EQ(RowCaptions(e), (QStringList{"Четыре", "Один", "Пять", "Два", "Три"}));
    // The numbers follow the rows, not the choices, so a restored order again reads 1 to 5.
    EXPECT_EQ(RowMarks(e), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(e.SelectedRow(), 0);
    // A restored order is not waiting for confirmation, unlike the untouched one in
    // AnUnansweredOrderIsAnAnswerAlready.
    EXPECT_FALSE(e.AnswerDirty());
    e.GoToQuestion(3);
    // Each mark lists the targets paired with its row, counted from 1. The pairs (0, 1) and (2, 1)
    // put "1, 3" on row 1, the pair (1, 0) puts "2" on row 0, and row 2 has none.
    EXPECT_EQ(RowMarks(e), (QStringList{"2", "1, 3", ""}));
    EXPECT_EQ(e.Rows()[1].Image, TRowImage::KeyConformity);
    EXPECT_EQ(e.Rows()[2].Image, TRowImage::None);
    // Four pairs were stored and the one with target 5 is dropped, not merely left undrawn.
    EXPECT_EQ(e.MatchPairs().Count(), 3);
    e.GoToQuestion(4);
    EXPECT_EQ(e.GridCells(), QStringList{"да"});
    e.GoToQuestion(5);
    EXPECT_EQ(e.GridCells().mid(0, 4), (QStringList{"а", "б", "в", ""}));
    e.GoToQuestion(6);
    EXPECT_EQ(e.EssayText(), QStringLiteral("Текст"));
    e.GoToQuestion(9);
    EXPECT_EQ(e.Rows()[0].Image, TRowImage::MinusChoice) << "UserID 1 keeps its negative mark";
    EXPECT_EQ(e.Rows()[1].Image, TRowImage::PlusChoice);
    EXPECT_FALSE(e.AnswerDirty()) << "restoring is not an edit";
}

TEST_F(BrowserPresentation, ARefusedAnswerShowsOnlyTheRefusal)
{
    TSessionAccount stored;
    TUserAnswer *a = stored.UserAnswers->Add();
    a->QuestionType = 1;
    a->IsChoosen = true;
    a->IsRefused = true;
    // The record names a choice as well as the refusal. Without the refusal taking precedence, row
    // 1 would carry a mark.
    a->AnswerID = 1;
    auto run = Start(R"({"TestKind":3,"TestQuestionCount":1,"Questions":[{"TextType":0,"Text":"?","Kind":1,"AnswerList":"0;1"}],
                         "Answers":[{"TextType":0,"Text":"А"},{"TextType":0,"Text":"Б"}]})",
                     true, &stored);
    EXPECT_TRUE(run->E().Action(TBrowserAction::AnswerRefuse).Checked);
    EXPECT_EQ(RowMarks(run->E()), (QStringList{"", ""}));
}

TEST_F(BrowserPresentation, AShuffledSingleChoiceComesBackOnTheRowThatNowShowsIt)
{
    // With no numbers scripted yet, the first showing keeps the order of the list.
    TScriptedRandom random;
    auto run = Start(R"({"TestKind":3,"TestQuestionCount":2,"ShuffleAnswers":true,"Questions":[
        {"TextType":0,"Text":"?","Kind":1,"AnswerList":"0;1;2"},{"TextType":0,"Text":"!","Kind":1,"AnswerList":"0;1;2"}],
        "Answers":[{"TextType":0,"Text":"А"},{"TextType":0,"Text":"Б"},{"TextType":0,"Text":"В"}]})");
    TTestBrowserEngine &e = run->E();
    // Shown as А, Б, В: the person chooses В.
    e.AnswerListSelectItem(2);
    e.actKeyOneExecute();
    e.AcceptAnswer();
    // The record holds the index in the question's list, not the row. Here both are 2, so it takes
    // the second showing, where that choice stands on row 1, to tell them apart.
    EXPECT_EQ(run->R(0).AnswerID, 2);
    // Shown again as Б, В, А: В is on row 1.
    random.Ints = {1, 2, 0};
    e.GoToQuestion(1);
    // The script is filled again so that question 0 is drawn from a known sequence, whatever the
    // shuffle of question 1 has used up.
    random.Ints = {1, 2, 0};
    e.GoToQuestion(0);
    EXPECT_EQ(RowCaptions(e), (QStringList{"Б", "В", "А"}));
    EXPECT_EQ(RowMarks(e), (QStringList{"", "Выбран", ""}));
}

TEST_F(BrowserPresentation, TipsShowTheirCostAndOpenOncePerSession)
{
    QByteArray json = EveryKindTest();
    json.replace(R"({"TextType":0,"Text":"Строка","Kind":8,)",
                 R"({"TextType":0,"Text":"Строка","Kind":8,"Tips":[{"TextType":0,"Text":"Подсказка","Name":"Совет 1","Cost":3},
                                                                  {"TextType":0,"Text":"Ещё","Name":"Совет 2","Cost":1}],)");
    // Sets the factor by which a tip's cost is multiplied: 3 × 0.5 is shown as 1.50 and 1 × 0.5 as
    // 0.50.
    json.replace(R"("TestName":"Все виды",)", R"("TestName":"Все виды","ScoreSystem":{"pa_TipUsingPoints":0.5},)");
    auto run = Start(json);
    TTestBrowserEngine &e = run->E();
    ASSERT_DOUBLE_EQ(e.TipFactor(), 0.5);
    e.GoToQuestion(4);
    EXPECT_EQ(e.BuildTipsMenu(), (std::vector<TBrowserMenuItem>{{QStringLiteral("Совет 1 (1.50 баллов)"), 0, false, true},
                                                                {QStringLiteral("Совет 2 (0.50 баллов)"), 1, false, true}}));
    e.ShowTip(1);
    EXPECT_EQ(run->Services.Calls.last(), QStringLiteral("representation Совет 2"));
    EXPECT_EQ(run->Services.LastBaseFolder, TestsFolder());
    EXPECT_FALSE(e.BuildTipsMenu()[1].Enabled);
    EXPECT_TRUE(e.BuildTipsMenu()[0].Enabled);
    e.ShowTip(1);
    EXPECT_EQ(run->Services.Calls.size(), 1) << "an opened tip does not open again";
    e.ShowTip(0);
    // The record lists the tips by index although tip 1 was opened first. OpenedTips keeps the
    // order of opening, written as question position and tip index.
    EXPECT_EQ(run->R(4).UsedTips, QStringLiteral("0;1"));
    EXPECT_EQ(e.OpenedTips(), (QStringList{"4+1", "4+0"}));

    // The session resumed from the stored record: both tips stay closed to the person.
    e.gridFreeAnswerEdited(0, QStringLiteral("да"));
    // Accepting the answer is what yields the saved account used next, with the opened tips in it.
    e.AcceptAnswer();
    TSessionAccount stored;
    // Works on a copy of the latest saved account, so the second run does not share the first
    // one's records.
    stored.Assign(run->Saved.back().get());
    auto resumed = Start(json, true, &stored);
    resumed->E().GoToQuestion(4);
    for (const TBrowserMenuItem &item : resumed->E().BuildTipsMenu())
        EXPECT_FALSE(item.Enabled) << item.Caption.toStdString();
}

TEST_F(BrowserPresentation, TipsAreHiddenWhereTheTestDoesNotAllowThem)
{
    QByteArray json = EveryKindTest();
    json.replace(R"({"TextType":0,"Text":"Строка","Kind":8,)",
                 R"({"TextType":0,"Text":"Строка","Kind":8,"Tips":[{"TextType":0,"Text":"Подсказка","Name":"Совет","Cost":3}],)");
    json.replace(R"("TestName":"Все виды",)", R"("TestName":"Все виды","TipsEnabled":false,)");
    auto run = Start(json);
    run->E().GoToQuestion(4);
    EXPECT_FALSE(run->E().Action(TBrowserAction::TipsMenu).Visible);
    // Calls the method directly, past the hidden menu: the ban has to hold in ShowTip itself,
    // which neither opens the tip nor notes it as used.
    run->E().ShowTip(0);
    EXPECT_TRUE(run->Services.Calls.isEmpty());
    EXPECT_TRUE(run->R(4).UsedTips.isEmpty());
}

TEST_F(BrowserPresentation, MediaOpenFromTheTestsOwnFolderOnly)
{
    QTemporaryDir dir;
    // The media folder takes its name from the test file, with .files in place of .test, so the
    // two names have to change together.
    const QString testFile = dir.filePath(QStringLiteral("Медиа.test"));
    QDir().mkpath(dir.filePath(QStringLiteral("Медиа.files")));
    for (const char *name : {"q.png", "q.wav", "q.avi", "a.png"}) {
        QFile f(dir.filePath(QStringLiteral("Медиа.files/") + QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    auto test = MakeTest(R"({"TestKind":3,"TestQuestionCount":2,"Questions":[
        {"TextType":0,"Text":"?","Kind":1,"AnswerList":"0;1"},{"TextType":0,"Text":"!","Kind":1,"AnswerList":"1"}],
        "Answers":[{"TextType":0,"Text":"А"},{"TextType":0,"Text":"Б"}]})",
                         testFile);
    // Attaches a medium to a question or a choice. The calls expected below show the types: 1
    // opens as an image, 2 as audio and 3 as video.
    auto medium = [](TNVRepresentationItem *item, int type, const char *name) {
        TNVDataUnit *unit = item->DataUnits->Add();
        unit->ItemType = std::uint8_t(type);
        unit->ItemName = QString::fromLatin1(name);
    };
    medium(test->Questions->Items(0), 1, "q.png");
    medium(test->Questions->Items(0), 2, "q.wav");
    medium(test->Questions->Items(0), 3, "q.avi");
    medium(test->Questions->Items(1), 1, "../../etc/passwd");
    medium(test->Answers->Items(0), 1, "a.png");
    TSoundRecorder sound;
    // The run takes the test over, so the media had to be attached before this line and test is
    // null after it. It is built directly, without Start, because the test was made with a file
    // path.
    TSessionRun run(std::move(test));
    run.E().SetUp();
    TTestBrowserEngine &e = run.E();
    // The engine reports resolved paths, and the temporary folder may be reached through a
    // symbolic link, so the expected path is resolved too. canonicalPath gives an empty string for
    // a folder that does not exist, which is why it is read after mkpath.
    const QString files = QDir(dir.filePath(QStringLiteral("Медиа.files"))).canonicalPath();
    EXPECT_TRUE(e.Action(TBrowserAction::ShowQuestionImage).Enabled);
    EXPECT_TRUE(e.Action(TBrowserAction::ShowAnswerImage).Enabled) << "row 0 is selected and has a picture";
    e.actShowQuestionImageExecute();
    e.actShowQuestionAudioExecute();
    e.actShowQuestionVideoExecute();
    e.actShowAnswerImageExecute();
    // The second choice has no media, so moving the selection must switch the picture action off.
    e.AnswerListSelectItem(1);
    EXPECT_FALSE(e.Action(TBrowserAction::ShowAnswerImage).Enabled);
    EXPECT_EQ(e.ChoiceTextItem()->Text, QStringLiteral("Б"));
    e.actShowAnswerAudioExecute(); // no sound: the sound playing stops
    EXPECT_EQ(run.Services.Calls, (QStringList{QStringLiteral("image ") + files + QStringLiteral("/q.png Изображение"),
                                              QStringLiteral("audio ") + files + QStringLiteral("/q.wav"),
                                              QStringLiteral("video ") + files + QStringLiteral("/q.avi"),
                                              QStringLiteral("image ") + files + QStringLiteral("/a.png Изображение")}));
    EXPECT_EQ(sound.Calls, QStringList{QStringLiteral("stop")});
    // A name that leads out of the test's folders opens nothing.
    e.GoToQuestion(1);
    e.actShowQuestionImageExecute();
    // Still the four calls made on question 0.
    EXPECT_EQ(run.Services.Calls.size(), 4);
}

TEST_F(BrowserPresentation, DeveloperLinksAndHelp)
{
    // Records the addresses passed to the desktop, so that no browser or mail program is started.
    TDesktopRecorder desktop;
    auto run = Start(R"({"TestKind":3,"TestQuestionCount":1,"Questions":[{"TextType":0,"Text":"?","Kind":1,"AnswerList":"0"}],
        "Answers":[{"TextType":0,"Text":"А"}],"Developer":{"Name":"Команда","WWW":"www.example.ru","EMail":"dev@example.ru"}})");
    TTestBrowserEngine &e = run->E();
    EXPECT_TRUE(e.Action(TBrowserAction::WWW).Enabled);
    EXPECT_EQ(e.Action(TBrowserAction::WWW).Hint, QStringLiteral("Интернет-сайт разработчика теста (www.example.ru)"));
    EXPECT_EQ(e.Action(TBrowserAction::EMail).Hint, QStringLiteral("Письмо разработчику теста (dev@example.ru)"));
    EXPECT_EQ(e.Action(TBrowserAction::Developer).Hint, QStringLiteral("О разработчике теста (Команда)"));
    e.actWWWExecute();
    e.actEMailExecute();
    e.actDeveloperExecute();
    e.btnHelpClick();
    // An assertion that ends the test, since the next lines index both entries.
    ASSERT_EQ(desktop.Opened.size(), 2);
    EXPECT_EQ(desktop.Opened[0].toString(), QStringLiteral("http://www.example.ru"));
    EXPECT_EQ(desktop.Opened[1].toString(), QStringLiteral("mailto:dev@example.ru"));
    // The developer's card and the help go through the session's services, not the desktop, so
    // they do not add to the two addresses.
    EXPECT_EQ(run->Services.Calls, (QStringList{QStringLiteral("card Команда"), QStringLiteral("help 1410")}));

    // A developer without addresses: the two links stay disabled and open nothing.
    auto bare = Start(R"({"TestKind":3,"TestQuestionCount":1,"Questions":[{"TextType":0,"Text":"?","Kind":1,"AnswerList":"0"}],
        "Answers":[{"TextType":0,"Text":"А"}]})");
    EXPECT_FALSE(bare->E().Action(TBrowserAction::WWW).Enabled);
    EXPECT_FALSE(bare->E().Action(TBrowserAction::EMail).Enabled);
    // The recorder is shared by both runs, so the count of 2 from the first must not grow.
    bare->E().actWWWExecute();
    EXPECT_EQ(desktop.Opened.size(), 2);
}

TEST_F(BrowserPresentation, ATimedOutRecordShowsItsChoicesDisabled)
{
    TSessionAccount stored;
    TUserAnswer *a = stored.UserAnswers->Add();
    a->QuestionType = 1;
    a->IsTimeOut = true;
    auto test = R"({"TestKind":3,"TestQuestionCount":1,"Questions":[{"TextType":0,"Text":"?","Kind":1,"AnswerList":"0","HasTimeLimit":true,"TimeLimit":10}],
        "Answers":[{"TextType":0,"Text":"А"}]})";
    // The time used equals the limit of 10, so no time is left when the record is shown again.
    a->AnswerTime = 10;
    auto run = Start(test, true, &stored);
    // The question is restored as timed out and not started afresh: its choices stay visible but
    // disabled, and the label for the time left says that time has run out.
    EXPECT_FALSE(run->E().ChoicePanelEnabled());
    EXPECT_EQ(run->E().Labels().QuestionLeft, QStringLiteral("время вышло"));
}

} // namespace
