// The answer-analysis tree as an indented dump: the labels and counts of a knowledge
// test, the chosen options of a psychological test, the reference beside the real answer
// for orderings, matchings and typed answers, synonyms with their weights, positions
// against question indices and rule branching.

#include "testmodel/QVAnswerTree.h"
#include "testmodel/QVScoring.h"
#include "testmodel/QVTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Each test fills the shared `test` with questions, writes the session's answers by hand and
// compares the tree that FillAnswerAnalysisTree builds with an expected dump or with its nodes.
// Google Test makes a new fixture object per test, so the answer list starts empty and indices
// count from 0. Answer states are set directly, so no scoring runs first, and a test can combine a
// state with an answer that does not match it.
class AnswerTreeTest : public ::testing::Test {
protected:
    TTest test;

    // Appends to the one answer list that all questions of the test share and returns the new
    // index. Equal texts are not merged: a second "Да" gets an index of its own.
    int Answer(const QString &text)
    {
        test.Answers->Add()->Text = text;
        return test.Answers->Count() - 1;
    }
    // A question over the given answers (a new answer per text).
    TQuestion &Question(std::uint8_t kind, const QString &text, const QStringList &options)
    {
        TQuestion *q = test.Questions->Add();
        q->Kind = kind;
        q->Text = text;
        QStringList list;
        for (const QString &o : options)
            list << QString::number(Answer(o));
        // AnswerList names the options by their index in the whole test, not by text. After a
        // first question with two options, a second one with three gets "2;3;4"; with no options
        // the list is an empty string.
        q->AnswerList = list.join(QLatin1Char(';'));
        return *q;
    }
    // `right` is a position among this question's own options, not an index into test.Answers. In
    // the first test below the lake question passes 1 and means "Байкал", whose index in
    // test.Answers is 6.
    TQuestion &Choice(const QString &text, const QStringList &options, int right)
    {
        TQuestion &q = Question(1, text, options);
        q.Key->KeyKind = 1;
        q.Key->AnswerIndex = right;
        return q;
    }
    // What the two values mean depends on the caller. An ordering key holds option position and
    // place, an ordering answer holds test answer and place, and a matching holds left item and
    // option.
    static void AddPair(TNVCollection<TDuplexInteger> &pairs, int v1, int v2 = -1)
    {
        TDuplexInteger *p = pairs.Add();
        p->Value1 = v1;
        p->Value2 = v2;
    }
    // Records are matched to the shown questions by the order of these calls, so a test must add
    // them in that order. The reference returned lets the caller add the choice, the typed text or
    // the pairs.
    TUserAnswer &NewAnswer(TSessionAccount &s, bool answered, TAnswerState state)
    {
        TUserAnswer *a = s.UserAnswers->Add();
        a->IsChoosen = answered;
        a->State = state;
        return *a;
    }
    QString Fill(const TSessionAccount &s, int *wrong = nullptr, int *right = nullptr)
    {
        TAnswerTree tree;
        // Neither start value can be a real count, so a count that FillAnswerAnalysisTree failed
        // to assign would come back as -7 and fail the comparison.
        int w = -7, r = -7;
        FillAnswerAnalysisTree(&test, &s, tree, w, r);
        if (wrong)
            *wrong = w;
        if (right)
            *right = r;
        return tree.Dump();
    }
};

