// The test-taking window's compact page, offscreen, driven by QTest: the named controls of
// every answer kind, the checks Submit makes with their messages, answers stored and shown
// again by their choice whatever row it stands on, the comment, the peer marks, the media
// jumps; and screenshots of the page per answer kind.

#include "foundation/NVRandom.h"
#include "foundation/UCommonFuncs.h"
#include "session/UBrowser.h"
#include "session/UCompactView.h"
#include "session/UFormattedTextBrowser.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/QVScoring.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QFileInfo>
#include <QToolButton>

#include <random>
#include <set>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// 0 single (one right answer), 1 multiple (a key of pairs), 2 order of five, 3 matching,
// 4 one line, 5 several lines, 6 essay, 7 drawing, 8 no answer form, 9 peers, 10 single
// with a key of pairs, 11 multiple of eleven.
QByteArray CompactTest(bool shuffle = false, int testKind = 3)
{
    // The two arguments are spliced in as text; the rest is fixed. Every answer text sits in the
    // one Answers array, and AnswerList and LeftItems hold indexes into it: "11;12;13" is Париж,
    // Токио, Каир, and "14;15;16" is Франция, Япония, Египет. Questions may share entries, as 0
    // and 10 share "0;1;2". Inserting a text in the middle of Answers shifts every index after it,
    // including the answer numbers the ordering tests expect.
    return QByteArray(R"({"TestKind":)") + QByteArray::number(testKind) + R"(,"TestQuestionCount":12,"TestSessionView":1,"ShuffleAnswers":)"
           + (shuffle ? "true" : "false") + R"(,"TestName":"География",
      "Questions":[
        {"TextType":0,"Text":"Какой город является столицей России?","Kind":1,"AnswerList":"0;1;2","Key":{"KeyKind":1,"AnswerIndex":0}},
        {"TextType":0,"Text":"Какие из этих материков целиком лежат в Южном полушарии?","Kind":5,"AnswerList":"3;4;5",
         "Key":{"KeyKind":2,"Pairs":[{"Value1":1,"Value2":-1},{"Value1":2,"Value2":-1}]}},
        {"TextType":0,"Text":"Расположите числа по возрастанию.","Kind":6,"AnswerList":"6;7;8;9;10"},
        {"TextType":0,"Text":"Сопоставьте страны и их столицы.","Kind":7,"AnswerList":"11;12;13","LeftItems":"14;15;16"},
        {"TextType":0,"Text":"Назовите самую высокую вершину мира.","Kind":8},
        {"TextType":0,"Text":"Назовите океаны, омывающие Россию (каждый — в отдельной строке).","Kind":9},
        {"TextType":0,"Text":"Опишите, как климат влияет на жизнь людей в вашем регионе.","Kind":11},
        {"TextType":0,"Text":"Нарисуйте на листе бумаги план вашей улицы.","Kind":12},
        {"TextType":0,"Text":"Спасибо! Дальше — вопрос о товарищах.","Kind":13},
        {"TextType":0,"Text":"Отметьте тех, с кем хотели бы работать в паре.","Kind":17},
        {"TextType":0,"Text":"Какой город стоит на Неве?","Kind":1,"AnswerList":"0;1;2",
         "Key":{"KeyKind":2,"Pairs":[{"Value1":1,"Value2":-1}]}},
        {"TextType":0,"Text":"Отметьте нечётные числа.","Kind":5,"AnswerList":"6;7;8;9;10;17;18;19;20;21;22",
         "Key":{"KeyKind":2,"Pairs":[{"Value1":0,"Value2":-1}]}}],
      "Answers":[{"TextType":0,"Text":"Москва"},{"TextType":0,"Text":"Санкт-Петербург"},{"TextType":0,"Text":"Казань"},
                 {"TextType":0,"Text":"Евразия"},{"TextType":0,"Text":"Австралия"},{"TextType":0,"Text":"Антарктида"},
                 {"TextType":0,"Text":"Один"},{"TextType":0,"Text":"Два"},{"TextType":0,"Text":"Три"},
                 {"TextType":0,"Text":"Четыре"},{"TextType":0,"Text":"Пять"},
                 {"TextType":0,"Text":"Париж"},{"TextType":0,"Text":"Токио"},{"TextType":0,"Text":"Каир"},
                 {"TextType":0,"Text":"Франция"},{"TextType":0,"Text":"Япония"},{"TextType":0,"Text":"Египет"},
                 {"TextType":0,"Text":"Шесть"},{"TextType":0,"Text":"Семь"},{"TextType":0,"Text":"Восемь"},
                 {"TextType":0,"Text":"Девять"},{"TextType":0,"Text":"Десять"},{"TextType":0,"Text":"Одиннадцать"}]})";
}

// These are positions in the Questions array above, so their order must follow that array. The
// tests use them as session positions too, which holds because ShuffleAnswers reorders choices
// within a question, not the questions.
enum : int { kSingle, kMultiple, kOrder, kMatch, kLine, kLines, kEssay, kDrawing, kNoForm, kPeers, kSinglePairs, kEleven };

// The fixture runs the real window over a test built in memory. Open builds and shows it, GoTo
// changes the question, Box, List and Slot fetch the controls by name, Click, Pick and Type work
// them, and Submit sends the answer. The results are then read from three places: the current
// record through R(), the stored accounts in Saved, and the messages in Hooks.
class CompactView : public ::testing::Test {
public: // the tables' steps drive the page through these
    TTempRegistry Registry;
    TSettingsGuard Settings;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;
    TListPeerSource Peers;
    std::unique_ptr<TTest> Test;
    TUser Person;
    TSessionAccount Record;
    // One entry is added per call of the window's store callback, so the size counts how often the
    // session was stored and back() is its latest state.
    std::vector<std::unique_ptr<TSessionAccount>> Saved;
    // Declared after the test, the person and the peer source it works with, so that on
    // destruction it goes before them.
    std::unique_ptr<TTestBrowserForm> Form;

    void SetUp() override
    {
        // The first argument is the number a mark is stored under: PeerMarks expects (1, -1) for
        // Орлов and (-1, 3) for Ким.
        Peers.People = {Peer(1, "PID-1", "Орлов", "Дмитрий", "Игоревич", 2008), Peer(2, "PID-2", "Зайцева", "Ольга", "", 2009),
                        Peer(3, "PID-3", "Ким", "Артём", "", 2008)};
        // The person and the account must carry the same PID. The Survey case adds a stored user
        // with this PID too, which makes that user the one taking the test.
        Person.PID = QStringLiteral("0-240101120000-PERSON000001");
        Record.PID = Person.PID;
        AppSettings.Testing_Auto1 = false; // Submit stays on the question; the cases move on themselves
    }
    // The window is closed here, while the members it was built from still exist, rather than left
    // to the order of destruction.
    void TearDown() override { Form.reset(); }

