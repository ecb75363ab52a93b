/*
 * Scores the answers of a session and writes points, maximum and outcome into the test's Result.
 * EvaluateTest clears that record, checks the input and picks a path by AnalysisKind. On the path
 * with one scheme per section the order matters: section results must be filled before
 * EvaluateFinalAnalysis and BuildProfileText read them, and the final analysis must write its
 * description before the profile is appended. The paths share OutcomeAppliesTo to filter outcomes
 * and TakeOutcome to copy the chosen one. Besides Result, the score-system path also changes the
 * State of the session's answers.
 */
#include "testmodel/QVEvaluation.h"

#include "foundation/UCommonFuncs.h"
#include "foundation/UPeople.h"
#include "testmodel/QVAnalyses.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVScoring.h"
#include "testmodel/QVTest.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quorvina {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kEssayKind = 11;


// The words of an index list (maximal runs of characters other than ";") as numbers;
// false when a word is not a number. Scans the text in place: a word of plain digits is
// read as it goes, any other word through IndexWordNumber.
bool ParseIndexList(const QString &list, std::vector<int> &out)
{
    // Separators are skipped one by one, so "3;;12;" gives 3 and 12, and an empty list succeeds
    // with no entries. After a failure the output holds the words read before the bad one.
    out.clear();
    const char16_t *c = QStringView(list).utf16();
    const qsizetype n = list.size();
    qsizetype i = 0;
    while (i < n) {
        if (c[i] == u';') {
            ++i;
            continue;
        }
        const qsizetype start = i;
        std::int64_t value = 0;
        int digits = 0;
        bool plain = true;
        for (; i < n && c[i] != u';'; ++i) {
            // Ten digits reach at most 9999999999, so the 64-bit value cannot overflow. An
            // eleventh digit or any other character clears plain: in "1; 2" the 1 is read here and
            // " 2" goes to IndexWordNumber.
            if (c[i] >= u'0' && c[i] <= u'9' && digits < 10) {
                value = value * 10 + (c[i] - u'0');
                ++digits;
            } else {
                plain = false;
            }
        }
        // Ten digits can still exceed 32 bits: 2147483647 is taken here, 2147483648 is left to
        // IndexWordNumber.
        if (plain && value <= std::numeric_limits<std::int32_t>::max()) {
            out.push_back(int(value));
        } else {
            const std::optional<std::int32_t> number = IndexWordNumber(QStringView(c + start, i - start));
            if (!number)
                return false;
            out.push_back(*number);
        }
    }
    return true;
}

// Writes a plain text into a description: its type becomes plain text and no document
// bytes stay behind, so what is shown (Text) and what is stored (Data) never disagree.
void SetPlainText(TNorvaneTextData &description, const QString &text)
{
    description.TextType = 0;
    description.Text = text;
    if (description.Data)
        description.Data->Clear();
}

// While this holds, answers are addressed by question number instead of list position, and
// EvaluateTest does not demand that every answer is chosen.
bool RuleBranching(const TTest &test) { return test.BranchingOn && test.BranchingKind == 0; }

// Without a question collection the count is 0, so an index from a list then fails the callers'
// range checks.
int QuestionCount(const TTest &test) { return test.Questions ? test.Questions->Count() : 0; }

// Where the answer to each question stands: -1 none.
class TAnswerLookup {
public:
    // False when a used-question word is not a number or names no question.
    bool Build(const TTest &test, const QString &usedQuestions, int answerCount)
    {
        answerCount_ = answerCount;
        // In direct mode answer q belongs to question q, so the list is not parsed and position_
        // stays unused.
        direct_ = RuleBranching(test) || usedQuestions.trimmed().isEmpty();
        if (direct_)
            return true;
        std::vector<int> used;
        if (!ParseIndexList(usedQuestions, used))
            return false;
        const int questions = QuestionCount(test);
        // With 5 questions and the list "4;0;4", position_ becomes 1, -1, -1, -1, 0: question 4
        // stands at position 0 and question 0 at position 1.
        position_.assign(size_t(std::max(questions, 0)), -1);
        for (size_t p = 0; p < used.size(); ++p) {
            const int q = used[p];
            if (q < 0 || q >= questions)
                return false;
            // The first mention wins, so a question repeated in the list keeps its earliest
            // position.
            if (position_[size_t(q)] < 0)
                position_[size_t(q)] = int(p);
        }
        return true;
    }
    int AnswerOf(int question) const
    {
        int index = -1;
        if (direct_)
            index = question;
        else if (question >= 0 && size_t(question) < position_.size())
            index = position_[size_t(question)];
        // The answer count is checked here and not in Build, so a list longer than the answers
        // gives -1 instead of an index past the end. EvaluateByScheme turns -1 into a failure.
        return (index >= 0 && index < answerCount_) ? index : -1;
    }

private:
    bool direct_ = true;
    int answerCount_ = 0;
    std::vector<int> position_;
};

