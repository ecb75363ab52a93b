// The test-taking window's classic page, offscreen, driven by QTest: the marks of every
// answer kind set with the mouse, the keyboard and the menus, answers restored, the
// question's introduction, the tips, the developer's card and help, the notification
// lines, texts of a test shown as plain text; and screenshots of each answer panel.

#include "session/UBrowser.h"
#include "session/UBrowserWidgets.h"
#include "session/UInform.h"
#include "session/fRepresentationView.h"
#include "session/fTextView.h"
#include "shell/UDecorWidgets.h"
#include "shell/fDeveloperCard.h"
#include "tests/browser/WindowPerson.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// 0 single, 1 multiple, 2 order of five, 3 matching, 4 one line, 5 several lines, 6 essay,
// 7 drawing, 8 no answer form, 9 peers.
QByteArray WindowTest(int testKind = 3, const QByteArray &name = "География & <b>Ко</b>")
{
    // A question's place in the array is the position that GoTo takes. AnswerList and LeftItems
    // are indexes into the one Answers array: 0-2 cities, 3-5 continents, 6-10 the order items,
    // 11-13 capitals, 14-16 countries. name is inserted without escaping, so it must hold no quote
    // or backslash; its default holds & and tags on purpose, for the plain-text checks.
    return QByteArray(R"({"TestKind":)") + QByteArray::number(testKind) + R"(,"TestQuestionCount":10,"TestName":")" + name + R"(",
      "ScoreSystem":{"pa_TipUsingPoints":0.5},
      "Developer":{"Name":"Команда Quorvina","WWW":"www.example.ru"},
      "Questions":[
        {"TextType":0,"Text":"Какой город является столицей России?","Kind":1,"AnswerList":"0;1;2","Key":{"KeyKind":1,"AnswerIndex":0},
         "Tips":[{"TextType":0,"Text":"Город стоит на Москве-реке.","Name":"Совет 1","Cost":3}]},
        {"TextType":0,"Text":"Какие из этих материков целиком лежат в Южном полушарии?","Kind":5,"AnswerList":"3;4;5"},
        {"TextType":0,"Text":"Расположите реки по длине, начиная с самой длинной.","Kind":6,"AnswerList":"6;7;8;9;10"},
        {"TextType":0,"Text":"Сопоставьте страны и их столицы.","Kind":7,"AnswerList":"11;12;13","LeftItems":"14;15;16"},
        {"TextType":0,"Text":"Назовите самую высокую вершину мира.","Kind":8},
        {"TextType":0,"Text":"Назовите океаны, омывающие Россию (каждый — в отдельной строке).","Kind":9},
        {"TextType":0,"Text":"Опишите, как климат влияет на жизнь людей в вашем регионе.","Kind":11},
        {"TextType":0,"Text":"Нарисуйте на листе бумаги план вашей улицы.","Kind":12},
        {"TextType":0,"Text":"Спасибо! Дальше — вопрос о товарищах.","Kind":13},
        {"TextType":0,"Text":"Отметьте тех, с кем хотели бы работать в паре.","Kind":17}],
      "Answers":[{"TextType":0,"Text":"Москва"},{"TextType":0,"Text":"Санкт-Петербург"},{"TextType":0,"Text":"Казань"},
                 {"TextType":0,"Text":"Евразия"},{"TextType":0,"Text":"Австралия"},{"TextType":0,"Text":"Антарктида"},
                 {"TextType":0,"Text":"Один"},{"TextType":0,"Text":"Два"},{"TextType":0,"Text":"Три"},
                 {"TextType":0,"Text":"Четыре"},{"TextType":0,"Text":"Пять"},
                 {"TextType":0,"Text":"Париж"},{"TextType":0,"Text":"Токио"},{"TextType":0,"Text":"<i>Каир</i>"},
                 {"TextType":0,"Text":"Франция & Монако"},{"TextType":0,"Text":"Япония"},{"TextType":0,"Text":"Египет"}]})";
}

// The steps in the tables take a BrowserWindow &, and C++ does not let a derived test class reach
// protected members through a reference to the base, hence the public section. Form comes last so
// that it is destroyed before the test, the account and the peer list it works with.
class BrowserWindow : public ::testing::Test {
public: // the table's steps drive the window through these
    TTempRegistry Registry;
    TSettingsGuard Settings;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;
    // The engine is given a pointer to this list, so it has to outlive Form.
    TListPeerSource Peers;
    std::unique_ptr<TTest> Test;
    TUser Person;
    TSessionAccount Record;
    std::vector<std::unique_ptr<TSessionAccount>> Saved;
    std::unique_ptr<TTestBrowserForm> Form;

