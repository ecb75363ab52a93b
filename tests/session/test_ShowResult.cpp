// The session result window offscreen, driven by QTest, over sessions made with the
// session records and the evaluation: the demo geography and psychology tests taken by a
// script, and small tests built here for the edges (points and slices, no answers, tests
// without right answers, section lists, availability by scope).

#include "foundation/NVPath.h"
#include "foundation/UPeople.h"
#include "foundation/UdmInfo.h"
#include "session/USessionData.h"
#include "session/UShowRes.h"
#include "session/fTextView.h"
#include "shell/UDecorColors.h"
#include "testmodel/QVScoreSystem.h"
#include "tests/session/ModalSupport.h"
#include "tests/session/ResultFixtures.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// The window's controls by their layout names.
struct TFormWidgets {
    // Each control is looked up by an object name equal to the member's own name, so a control
    // renamed in the layout has to be renamed here too. The pointers belong to the form and are
    // valid only while it lives. A control that is not found records a non-fatal failure and
    // leaves its pointer null, and the test runs on.
    explicit TFormWidgets(const QWidget *form)
    {
        // Taking the pointer by reference lets one lambda fill members of different classes. The
        // class is deduced from the member, so a control with the right name but another class
        // counts as not found.
        const auto find = [form](auto *&field, const char *name) {
            field = form->findChild<std::remove_reference_t<decltype(*field)> *>(QLatin1String(name));
            EXPECT_TRUE(field) << name;
        };
// The member and the text searched for come from one token, so the two can't drift apart.
#define QUORVINA_FIND(name) find(name, #name)
        QUORVINA_FIND(ToolbarSessionResult);
        QUORVINA_FIND(PageControl1);
        QUORVINA_FIND(TabSheet1);
        QUORVINA_FIND(TabSheet2);
        QUORVINA_FIND(TabSheet3);
        QUORVINA_FIND(TabSheet4);
        QUORVINA_FIND(SectionResultPanel);
        QUORVINA_FIND(SectionResultCB);
        QUORVINA_FIND(labelSessionResultEstimation);
        QUORVINA_FIND(labelSessionResultFormulation);
        QUORVINA_FIND(linkSessionResultLookAt);
        QUORVINA_FIND(treeUserAnswers);
        QUORVINA_FIND(listAnswerStat);
        QUORVINA_FIND(labelSessionResultIntermediatePoint);
        QUORVINA_FIND(SessionResultChart);
        QUORVINA_FIND(labelSessionStarted);
        QUORVINA_FIND(labelSessionDuration);
        QUORVINA_FIND(labelComputerInfo);
        QUORVINA_FIND(labelSessionUser);
        QUORVINA_FIND(labelSessionUserGroup);
        QUORVINA_FIND(labelSessionTestName);
        QUORVINA_FIND(actCopySessionResult);
        QUORVINA_FIND(actSaveSessionResult);
        QUORVINA_FIND(actPreviewSessionReport);
        QUORVINA_FIND(actPrintSessionReport);
        QUORVINA_FIND(actResultUnloadSession);
        QUORVINA_FIND(actResultSendEMail);
        QUORVINA_FIND(btnOK);
        QUORVINA_FIND(btnHelp);
#undef QUORVINA_FIND
    }
    QToolBar *ToolbarSessionResult = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr;
    QWidget *SectionResultPanel = nullptr;
    QComboBox *SectionResultCB = nullptr;
    QLabel *labelSessionResultEstimation = nullptr, *labelSessionResultFormulation = nullptr;
    QLabel *linkSessionResultLookAt = nullptr;
    QTreeWidget *treeUserAnswers = nullptr, *listAnswerStat = nullptr;
    QLabel *labelSessionResultIntermediatePoint = nullptr;
    TResultChart *SessionResultChart = nullptr;
    QLabel *labelSessionStarted = nullptr, *labelSessionDuration = nullptr, *labelComputerInfo = nullptr;
    QLabel *labelSessionUser = nullptr, *labelSessionUserGroup = nullptr, *labelSessionTestName = nullptr;
    QAction *actCopySessionResult = nullptr, *actSaveSessionResult = nullptr, *actPreviewSessionReport = nullptr;
    QAction *actPrintSessionReport = nullptr, *actResultUnloadSession = nullptr, *actResultSendEMail = nullptr;
    QPushButton *btnOK = nullptr, *btnHelp = nullptr;
};

// Appends one pair to the answer. Callers that need a single number, as question 3 does, leave the
// second at -1.
void AddPair(TUserAnswer &a, int v1, int v2 = -1)
{
    TDuplexInteger *p = a.AnswerPairs->Add();
    p->Value1 = v1;
    p->Value2 = v2;
}

// The geography demo's right answer to each question; `wrong` answers that one wrongly.
bool GeographyAnswer(int q, TUserAnswer &a, int wrong)
{
    // The numbers are positions in the test's own question list, from 0, not the order in which
    // the session asks them.
    switch (q) {
    case 0:
    case 1:
    case 2:
    case 10:
        a.AnswerID = q == wrong ? 1 : 0;
        break;
    case 3:
        // The wrong variant keeps the first choice and replaces only the second, so 2 and 3 become
        // 2 and 1.
        AddPair(a, 2);
        AddPair(a, q == wrong ? 1 : 3);
        break;
    case 4:
        // The wrong variant swaps the partners of 14 and 15 and leaves 16 with 2, so each number
        // is still used once.
        AddPair(a, 14, q == wrong ? 1 : 0);
        AddPair(a, 15, q == wrong ? 0 : 1);
        AddPair(a, 16, 2);
        break;
    case 5:
        // Here too the wrong variant is a swap: 1-2 and 2-1 become 1-1 and 2-2, while 0-0 stays.
        AddPair(a, 0, 0);
        AddPair(a, 1, q == wrong ? 1 : 2);
        AddPair(a, 2, q == wrong ? 2 : 1);
        break;
    case 6:
        a.AnswerText = q == wrong ? QStringLiteral("Эльбрус") : QStringLiteral("Эверест");
        break;
    case 7:
        a.AnswerText = QStringLiteral("Тихий океан;северный ледовитый");
        break;
    case 8:
        // Both variants name the same three continents; only the order of the first two differs,
        // so the wrong one fails on order alone.
        a.AnswerText = q == wrong ? QStringLiteral("Африка;Евразия;Северная Америка")
                                  : QStringLiteral("Евразия;Африка;Северная Америка");
        break;
    case 9:
        a.AnswerText = QStringLiteral("Зимой у нас долгие морозы, поэтому дома строят с толстыми стенами.");
        // The essay carries the expert's points with it, because its text is not compared with a
        // key; Take sets its state to right for the same reason.
        a.ExpertPoints = 5;
        break;
    default:
        // A question past the last known one stays unanswered: no field is filled and IsChoosen
        // becomes false.
        return false;
    }
    return true;
}