    // A test given as JSON is parsed by MakeTest and passed to the overload below, so both ways of
    // opening share the same set-up.
    TTestBrowserForm &Open(const QByteArray &json = CompactTest()) { return Open(MakeTest(json)); }
    // The peers are the fixture's own unless another source is given.
    TTestBrowserForm &Open(std::unique_ptr<TTest> test, IPeerSource *peers = nullptr)
    {
        Test = std::move(test);
        // The account handed to the callback belongs to the caller, so its content is assigned to
        // a new account that the fixture owns.
        Form = std::make_unique<TTestBrowserForm>(*Test, &Person, Record, false, [this](TSessionAccount &a) {
            auto copy = std::make_unique<TSessionAccount>();
            copy->Assign(&a);
            Saved.push_back(std::move(copy));
        });
        // The peer source is set before SetUpNow, because set-up already shows the first question:
        // tests read its rows straight after Open.
        Form->Engine().SetPeerSource(peers ? peers : &Peers);
        // A fixed size keeps the layout, and so the screenshots, comparable from run to run.
        Form->resize(846, 703);
        Form->show();
        Form->SetUpNow();
        QApplication::processEvents();
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. If the
        // page is not the compact one, the later steps have no controls to find.
        EXPECT_TRUE(Form->Engine().Compact());
        return *Form;
    }
    TTestBrowserEngine &E() { return Form->Engine(); }
    TCompactView &V() { return *Form->CompactView(); }
    // The engine moves first, then Sync brings the window in line with it, and the pending events
    // are handled so that the controls are laid out before they are clicked. Going to another
    // question and back is how the tests make a page fill itself again from the stored record.
    void GoTo(int position)
    {
        E().GoToQuestion(position);
        Form->Sync();
        QApplication::processEvents();
    }
    // The type must match the question's kind, since one name serves several controls: "Choice1"
    // is a check box among choices but a drop-down list in an ordering question, and "FreeAnswer"
    // is a QLineEdit for one line and a QPlainTextEdit for several. A missing name or another type
    // records a failure and gives null.
    template <class T> T *Item(const QString &name)
    {
        T *w = qobject_cast<T *>(V().FindNamedItem(name));
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    // Rows count from 1 in the control names, while stored choices count from 0, so Box(3) on an
    // unshuffled question stands for choice 2.
    QCheckBox *Box(int row) { return Item<QCheckBox>(QStringLiteral("Choice%1").arg(row)); }
    QComboBox *List(int row) { return Item<QComboBox>(QStringLiteral("Choice%1").arg(row)); }
    // A matching row has several lists, named by row and then slot: Slot(2, 1) is "Choice2-1".
    // Both count from 1.
    QComboBox *Slot(int row, int slot) { return Item<QComboBox>(QStringLiteral("Choice%1-%2").arg(row).arg(slot)); }
    // The page scrolls, so the control is brought into view before the mouse event is sent to its
    // centre. It works on any widget, which lets a label be clicked as well as a box.
    void Click(QWidget *w)
    {
        V().ensureWidgetVisible(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    // Picks the item of a drop-down list with the keyboard, as a person does.
    void Pick(QComboBox *list, int index)
    {
        // Home selects the first item whatever was selected before, even nothing, and each Down
        // moves one on: index 2 is Home, Down, Down. In an ordering list index 0 is place 1; in
        // matching and peer lists index 0 is the blank item, so the first real item is 1.
        V().ensureWidgetVisible(list);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentIndex(), index);
    }
    void Type(QWidget *w, const QStringList &lines)
    {
        V().ensureWidgetVisible(w);
        w->setFocus();
        // Return is pressed between lines, not before the first or after the last. An empty first
        // or last string therefore still makes an empty line: {"", "A", ""} types a line break, A
        // and a line break.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(w, Qt::Key_Return);
            TypeText(w, lines.at(i));
        }
    }
    // A failed ASSERT here leaves this helper, not the test that called it. The events are
    // processed before returning, so messages, record and stored account can be checked at once.
    void Submit()
    {
        auto *button = Form->findChild<QToolButton *>(QStringLiteral("btnDefAnswer2"));
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The text of the choice row i shows.
    QString RowCaption(int row)
    {
        // Goes from the row to the choice's place in the question, from there to the index in the
        // test's answers, and then to the text. With the rows shuffled to Казань, Москва,
        // Санкт-Петербург, row 1 is choice 2, entry "2" of "0;1;2", which is Казань.
        const TQuestion *q = E().QuestionAt(E().Position());
        const QStringList options = IndexListWords(q->AnswerList);
        const std::int32_t c = V().ChoiceOfRow(row);
        // A row that stands for no entry of the AnswerList gives an empty caption instead of
        // reading outside the list.
        if (c < 0 || c >= options.size())
            return QString();
        return TrimBlanks(Test->Answers->Items(options.at(c).toInt())->Text);
    }
    QStringList RowCaptions()
    {
        QStringList captions;
        for (int i = 1; i <= V().RowCount(); ++i)
            captions.append(RowCaption(i));
        return captions;
    }
    // The first row with the caption wins, so captions should be unique within a question. When
    // there is none, a failure is recorded and row 1 is returned, which lets the caller go on with
    // a real row number.
    int RowOf(const QString &caption)
    {
        for (int i = 1; i <= V().RowCount(); ++i)
            if (RowCaption(i) == caption)
                return i;
        ADD_FAILURE() << "no row " << caption.toStdString();
        return 1;
    }
    // The recorder also notes other kinds of events, so the plain messages are picked out here, in
    // the order they were shown.
    QStringList Informations() const
    {
        QStringList texts;
        for (const auto &e : Hooks.Events)
            if (e.Kind == QLatin1String("information"))
                texts.append(e.Text);
        return texts;
    }
    // This follows the engine's current position, so after GoTo it refers to another question's
    // record. Read what is needed before moving on.
    TUserAnswer &R() { return *E().CurrentRecord(); }
    // The stored order is kept, so comparisons with this list check the order in which pairs were
    // written as well as their values.
    static QList<QPair<int, int>> PairsOf(const TUserAnswer &r)
    {
        QList<QPair<int, int>> pairs;
        for (int i = 0; i < r.AnswerPairs->Count(); ++i)
            pairs.append({r.AnswerPairs->Items(i)->Value1, r.AnswerPairs->Items(i)->Value2});
        return pairs;
    }
};

// ---------------------------------------------------------------------------------------

TEST_F(CompactView, ControlsOfEveryKindByName)
{
    // Each case checks both that the names exist and that the next one past the end does not, such
    // as "Choice4" after three choices. "Choice1-1" is looked for on pages other than matching to
    // show that slots belong to matching alone among these cases.
    Open(CompactTest(false, 6)); // a sociometric test: its peers are listed
    struct TCase {
        int Position;
        QStringList Present;
        QStringList Absent;
        int Rows;
    };
    // Pages with one input field, and the drawing page with none, still report one row. For the
    // peers page the row count comes from the three people of the fixture, not from the question.
    const std::vector<TCase> cases = {
        {kSingle, {"Choices", "Choice1", "Choice2", "Choice3"}, {"Choice4", "Choice1-1", "FreeAnswer"}, 3},
        {kOrder, {"Choice1", "Choice5"}, {"Choice6", "Choice1-1"}, 5},
        {kMatch, {"Choice1-1", "Choice1-3", "Choice3-3"}, {"Choice1", "Choice1-4", "Choice4-1"}, 3},
        {kLine, {"FreeAnswer"}, {"Choice1"}, 1},
        {kLines, {"FreeAnswer"}, {"Choice1"}, 1},
        {kEssay, {"FreeAnswer"}, {"Choice1"}, 1},
        {kDrawing, {"Choices"}, {"Choice1", "FreeAnswer"}, 1},
        {kPeers, {"Choice1", "Choice3"}, {"Choice4", "Choice1-1"}, 3},
        {kEleven, {"Choice1", "Choice10", "Choice11"}, {"Choice12"}, 11},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Position);
        GoTo(c.Position);
        for (const QString &name : c.Present)
            EXPECT_TRUE(V().FindNamedItem(name)) << name.toStdString();
        for (const QString &name : c.Absent)
            EXPECT_FALSE(V().FindNamedItem(name)) << name.toStdString();
        EXPECT_EQ(V().RowCount(), c.Rows);
    }
    GoTo(kOrder);
    // An ordering list has the five places and no blank item, so an unanswered one has index -1
    // instead of 0.
    EXPECT_EQ(List(1)->count(), 5);
    EXPECT_EQ(List(1)->itemText(4), QStringLiteral("5"));
    EXPECT_EQ(List(1)->currentIndex(), -1);
    GoTo(kMatch);
    // Four items are the blank one and the three targets. Index 3 is therefore the third entry of
    // LeftItems "14;15;16", answer 16, Египет.
    ASSERT_EQ(Slot(2, 1)->count(), 4);
    EXPECT_EQ(Slot(2, 1)->itemText(0), QString());
    EXPECT_EQ(Slot(2, 1)->itemText(3), QStringLiteral("Египет"));
    GoTo(kLine);
    EXPECT_TRUE(qobject_cast<QLineEdit *>(V().FindNamedItem(QStringLiteral("FreeAnswer"))));
    GoTo(kEssay);
    EXPECT_EQ(Item<QPlainTextEdit>(QStringLiteral("FreeAnswer"))->size(), QSize(600, 400));
    // The accessors skip a name the document does not hold.
    V().SetRichChecked(QStringLiteral("Choice1"), true);
    V().SetRichItemIndex(QStringLiteral("Choice1"), 2);
    // Reading a name that is absent gives the same result as an untouched control: false, -1 or an
    // empty text. These lines run on the essay page, which has no "Choice1".
    EXPECT_FALSE(V().GetRichChecked(QStringLiteral("Choice1")));
    EXPECT_EQ(V().GetRichItemIndex(QStringLiteral("Choice1")), -1);
    EXPECT_EQ(V().GetRichText(QStringLiteral("Nothing"), kRichEdit), QString());
}

// Walks through the kinds that need an answer, submits each one empty or half done, and expects
// exactly one message, no chosen record and nothing stored. The same window then shows the two
// ways past the check: asking silently, and refusing to answer.
TEST_F(CompactView, SubmitNamesWhatIsMissing)
{
    Open();
    struct TCase {
        int Position;
        std::function<void(CompactView &)> Partly; // a partial answer, still refused
        QString Message;
    };
    // The partial answers sit just short of complete: one of five places given, two of three rows
    // matched, and text made only of spaces or empty lines, which counts as no text.
    const std::vector<TCase> cases = {
        {kSingle, nullptr, kMsgCheckOneChoice},
        {kMultiple, nullptr, kMsgCheckOneChoice},
        {kOrder, [](CompactView &t) { t.Pick(t.List(1), 0); }, kMsgOrderAllChoices},
        {kMatch, [](CompactView &t) { t.Pick(t.Slot(1, 1), 1); t.Pick(t.Slot(2, 2), 2); }, kMsgMatchEveryChoice},
        {kLine, [](CompactView &t) { t.Type(t.V().FindNamedItem("FreeAnswer"), {"   "}); }, kMsgTypeAnswer},
        {kLines, nullptr, kMsgTypeAnswer},
        {kEssay, [](CompactView &t) { t.Type(t.V().FindNamedItem("FreeAnswer"), {"", " "}); }, kMsgTypeAnswer},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Position);
        GoTo(c.Position);
        if (c.Partly)
            c.Partly(*this);
        // Messages add up over the loop, so they are cleared to leave the one this Submit shows.
        // Saved is not cleared, so its check covers all the cases so far.
        Hooks.Events.clear();
        Submit();
        EXPECT_EQ(Informations(), QStringList{c.Message});
        EXPECT_FALSE(R().IsChoosen);
        EXPECT_TRUE(Saved.empty()) << "a refused answer is not stored";
    }
    // Without messages (leaving a question) the check says the same, silently.
    GoTo(kSingle);
    Hooks.Events.clear();
    EXPECT_FALSE(E().ValidateRichAnswer(false));
    EXPECT_TRUE(Hooks.Events.empty());
    // "Я не знаю" needs no answer; the controls go off until it is unchecked.
    auto *refuse = Form->findChild<QToolButton *>(QStringLiteral("btnAnswerRefuse2"));
    ASSERT_TRUE(refuse && refuse->isVisible());
    QTest::mouseClick(refuse, Qt::LeftButton);
    EXPECT_FALSE(Box(1)->isEnabled());
    Submit();
    EXPECT_TRUE(Informations().isEmpty());
    EXPECT_TRUE(R().IsRefused);
    // One entry, because every earlier Submit in this test was refused: a refusal is stored where
    // an empty answer is not.
    EXPECT_EQ(Saved.size(), 1u);
    // Shown again, a refusal checks "Я не знаю" and leaves the controls on.
    GoTo(kMultiple);
    GoTo(kSingle);
    EXPECT_TRUE(E().Action(TBrowserAction::AnswerRefuse).Checked);
    EXPECT_TRUE(Box(1)->isEnabled());
}

