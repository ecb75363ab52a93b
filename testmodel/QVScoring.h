#pragma once
// Answer scoring: how one answer of a session turns into points, the maximum the question
// could have given, and the answer's state, under the effective score system.
//
// First the answer kind's own rule (kinds 1 to 11) gives points, maximum and state; then
// the score-system type decides what counts:
//   type 0 (question weight): points = Weight for a right answer, else 0; maximum = Weight;
//   type 1 (general points):  (the general value of the state + tip penalty) x Weight;
//                             maximum = ss_General_RightAnswerPoints x Weight;
//   type 2 (values per kind): (kind points + tip penalty) x Weight; maximum x Weight;
//   any other type:           the kind's points and maximum as they are.
// The tip penalty (types 1 and 2) is, per word of UsedTips, the Cost of the question's tip
// at that position times pa_TipUsingPoints; a word naming no tip adds nothing.
//
// Where a "Def" flag turns a wrong value into a penalty per option, the value's magnitude
// is used, so a negative stored value never turns a penalty into a gain.

#include "foundation/UCommonFuncs.h"
#include "foundation/UCommonValues.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVThresholds.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace quorvina {

// The states an answer can have (TAnswerState values).
inline constexpr TAnswerState kAnswerUndetermined = 0;
inline constexpr TAnswerState kAnswerRefused = 1;
inline constexpr TAnswerState kAnswerRight = 2;
inline constexpr TAnswerState kAnswerWrong = 3;

// (The captions of the states are AnswerStateNames / AnswerStateName in QVDef.h.)

// What ScoreAnswer yields.
struct TAnswerScore {
    double Points = 0;
    double Maximum = 0;
    TAnswerState State = kAnswerUndetermined;
};

// Scores one answer (TTest::ScoreAnswer forwards here). Outputs start at 0 / 0 / state 0
// on every call; when the question, its key, the answer or the score system is missing
// they stay so and nothing else happens. The answer kind taken is the answer's
// QuestionType.
//
// Cost: kinds 5 and 7 are linear in the options and n log n in the pairs (the cells of a
// matching are counted from its pairs, not visited one by one); kind 6 maps the option
// positions once and looks each key pair up. Regular expressions of the typed kinds are
// compiled once per pattern text (see QVTextMatch.h).
void ScoreAnswer(const TQuestion *question, const TPredeterminedAnalyse *scoreSystem, TAnswerState &state,
                 double &maximum, double &points, const TUserAnswer *answer);
// The same, returning the three values.
TAnswerScore ScoreAnswer(const TQuestion *question, const TPredeterminedAnalyse *scoreSystem,
                         const TUserAnswer *answer);

// Only the kind's own rule (before the score-system type, tip penalty and weight).
TAnswerScore ScoreAnswerByKind(const TQuestion &question, const TPredeterminedAnalyse &scoreSystem,
                               const TUserAnswer &answer);

// The text rule shared by kinds 8 to 10: the text against the criterion's Text with
// MatchText (mode, case and whole-text settings of `settings`, the key's main Limit; the
// criterion's own settings when `settings` is null), then against the criterion's Synonyms
// in order. Own text: value = right, true; first matching synonym: value = right x its
// Weight, true; none: value = wrong, false. A missing criterion: value = wrong, false.
bool MatchTextAnswer(const QString &answerText, const TNVLimit *criterion, double right, double wrong,
                     double &value, const TNVLimit *settings = nullptr);

// The tip penalty of an answer to a question: sum over the words of UsedTips of
// Tips[word].Cost x pa_TipUsingPoints; words that are not a number or name no tip add 0.
double TipPenalty(const TQuestion &question, const TPredeterminedAnalyse &scoreSystem, const TUserAnswer &answer);

} // namespace quorvina