// A demo test taken from the first question to the last and evaluated, as the
// test-taking window and the session flow do it.
struct TDemoSession {
    TTest Test;
    TSessionAccount Account;

    // options: the chosen option per question (psychology), or the question answered
    // wrongly in options[0] (geography).
    void Take(const QString &demo, const std::vector<int> &options)
    {
        // The numbers are fixed because the tests depend on the question order: the geography test
        // expects its wrong answer in the sixth branch.
        TScriptedRandom random;
        random.Ints = {0, 1, 3};
        // A failed ASSERT leaves only this method, not the test that called it. That is why
        // callers check HasFatalFailure before they open a window.
        ASSERT_TRUE(Test.LoadFromFile(DemoTestFile(demo)));
        // The fixture's session comes first and is then overridden: its answers are dropped, and
        // the test identifier and question order come from this run. In the other order the
        // fixture could undo them.
        FillFinishedSession(Account);
        Account.UserAnswers->Clear();
        Account.TID = Test.TID;
        QString order;
        // The selection is handed back as text in order. The same text goes into the account and
        // later into Evaluate, so all three agree on which question each answer belongs to.
        Test.SelectQuestions(QString(), 0.0, order);
        Account.RealUsedQuestions = order;
        const QStringList words = order.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // An empty order stands for every question in list order. Otherwise each word is a
        // question index: "3;0;7" gives a count of 3, and the first answer belongs to question 3.
        const int count = words.isEmpty() ? Test.Questions->Count() : int(words.size());
        const TPredeterminedAnalyse &ss = EffectiveScoreSystem(Test.ScoreSystem.get());
        for (int k = 0; k < count; ++k) {
            // k is the place in the session and q the place in the test. Answers are added by k,
            // so answer k matches word k of the order, while the scripted choices are found by q.
            const int q = words.isEmpty() ? k : words[k].toInt();
            const TQuestion &question = *Test.Questions->Items(q);
            TUserAnswer &a = *Account.UserAnswers->Add();
            a.QuestionType = question.Kind;
            // Kinds 3 and 4 use the geography answers, with options[0] naming the wrong one. Other
            // kinds need one option per question; at() throws if the script is too short instead
            // of reading past its end.
            if (Test.TestKind == 3 || Test.TestKind == 4)
                a.IsChoosen = GeographyAnswer(q, a, options.empty() ? -1 : options[0]);
            else {
                a.AnswerID = options.at(size_t(q));
                a.IsChoosen = true;
            }
            // ScoreAnswer returns its findings through these variables. Only the state is used
            // here; the totals the window shows come from Evaluate after the loop.
            double maximum = 0, points = 0;
            TAnswerState state = kAnswerUndetermined;
            Test.ScoreAnswer(&question, &ss, state, maximum, points, &a);
            // An essay is judged by the expert, who rated it here.
            a.State = question.Kind == 11 ? kAnswerRight : state;
        }
        // Evaluate takes the person as well as the answers, so sex and birth date are fixed here
        // to keep the outcome the same on each run.
        TUser person;
        person.LastName = QStringLiteral("Иванова");
        person.FirstName = QStringLiteral("Анна");
        person.SexID = 2;
        person.Birthday = TDateTime::EncodeDateTime(1995, 4, 12, 0, 0, 0, 0);
        ASSERT_TRUE(Test.Evaluate(Account.UserAnswers.get(), &person, order));
        // Evaluate leaves its outcome in Test.Result. It is assigned to the account afterwards
        // because the window receives both objects.
        Account.Result->Assign(Test.Result.get());
    }
};

// GoogleTest builds a new fixture object for each test, so the recorders start empty: hooks
// collects messages such as warnings, desktop the addresses opened. agent supplies the folder for
// files that a test writes.
class ShowResultTest : public ::testing::Test {
protected:
    TAgentScope agent;
    TTempRegistry registry;
    TUiHooksRecorder hooks;
    TDesktopRecorder desktop;

    void SetUp() override
    {
        // One entry in each cache gives the fixture's participant a name. The test for a missing
        // participant uses a PID that is not listed here.
        UserPIDCache = {QStringLiteral("0-240101090000-a1b2c3d4e5f6")}; // letter case ignored
        UserNameCache = {QStringLiteral("Иванова Анна")};
        // The settings are global and the scope test leaves this at another value, so it is set
        // again before each test. With 0, either the test's own option or the global setting is
        // enough.
        AppSettings.edu_SystemSettingsScope = 0;
    }

