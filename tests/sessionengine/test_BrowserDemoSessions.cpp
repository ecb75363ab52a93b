// The demo tests taken through the session engine as a new user takes them: each built
// demo file loaded, the session set up as the window sets it up, every question answered
// through the handlers of the classic page (marks, the order and match menus, typed lines,
// the essay), accepted, the next position shown, and the session evaluated as the session
// flow evaluates it. Each demo is held to what its texts say.

#include "foundation/NVRandom.h"
#include "foundation/UCommonFuncs.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVScoring.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/sessionengine/BrowserTestSupport.h"

#include <QFileInfo>

#include <random>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// What the person does on the classic page.
class TPerson {
public:
    explicit TPerson(TTestBrowserEngine &engine) : e_(engine) {}

    int RowOf(const QString &caption) const
    {
        for (size_t i = 0; i < e_.Rows().size(); ++i)
            if (e_.Rows()[i].Caption == caption)
                return int(i);
        ADD_FAILURE() << "no row " << caption.toStdString();
        return -1;
    }
    void Choose(const char *caption, bool byRightButton = false)
    {
        e_.AnswerListSelectItem(RowOf(QString::fromUtf8(caption)));
        if (byRightButton)
            e_.AnswerListRightClick(false);
        else
            e_.AnswerListDblClick();
    }
    void ChooseMany(std::initializer_list<const char *> captions)
    {
        for (const char *c : captions) {
            e_.AnswerListSelectItem(RowOf(QString::fromUtf8(c)));
            e_.actKeyManyExecute();
        }
    }
    // Each choice in turn taken to its place through the order menu.
    void Order(std::initializer_list<const char *> captions)
    {
        int place = 1;
        for (const char *c : captions) {
            e_.AnswerListSelectItem(RowOf(QString::fromUtf8(c)));
            e_.SetKeySequence(place++);
        }
    }
    // Each choice given its target through the match menu (targets from 1).
    void Match(std::initializer_list<std::pair<const char *, int>> pairs)
    {
        for (const auto &[choice, target] : pairs) {
            e_.AnswerListSelectItem(RowOf(QString::fromUtf8(choice)));
            const auto items = e_.MakeConformityVariants();
            ASSERT_LT(target - 1, int(items.size()));
            e_.SetKeyConformity(items[size_t(target - 1)].Tag);
        }
    }
    void Type(std::initializer_list<const char *> lines)
    {
        int row = 0;
        for (const char *line : lines)
            e_.gridFreeAnswerEdited(row++, QString::fromUtf8(line));
    }
    void Write(const char *essay) { e_.memoEssayChange(QString::fromUtf8(essay)); }
    void Submit() { e_.AcceptAnswer(); }
    void Next()
    {
        if (e_.Position() + 1 < e_.QuestionCount())
            e_.GoToQuestion(e_.Position() + 1);
    }

private:
    TTestBrowserEngine &e_;
};

class BrowserDemoSessions : public ::testing::Test {
protected:
    TSettingsGuard Settings;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockAt;

    std::unique_ptr<TSessionRun> Open(const QString &demo)
    {
        auto test = std::make_unique<TTest>();
        EXPECT_TRUE(test->LoadFromFile(DemoTestFile(demo)));
        auto run = std::make_unique<TSessionRun>(std::move(test));
        run->Person.LastName = QStringLiteral("Иванова");
        run->Person.SexID = 2;
        run->Person.Birthday = TDateTime::EncodeDateTime(1995, 4, 12, 0, 0, 0);
        return run;
    }
    bool Evaluate(TSessionRun &run)
    {
        return run.Test->Evaluate(run.E().Account().UserAnswers.get(), &run.Person, run.E().Account().RealUsedQuestions);
    }
};

// ---------------------------------------------------------------------------------------