TEST_F(AnswerTreeTest, KnowledgeTestLabelsAndCountsEachAnswerByItsState)
{
    test.SetTestKind(3);
    Choice(QStringLiteral("Столица России?"), {QStringLiteral("Москва"), QStringLiteral("Казань")}, 0);
    Choice(QStringLiteral("Самая длинная река?"), {QStringLiteral("Нил"), QStringLiteral("Волга"), QStringLiteral("Днепр")}, 0);
    Choice(QStringLiteral("Самое глубокое озеро?"), {QStringLiteral("Ладога"), QStringLiteral("Байкал")}, 1);

    TSessionAccount s;
    s.RealUsedQuestions = QStringLiteral("1;0;2"); // positions show questions 1, 0, 2
    // AnswerID is an option position too. The first shown question is the river one, with key 0
    // and choice 1, so "Нил" carries image 2 as the key and "Волга" state 1 as the wrong choice;
    // 12 stands where an option has no mark.
    NewAnswer(s, true, kAnswerWrong).AnswerID = 1;
    NewAnswer(s, true, kAnswerRight).AnswerID = 0;
    // An unanswered question still shows its key ("Байкал" has image 2) but is labelled [?] and
    // enters neither count, which is why three questions give one right and one wrong.
    NewAnswer(s, false, kAnswerUndetermined);

    int wrong = 0, right = 0;
    EXPECT_EQ(Fill(s, &wrong, &right).toStdString(),
              "1. [-] Самая длинная река? {image 1, state -1}\n"
              "  Нил {image 2, state 12}\n"
              "  Волга {image 12, state 1}\n"
              "  Днепр {image 12, state 12}\n"
              "2. [+] Столица России? {image 2, state -1}\n"
              "  Москва {image 2, state 2}\n"
              "  Казань {image 12, state 12}\n"
              "3. [?] Самое глубокое озеро? {image -1, state -1}\n"
              "  Ладога {image 12, state 12}\n"
              "  Байкал {image 2, state 12}\n");
    EXPECT_EQ(right, 1);
    EXPECT_EQ(wrong, 1);
}

TEST_F(AnswerTreeTest, RefusalIsLabelledWrongAndCountedWrong)
{
    test.SetTestKind(4);
    Choice(QStringLiteral("Вопрос"), {QStringLiteral("Да"), QStringLiteral("Нет")}, 0);
    TSessionAccount s;
    TUserAnswer &a = NewAnswer(s, false, kAnswerRefused);
    // The record is not answered, so neither option gets a choice mark, yet the question is
    // labelled [-] and counted wrong, unlike the unanswered one in the test above.
    a.IsRefused = true;
    int wrong = 0, right = 0;
    EXPECT_EQ(Fill(s, &wrong, &right).toStdString(),
              "1. [-] Вопрос {image 1, state -1}\n"
              "  Да {image 2, state 12}\n"
              "  Нет {image 12, state 12}\n");
    EXPECT_EQ(wrong, 1);
    EXPECT_EQ(right, 0);
}

TEST_F(AnswerTreeTest, PsychologicalTestMarksTheChosenOptionWithoutLabelsOrCounts)
{
    for (std::uint8_t kind : {std::uint8_t(1), std::uint8_t(2)}) {
        SCOPED_TRACE(int(kind));
        // Both passes share one fixture, so the questions and answers of kind 1 must go first.
        // Otherwise the second pass would hold four questions and its dump could not match.
        test.Questions->Clear();
        test.Answers->Clear();
        test.SetTestKind(kind);
        // No key at all: the options are listed because of the test's kind.
        Question(1, QStringLiteral("Вы любите шумные компании?"),
                 {QStringLiteral("Да"), QStringLiteral("Иногда"), QStringLiteral("Нет")});
        Question(1, QStringLiteral("Вам легко заговорить с незнакомым?"), {QStringLiteral("Да"), QStringLiteral("Нет")});
        TSessionAccount s;
        // The chosen option gets state 4, not the 2 or 1 that a right or wrong choice gets in a
        // knowledge test. No image marks a key, and both counts stay 0 although a state is set.
        NewAnswer(s, true, kAnswerRight).AnswerID = 1; // a state is no label here
        NewAnswer(s, false, kAnswerWrong).AnswerID = 0; // not answered: nothing chosen
        int wrong = -1, right = -1;
        EXPECT_EQ(Fill(s, &wrong, &right).toStdString(),
                  "1. Вы любите шумные компании? {image -1, state -1}\n"
                  "  Да {image -1, state 12}\n"
                  "  Иногда {image -1, state 4}\n"
                  "  Нет {image -1, state 12}\n"
                  "2. Вам легко заговорить с незнакомым? {image -1, state -1}\n"
                  "  Да {image -1, state 12}\n"
                  "  Нет {image -1, state 12}\n");
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(right, 0);
    }
}