    // The window is given pointers to the test and the account, so both must outlive it; the tests
    // declare them before the form for that reason. It is really shown, and at a fixed size,
    // because visibility, item positions and heights are checked afterwards.
    static std::unique_ptr<TShowResultForm> Open(const TTest &test, const TSessionAccount &account,
                                                 const QString &group = QStringLiteral("9 «Б» класс"))
    {
        auto form = std::make_unique<TShowResultForm>(&test, &account, group);
        form->resize(640, 480);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    // Collects the top-level branches only, which gives one text per answer; the nodes below them
    // are skipped.
    static QStringList TopTexts(const QTreeWidget *tree)
    {
        QStringList texts;
        for (int k = 0; k < tree->topLevelItemCount(); ++k)
            texts << tree->topLevelItem(k)->text(0);
        return texts;
    }
    // A small knowledge test of one choice question with the given result.
    static void SmallTest(TTest &test, TSessionAccount &account, std::uint8_t kind = 3)
    {
        // Kind 3 is a test with right answers. Kinds 1 and 2 are passed in by the test that checks
        // windows without them.
        test.SetTestKind(kind);
        test.TestName = QStringLiteral("Малый тест");
        test.Answers->Add()->Text = QStringLiteral("Да");
        test.Answers->Add()->Text = QStringLiteral("Нет");
        TQuestion *q = test.Questions->Add();
        q->Kind = 1;
        q->Text = QStringLiteral("Вопрос?");
        // The list holds indexes into the test's answers, so 0 is «Да» and 1 is «Нет». The key
        // below points at 0, and so does the participant's answer.
        q->AnswerList = QStringLiteral("0;1");
        q->Key->KeyKind = 1;
        q->Key->AnswerIndex = 0;
        FillFinishedSession(account);
        // With no order given, the single question is taken in list order. An order left from the
        // fixture could name questions that this test doesn't have.
        account.RealUsedQuestions.clear();
        account.UserAnswers->Clear();
        TUserAnswer *a = account.UserAnswers->Add();
        a->IsChoosen = true;
        a->AnswerID = 0;
        // Nothing is scored here, so the state is set by hand. A test that needs another state
        // changes it before opening the window.
        a->State = kAnswerRight;
        // The result goes the opposite way from Take: the fixture's result in the account is
        // assigned to the test. Tests that want other values change test.Result after this call.
        test.Result->Assign(account.Result.get());
    }
};

TEST_F(ShowResultTest, GeographySessionOnAllFourPages)
{
    TDemoSession s;
    // Question 8 of the test file is the one answered wrongly. In the session's order it comes
    // sixth, so its branch has index 5.
    s.Take(QStringLiteral("geography"), {8});
    if (HasFatalFailure())
        return;
    auto form = Open(s.Test, s.Account);
    const TFormWidgets ui(form.get());

    // Captions.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Результат тестирования"));
    EXPECT_EQ(ui.ToolbarSessionResult->windowTitle(), QStringLiteral("Результат"));
    // The tab order doesn't follow the numbers in the page names: the session page, first, is
    // TabSheet4, and then come TabSheet1, TabSheet2 and TabSheet3.
    QStringList tabs;
    for (int k = 0; k < ui.PageControl1->count(); ++k)
        tabs << ui.PageControl1->tabText(k);
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Сеанс"), QStringLiteral("Вывод"), QStringLiteral("Ответы"),
                                 QStringLiteral("Диаграмма")}));
    // Separators are recorded as "|", so the comparison covers the grouping of the actions as well
    // as their order.
    QStringList actions;
    for (QAction *a : ui.ToolbarSessionResult->actions())
        actions << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    EXPECT_EQ(actions, (QStringList{QStringLiteral("actCopySessionResult"), QStringLiteral("actSaveSessionResult"),
                                    QStringLiteral("|"), QStringLiteral("actPreviewSessionReport"),
                                    QStringLiteral("actPrintSessionReport"), QStringLiteral("|"),
                                    QStringLiteral("actResultUnloadSession"), QStringLiteral("actResultSendEMail")}));
    EXPECT_EQ(ui.actResultSendEMail->text(), QStringLiteral("Отправить куратору по E-Mail"));
    EXPECT_EQ(form->minimumSize(), QSize(470, 314));
    EXPECT_EQ(form->property("helpContext").toInt(), 1414);
    EXPECT_TRUE(ui.btnOK->isDefault());

    // The outcome page opens.
    EXPECT_EQ(ui.PageControl1->currentWidget(), ui.TabSheet1);
    EXPECT_FALSE(ui.SectionResultPanel->isVisible()) << "no section results";
    EXPECT_EQ(ui.labelSessionResultEstimation->text(), QStringLiteral("4"));
    EXPECT_EQ(ui.labelSessionResultFormulation->text(), QStringLiteral("Хорошо"));
    EXPECT_EQ(form->DescriptionText(), QStringLiteral("Хорошее знание географии, есть отдельные ошибки."));
    EXPECT_TRUE(form->ResultDescriptionView()->isVisible());
    SaveScreenshot(form.get(), QStringLiteral("result-window-outcome"));

    // The session page.
    EXPECT_EQ(ui.labelSessionStarted->text(), QStringLiteral("05.03.2024 14:07:09"));
    EXPECT_EQ(ui.labelSessionDuration->text(), QStringLiteral("1 ч 2 мин 05 сек"));
    EXPECT_EQ(ui.labelSessionUser->text(), QStringLiteral("Иванова Анна"));
    EXPECT_EQ(ui.labelSessionUserGroup->text(), QStringLiteral("9 «Б» класс"));
    EXPECT_EQ(ui.labelSessionTestName->text(), QStringLiteral("География России и мира"));
    EXPECT_EQ(ui.labelComputerInfo->text(), QStringLiteral("192.168.10.23, класс-3, ученик"));
    // Only the current page is drawn, so the page is switched before its screenshot is taken.
    ui.PageControl1->setCurrentWidget(ui.TabSheet4);
    SaveScreenshot(form.get(), QStringLiteral("result-window-session"));

    // The answers page: ten branches, one wrong.
    const QStringList tops = TopTexts(ui.treeUserAnswers);
    // This has to be an ASSERT, since tops[5] is read below and a shorter list would be overrun.
    ASSERT_EQ(tops.size(), 10);
    EXPECT_EQ(tops.filter(QStringLiteral(". [+] ")).size(), 9);
    EXPECT_EQ(tops.filter(QStringLiteral(". [-] ")).size(), 1);
    EXPECT_TRUE(tops[5].startsWith(QStringLiteral("6. [-] Назовите три самых больших"))) << tops[5].toStdString();
    EXPECT_EQ(ui.treeUserAnswers->currentItem(), ui.treeUserAnswers->topLevelItem(0));
    EXPECT_TRUE(ui.treeUserAnswers->topLevelItem(0)->isExpanded());
    ASSERT_EQ(ui.listAnswerStat->topLevelItemCount(), 2);
    // Joins the three column texts and the image number kept in the item's data, so that one
    // comparison covers a whole row.
    const auto row = [&](int k) {
        const QTreeWidgetItem *i = ui.listAnswerStat->topLevelItem(k);
        return QStringList{i->text(0), i->text(1), i->text(2), QString::number(i->data(0, kNodeImageRole).toInt())};
    };
    // Nine right answers out of the ten counted make 90.0 %, and the single wrong one makes 10.0
    // %.
    EXPECT_EQ(row(0), (QStringList{QStringLiteral("Правильный ответ"), QStringLiteral("9"), QStringLiteral("90.0 %"),
                                   QStringLiteral("2")}));
    EXPECT_EQ(row(1), (QStringList{QStringLiteral("Неправильный ответ"), QStringLiteral("1"), QStringLiteral("10.0 %"),
                                   QStringLiteral("1")}));
    // The page must be current before visibility and item positions are read; on a hidden page the
    // list would not be visible.
    ui.PageControl1->setCurrentWidget(ui.TabSheet2);
    EXPECT_TRUE(ui.listAnswerStat->isVisible());
    // Qt returns an empty rectangle for an item that is not shown, and its bottom is -1. Without
    // this check such a row would pass the upper limit below.
    EXPECT_GE(ui.listAnswerStat->visualItemRect(ui.listAnswerStat->topLevelItem(1)).bottom(),
              0);
    EXPECT_LE(ui.listAnswerStat->visualItemRect(ui.listAnswerStat->topLevelItem(1)).bottom(),
              ui.listAnswerStat->viewport()->height()) << "both rows fit the list";
    SaveScreenshot(form.get(), QStringLiteral("result-window-answers"));

    // The chart page.
    EXPECT_EQ(ui.labelSessionResultIntermediatePoint->text(), QStringLiteral("17.0 / 23.0  (73.9 %)"));
    ASSERT_EQ(ui.SessionResultChart->Slices().size(), 2u);
    EXPECT_EQ(ui.SessionResultChart->GradientStart(), ToQColor(OddItemBrushColor));
    ui.PageControl1->setCurrentWidget(ui.TabSheet3);
    const QImage chart = ui.SessionResultChart->grab().toImage();
    const QColor main = ToQColor(DecorMainColor);
    bool mainDrawn = false;
    // Looks at every second pixel in both directions and stops at the first exact match. Blended
    // edge pixels don't match, so a solidly filled area is what passes.
    for (int y = 0; y < chart.height() && !mainDrawn; y += 2)
        for (int x = 0; x < chart.width() && !mainDrawn; x += 2)
            mainDrawn = chart.pixelColor(x, y) == main;
    EXPECT_TRUE(mainDrawn) << "the current level's slice in the main colour";
    SaveScreenshot(form.get(), QStringLiteral("result-window-chart"));
}

