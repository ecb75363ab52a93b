// Answer scoring: the kind rules, the text rule and the score-system types.

#include "testmodel/QVScoring.h"

#include "foundation/UCommonFuncs.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTextMatch.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace quorvina {

namespace {

// The values of one of the kinds 1 to 4.
struct TChoiceValues {
    // ChoiceValues fills these members by position, so their order must match its brace lists.
    // Swapping Abst with True or Wrong here would still compile and would quietly exchange the
    // points.
    double Abst = 0;
    double True = 1;
    bool TrueDef = false;
    double Wrong = 0;
    bool WrongDef = false;
};

// The default branch serves kind 4. ScoreChoice is reached only with kinds 1 to 4, so no other
// kind lands there.
TChoiceValues ChoiceValues(const TPredeterminedAnalyse &ss, int kind)
{
    switch (kind) {
    case 1:
        return {ss.pa_Abstention1, ss.pa_TrueAnsVal1, ss.pa_IsTrueAnsDef1, ss.pa_WrongAnsVal1, ss.pa_IsWrongAnsDef1};
    case 2:
        return {ss.pa_Abstention2, ss.pa_TrueAnsVal2, ss.pa_IsTrueAnsDef2, ss.pa_WrongAnsVal2, ss.pa_IsWrongAnsDef2};
    case 3:
        return {ss.pa_Abstention3, ss.pa_TrueAnsVal3, ss.pa_IsTrueAnsDef3, ss.pa_WrongAnsVal3, ss.pa_IsWrongAnsDef3};
    default:
        return {ss.pa_Abstention4, ss.pa_TrueAnsVal4, ss.pa_IsTrueAnsDef4, ss.pa_WrongAnsVal4, ss.pa_IsWrongAnsDef4};
    }
}

// A value that a flag makes count per option: value x n.
double PerOption(double value, bool flag, int n) { return flag ? value * n : value; }
// A value that a flag makes a penalty per option: -(|value| x n).
double PenaltyPerOption(double value, bool flag, int n) { return flag ? -(std::fabs(value) * n) : value; }

// A null collection counts as empty, so the loops below can run over an absent pair, tip or
// synonym list without a check of their own.
int CountOf(const TNorvaneCollection *items) { return items ? items->Count() : 0; }

// The number of words of an index list (maximal runs of characters other than ";"),
// counted without splitting the text.
int WordCount(const QString &list) { return int(IndexWordCount(list)); }

// Marks, for each option position 0 to n - 1, whether some pair has it as Value1; the
// marks of up to 256 options need no heap.
class TOptionMarks {
public:
    // Pairs whose Value1 lies outside 0 to n - 1 are ignored, and a repeated position is marked
    // once. Only the first n marks are initialised, so the index operator must be given a position
    // below the n passed here.
    TOptionMarks(const TNVCollection<TDuplexInteger> *pairs, int n)
    {
        const size_t count = size_t(std::max(n, 0));
        if (count > sizeof small_) {
            large_.assign(count, 0);
            marks_ = large_.data();
        } else {
            // The inline buffer is not cleared by its declaration. Without this fill, unmarked
            // positions would read as leftover stack content.
            std::fill_n(small_, count, char(0));
        }
        for (int k = 0; k < CountOf(pairs); ++k) {
            const std::int32_t v = pairs->Items(k)->Value1;
            if (v >= 0 && v < n)
                marks_[size_t(v)] = 1;
        }
    }
    char operator[](size_t i) const { return marks_[i]; }

private:
    char small_[256];
    std::vector<char> large_;
    // Points either into this same object or into large_. An instance therefore has to be used
    // where it was built: a plain copy would go on reading the source's buffer.
    char *marks_ = small_;
};

// The cells (left item j, option i) of pairs inside an m x n grid, sorted, each once.
std::vector<std::uint64_t> GridCells(const TNVCollection<TDuplexInteger> *pairs, int m, int n)
{
    std::vector<std::uint64_t> cells;
    cells.reserve(size_t(CountOf(pairs)));
    for (int k = 0; k < CountOf(pairs); ++k) {
        const TDuplexInteger *p = pairs->Items(k);
        // The range test comes before the packing, so no negative number reaches the unsigned
        // casts. The left item fills the upper 32 bits and the option the lower, which makes the
        // cell (2, 3) equal to 2 x 2^32 + 3 and sorts cells by left item first.
        if (p->Value1 >= 0 && p->Value1 < m && p->Value2 >= 0 && p->Value2 < n)
            cells.push_back((std::uint64_t(std::uint32_t(p->Value1)) << 32) | std::uint32_t(p->Value2));
    }
    std::sort(cells.begin(), cells.end());
    // unique removes only neighbouring equals, so it needs the sort before it. ScoreMatching
    // relies on both: its walk over two lists would miscount unsorted or repeated cells.
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

// The option position of each test answer index of a question's AnswerList, mapped once:
// what TQuestion::IndexOfAnswer gives for every index (the first place; -1 for -1 and for
// an index not listed; a word that is not a number takes its place but is never found).
class TOptionPositions {
public:
    explicit TOptionPositions(const TQuestion &q)
    {
        std::int32_t position = 0;
        ForEachIndexWord(q.AnswerList, [&](QStringView word) {
            const std::int32_t value = IndexWordNumber(word).value_or(-1);
            // Only the first place of a repeated index is kept, while the position still advances
            // for the repeat. With the list "5;7;5", index 5 maps to 0 and 7 to 1, and a word
            // after them would get position 3.
            if (value != -1 && !positions_.contains(value))
                positions_.insert(value, position);
            ++position;
        });
    }
    std::int32_t Of(std::int32_t answerIndex) const
    {
        return answerIndex == -1 ? -1 : positions_.value(answerIndex, -1);
    }

private:
    QHash<std::int32_t, std::int32_t> positions_;
};

// Scores the kinds with a single chosen option. The tests run from the strongest outcome down:
// refusal flag, right answer, the options that stand for a refusal, then distance or plain wrong.
// Moving one changes results, because the key may itself be one of the special options.
TAnswerScore ScoreChoice(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a, int kind)
{
    const TChoiceValues v = ChoiceValues(ss, kind);
    // The options are counted only when a value counts per option.
    const bool perOption = v.TrueDef || v.WrongDef || (kind == 3 && (ss.pa_IsPartTrueAnsDef3 || ss.pa_IsPartWrongAnsDef3));
    // Zero is harmless when no flag is set, since PerOption and PenaltyPerOption then ignore n and
    // the part values are taken as they stand.
    const int n = perOption ? WordCount(q.AnswerList) : 0;
    TAnswerScore r;
    // Set before the first return, so a refused or wrong answer still reports what the question
    // could have given.
    r.Maximum = PerOption(v.True, v.TrueDef, n);
    if (a.IsRefused) {
        r.Points = v.Abst;
        r.State = kAnswerRefused;
        return r;
    }
    // Both indexes are held in 64 bits, which keeps the distance between two far-apart 32-bit
    // values from overflowing.
    const std::int64_t chosen = a.AnswerID;
    const std::int64_t key = q.Key->AnswerIndex;
    // -1 means that no option is chosen, so it is not right even when the key is also -1.
    const bool right = chosen != -1 && chosen == key;
    if (right) {
        r.Points = r.Maximum;
        r.State = kAnswerRight;
        return r;
    }
    if (kind == 3) {
        if (chosen == -1)
            return r; // no option chosen: 0 points, state 0
        // Option 2 of kind 3 counts as a refusal, but only when it is not the key; the test for a
        // right answer has already returned in that case.
        if (chosen == 2) {
            r.Points = v.Abst;
            r.State = kAnswerRefused;
            return r;
        }
        // The distance from the key grades the answer. With n = 5, a part value of 0.5 and its
        // flag set, key 4 and choice 3 give d = 1 and 5 x 0.5 / 2 = 1.25 points; without the flag
        // they give 0.5.
        const std::int64_t d = chosen > key ? chosen - key : key - chosen;
        if (d == 1) {
            r.Points = ss.pa_IsPartTrueAnsDef3 ? n * ss.pa_PartTrueAnsVal3 / 2 : ss.pa_PartTrueAnsVal3;
            r.State = kAnswerWrong;
        } else if (d == 3) {
            // Here the magnitude is used. With n = 5 and a stored -0.5, the flag gives -(0.5 x 5)
            // / 2 = -1.25; without it the stored -0.5 is taken with its sign.
            r.Points = ss.pa_IsPartWrongAnsDef3 ? -(std::fabs(ss.pa_PartWrongAnsVal3) * n) / 2 : ss.pa_PartWrongAnsVal3;
            r.State = kAnswerWrong;
        } else if (d == 4) {
            r.Points = PenaltyPerOption(v.Wrong, v.WrongDef, n);
            r.State = kAnswerWrong;
        }
        return r;
    }
    // In kind 2, option 1 plays the part of a refusal unless it is the key.
    if (kind == 2 && chosen == 1) {
        r.Points = v.Abst;
        r.State = kAnswerRefused;
        return r;
    }
    // For kinds 1, 2 and 4 an answer with no option chosen (-1) also arrives here and gets the
    // wrong value. Kind 3 has returned before this point.
    r.Points = PenaltyPerOption(v.Wrong, v.WrongDef, n);
    r.State = kAnswerWrong;
    return r;
}

TAnswerScore ScoreSeveral(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a, int n)
{
    TAnswerScore r;
    const int keyCount = CountOf(q.Key->Pairs.get());
    // With 2 key pairs, 5 options, 1 point per hit and 0.25 per option rightly left alone, the
    // maximum is 2 + 3 x 0.25 = 2.75. A zero or negative value for options left alone does not
    // lower it.
    r.Maximum = keyCount * ss.pa_TruePosVal5;
    if (ss.pa_EscWrongPosVal5 > 0)
        r.Maximum += (n - keyCount) * ss.pa_EscWrongPosVal5;
    if (a.IsRefused) {
        r.Points = ss.pa_Abstention5;
        r.State = kAnswerRefused;
        return r;
    }
    const TOptionMarks inKey(q.Key->Pairs.get(), n);
    const TOptionMarks chosen(a.AnswerPairs.get(), n);
    bool fault = false;
    // Each option is judged by itself. With the default values, 5 options, key {0, 2} and choice
    // {0, 3}, option 0 gives +1, options 2 and 3 give -1 each and the other two give 0: the total
    // is -1 and the state is wrong.
    for (int i = 0; i < n; ++i) {
        if (inKey[size_t(i)] && chosen[size_t(i)]) {
            r.Points += ss.pa_TruePosVal5;
        } else if (inKey[size_t(i)] != chosen[size_t(i)]) {
            // A missed key option and a wrongly chosen one cost the same, and one of either is
            // enough to make the whole answer wrong, whatever the points add up to.
            r.Points += ss.pa_WrongPosVal5;
            fault = true;
        } else {
            r.Points += ss.pa_EscWrongPosVal5;
        }
    }
    r.State = fault ? kAnswerWrong : kAnswerRight;
    return r;
}

// All or nothing: the answer earns the full maximum or the wrong value, with no credit for options
// that are partly in order.
TAnswerScore ScoreSequence(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a, int n)
{
    TAnswerScore r;
    r.Maximum = PerOption(ss.pa_TrueSequenceVal6, ss.pa_IsTrueSequenceDef6, n);
    if (a.IsRefused) {
        r.Points = ss.pa_Abstention6;
        r.State = kAnswerRefused;
        return r;
    }
    const TNVCollection<TDuplexInteger> *keyPairs = q.Key->Pairs.get();
    const TNVCollection<TDuplexInteger> *answerPairs = a.AnswerPairs.get();
    const int keyCount = CountOf(keyPairs);
    const int answerCount = CountOf(answerPairs);
    // An empty key, an empty answer or differing pair counts end with 0 points and the
    // undetermined state, not as wrong; Maximum is already set.
    if (keyCount == 0 || answerCount == 0 || keyCount != answerCount)
        return r;
    // The first answer pair of each option position, in answer order.
    const TOptionPositions positions(q);
    QHash<std::int32_t, const TDuplexInteger *> firstAt;
    firstAt.reserve(answerCount);
    for (int j = 0; j < answerCount; ++j) {
        const TDuplexInteger *ap = answerPairs->Items(j);
        // Answer pairs name an option by its test answer index, whereas key pairs name it by its
        // position in AnswerList. The answer side is translated so that both can be compared.
        const std::int32_t position = positions.Of(ap->Value1);
        if (!firstAt.contains(position))
            firstAt.insert(position, ap);
    }
    for (int k = 0; k < keyCount; ++k) {
        const TDuplexInteger *kp = keyPairs->Items(k);
        const TDuplexInteger *ap = firstAt.value(kp->Value1, nullptr);
        // Value2 is what must agree for the same option. The first difference settles the result:
        // with 4 options, a wrong value of 1 and its flag set, it gives -4.
        if (ap && ap->Value2 != kp->Value2) {
            r.Points = PenaltyPerOption(ss.pa_WrongSequenceVal6, ss.pa_IsWrongSequenceDef6, n);
            r.State = kAnswerWrong;
            return r;
        }
    }
    r.Points = r.Maximum;
    r.State = kAnswerRight;
    return r;
}

TAnswerScore ScoreMatching(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a, int n)
{
    TAnswerScore r;
    const int m = WordCount(q.LeftItems);
    const int keyCount = CountOf(q.Key->Pairs.get());
    r.Maximum = keyCount * ss.pa_TruePosVal7;
    // The grid size is computed in double, so a large m x n does not overflow int.
    if (ss.pa_EscWrongPosVal7 > 0)
        r.Maximum += (double(m) * n - keyCount) * ss.pa_EscWrongPosVal7;
    if (a.IsRefused) {
        r.Points = ss.pa_Abstention7;
        r.State = kAnswerRefused;
        return r;
    }
    bool fault = false;
    if (m > 0 && n > 0) {
        // Every cell of the m x n grid is in the key, chosen, both or neither; the cells of
        // each group are counted from the pairs, not visited one by one.
        const std::vector<std::uint64_t> keyCells = GridCells(q.Key->Pairs.get(), m, n);
        const std::vector<std::uint64_t> chosenCells = GridCells(a.AnswerPairs.get(), m, n);
        double both = 0;
        // Walks both sorted lists together, advancing the one with the smaller cell, so every
        // shared cell is met once without a look-up.
        for (size_t k = 0, c = 0; k < keyCells.size() && c < chosenCells.size();) {
            if (keyCells[k] < chosenCells[c]) {
                ++k;
            } else if (chosenCells[c] < keyCells[k]) {
                ++c;
            } else {
                ++both;
                ++k;
                ++c;
            }
        }
        // In a 3 x 4 grid with 3 key cells, 3 chosen and 2 shared, onlyOne is 3 + 3 - 4 = 2 and
        // neither is 12 - (2 + 2) = 8. The default values then give 2 - 2 + 0 = 0 points and the
        // state wrong.
        const double onlyOne = double(keyCells.size()) + double(chosenCells.size()) - 2 * both;
        const double neither = double(m) * double(n) - (onlyOne + both);
        r.Points = both * ss.pa_TruePosVal7 + onlyOne * ss.pa_WrongPosVal7 + neither * ss.pa_EscWrongPosVal7;
        fault = onlyOne > 0;
    }
    r.State = fault ? kAnswerWrong : kAnswerRight;
    return r;
}

TAnswerScore ScoreText(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a)
{
    TAnswerScore r;
    r.Maximum = ss.pa_TrueAnsVal8;
    if (a.IsRefused) {
        r.Points = ss.pa_Abstention8;
        r.State = kAnswerRefused;
        return r;
    }
    const TNVLimit *limit = q.Key->Limit.get();
    double value = 0;
    // The key's Limit serves as both criterion and settings. MatchTextAnswer fills value in each
    // case, so the wrong points need no branch here; a key without a Limit gives the wrong value.
    const bool matched = MatchTextAnswer(a.AnswerText, limit, ss.pa_TrueAnsVal8, ss.pa_WrongAnsVal8, value, limit);
    r.Points = value;
    r.State = matched ? kAnswerRight : kAnswerWrong;
    return r;
}

TAnswerScore ScoreKeyWords(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a)
{
    TAnswerScore r;
    const TNVCollection<TNVLimit> *criteria = q.Key->Limits.get();
    const int c = CountOf(criteria);
    r.Maximum = c * ss.pa_TrueAnsVal9;
    if (a.IsRefused) {
        r.Points = ss.pa_Abstention9;
        r.State = kAnswerRefused;
        return r;
    }
    const TNVLimit *settings = q.Key->Limit.get();
    const QStringList words = IndexListWords(a.AnswerText);
    bool fault = false;
    for (int k = 0; k < c; ++k) {
        bool found = false;
        // The order of the words does not matter, and one word may satisfy several criteria. The
        // first matching word ends the search, so a synonym hit is not improved by a later word
        // that matches the criterion's own text.
        for (const QString &word : words) {
            double value = 0;
            if (MatchTextAnswer(word, criteria->Items(k), ss.pa_TrueAnsVal9, ss.pa_WrongAnsVal9, value, settings)) {
                r.Points += value;
                found = true;
                break;
            }
        }
        if (!found) {
            // Hits and misses are summed. With values 1 and -1, one own-text hit, one synonym of
            // weight 0.5 and one miss give 1 + 0.5 - 1 = 0.5 points out of 3, and the state is
            // wrong.
            r.Points += ss.pa_WrongAnsVal9;
            fault = true;
        }
    }
    r.State = fault ? kAnswerWrong : kAnswerRight;
    return r;
}

TAnswerScore ScoreWordSequence(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a)
{
    TAnswerScore r;
    const TNVCollection<TNVLimit> *criteria = q.Key->Limits.get();
    const int c = CountOf(criteria);
    r.Maximum = PerOption(ss.pa_TrueSequenceVal10, ss.pa_IsTrueSequenceDef10, c);
    if (a.IsRefused) {
        r.Points = ss.pa_Abstention10;
        r.State = kAnswerRefused;
        return r;
    }
    const TNVLimit *settings = q.Key->Limit.get();
    const QStringList words = IndexListWords(a.AnswerText);
    double sum = 0;
    for (int i = 0; i < c; ++i) {
        double value = 0;
        // Word i is held against criterion i. The length test must come first, because it keeps
        // words.at(i) inside the list when the answer is too short. Words beyond the last
        // criterion are not looked at.
        if (words.size() < i + 1 ||
            !MatchTextAnswer(words.at(i), criteria->Items(i), ss.pa_TrueSequenceVal10, ss.pa_WrongSequenceVal10,
                             value, settings)) {
            // The first miss discards the sum gathered so far. With 3 criteria and the defaults
            // (value 1, flag set) the result is -3.
            r.Points = ss.pa_IsWrongSequenceDef10 ? -(c * std::fabs(ss.pa_WrongSequenceVal10))
                                                  : ss.pa_WrongSequenceVal10;
            r.State = kAnswerWrong;
            return r;
        }
        sum += value;
    }
    // With the flag, synonym weights count: three hits, one of them by a synonym of weight 0.5,
    // give 2.5 of 3. Without it the fixed value is given and the weights have no effect.
    r.Points = ss.pa_IsTrueSequenceDef10 ? sum : ss.pa_TrueSequenceVal10;
    r.State = kAnswerRight;
    return r;
}

TAnswerScore ScoreEssay(const TPredeterminedAnalyse &ss, const TUserAnswer &a)
{
    TAnswerScore r;
    r.Maximum = ss.pa_EssayMaxPoint;
    // An essay without text is treated like an explicit refusal.
    if (a.IsRefused || a.AnswerText.isEmpty()) {
        r.Points = ss.pa_Abstention11;
        r.State = kAnswerRefused;
        return r;
    }
    // The mark for a missing rating is replaced by 0 so that it does not enter the totals as
    // points. The state is not worked out here but taken over from the answer.
    r.Points = a.ExpertPoints == kNotRatedByExpert ? 0 : a.ExpertPoints;
    r.State = a.State;
    return r;
}

} // namespace


bool MatchTextAnswer(const QString &answerText, const TNVLimit *criterion, double right, double wrong,
                     double &value, const TNVLimit *settings)
{
    // Set before the first return, so a false result leaves the wrong value in place.
    value = wrong;
    if (!criterion)
        return false;
    const TNVLimit &s = settings ? *settings : *criterion;
    if (MatchText(answerText, criterion->Text, s.MatchMode, s.CaseSensitive, s.WholeText, false)) {
        value = right;
        return true;
    }
    const TNVCollection<TKeyWordSynonym> *synonyms = criterion->Synonyms.get();
    for (int k = 0; k < CountOf(synonyms); ++k) {
        const TKeyWordSynonym *syn = synonyms->Items(k);
        if (MatchText(answerText, syn->Text, s.MatchMode, s.CaseSensitive, s.WholeText, false)) {
            // The first matching synonym wins even if a later one weighs more, so their order
            // matters. A right value of 2 and a weight of 0.5 give 1.
            value = right * syn->Weight;
            return true;
        }
    }
    return false;
}

double TipPenalty(const TQuestion &question, const TPredeterminedAnalyse &scoreSystem, const TUserAnswer &answer)
{
    double p = 0;
    if (answer.UsedTips.isEmpty())
        return p;
    const TNVCollection<TTip> *tips = question.Tips.get();
    const int count = CountOf(tips);
    ForEachIndexWord(answer.UsedTips, [&](QStringView word) {
        const std::optional<std::int32_t> index = IndexWordNumber(word);
        if (!index || *index < 0 || *index >= count)
            return; // not a number, or no tip of the question
        // The sum keeps the sign of pa_TipUsingPoints, and callers add it. At the default -0.5,
        // used tips costing 1 and 2 give -1.5. A tip listed twice is charged twice.
        p += tips->Items(*index)->Cost * scoreSystem.pa_TipUsingPoints;
    });
    return p;
}

TAnswerScore ScoreAnswerByKind(const TQuestion &question, const TPredeterminedAnalyse &scoreSystem,
                               const TUserAnswer &answer)
{
    // The kind comes from the answer. The rules for kinds 1 to 10 dereference the question's Key
    // without testing it, so a direct caller must make sure it exists; ScoreAnswer does so
    // beforehand.
    const int kind = answer.QuestionType;
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
        return ScoreChoice(question, scoreSystem, answer, kind);
    case 5: return ScoreSeveral(question, scoreSystem, answer, WordCount(question.AnswerList));
    case 6: return ScoreSequence(question, scoreSystem, answer, WordCount(question.AnswerList));
    case 7: return ScoreMatching(question, scoreSystem, answer, WordCount(question.AnswerList));
    case 8: return ScoreText(question, scoreSystem, answer);
    case 9: return ScoreKeyWords(question, scoreSystem, answer);
    case 10: return ScoreWordSequence(question, scoreSystem, answer);
    case 11: return ScoreEssay(scoreSystem, answer);
    default: return {};
    }
}

