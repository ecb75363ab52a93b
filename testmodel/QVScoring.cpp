// Answer scoring: the kind rules, the text rule and the score-system types.

#include "testmodel/QVScoring.h"

#include "testmodel/QVTextMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorvina {

namespace {

// The values of one of the kinds 1 to 4.
struct TChoiceValues {
    double Abst = 0;
    double True = 1;
    bool TrueDef = false;
    double Wrong = 0;
    bool WrongDef = false;
};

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

int CountOf(const TNorvaneCollection *items) { return items ? items->Count() : 0; }

bool KeyHasOption(const TNVCollection<TDuplexInteger> *pairs, std::int32_t value1)
{
    for (int k = 0; k < CountOf(pairs); ++k)
        if (pairs->Items(k)->Value1 == value1)
            return true;
    return false;
}

bool HasPair(const TNVCollection<TDuplexInteger> *pairs, std::int32_t value1, std::int32_t value2)
{
    for (int k = 0; k < CountOf(pairs); ++k) {
        const TDuplexInteger *p = pairs->Items(k);
        if (p->Value1 == value1 && p->Value2 == value2)
            return true;
    }
    return false;
}

TAnswerScore ScoreChoice(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a, int kind, int n)
{
    const TChoiceValues v = ChoiceValues(ss, kind);
    TAnswerScore r;
    r.Maximum = PerOption(v.True, v.TrueDef, n);
    if (a.IsRefused) {
        r.Points = v.Abst;
        r.State = kAnswerRefused;
        return r;
    }
    const std::int64_t chosen = a.AnswerID;
    const std::int64_t key = q.Key->AnswerIndex;
    const bool right = chosen != -1 && chosen == key;
    if (right) {
        r.Points = r.Maximum;
        r.State = kAnswerRight;
        return r;
    }
    if (kind == 3) {
        if (chosen == -1)
            return r; // no option chosen: 0 points, state 0
        if (chosen == 2) {
            r.Points = v.Abst;
            r.State = kAnswerRefused;
            return r;
        }
        const std::int64_t d = chosen > key ? chosen - key : key - chosen;
        if (d == 1) {
            r.Points = ss.pa_IsPartTrueAnsDef3 ? n * ss.pa_PartTrueAnsVal3 / 2 : ss.pa_PartTrueAnsVal3;
            r.State = kAnswerWrong;
        } else if (d == 3) {
            r.Points = ss.pa_IsPartWrongAnsDef3 ? -(std::fabs(ss.pa_PartWrongAnsVal3) * n) / 2 : ss.pa_PartWrongAnsVal3;
            r.State = kAnswerWrong;
        } else if (d == 4) {
            r.Points = PenaltyPerOption(v.Wrong, v.WrongDef, n);
            r.State = kAnswerWrong;
        }
        return r;
    }
    if (kind == 2 && chosen == 1) {
        r.Points = v.Abst;
        r.State = kAnswerRefused;
        return r;
    }
    r.Points = PenaltyPerOption(v.Wrong, v.WrongDef, n);
    r.State = kAnswerWrong;
    return r;
}

TAnswerScore ScoreSeveral(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a, int n)
{
    TAnswerScore r;
    const int keyCount = CountOf(q.Key->Pairs.get());
    r.Maximum = keyCount * ss.pa_TruePosVal5;
    if (ss.pa_EscWrongPosVal5 > 0)
        r.Maximum += (n - keyCount) * ss.pa_EscWrongPosVal5;
    if (a.IsRefused) {
        r.Points = ss.pa_Abstention5;
        r.State = kAnswerRefused;
        return r;
    }
    bool fault = false;
    for (int i = 0; i < n; ++i) {
        const bool inKey = KeyHasOption(q.Key->Pairs.get(), i);
        const bool chosen = KeyHasOption(a.AnswerPairs.get(), i);
        if (inKey && chosen) {
            r.Points += ss.pa_TruePosVal5;
        } else if (inKey != chosen) {
            r.Points += ss.pa_WrongPosVal5;
            fault = true;
        } else {
            r.Points += ss.pa_EscWrongPosVal5;
        }
    }
    r.State = fault ? kAnswerWrong : kAnswerRight;
    return r;
}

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
    if (keyCount == 0 || answerCount == 0 || keyCount != answerCount)
        return r;
    for (int k = 0; k < keyCount; ++k) {
        const TDuplexInteger *kp = keyPairs->Items(k);
        for (int j = 0; j < answerCount; ++j) {
            const TDuplexInteger *ap = answerPairs->Items(j);
            if (q.IndexOfAnswer(ap->Value1) != kp->Value1)
                continue;
            if (ap->Value2 != kp->Value2) {
                r.Points = PenaltyPerOption(ss.pa_WrongSequenceVal6, ss.pa_IsWrongSequenceDef6, n);
                r.State = kAnswerWrong;
                return r;
            }
            break;
        }
    }
    r.Points = r.Maximum;
    r.State = kAnswerRight;
    return r;
}