TEST_F(ShowResultTest, PointsLabelAndSlicesByThePointsAndTheMaximum)
{
    struct TCase {
        const char *Name;
        double P, M;
        const char *Label;
        std::vector<std::pair<const char *, double>> Slices;
    };
    // The label and slices depend on where P lies relative to 0 and M. Without a maximum the label
    // is just "0"; above the maximum the percentage and slices are left out; below 0 the level
    // counts as 0 and the reserve as the full 20. At P = M there is no reserve slice. In the last
    // case 7.25 / 29 is 25 %, the reserve is 29 - 7.25 = 21.75, and the label rounds 7.25 to 7.3.
    const TCase cases[] = {
        {"M = 0", 5, 0, "0", {}},
        {"P > M > 0", 30, 20, "30.0 / 20.0", {}},
        {"P < 0 < M", -5, 20, "-5.0 / 20.0  (0.0 %)", {{"Текущий уровень: 0.0 %", 0}, {"Резерв (100.0 %)", 20}}},
        {"P = M", 20, 20, "20.0 / 20.0  (100.0 %)", {{"Текущий уровень: 100.0 %", 20}}},
        {"0 < P < M", 7.25, 29, "7.3 / 29.0  (25.0 %)", {{"Текущий уровень: 25.0 %", 7.25}, {"Резерв (75.0 %)", 21.75}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTest test;
        TSessionAccount account;
        SmallTest(test, account);
        // Set after SmallTest, which assigns the fixture's result to the test and would overwrite
        // these values.
        test.Result->IntermediatePoint = c.P;
        test.Result->MaxPossiblePoint = c.M;
        auto form = Open(test, account);
        EXPECT_EQ(TFormWidgets(form.get()).labelSessionResultIntermediatePoint->text().toStdString(), c.Label);
        // The temporary TFormWidgets ends with this statement, but the chart belongs to the form,
        // which lives until the end of the loop body.
        const std::vector<TChartSlice> &slices = TFormWidgets(form.get()).SessionResultChart->Slices();
        // The loop below indexes the expected slices by the actual count, so the sizes must agree
        // before it starts.
        ASSERT_EQ(slices.size(), c.Slices.size());
        for (size_t k = 0; k < slices.size(); ++k) {
            EXPECT_EQ(slices[k].Caption.toStdString(), c.Slices[k].first);
            EXPECT_DOUBLE_EQ(slices[k].Value, c.Slices[k].second);
            // The first slice is the level reached, in the main colour; a second one is the
            // reserve, in the colour of odd rows.
            EXPECT_EQ(slices[k].Color, k == 0 ? ToQColor(DecorMainColor) : ToQColor(OddItemBrushColor));
        }
    }
}

TEST_F(ShowResultTest, NoAnswersCountedGiveZeroPercentBothWays)
{
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    // An undetermined answer counts neither as right nor as wrong. The total is then 0, and both
    // percentages must come out as 0.0 % although there is nothing to divide by.
    account.UserAnswers->Items(0)->State = kAnswerUndetermined;
    auto form = Open(test, account);
    QTreeWidget *list = TFormWidgets(form.get()).listAnswerStat;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("0"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("0.0 %"));
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("0.0 %"));
    EXPECT_TRUE(TopTexts(TFormWidgets(form.get()).treeUserAnswers)[0].startsWith(QStringLiteral("1. [?] ")));
}

TEST_F(ShowResultTest, TestsWithoutRightAnswersShowNoNodeImagesNoListAndATallerTree)
{
    TTest knowledge;
    TSessionAccount account;
    SmallTest(knowledge, account, 3);
    // A window for a test with right answers gives the tree's height while the statistics list is
    // shown below it. The windows for kinds 1 and 2 are measured against it.
    auto reference = Open(knowledge, account);
    // The answers page is made current before measuring, here and in the loop, so both heights
    // come from a page that is laid out and shown.
    TFormWidgets(reference.get()).PageControl1->setCurrentWidget(TFormWidgets(reference.get()).TabSheet2);
    const int referenceHeight = TFormWidgets(reference.get()).treeUserAnswers->height();
    EXPECT_EQ(TFormWidgets(reference.get()).treeUserAnswers->topLevelItem(0)->data(0, kNodeImageRole).toInt(), kResultRightImage);
    reference.reset();

    for (std::uint8_t kind : {std::uint8_t(1), std::uint8_t(2)}) {
        SCOPED_TRACE(int(kind));
        TTest test;
        // The account is used again for each kind. SmallTest fills it anew and clears its answers,
        // so it holds one answer each time.
        SmallTest(test, account, kind);
        auto form = Open(test, account);
        const TFormWidgets ui(form.get());
        ui.PageControl1->setCurrentWidget(ui.TabSheet2);
        EXPECT_FALSE(ui.listAnswerStat->isVisible());
        // The hidden list gives up its room, and the tree grows by exactly 43 pixels at the same
        // window size.
        EXPECT_EQ(ui.treeUserAnswers->height(), referenceHeight + 43);
        QStringList states;
        // The iterator walks the whole tree, parents before children: first the question, which
        // has no state image, and then the two nodes below it.
        for (QTreeWidgetItemIterator it(ui.treeUserAnswers); *it; ++it) {
            EXPECT_EQ((*it)->data(0, kNodeImageRole).toInt(), -1) << (*it)->text(0).toStdString();
            states << QString::number((*it)->data(0, kNodeStateRole).toInt());
        }
        EXPECT_EQ(states, (QStringList{QStringLiteral("-1"), QStringLiteral("4"), QStringLiteral("12")}))
            << "the state images stay";
        EXPECT_EQ(ui.treeUserAnswers->iconSize(), QSize(16, 16));
        // The branch text has no mark either: "1. Вопрос?" where a test with right answers would
        // show "1. [+] Вопрос?".
        EXPECT_EQ(TopTexts(ui.treeUserAnswers), QStringList{QStringLiteral("1. Вопрос?")});
    }
}

TEST_F(ShowResultTest, PsychologySessionListsItsSectionsAfterTheWholeTest)
{
    TDemoSession s;
    // One option for each of the six questions, indexed by the question's place in the test, not
    // by the order asked.
    s.Take(QStringLiteral("psychology"), {0, 0, 4, 2, 0, 0});
    if (HasFatalFailure())
        return;
    // A section result without a name gets no entry.
    s.Test.Result->SectionResults->Add()->IsResultDetermined = true;
    auto form = Open(s.Test, s.Account);
    const TFormWidgets ui(form.get());
    EXPECT_TRUE(ui.SectionResultPanel->isVisible());
    QStringList entries;
    for (int k = 0; k < ui.SectionResultCB->count(); ++k)
        entries << ui.SectionResultCB->itemText(k);
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Результат по тесту в целом"), QStringLiteral("Общительность"),
                                    QStringLiteral("Тревожность")}));
    EXPECT_EQ(ui.SectionResultCB->currentIndex(), 0);
    EXPECT_EQ(ui.labelSessionResultFormulation->text(), QStringLiteral("Уверенный в общении человек"));
    // Changing the index from code sends the same signal as a user's choice, so the labels follow.
    // Going back to 0 afterwards shows that the whole test's outcome returns and the section's
    // text doesn't stay.
    ui.SectionResultCB->setCurrentIndex(2);
    EXPECT_EQ(ui.labelSessionResultFormulation->text(), QStringLiteral("Низкий уровень"));
    EXPECT_TRUE(form->DescriptionText().startsWith(QStringLiteral("Вы обычно спокойны"))) << form->DescriptionText().toStdString();
    ui.SectionResultCB->setCurrentIndex(0);
    EXPECT_EQ(ui.labelSessionResultFormulation->text(), QStringLiteral("Уверенный в общении человек"));
    EXPECT_FALSE(ui.listAnswerStat->isVisible());
    SaveScreenshot(form.get(), QStringLiteral("result-window-psychology-sections"));
}