TAnswerScore ScoreAnswer(const TQuestion *question, const TPredeterminedAnalyse *scoreSystem,
                         const TUserAnswer *answer)
{
    TAnswerScore r;
    if (!question || !question->Key || !answer || !scoreSystem)
        return r;
    const TPredeterminedAnalyse &ss = *scoreSystem;
    r = ScoreAnswerByKind(*question, ss, *answer);
    const double w = question->Weight;
    // Switching on the raw byte lets a stored value outside the enum reach the default branch,
    // where neither weight nor tip penalty is applied.
    switch (static_cast<std::uint8_t>(ss.ss_ScoreSystemType)) {
    case 0:
        // Only the state survives from the kind's rule: partial points are dropped and used tips
        // cost nothing.
        r.Points = r.State == kAnswerRight ? w : 0;
        r.Maximum = w;
        break;
    case 1: {
        const double p = TipPenalty(*question, ss, *answer);
        // Refused and undetermined answers both keep this value. A wrong answer worth 0 with a tip
        // penalty of -0.5 and weight 2 ends at -1, so points can fall below zero.
        double general = ss.ss_General_NoAnswerPoints;
        if (r.State == kAnswerRight)
            general = ss.ss_General_RightAnswerPoints;
        else if (r.State == kAnswerWrong)
            general = ss.ss_General_WrongAnswerPoints;
        r.Points = (general + p) * w;
        r.Maximum = ss.ss_General_RightAnswerPoints * w;
        break;
    }
    case 2: {
        const double p = TipPenalty(*question, ss, *answer);
        // The penalty is added before weighting, so it grows with the weight: 3 points, -0.5 for
        // tips and weight 2 give 5, against a maximum of 3 x 2 = 6.
        r.Points = (r.Points + p) * w;
        r.Maximum = r.Maximum * w;
        break;
    }
    default:
        break;
    }
    return r;
}

void ScoreAnswer(const TQuestion *question, const TPredeterminedAnalyse *scoreSystem, TAnswerState &state,
                 double &maximum, double &points, const TUserAnswer *answer)
{
    const TAnswerScore r = ScoreAnswer(question, scoreSystem, answer);
    state = r.State;
    maximum = r.Maximum;
    points = r.Points;
}

void TTest::ScoreAnswer(const TQuestion *question, const TPredeterminedAnalyse *scoreSystem, TAnswerState &state,
                        double &maximum, double &points, const TUserAnswer *answer) const
{
    // The namespace prefix is needed: an unqualified call would find this member function and not
    // the free one.
    quorvina::ScoreAnswer(question, scoreSystem, state, maximum, points, answer);
}

} // namespace quorvina