// The lists count places from 0 and the message from 1: rows 1 and 2 both take index 0, and the
// message names place 1. Moving row 2 to index 1 makes the places 0 to 4 distinct, and the same
// Submit then goes through. The first value of an ordering pair is the index in the test's answers
// (6 for Один), unlike multiple choice, which stores the choice's place in the question.
TEST_F(CompactView, OrderingWithARepeatedPlaceNamesThePlace)
{
    Open();
    GoTo(kOrder);
    const int places[] = {0, 0, 2, 3, 4}; // 1, 1, 3, 4, 5
    for (int i = 1; i <= 5; ++i)
        Pick(List(i), places[i - 1]);
    Submit();
    EXPECT_EQ(Informations(), QStringList{QStringLiteral("Вы поместили два или более вариантов ответа в 1 позицию")});
    EXPECT_FALSE(R().IsChoosen);
    Pick(List(2), 1);
    Hooks.Events.clear();
    Submit();
    EXPECT_TRUE(Informations().isEmpty());
    ASSERT_TRUE(R().IsChoosen);
    // Each pair: the test's answer of the row, the place given to it.
    EXPECT_EQ(PairsOf(R()), (QList<QPair<int, int>>{{6, 0}, {7, 1}, {8, 2}, {9, 3}, {10, 4}}));
}

// Three questions tell the rule apart. With KeyKind 1 a click unchecks the other boxes; with a key
// of pairs the boxes are independent, even when, as in question 10, the kind is single and the key
// holds one pair.
TEST_F(CompactView, OnlyAKeyWithOneRightOptionMakesTheBoxesRadioButtons)
{
    Open();
    GoTo(kSingle); // KeyKind 1
    Click(Box(1));
    Click(Box(2));
    EXPECT_FALSE(Box(1)->isChecked());
    EXPECT_TRUE(Box(2)->isChecked());
    Click(Box(2));
    EXPECT_FALSE(Box(2)->isChecked()) << "unchecking the checked box leaves none";

    GoTo(kSinglePairs); // a key of pairs: several boxes, the first checked row is stored
    Click(Box(3));
    Click(Box(2));
    EXPECT_TRUE(Box(3)->isChecked());
    EXPECT_TRUE(Box(2)->isChecked());
    Submit();
    // Box 3 was clicked before box 2, yet row 2 is stored, as choice 1: the row decides, not the
    // order of the clicks.
    EXPECT_EQ(R().AnswerID, 1);

    GoTo(kMultiple); // KeyKind 2
    Click(Box(1));
    Click(Box(3));
    EXPECT_TRUE(Box(1)->isChecked());
    EXPECT_TRUE(Box(3)->isChecked());
    Submit();
    // Boxes 1 and 3 are choices 0 and 2. The second value is -1 in each pair, as a multiple choice
    // has no second side.
    EXPECT_EQ(PairsOf(R()), (QList<QPair<int, int>>{{0, -1}, {2, -1}}));
}