TEST_F(ShowResultTest, UndeterminedResultAndTheMaterialLink)
{
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    // The material beside the test, in its ".files" folder.
    QDir().mkpath(TestsFolder() + QStringLiteral("small.files"));
    // The test's file name decides where its material is looked for: small.test goes with the
    // folder small.files beside it.
    test.FileName = TestsFolder() + QStringLiteral("small.test");
    WriteFileBytes(test.FileName, "test");
    WriteFileBytes(TestsFolder() + QStringLiteral("small.files/карта.pdf"), "%PDF-1.4\n");
    // Type 4 together with a file name turns the link on. The same name with type 1, further down,
    // leaves it off.
    test.Result->ResultLookAt->ItemType = 4;
    test.Result->ResultLookAt->ItemName = QStringLiteral("карта.pdf");
    {
        auto form = Open(test, account);
        const TFormWidgets ui(form.get());
        EXPECT_TRUE(ui.linkSessionResultLookAt->isEnabled());
        // The link lies on the outcome page, which has to be the current one for the click to
        // reach it.
        ui.PageControl1->setCurrentWidget(ui.TabSheet1);
        QTest::mouseClick(ui.linkSessionResultLookAt, Qt::LeftButton);
        ASSERT_EQ(desktop.Opened.size(), 1);
        // The expected path is brought to canonical form, so a temporary folder reached through a
        // link or an alias still compares equal.
        EXPECT_EQ(desktop.Opened[0], QUrl::fromLocalFile(CanonicalPath(TestsFolder() + QStringLiteral("small.files/карта.pdf"))));
    }
    // Another item type: no link.
    test.Result->ResultLookAt->ItemType = 1;
    // The temporary window lives until the end of this statement, long enough for its link to be
    // read.
    EXPECT_FALSE(TFormWidgets(Open(test, account).get()).linkSessionResultLookAt->isEnabled());

    // The type goes back to 4, so the undetermined result is the only thing left that can turn the
    // link off.
    test.Result->ResultLookAt->ItemType = 4;
    // Only the flag is cleared; the other result fields keep their values. The window must go by
    // the flag and show neither the mark nor the description.
    test.Result->IsResultDetermined = false;
    auto form = Open(test, account);
    const TFormWidgets ui(form.get());
    EXPECT_EQ(ui.labelSessionResultEstimation->text(), QString());
    EXPECT_EQ(ui.labelSessionResultFormulation->text(), QStringLiteral("Неопределенный результат"));
    EXPECT_EQ(form->DescriptionText(), QString());
    EXPECT_TRUE(form->ResultDescriptionView()->reSimpleText()->toPlainText().isEmpty());
    EXPECT_FALSE(ui.linkSessionResultLookAt->isEnabled());
}