TSectionResult &ResetResult(TTestResult &result)
{
    const TTestResult fresh;
    // EvaluateTest later clears SectionResults without a null check, so the collection must exist
    // from here on.
    if (!result.SectionResults)
        result.SectionResults = std::make_unique<TNVCollection<TSectionResult>>();
    // Assigning a default-constructed result replaces the values of an earlier evaluation.
    // TTestResult derives from TSectionResult, which is also why the whole-test result can be
    // passed where a section result is expected.
    result.Assign(&fresh);
    return result;
}

} // namespace


std::optional<double> SectionValue(const TSectionResult &sectionResult, int valueKind)
{
    // On nullopt PickExtremeScales skips the section, and EvaluateFinalAnalysis counts the
    // combination item as not met.
    switch (valueKind) {
    case 0: return RatioOf(sectionResult.IntermediatePoint, sectionResult.MaxPossiblePoint);
    case 1: return sectionResult.IntermediatePoint;
    case 2: return sectionResult.ResultEstimation;
    default: return std::nullopt;
    }
}

bool OutcomeAppliesTo(const TAnalyseItem &outcome, const TUser *person)
{
    if (!person)
        return false;
    if (outcome.IsSexLimit && person->SexID != outcome.Sex)
        return false;
    if (outcome.IsAgeLimit) {
        const double age = person->GetAge();
        // The range test is negated, so an age that is not a number is refused as well. Limits of
        // 18 and 25 admit 25 but refuse 25.5.
        if (!(outcome.AgeMin <= age && age <= outcome.AgeMax))
            return false;
    }
    return true;
}

void TakeOutcome(TSectionResult &result, const TAnalyseItem &outcome, double points, double maximum, bool significant)
{
    result.IntermediatePoint = points;
    result.MaxPossiblePoint = maximum;
    // An attestation with 7 of 10 points gets the estimation 7. EvaluateFinalAnalysis replaces
    // this value afterwards for its own attestations.
    result.ResultEstimation = outcome.IsAttest ? points : outcome.ResultEstimation;
    result.ResultFormulation = outcome.ResultFormulation;
    // Description and medium are copied only when the outcome has them; otherwise the result keeps
    // what it held. The result's own objects must exist, because they are dereferenced unchecked.
    if (outcome.ResultDescription)
        result.ResultDescription->Assign(outcome.ResultDescription.get());
    if (outcome.ResultLookAt)
        result.ResultLookAt->Assign(outcome.ResultLookAt.get());
    result.IsResultDetermined = true;
    result.IsResultSignificant = significant;
}

// ---------------------------------------------------------------------------------------