TAnswerScore ScoreMatching(const TQuestion &q, const TPredeterminedAnalyse &ss, const TUserAnswer &a, int n)
{
    TAnswerScore r;
    const int m = int(IndexListWords(q.LeftItems).size());
    const int keyCount = CountOf(q.Key->Pairs.get());
    r.Maximum = keyCount * ss.pa_TruePosVal7;
    if (ss.pa_EscWrongPosVal7 > 0)
        r.Maximum += (double(m) * n - keyCount) * ss.pa_EscWrongPosVal7;
    if (a.IsRefused) {
        r.Points = ss.pa_Abstention7;
        r.State = kAnswerRefused;
        return r;
    }
    bool fault = false;
    if (m > 0 && n > 0) {
        for (int j = 0; j < m; ++j) {
            for (int i = 0; i < n; ++i) {
                const bool inKey = HasPair(q.Key->Pairs.get(), j, i);
                const bool chosen = HasPair(a.AnswerPairs.get(), j, i);
                if (inKey && chosen) {
                    r.Points += ss.pa_TruePosVal7;
                } else if (inKey != chosen) {
                    r.Points += ss.pa_WrongPosVal7;
                    fault = true;
                } else {
                    r.Points += ss.pa_EscWrongPosVal7;
                }
            }
        }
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
        for (const QString &word : words) {
            double value = 0;
            if (MatchTextAnswer(word, criteria->Items(k), ss.pa_TrueAnsVal9, ss.pa_WrongAnsVal9, value, settings)) {
                r.Points += value;
                found = true;
                break;
            }
        }
        if (!found) {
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
        if (words.size() < i + 1 ||
            !MatchTextAnswer(words.at(i), criteria->Items(i), ss.pa_TrueSequenceVal10, ss.pa_WrongSequenceVal10,
                             value, settings)) {
            r.Points = ss.pa_IsWrongSequenceDef10 ? -(c * std::fabs(ss.pa_WrongSequenceVal10))
                                                  : ss.pa_WrongSequenceVal10;
            r.State = kAnswerWrong;
            return r;
        }
        sum += value;
    }
    r.Points = ss.pa_IsTrueSequenceDef10 ? sum : ss.pa_TrueSequenceVal10;
    r.State = kAnswerRight;
    return r;
}

TAnswerScore ScoreEssay(const TPredeterminedAnalyse &ss, const TUserAnswer &a)
{
    TAnswerScore r;
    r.Maximum = ss.pa_EssayMaxPoint;
    if (a.IsRefused || a.AnswerText.isEmpty()) {
        r.Points = ss.pa_Abstention11;
        r.State = kAnswerRefused;
        return r;
    }
    r.Points = a.ExpertPoints == kNotRatedByExpert ? 0 : a.ExpertPoints;
    r.State = a.State;
    return r;
}

} // namespace


bool MatchTextAnswer(const QString &answerText, const TNVLimit *criterion, double right, double wrong,
                     double &value, const TNVLimit *settings)
{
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
            value = right * syn->Weight;
            return true;
        }
    }
    return false;
}

double TipPenalty(const TQuestion &question, const TPredeterminedAnalyse &scoreSystem, const TUserAnswer &answer)
{
    double p = 0;
    const TNVCollection<TTip> *tips = question.Tips.get();
    const int count = CountOf(tips);
    for (const QString &word : IndexListWords(answer.UsedTips)) {
        bool ok = false;
        const int index = word.trimmed().toInt(&ok);
        if (!ok || index < 0 || index >= count)
            continue;
        p += tips->Items(index)->Cost * scoreSystem.pa_TipUsingPoints;
    }
    return p;
}

TAnswerScore ScoreAnswerByKind(const TQuestion &question, const TPredeterminedAnalyse &scoreSystem,
                               const TUserAnswer &answer)
{
    const int kind = answer.QuestionType;
    const int n = int(IndexListWords(question.AnswerList).size());
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
        return ScoreChoice(question, scoreSystem, answer, kind, n);
    case 5: return ScoreSeveral(question, scoreSystem, answer, n);
    case 6: return ScoreSequence(question, scoreSystem, answer, n);
    case 7: return ScoreMatching(question, scoreSystem, answer, n);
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
    switch (static_cast<std::uint8_t>(ss.ss_ScoreSystemType)) {
    case 0:
        r.Points = r.State == kAnswerRight ? w : 0;
        r.Maximum = w;
        break;
    case 1: {
        const double p = TipPenalty(*question, ss, *answer);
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
        r.Points = (r.Points + p) * w;
        r.Maximum = r.Maximum * w;
        break;
    }
    default:
        break;
    }
    return r;
}

void ScoreAnswer(const TTest *, const TQuestion *question, const TPredeterminedAnalyse *scoreSystem,
                 TAnswerState &state, double &maximum, double &points, const TUserAnswer *answer)
{
    const TAnswerScore r = ScoreAnswer(question, scoreSystem, answer);
    state = r.State;
    maximum = r.Maximum;
    points = r.Points;
}


} // namespace quorvina