TEST_F(ShowResultTest, AParticipantMissingFromTheCacheShowsThePidAndGroup)
{
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    // This PID is not in the cache set up for the fixture, so no name can be found and the PID
    // itself is shown.
    account.PID = QStringLiteral("0-230909090909-ZZZZZZZZZZZZ");
    auto form = Open(test, account, QStringLiteral("7 «А»"));
    EXPECT_EQ(TFormWidgets(form.get()).labelSessionUser->text(), account.PID);
    // The group passed to the window is not shown in this case; the label reads «Группа».
    EXPECT_EQ(TFormWidgets(form.get()).labelSessionUserGroup->text(), QStringLiteral("Группа"));
}

TEST_F(ShowResultTest, PagesAndActionsByScopeTheTestsOptionAndTheGlobalSetting)
{
    struct TCase {
        int Scope;
        bool Own, Global, Available;
    };
    // At scope 0 either flag is enough, and only both off hides the item. At scope 1 the global
    // setting decides: own on with global off gives nothing, the reverse makes it available. At
    // scope 2 own on with global off is available.
    const TCase cases[] = {
        {0, true, false, true},  {0, false, false, false}, {0, false, true, true}, {0, true, true, true},
        {1, true, false, false}, {1, false, true, true},   {1, false, false, false}, {2, true, false, true},
    };
    // Each item with its test option, global setting and what shows it.
    struct TItem {
        const char *Name;
        // Pointers to members let one loop switch any option of the test and any global setting,
        // and leave it to each item how its visibility is read.
        bool TTest::*Own;
        bool TAppSettings::*Global;
        std::function<bool(const TFormWidgets &)> Shown;
    };
    // The tab's own visibility is asked for, because a page that isn't current is hidden even when
    // its tab is available. The index is looked up since tab order and page numbers differ.
    const auto tab = [](QWidget *TFormWidgets::*page) {
        return [page](const TFormWidgets &ui) { return ui.PageControl1->isTabVisible(ui.PageControl1->indexOf(ui.*page)); };
    };
    const auto action = [](QAction *TFormWidgets::*a) { return [a](const TFormWidgets &ui) { return (ui.*a)->isEnabled(); }; };
    const TItem items[] = {
        {"outcome page", &TTest::ShowSessionResultOutcomePage, &TAppSettings::ShowSessionResultOutcomePage, tab(&TFormWidgets::TabSheet1)},
        {"answers page", &TTest::ShowSessionResultAnswersPage, &TAppSettings::ShowSessionResultAnswersPage, tab(&TFormWidgets::TabSheet2)},
        {"chart page", &TTest::ShowSessionResultChartPage, &TAppSettings::ShowSessionResultChartPage, tab(&TFormWidgets::TabSheet3)},
        {"copy", &TTest::AllowCopySessionResult, &TAppSettings::AllowCopySessionResult, action(&TFormWidgets::actCopySessionResult)},
        {"save", &TTest::AllowSaveSessionResult, &TAppSettings::AllowSaveSessionResult, action(&TFormWidgets::actSaveSessionResult)},
        {"preview", &TTest::AllowPreviewSessionReport, &TAppSettings::AllowPreviewSessionReport, action(&TFormWidgets::actPreviewSessionReport)},
        {"print", &TTest::AllowPrintSessionReport, &TAppSettings::AllowPrintSessionReport, action(&TFormWidgets::actPrintSessionReport)},
    };
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    // Each of the seven items is tried with the eight cases, and a new window is opened each time,
    // after the flags have been set.
    for (const TItem &item : items) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(item.Name) + " scope " + std::to_string(c.Scope) + " own " + std::to_string(c.Own)
                         + " global " + std::to_string(c.Global));
            for (const TItem &other : items) { // everything else on, so only this item decides
                test.*other.Own = true;
                AppSettings.*other.Global = true;
            }
            // Must follow the loop above, which switches on all items, this one included.
            test.*item.Own = c.Own;
            AppSettings.*item.Global = c.Global;
            AppSettings.edu_SystemSettingsScope = c.Scope;
            auto form = Open(test, account);
            EXPECT_EQ(item.Shown(TFormWidgets(form.get())), c.Available);
            // Unloading and mailing have no entry in the table and must stay enabled in every
            // case.
            EXPECT_TRUE(TFormWidgets(form.get()).actResultUnloadSession->isEnabled());
            EXPECT_TRUE(TFormWidgets(form.get()).actResultSendEMail->isEnabled());
            EXPECT_TRUE(TFormWidgets(form.get()).PageControl1->isTabVisible(0)) << "the session page always";
        }
    }
}