// A label must behave as its box does in every respect, so the second click checks that the
// exclusive rule still applies when the choice is made through the text.
TEST_F(CompactView, AClickOnAChoiceTextIsAClickOnItsBox)
{
    Open();
    GoTo(kSingle);
    QList<QLabel *> labels;
    for (QLabel *label : V().ChoicesTable()->findChildren<QLabel *>())
        labels.append(label);
    // One label per choice, and enough of them for the at() calls below, which need a valid index.
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels.at(1)->text(), QStringLiteral("Санкт-Петербург"));
    Click(labels.at(1));
    EXPECT_TRUE(Box(2)->isChecked());
    Click(labels.at(0));
    EXPECT_TRUE(Box(1)->isChecked());
    EXPECT_FALSE(Box(2)->isChecked()) << "still a radio button";
}

TEST_F(CompactView, AQuestionWhoseTimeRanOutIsReadOnly)
{
    Open();
    GoTo(kMultiple);
    EXPECT_TRUE(V().ChoicesTable()->isEnabled());
    // The flag is set straight on the record instead of letting the clock run out. The page is
    // then left and shown again, since the controls take their state when the question is shown.
    R().IsTimeOut = true;
    GoTo(kSingle);
    GoTo(kMultiple);
    EXPECT_FALSE(Box(1)->isEnabled());
    Click(Box(1));
    EXPECT_FALSE(Box(1)->isChecked());
}

// Answers five kinds in one window, then builds a second window over the same test from the last
// stored account and checks that each control shows what was chosen. The test kind is 6 so that
// the peers page has rows.
TEST_F(CompactView, AResumedSessionShowsEveryAnswer)
{
    Open(CompactTest(false, 6));
    GoTo(kSingle);
    Click(Box(3));
    Submit();
    GoTo(kOrder);
    // Rows 1 to 5 get the indexes 4, 3, 2, 1, 0, an order that differs from the natural one, so a
    // page that just numbered its rows would fail below.
    for (int i = 1; i <= 5; ++i)
        Pick(List(i), 5 - i);
    Submit();
    GoTo(kMatch);
    Pick(Slot(1, 1), 2);
    Pick(Slot(2, 1), 1);
    Pick(Slot(3, 2), 3);
    Submit();
    GoTo(kLines);
    Type(V().FindNamedItem(QStringLiteral("FreeAnswer")), {"Тихий", "Атлантический"});
    Submit();
    GoTo(kPeers);
    Pick(List(2), 2);
    Submit();
    ASSERT_EQ(Saved.size(), 5u);

    // The callback's last copy is what a resumed session starts from.
    TSessionAccount stored;
    // The account is taken out before Saved is cleared, as the clearing destroys the entry it is
    // read from.
    stored.Assign(Saved.back().get());
    Form.reset();
    Saved.clear();
    // The fourth argument is true here and false in Open: this window continues from the given
    // account.
    Form = std::make_unique<TTestBrowserForm>(*Test, &Person, stored, true, [this](TSessionAccount &a) {
        auto copy = std::make_unique<TSessionAccount>();
        copy->Assign(&a);
        Saved.push_back(std::move(copy));
    });
    Form->Engine().SetPeerSource(&Peers);
    Form->resize(846, 703);
    Form->show();
    Form->SetUpNow();
    QApplication::processEvents();
    ASSERT_TRUE(E().Compact());
    GoTo(kSingle);
    EXPECT_TRUE(Box(3)->isChecked());
    EXPECT_FALSE(Box(1)->isChecked());
    GoTo(kOrder);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(List(i)->currentIndex(), 5 - i) << i;
    GoTo(kMatch);
    EXPECT_EQ(Slot(1, 1)->currentIndex(), 2);
    EXPECT_EQ(Slot(2, 1)->currentIndex(), 1);
    // The target was picked in slot 2 and comes back in slot 1: which slot was used is not kept,
    // and a row's targets fill its slots from the first.
    EXPECT_EQ(Slot(3, 1)->currentIndex(), 3);
    GoTo(kLines);
    EXPECT_EQ(Item<QPlainTextEdit>(QStringLiteral("FreeAnswer"))->toPlainText(), QStringLiteral("Тихий\nАтлантический"));
    GoTo(kPeers);
    // A peer left without a mark shows the blank item, index 0, next to the marked one.
    EXPECT_EQ(List(1)->currentIndex(), 0);
    EXPECT_EQ(List(2)->currentIndex(), 2);
    GoTo(kLine);
    EXPECT_EQ(Item<QLineEdit>(QStringLiteral("FreeAnswer"))->text(), QString()) << "not answered before";
}

// "Choice1" is the beginning of "Choice10" and "Choice11", so a lookup by part of the name would
// check or read the wrong box. Box 10 is stored as choice 9 and must be the one shown checked
// again.
TEST_F(CompactView, ChoiceOneIsNotChoiceTen)
{
    Open();
    GoTo(kEleven);
    EXPECT_NE(V().FindNamedItem(QStringLiteral("Choice1")), V().FindNamedItem(QStringLiteral("Choice10")));
    Click(Box(10));
    EXPECT_TRUE(V().GetRichChecked(QStringLiteral("Choice10")));
    EXPECT_FALSE(V().GetRichChecked(QStringLiteral("Choice1")));
    Submit();
    EXPECT_EQ(PairsOf(R()), (QList<QPair<int, int>>{{9, -1}}));
    GoTo(kSingle);
    GoTo(kEleven);
    EXPECT_TRUE(Box(10)->isChecked());
    EXPECT_FALSE(Box(1)->isChecked());
    EXPECT_FALSE(Box(11)->isChecked());
}

// With ShuffleAnswers on, a question may show its rows in a new order each time. What is stored
// refers to the choice, so the tests fix the order through the scripted numbers, answer, change
// the order and look for the mark on the choice's new row. The numbers must be set before Open,
// which shows the first question.
TEST_F(CompactView, AnswersComeBackOnTheirChoiceInANewOrder)
{
    TScriptedRandom random;
    // Question 0 first shown as Казань, Москва, Санкт-Петербург; then as
    // Санкт-Петербург, Казань, Москва.
    random.Ints = {2, 0, 1};
    Open(CompactTest(true));
    EXPECT_EQ(RowCaptions(), (QStringList{"Казань", "Москва", "Санкт-Петербург"}));
    Click(Box(RowOf(QStringLiteral("Казань"))));
    Submit();
    EXPECT_EQ(R().AnswerID, 2) << "the choice's place in the question, not its row";

    random.Ints = {2, 1, 0, 0, 2, 1};
    GoTo(kMultiple); // Антарктида, Австралия, Евразия
    // The scripted numbers name the choice for each row: 2, 1, 0 puts the third entry of "3;4;5"
    // first. ASSERT is used because the clicks below go by row and mean nothing if the order is
    // another one.
    ASSERT_EQ(RowCaptions(), (QStringList{"Антарктида", "Австралия", "Евразия"}));
    Click(Box(1));
    Click(Box(2));
    Submit();
    // Pairs are written in row order, so choice 2 on row 1 comes before choice 1 on row 2.
    EXPECT_EQ(PairsOf(R()), (QList<QPair<int, int>>{{2, -1}, {1, -1}}));

    // The order becomes 1, 2, 0, so the stored choice 2, Казань, moves from row 1 to row 2 and its
    // check must move with it.
    random.Ints = {1, 2, 0};
    GoTo(kSingle);
    ASSERT_EQ(RowCaptions(), (QStringList{"Санкт-Петербург", "Казань", "Москва"}));
    EXPECT_FALSE(Box(1)->isChecked());
    EXPECT_TRUE(Box(2)->isChecked());
    EXPECT_FALSE(Box(3)->isChecked());

    // The order becomes 0, 2, 1: the stored choices 2 and 1 now stand on rows 2 and 3.
    random.Ints = {0, 2, 1};
    GoTo(kMultiple); // Евразия, Антарктида, Австралия
    ASSERT_EQ(RowCaptions(), (QStringList{"Евразия", "Антарктида", "Австралия"}));
    EXPECT_FALSE(Box(1)->isChecked());
    EXPECT_TRUE(Box(2)->isChecked());
    EXPECT_TRUE(Box(3)->isChecked());

    // Matching: each target lands on the row of its choice.
    random.Ints = {2, 1, 0};
    GoTo(kMatch); // Каир, Токио, Париж
    ASSERT_EQ(RowCaptions(), (QStringList{"Каир", "Токио", "Париж"}));
    // A different slot is used in each row on purpose. After the page is shown again, each row has
    // its target in slot 1 and the last slot is blank.
    Pick(Slot(1, 3), 3); // Каир: Египет
    Pick(Slot(2, 1), 2); // Токио: Япония
    Pick(Slot(3, 2), 1); // Париж: Франция
    Submit();
    // A matching pair holds the target first and the choice second, both counted from 0. Row 1 is
    // choice 2, Каир, and list index 3 is target 2 because index 0 is the blank item.
    EXPECT_EQ(PairsOf(R()), (QList<QPair<int, int>>{{2, 2}, {1, 1}, {0, 0}}));
    random.Ints = {0, 1, 2};
    GoTo(kSingle);
    GoTo(kMatch);
    ASSERT_EQ(RowCaptions(), (QStringList{"Париж", "Токио", "Каир"}));
    // The texts are compared rather than the indexes, so each line reads as the pair a person
    // made: Париж with Франция, and so on.
    EXPECT_EQ(Slot(1, 1)->currentText(), QStringLiteral("Франция"));
    EXPECT_EQ(Slot(2, 1)->currentText(), QStringLiteral("Япония"));
    EXPECT_EQ(Slot(3, 1)->currentText(), QStringLiteral("Египет"));
    EXPECT_EQ(Slot(3, 3)->currentIndex(), 0);
}