    void SetUp() override
    {
        // The first argument is the person's number, which stored peer answers refer to; rows
        // appear in this order. Two people have no patronymic, so the captions are checked with
        // and without one.
        Peers.People = {Peer(1, "PID-1", "Орлов", "Дмитрий", "Игоревич", 2008), Peer(2, "PID-2", "Зайцева", "Ольга", "", 2009),
                        Peer(3, "PID-3", "Ким", "Артём", "", 2008)};
        Person.PID = QStringLiteral("0-240101120000-PERSON000001");
        Record.PID = Person.PID;
    }
    void TearDown() override { Form.reset(); }

    // Opens a window on json. stored, if given, fills Record before the form is built, and resume
    // tells the form to continue from it; without resume the session starts anew even when a test
    // opens a second window on the same Record.
    TTestBrowserForm &Open(const QByteArray &json = WindowTest(), bool resume = false, const TSessionAccount *stored = nullptr)
    {
        Test = MakeTest(json);
        if (stored)
            Record.Assign(stored);
        Form = std::make_unique<TTestBrowserForm>(*Test, &Person, Record, resume, [this](TSessionAccount &a) {
            auto copy = std::make_unique<TSessionAccount>();
            copy->Assign(&a);
            Saved.push_back(std::move(copy));
        });
        // Set before SetUpNow, so that the people are available from the first page set-up on.
        Form->Engine().SetPeerSource(&Peers);
        Form->resize(846, 703);
        Form->show();
        Form->SetUpNow();
        QApplication::processEvents();
        return *Form;
    }
    // Moves the engine directly and so passes by the checks and boxes of the window's own Next and
    // Previous. The window does not take part in that move, so Sync has to bring the page in line
    // with the new position.
    void GoTo(int position)
    {
        Form->Engine().GoToQuestion(position);
        Form->Sync();
        QApplication::processEvents();
    }
    // Records a failure for an unknown name and still returns null, as a function with a result
    // cannot use a fatal ASSERT.
    template <class T> T *Find(const char *name) const
    {
        T *w = Form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    TChoiceListWidget *List() const { return Form->AnswerList(); }
    // The centre of a row in viewport coordinates, worked out anew on each call, because rows can
    // move between two steps.
    QPoint RowPoint(int row) const { return List()->visualItemRect(List()->topLevelItem(row)).center(); }
    void Click(int row) { QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(row)); }
    void DoubleClick(int row) { QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(row)); }
    void RightClick(int row, bool ctrl = false)
    {
        // Ctrl is given to both the press and the release, so the result does not depend on which
        // of the two the list reads.
        QTest::mousePress(List()->viewport(), Qt::RightButton, ctrl ? Qt::ControlModifier : Qt::NoModifier, RowPoint(row));
        QTest::mouseRelease(List()->viewport(), Qt::RightButton, ctrl ? Qt::ControlModifier : Qt::NoModifier, RowPoint(row));
    }
    // Presses on one row, moves in four steps and releases on the other. With rows 20 pixels high,
    // 0 to 3 is 60 pixels in steps of 15. The release uses the exact centre of the target row, so
    // rounding in the steps does no harm.
    void Drag(int from, int to)
    {
        QWidget *vp = List()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, RowPoint(from));
        const QPoint step = (RowPoint(to) - RowPoint(from)) / 4;
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(vp, RowPoint(from) + step * i);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, RowPoint(to));
    }
    // The texts of one column from top to bottom: column 0 holds the options, column 1 the
    // person's marks.
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            texts.append(List()->topLevelItem(i)->text(column));
        return texts;
    }
    // Clicks the item of the popup menu that opens next (a submenu button or the list's
    // own popup) whose caption is given; the menu's captions are recorded.
    QStringList PickFromNextPopup(const QString &caption, const std::function<void()> &open)
    {
        // Filled before anything is clicked, so the result describes the menu as it opened: " [x]"
        // follows a checked item and " [-]" a disabled one. A choice shows only the next time the
        // menu is read.
        QStringList seen;
        const bool picked = WithNextPopupMenu(open, [&](QMenu &menu) {
            for (QAction *a : menu.actions())
                seen.append(a->text() + (a->isChecked() ? QStringLiteral(" [x]") : QString())
                            + (a->isEnabled() ? QString() : QStringLiteral(" [-]")));
            for (QAction *a : menu.actions())
                if (a->text() == caption) {
                    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
                    return;
                }
            // No item has the caption: the menu is closed without a choice, and that is no
            // failure. A caption that cannot occur, such as "-", is thus a way to read a menu
            // only.
            menu.close();
        });
        // Gives the event loop a moment to deliver what the click or the closing set off before
        // the caller looks at the page.
        QTest::qWait(10);
        EXPECT_TRUE(picked) << "no menu opened for " << caption.toStdString();
        return seen;
    }
    QStringList FromMenuButton(const char *button, const QString &caption)
    {
        // Clicking the button opens its submenu, and the pick is made from inside that menu.
        QToolButton *b = Find<QToolButton>(button);
        return PickFromNextPopup(caption, [b] { QTest::mouseClick(b, Qt::LeftButton); });
    }
};