TEST_F(ShowResultTest, TheOutcomePageHiddenOpensTheSessionPage)
{
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    // At scope 0 one flag alone would keep the page, so both are switched off to hide it.
    test.ShowSessionResultOutcomePage = false;
    AppSettings.ShowSessionResultOutcomePage = false;
    auto form = Open(test, account);
    EXPECT_EQ(TFormWidgets(form.get()).PageControl1->currentWidget(), TFormWidgets(form.get()).TabSheet4);
    EXPECT_FALSE(TFormWidgets(form.get()).PageControl1->isTabVisible(TFormWidgets(form.get()).PageControl1->indexOf(TFormWidgets(form.get()).TabSheet1)));
}

TEST_F(ShowResultTest, CopyPutsTheResultTextOnTheClipboard)
{
    TDemoSession s;
    s.Take(QStringLiteral("geography"), {8});
    if (HasFatalFailure())
        return;
    auto form = Open(s.Test, s.Account);
    // Lines end in CR LF throughout, the group follows the name after a comma, and the description
    // starts on a line of its own.
    const QString expected = QStringLiteral(
        "\r\nРезультат тестирования [05.03.2024 14:07:09] \r\n\r\n"
        "Наименование теста: География России и мира\r\n"
        "Тестируемый: Иванова Анна, 9 «Б» класс\r\n"
        "Продолжительность сеанса: 1 ч 2 мин 05 сек\r\n"
        "Оценка: 4\r\n"
        "Краткая формулировка: Хорошо\r\n"
        "Подробно: \r\n"
        "Хорошее знание географии, есть отдельные ошибки.\r\n");
    EXPECT_EQ(form->GetResultText(), expected);
    // Emptied first, so text left from an earlier copy can't make the check pass.
    QGuiApplication::clipboard()->clear();
    TFormWidgets(form.get()).actCopySessionResult->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    // The description's own line breaks become CR LF too.
    TResultTextParts parts;
    // Holds one of each kind of line break. Each becomes a single CR LF, and the pair already
    // there must not be doubled; one more is added after the last line.
    parts.Description = QStringLiteral("a\nb\r\nc\rd");
    EXPECT_TRUE(ComposeResultText(parts).endsWith(QStringLiteral("a\r\nb\r\nc\r\nd\r\n")));
}