TEST_F(AnswerTreeTest, SynonymsAreNumberedWithTheirWeightsInTwoDecimals)
{
    TNVLimit criterion;
    criterion.Text = QStringLiteral("Эверест");
    TKeyWordSynonym *a = criterion.Synonyms->Add();
    a->Text = QStringLiteral("Джомолунгма");
    a->Weight = 0.5;
    TKeyWordSynonym *b = criterion.Synonyms->Add();
    b->Text = QStringLiteral("Чомолунгма");
    // A whole number shows that the format is fixed: 1 is printed as 1.00, just as 0.5 is printed
    // as 0.50.
    b->Weight = 1;
    TAnswerTreeNode parent(QStringLiteral("parent"));
    const TAnswerTreeNode *node = AddSynonymNode(criterion, &parent);
    EXPECT_EQ(node->Text.toStdString(),
              "Эверест (Синонимы: 1. \"Джомолунгма\" - SAF: 0.50; 2. \"Чомолунгма\" - SAF: 1.00)");
    EXPECT_EQ(node->ImageIndex, kTreeNoIcon);
    EXPECT_EQ(node->StateIndex, kTreeNoIcon);
    ASSERT_EQ(parent.ChildCount(), 1);

    // A criterion without synonyms gives its bare text, with no empty brackets after it.
    TNVLimit plain;
    plain.Text = QStringLiteral("Волга");
    EXPECT_EQ(AddSynonymNode(plain, &parent)->Text, QStringLiteral("Волга"));
}

TEST_F(AnswerTreeTest, OneTextAnswerShowsTheReferenceAndTheAnswerByItsState)
{
    test.SetTestKind(3);
    TQuestion &q = Question(8, QStringLiteral("Высочайшая вершина мира?"), {});
    // With this key the reference is the single criterion in Key->Limit; the next test uses the
    // list Key->Limits instead.
    q.Key->KeyKind = 5;
    q.Key->Limit->Text = QStringLiteral("Эверест");
    // The weight is left unset, and the expected "SAF: 1.00" relies on a new synonym starting at
    // 1.
    q.Key->Limit->Synonyms->Add()->Text = QStringLiteral("Джомолунгма");
    TSessionAccount s;
    // The state colours the question and the branch with the real answer (image 1 for wrong),
    // while the reference branch keeps image 2.
    NewAnswer(s, true, kAnswerWrong).AnswerText = QStringLiteral("Эльбрус");
    EXPECT_EQ(Fill(s).toStdString(),
              "1. [-] Высочайшая вершина мира? {image 1, state -1}\n"
              "  Эталонное значение {image 2, state -1}\n"
              "    Эверест (Синонимы: 1. \"Джомолунгма\" - SAF: 1.00) {image 2, state -1}\n"
              "  Реальное значение {image 1, state -1}\n"
              "    Эльбрус {image 1, state -1}\n");
}

TEST_F(AnswerTreeTest, KeyWordsAndWordsInOrderListTheCriteriaAndTheTypedWords)
{
    test.SetTestKind(3);
    // Both kinds get the same criteria, so the dump shows just what the kind changes: 9 is headed
    // as a value and its criteria carry image 2, 10 is headed as a sequence and its criteria have
    // no icon.
    for (std::uint8_t kind : {std::uint8_t(9), std::uint8_t(10)}) {
        TQuestion &q = Question(kind, QStringLiteral("Вопрос %1").arg(kind), {});
        q.Key->KeyKind = 12;
        q.Key->Limits->Add()->Text = QStringLiteral("Тихий");
        q.Key->Limits->Add()->Text = QStringLiteral("Северный Ледовитый");
    }
    TSessionAccount s;
    // The typed text is split at the semicolon into two nodes and keeps the person's own letter
    // case. The unanswered second question still gets its heading for the real sequence, with
    // nothing below it.
    NewAnswer(s, true, kAnswerRight).AnswerText = QStringLiteral("Тихий океан;северный ледовитый");
    NewAnswer(s, false, kAnswerUndetermined);
    EXPECT_EQ(Fill(s).toStdString(),
              "1. [+] Вопрос 9 {image 2, state -1}\n"
              "  Эталонное значение {image 2, state -1}\n"
              "    Тихий {image 2, state -1}\n"
              "    Северный Ледовитый {image 2, state -1}\n"
              "  Реальное значение {image 2, state -1}\n"
              "    Тихий океан {image -1, state -1}\n"
              "    северный ледовитый {image -1, state -1}\n"
              "2. [?] Вопрос 10 {image -1, state -1}\n"
              "  Эталонная последовательность {image 2, state -1}\n"
              "    Тихий {image -1, state -1}\n"
              "    Северный Ледовитый {image -1, state -1}\n"
              "  Реальная последовательность {image -1, state -1}\n");
}

