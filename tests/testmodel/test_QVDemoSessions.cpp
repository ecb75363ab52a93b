// The demo tests as a new user takes them: each built demo file is loaded, its questions
// selected as the test-taking window selects them, every answer record filled as the
// window stores it, scored as the window scores it and the session evaluated, and the
// result texts checked word for word. Each demo's instruction is held to what the session
// does (the order of the questions, the tip, the marks).

#include "foundation/UPeople.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVScoring.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestJson.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// ---------------------------------------------------------------------------------------
// The one place that calls selection, scoring and evaluation, as the test-taking window
// and the session flow call them.

struct TSessionCalls {
    static QString Select(const TTest &test)
    {
        QString order;
        test.SelectQuestions(QString(), 0.0, order);
        return order;
    }
    static TAnswerScore Score(TTest &test, const TQuestion &question, const TUserAnswer &answer)
    {
        TAnswerScore score;
        test.ScoreAnswer(&question, &EffectiveScoreSystem(test.ScoreSystem.get()), score.State, score.Maximum, score.Points, &answer);
        return score;
    }
    static bool Evaluate(TTest &test, TNVCollection<TUserAnswer> &answers, const TUser &person, const QString &order)
    {
        return test.Evaluate(&answers, &person, order);
    }
};

// ---------------------------------------------------------------------------------------

QString DemoFile(const QString &name) { return QDir(QStringLiteral(QUORVINA_DEMO_TESTS_DIR)).filePath(name + QStringLiteral(".test")); }

// How the person answers one question (by its index in the test); false leaves the record
// unanswered (the window never marks kinds 12 to 16 answered).
using TScript = std::function<bool(int question, TUserAnswer &answer)>;

void AddPair(TUserAnswer &a, int v1, int v2 = -1)
{
    TDuplexInteger *p = a.AnswerPairs->Add();
    p->Value1 = v1;
    p->Value2 = v2;
}

struct TSession {
    TTest Test;
    TUser Person;
    QString Order;                           // RealUsedQuestions
    TNVCollection<TUserAnswer> Answers;      // one record per position of the order
    std::vector<int> Questions;              // the question of each record
    std::vector<TAnswerScore> Scores;        // what the window showed after each answer
    bool Evaluated = false;

    explicit TSession(const QString &demo)
    {
        TUiHooksRecorder hooks;
        const bool loaded = Test.LoadFromFile(DemoFile(demo));
        EXPECT_TRUE(loaded) << DemoFile(demo).toStdString();
        Person.LastName = QStringLiteral("Иванова");
        Person.FirstName = QStringLiteral("Анна");
        Person.SexID = 2;
        Person.Birthday = TDateTime::EncodeDateTime(1995, 4, 12, 0, 0, 0, 0);
        EXPECT_TRUE(Test.CheckUserRestrictions(&Person));
        EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
    }

    // Set-up as the window does it: the order, then one record per position.
    void Start()
    {
        Order = TSessionCalls::Select(Test);
        const QStringList words = IndexListWords(Order);
        const int count = words.isEmpty() ? Test.Questions->Count() : int(words.size());
        for (int k = 0; k < count; ++k) {
            const int q = words.isEmpty() ? k : words.at(k).toInt();
            Questions.push_back(q);
            TUserAnswer *a = Answers.Add();
            a->QuestionType = Test.Questions->Items(q)->Kind;
            a->TimeLimit = a->TimeLeft = Test.Questions->Items(q)->HasTimeLimit ? Test.Questions->Items(q)->TimeLimit : -1.0;
        }
    }

    // Every record answered by the script; scored after acceptance in a knowledge test,
    // where the window shows the result of each answer.
    void Answer(const TScript &script, bool scoredOnAcceptance)
    {
        for (int k = 0; k < Answers.Count(); ++k) {
            TUserAnswer &a = *Answers.Items(k);
            a.IsChoosen = script(Questions[size_t(k)], a);
            if (scoredOnAcceptance)
                Scores.push_back(TSessionCalls::Score(Test, *Test.Questions->Items(Questions[size_t(k)]), a));
        }
    }

    void Finish() { Evaluated = TSessionCalls::Evaluate(Test, Answers, Person, Order); }

    const TTestResult &Result() const { return *Test.Result; }
    QString Description() const { return Result().ResultDescription->Text; }