TEST_F(ShowResultTest, SaveWritesTheTextThroughTheSharedSaveDialog)
{
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    auto form = Open(test, account);
    // The path has no extension on purpose: the file read back below ends in .txt, which only the
    // dialog's default suffix can have added.
    const QString path = agent.Path(QStringLiteral("результат"));
    bool suffixed = false;
    // The handler is set up before the action is triggered, because the trigger doesn't return
    // until the modal dialog is closed. The flag it returns tells whether the dialog appeared at
    // all.
    auto ran = WhenModal("QFileDialog", [&](QWidget *w) {
        auto *dialog = static_cast<QFileDialog *>(w);
        suffixed = dialog->defaultSuffix() == QLatin1String("txt");
        ChooseFile(dialog, path);
    });
    TFormWidgets(form.get()).actSaveSessionResult->trigger();
    EXPECT_TRUE(*ran);
    EXPECT_TRUE(suffixed);
    EXPECT_EQ(ReadFileBytes(path + QStringLiteral(".txt")), form->GetResultText().toUtf8());

    // Cancelled: nothing written.
    auto cancelled = WhenModal("QFileDialog", [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    TFormWidgets(form.get()).actSaveSessionResult->trigger();
    EXPECT_TRUE(*cancelled);
    // The one file is from the first save; the cancelled dialog added none.
    EXPECT_EQ(QDir(agent.Path(QString())).entryList({QStringLiteral("*.txt")}, QDir::Files).size(), 1);
}

TEST_F(ShowResultTest, UnloadProposesTheSessionFileNameAndWritesTheFile)
{
    TScriptedClock clock;
    // The proposed name starts with the current time, not the session's start: 14:30:15 on 5 March
    // 2024 gives 240305143015, while the session began at 14:07:09.
    clock.NowValue = TDateTime::EncodeDateTime(2024, 3, 5, 14, 30, 15);
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    auto form = Open(test, account);
    const QString folder = agent.Path(QStringLiteral("Выгрузка"));
    QDir().mkpath(folder);
    QString proposed;
    auto ran = WhenModal("QFileDialog", [&](QWidget *w) {
        auto *dialog = static_cast<QFileDialog *>(w);
        // The name is read from the dialog's own input field. If the field isn't found, proposed
        // stays empty and the comparison below fails instead of the test crashing.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            proposed = name->text();
        ChooseFile(dialog, folder + QStringLiteral("/") + proposed);
    });
    TFormWidgets(form.get()).actResultUnloadSession->trigger();
    EXPECT_TRUE(*ran);
    EXPECT_EQ(proposed, QStringLiteral("240305143015_M0N1P2Q3R4S5.tsf"));
    const QByteArray bytes = ReadFileBytes(folder + QStringLiteral("/240305143015_M0N1P2Q3R4S5.tsf"));
    EXPECT_TRUE(bytes.startsWith("Quorvina Test Session Data"));
}

TEST_F(ShowResultTest, EMailReachesThePeerWithTheWindowsActionsDisabledMeanwhile)
{
    QUORVINA_MAIL_PEER(peer);
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    test.SupervisorEMail = QStringLiteral("supervisor@example.org");
    auto form = Open(test, account);
    // While the mail is in flight (the transfer lets window messages run), the window's
    // actions are off and a second send asked for is refused.
    int checks = 0;
    bool allOff = true;
    // Runs while the mail is being sent and captures local variables by reference, so it is
    // removed again as soon as the trigger returns.
    hooks.OnMessages = [&] {
        ++checks;
        for (QAction *a : form->Actions())
            allOff = allOff && !a->isEnabled();
        allOff = allOff && !TFormWidgets(form.get()).btnOK->isEnabled();
        // Two ways to ask for a second send. A disabled action ignores trigger(), while the direct
        // call goes past the action and reaches the window's own refusal.
        TFormWidgets(form.get()).actResultSendEMail->trigger();
        form->actResultSendEMailExecute();
    };
    TFormWidgets(form.get()).actResultSendEMail->trigger();
    hooks.OnMessages = nullptr;
    // allOff starts as true, so it proves something only if the handler ran at least once.
    EXPECT_GT(checks, 0);
    EXPECT_TRUE(allOff);
    for (QAction *a : form->Actions())
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    const auto mails = peer.Mails();
    ASSERT_EQ(mails.size(), 1u) << "one mail: the sends asked for meanwhile did not start";
    EXPECT_EQ(mails[0].Recipients, QStringList{QStringLiteral("supervisor@example.org")});
    ASSERT_EQ(mails[0].Attachments.size(), 1);
    const QString name = mails[0].Attachments[0].toObject().value(QStringLiteral("name")).toString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("_M0N1P2Q3R4S5.tsf")));
    // The attachment travels as base64 text; decoded, it must equal, byte for byte, the file kept
    // in the exchange folder under the same name.
    EXPECT_EQ(QByteArray::fromBase64(mails[0].Attachments[0].toObject().value(QStringLiteral("data")).toString().toLatin1()),
              ReadFileBytes(agent.Path(QStringLiteral("Data/Exchange/")) + name));
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty());
}

TEST_F(ShowResultTest, ReportActionsReachTheReport)
{
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    auto form = Open(test, account);
    // A template that doesn't exist makes each action end in a warning with the full path. Two
    // equal warnings show that both preview and print got as far as looking for the report.
    AppSettings.SessionResultReport = QStringLiteral("нет такого.frf");
    TFormWidgets(form.get()).actPreviewSessionReport->trigger();
    TFormWidgets(form.get()).actPrintSessionReport->trigger();
    const QString missing = QStringLiteral("Файл \"%1Reports/Templates/нет такого.frf\" не существует").arg(AppFolder);
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), (QStringList{missing, missing}));
}

TEST_F(ShowResultTest, ShowSessionResultWindowSendsFirstThenShowsTheWindowModally)
{
    TTest test;
    TSessionAccount account;
    SmallTest(test, account);
    // Without a test or without a session the call returns at once: nothing is recorded and no
    // window is left behind.
    ShowSessionResultWindow(nullptr, &account, QString());
    ShowSessionResultWindow(&test, nullptr, QString());
    EXPECT_TRUE(hooks.Events.empty());
    EXPECT_EQ(ShowResultForm(), nullptr);

    // Automatic sending to a server that is not there, no resend: one attempt first.
    test.AutoSendSessionDataByEMail = true;
    // With no resends a failed send is tried once, so exactly one warning is expected below.
    test.ResendEMailCount = 0;
    test.SupervisorEMail = QStringLiteral("s@example.org");
    AppSettings.EMail_SMTPServer = QStringLiteral("127.0.0.1");
    AppSettings.EMail_SMTPFromAddress = QStringLiteral("agent@example.org");
    // The port is kept in a global object, so it is saved here and put back right after the call,
    // before any check.
    const int savedPort = dmInet.SmtpPort;
    dmInet.SmtpPort = ClosedPort();
    // Starts at -1 so that a handler that never ran can't be mistaken for a count of 0.
    int warningsBefore = -1;
    bool modal = false;
    // Runs inside ShowSessionResultWindow while the window is open. It has to press OK, or the
    // modal call would not return. The warnings are counted before that, which shows that sending
    // came before the window.
    auto ran = WhenModal("QDialog", [&](QWidget *w) {
        modal = w == ShowResultForm();
        warningsBefore = hooks.Count(QStringLiteral("warning"));
        QTest::mouseClick(TFormWidgets(ShowResultForm()).btnOK, Qt::LeftButton);
    });
    ShowSessionResultWindow(&test, &account, QStringLiteral("Группа 1"));
    dmInet.SmtpPort = savedPort;
    EXPECT_TRUE(*ran);
    EXPECT_TRUE(modal);
    EXPECT_EQ(warningsBefore, 1) << "the mail routine's own warning, before the window";
    EXPECT_EQ(ShowResultForm(), nullptr);
    // The session file was written for sending and stays in the exchange folder although the send
    // failed.
    EXPECT_EQ(QDir(agent.Path(QStringLiteral("Data/Exchange"))).entryList({QStringLiteral("*.tsf")}, QDir::Files).size(), 1);
}

} // namespace