TEST_F(AnswerTreeTest, OrderingInTheReferenceOrderIsRightAndOneSwapIsWrong)
{
    struct TCase {
        const char *Name;
        std::vector<int> Order; // the test's answers in the order the person put them
        int RealIcon;
    };
    test.SetTestKind(3);
    TQuestion &q = Question(6, QStringLiteral("Реки по длине"), {QStringLiteral("Нил"), QStringLiteral("Волга"), QStringLiteral("Днепр")});
    q.Key->KeyKind = 2;
    // The key puts each option at its own position. This is the test's first question, so option
    // positions and test answer indices are both 0, 1, 2 here; the next test keeps the two apart.
    for (int place = 0; place < 3; ++place)
        AddPair(*q.Key->Pairs, place, place);
    const TCase cases[] = {
        {"reference order", {0, 1, 2}, kTreeRightIcon},
        {"first two swapped", {1, 0, 2}, kTreeWrongIcon},
        {"last two swapped", {0, 2, 1}, kTreeWrongIcon},
        {"a place beyond the options", {0, 1, 2, 0}, kTreeWrongIcon},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSessionAccount s;
        TUserAnswer &a = NewAnswer(s, true, 77); // a state outside 0..3 leaves the icons of the branch
        // The index in Order becomes the place: {1, 0, 2} is stored as the pairs (1,0), (0,1),
        // (2,2), so "Волга" comes first.
        for (size_t k = 0; k < c.Order.size(); ++k)
            AddPair(*a.AnswerPairs, c.Order[k], int(k));
        TAnswerTree tree;
        int wrong = 0, right = 0;
        FillAnswerAnalysisTree(&test, &s, tree, wrong, right);
        ASSERT_EQ(tree.TopLevelCount(), 1);
        const TAnswerTreeNode *node = tree.TopLevelNode(0);
        ASSERT_EQ(node->ChildCount(), 5); // three options, the reference, the real order
        const TAnswerTreeNode *reference = node->Child(3);
        const TAnswerTreeNode *real = node->Child(4);
        EXPECT_EQ(reference->Text, QStringLiteral("Эталонная последовательность"));
        EXPECT_EQ(reference->ImageIndex, kTreeRightIcon);
        ASSERT_EQ(reference->ChildCount(), 3);
        EXPECT_EQ(reference->Child(1)->Text, QStringLiteral("Волга"));
        EXPECT_EQ(real->Text, QStringLiteral("Реальная последовательность"));
        // The last case has four places for three options. All four are listed, with "Нил" twice,
        // and the extra one makes the order wrong although the first three agree with the
        // reference.
        ASSERT_EQ(real->ChildCount(), int(c.Order.size()));
        EXPECT_EQ(real->Child(0)->Text, test.Answers->Items(c.Order[0])->Text);
        EXPECT_EQ(real->ImageIndex, c.RealIcon);
        EXPECT_EQ(node->ImageIndex, c.RealIcon) << "the question takes the real order's icon";
        EXPECT_EQ(node->Text, QStringLiteral("Реки по длине")) << "no label for a state outside 0..3";
        EXPECT_EQ(wrong + right, 0);
    }
}

