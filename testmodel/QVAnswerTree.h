#pragma once
// The answer-analysis tree of a finished session: one branch per question of the
// session with its options (icons for the key and for the person's choice), the reference
// answer beside the real one, and the label [+], [-] or [?] telling how the answer was
// judged; and the counts of right and wrong answers.
//
// The tree is neutral: nodes carry a text, an image index (with the selected-image
// index, always set together) and a state index into the showing window's image list.
// The indices used:
//   -1 no icon, 1 wrong icon, 2 right icon, 4 chosen option (tests without a right
//   answer), 12 plain option.
// The result window maps the tree onto its tree view.

#include <QString>

#include <memory>
#include <vector>

namespace quorvina {

class TNVLimit;
class TSessionAccount;
class TTest;
class TUserAnswer;

inline constexpr int kTreeNoIcon = -1;
inline constexpr int kTreeWrongIcon = 1;
inline constexpr int kTreeRightIcon = 2;
inline constexpr int kTreeChosenOptionIcon = 4;
inline constexpr int kTreePlainOptionIcon = 12;

class TAnswerTreeNode {
public:
    explicit TAnswerTreeNode(QString text, TAnswerTreeNode *parent = nullptr) : Text(std::move(text)), parent_(parent) {}

    QString Text;
    int ImageIndex = kTreeNoIcon;
    int SelectedIndex = kTreeNoIcon;
    int StateIndex = kTreeNoIcon;

    // The image and the selected image.
    void SetIcon(int index) { ImageIndex = SelectedIndex = index; }

    TAnswerTreeNode *AddChild(const QString &text);
    TAnswerTreeNode *Parent() const { return parent_; }
    const std::vector<std::unique_ptr<TAnswerTreeNode>> &Children() const { return children_; }
    int ChildCount() const { return int(children_.size()); }
    TAnswerTreeNode *Child(int index) const { return children_[size_t(index)].get(); }

private:
    TAnswerTreeNode *parent_;
    std::vector<std::unique_ptr<TAnswerTreeNode>> children_;
};

class TAnswerTree {
public:
    TAnswerTreeNode *AddTopLevel(const QString &text);
    const std::vector<std::unique_ptr<TAnswerTreeNode>> &TopLevel() const { return roots_; }
    int TopLevelCount() const { return int(roots_.size()); }
    TAnswerTreeNode *TopLevelNode(int index) const { return roots_[size_t(index)].get(); }
    void Clear() { roots_.clear(); }

    // One line per node in display order, two blanks of indentation per level: the text,
    // then " {image i, state s}" (the selected index is always the image index).
    QString Dump() const;

private:
    std::vector<std::unique_ptr<TAnswerTreeNode>> roots_;
};

// Fills the tree with one branch per position of the session (the caller clears it) and
// sets the two counts, which start at 0. Nothing happens without a test or a session.
//
// Positions: the words of the session's RealUsedQuestions, or every question of the test
// when that list is empty. Branch p shows the question of position p and the session's
// answer p, numbered p + 1; under rule branching (BranchingOn, BranchingKind 0) the
// question q of position p with the session's answer q, numbered q + 1. A position whose
// word is no number shows question 0, as one beyond the list would; a position naming no
// question of the test gives no branch, and a missing answer record counts as not
// answered.
void FillAnswerAnalysisTree(const TTest *test, const TSessionAccount *session, TAnswerTree &tree, int &wrongCount,
                            int &rightCount);

// An ordering shows the reference in the key's order (the place the key gives each option,
// when it places every option once; else the options' list order) and the person's
// order by the places of the answer's pairs, as scoring reads them.
//
// The branch of one question (by its index in the test) with the given answer, numbered
// `number`; the counts grow by its label.
void AddQuestionNodes(const TTest &test, int question, const TUserAnswer &answer, int number, TAnswerTree &tree,
                      int &wrongCount, int &rightCount);

// The node of a text criterion under parent, no icon: its Text, then when it has synonyms
// " (Синонимы: 1. "text" - SAF: 0.50; 2. ...)".
TAnswerTreeNode *AddSynonymNode(const TNVLimit &criterion, TAnswerTreeNode *parent);

} // namespace quorvina