// An ordering question is the exception to reshuffling: once answered, its rows come back as they
// stood at Submit, because the order of the stored pairs is the order of the rows.
TEST_F(CompactView, AnAnsweredOrderComesBackAsItWasStored)
{
    TScriptedRandom random;
    random.Ints = {0, 1, 2}; // the first question: its natural order
    Open(CompactTest(true));
    // Row 1 is choice 4, entry "10" of "6;7;8;9;10", so its pair begins with 10. The places picked
    // below repeat these numbers because each word's right place is its own position in the
    // natural order.
    random.Ints = {4, 2, 0, 3, 1}; // Пять, Три, Один, Четыре, Два
    GoTo(kOrder);
    const QStringList shown{"Пять", "Три", "Один", "Четыре", "Два"};
    ASSERT_EQ(RowCaptions(), shown);
    const int places[] = {4, 2, 0, 3, 1};
    for (int i = 1; i <= 5; ++i)
        Pick(List(i), places[i - 1]);
    Submit();
    ASSERT_TRUE(R().IsChoosen);
    EXPECT_EQ(PairsOf(R()), (QList<QPair<int, int>>{{10, 4}, {8, 2}, {6, 0}, {9, 3}, {7, 1}}));

    // Shown after a question of three choices in another order: the rows come back as
    // they were, each with its own place.
    random.Ints = {2, 1, 0};
    GoTo(kSingle);
    GoTo(kOrder);
    EXPECT_EQ(RowCaptions(), shown);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(List(i)->currentIndex(), places[i - 1]) << i;
    // Submitted again unchanged, the same answer.
    Saved.clear();
    // Submitting a page that was filled from the record must give back the same record; a slip in
    // restoring rows or places would show as changed pairs.
    Submit();
    EXPECT_EQ(PairsOf(R()), (QList<QPair<int, int>>{{10, 4}, {8, 2}, {6, 0}, {9, 3}, {7, 1}}));
}

TEST_F(CompactView, AMatchingRowChoosingOneTargetTwiceStoresOnePair)
{
    Open();
    GoTo(kMatch);
    Pick(Slot(1, 1), 1);
    Pick(Slot(1, 2), 1);
    Pick(Slot(1, 3), 3);
    Pick(Slot(2, 2), 2);
    Pick(Slot(3, 3), 3);
    Submit();
    // Row 1 chose target 1 twice and target 3 once, which leaves (0, 0) and (2, 0): target first,
    // then the choice. Targets may repeat between rows, so target 3 also appears with row 3 as (2,
    // 2).
    EXPECT_EQ(PairsOf(R()), (QList<QPair<int, int>>{{0, 0}, {2, 0}, {1, 1}, {2, 2}}));
}

// Each kind of typed answer tidies its text differently before it is stored with semicolons
// between lines, and shows it again one line each. The comment field belongs to the window and is
// one widget for all questions, so it must be emptied and refilled as the question changes.
TEST_F(CompactView, TypedAnswersAndTheComment)
{
    Open();
    GoTo(kEssay);
    Type(V().FindNamedItem(QStringLiteral("FreeAnswer")), {"", "A", "", "C", ""});
    auto *comment = Form->findChild<QLineEdit *>(QStringLiteral("editAnswerComments"));
    ASSERT_TRUE(comment && comment->isVisible());
    comment->setFocus();
    TypeText(comment, QStringLiteral("Не успел дописать"));
    Submit();
    // The empty lines at both ends are dropped while the one between A and C is kept, hence two
    // semicolons.
    EXPECT_EQ(R().AnswerText, QStringLiteral("A;;C"));
    EXPECT_EQ(R().Comments, QStringLiteral("Не успел дописать"));

    GoTo(kLines);
    EXPECT_EQ(comment->text(), QString()) << "each question has its own comment";
    Type(V().FindNamedItem(QStringLiteral("FreeAnswer")), {"Тихий", "", "  ", "Северный Ледовитый"});
    Submit();
    // In the several-lines kind, empty and blank lines are dropped wherever they stand, so the
    // four typed lines become two parts.
    EXPECT_EQ(R().AnswerText, QStringLiteral("Тихий;Северный Ледовитый"));

    GoTo(kLine);
    Type(V().FindNamedItem(QStringLiteral("FreeAnswer")), {"  Эверест  "});
    Submit();
    EXPECT_EQ(R().AnswerText, QStringLiteral("Эверест"));

    GoTo(kEssay);
    // The stored text is "A;;C", but the empty part is not shown as a line, so the field holds two
    // lines and not three.
    EXPECT_EQ(Item<QPlainTextEdit>(QStringLiteral("FreeAnswer"))->toPlainText(), QStringLiteral("A\nC"));
    EXPECT_EQ(comment->text(), QStringLiteral("Не успел дописать"));
    GoTo(kLines);
    EXPECT_EQ(Item<QPlainTextEdit>(QStringLiteral("FreeAnswer"))->toPlainText(), QStringLiteral("Тихий\nСеверный Ледовитый"));
    GoTo(kLine);
    EXPECT_EQ(Item<QLineEdit>(QStringLiteral("FreeAnswer"))->text(), QStringLiteral("Эверест"));
}