TEST_F(AnswerTreeTest, OrderingFollowsTheKeysPlacesAndTheAnswersPlaces)
{
    // The options listed in another order than the right one; the key gives each option
    // position its place (so scoring reads it), and so does each answer pair.
    test.SetTestKind(3);
    const int nile = Answer(QStringLiteral("Нил")), volga = Answer(QStringLiteral("Волга")),
              dnieper = Answer(QStringLiteral("Днепр"));
    TQuestion *q = test.Questions->Add();
    q->Kind = 6;
    q->Text = QStringLiteral("Реки по длине");
    // This gives "1;0;2": option position 0 is "Волга", whose test answer index is 1. Code that
    // confused positions with indices would build another order here.
    q->AnswerList = QStringLiteral("%1;%2;%3").arg(volga).arg(nile).arg(dnieper);
    q->Key->KeyKind = 3;
    // Value1 is an option position. Position 0 is "Волга" at place 1 and position 1 is "Нил" at
    // place 0, so the reference reads "Нил", "Волга", "Днепр".
    AddPair(*q->Key->Pairs, 0, 1); // Волга second
    AddPair(*q->Key->Pairs, 1, 0); // Нил first
    AddPair(*q->Key->Pairs, 2, 2);
    struct TCase {
        const char *Name;
        std::vector<std::pair<int, int>> Pairs; // test answer, place
        int Icon;
    };
    const TCase cases[] = {
        {"right, pairs by place", {{nile, 0}, {volga, 1}, {dnieper, 2}}, kTreeRightIcon},
        {"right, pairs stored out of place order", {{dnieper, 2}, {nile, 0}, {volga, 1}}, kTreeRightIcon},
        {"the list order, which is wrong", {{volga, 0}, {nile, 1}, {dnieper, 2}}, kTreeWrongIcon},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSessionAccount s;
        TUserAnswer &a = NewAnswer(s, true, 77);
        // The answer's pairs hold test answer indices, unlike the key's. The second case stores
        // (2,2), (0,0), (1,1) and is right because the places decide, not the storage order; the
        // third puts "Волга" at place 0 and is wrong.
        for (const auto &[answer, place] : c.Pairs)
            AddPair(*a.AnswerPairs, answer, place);
        TAnswerTree tree;
        int wrong = 0, right = 0;
        FillAnswerAnalysisTree(&test, &s, tree, wrong, right);
        const TAnswerTreeNode *node = tree.TopLevelNode(0);
        ASSERT_EQ(node->ChildCount(), 2); // no option nodes for a key of kind 3
        const TAnswerTreeNode *reference = node->Child(0);
        ASSERT_EQ(reference->ChildCount(), 3);
        EXPECT_EQ(reference->Child(0)->Text, QStringLiteral("Нил"));
        EXPECT_EQ(reference->Child(1)->Text, QStringLiteral("Волга"));
        EXPECT_EQ(node->Child(1)->ImageIndex, c.Icon);
        EXPECT_EQ(node->ImageIndex, c.Icon);
    }
}

TEST_F(AnswerTreeTest, MatchingListsTheKeyPerOptionAndMarksEachPairOfTheAnswer)
{
    test.SetTestKind(3);
    TQuestion &q = Question(7, QStringLiteral("Страны и столицы"),
                            {QStringLiteral("Париж"), QStringLiteral("Токио"), QStringLiteral("Каир")});
    QStringList left;
    for (const char *country : {"Франция", "Япония", "Египет", "Франция (снова)"})
        left << QString::number(Answer(QString::fromUtf8(country)));
    // The options took answer indices 0 to 2, so this is "3;4;5;6". The pairs below do not use
    // those numbers: Value1 is a position within LeftItems, from 0 to 3.
    q.LeftItems = left.join(QLatin1Char(';'));
    q.Key->KeyKind = 2;
    AddPair(*q.Key->Pairs, 0, 0); // left item, option
    AddPair(*q.Key->Pairs, 1, 1);
    AddPair(*q.Key->Pairs, 2, 2);
    AddPair(*q.Key->Pairs, 3, 0); // two left items for Paris
    TSessionAccount s;
    TUserAnswer &a = NewAnswer(s, true, kAnswerWrong);
    // The pair (0,0) is in the key and gets image 2. The next one, (1,2), joins "Япония" with
    // "Каир", which the key does not hold, and gets image 1. Each pair is judged by itself,
    // whatever the state of the whole question.
    AddPair(*a.AnswerPairs, 0, 0);
    AddPair(*a.AnswerPairs, 1, 2);
    EXPECT_EQ(Fill(s).toStdString(),
              "1. [-] Страны и столицы {image 1, state -1}\n"
              "  Париж {image 2, state 2}\n"
              "  Токио {image 2, state 2}\n"
              "  Каир {image 2, state 12}\n"
              "  Эталонное соответствие {image 2, state -1}\n"
              "    Париж - Франция, Франция (снова) {image 2, state -1}\n"
              "    Токио - Япония {image 2, state -1}\n"
              "    Каир - Египет {image 2, state -1}\n"
              "  Реальное соответствие {image 1, state -1}\n"
              "    Париж - Франция {image 2, state -1}\n"
              "    Каир - Япония {image 1, state -1}\n");
}