const QStringList kRivers = {"Один", "Два", "Три", "Четыре", "Пять"};

// ---------------------------------------------------------------------------------------

TEST_F(BrowserWindow, MarksOfEveryKindAsOneTable)
{
    // One row of the table: a start position, the steps, and the two columns expected afterwards.
    // The steps capture nothing and get the fixture as an argument.
    struct TCase {
        const char *Label;
        int Position;
        std::function<void(BrowserWindow &)> Do;
        QStringList Captions; // empty: as shown first
        QStringList Marks;
    };
    const QString chosen = QStringLiteral("Выбран");
    const std::vector<TCase> cases = {
        {"single: a double click, another one moves the mark", 0,
         [](BrowserWindow &t) {
             // Two double clicks on a single-choice question: the second takes the mark away from
             // row 1, so only one row is ever marked.
             t.DoubleClick(1);
             t.DoubleClick(0);
         },
         {}, {chosen, "", ""}},
        {"single: the right button", 0, [](BrowserWindow &t) { t.RightClick(2); }, {}, {"", "", chosen}},
        {"single: Insert", 0,
         [](BrowserWindow &t) {
             // Insert works on the current row, and the click is what makes row 1 current. The
             // toolbar case below does the same for its button.
             t.Click(1);
             QTest::keyClick(t.List(), Qt::Key_Insert);
         },
         {}, {"", chosen, ""}},
        {"single: the toolbar's Выбрать", 0,
         [](BrowserWindow &t) {
             t.Click(2);
             QTest::mouseClick(t.Find<QToolButton>("btnKeyOne"), Qt::LeftButton);
         },
         {}, {"", "", chosen}},
        {"multiple: toggled", 1,
         [](BrowserWindow &t) {
             // Rows 0 and 2 are switched on, then row 0 off again, which leaves row 2 alone.
             t.DoubleClick(0);
             t.DoubleClick(2);
             t.DoubleClick(0);
         },
         {}, {"", "", chosen}},
        {"order: down", 2,
         [](BrowserWindow &t) {
             // In an ordering question the captions move and the marks do not: column 1 reads 1 to
             // 5 from the top whatever the order is.
             t.Click(0);
             QTest::mouseClick(t.Find<QToolButton>("btnAnswerDown"), Qt::LeftButton);
         },
         {"Два", "Один", "Три", "Четыре", "Пять"}, {"1", "2", "3", "4", "5"}},
        {"order: up", 2,
         [](BrowserWindow &t) {
             t.Click(2);
             QTest::mouseClick(t.Find<QToolButton>("btnAnswerUp"), Qt::LeftButton);
         },
         {"Один", "Три", "Два", "Четыре", "Пять"}, {"1", "2", "3", "4", "5"}},
        {"order menu: a lower place swaps, a higher place inserts", 2,
         [](BrowserWindow &t) {
             // From 1 2 3 4 5, giving the first item place 4 swaps the two: 4 2 3 1 5. Then the
             // last item, 5, is given place 2, which is higher up, so it is inserted and the
             // others shift down: 4 5 2 3 1. The menu's check marks the place the row has now.
             t.Click(0);
             EXPECT_EQ(t.FromMenuButton("tbsubmenuSequence", "4"), (QStringList{"1 [x]", "2", "3", "4", "5"}));
             t.Click(4);
             t.FromMenuButton("tbsubmenuSequence", "2");
         },
         {"Четыре", "Пять", "Два", "Три", "Один"}, {"1", "2", "3", "4", "5"}},
        {"order menu from the list's popup", 2,
         [](BrowserWindow &t) { t.PickFromNextPopup("1", [&t] { t.RightClick(3); }); },
         {"Четыре", "Один", "Два", "Три", "Пять"}, {"1", "2", "3", "4", "5"}},
        {"dragging 1 onto 4 swaps", 2, [](BrowserWindow &t) { t.Drag(0, 3); },
         {"Четыре", "Два", "Три", "Один", "Пять"}, {"1", "2", "3", "4", "5"}},
        {"dragging 4 onto 1 inserts", 2, [](BrowserWindow &t) { t.Drag(3, 0); },
         {"Четыре", "Один", "Два", "Три", "Пять"}, {"1", "2", "3", "4", "5"}},
        {"match menu: 1 and 3, then 1 again", 3,
         [](BrowserWindow &t) {
             // The menu doubles the & of "Франция & Монако", since Qt takes a single one as the
             // sign for a shortcut letter. The caption to pick must be written in the doubled form
             // as well.
             t.Click(0);
             EXPECT_EQ(t.FromMenuButton("tbsubmenuConformity", "1. Франция && Монако"),
                       (QStringList{"1. Франция && Монако", "2. Япония", "3. Египет"}));
             t.FromMenuButton("tbsubmenuConformity", "3. Египет");
             // Several countries may be matched to one row; the mark lists their numbers. The next
             // menu shows both checked, and picking a checked one takes it off, which leaves "3".
             EXPECT_EQ(t.Column(1).value(0), QStringLiteral("1, 3"));
             EXPECT_EQ(t.FromMenuButton("tbsubmenuConformity", "1. Франция && Монако"),
                       (QStringList{"1. Франция && Монако [x]", "2. Япония", "3. Египет [x]"}));
         },
         {}, {"3", "", ""}},
        {"match from the list's popup", 3,
         [](BrowserWindow &t) { t.PickFromNextPopup("2. Япония", [&t] { t.RightClick(1); }); }, {}, {"", "2", ""}},
        {"peers: the right button, and with Ctrl", 9,
         [](BrowserWindow &t) {
             // A plain right click gives a positive mark and one with Ctrl a negative mark, and
             // Ctrl+Insert does the same from the keyboard. Both read "Выбран" in column 1, so
             // this table cannot tell them apart; the pictures are checked in the next test.
             t.RightClick(0);
             t.RightClick(2, true);
             t.Click(1);
             QTest::keyClick(t.List(), Qt::Key_Insert, Qt::ControlModifier);
             t.RightClick(2, true); // the same mark again takes it off
         },
         {"1. Орлов Дмитрий Игоревич, 2008 г.р.", "2. Зайцева Ольга, 2009 г.р.", "3. Ким Артём, 2008 г.р."},
         {chosen, chosen, ""}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        // A new window for each case, so no case sees the marks of another. Test kind 6 is the one
        // used wherever the peer question is visited.
        Open(WindowTest(6));
        GoTo(c.Position);
        // Taken before the steps run; it is what the captions are compared with when a case
        // expects no change of order.
        const QStringList first = Column(0);
        c.Do(*this);
        QApplication::processEvents();
        EXPECT_EQ(Column(0), c.Captions.isEmpty() ? first : c.Captions);
        EXPECT_EQ(Column(1), c.Marks);
        // What the list shows is what the engine holds and what a Submit stores.
        EXPECT_EQ(Column(1), RowMarks(Form->Engine()));
        // The form was built on *Test, and the next Open begins by replacing Test, so the window
        // is ended first.
        Form.reset();
    }
}

TEST_F(BrowserWindow, PeerMarksShowTheirPictures)
{
    Open(WindowTest(6));
    GoTo(9);
    RightClick(0);
    RightClick(1, true);
    // Reads one pixel at half height near the left edge of the 16 by 16 picture. Comparing green
    // with red there is enough to tell a positive mark from a negative one without fixing exact
    // shades.
    auto colour = [this](int row) {
        return List()->topLevelItem(row)->icon(0).pixmap(16, 16).toImage().pixelColor(2, 8);
    };
    EXPECT_GT(colour(0).green(), colour(0).red());
    EXPECT_GT(colour(1).red(), colour(1).green());
    EXPECT_TRUE(List()->topLevelItem(2)->icon(0).isNull());
}

TEST_F(BrowserWindow, ANegativeMarkForUserOneComesBackNegative)
{
    TSessionAccount stored;
    // A stored account needs one answer record per question, ten here, each with the kind of its
    // question, although only the last one carries an answer.
    for (int k = 0; k < 10; ++k) {
        TUserAnswer *a = stored.UserAnswers->Add();
        a->QuestionType = std::uint8_t(MakeTest(WindowTest(6))->Questions->Items(k)->Kind);
    }
    TUserAnswer *marks = stored.UserAnswers->Items(9);
    marks->IsChoosen = true;
    // Two pairs: -1 with Value2 set to 1 is the negative mark for person 1, and 3 with Value2 left
    // as created is a positive mark for person 3. Person 2 has no pair and must come back
    // unmarked.
    TDuplexInteger *p = marks->AnswerPairs->Add();
    p->Value1 = -1;
    p->Value2 = 1;
    p = marks->AnswerPairs->Add();
    p->Value1 = 3;
    Open(WindowTest(6), true, &stored);
    GoTo(9);
    // The text is the same for both signs, so the picture and the engine's row image have to show
    // that the minus survived.
    EXPECT_EQ(Column(1), (QStringList{"Выбран", "", "Выбран"}));
    const QColor negative = List()->topLevelItem(0)->icon(0).pixmap(16, 16).toImage().pixelColor(2, 8);
    EXPECT_GT(negative.red(), negative.green()) << "the person numbered 1 keeps the negative mark";
    EXPECT_EQ(Form->Engine().Rows()[0].Image, TRowImage::MinusChoice);
    EXPECT_EQ(Form->Engine().Rows()[2].Image, TRowImage::PlusChoice);
}

TEST_F(BrowserWindow, PeerRowsComeBackOnAPeerQuestionAfterAChoiceQuestion)
{
    Open(WindowTest(6));
    GoTo(9);
    // Marks the second person and submits, so that the later return has a stored answer to
    // restore.
    RightClick(1);
    QTest::mouseClick(Find<QToolButton>("btnDefAnswer"), Qt::LeftButton);
    // The choice question fills the same list with its three cities. Going back must replace them
    // with the people and put the stored mark on the right row.
    GoTo(0);
    EXPECT_EQ(Column(0), (QStringList{"Москва", "Санкт-Петербург", "Казань"}));
    GoTo(9);
    EXPECT_EQ(Column(0).size(), 3);
    EXPECT_EQ(Column(0).value(1), QStringLiteral("2. Зайцева Ольга, 2009 г.р."));
    EXPECT_EQ(Column(1), (QStringList{"", "Выбран", ""}));
}

TEST_F(BrowserWindow, AnAnsweredOrderComesBackInItsStoredOrder)
{
    Open(WindowTest());
    GoTo(2);
    // Moving the last item to the top inserts it: 5 1 2 3 4.
    Drag(4, 0); // Пять first
    QTest::mouseClick(Find<QToolButton>("btnDefAnswer"), Qt::LeftButton);
    ASSERT_EQ(Saved.size(), 1u);
    // Leaving and returning makes the page rebuild its rows from the stored answer; without that
    // the check would only see what the drag left on screen.
    GoTo(0);
    GoTo(2);
    EXPECT_EQ(Column(0), (QStringList{"Пять", "Один", "Два", "Три", "Четыре"}));
    EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_FALSE(Form->Engine().AnswerDirty()) << "a stored order is no new answer";
    // The first presented order of an unanswered ordering question is an answer already.
    Open(WindowTest());
    GoTo(2);
    EXPECT_TRUE(Find<QToolButton>("btnDefAnswer")->isEnabled());
}

TEST_F(BrowserWindow, TheIntroductionOpensAgainOnASecondShowing)
{
    QByteArray json = WindowTest();
    // "Kind":5 followed by a comma occurs once in the text, so only the question at position 1
    // gets an introduction.
    json.replace(R"("Kind":5,)", R"("Kind":5,"HasIntro":true,"Intro":{"TextType":0,"Text":"Прочтите внимательно."},)");
    QStringList titles;
    // The watcher has to exist before the window opens a dialog: a modal dialog holds up the test
    // until somebody closes it, and accept() below does that.
    TModalWatcher watcher([&](QWidget *modal) {
        auto *inform = qobject_cast<TInformForm *>(modal);
        ASSERT_TRUE(inform);
        titles << inform->GradientCaptionInfoTitle()->labelCaption();
        if (titles.size() == 1)
            SaveScreenshot(inform, QStringLiteral("browser-question-introduction"));
        inform->accept();
    });
    Open(json);
    // Position 1 is visited twice with another question between, and each visit must add a title.
    // Only the first is photographed.
    GoTo(1);
    GoTo(0);
    GoTo(1);
    EXPECT_EQ(titles, (QStringList{"Вступление к вопросу", "Вступление к вопросу"}));
}

TEST_F(BrowserWindow, TipsShowTheirCostAndCloseOnceOpened)
{
    Open();
    int views = 0;
    // Closes the tip's view as soon as it opens and counts it, so that a view opened once too
    // often would show in the number.
    TModalWatcher watcher([&](QWidget *modal) {
        ++views;
        auto *view = qobject_cast<TformRepresentationView *>(modal);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->windowTitle(), QStringLiteral("Совет 1"));
        view->accept();
    });
    QToolButton *tips = Find<QToolButton>("tbsubmenuTips");
    EXPECT_TRUE(tips->isVisible());
    // The price is the tip's Cost of 3 times the test's 0.5 points per unit: 1.50.
    EXPECT_EQ(FromMenuButton("tbsubmenuTips", "Совет 1 (1.50 баллов)"), QStringList{"Совет 1 (1.50 баллов)"});
    EXPECT_EQ(views, 1);
    // UsedTips holds the index of the tip in the question's list, not its name.
    EXPECT_EQ(Form->Engine().CurrentRecord()->UsedTips, QStringLiteral("0"));
    // "-" matches no item, so the menu is only read: the used tip is still listed but disabled,
    // and the view count stays at 1.
    EXPECT_EQ(FromMenuButton("tbsubmenuTips", "-"), QStringList{"Совет 1 (1.50 баллов) [-]"});
    EXPECT_EQ(views, 1);
}

