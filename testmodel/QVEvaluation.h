#pragma once
// Session evaluation: how a finished session of a test turns into the test's result.
//
// The way of evaluating follows the test's AnalysisKind: 1 one analysis scheme over all
// questions; 2 one scheme per section, then the final analyses and a profile text; 3 the
// score system; 4 no evaluation. Everything is written into the test's own Result (a
// TTestResult), which the caller copies into the session record.
//
// Shared rules:
//   - an outcome applies to the person when (IsSexLimit clear or the person's sex equals
//     Sex) and (IsAgeLimit clear or AgeMin <= age <= AgeMax);
//   - outcomes are tried in their stored order; the first that applies and passes is taken;
//     it is significant when it is the first or the last of its list;
//   - percentages are points x 100 / maximum (0 when the maximum is 0), ratios points /
//     maximum (PercentOf and RatioOf of QVThresholds.h);
//   - every threshold comparison is inclusive and tolerant: a >= t holds when
//     a >= t - tol, a <= t when a <= t + tol, tol = 1e-9 x max(1, |t|).
//
// Index safety: a word of the used-question list or of a section's question list that is
// not a number, is below 0 or names no question (or no answer) makes the evaluation give
// false; a combination item naming no section result is not met; a section without a
// scheme of its own makes the evaluation give false.
//
// Answer look-up: the answer to question q is the one at the position of q in the
// used-question list (answer q when that list is empty). Under rule branching (BranchingOn
// with BranchingKind 0) the session holds one answer per question and answer q is used.
// A question with no answer gives false.
//
// Nothing is reported; a false result leaves the result record partly written.

#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVThresholds.h"

#include <QString>

#include <bitset>
#include <cstdint>
#include <optional>

namespace quorvina {

class TTest;
class TUser;
class TAnalyseScheme;
class TAnalyseItem;
class TFinalAnalyse;
class TSection;

// The formulation of a result that waits for an expert's rating of an essay.
inline const QString kExpertRatingRequired = QStringLiteral("Требуется оценка эксперта");

// The titles of the profile text.
inline const QString kProfileSignificantTitle = QStringLiteral(" Акцентуированные показатели (!) :");
inline const QString kProfileHighestTitle = QStringLiteral(" Наиболее выраженные показатели (+) :");
inline const QString kProfileLowestTitle = QStringLiteral(" Наименее выраженные показатели (-) :");
inline const QString kProfileLowestWords = QStringLiteral("Наименее выраженные показатели");
inline const QString kProfileOverallTitle = QStringLiteral(" Совокупная характеристика: \r\n \r\n");

// The set of section positions PickExtremeScales chooses (positions 0 to 255).
using TScaleSet = std::bitset<256>;


// The value of a section result by a value kind (of ProfileValueKind and of combination
// items): 0 the ratio of points to maximum (0 when the maximum is 0), 1 the points, 2 the
// estimation; nullopt for any other kind.
std::optional<double> SectionValue(const TSectionResult &sectionResult, int valueKind);

// True when the outcome's sex and age limits let the person in (a missing person: false).
bool OutcomeAppliesTo(const TAnalyseItem &outcome, const TUser *person);

// Takes an outcome into a result: points, maximum, the estimation (the points when the
// outcome is an attestation, else its own), formulation, copies of description and medium,
// determined; significant when `significant`.
void TakeOutcome(TSectionResult &result, const TAnalyseItem &outcome, double points, double maximum,
                 bool significant);

// Evaluates a finished session into test.Result (reset first; TTest::Evaluate forwards
// here). True when a result was determined. The descriptions that evaluation composes
// (the profile text, a final analysis's description with the profile behind it) are
// written as plain text (TextType 0, no document bytes).
bool EvaluateTest(TTest &test, TNVCollection<TUserAnswer> *answers, const TUser *person,
                  const QString &usedQuestions);

// The score-system evaluation: every used question is scored (the state is stored in its
// answer), the totals give the percentage, CertRes and, with percent rating off, the
// outcome. An unrated essay sets the points to 0 and the formulation kExpertRatingRequired.
bool EvaluateByScoreSystem(TTest &test, TNVCollection<TUserAnswer> *answers, const TUser *person,
                           TSectionResult *result, const QString &usedQuestions,
                           const TPredeterminedAnalyse *scoreSystem);

// One analysis scheme over the questions of a section (or, without one, over all the
// test's questions).
bool EvaluateByScheme(TTest &test, TNVCollection<TUserAnswer> *answers, const TUser *person,
                      TSectionResult *result, const TAnalyseScheme *scheme, const TSection *section,
                      const QString &usedQuestions);

// One final analysis over the section results of test.Result; on passing it writes into
// test.Result (not its significance).
bool EvaluateFinalAnalysis(TTest &test, TNVCollection<TUserAnswer> *answers, const TUser *person,
                           const TFinalAnalyse *finalAnalyse);

// The profile text of the section results of test.Result by test.ProfileMode.
void BuildProfileText(const TTest &test, double &pointsTotal, double &maximumTotal, QString &formulation,
                      QString &description);

// The `count` section results with the highest (direction 1) or lowest (direction 2) value
// by test.ProfileValueKind; ties keep the earlier position.
void PickExtremeScales(const TTest &test, TScaleSet &positions, int direction, int count);

// Appends one section's line to the description, its points to the formulation, and its
// points and maximum to the totals.
void FormatResultLine(const TSectionResult &sectionResult, double &pointsTotal, double &maximumTotal,
                      QString &description, QString &formulation);

} // namespace quorvina