TEST_F(AnswerTreeTest, EssayShowsItsTextByTheState)
{
    test.SetTestKind(3);
    // An essay has no options and no key is filled in, so the typed text hangs directly under the
    // question, with no reference branch and no heading for the real answer.
    Question(11, QStringLiteral("Опишите климат"), {});
    TSessionAccount s;
    NewAnswer(s, true, kAnswerUndetermined).AnswerText = QStringLiteral("Зимой долгие морозы.");
    EXPECT_EQ(Fill(s).toStdString(),
              "1. [?] Опишите климат {image -1, state -1}\n"
              "  Зимой долгие морозы. {image -1, state -1}\n");
}

TEST_F(AnswerTreeTest, PositionsAgainstQuestionsAndRuleBranching)
{
    test.SetTestKind(3);
    for (int k = 0; k < 3; ++k)
        Choice(QStringLiteral("Q%1").arg(k), {QStringLiteral("a%1").arg(k)}, 0);
    TSessionAccount s;
    // The empty word between the two semicolons is dropped and takes no position. The word "9"
    // does take the third position although it gives no branch, so the last question is numbered
    // 4, not 3.
    s.RealUsedQuestions = QStringLiteral("2;;x;9;0");
    NewAnswer(s, true, kAnswerRight).AnswerID = 0;
    NewAnswer(s, true, kAnswerWrong).AnswerID = 0;
    // Words: "2", "x" (no number: question 0), "9" (no such question: no branch), "0";
    // the fourth position has no answer record.
    QStringList tops;
    {
        TAnswerTree tree;
        int wrong = 0, right = 0;
        FillAnswerAnalysisTree(&test, &s, tree, wrong, right);
        for (const auto &n : tree.TopLevel())
            tops << n->Text;
        EXPECT_EQ(right, 1);
        EXPECT_EQ(wrong, 1);
    }
    EXPECT_EQ(tops, (QStringList{QStringLiteral("1. [+] Q2"), QStringLiteral("2. [-] Q0"), QStringLiteral("4. [?] Q0")}));

    // Rule branching: the answer of the question's own index, numbered by it.
    test.BranchingOn = true;
    test.BranchingKind = 0;
    // Under rule branching the first word, question 1, takes the record with index 1 (wrong) and
    // the number 2; question 0 takes record 0 (right) and the number 1.
    s.RealUsedQuestions = QStringLiteral("1;0");
    tops.clear();
    TAnswerTree tree;
    int wrong = 0, right = 0;
    FillAnswerAnalysisTree(&test, &s, tree, wrong, right);
    for (const auto &n : tree.TopLevel())
        tops << n->Text;
    EXPECT_EQ(tops, (QStringList{QStringLiteral("2. [-] Q1"), QStringLiteral("1. [+] Q0")}));
    // Adaptive branching keeps positions.
    test.BranchingKind = 1;
    // The same session now pairs by position again: question 1 is shown first and takes record 0,
    // so the labels swap compared with rule branching.
    tops.clear();
    TAnswerTree adaptive;
    FillAnswerAnalysisTree(&test, &s, adaptive, wrong, right);
    for (const auto &n : adaptive.TopLevel())
        tops << n->Text;
    EXPECT_EQ(tops, (QStringList{QStringLiteral("1. [+] Q1"), QStringLiteral("2. [-] Q0")}));
}

TEST_F(AnswerTreeTest, NothingWithoutATestOrASession)
{
    TAnswerTree tree;
    // Starting from 5 shows that the counts are set to zero even when there is nothing to fill in.
    int wrong = 5, right = 5;
    TSessionAccount s;
    FillAnswerAnalysisTree(nullptr, &s, tree, wrong, right);
    FillAnswerAnalysisTree(&test, nullptr, tree, wrong, right);
    EXPECT_EQ(tree.TopLevelCount(), 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(right, 0);
}

} // namespace