TEST_F(BrowserWindow, TheDeveloperCardAndHelp)
{
    Open();
    QString card;
    // Closes every modal window but takes the name only from the developer's card, so another
    // dialog leaves card empty and fails the check instead of blocking the run.
    TModalWatcher watcher([&](QWidget *modal) {
        if (auto *form = qobject_cast<TDeveloperForm *>(modal))
            card = form->editDeveloperName()->text();
        modal->close();
    });
    QAction *developer = Form->ActionOf(TBrowserAction::Developer);
    EXPECT_EQ(developer->toolTip(), QStringLiteral("О разработчике теста (Команда Quorvina)"));
    // Returns only after the watcher has closed the card, so card is filled on the next line.
    developer->trigger();
    EXPECT_EQ(card, QStringLiteral("Команда Quorvina"));
    // The test's developer has a web address but no e-mail field, and each action follows its own
    // field.
    EXPECT_TRUE(Form->ActionOf(TBrowserAction::WWW)->isEnabled());
    EXPECT_FALSE(Form->ActionOf(TBrowserAction::EMail)->isEnabled());
    // No help file here: the box that says where to get it.
    QTest::mouseClick(Find<QPushButton>("btnHelp"), Qt::LeftButton);
    ASSERT_EQ(Hooks.Count(QStringLiteral("information")), 1);
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("information")).value(0).startsWith(QStringLiteral("Файл справочной системы")));
}

