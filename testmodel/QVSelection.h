#pragma once
// Question selection: which questions of a test a session presents, and in which order.
//
// The result is a question order (RealUsedQuestions): 0-based question indices, each
// copied unchanged from a section's QuestionList, joined by ";"; an empty text means
// every question of the test in the test's order. Under rule branching the result is
// always "0" (the session follows the rules from the first question).
//
// Rules of this module:
//   - Chance comes only from the injected source RandomSource() (one generator seeded
//     once per run in the program, a scripted source in tests); nothing is reseeded.
//   - Indices out of range never lead to undefined behaviour: a preliminary section
//     outside the sections, or the main phase of an estimate without branches, gives the
//     empty list. Words are compared as whole texts, so a word that is not a number is
//     copied and compared like any other word and never equals a section's index.
//   - Branch limits are inclusive with the tolerance tol = 1e-9 x max(1, |t|).
//   - A drawing section that runs out of fresh questions still adds as many words as it
//     draws: after 10,000 rejected tries the last rejected word is taken, even though it
//     is already listed or excluded. Once the section has no fresh word left, every try
//     would be rejected, so each owed word is one uniform draw (the same chance as the
//     last of 10,000 rejected tries) and a large section never costs 10,000 tries a word.

#include "foundation/UCommonFuncs.h"
#include "testmodel/QVThresholds.h"
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quorvina {

class TTest;
class TPreliminaryEstimate;

// The number of tries a draw makes before it takes a rejected word.
inline constexpr int kSelectionDrawTries = 10000;



// The index of the branch the main phase uses for percent: the first branch whose
// percent >= MinPercent and percent <= MaxPercent (inclusive, the tolerance taken from
// each limit), else 0; -1 when
// the estimate has no branches.
int ChooseBranch(const TPreliminaryEstimate &estimate, double percent);

// The selection of the questions of test. excluded: ";" list of question indices already
// used (taken into account only after the preliminary phase of adaptive branching);
// percent: the preliminary result in percent (0 on the first call). out is always
// assigned.
void SelectQuestions(const TTest &test, const QString &excluded, double percent, QString &out);
QString SelectQuestions(const TTest &test, const QString &excluded = QString(), double percent = 0.0);

} // namespace quorvina