bool EvaluateTest(TTest &test, TNVCollection<TUserAnswer> *answers, const TUser *person, const QString &usedQuestions)
{
    if (!test.Result)
        return false;
    TTestResult &result = *test.Result;
    // The reset comes before the input checks, so a call without answers or person still clears
    // the previous result. Only a test without a Result is left untouched.
    ResetResult(result);
    if (!answers || !person)
        return false;

    // This stands before the check for chosen answers, so kind 4 counts as determined even when
    // some answers are still open.
    if (test.AnalysisKind == 4) {
        result.IsResultDetermined = true;
        return true;
    }
    // One unchosen answer rejects the session. An empty collection passes this loop and is refused
    // later by EvaluateByScoreSystem or EvaluateByScheme.
    if (!RuleBranching(test)) {
        for (int i = 0; i < answers->Count(); ++i)
            if (!answers->Items(i)->IsChoosen)
                return false;
    }

    switch (test.AnalysisKind) {
    case 3: {
        const TPredeterminedAnalyse &ss = EffectiveScoreSystem(test.ScoreSystem.get());
        // With percent rating off, the outcome list is the only source of a result, so an empty
        // list cannot succeed.
        if (!ss.pa_UsePercentRating && ss.pa_AnalyseItems.Count() == 0)
            return false;
        result.SectionResults->Clear();
        return EvaluateByScoreSystem(test, answers, person, &result, usedQuestions, &ss);
    }
    case 1:
        result.SectionResults->Clear();
        // The scheme writes straight into the whole-test result, and the null section selects all
        // questions of the test.
        return EvaluateByScheme(test, answers, person, &result, test.Scheme.get(), nullptr, usedQuestions);
    case 2:
        break;
    default:
        return false;
    }

    // One scheme per section.
    if (!test.SectionSchemes || test.SectionSchemes->Count() == 0)
        return false;
    result.SectionResults->Clear();
    if (!test.Sections || test.Sections->Count() == 0)
        return false;
    // All section results are added before the first is evaluated. This ties position i to the
    // section, its scheme and the SectionIndex of combination items.
    const int sections = test.Sections->Count();
    for (int i = 0; i < sections; ++i)
        result.SectionResults->Add()->SectionName = test.Sections->Items(i)->Name;
    for (int i = 0; i < sections; ++i) {
        // One failing section ends the evaluation before any final analysis or profile is made.
        // Schemes beyond the number of sections are ignored.
        if (i >= test.SectionSchemes->Count())
            return false;
        if (!EvaluateByScheme(test, answers, person, result.SectionResults->Items(i), test.SectionSchemes->Items(i),
                              test.Sections->Items(i), usedQuestions))
            return false;
    }

    const int mode = test.ProfileMode;
    const int finals = test.FinalAnalyses ? test.FinalAnalyses->Count() : 0;
    // Modes 5 to 10 try the final analyses in stored order and stop at the first that passes. If
    // none passes, evaluation goes on instead of failing.
    if (mode >= 5 && mode <= 10 && finals > 0) {
        for (int f = 0; f < finals; ++f) {
            if (EvaluateFinalAnalysis(test, answers, person, test.FinalAnalyses->Items(f))) {
                // EvaluateFinalAnalysis does not know its place in the list, so significance is
                // set here: of four analyses, those at 0 and 3 are significant.
                result.IsResultSignificant = (f == 0 || f == finals - 1);
                break;
            }
        }
    }
    // Mode 5 with final analyses shows the analysis alone, so no profile is built for it.
    if (!(mode == 5 && finals > 0)) {
        double points = 0, maximum = 0;
        QString formulation, description;
        BuildProfileText(test, points, maximum, formulation, description);
        // Here the profile is the whole result, also for modes from 5 up when there are no final
        // analyses. Listed sections with 6 of 10 and 3 of 5 give 9 points, maximum 15 and
        // estimation 60.
        if (mode < 5 || finals == 0) {
            result.IntermediatePoint = points;
            result.MaxPossiblePoint = maximum;
            result.ResultFormulation = formulation;
            SetPlainText(*result.ResultDescription, description);
            result.ResultEstimation = PercentOf(points, maximum);
        } else if (mode >= 6 && mode <= 10 && !description.isEmpty()) {
            // The final analysis's description (perhaps a formatted document) gets the
            // profile behind it; the whole becomes plain text, its plain form first.
            QString text = result.ResultDescription->Text + QStringLiteral(" ") + kCrLf + QStringLiteral(" ") + kCrLf;
            // Mode 6 lists all sections and gets no title from BuildProfileText, so one is added
            // here. The texts of modes 7 to 10 already begin with their own.
            if (mode == 6)
                text += kProfileOverallTitle;
            SetPlainText(*result.ResultDescription, text + description);
        }
    }
    result.IsResultDetermined = true;
    return true;
}

// ---------------------------------------------------------------------------------------