    // The result as the result window's outcome page gives it, for the record.
    void Print(const char *title) const
    {
        std::cout << "---- " << title << "\n"
                  << "order: " << Order.toStdString() << "\n"
                  << "points: " << Result().IntermediatePoint << " of " << Result().MaxPossiblePoint
                  << ", estimation " << Result().ResultEstimation << ", passed " << Result().CertRes << "\n"
                  << "formulation: " << Result().ResultFormulation.toStdString() << "\n"
                  << "description: " << QString(Description()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString()
                  << "\n";
    }
};

// ---------------------------------------------------------------------------------------
// Geography: a knowledge test with its own score system (values per answer kind), seven
// tasks always asked, three of four choice questions drawn, marks by share of the maximum.

// The right answer to every question; `wrong` answers that question wrongly, `tipped`
// opens the tip of that question, the essay is rated `essayPoints` (-10000: not yet).
TScript GeographyScript(int wrong = -1, int tipped = -1, double essayPoints = 5)
{
    return [=](int q, TUserAnswer &a) {
        if (q == tipped)
            a.UsedTips = QStringLiteral("0");
        switch (q) {
        case 0: // capital: Москва
        case 1: // the river into the Caspian: Волга
        case 2: // Байкал is the deepest lake: Верно
        case 10: // the picture: Глобус
            a.AnswerID = q == wrong ? 1 : 0;
            break;
        case 3: // wholly in the southern hemisphere: Австралия, Антарктида
            AddPair(a, 2);
            AddPair(a, q == wrong ? 1 : 3);
            break;
        case 4: // by length: Нил, Волга, Днепр (pairs: the test's answer, its place)
            AddPair(a, 14, q == wrong ? 1 : 0);
            AddPair(a, 15, q == wrong ? 0 : 1);
            AddPair(a, 16, 2);
            break;
        case 5: // Франция-Париж, Япония-Токио, Египет-Каир
            AddPair(a, 0, 0);
            AddPair(a, 1, q == wrong ? 1 : 2);
            AddPair(a, 2, q == wrong ? 2 : 1);
            break;
        case 6:
            a.AnswerText = q == wrong ? QStringLiteral("Эльбрус") : QStringLiteral("Эверест");
            break;
        case 7: // any order, any letter case, with or without the word "океан"
            a.AnswerText = q == wrong ? QStringLiteral("Тихий;Индийский") : QStringLiteral("Тихий океан;северный ледовитый");
            break;
        case 8:
            a.AnswerText = q == wrong ? QStringLiteral("Африка;Евразия;Северная Америка") : QStringLiteral("Евразия;Африка;Северная Америка");
            break;
        case 9:
            a.AnswerText = QStringLiteral("Зимой у нас долгие морозы, поэтому дома строят с толстыми стенами.");
            a.ExpertPoints = essayPoints;
            a.State = essayPoints == kNotRatedByExpert ? kAnswerUndetermined : kAnswerRight;
            break;
        default:
            ADD_FAILURE() << "question " << q << " is not in the demo";
        }
        return true;
    };
}

class GeographyDemo : public ::testing::Test {
protected:
    // The draw takes the 1st, 2nd and 4th of the choice questions 0;1;2;10.
    TScriptedRandom random;
    void SetUp() override { random.Ints = {0, 1, 3}; }
};

TEST_F(GeographyDemo, InstructionIsTrueToTheSession)
{
    TSession s(QStringLiteral("geography"));
    s.Start();
    // "десять вопросов: сначала семь заданий разных видов, затем три вопроса с выбором
    // одного ответа, взятые случайно из четырёх"
    EXPECT_EQ(s.Order, QStringLiteral("3;4;5;6;7;8;9;0;1;10"));
    EXPECT_EQ(s.Test.TestQuestionCount, 10);
    EXPECT_EQ(random.Ranges, (std::vector<std::int32_t>{4, 4, 4}));
    QSet<int> taskKinds;
    for (int k = 0; k < 7; ++k)
        taskKinds.insert(s.Test.Questions->Items(s.Questions[size_t(k)])->Kind);
    EXPECT_EQ(taskKinds, (QSet<int>{5, 6, 7, 8, 9, 10, 11}));
    for (int q : {0, 1, 2, 10}) {
        const TQuestion &choice = *s.Test.Questions->Items(q);
        EXPECT_TRUE(choice.Kind == 1 || choice.Kind == 4) << q;
        EXPECT_EQ(choice.Key->KeyKind, 1) << q;
    }
    // "на весь тест отводится 20 минут, на сочинение о климате — 5 минут"
    EXPECT_TRUE(s.Test.HasTimeLimit);
    EXPECT_EQ(s.Test.TimeLimit.MillisecondOfDay(), 20 * 60 * 1000);
    EXPECT_EQ(s.Test.Questions->Items(9)->Kind, 11);
    EXPECT_TRUE(s.Test.Questions->Items(9)->HasTimeLimit);
    EXPECT_EQ(s.Test.Questions->Items(9)->TimeLimit, 300);
    // "к заданию о самой высокой вершине мира есть совет": the only tip, on a scored
    // question that every session asks; opening it costs 0.25 points
    for (int q = 0; q < s.Test.Questions->Count(); ++q)
        EXPECT_EQ(s.Test.Questions->Items(q)->Tips->Count(), q == 6 ? 1 : 0) << q;
    EXPECT_TRUE(s.Order.split(QLatin1Char(';')).contains(QStringLiteral("6")));
    const TPredeterminedAnalyse &ss = EffectiveScoreSystem(s.Test.ScoreSystem.get());
    EXPECT_DOUBLE_EQ(s.Test.Questions->Items(6)->Tips->Items(0)->Cost * ss.pa_TipUsingPoints, -0.25);
    EXPECT_TRUE(s.Test.TipsEnabled);
    // "«отлично» за 85 % баллов и больше, «хорошо» — за 70 %, «удовлетворительно» — за 50 %",
    // best first, and a last outcome for every other result
    std::vector<double> shares;
    for (int i = 0; i < ss.pa_AnalyseItems.Count(); ++i)
        shares.push_back(ss.pa_AnalyseItems.Items(i)->PresCoeff);
    EXPECT_EQ(shares, (std::vector<double>{0.85, 0.7, 0.5, 0}));
    EXPECT_FALSE(ss.pa_UsePercentRating);
}

TEST_F(GeographyDemo, AllRightGetsTheTopMark)
{
    TSession s(QStringLiteral("geography"));
    s.Start();
    s.Answer(GeographyScript(), true);
    double maximum = 0;
    for (size_t k = 0; k < s.Scores.size(); ++k) {
        EXPECT_EQ(s.Scores[k].State, kAnswerRight) << "question " << s.Questions[k];
        EXPECT_DOUBLE_EQ(s.Scores[k].Points, s.Scores[k].Maximum) << "question " << s.Questions[k];
        maximum += s.Scores[k].Maximum;
    }
    EXPECT_DOUBLE_EQ(maximum, 23);
    s.Finish();
    s.Print("geography, all right");
    ASSERT_TRUE(s.Evaluated);
    EXPECT_DOUBLE_EQ(s.Result().IntermediatePoint, 23);
    EXPECT_DOUBLE_EQ(s.Result().MaxPossiblePoint, 23);
    EXPECT_TRUE(s.Result().CertRes);
    EXPECT_DOUBLE_EQ(s.Result().ResultEstimation, 5);
    EXPECT_EQ(s.Result().ResultFormulation, QStringLiteral("Отлично"));
    EXPECT_EQ(s.Description(), QStringLiteral("Вы уверенно ориентируетесь в географии России и мира."));
    EXPECT_TRUE(s.Result().IsResultSignificant);
}

TEST_F(GeographyDemo, OneWrongAnswerAndTheTipStillGetAResult)
{
    TSession s(QStringLiteral("geography"));
    s.Start();
    s.Answer(GeographyScript(/*wrong*/ 8, /*tipped*/ 6), true);
    for (size_t k = 0; k < s.Scores.size(); ++k) {
        const int q = s.Questions[k];
        if (q == 8) {
            EXPECT_EQ(s.Scores[k].State, kAnswerWrong);
            EXPECT_DOUBLE_EQ(s.Scores[k].Points, 0); // a wrong answer costs nothing
            EXPECT_DOUBLE_EQ(s.Scores[k].Maximum, 6);
        } else if (q == 6) {
            EXPECT_EQ(s.Scores[k].State, kAnswerRight);
            EXPECT_DOUBLE_EQ(s.Scores[k].Points, 0.75); // 0.25 less for the tip
        } else {
            EXPECT_EQ(s.Scores[k].State, kAnswerRight) << "question " << q;
        }
    }
    s.Finish();
    s.Print("geography, one wrong answer and the tip");
    ASSERT_TRUE(s.Evaluated);
    EXPECT_DOUBLE_EQ(s.Result().IntermediatePoint, 16.75);
    EXPECT_DOUBLE_EQ(s.Result().MaxPossiblePoint, 23);
    EXPECT_TRUE(s.Result().CertRes);
    EXPECT_DOUBLE_EQ(s.Result().ResultEstimation, 4);
    EXPECT_EQ(s.Result().ResultFormulation, QStringLiteral("Хорошо"));
    EXPECT_EQ(s.Description(), QStringLiteral("Хорошее знание географии, есть отдельные ошибки."));
}

TEST_F(GeographyDemo, TheTwoOceansAreAnswerableAsWorded)
{
    TSession s(QStringLiteral("geography"));
    const TQuestion &q = *s.Test.Questions->Items(7);
    EXPECT_TRUE(q.Text.startsWith(QStringLiteral("Назовите два океана"))) << q.Text.toStdString();
    EXPECT_EQ(q.Key->Limits->Count(), 2);
    struct {
        const char *Typed;
        TAnswerState State;
        double Points;
    } const cases[] = {
        {"Северный Ледовитый;Тихий", kAnswerRight, 2},
        {"тихий океан;СЕВЕРНЫЙ ЛЕДОВИТЫЙ ОКЕАН", kAnswerRight, 2},
        {"Тихий;Атлантический", kAnswerWrong, 1},
        {"Тихий", kAnswerWrong, 1},
    };
    for (const auto &c : cases) {
        TUserAnswer a;
        a.QuestionType = q.Kind;
        a.IsChoosen = true;
        a.AnswerText = QString::fromUtf8(c.Typed);
        const TAnswerScore r = TSessionCalls::Score(s.Test, q, a);
        EXPECT_EQ(r.State, c.State) << c.Typed;
        EXPECT_DOUBLE_EQ(r.Points, c.Points) << c.Typed;
        EXPECT_DOUBLE_EQ(r.Maximum, 2) << c.Typed;
    }
}

TEST_F(GeographyDemo, UnratedEssayWaitsForTheExpert)
{
    TSession s(QStringLiteral("geography"));
    s.Start();
    s.Answer(GeographyScript(-1, -1, kNotRatedByExpert), true);
    s.Finish();
    s.Print("geography, essay not yet rated");
    ASSERT_TRUE(s.Evaluated);
    EXPECT_DOUBLE_EQ(s.Result().IntermediatePoint, 0);
    EXPECT_DOUBLE_EQ(s.Result().MaxPossiblePoint, 23);
    EXPECT_FALSE(s.Result().CertRes);
    EXPECT_EQ(s.Result().ResultFormulation, kExpertRatingRequired);
    EXPECT_EQ(s.Description(), QStringLiteral("Набрано меньше половины возможных баллов."));
}

// ---------------------------------------------------------------------------------------
// Psychology: two scales scored by weighted keys, then the final analyses (a combination
// first, the sum of both scales for every other profile) and the profile of all scales.

// Answers by question: the option position chosen for questions 0 to 5.
TScript PsychologyScript(std::array<int, 6> options)
{
    return [=](int q, TUserAnswer &a) {
        a.AnswerID = options.at(size_t(q));
        return true;
    };
}

const QString kSep = QStringLiteral(" \r\n \r\n");

TEST(PsychologyDemo, InstructionIsTrueToTheSession)
{
    TSession s(QStringLiteral("psychology"));
    s.Start();
    // every question is asked; the window presents them shuffled
    EXPECT_EQ(s.Order, QString());
    EXPECT_EQ(s.Answers.Count(), 6);
    EXPECT_TRUE(s.Test.ShuffleQuestions);
    EXPECT_EQ(s.Test.TestQuestionCount, 6);
    // the result names each scale and gives the overall characteristic
    EXPECT_EQ(s.Test.ProfileMode, 6);
    EXPECT_EQ(s.Test.FinalAnalyses->Count(), 2);
    EXPECT_EQ(s.Test.FinalAnalyses->Items(0)->FinalKind, 1);
}

TEST(PsychologyDemo, SociableAndCalmReachesTheCombination)
{
    TSession s(QStringLiteral("psychology"));
    s.Start();
    // sociable: Да, С друзьями, Полностью согласен; calm: Нет, Совсем не согласен twice
    s.Answer(PsychologyScript({0, 0, 4, 2, 0, 0}), false);
    s.Finish();
    s.Print("psychology, sociable and calm");
    ASSERT_TRUE(s.Evaluated);
    ASSERT_EQ(s.Result().SectionResults->Count(), 2);
    EXPECT_EQ(s.Result().SectionResults->Items(0)->SectionName, QStringLiteral("Общительность"));
    EXPECT_EQ(s.Result().SectionResults->Items(0)->ResultFormulation, QStringLiteral("Высокий уровень"));
    EXPECT_EQ(s.Result().SectionResults->Items(1)->SectionName, QStringLiteral("Тревожность"));
    EXPECT_EQ(s.Result().SectionResults->Items(1)->ResultFormulation, QStringLiteral("Низкий уровень"));
    EXPECT_EQ(s.Result().ResultFormulation, QStringLiteral("Уверенный в общении человек"));
    EXPECT_DOUBLE_EQ(s.Result().IntermediatePoint, 2); // both ranges of the combination met
    EXPECT_DOUBLE_EQ(s.Result().MaxPossiblePoint, 2);
    EXPECT_DOUBLE_EQ(s.Result().ResultEstimation, 1);
    EXPECT_TRUE(s.Result().IsResultSignificant);
    EXPECT_EQ(s.Description(),
              QStringLiteral("Высокая общительность при низкой тревожности.") + kSep + kProfileOverallTitle
                  + QStringLiteral(" Общительность:\r\n Высокий уровень, 100% (7 из 7)\r\n"
                                   " Вы легко заводите знакомства и любите бывать среди людей.")
                  + kSep
                  + QStringLiteral(" Тревожность:\r\n Низкий уровень, 0% (0 из 8)\r\n"
                                   " Вы обычно спокойны и редко тревожитесь по пустякам."));
}

TEST(PsychologyDemo, OneAnswerAwayFallsBackToTheSumOfBothScales)
{
    TSession s(QStringLiteral("psychology"));
    s.Start();
    // as above, but "Нет" to the first question: sociability 5, a middle level
    s.Answer(PsychologyScript({2, 0, 4, 2, 0, 0}), false);
    s.Finish();
    s.Print("psychology, one answer away from the combination");
    ASSERT_TRUE(s.Evaluated);
    EXPECT_EQ(s.Result().ResultFormulation, QStringLiteral("Общительность и тревожность в обычных пределах"));
    EXPECT_DOUBLE_EQ(s.Result().IntermediatePoint, 5);
    EXPECT_DOUBLE_EQ(s.Result().MaxPossiblePoint, 15);
    EXPECT_DOUBLE_EQ(s.Result().ResultEstimation, 5);
    EXPECT_EQ(s.Description(),
              QStringLiteral("Ни одно сочетание черт не выделяется; итоговый балл — сумма баллов по обеим шкалам.") + kSep
                  + kProfileOverallTitle
                  + QStringLiteral(" Общительность:\r\n Средний уровень, 71.4% (5 из 7)\r\n"
                                   " Вы общаетесь охотно, но цените и время наедине с собой.")
                  + kSep
                  + QStringLiteral(" Тревожность:\r\n Низкий уровень, 0% (0 из 8)\r\n"
                                   " Вы обычно спокойны и редко тревожитесь по пустякам."));
}

// ---------------------------------------------------------------------------------------
// Survey: a sociometric test (the kind whose set-up loads the peer rows); nothing is
// scored or evaluated.

TEST(SurveyDemo, IsASociometricTestWithoutEvaluation)
{
    TSession s(QStringLiteral("survey"));
    EXPECT_EQ(s.Test.TestKind, 6);
    EXPECT_EQ(s.Test.AnalysisKind, 4);
    EXPECT_FALSE(s.Test.BackActionDisabled); // it would do nothing in this kind
    EXPECT_TRUE(s.Test.BackDisabledList.isEmpty());
    s.Start();
    EXPECT_EQ(s.Order, QString()); // "по порядку": every question in the test's order
    EXPECT_EQ(s.Answers.Count(), s.Test.TestQuestionCount);
    std::vector<int> kinds;
    for (int k = 0; k < s.Answers.Count(); ++k)
        kinds.push_back(s.Answers.Items(k)->QuestionType);
    EXPECT_EQ(kinds, (std::vector<int>{13, 9, 8, 12, 14, 15, 17, 16}));
    // No choice question empties the peer list before the peer question.
    for (int k = 0; k < 6; ++k)
        EXPECT_FALSE(kinds[size_t(k)] <= 7) << k;

    // The window stores typed lines and the peer marks; pages without an answer form stay
    // unanswered; a sociometric test scores nothing on acceptance.
    s.Answer(
        [](int q, TUserAnswer &a) {
            switch (a.QuestionType) {
            case 9:
                a.AnswerText = QStringLiteral("Походы;Костёр;Футбол");
                return true;
            case 8:
                a.AnswerText = QStringLiteral("Больше походов");
                return true;
            case 17:
                AddPair(a, 7);     // a positive mark for user 7
                AddPair(a, -1, 9); // a negative one for user 9
                return true;
            default:
                return false;
            }
        },
        false);
    s.Finish();
    s.Print("survey");
    ASSERT_TRUE(s.Evaluated);
    EXPECT_TRUE(s.Result().IsResultDetermined);
    EXPECT_EQ(s.Result().ResultFormulation, QString());
    EXPECT_EQ(s.Description(), QString());
    EXPECT_DOUBLE_EQ(s.Result().IntermediatePoint, 0);
    EXPECT_DOUBLE_EQ(s.Result().MaxPossiblePoint, 0);
}

} // namespace