// The mark is the list's index: 0 none, 1 positive, 2 negative. The label texts are checked too,
// since they tell the person whom each row is about.
TEST_F(CompactView, PeerMarks)
{
    Open(CompactTest(false, 6));
    GoTo(kPeers);
    ASSERT_EQ(V().RowCount(), 3);
    EXPECT_EQ(List(1)->count(), 3);
    EXPECT_EQ(List(1)->itemText(0), QString());
    EXPECT_EQ(List(1)->itemText(1), QStringLiteral("Положительный выбор"));
    EXPECT_EQ(List(1)->itemText(2), QStringLiteral("Отрицательный выбор"));
    QStringList captions;
    for (QLabel *label : V().ChoicesTable()->findChildren<QLabel *>())
        captions.append(label->text());
    EXPECT_EQ(captions.size(), 3);
    EXPECT_TRUE(captions.value(0).contains(QStringLiteral("Орлов"))) << captions.join(QLatin1Char('|')).toStdString();

    // No mark is an answer too.
    Submit();
    EXPECT_TRUE(Informations().isEmpty());
    EXPECT_TRUE(R().IsChoosen);
    // The record counts as answered with no pairs at all, so IsChoosen and not the number of pairs
    // tells whether the question was done.
    EXPECT_EQ(R().AnswerPairs->Count(), 0);

    Pick(List(1), 1);
    Pick(List(3), 2);
    Submit();
    // As the classic page stores marks: (peer, -1) positive, (-1, peer) negative.
    EXPECT_EQ(PairsOf(R()), (QList<QPair<int, int>>{{1, -1}, {-1, 3}}));
    // Leaving and returning turns the two pairs back into list indexes: a peer in the first place
    // gives 1, a peer in the second gives 2, and Зайцева, in neither, gives 0.
    GoTo(kSingle);
    GoTo(kPeers);
    EXPECT_EQ(List(1)->currentIndex(), 1);
    EXPECT_EQ(List(2)->currentIndex(), 0);
    EXPECT_EQ(List(3)->currentIndex(), 2);
}

// The check runs with messages on, so a kind wrongly treated as needing an answer would fail
// twice: by its result and by the message it shows.
TEST_F(CompactView, PagesWithoutAnAnswerFormHaveNothingToCheck)
{
    Open();
    for (int p : {kDrawing, kNoForm}) {
        GoTo(p);
        EXPECT_TRUE(E().ValidateRichAnswer(true));
    }
    EXPECT_TRUE(Informations().isEmpty());
}

TEST_F(CompactView, ScreenshotsOfEachAnswerKind)
{
    Open(CompactTest(false, 6));
    struct TShot {
        int Position;
        const char *Name;
        std::function<void(CompactView &)> Answer;
    };
    // Pages without an answer form have no step, and the loop tests for that before calling it.
    // Box 10 of eleven also makes the page scroll before the picture is taken.
    const std::vector<TShot> shots = {
        {kSingle, "single", [](CompactView &t) { t.Click(t.Box(1)); }},
        {kMultiple, "multiple", [](CompactView &t) { t.Click(t.Box(2)); t.Click(t.Box(3)); }},
        {kOrder, "order", [](CompactView &t) { for (int i = 1; i <= 5; ++i) t.Pick(t.List(i), 5 - i); }},
        {kMatch, "matching", [](CompactView &t) { t.Pick(t.Slot(1, 1), 1); t.Pick(t.Slot(2, 2), 2); t.Pick(t.Slot(3, 1), 3); }},
        {kLine, "line", [](CompactView &t) { t.Type(t.V().FindNamedItem("FreeAnswer"), {"Эверест"}); }},
        {kLines, "lines", [](CompactView &t) { t.Type(t.V().FindNamedItem("FreeAnswer"), {"Тихий", "Северный Ледовитый"}); }},
        {kEssay, "essay", [](CompactView &t) { t.Type(t.V().FindNamedItem("FreeAnswer"), {"Зимой у нас долгие морозы,", "", "летом жарко."}); }},
        {kDrawing, "drawing", nullptr},
        {kNoForm, "noform", nullptr},
        {kPeers, "peers", [](CompactView &t) { t.Pick(t.List(1), 1); t.Pick(t.List(2), 2); }},
        {kEleven, "eleven", [](CompactView &t) { t.Click(t.Box(10)); }},
    };
    for (const TShot &s : shots) {
        GoTo(s.Position);
        if (s.Answer)
            s.Answer(*this);
        // The last click or key may still have layout and painting pending; handling the events
        // first puts the answer into the picture.
        QApplication::processEvents();
        const QString path =
            SaveScreenshot(Form.get(), QStringLiteral("browser-compact-%1-%2").arg(s.Position).arg(QString::fromLatin1(s.Name)));
        EXPECT_FALSE(path.isEmpty());
    }
}

// ---------------------------------------------------------------------------------------
// The demo tests taken on the compact page of the real window: every answer given with the
// mouse and the keyboard, Submit clicked, the next question shown, and the session
// evaluated as the session flow evaluates it.

class CompactDemoSessions : public CompactView {
public:
    // The watcher is kept as a member because windows may open on top of any question, long after
    // OpenDemo has returned.
    std::unique_ptr<TModalWatcher> Watcher;
    QStringList Modals;

    // The demo is loaded from its file and forced onto the compact page by setting the view to 1
    // before the window is built. The watcher must exist before Open, which shows the first
    // question and may already bring up a modal window; with nobody to close it, the test would
    // wait on it.
    void OpenDemo(const char *demo)
    {
        auto test = std::make_unique<TTest>();
        ASSERT_TRUE(test->LoadFromFile(DemoTestFile(QString::fromLatin1(demo))));
        test->TestSessionView = 1;
        // A window a question opens on top (an introduction) is noted and closed.
        Watcher = std::make_unique<TModalWatcher>([this](QWidget *modal) {
            Modals.append(modal->windowTitle());
            modal->close();
        });
        Open(std::move(test));
    }
    // Goes by the text and not by a row number, so it works in whatever order the choices stand.
    // For a multiple choice it is called once per box.
    void Choose(const char *caption) { Click(Box(RowOf(QString::fromUtf8(caption)))); }
    // Each choice in turn given the next place.
    void Order(std::initializer_list<const char *> captions)
    {
        // The first caption gets index 0, which is place 1. Order({"Нил", "Волга", "Днепр"}) gives
        // them places 1, 2 and 3 on whichever rows they stand.
        int place = 0;
        for (const char *c : captions)
            Pick(List(RowOf(QString::fromUtf8(c))), place++);
    }
    // Each choice given its target (targets from 1) in its first slot.
    void Match(std::initializer_list<std::pair<const char *, int>> pairs)
    {
        // A target's number is also its index in the list, because the blank item takes index 0.
        for (const auto &[choice, target] : pairs)
            Pick(Slot(RowOf(QString::fromUtf8(choice)), 1), target);
    }
    void TypeAnswer(const QStringList &lines) { Type(V().FindNamedItem(QStringLiteral("FreeAnswer")), lines); }
    // Ctrl+Right, as a person leaves a question; the last position wraps to the first.
    void Next()
    {
        QTest::keyClick(Form.get(), Qt::Key_Right, Qt::ControlModifier);
        QApplication::processEvents();
    }
    // "Завершить": the session ends completed when every question is answered.
    void Done()
    {
        QTest::mouseClick(Form->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Form->result(), QDialog::Accepted);
    }
    // Scores the answers as they are in the engine's account at this moment, so a test may set an
    // expert's mark on a record first and then call this.
    bool Evaluate()
    {
        return Test->Evaluate(E().Account().UserAnswers.get(), &Person, E().Account().RealUsedQuestions);
    }
};