TEST_F(BrowserWindow, NotificationsAndSubmit)
{
    AppSettings.Testing_Auto1 = false; // Submit stays on the question
    Open();
    auto *memo = Find<QPlainTextEdit>("memoMessages");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("\nПереход к вопросу №1"));
    auto *submit = Find<QToolButton>("btnDefAnswer");
    EXPECT_FALSE(submit->isEnabled());
    // Option 0 is the right one by the question's key, which is what the last notification line
    // reports after the Submit.
    DoubleClick(0);
    EXPECT_TRUE(submit->isEnabled());
    TypeText(Find<QLineEdit>("editUserComments"), QStringLiteral("уверена"));
    QTest::mouseClick(submit, Qt::LeftButton);
    // The end of the log is compared as one text, so the order of the lines counts too: the move,
    // the answer given, the answer accepted, the result.
    EXPECT_TRUE(memo->toPlainText().endsWith(QStringLiteral("Переход к вопросу №1\nОтвет указан, подтвердите\nОтвет принят\n"
                                                            "Состояние: Правильный ответ")))
        << memo->toPlainText().toStdString();
    ASSERT_EQ(Saved.size(), 1u);
    EXPECT_EQ(Saved[0]->UserAnswers->Items(0)->AnswerID, 0);
    // The comment is typed after the option was chosen and before the Submit, and is stored with
    // the same answer.
    EXPECT_EQ(Saved[0]->UserAnswers->Items(0)->Comments, QStringLiteral("уверена"));
    EXPECT_EQ(Find<QLabel>("labelQuestionNo")->text(), QStringLiteral("Вопрос №1 из 10"));
}