TEST_F(BrowserDemoSessions, GeographyAsItsInstructionSays)
{
    TSeededRandom random(20250310);
    auto run = Open(QStringLiteral("geography"));
    TTestBrowserEngine &e = run->E();
    ClockAt.NowValue = TDateTime::EncodeDateTime(2025, 3, 10, 10, 0, 0);
    e.SetUp();
    TPerson person(e);

    // "десять вопросов: сначала семь заданий разных видов, затем три вопроса с выбором
    // одного ответа, взятые случайно из четырёх"; "на весь тест отводится 20 минут, на
    // сочинение о климате — 5 минут"
    ASSERT_EQ(e.QuestionCount(), 10);
    QSet<int> tasks, choices;
    for (int p = 0; p < 10; ++p)
        (p < 7 ? tasks : choices).insert(e.QuestionIndexAt(p));
    EXPECT_EQ(tasks, (QSet<int>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(choices.size(), 3);
    EXPECT_TRUE(choices.contains(10) || choices.size() == 3);
    for (int q : choices)
        EXPECT_TRUE(QSet<int>({0, 1, 2, 10}).contains(q)) << q;
    EXPECT_NEAR((e.Deadline().Value - ClockAt.NowValue.Value) * 24 * 60, 20, 1e-6);
    EXPECT_TRUE(e.Action(TBrowserAction::AnswerRefuse).Visible);
    EXPECT_TRUE(e.Action(TBrowserAction::TipsMenu).Visible);

    for (int p = 0; p < 10; ++p) {
        const int q = e.QuestionIndexAt(p);
        SCOPED_TRACE(testing::Message() << "position " << p << ", question " << q);
        EXPECT_EQ(e.Labels().QuestionNo, QStringLiteral("Вопрос №%1 из 10").arg(p + 1));
        switch (q) {
        case 0: person.Choose("Москва"); break;
        case 1: person.Choose("Волга", true); break;
        case 2: person.Choose("Верно"); break;
        case 10:
            // "Рисунок открывается кнопкой «Изображение к вопросу»"
            ASSERT_TRUE(e.Action(TBrowserAction::ShowQuestionImage).Enabled);
            e.actShowQuestionImageExecute();
            ASSERT_FALSE(run->Services.Calls.isEmpty());
            EXPECT_TRUE(run->Services.Calls.last().startsWith(QStringLiteral("image ")));
            EXPECT_TRUE(QFileInfo::exists(run->Services.Calls.last().mid(6).section(QLatin1Char(' '), 0, -2)));
            person.Choose("Глобус");
            break;
        case 3: person.ChooseMany({"Австралия", "Антарктида"}); break;
        case 4: person.Order({"Нил", "Волга", "Днепр"}); break;
        case 5: person.Match({{"Париж", 1}, {"Токио", 2}, {"Каир", 3}}); break;
        case 6: {
            // "К заданию о самой высокой вершине мира есть совет; если открыть его, за
            // ответ будет начислено на 0,25 балла меньше"
            const auto tips = e.BuildTipsMenu();
            ASSERT_EQ(tips.size(), 1u);
            EXPECT_TRUE(tips[0].Caption.endsWith(QStringLiteral("(-0.25 баллов)"))) << tips[0].Caption.toStdString();
            e.ShowTip(0);
            EXPECT_EQ(run->Services.Calls.last().left(15), QStringLiteral("representation "));
            person.Type({"Эверест"});
            break;
        }
        case 7: person.Type({"Тихий океан", "северный ледовитый"}); break;
        case 8: person.Type({"Евразия", "Африка", "Северная Америка"}); break;
        case 9:
            EXPECT_EQ(e.CurrentRecord()->TimeLimit, 300.0);
            EXPECT_EQ(e.Panel(), TAnswerPanel::Essay);
            person.Write("Зимой у нас долгие морозы, поэтому дома строят с толстыми стенами.");
            break;
        default:
            ADD_FAILURE() << "question " << q << " is not in the demo";
        }
        const qsizetype before = e.Messages().size();
        person.Submit();
        // A knowledge test shows the result of each answer; the essay waits for its expert.
        const QStringList shown = e.Messages().mid(before);
        EXPECT_EQ(shown.value(0), QStringLiteral("Ответ принят"));
        EXPECT_EQ(shown.value(1), q == 9 ? QStringLiteral("Состояние: Ответ не определен")
                                         : QStringLiteral("Состояние: Правильный ответ"));
        person.Next();
    }
    EXPECT_EQ(e.FirstUnansweredQuestion(), -1);
    EXPECT_EQ(run->Saved.size(), 10u) << "the session was stored after each answer";
    // "Сочинение (до 5 баллов) оценивает эксперт; пока он его не оценил, баллы за тест не
    // подсчитываются: результат помечен «Требуется оценка эксперта»"
    const int essay = [&] {
        for (int k = 0; k < 10; ++k)
            if (e.RecordQuestionIndex(k) == 9)
                return k;
        return -1;
    }();
    EXPECT_EQ(e.Account().NeedExpertQuestionIDs, QString::number(essay));
    ASSERT_TRUE(Evaluate(*run));
    EXPECT_EQ(run->Test->Result->ResultFormulation, kExpertRatingRequired);
    EXPECT_DOUBLE_EQ(run->Test->Result->IntermediatePoint, 0);
    EXPECT_FALSE(run->Test->Result->CertRes);

    // Rated 5 by the expert: everything right but the tip's quarter point.
    run->R(essay).ExpertPoints = 5;
    run->R(essay).State = kAnswerRight;
    ASSERT_TRUE(Evaluate(*run));
    EXPECT_DOUBLE_EQ(run->Test->Result->IntermediatePoint, 22.75);
    EXPECT_DOUBLE_EQ(run->Test->Result->MaxPossiblePoint, 23);
    EXPECT_EQ(run->Test->Result->ResultFormulation, QStringLiteral("Отлично"));
    EXPECT_TRUE(run->Test->Result->CertRes);
}

TEST_F(BrowserDemoSessions, PsychologyInRandomOrderReachesTheCombination)
{
    TSeededRandom random(7);
    auto run = Open(QStringLiteral("psychology"));
    TTestBrowserEngine &e = run->E();
    e.SetUp();
    TPerson person(e);
    // "Вопросы идут в случайном порядке"; not a knowledge test: nothing scored on the way,
    // no refusal, no tips.
    ASSERT_EQ(e.QuestionCount(), 6);
    std::vector<std::int32_t> order = e.PresentationOrder();
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_NE(e.PresentationOrder(), order) << "seed 7 does not leave the order as it was";
    EXPECT_FALSE(e.Action(TBrowserAction::AnswerRefuse).Visible);
    EXPECT_FALSE(e.Action(TBrowserAction::TipsMenu).Visible);
    const char *answers[6] = {"Да", "С друзьями или в компании", "Полностью согласен", "Нет", "Совсем не согласен",
                              "Совсем не согласен"};
    for (int p = 0; p < 6; ++p) {
        const int q = e.QuestionIndexAt(p);
        person.Choose(answers[q], p % 2 == 0);
        person.Submit();
        EXPECT_FALSE(e.Messages().last().startsWith(QStringLiteral("Состояние")));
        person.Next();
    }
    EXPECT_EQ(e.FirstUnansweredQuestion(), -1);
    ASSERT_TRUE(Evaluate(*run));
    // "В конце вы увидите уровень каждой черты и общую характеристику"
    ASSERT_EQ(run->Test->Result->SectionResults->Count(), 2);
    EXPECT_EQ(run->Test->Result->SectionResults->Items(0)->ResultFormulation, QStringLiteral("Высокий уровень"));
    EXPECT_EQ(run->Test->Result->SectionResults->Items(1)->ResultFormulation, QStringLiteral("Низкий уровень"));
    EXPECT_EQ(run->Test->Result->ResultFormulation, QStringLiteral("Уверенный в общении человек"));
}

TEST_F(BrowserDemoSessions, TheSurveyCanBeTakenToTheEnd)
{
    // The local mode: the persons of the file storage are the peers.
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
    addUser("PID-4", "Уехавший", "Паша", false);
    TFileStoragePeerSource peers;
    auto run = Open(QStringLiteral("survey"));
    TTestBrowserEngine &e = run->E();
    e.SetPeerSource(&peers);
    e.SetUp();
    TPerson person(e);
    ASSERT_EQ(e.QuestionCount(), 8);
    // Not a knowledge test: no refusal, and nothing but the pages' own controls.
    EXPECT_FALSE(e.Action(TBrowserAction::AnswerRefuse).Visible);
    for (int p = 0; p < 8; ++p) {
        const TQuestion *q = e.QuestionAt(p);
        SCOPED_TRACE(testing::Message() << "position " << p << ", kind " << int(q->Kind));
        switch (q->Kind) {
        case 9:
            person.Type({"Походы", "Костёр", "Футбол"});
            person.Submit();
            break;
        case 8:
            person.Type({"Больше походов"});
            person.Submit();
            break;
        case 14:
            // "Рисунок открывается кнопкой «Изображение к вопросу»"
            ASSERT_TRUE(e.Action(TBrowserAction::ShowQuestionImage).Enabled);
            e.actShowQuestionImageExecute();
            EXPECT_TRUE(run->Services.Calls.last().contains(QStringLiteral("survey.files/")));
            e.AcceptWithoutData();
            break;
        case 15:
            // "Прослушайте сигнал ... (кнопка «Аудио к вопросу»)"
            ASSERT_TRUE(e.Action(TBrowserAction::ShowQuestionAudio).Enabled);
            e.actShowQuestionAudioExecute();
            EXPECT_TRUE(run->Services.Calls.last().startsWith(QStringLiteral("audio ")));
            e.AcceptWithoutData();
            break;
        case 17:
            // "щелчок правой кнопкой мыши по строке — положительный выбор; тот же щелчок с
            // нажатой клавишей Ctrl — отрицательный выбор"
            EXPECT_EQ(RowCaptions(e), (QStringList{QStringLiteral("1. Орлов Дима, 2010 г.р."),
                                                   QStringLiteral("2. Зайцева Оля, 2010 г.р.")}));
            e.AnswerListSelectItem(0);
            e.AnswerListRightClick(false);
            e.AnswerListSelectItem(1);
            e.AnswerListRightClick(true);
            person.Submit();
            break;
        default:
            // Pages without an answer form: "нажмите «Следующий вопрос»" accepts them with
            // nothing to store.
            person.Submit();
            EXPECT_FALSE(e.CurrentRecord()->IsChoosen) << "being shown or submitted is not an answer";
            e.AcceptWithoutData();
            break;
        }
        EXPECT_TRUE(e.CurrentRecord()->IsChoosen);
        person.Next();
    }
    EXPECT_EQ(e.FirstUnansweredQuestion(), -1) << "the survey can be completed";
    EXPECT_EQ(run->R(1).AnswerText, QStringLiteral("Походы;Костёр;Футбол"));
    EXPECT_EQ(run->R(2).AnswerText, QStringLiteral("Больше походов"));
    const auto &marks = *run->R(6).AnswerPairs;
    ASSERT_EQ(marks.Count(), 2);
    EXPECT_EQ(marks.Items(0)->Value1, 1); // Орлов, first in the storage
    EXPECT_EQ(marks.Items(1)->Value2, 3); // Зайцева, third
    EXPECT_EQ(e.Account().NeedExpertQuestionIDs, QString()) << "the drawing stored no text";
    ASSERT_TRUE(Evaluate(*run));
    EXPECT_TRUE(run->Test->Result->IsResultDetermined);
    EXPECT_EQ(run->Test->Result->ResultFormulation, QString());
    FileDataStorage.Clear();
}

} // namespace