// Takes the whole demo with right answers and checks the outcome at three levels: the messages
// after each answer, the number of times the session was stored, and the final points. The seed
// and the clock are fixed so that the run is repeatable.
TEST_F(CompactDemoSessions, Geography)
{
    TSeededRandom random(20250310);
    ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 3, 10, 10, 0, 0);
    Person.LastName = QStringLiteral("Иванова");
    Hooks.Answers = {false}; // "Завершить сеанс тестирования?" after the last answer: No, Done follows
    OpenDemo("geography");
    ASSERT_EQ(E().QuestionCount(), 10);
    std::set<int> kinds;
    for (int p = 0; p < 10; ++p) {
        // The session's position and the question's index in the test are different numbers. The
        // switch goes by the index and knows eleven questions, 0 to 10, while a session asks ten.
        const int q = E().QuestionIndexAt(p);
        kinds.insert(E().QuestionAt(p)->Kind);
        SCOPED_TRACE(testing::Message() << "position " << p << ", question " << q);
        switch (q) {
        case 0: Choose("Москва"); break;
        case 1: Choose("Волга"); break;
        case 2: Choose("Верно"); break;
        case 10:
            // The picture the question asks about has its jump.
            ASSERT_TRUE(V().FindNamedItem(QStringLiteral("Image")));
            EXPECT_TRUE(QFileInfo::exists(V().FindNamedItem(QStringLiteral("Image"))->property("jumpPath").toString()));
            Choose("Глобус");
            break;
        case 3: Choose("Австралия"); Choose("Антарктида"); break;
        case 4: Order({"Нил", "Волга", "Днепр"}); break;
        case 5: Match({{"Париж", 1}, {"Токио", 2}, {"Каир", 3}}); break;
        case 6: TypeAnswer({"Эверест"}); break;
        case 7: TypeAnswer({"Тихий океан", "северный ледовитый"}); break;
        case 8: TypeAnswer({"Евразия", "Африка", "Северная Америка"}); break;
        case 9: TypeAnswer({"Зимой у нас долгие морозы, поэтому дома строят с толстыми стенами."}); break;
        default: ADD_FAILURE() << "question " << q << " is not in the demo";
        }
        QApplication::processEvents();
        SaveScreenshot(Form.get(), QStringLiteral("browser-compact-geography-%1-question-%2").arg(p).arg(q));
        // The message list grows through the session, so its size is noted to cut out what this
        // Submit adds. Value() gives an empty text for an absent line, so a short list fails the
        // comparison and nothing more.
        const qsizetype before = E().Messages().size();
        Submit();
        ASSERT_TRUE(E().CurrentRecord()->IsChoosen);
        // A knowledge test shows the result of each answer; the essay waits for its expert.
        const QStringList shown = E().Messages().mid(before);
        EXPECT_EQ(shown.value(1), QStringLiteral("Вопрос №%1").arg(p + 1));
        EXPECT_EQ(shown.value(2), q == 9 ? QStringLiteral("Состояние: Ответ не определен")
                                         : QStringLiteral("Состояние: Правильный ответ"));
        Next();
    }
    EXPECT_EQ(kinds, (std::set<int>{1, 4, 5, 6, 7, 8, 9, 10, 11})) << "every kind the demo holds was answered";
    EXPECT_TRUE(Informations().isEmpty());
    EXPECT_EQ(E().FirstUnansweredQuestion(), -1);
    Done();
    EXPECT_EQ(Saved.size(), 10u) << "the session was stored after each answer";
    // Rated 5 by the expert: everything right.
    int essay = -1;
    // Looks up the place of question 9, the essay, among the session's records. That place, not
    // the question's own index, is what NeedExpertQuestionIDs holds and what Items() takes below.
    for (int k = 0; k < 10; ++k)
        if (E().RecordQuestionIndex(k) == 9)
            essay = k;
    ASSERT_GE(essay, 0);
    EXPECT_EQ(E().Account().NeedExpertQuestionIDs, QString::number(essay));
    // The expert's part is played by hand: points and state are both set before Evaluate, which
    // then finds every answer right and gives 23 of 23.
    E().Account().UserAnswers->Items(essay)->ExpertPoints = 5;
    E().Account().UserAnswers->Items(essay)->State = kAnswerRight;
    ASSERT_TRUE(Evaluate());
    EXPECT_DOUBLE_EQ(Test->Result->IntermediatePoint, 23);
    EXPECT_DOUBLE_EQ(Test->Result->MaxPossiblePoint, 23);
    EXPECT_EQ(Test->Result->ResultFormulation, QStringLiteral("Отлично"));
}

// The answers lean clearly one way, so the two sections come out as high and low and the overall
// wording follows from them.
TEST_F(CompactDemoSessions, Psychology)
{
    TSeededRandom random(7);
    Person.LastName = QStringLiteral("Иванова");
    Person.SexID = 2;
    Person.Birthday = TDateTime::EncodeDateTime(1995, 4, 12, 0, 0, 0);
    Hooks.Answers = {false}; // "Завершить сеанс тестирования?" after the last answer: No, Done follows
    OpenDemo("psychology");
    ASSERT_EQ(E().QuestionCount(), 6);
    // Indexed by the question's place in the test, so each question gets its own answer in
    // whatever order the session asks them.
    const char *answers[6] = {"Да", "С друзьями или в компании", "Полностью согласен", "Нет", "Совсем не согласен",
                              "Совсем не согласен"};
    for (int p = 0; p < 6; ++p) {
        Choose(answers[E().QuestionIndexAt(p)]);
        Submit();
        ASSERT_TRUE(E().CurrentRecord()->IsChoosen) << p;
        Next();
    }
    EXPECT_EQ(E().FirstUnansweredQuestion(), -1);
    Done();
    ASSERT_TRUE(Evaluate());
    ASSERT_EQ(Test->Result->SectionResults->Count(), 2);
    EXPECT_EQ(Test->Result->SectionResults->Items(0)->ResultFormulation, QStringLiteral("Высокий уровень"));
    EXPECT_EQ(Test->Result->SectionResults->Items(1)->ResultFormulation, QStringLiteral("Низкий уровень"));
    EXPECT_EQ(Test->Result->ResultFormulation, QStringLiteral("Уверенный в общении человек"));
}

// The peers come from the stored users here, not from the fixture's list. The storage is a global
// object, so it is emptied before use and again at the end to keep these users out of other tests.
TEST_F(CompactDemoSessions, Survey)
{
    FileDataStorage.Clear();
    auto addUser = [](const char *pid, const char *last, const char *first, bool inUse) {
        TUser *u = FileDataStorage.Users.Add();
        u->PID = QString::fromLatin1(pid);
        u->LastName = QString::fromUtf8(last);
        u->FirstName = QString::fromUtf8(first);
        u->IsUsing = inUse;
        u->Birthday = TDateTime::EncodeDate(2010, 6, 1);
    };
    addUser("PID-1", "Орлов", "Дима", true);
    addUser("0-240101120000-PERSON000001", "Иванова", "Анна", true); // the person taking it
    addUser("PID-3", "Зайцева", "Оля", true);
    TFileStoragePeerSource storagePeers;
    auto test = std::make_unique<TTest>();
    ASSERT_TRUE(test->LoadFromFile(DemoTestFile(QStringLiteral("survey"))));
    test->TestSessionView = 1;
    Open(std::move(test), &storagePeers);
    ASSERT_TRUE(E().Compact());
    ASSERT_EQ(E().QuestionCount(), 8);
    Hooks.Answers = {false}; // "Завершить сеанс тестирования?" after the last answer: No, Done follows
    for (int p = 0; p < 8; ++p) {
        const TQuestion *q = E().QuestionAt(p);
        SCOPED_TRACE(testing::Message() << "position " << p << ", kind " << int(q->Kind));
        SaveScreenshot(Form.get(), QStringLiteral("browser-compact-survey-%1-kind-%2").arg(p).arg(int(q->Kind)));
        switch (q->Kind) {
        case 9:
            TypeAnswer({"Походы", "Костёр", "Футбол"});
            Submit();
            break;
        case 8:
            TypeAnswer({"Больше походов"});
            Submit();
            break;
        case 17:
            // Three users are stored but two rows are shown: the person taking the survey is not
            // listed among the peers. Row 2 is therefore the third user.
            ASSERT_EQ(V().RowCount(), 2);
            Pick(List(1), 1);
            Pick(List(2), 2);
            Submit();
            break;
        default:
            if (q->Kind == 14) {
                EXPECT_TRUE(V().FindNamedItem(QStringLiteral("Image")));
            }
            if (q->Kind == 15) {
                EXPECT_TRUE(V().FindNamedItem(QStringLiteral("Audio")));
            }
            // Nothing to store: Submit accepts the page as answered with no data.
            Submit();
            EXPECT_TRUE(E().CurrentRecord()->AnswerPairs->Count() == 0 && E().CurrentRecord()->AnswerText.isEmpty());
            break;
        }
        // Holds for every kind, including the pages with nothing to fill in: without it they would
        // stay unanswered and the survey could not be completed.
        EXPECT_TRUE(E().CurrentRecord()->IsChoosen);
        Next();
    }
    EXPECT_TRUE(Informations().isEmpty());
    EXPECT_EQ(E().FirstUnansweredQuestion(), -1) << "the survey can be completed";
    Done();
    EXPECT_EQ(E().Account().UserAnswers->Items(1)->AnswerText, QStringLiteral("Походы;Костёр;Футбол"));
    EXPECT_EQ(E().Account().UserAnswers->Items(2)->AnswerText, QStringLiteral("Больше походов"));
    // The second mark is stored for peer 3 although it was given on row 2, since the person taking
    // the survey stands between the two peers in the storage. The number identifies the peer, not
    // the row.
    EXPECT_EQ(PairsOf(*E().Account().UserAnswers->Items(6)), (QList<QPair<int, int>>{{1, -1}, {-1, 3}}));
    ASSERT_TRUE(Evaluate());
    EXPECT_TRUE(Test->Result->IsResultDetermined);
    FileDataStorage.Clear();
}