TEST_F(BrowserWindow, TypedAnswersAreShownAsStored)
{
    AppSettings.Testing_Auto1 = false; // Submit stays on the question
    Open();
    GoTo(6);
    EXPECT_EQ(Find<QStackedWidget>("stackAnswerPanels")->currentWidget()->objectName(), QStringLiteral("memoEssay"));
    auto *memo = Find<QPlainTextEdit>("memoEssay");
    memo->setFocus();
    // Two of these characters cannot be kept in a stored answer, and each becomes one question
    // mark. The memo is rewritten after the Submit, so the person sees what was really stored.
    TypeText(memo, QString::fromUtf8("naïve ✓"));
    EXPECT_TRUE(Form->Engine().AnswerDirty());
    QTest::mouseClick(Find<QToolButton>("btnDefAnswer"), Qt::LeftButton);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("na?ve ?"));
    EXPECT_EQ(Saved.back()->UserAnswers->Items(6)->AnswerText, QStringLiteral("na?ve ?"));
    EXPECT_FALSE(Find<QToolButton>("btnDefAnswer")->isEnabled()) << "an accepted essay disables Submit";

    GoTo(5);
    auto *grid = Find<QTableWidget>("gridFreeAnswer");
    EXPECT_EQ(grid->rowCount(), 50);
    // Row 1 is left empty on purpose. The stored text joins only the filled lines with a
    // semicolon, and when it is shown again the second line moves up from row 2 to row 1.
    grid->item(0, 0)->setText(QStringLiteral("Тихий"));
    grid->item(2, 0)->setText(QStringLiteral("Северный Ледовитый"));
    QTest::mouseClick(Find<QToolButton>("btnDefAnswer"), Qt::LeftButton);
    EXPECT_EQ(Saved.back()->UserAnswers->Items(5)->AnswerText, QStringLiteral("Тихий;Северный Ледовитый"));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Северный Ледовитый"));
}