bool EvaluateByScoreSystem(TTest &test, TNVCollection<TUserAnswer> *answers, const TUser *person,
                           TSectionResult *result, const QString &usedQuestions,
                           const TPredeterminedAnalyse *scoreSystem)
{
    if (!answers || answers->Count() == 0 || !person || !result || !scoreSystem)
        return false;
    if (!scoreSystem->pa_UsePercentRating && scoreSystem->pa_AnalyseItems.Count() == 0)
        return false;

    const int questions = QuestionCount(test);
    std::vector<int> used;
    // An empty list means all questions in order, so position p is question p; otherwise position
    // p is question used[p].
    const bool allQuestions = usedQuestions.trimmed().isEmpty();
    if (!allQuestions && !ParseIndexList(usedQuestions, used))
        return false;
    const int positions = allQuestions ? questions : int(used.size());
    const bool branching = RuleBranching(test);

    // Every index is checked before any answer is touched.
    for (int p = 0; p < positions; ++p) {
        const int q = allQuestions ? p : used[size_t(p)];
        // For the list "4;0", position 0 is question 4. It takes answer 4 under rule branching and
        // answer 0 without it.
        const int a = branching ? q : p;
        if (q < 0 || q >= questions || a < 0 || a >= answers->Count())
            return false;
    }

    double totalPoints = 0, totalMaximum = 0;
    bool unratedEssay = false;
    for (int p = 0; p < positions; ++p) {
        const int q = allQuestions ? p : used[size_t(p)];
        const TQuestion *question = test.Questions->Items(q);
        TUserAnswer *answer = answers->Items(branching ? q : p);
        const TAnswerScore score = ScoreAnswer(question, scoreSystem, answer);
        // The state is written into the caller's answer, so it stays changed even when no outcome
        // is found below.
        answer->State = score.State;
        totalPoints += score.Points;
        totalMaximum += score.Maximum;
        if (question->Kind == kEssayKind && score.State == 0)
            unratedEssay = true;
    }
    // Only the points are set to 0, the maximum stays: -3 of 20 becomes 0 of 20, and so does a
    // session with an unrated essay.
    if (totalPoints < 0 || unratedEssay)
        totalPoints = 0;

    // CertRes compares percentages, so pa_PassLevel is on the scale where 15 of 20 is 75. It is
    // set even when no outcome is taken.
    const double percent = totalMaximum > 0 ? PercentOf(totalPoints, totalMaximum) : 0.0;
    result->CertRes = AtLeast(percent, scoreSystem->pa_PassLevel);

    bool taken = false;
    // Percent rating needs no outcome, so the person's sex and age play no part and the
    // description is not touched.
    if (scoreSystem->pa_UsePercentRating) {
        result->IntermediatePoint = totalPoints;
        result->MaxPossiblePoint = totalMaximum;
        result->ResultEstimation = percent;
        result->ResultFormulation.clear();
        result->IsResultDetermined = true;
        result->IsResultSignificant = false;
        taken = true;
    } else {
        const auto &items = scoreSystem->pa_AnalyseItems;
        for (int i = 0; i < items.Count() && !taken; ++i) {
            const TAnalyseItem &outcome = *items.Items(i);
            if (!OutcomeAppliesTo(outcome, person))
                continue;
            // List order decides: with PresCoeff 0.8, 0.5 and 0, 12 of 20 gives 0.6 and takes the
            // second. A maximum of 0 matches nothing, not even PresCoeff 0.
            if (totalMaximum != 0 && AtLeast(RatioOf(totalPoints, totalMaximum), outcome.PresCoeff)) {
                // Significance uses the place in the full list, so outcomes skipped for this
                // person still count as places.
                TakeOutcome(*result, outcome, totalPoints, totalMaximum, i == 0 || i == items.Count() - 1);
                taken = true;
            }
        }
    }
    // This runs after the outcome is taken, because TakeOutcome would otherwise overwrite the
    // text.
    if (unratedEssay)
        result->ResultFormulation = kExpertRatingRequired;
    return taken;
}

// ---------------------------------------------------------------------------------------