// ---------------------------------------------------------------------------------------
// The page on its own, over an engine whose outside windows are recorded.

TEST(CompactViewAlone, JumpsOpenTheMediaOfTheQuestion)
{
    // Here the page is created directly over an engine, without the window. The engine's services
    // record the calls that would open outside windows, so a jump can be clicked and its target
    // read from the call.
    TSettingsGuard settings;
    TUiHooksRecorder hooks;
    TScriptedClock clock;
    auto test = std::make_unique<TTest>();
    ASSERT_TRUE(test->LoadFromFile(DemoTestFile(QStringLiteral("survey"))));
    TSessionRun run(std::move(test));
    TCompactView view(run.E(), &run.Services);
    view.resize(700, 500);
    view.show();
    // The page is attached and the view chosen before SetUp, so the engine shows its first
    // question on this page.
    run.E().SetCompactPage(&view);
    run.E().SetView(1);
    run.E().SetUp();
    int seen = 0;
    for (int p = 0; p < run.E().QuestionCount(); ++p) {
        run.E().GoToQuestion(p);
        const TQuestion *q = run.E().QuestionAt(p);
        // Checked on every question in both directions: a jump must exist where the question has
        // the medium and be absent where it has not.
        ASSERT_EQ(bool(view.FindNamedItem(QStringLiteral("Image"))), q->HasImage()) << p;
        ASSERT_EQ(bool(view.FindNamedItem(QStringLiteral("Audio"))), q->HasAudio()) << p;
        for (const char *name : {"Image", "Audio"}) {
            auto *jump = qobject_cast<QToolButton *>(view.FindNamedItem(QString::fromLatin1(name)));
            if (!jump)
                continue;
            ++seen;
            // Cleared before each click, so that the size check means one click makes exactly one
            // call.
            run.Services.Calls.clear();
            QTest::mouseClick(jump, Qt::LeftButton);
            ASSERT_EQ(run.Services.Calls.size(), 1);
            const QString call = run.Services.Calls.first();
            // A call reads as the lower-case name of the medium, a space and then its path, so
            // "Image" must give a call beginning with "image ".
            EXPECT_TRUE(call.startsWith(QString::fromLatin1(name).toLower() + QLatin1Char(' '))) << call.toStdString();
            EXPECT_TRUE(call.contains(QStringLiteral("survey.files/"))) << call.toStdString();
        }
    }
    // Guards the loop itself: were no jump found on any page, all the checks inside would be
    // skipped and the test would pass without them.
    EXPECT_EQ(seen, 2) << "the survey has a picture and a sound";
}

// The question's HTML names two pictures: "/etc/passwd", which its Pictures list does not hold,
// and "dot.png", which it does. The first must appear among the refused names and the second must
// not, while the text and the answer field still show.
TEST(CompactViewAlone, AFormattedTextTakesPicturesOnlyFromItsContainer)
{
    TSettingsGuard settings;
    TUiHooksRecorder hooks;
    auto test = MakeTest(R"({"TestKind":3,"TestSessionView":1,
      "Questions":[{"TextType":2,"Text":"x","Data":{"Html":"<p>Карта: <img src='/etc/passwd'> <img src='dot.png'> <a href='notes.txt'>заметки</a></p>",
        "Pictures":[{"Name":"dot.png","Bytes":"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg=="}]},
        "Kind":8}]})");
    TSessionRun run(std::move(test));
    TCompactView view(run.E(), &run.Services);
    view.resize(600, 400);
    view.show();
    run.E().SetCompactPage(&view);
    run.E().SetUp();
    QApplication::processEvents();
    ASSERT_TRUE(view.QuestionText());
    EXPECT_TRUE(view.QuestionText()->toPlainText().contains(QStringLiteral("Карта:")));
    const QStringList refused = view.QuestionText()->ContainerDocument()->RefusedNames();
    EXPECT_TRUE(refused.contains(QStringLiteral("/etc/passwd")));
    EXPECT_FALSE(refused.contains(QStringLiteral("dot.png")));
    EXPECT_TRUE(view.FindNamedItem(QStringLiteral("FreeAnswer")));
}

// The question mixes two formatted choices with a plain one. A formatted choice is a text browser,
// which could scroll inside its row; the test checks that the row grows to fit the text instead.
TEST(CompactViewAlone, FormattedChoicesAreAsTallAsTheirText)
{
    TSettingsGuard settings;
    TUiHooksRecorder hooks;
    auto test = MakeTest(R"({"TestKind":3,"TestSessionView":1,
      "Questions":[{"TextType":2,"Text":"x","Data":{"Html":"<p>Какая из формул верна? <b>Выберите одну.</b></p><p>Вторая строка вопроса.</p>"},
        "Kind":1,"AnswerList":"0;1;2","Key":{"KeyKind":1,"AnswerIndex":1}}],
      "Answers":[{"TextType":2,"Text":"a","Data":{"Html":"<p>E = mc<sup>2</sup></p><p><i>вторая строка</i></p><p>третья строка</p>"}},
                 {"TextType":0,"Text":"F = ma"},
                 {"TextType":2,"Text":"c","Data":{"Html":"<p>a<sup>2</sup> + b<sup>2</sup> = <span style='color:#c00'>c<sup>2</sup></span></p>"}}]})");
    TSessionRun run(std::move(test));
    TCompactView view(run.E(), &run.Services);
    view.resize(600, 400);
    view.show();
    run.E().SetCompactPage(&view);
    run.E().SetUp();
    QApplication::processEvents();
    auto texts = view.ChoicesTable()->findChildren<TFormattedTextBrowser *>();
    // Two and not three, because the plain "F = ma" makes no text browser. Index 0 is the choice
    // of three paragraphs and index 1 the one of a single paragraph.
    ASSERT_EQ(texts.size(), 2);
    // Three paragraphs are taller than one, and neither scrolls.
    EXPECT_GT(texts.at(0)->height(), texts.at(1)->height() * 2);
    // A scroll bar whose maximum is 0 has nowhere to go, which means the whole text fits in the
    // browser's height.
    for (TFormattedTextBrowser *t : texts)
        EXPECT_LE(t->verticalScrollBar()->maximum(), 0);
    SaveScreenshot(&view, QStringLiteral("browser-compact-formatted"));
}

} // namespace