TEST_F(BrowserWindow, TextsOfTheTestAreShownAsPlainText)
{
    Open();
    auto *name = Find<QLabel>("labelAssessmentName");
    // With automatic detection QLabel would take the tags for markup and hide them; the fixed
    // format keeps the name as written.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("География & <b>Ко</b>"));
    GoTo(3);
    EXPECT_EQ(Column(0).value(2), QStringLiteral("<i>Каир</i>"));
    // The question's text view shows the plain text, two blanks before it.
    EXPECT_TRUE(Form->QuestionTextView()->reSimpleText()->toPlainText().startsWith(QStringLiteral("  Сопоставьте")));
    // A developer's name that looks like markup stays as written in the tool tip.
    QByteArray json = WindowTest();
    json.replace(R"("Name":"Команда Quorvina")", R"("Name":"<b>Команда</b>")");
    Open(json);
    // A tool tip has no fixed text format, and Qt guesses from the content. A name that looks like
    // markup is therefore escaped and put into a paragraph, which displays the tags as typed; the
    // plain name in the card test stays without either.
    EXPECT_EQ(Form->ActionOf(TBrowserAction::Developer)->toolTip(),
              QStringLiteral("<p>О разработчике теста (&lt;b&gt;Команда&lt;/b&gt;)</p>"));
}

TEST_F(BrowserWindow, CaptionsAndControlNames)
{
    Open();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Сеанс тестирования"));
    EXPECT_EQ(Form->objectName(), QStringLiteral("TestBrowserForm"));
    // Pairs of object name and caption. Two labels share "Прошло:" and two share "Осталось:", so
    // they can be told apart by object name only.
    const std::pair<const char *, const char *> labels[] = {
        {"labelComments", "Мой комментарий"}, {"labelHeaderInformation", "Информация"},
        {"labelTestSession", "Сеанс тестирования"}, {"labelAnswer", "Ответ на вопрос"}, {"labelStarted", "Начат:"},
        {"labelSessionElapsed", "Прошло:"}, {"labelAnswerElapsed", "Прошло:"}, {"labelSessionLeft", "Осталось:"},
        {"labelAnswerLeft", "Осталось:"}, {"vtiNotifications", "Область уведомлений"},
    };
    for (const auto &[n, text] : labels)
        EXPECT_EQ(Find<QLabel>(n)->text(), QString::fromUtf8(text)) << n;
    EXPECT_EQ(Find<QPushButton>("btnOK")->text(), QStringLiteral("Завершить"));
    EXPECT_EQ(Find<QPushButton>("btnCancel")->text(), QStringLiteral("Прервать"));
    EXPECT_EQ(Find<QPushButton>("btnHelp")->text(), QStringLiteral("Помощь"));
    EXPECT_EQ(List()->headerItem()->text(0), QStringLiteral("Вариант ответа"));
    EXPECT_EQ(List()->headerItem()->text(1), QStringLiteral("Мой ответ"));
    EXPECT_EQ(List()->toolTip(), QStringLiteral("Список вариантов ответа"));
    EXPECT_EQ(Form->ActionOf(TBrowserAction::DefAnswer)->text(), QStringLiteral("Отвечаю"));
    EXPECT_EQ(Form->ActionOf(TBrowserAction::AnswerRefuse)->text(), QStringLiteral("Я не знаю"));
    EXPECT_EQ(Find<QWidget>("toolbarQuestionMultimedia")->windowTitle(), QStringLiteral("Мультимедиа-данные вопроса"));
    EXPECT_EQ(Find<QWidget>("toolbarAnswerMultimedia")->windowTitle(), QStringLiteral("Мультимедиа-данные ответа"));
    EXPECT_EQ(Find<QWidget>("ToolbarAnswer")->windowTitle(), QStringLiteral("Ответ"));
    // Only the presence of these names is checked. The other tests find their controls by such
    // names, so a renamed control shows up here first.
    for (const char *n : {"SpTBXStatusBar2", "pagesView", "tabViewOldQuorvina2005", "tabViewCompact", "QuestionPanel",
                          "pnlQuestionTextView", "pnlChoiceTextView", "panelSelectiveAnswer", "gridFreeAnswer", "memoEssay",
                          "pnlDrawing", "memoMessages", "rveQuestion", "dpNotifications", "memoStatistics",
                          "editUserComments", "editAnswerComments", "tbsubmenuSequence", "tbsubmenuConformity",
                          "tbsubmenuTips", "tbsubmenuTips2", "SessionBeginST", "TestFromStartST", "TestForEndST",
                          "QuestionFromStartST", "QuestionForEndST", "labelQuestionTimeElapsed", "labelQuestionTimeLeft",
                          "labelSessionTimeStarted", "labelSessionTimeElapsed", "labelSessionTimeLeft"})
        EXPECT_TRUE(Form->findChild<QWidget *>(QString::fromLatin1(n))) << n;
    EXPECT_GE(Form->minimumWidth(), 560);
    EXPECT_GE(Form->minimumHeight(), 412);
    EXPECT_EQ(Find<QLabel>("TestForEndST")->text(), QStringLiteral("не ограничено"));
}

