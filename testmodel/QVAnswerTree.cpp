/*
 * Turns a finished session into a tree of judged answers and counts the right and wrong ones.
 * FillAnswerAnalysisTree resets the counts, pairs each session position with a question and an
 * answer record, and hands them to AddQuestionNodes. That function creates the branch and fills it
 * in a fixed order: option nodes, then reference and real answer, then the label. The helpers may
 * set the branch icon on the way, and the label step replaces it for judged tests, so it has to
 * run last. The nodes own their children, and the raw pointers passed around only borrow them.
 */
#include "testmodel/QVAnswerTree.h"

#include "foundation/UCommonFuncs.h"
#include "testmodel/QVScoring.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"

#include <algorithm>

namespace quorvina {

// The returned pointer stays valid while more children are added: a growing vector moves the
// unique_ptrs, not the nodes they own. It dies with this node.
TAnswerTreeNode *TAnswerTreeNode::AddChild(const QString &text)
{
    children_.push_back(std::make_unique<TAnswerTreeNode>(text, this));
    return children_.back().get();
}

TAnswerTreeNode *TAnswerTree::AddTopLevel(const QString &text)
{
    roots_.push_back(std::make_unique<TAnswerTreeNode>(text));
    return roots_.back().get();
}

namespace {

void DumpNode(const TAnswerTreeNode &node, int level, QString &out)
{
    // Both arg calls bind to the literal alone, so a "%1" inside the node's text is printed as it
    // stands.
    out += QString(level * 2, QLatin1Char(' ')) + node.Text
           + QStringLiteral(" {image %1, state %2}\n").arg(node.ImageIndex).arg(node.StateIndex);
    for (const auto &child : node.Children())
        DumpNode(*child, level + 1, out);
}

// A kind outside 1 to 4 satisfies neither of these two tests, and AddOptionNodes then leaves its
// option nodes without icons.
bool IsPsychologicalKind(TTestKind kind) { return kind == 1 || kind == 2; }
bool IsKnowledgeKind(TTestKind kind) { return kind == 3 || kind == 4; }

// A refused answer shares the wrong icon, and an undetermined one falls to the default and gets no
// icon.
int IconOfState(TAnswerState state)
{
    switch (state) {
    case kAnswerRefused:
    case kAnswerWrong:
        return kTreeWrongIcon;
    case kAnswerRight:
        return kTreeRightIcon;
    default:
        return kTreeNoIcon;
    }
}

// The texts of the test's answers an index list names ("" for a word naming none).
QStringList AnswerTexts(const TTest &test, const QString &list)
{
    QStringList texts;
    for (const QString &word : IndexListWords(list)) {
        const std::optional<std::int32_t> index = IndexWordNumber(word);
        // An unusable word still adds an entry. Dropping it would shift the later texts, and the
        // option positions used by keys and answers would point at the wrong option.
        const bool valid = index && *index >= 0 && *index < test.Answers->Count();
        texts.append(valid ? test.Answers->Items(*index)->Text : QString());
    }
    return texts;
}

QString AnswerText(const TTest &test, std::int32_t index)
{
    return index >= 0 && index < test.Answers->Count() ? test.Answers->Items(index)->Text : QString();
}

// A null collection counts as one without pairs, so callers can pass the pointer of a key or an
// answer unchecked.
bool HasPairWithValue1(const TNVCollection<TDuplexInteger> *pairs, std::int32_t value)
{
    if (!pairs)
        return false;
    for (int k = 0; k < pairs->Count(); ++k)
        if (pairs->Items(k)->Value1 == value)
            return true;
    return false;
}

bool HasPair(const TNVCollection<TDuplexInteger> *pairs, std::int32_t value1, std::int32_t value2)
{
    if (!pairs)
        return false;
    for (int k = 0; k < pairs->Count(); ++k)
        if (pairs->Items(k)->Value1 == value1 && pairs->Items(k)->Value2 == value2)
            return true;
    return false;
}

int PairCount(const TNVCollection<TDuplexInteger> *pairs) { return pairs ? pairs->Count() : 0; }

// The option nodes of a choice question with the key's and the person's marks.
void AddOptionNodes(const TTest &test, const TQuestion &q, const TUserAnswer &answer, TAnswerTreeNode *questionNode)
{
    const QStringList options = AnswerTexts(test, q.AnswerList);
    std::vector<TAnswerTreeNode *> nodes;
    for (const QString &text : options)
        nodes.push_back(questionNode->AddChild(text));
    // The key's view goes into the image and the person's choice into the state icon. The loop
    // counts from 1 while AnswerIndex, AnswerID and Value1 count from 0, hence the i - 1
    // throughout.
    const TNVKey &key = *q.Key;
    for (int i = 1; i <= int(nodes.size()); ++i) {
        TAnswerTreeNode *node = nodes[size_t(i - 1)];
        if (IsPsychologicalKind(test.TestKind)) {
            // With AnswerID 2 the third option gets state 4 and the others 12. The image stays at
            // no icon, as there is no right option to show.
            node->StateIndex = answer.IsChoosen && answer.AnswerID == i - 1 ? kTreeChosenOptionIcon : kTreePlainOptionIcon;
        } else if (IsKnowledgeKind(test.TestKind) && key.KeyKind == 1) {
            // The image has to be set first because the state is derived from it. With key 1 and
            // choice 2, the second option gets image 2 and state 12, the third gets image 12 and
            // state 1, and the question gets icon 1.
            node->SetIcon(key.AnswerIndex == i - 1 ? kTreeRightIcon : kTreePlainOptionIcon);
            if (answer.IsChoosen && answer.AnswerID == i - 1) {
                node->StateIndex = node->ImageIndex == kTreeRightIcon ? kTreeRightIcon : kTreeWrongIcon;
                questionNode->SetIcon(node->StateIndex);
            } else {
                node->StateIndex = kTreePlainOptionIcon;
            }
        } else if (IsKnowledgeKind(test.TestKind) && key.KeyKind == 2) {
            node->SetIcon(HasPairWithValue1(key.Pairs.get(), i - 1) ? kTreeRightIcon : kTreePlainOptionIcon);
            if (answer.IsChoosen && HasPairWithValue1(answer.AnswerPairs.get(), i - 1)) {
                node->StateIndex = node->ImageIndex == kTreeRightIcon ? kTreeRightIcon : kTreeWrongIcon;
                // Only a wrong choice touches the question's icon, so a right option later in the
                // list cannot hide an earlier mistake.
                if (node->StateIndex == kTreeWrongIcon)
                    questionNode->SetIcon(kTreeWrongIcon);
            } else {
                node->StateIndex = kTreePlainOptionIcon;
            }
        }
    }
}

// The options in the order the key puts them: by the place (Value2) the key gives each
// option position (Value1), when it places every option once; else in list order.
QStringList ReferenceSequence(const QStringList &options, const TNVCollection<TDuplexInteger> *keyPairs)
{
    const int n = int(options.size());
    // The count check and the two flag arrays work together: n pairs with distinct options and
    // distinct places, all within 0 to n - 1, must fill every place. For options A, B, C and pairs
    // (0,2), (1,0), (2,1) the result is B, C, A. At the first repeat or out-of-range value the
    // partly filled list is dropped for the plain one.
    if (PairCount(keyPairs) != n)
        return options;
    QStringList placed(n);
    std::vector<bool> used(size_t(n), false), filled(size_t(n), false);
    for (int k = 0; k < n; ++k) {
        const TDuplexInteger &p = *keyPairs->Items(k);
        if (p.Value1 < 0 || p.Value1 >= n || p.Value2 < 0 || p.Value2 >= n || used[size_t(p.Value1)]
            || filled[size_t(p.Value2)])
            return options;
        used[size_t(p.Value1)] = filled[size_t(p.Value2)] = true;
        placed[p.Value2] = options[p.Value1];
    }
    return placed;
}

void AddOrderingNodes(const TTest &test, const TQuestion &q, const TUserAnswer &answer, TAnswerTreeNode *questionNode)
{
    const QStringList options = AnswerTexts(test, q.AnswerList);
    if (options.isEmpty())
        return;
    TAnswerTreeNode *reference = questionNode->AddChild(QStringLiteral("Эталонная последовательность"));
    reference->SetIcon(kTreeRightIcon);
    for (const QString &text : ReferenceSequence(options, q.Key->Pairs.get()))
        reference->AddChild(text);
    TAnswerTreeNode *real = questionNode->AddChild(QStringLiteral("Реальная последовательность"));
    // Without an answer the "real" node stays as an empty heading with no icon, and the question's
    // icon is left alone.
    if (!answer.IsChoosen || PairCount(answer.AnswerPairs.get()) == 0)
        return;
    // The person's order: by the place each pair gives (Value2), as scoring reads it.
    std::vector<const TDuplexInteger *> pairs;
    for (int k = 0; k < answer.AnswerPairs->Count(); ++k)
        pairs.push_back(answer.AnswerPairs->Items(k));
    // Pairs with equal places keep their recorded order, so the same answer gives the same tree
    // each time.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const TDuplexInteger *a, const TDuplexInteger *b) { return a->Value2 < b->Value2; });
    bool differs = false;
    for (size_t k = 0; k < pairs.size(); ++k) {
        // Sorted rank k is compared with reference child k by text, so two options with the same
        // wording are interchangeable here.
        const QString text = AnswerText(test, pairs[k]->Value1);
        real->AddChild(text);
        // A place beyond the reference (more pairs than options) differs as well.
        if (int(k) >= reference->ChildCount() || reference->Child(int(k))->Text != text)
            differs = true;
    }
    real->SetIcon(differs ? kTreeWrongIcon : kTreeRightIcon);
    questionNode->SetIcon(real->ImageIndex);
}

// In a matching pair Value1 is the position in the left list and Value2 the position in the option
// list, both from 0. The reference groups the left items under their option, while the real answer
// gets one node per pair.
void AddMatchingNodes(const TTest &test, const TQuestion &q, const TUserAnswer &answer, TAnswerTreeNode *questionNode)
{
    const QStringList options = AnswerTexts(test, q.AnswerList);
    const QStringList left = AnswerTexts(test, q.LeftItems);
    if (options.isEmpty() || left.isEmpty())
        return;
    const TNVCollection<TDuplexInteger> *keyPairs = q.Key->Pairs.get();
    TAnswerTreeNode *reference = questionNode->AddChild(QStringLiteral("Эталонное соответствие"));
    reference->SetIcon(kTreeRightIcon);
    for (int i = 1; i <= int(options.size()); ++i) {
        QString text = options[i - 1];
        bool first = true;
        for (int j = 0; j < int(left.size()); ++j) {
            // With options X and Y, left items a, b, c and key pairs (0,0), (2,0), (1,1), the
            // nodes read "X - a, c" and "Y - b". The outer loop over j keeps the left items in
            // list order whatever the order of the pairs. An option without a pair shows its text
            // alone.
            for (int k = 0; k < PairCount(keyPairs); ++k) {
                if (keyPairs->Items(k)->Value1 != j || keyPairs->Items(k)->Value2 != i - 1)
                    continue;
                text += (first ? QStringLiteral(" - ") : QStringLiteral(", ")) + left[j];
                first = false;
            }
        }
        reference->AddChild(text)->SetIcon(kTreeRightIcon);
    }
    TAnswerTreeNode *real = questionNode->AddChild(QStringLiteral("Реальное соответствие"));
    if (!answer.IsChoosen)
        return;
    bool wrong = false;
    for (int k = 0; k < PairCount(answer.AnswerPairs.get()); ++k) {
        const TDuplexInteger &pair = *answer.AnswerPairs->Items(k);
        // A position outside its list gives an empty text, so a pair that does not fit the lists
        // still gets a node.
        const QString option = pair.Value2 >= 0 && pair.Value2 < options.size() ? options[pair.Value2] : QString();
        const QString item = pair.Value1 >= 0 && pair.Value1 < left.size() ? left[pair.Value1] : QString();
        const bool right = HasPair(keyPairs, pair.Value1, pair.Value2);
        real->AddChild(option + QStringLiteral(" - ") + item)->SetIcon(right ? kTreeRightIcon : kTreeWrongIcon);
        wrong = wrong || !right;
    }
    real->SetIcon(wrong ? kTreeWrongIcon : kTreeRightIcon);
    questionNode->SetIcon(real->ImageIndex);
}

// Empty parts are skipped, so "red;;blue" gives two nodes. Blanks around a word are kept.
void AddTypedWords(const TUserAnswer &answer, TAnswerTreeNode *real)
{
    for (const QString &word : answer.AnswerText.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        real->AddChild(word);
}

} // namespace

QString TAnswerTree::Dump() const
{
    QString out;
    for (const auto &root : roots_)
        DumpNode(*root, 0, out);
    return out;
}

TAnswerTreeNode *AddSynonymNode(const TNVLimit &criterion, TAnswerTreeNode *parent)
{
    QString text = criterion.Text;
    // The synonym collection may be absent or empty, and then the node carries the bare text
    // without brackets.
    if (criterion.Synonyms && criterion.Synonyms->Count() > 0) {
        QStringList synonyms;
        for (int k = 0; k < criterion.Synonyms->Count(); ++k) {
            const TKeyWordSynonym &s = *criterion.Synonyms->Items(k);
            synonyms.append(QString::number(k + 1) + QStringLiteral(". \"") + s.Text + QStringLiteral("\" - SAF: ")
                            + FormatNumber(s.Weight, 2, 2));
        }
        text += QStringLiteral(" (Синонимы: ") + synonyms.join(QStringLiteral("; ")) + QLatin1Char(')');
    }
    return parent->AddChild(text);
}

// The question index must lie within the test's list; FillAnswerAnalysisTree checks it before
// calling. The number is used only for the label.
void AddQuestionNodes(const TTest &test, int question, const TUserAnswer &answer, int number, TAnswerTree &tree,
                      int &wrongCount, int &rightCount)
{
    const TQuestion &q = *test.Questions->Items(question);
    TAnswerTreeNode *node = tree.AddTopLevel(q.Text);

    // 1. The options of a choice question.
    const std::uint8_t keyKind = q.Key->KeyKind;
    // Tests of kinds 1 and 2 show their options whatever the key kind; other tests need a key of
    // kind 1 or 2.
    if ((IsPsychologicalKind(test.TestKind) || keyKind == 1 || keyKind == 2) && !IndexListWords(q.AnswerList).isEmpty())
        AddOptionNodes(test, q, answer, node);

    // 2. The reference answer beside the real one.
    const int stateIcon = IconOfState(answer.State);
    switch (q.Kind) {
    case 6:
        AddOrderingNodes(test, q, answer, node);
        break;
    case 7:
        AddMatchingNodes(test, q, answer, node);
        break;
    case 8: {
        TAnswerTreeNode *reference = node->AddChild(QStringLiteral("Эталонное значение"));
        reference->SetIcon(kTreeRightIcon);
        if (q.Key->Limit)
            AddSynonymNode(*q.Key->Limit, reference)->SetIcon(kTreeRightIcon);
        TAnswerTreeNode *real = node->AddChild(QStringLiteral("Реальное значение"));
        real->SetIcon(stateIcon);
        if (answer.IsChoosen)
            real->AddChild(answer.AnswerText)->SetIcon(stateIcon);
        break;
    }
    case 9:
    case 10: {
        const bool keyWords = q.Kind == 9;
        TAnswerTreeNode *reference = node->AddChild(keyWords ? QStringLiteral("Эталонное значение")
                                                             : QStringLiteral("Эталонная последовательность"));
        reference->SetIcon(kTreeRightIcon);
        // For kind 9 each criterion is marked right on its own. For kind 10 the criteria form one
        // sequence, so the single nodes carry no icon.
        if (q.Key->Limits)
            for (int k = 0; k < q.Key->Limits->Count(); ++k)
                AddSynonymNode(*q.Key->Limits->Items(k), reference)->SetIcon(keyWords ? kTreeRightIcon : kTreeNoIcon);
        TAnswerTreeNode *real = node->AddChild(keyWords ? QStringLiteral("Реальное значение")
                                                        : QStringLiteral("Реальная последовательность"));
        real->SetIcon(stateIcon);
        if (answer.IsChoosen)
            AddTypedWords(answer, real);
        break;
    }
    // This kind has no reference node: the typed text hangs directly under the question, and
    // nothing is added when it was not answered.
    case 11:
        if (answer.IsChoosen)
            node->AddChild(answer.AnswerText)->SetIcon(stateIcon);
        break;
    default:
        break;
    }

    // 3. The label.
    const QString prefix = QString::number(number) + QStringLiteral(". ");
    // Nothing is judged here, so the label has no mark, the counts stay as they are and the
    // function ends before the icon is replaced.
    if (IsPsychologicalKind(test.TestKind)) {
        node->Text = prefix + q.Text;
        return;
    }
    // The stored state decides the label, the final icon and the count, overriding an icon set by
    // the helpers. Question 3 "Capital?" answered wrongly becomes "3. [-] Capital?". A refusal
    // counts as wrong, and an undetermined answer counts in neither total.
    switch (answer.State) {
    case kAnswerUndetermined:
        node->Text = prefix + QStringLiteral("[?] ") + q.Text;
        node->SetIcon(kTreeNoIcon);
        break;
    case kAnswerRight:
        node->Text = prefix + QStringLiteral("[+] ") + q.Text;
        node->SetIcon(kTreeRightIcon);
        ++rightCount;
        break;
    case kAnswerRefused:
    case kAnswerWrong:
        node->Text = prefix + QStringLiteral("[-] ") + q.Text;
        node->SetIcon(kTreeWrongIcon);
        ++wrongCount;
        break;
    default:
        break;
    }
}

void FillAnswerAnalysisTree(const TTest *test, const TSessionAccount *session, TAnswerTree &tree, int &wrongCount,
                            int &rightCount)
{
    // The counts are cleared before the null check, so a caller without a test or session gets
    // zeros and not stale values.
    wrongCount = 0;
    rightCount = 0;
    if (!test || !session)
        return;
    const QStringList words = IndexListWords(session->RealUsedQuestions);
    const int positions = words.isEmpty() ? test->Questions->Count() : int(words.size());
    const bool ruleBranching = test->BranchingOn && test->BranchingKind == 0;
    // One default record serves every position that has no stored answer. It is declared outside
    // the loop because answer is a reference to it.
    const TUserAnswer unanswered;
    for (int p = 0; p < positions; ++p) {
        int question = p;
        if (!words.isEmpty())
            question = IndexWordNumber(words[p]).value_or(0);
        // A skipped position still uses up its p, so the following positions keep their own
        // answers and numbers.
        if (question < 0 || question >= test->Questions->Count())
            continue;
        // If the list names questions 4 and 2, the answers read are normally 0 and 1, numbered 1
        // and 2. Under rule branching they are 4 and 2, numbered 5 and 3.
        const int answerIndex = ruleBranching ? question : p;
        const TUserAnswer &answer = answerIndex < session->UserAnswers->Count()
                                        ? *session->UserAnswers->Items(answerIndex)
                                        : unanswered;
        AddQuestionNodes(*test, question, answer, answerIndex + 1, tree, wrongCount, rightCount);
    }
}

} // namespace quorvina
