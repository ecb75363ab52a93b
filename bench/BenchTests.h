#pragma once
// A knowledge test for the benchmarks of the test-taking session, and what a person does
// on each of its questions.

#include "session/engine/UBrowserEngine.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVTest.h"

#include <memory>

namespace quorvina::bench {

inline constexpr int kTestKinds[] = {1, 5, 6, 7, 8, 9, 11};

// A test of `count` questions cycling through seven answer kinds (one choice, several
// choices, an order, a matching, one line, several lines, an essay), with five options
// (and three targets) each, every question's text a sentence or two.
inline std::unique_ptr<TTest> MakeKnowledgeTest(int count)
{
    auto test = std::make_unique<TTest>();
    test->SetTestKind(3);
    test->TestName = QStringLiteral("Проверка на скорость");
    for (int a = 0; a < 8; ++a)
        test->Answers->Add()->Text = QStringLiteral("Вариант ответа номер %1, чуть длиннее обычного").arg(a + 1);
    for (int i = 0; i < test->Answers->Count(); ++i)
        test->Answers->Items(i)->TextType = 0;
    for (int i = 0; i < count; ++i) {
        TQuestion *q = test->Questions->Add();
        q->TextType = 0;
        q->Kind = std::uint8_t(kTestKinds[i % 7]);
        q->Text = QStringLiteral("Вопрос %1. Прочитайте условие внимательно и выберите или введите ответ, который "
                                 "считаете верным; в задании может быть несколько частей.")
                      .arg(i + 1);
        q->AnswerList = QStringLiteral("0;1;2;3;4");
        q->LeftItems = QStringLiteral("5;6;7");
        switch (q->Kind) {
        case 1:
            q->Key->KeyKind = 1;
            q->Key->AnswerIndex = 1;
            break;
        case 8:
            q->Key->KeyKind = 5;
            q->Key->Limit->Text = QStringLiteral("ответ");
            break;
        case 9:
            q->Key->KeyKind = 12;
            q->Key->Limit->Text = QStringLiteral("первое");
            q->Key->Limits->Add()->Text = QStringLiteral("второе");
            break;
        default:
            break;
        }
    }
    test->TestQuestionCount = count;
    return test;
}

// What the person does on the question shown, through the classic page's handlers.
inline void AnswerShownQuestion(TTestBrowserEngine &e)
{
    switch (e.QuestionAt(e.Position())->Kind) {
    case 1:
        e.AnswerListSelectItem(1);
        e.actKeyOneExecute();
        break;
    case 5:
        e.AnswerListSelectItem(0);
        e.actKeyManyExecute();
        e.AnswerListSelectItem(3);
        e.actKeyManyExecute();
        break;
    case 6:
        e.AnswerListEndDrag(4, 0);
        break;
    case 7:
        e.AnswerListSelectItem(0);
        e.SetKeyConformity(0);
        e.AnswerListSelectItem(2);
        e.SetKeyConformity(2);
        break;
    case 8:
        e.gridFreeAnswerEdited(0, QStringLiteral("ответ"));
        break;
    case 9:
        e.gridFreeAnswerEdited(0, QStringLiteral("первое"));
        e.gridFreeAnswerEdited(1, QStringLiteral("второе"));
        break;
    default:
        e.memoEssayChange(QStringLiteral("Несколько предложений о том, что было спрошено."));
        break;
    }
}

} // namespace quorvina::bench