TEST_F(BrowserWindow, PlacementAndTheNotificationAreaWidthAreKept)
{
    Open();
    Form->resize(900, 720);
    QList<int> sizes = Find<QSplitter>("splitterQuestion")->sizes();
    // Gives the upper part 222 pixels and the rest to the lower one, so the sum stays the same: of
    // 500 in all, 278 remain below.
    Find<QSplitter>("splitterQuestion")->setSizes({222, sizes.value(0) + sizes.value(1) - 222});
    // Read back rather than taken as 222, because the splitter may correct the wish to fit the
    // minimum sizes of its parts.
    const int kept = Find<QWidget>("QuestionPanel")->height();
    // The placement is written when the dialog ends, so done() has to come before the values are
    // read.
    Form->done(QDialog::Rejected);
    TFormPlacement placement(QStringLiteral("TestBrowserForm"));
    EXPECT_EQ(placement.ReadInteger(QStringLiteral("QuestionPanelHeight"), 0), kept);
    EXPECT_EQ(placement.ReadInteger(QStringLiteral("NotificationAreaWidth"), 0), kDefaultNotificationAreaWidth);
    ASSERT_TRUE(placement.ReadGeometry().has_value());
    EXPECT_EQ(placement.ReadGeometry()->Geometry.size(), QSize(900, 720));
    // Changed from outside between two sessions: the second window has to take up 180 and write it
    // back when it ends, not the default.
    placement.WriteInteger(QStringLiteral("NotificationAreaWidth"), 180);
    Open();
    EXPECT_EQ(Find<QWidget>("QuestionPanel")->height(), kept);
    // Open resizes every window to 846 by 703 before showing it, so this size can only come from
    // the stored placement, applied after that.
    EXPECT_EQ(Form->size(), QSize(900, 720));
    Form->done(QDialog::Rejected);
    EXPECT_EQ(placement.ReadInteger(QStringLiteral("NotificationAreaWidth"), 0), 180);
}

TEST_F(BrowserWindow, ScreenshotsOfEachAnswerPanel)
{
    // A name without tags, as these pictures are for looking at and not for the plain-text check.
    Open(WindowTest(6, "География России и мира"));
    // One window serves all ten pictures. Each entry fills in its own answer, and the drawing and
    // the question without an answer form need no steps.
    struct {
        int Position;
        const char *Name;
        std::function<void(BrowserWindow &)> Do;
    } const shots[] = {
        {0, "single", [](BrowserWindow &t) { t.DoubleClick(0); }},
        {1, "multiple",
         [](BrowserWindow &t) {
             t.DoubleClick(1);
             t.DoubleClick(2);
         }},
        {2, "order", [](BrowserWindow &t) { t.Drag(3, 0); }},
        {3, "matching",
         [](BrowserWindow &t) {
             // Each menu choice applies to the current row, so the row is clicked before its
             // country is picked.
             t.Click(0);
             t.FromMenuButton("tbsubmenuConformity", "1. Франция && Монако");
             t.Click(1);
             t.FromMenuButton("tbsubmenuConformity", "2. Япония");
         }},
        {4, "one-line", [](BrowserWindow &t) { t.Find<QTableWidget>("gridFreeAnswer")->item(0, 0)->setText("Эверест"); }},
        {5, "several-lines",
         [](BrowserWindow &t) {
             t.Find<QTableWidget>("gridFreeAnswer")->item(0, 0)->setText("Тихий");
             t.Find<QTableWidget>("gridFreeAnswer")->item(1, 0)->setText("Северный Ледовитый");
         }},
        {6, "essay",
         [](BrowserWindow &t) {
             t.Find<QPlainTextEdit>("memoEssay")->setPlainText("Зимой у нас долгие морозы, поэтому дома строят с толстыми стенами.");
         }},
        {7, "drawing", [](BrowserWindow &) {}},
        {8, "no-answer-form", [](BrowserWindow &) {}},
        {9, "peers",
         [](BrowserWindow &t) {
             // One positive and one negative mark, so that both pictures appear on the screenshot.
             t.RightClick(0);
             t.RightClick(2, true);
         }},
    };
    for (const auto &s : shots) {
        GoTo(s.Position);
        s.Do(*this);
        QApplication::processEvents();
        // The position in the name keeps the files in the order of the questions, for example
        // browser-classic-3-matching. An empty path means that nothing was saved.
        const QString path = SaveScreenshot(Form.get(), QStringLiteral("browser-classic-%1-%2").arg(s.Position).arg(QString::fromLatin1(s.Name)));
        EXPECT_FALSE(path.isEmpty());
    }
}

} // namespace