bool EvaluateByScheme(TTest &test, TNVCollection<TUserAnswer> *answers, const TUser *person, TSectionResult *result,
                      const TAnalyseScheme *scheme, const TSection *section, const QString &usedQuestions)
{
    if (!answers || answers->Count() == 0 || !person || !result || !scheme || scheme->SchemeKind == 0
        || scheme->AnalyseItems.Count() == 0)
        return false;

    const int questions = QuestionCount(test);
    TAnswerLookup lookup;
    if (!lookup.Build(test, usedQuestions, answers->Count()))
        return false;

    // The questions by running position.
    std::vector<int> range;
    if (section) {
        if (!ParseIndexList(section->QuestionList, range))
            return false;
    } else {
        range.resize(size_t(std::max(questions, 0)));
        for (int i = 0; i < questions; ++i)
            range[size_t(i)] = i;
    }
    // All answers are resolved before scoring starts, so a bad index fails before the result is
    // written. Entry i belongs to the question in range[i].
    std::vector<const TUserAnswer *> answerAt(range.size(), nullptr);
    for (size_t i = 0; i < range.size(); ++i) {
        const int q = range[i];
        if (q < 0 || q >= questions)
            return false;
        const int a = lookup.AnswerOf(q);
        if (a < 0)
            return false;
        answerAt[i] = answers->Items(a);
    }

    const int kind = scheme->SchemeKind;
    double points = 0, maximum = 0;
    // Other kinds skip the scoring and keep a maximum of 0, so no outcome passes for them below.
    if (kind == 1 || kind == 2) {
        // Sub items by running position, in stored order.
        std::unordered_map<int, std::vector<const TAnalyseSubItem *>> byPosition;
        for (int s = 0; s < scheme->SubItems.Count(); ++s) {
            const TAnalyseSubItem *sub = scheme->SubItems.Items(s);
            // QuestionIndex counts within the range and not within the test: for a section listing
            // "5;8", index 1 means question 8.
            byPosition[sub->QuestionIndex].push_back(sub);
        }
        for (size_t i = 0; i < range.size(); ++i) {
            const auto it = byPosition.find(int(i));
            // A question without sub items adds to neither points nor maximum.
            if (it == byPosition.end())
                continue;
            const std::int32_t chosen = answerAt[i]->AnswerID;
            if (kind == 1) {
                // Weights 0, 2 and 5 with the second chosen add 2 points and 5 to the maximum.
                // Starting from the first weight instead of 0 keeps the maximum right when all
                // weights are negative: -3 and -1 give -1.
                double best = it->second.front()->Weight;
                for (const TAnalyseSubItem *sub : it->second) {
                    best = std::max(best, sub->Weight);
                    if (sub->AnswerIndex == chosen)
                        points += sub->Weight;
                }
                maximum += best;
            } else {
                // Kind 2 counts matches, one per question, and looks only at the first stored sub
                // item. An AnswerIndex of -1 accepts whatever was chosen.
                const TAnalyseSubItem *first = it->second.front();
                maximum += 1;
                if (first->AnswerIndex == -1 || first->AnswerIndex == chosen)
                    points += 1;
            }
        }
        // Points and maximum change together. With value 2, 6 of 10 becomes 8 of 12, 4 of 8, 12 of
        // 20 or 3 of 5 for kinds 1 to 4. A nonzero factor or divisor keeps the ratio, so it
        // matters only for schemes that compare points.
        switch (scheme->ModifierKind) {
        case 1: points += scheme->ModifierValue; maximum += scheme->ModifierValue; break;
        case 2: points -= scheme->ModifierValue; maximum -= scheme->ModifierValue; break;
        case 3: points *= scheme->ModifierValue; maximum *= scheme->ModifierValue; break;
        case 4:
            // A divisor of 0 leaves both values as they are.
            if (scheme->ModifierValue != 0) {
                points /= scheme->ModifierValue;
                maximum /= scheme->ModifierValue;
            }
            break;
        default: break;
        }
    }

    const auto &items = scheme->AnalyseItems;
    for (int i = 0; i < items.Count(); ++i) {
        const TAnalyseItem &outcome = *items.Items(i);
        if (!OutcomeAppliesTo(outcome, person))
            continue;
        bool passes;
        // Kind 1 holds the points themselves against an interval and ignores the maximum; kind 2
        // needs a nonzero maximum for its ratio.
        if (kind == 1)
            passes = AtLeast(points, outcome.IntervalMin) && AtMost(points, outcome.IntervalMax);
        else
            passes = maximum != 0 && AtLeast(RatioOf(points, maximum), outcome.PresCoeff);
        if (passes) {
            TakeOutcome(*result, outcome, points, maximum, i == 0 || i == items.Count() - 1);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------

bool EvaluateFinalAnalysis(TTest &test, TNVCollection<TUserAnswer> *answers, const TUser *person,
                           const TFinalAnalyse *finalAnalyse)
{
    // A final analysis is itself an outcome, so the same person limits apply and TakeOutcome can
    // copy from it.
    if (!answers || !person || !finalAnalyse || !test.Result || !OutcomeAppliesTo(*finalAnalyse, person))
        return false;
    TTestResult &result = *test.Result;
    const TNVCollection<TSectionResult> *sections = result.SectionResults.get();
    const int k = sections ? sections->Count() : 0;

    double points = 0, maximum = 0, estimation = 0;
    bool passes = false;
    if (finalAnalyse->FinalKind == 0) {
        // The averages below divide by k, so an empty section list must stop here.
        if (k == 0)
            return false;
        double sumEstimation = 0, sumPoints = 0, sumMaximum = 0;
        for (int i = 0; i < k; ++i) {
            const TSectionResult *s = sections->Items(i);
            sumEstimation += s->ResultEstimation;
            sumPoints += s->IntermediatePoint;
            sumMaximum += s->MaxPossiblePoint;
        }
        // Two sections with estimations 40 and 80 and points 4 of 10 and 9 of 10 give 120 of 120,
        // 13 of 20, 60 of 60 and 6.5 of 10 for kinds 0 to 3. Estimations carry no maximum, so
        // points and maximum are equal there.
        switch (finalAnalyse->AggregateKind) {
        case 0: points = maximum = sumEstimation; break;
        case 1: points = sumPoints; maximum = sumMaximum; break;
        case 2: points = maximum = sumEstimation / k; break;
        case 3: points = sumPoints / k; maximum = sumMaximum / k; break;
        default: break;
        }
        passes = AtLeast(points, finalAnalyse->IntervalMin) && AtMost(points, finalAnalyse->IntervalMax);
        estimation = points;
    } else if (finalAnalyse->FinalKind == 1) {
        const int itemCount = finalAnalyse->CombItems.Count();
        if (itemCount == 0 || k == 0)
            return false;
        int met = 0;
        for (int c = 0; c < itemCount; ++c) {
            const TFinalAnalyseCombItem *item = finalAnalyse->CombItems.Items(c);
            // A skipped item still counts in itemCount and so lowers the share of items met.
            if (item->SectionIndex < 0 || item->SectionIndex >= k)
                continue;
            const std::optional<double> value = SectionValue(*sections->Items(item->SectionIndex), item->ValueKind);
            if (value && AtLeast(*value, item->MinValue) && AtMost(*value, item->MaxValue))
                ++met;
        }
        points = met;
        maximum = itemCount;
        // Three of four items met give the ratio 0.75, which passes a PresCoeff of 0.7, and the
        // estimation 75.
        passes = AtLeast(RatioOf(met, itemCount), finalAnalyse->PresCoeff);
        estimation = PercentOf(met, itemCount);
    } else {
        return false;
    }
    if (!passes)
        return false;

    // TakeOutcome always writes the significance, so the current value is handed back to it
    // unchanged.
    const bool significant = result.IsResultSignificant;
    TakeOutcome(result, *finalAnalyse, points, maximum, significant);
    // TakeOutcome gave an attestation its points, which for a combination is the number of items
    // met. The percentage replaces it: 75 instead of 3 for three of four.
    if (finalAnalyse->IsAttest)
        result.ResultEstimation = estimation;
    return true;
}

// ---------------------------------------------------------------------------------------

void FormatResultLine(const TSectionResult &sectionResult, double &pointsTotal, double &maximumTotal,
                      QString &description, QString &formulation)
{
    const double a = sectionResult.IntermediatePoint;
    const double c = sectionResult.MaxPossiblePoint;
    const double q = PercentOf(a, c);
    if (!formulation.isEmpty())
        formulation += QStringLiteral("; ");
    formulation += FormatNumber(a, 1);
    const QString line = QStringLiteral(" ") + sectionResult.SectionName + QStringLiteral(":") + kCrLf + QStringLiteral(" ")
        + sectionResult.ResultFormulation + QStringLiteral(", ") + FormatNumber(q, 1) + QStringLiteral("% (")
        + FormatNumber(a, 1) + QStringLiteral(" из ") + FormatNumber(c, 1) + QStringLiteral(")") + kCrLf
        + QStringLiteral(" ") + sectionResult.ResultDescription->Text;
    // A title already in the description counts as text, so the first section after a title is set
    // off by the same separator.
    if (!description.isEmpty())
        description += QStringLiteral(" ") + kCrLf + QStringLiteral(" ") + kCrLf;
    description += line;
    pointsTotal += a;
    maximumTotal += c;
}

void PickExtremeScales(const TTest &test, TScaleSet &positions, int direction, int count)
{
    positions.reset();
    const TNVCollection<TSectionResult> *sections = test.Result ? test.Result->SectionResults.get() : nullptr;
    const int k = sections ? sections->Count() : 0;
    count = std::min(count, k);
    if (count <= 0 || (direction != 1 && direction != 2))
        return;
    const bool highest = direction == 1;
    // Each pass takes the best section not yet picked. Values 5, 9, 9, 2 with count 2 give
    // positions 1 and 2 for the highest, 3 and 0 for the lowest.
    for (int pass = 0; pass < count; ++pass) {
        double best = highest ? -1e8 : 1e8;
        int bestPosition = -1;
        for (int i = 0; i < k; ++i) {
            // The bound is checked first because bitset::test throws for a position outside the
            // set.
            if (i < 256 && positions.test(size_t(i)))
                continue;
            const std::optional<double> value = SectionValue(*sections->Items(i), test.ProfileValueKind);
            if (!value)
                continue;
            if (highest ? *value > best : *value < best) {
                best = *value;
                bestPosition = i;
            }
        }
        if (bestPosition >= 0 && bestPosition < 256)
            positions.set(size_t(bestPosition));
    }
}

void BuildProfileText(const TTest &test, double &pointsTotal, double &maximumTotal, QString &formulation,
                      QString &description)
{
    pointsTotal = 0;
    maximumTotal = 0;
    formulation.clear();
    description.clear();
    const TNVCollection<TSectionResult> *sections = test.Result ? test.Result->SectionResults.get() : nullptr;
    const int k = sections ? sections->Count() : 0;
    const int mode = test.ProfileMode;
    const int n = test.ProfileCount;

    // Sections are listed in their stored order, also when picked by value, since the set keeps no
    // ranking. Only listed sections add to the totals.
    auto lines = [&](auto listed) {
        for (int i = 0; i < k; ++i)
            if (listed(i))
                FormatResultLine(*sections->Items(i), pointsTotal, maximumTotal, description, formulation);
    };

    // Modes 0 to 4 and 6 to 10 build the same texts in pairs, such as 1 and 7. Mode 5 matches no
    // branch and leaves everything empty.
    if (mode == 0 || mode == 6)
        lines([](int) { return true; });
    if (mode == 1 || mode == 7) {
        // The title stays even when no section is significant, so the description is not empty in
        // these modes.
        description = kProfileSignificantTitle;
        lines([&](int i) { return sections->Items(i)->IsResultSignificant; });
    }
    if (mode == 2 || mode == 4 || mode == 8 || mode == 10) {
        TScaleSet picked;
        PickExtremeScales(test, picked, 1, n);
        description = kProfileHighestTitle;
        lines([&](int i) { return i < 256 && picked.test(size_t(i)); });
    }
    if (mode == 3 || mode == 4 || mode == 9 || mode == 10) {
        TScaleSet picked;
        PickExtremeScales(test, picked, 2, n);
        // Modes 4 and 10 already hold the highest part, so the lowest title follows it; in modes 3
        // and 9 it opens the text.
        if (description.isEmpty())
            description = kProfileLowestTitle;
        else
            description += kCrLf + QStringLiteral(" ") + kCrLf + QStringLiteral(" ") + kProfileLowestWords
                + QStringLiteral(" (-) :");
        lines([&](int i) { return i < 256 && picked.test(size_t(i)); });
    }
}

bool TTest::Evaluate(TNVCollection<TUserAnswer> *answers, const TUser *person, const QString &usedQuestions)
{
    return EvaluateTest(*this, answers, person, usedQuestions);
}

} // namespace quorvina
