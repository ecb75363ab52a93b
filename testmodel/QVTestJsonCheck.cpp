// Whether a test fits together: the checks the builder (and the dump) runs over a whole
// test, each problem one warning naming the field path. A test that fails them still
// loads; these are the places where a session would ask what cannot be answered, score
// what cannot be right, or end without a result.

#include "testmodel/QVTestJson.h"
#include "testmodel/QVTestJsonInternal.h"

#include "foundation/UCommonFuncs.h"
#include "testmodel/QVThresholds.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace quorvina {

using namespace testjson;

namespace {

// The words of an index list, each with its value when it is a decimal integer.
struct TWord {
    // The word as IndexListWords gave it, untrimmed, so that a warning can quote exactly what the
    // list holds even when it is no number.
    QString Text;
    // Empty for a word that is not a decimal number or does not fit an int. A negative number does
    // have a value, so users must still check the range.
    std::optional<int> Value;
};

// Gives one entry per word, in list order, with repeats and unusable words kept. SectionQuestions
// depends on this: the place of a word in the list is the position a scheme refers to.
std::vector<TWord> Words(const QString &list)
{
    std::vector<TWord> words;
    for (const QString &w : IndexListWords(list)) {
        bool ok = false;
        const int v = w.trimmed().toInt(&ok);
        words.push_back({w, ok ? std::optional<int>(v) : std::nullopt});
    }
    return words;
}

// The words of list that are no value in 0..count-1 (shown joined by ", "), empty when all are.
QString WordsOutside(const QString &list, int count)
{
    // Unreadable words and readable ones out of range end up in the same list. With count 3, the
    // words 0, 5 and x give «5», «x».
    QStringList bad;
    for (const TWord &w : Words(list))
        if (!w.Value || *w.Value < 0 || *w.Value >= count)
            bad.append(QStringLiteral("«%1»").arg(w.Text));
    return bad.join(QStringLiteral(", "));
}

// Text for messages that names the valid indices of a list with count entries: 4 gives "от 0 до
// 3", 1 gives "0", and 0 says that there are none.
QString Range(int count)
{
    if (count <= 0)
        return QStringLiteral("нет ни одного");
    return count == 1 ? QStringLiteral("0") : QStringLiteral("от 0 до %1").arg(count - 1);
}

// Ten significant digits hide the rounding noise of summed weights: 0.1 + 0.2 is shown as 0.3.
QString Num(double v) { return QString::number(v, 'g', 10); }

// Decides whether answers are judged right or wrong. The key checks, the score system check and
// the warnings about tips and the disabled back action all depend on it.
bool IsKnowledgeTest(const TTest &t) { return t.TestKind == 3 || t.TestKind == 4; }

// True for an outcome that any session can get whatever the person's sex and age. Outcomes with a
// limit are not counted on when the checks look for gaps, since they may be closed to a given
// person.
bool Unrestricted(const TAnalyseItem &o) { return !o.IsSexLimit && !o.IsAgeLimit; }

// Walks one test and collects warnings. It holds references to the test and the list, so both must
// outlive it; it changes nothing but the list.
class TChecker {
public:
    TChecker(const TTest &test, QStringList &warnings) : t_(test), warnings_(warnings) {}

    // The order of the calls is the order of the warnings. The test kind picks the scoring part to
    // check: kind 1 has one scheme over all questions, kind 2 a scheme per section, kinds 3 and 4
    // the score system. Parts that the kind does not use are not checked here.
    void Run()
    {
        for (int i = 0; i < t_.Questions->Count(); ++i)
            CheckQuestion(*t_.Questions->Items(i), At(QStringLiteral("Questions"), i));
        CheckSections();
        CheckSelectionSize();
        if (t_.TestKind == 1)
            CheckScheme(*t_.Scheme, QStringLiteral("Scheme"), AllQuestions());
        if (t_.TestKind == 2)
            CheckSectioned();
        if (IsKnowledgeTest(t_))
            CheckScoreSystem();
        CheckNavigation();
        CheckBranching();
    }

private:
    const TTest &t_;
    QStringList &warnings_;

    // Both texts go into a single arg call, which fills the places in one pass. With two chained
    // calls, a "%2" inside a quoted word of the path or text would be taken for a placeholder.
    void Warn(const QString &path, const QString &what) { warnings_.append(QStringLiteral("поле «%1»: %2").arg(path, what)); }

    int QuestionCount() const { return t_.Questions->Count(); }
    int AnswerCount() const { return t_.Answers->Count(); }
    int SectionCount() const { return t_.Sections->Count(); }

    // The questions a scheme scores, by running position.
    std::vector<int> AllQuestions() const
    {
        std::vector<int> all;
        for (int i = 0; i < QuestionCount(); ++i)
            all.push_back(i);
        return all;
    }
    // Maps the positions of a section's scheme to question numbers. A bad word becomes -1 instead
    // of being dropped, because dropping it would shift every later position. With 3 questions,
    // the words 2, 9, 0 give 2, -1, 0.
    std::vector<int> SectionQuestions(int section) const
    {
        std::vector<int> list;
        for (const TWord &w : Words(t_.Sections->Items(section)->QuestionList))
            list.push_back(w.Value && *w.Value >= 0 && *w.Value < QuestionCount() ? *w.Value : -1);
        return list;
    }
    // Counts the words of the question's AnswerList, bad ones included. The -1 that
    // SectionQuestions puts in place of a bad word has no options, so callers need not test for it
    // before calling.
    int OptionCount(int question) const
    {
        return question < 0 ? 0 : int(IndexListWords(t_.Questions->Items(question)->AnswerList).size());
    }

    // ---- questions and their keys

    void CheckQuestion(const TQuestion &q, const QString &path)
    {
        // AnswerList and LeftItems hold numbers of the test's answers. The key checked further
        // down is different: it refers to positions within these two lists.
        const QString badOptions = WordsOutside(q.AnswerList, AnswerCount());
        if (!badOptions.isEmpty())
            Warn(Sub(path, QStringLiteral("AnswerList")),
                 QStringLiteral("%1 — не номера ответов теста (номера ответов: %2)").arg(badOptions, Range(AnswerCount())));
        const QString badLeft = WordsOutside(q.LeftItems, AnswerCount());
        if (!badLeft.isEmpty())
            Warn(Sub(path, QStringLiteral("LeftItems")),
                 QStringLiteral("%1 — не номера ответов теста (номера ответов: %2)").arg(badLeft, Range(AnswerCount())));
        // Reported here once for the whole question. CheckKey stops for a kind 7 question without
        // left items, so its pairs do not each add a warning about the same cause.
        if (q.Kind == 7 && q.LeftItems.trimmed().isEmpty())
            Warn(Sub(path, QStringLiteral("LeftItems")), QStringLiteral("у вопроса на соответствие нет левого столбца"));

        const bool scored = IsKnowledgeTest(t_);
        if (scored && q.Kind == 0)
            Warn(Sub(path, QStringLiteral("Kind")),
                 QStringLiteral("у вопроса вида 0 нет правила оценки: ответ на него никогда не бывает правильным "
                                "(для выбора одного ответа в тесте знаний нужен вид 1)"));
        const TScoreSystemType type = t_.ScoreSystem->ss_ScoreSystemType;
        // Questions of these kinds earn no points, yet under these two score types they still add
        // to the maximum, so a session cannot reach the full score.
        if (scored && q.Kind >= 12 && q.Kind <= 17
            && (type == TScoreSystemType::QuestionWeight || type == TScoreSystemType::GeneralPoints))
            Warn(Sub(path, QStringLiteral("Kind")),
                 QStringLiteral("вопрос вида %1 не оценивается, но при ss_ScoreSystemType %2 входит в максимум баллов, "
                                "который поэтому недостижим")
                     .arg(q.Kind)
                     .arg(int(type)));
        if (!scored && q.Tips->Count() > 0)
            Warn(Sub(path, QStringLiteral("Tips")),
                 QStringLiteral("советы показываются только в тестах знаний (TestKind 3 и 4), а TestKind %1").arg(t_.TestKind));
        // Keys count only where answers are scored: knowledge tests and rule branching.
        if (scored || (t_.BranchingOn && t_.BranchingKind == 0))
            CheckKey(q, Sub(path, QStringLiteral("Key")), scored);
    }

    // Works in three steps: find the key kinds that suit the question kind, stop if the key is of
    // another kind, then check the indices or criteria inside the key. The flag scored matters
    // just for a missing key, which is reported in knowledge tests and passed over when the key
    // serves rule branching alone.
    void CheckKey(const TQuestion &q, const QString &path, bool scored)
    {
        const TNVKey &k = *q.Key;
        const QString kindPath = Sub(path, QStringLiteral("KeyKind"));
        // This text is used in the messages while suits makes the decision, so the two must be
        // changed together in each branch below.
        QString needed; // the key kinds that suit the question kind
        bool suits = false;
        // The branches run upwards through the question kinds, each relying on the ones before it
        // to have taken the lower kinds. Their order therefore matters: kind 8 must be taken
        // before the test for 10 or less.
        if (q.Kind <= 4) {
            needed = QStringLiteral("1");
            suits = k.KeyKind == 1;
        } else if (q.Kind <= 7) {
            needed = QStringLiteral("от 2 до 4");
            suits = k.KeyKind >= 2 && k.KeyKind <= 4;
        } else if (q.Kind == 8) {
            needed = QStringLiteral("от 5 до 18");
            suits = k.KeyKind >= 5 && k.KeyKind <= 18;
        } else if (q.Kind <= 10) {
            needed = QStringLiteral("от 12 до 18");
            suits = k.KeyKind >= 12 && k.KeyKind <= 18;
        } else {
            // Questions of kind 11 and above are not compared with a key, so there is nothing
            // further to check. A key set on kinds 11 to 17 is reported as unused; for higher
            // kinds nothing is said.
            if (k.KeyKind != 0 && q.Kind <= 17)
                Warn(kindPath, QStringLiteral("у вопроса вида %1 ключ не используется (KeyKind %2)").arg(q.Kind).arg(k.KeyKind));
            return;
        }
        if (!suits) {
            // KeyKind 0 means that there is no key. Question kind 0 is left out because
            // CheckQuestion has already warned that such a question cannot be right in a knowledge
            // test, with or without a key.
            if (k.KeyKind == 0) {
                if (scored && q.Kind != 0)
                    Warn(kindPath, QStringLiteral("у вопроса вида %1 нет ключа: ответ на него никогда не будет "
                                                  "засчитан как правильный (нужен KeyKind %2)")
                                       .arg(q.Kind)
                                       .arg(needed));
            } else {
                Warn(kindPath, QStringLiteral("ключ вида %1 не подходит к вопросу вида %2: нужен KeyKind %3")
                                   .arg(k.KeyKind)
                                   .arg(q.Kind)
                                   .arg(needed));
            }
            // The fields of an unsuitable key are not looked at: the same field means different
            // things for different question kinds, and further warnings would just follow from the
            // first one.
            return;
        }

        // Key indices count positions in the question's own lists, not answers of the test. With
        // the AnswerList words 7, 9, 12 the count is 3: index 2 names answer 12, while 7 is out of
        // range.
        const int n = int(IndexListWords(q.AnswerList).size());
        const int m = int(IndexListWords(q.LeftItems).size());
        const auto pairPath = [&](int j, const char *field) {
            return Sub(At(Sub(path, QStringLiteral("Pairs")), j), QString::fromLatin1(field));
        };
        // Shared by the question kinds below, since each of 0 to 7 has a key that names options.
        // When the question has no options, every index gets a warning saying that there are none.
        const auto option = [&](int v, const QString &at) {
            if (v < 0 || v >= n)
                Warn(at, QStringLiteral("вариант %1 вне вариантов вопроса (%2)").arg(v).arg(Range(n)));
        };
        if (q.Kind == 7 && m == 0)
            return; // reported with LeftItems: nothing to match against
        if (q.Kind <= 4) {
            option(k.AnswerIndex, Sub(path, QStringLiteral("AnswerIndex")));
        } else if (q.Kind == 5) {
            // For kind 5 the option stands in Value1. Compare kind 7 below, where Value1 is the
            // left item and the option stands in Value2.
            for (int j = 0; j < k.Pairs->Count(); ++j)
                option(k.Pairs->Items(j)->Value1, pairPath(j, "Value1"));
        } else if (q.Kind == 6) {
            // The sets collect the different options and places, to show whether the pairs form a
            // complete order. Values out of range go in as well; they already have a warning of
            // their own.
            QSet<int> options, places;
            for (int j = 0; j < k.Pairs->Count(); ++j) {
                const TDuplexInteger &p = *k.Pairs->Items(j);
                option(p.Value1, pairPath(j, "Value1"));
                if (p.Value2 < 0 || p.Value2 >= n)
                    Warn(pairPath(j, "Value2"), QStringLiteral("место %1 вне мест вариантов (%2)").arg(p.Value2).arg(Range(n)));
                options.insert(p.Value1);
                places.insert(p.Value2);
            }
            // All three counts must equal n, otherwise an option or a place is missing or used
            // twice. For n = 3 the pairs (0,0), (1,1), (1,2) have the right count and three places
            // but just two options, so the key is reported.
            if (k.Pairs->Count() != n || options.size() != n || places.size() != n)
                Warn(Sub(path, QStringLiteral("Pairs")),
                     QStringLiteral("ключ порядка должен задать каждому из %1 вариантов свое место: ответ, в котором "
                                    "упорядочены все варианты, иначе не сравнивается с ключом")
                         .arg(n));
        } else if (q.Kind == 7) {
            for (int j = 0; j < k.Pairs->Count(); ++j) {
                // Left items are counted by m, the words of LeftItems, and options by n, so the
                // two halves of a pair have different limits.
                const int left = k.Pairs->Items(j)->Value1;
                if (left < 0 || left >= m)
                    Warn(pairPath(j, "Value1"), QStringLiteral("элемент %1 вне левого столбца (%2)").arg(left).arg(Range(m)));
                option(k.Pairs->Items(j)->Value2, pairPath(j, "Value2"));
            }
        } else if (q.Kind == 8) {
            CheckCriterion(*k.Limit, Sub(path, QStringLiteral("Limit")));
        } else {
            // Without this test an empty list would go unnoticed, as the loop below would simply
            // not run.
            if (k.Limits->Count() == 0)
                Warn(Sub(path, QStringLiteral("Limits")), QStringLiteral("нет ни одного критерия: ответ не с чем сравнить"));
            for (int j = 0; j < k.Limits->Count(); ++j)
                CheckCriterion(*k.Limits->Items(j), At(Sub(path, QStringLiteral("Limits")), j));
        }
        // The loops above say nothing about an empty list of pairs, except for kind 6, where an
        // empty key on a question with options also fails the test for a complete order.
        if (q.Kind >= 5 && q.Kind <= 7 && k.Pairs->Count() == 0)
            Warn(Sub(path, QStringLiteral("Pairs")), QStringLiteral("ключ пуст"));
    }

    // A criterion a typed answer is compared with: a text one that stores its text.
    void CheckCriterion(const TNVLimit &l, const QString &path)
    {
        // The mask drops the bit worth 128 before the kind is compared, so 1 and 129 both count as
        // text. The condition must be 3 or 4 as well; a text under another condition is treated as
        // no text.
        const bool text = (l.Kind & 127) == 1 && (l.Condition == 3 || l.Condition == 4);
        if (!text || l.Text.isEmpty())
            Warn(path, QStringLiteral("критерий без текста (Kind %1, Condition %2): напечатанный ответ с ним не совпадет")
                           .arg(l.Kind)
                           .arg(l.Condition));
    }

    // ---- sections and selection

    void CheckSections()
    {
        // Bad question numbers are reported for every test, even when the sections do not decide
        // what is asked. The search for questions that no section asks comes after this loop
        // because it applies to fewer tests.
        for (int i = 0; i < SectionCount(); ++i) {
            const QString bad = WordsOutside(t_.Sections->Items(i)->QuestionList, QuestionCount());
            if (!bad.isEmpty())
                Warn(Sub(At(QStringLiteral("Sections"), i), QStringLiteral("QuestionList")),
                     QStringLiteral("%1 — не номера вопросов (номера вопросов: %2)").arg(bad, Range(QuestionCount())));
        }
        // In these cases the sections do not choose the questions: there are none, a
        // TestQuestionCount of 0 makes the session ask everything, or branching rules lead from
        // question to question. A question outside every section is then no problem.
        if (SectionCount() == 0 || t_.TestQuestionCount == 0 || (t_.BranchingOn && t_.BranchingKind == 0))
            return;
        // Applies just without branching. When branching goes by sections, a question outside all
        // of them stays unreachable even if each section takes all its questions, so the search
        // below must still run.
        if (!t_.BranchingOn && EverySectionTakesAll())
            return; // the session asks every question of the test
        // May also contain the -1 of bad words. That does no harm, because the loop below asks for
        // numbers from 0 upwards.
        QSet<int> listed;
        for (int i = 0; i < SectionCount(); ++i)
            for (int q : SectionQuestions(i))
                listed.insert(q);
        for (int q = 0; q < QuestionCount(); ++q)
            if (!listed.contains(q))
                Warn(At(QStringLiteral("Questions"), q), QStringLiteral("вопрос не входит ни в один раздел и поэтому не задается"));
    }

    // A section takes everything when UseAll is set or when DrawCount is at least its number of
    // words: 5 words with DrawCount 5 count as all. The answer is also true for a test without
    // sections, so callers rule that case out themselves.
    bool EverySectionTakesAll() const
    {
        for (int i = 0; i < SectionCount(); ++i) {
            const TSection &s = *t_.Sections->Items(i);
            if (!s.UseAll && s.DrawCount < int(IndexListWords(s.QuestionList).size()))
                return false;
        }
        return true;
    }

    // TestQuestionCount against the number of questions a session asks (without branching).
    void CheckSelectionSize()
    {
        // With branching, the number of questions depends on the path a session takes, so there is
        // no single count to compare.
        if (t_.BranchingOn)
            return;
        if (t_.TestQuestionCount == 0) {
            // A count of 0 switches the selection off. That deserves a warning if some section was
            // set to draw fewer questions than it lists, because its DrawCount then has no effect.
            if (SectionCount() > 0 && !EverySectionTakesAll())
                Warn(QStringLiteral("TestQuestionCount"),
                     QStringLiteral("при 0 вопросы по разделам не выбираются: сеанс задает все вопросы теста (%1)").arg(QuestionCount()));
            return;
        }
        // Stands when there are no sections or when each takes all its questions: the session then
        // asks the whole test, including questions that no section lists.
        int asked = QuestionCount();
        if (SectionCount() > 0 && !EverySectionTakesAll()) {
            // The sections that take all their questions first (no repeats), then each
            // drawing section: all its words when it draws them all, else as many as it
            // draws less those already listed. (Overlaps between drawing sections depend
            // on the draw and are not counted.)
            QSet<QString> listed;
            // A set, so a question listed by two such sections counts once. It must be complete
            // before the next loop, which looks up the words of the drawing sections in it
            // wherever those sections stand in the test.
            for (int i = 0; i < SectionCount(); ++i)
                if (t_.Sections->Items(i)->UseAll)
                    for (const QString &w : IndexListWords(t_.Sections->Items(i)->QuestionList))
                        listed.insert(w);
            asked = int(listed.size());
            for (int i = 0; i < SectionCount(); ++i) {
                const TSection &s = *t_.Sections->Items(i);
                if (s.UseAll)
                    continue;
                const QStringList words = IndexListWords(s.QuestionList);
                // A negative DrawCount draws nothing, and one above the number of words draws them
                // all.
                const int g = std::max(0, std::min(int(words.size()), s.DrawCount));
                if (g == int(words.size())) {
                    asked += g;
                    continue;
                }
                // Counts the section's words that are already listed, but no more than g, so g - h
                // cannot fall below 0. Example: one section takes all of 0, 1, 2 and another draws
                // 2 of 2, 3, 4, 5. Word 2 is already listed, so h is 1 and the total is 3 + 2 - 1
                // = 4.
                int h = 0;
                for (const QString &w : words)
                    if (h < g && listed.contains(w))
                        ++h;
                asked += g - h;
            }
        }
        if (asked != t_.TestQuestionCount)
            Warn(QStringLiteral("TestQuestionCount"),
                 QStringLiteral("указано %1, а сеанс задает вопросов: %2").arg(t_.TestQuestionCount).arg(asked));
    }

    // ---- analysis schemes

    // The points a scheme can give over its positions (kinds 1 and 2), after the
    // modifier: every reachable value while there are few enough, else only the ends.
    struct TPoints {
        // The ends are taken after the modifier and put in order, so Lo is not above Hi even when
        // the modifier turns the range round.
        double Lo = 0, Hi = 0;
        std::vector<double> Values; // sorted; empty when there were too many to list
    };
    // Bounds time and memory: with uneven weights the number of possible totals can multiply with
    // each question. The limit is tested after a question has been worked in, so the list may
    // briefly be longer.
    static constexpr size_t kMaxListedPoints = 20000;

    // Builds the reachable totals question by question, each question adding one of its possible
    // amounts. Amounts {0, 2} and then {0, 3} turn the list 0 into 0, 2 and then into 0, 2, 3, 5.
    // QuestionIndex in the scheme is compared with the running position p, not with the question's
    // number in the test.
    TPoints SchemePoints(const TAnalyseScheme &s, const std::vector<int> &positions) const
    {
        // Starts with the single total 0, so a scheme that scores nothing still has one reachable
        // value, the modified 0, which needs an outcome like any other.
        std::vector<double> values{0.0};
        double lo = 0, hi = 0;
        bool listing = true;
        for (int p = 0; p < int(positions.size()); ++p) {
            // What position p can add: per option the weights that name it (or any answer).
            std::vector<double> adds;
            // At least 1, so that sums has an element for min_element and max_element below even
            // when the question has no options or the position holds -1.
            const int options = std::max(OptionCount(positions[size_t(p)]), 1);
            if (s.SchemeKind == 1) {
                bool any = false;
                // Weights that name the same option add up: 2 and 1 on option 0 give 3. An option
                // that no entry names adds 0, and it must stay in the list because choosing it is
                // a possible answer.
                std::vector<double> sums(size_t(options), 0.0);
                for (int j = 0; j < s.SubItems.Count(); ++j) {
                    const TAnalyseSubItem &sub = *s.SubItems.Items(j);
                    if (sub.QuestionIndex != p)
                        continue;
                    any = true;
                    for (int o = 0; o < options; ++o)
                        if (sub.AnswerIndex == o)
                            sums[size_t(o)] += sub.Weight;
                }
                if (!any)
                    continue;
                adds = sums;
            } else {
                // The first entry for a position decides and later ones are passed over. An
                // AnswerIndex of -1 accepts any answer and so gives a sure point; any other gives
                // 0 or 1. CheckScheme does not use the points of kind 2, but CheckSectioned needs
                // their range.
                for (int j = 0; j < s.SubItems.Count(); ++j)
                    if (s.SubItems.Items(j)->QuestionIndex == p) {
                        adds = s.SubItems.Items(j)->AnswerIndex == -1 ? std::vector<double>{1.0} : std::vector<double>{0.0, 1.0};
                        break;
                    }
                if (adds.empty())
                    continue;
            }
            // The ends are summed apart from the list, so they stay right after listing has been
            // given up.
            lo += *std::min_element(adds.begin(), adds.end());
            hi += *std::max_element(adds.begin(), adds.end());
            if (!listing)
                continue;
            std::vector<double> next;
            for (double v : values)
                for (double a : adds)
                    next.push_back(v + a);
            std::sort(next.begin(), next.end());
            // Merges totals reached in different ways, with a small tolerance because equal sums
            // may differ by rounding. It compares neighbours, so the list must be sorted first.
            // Three questions worth 0 or 1 have 8 combinations but keep just the 4 totals 0 to 3.
            next.erase(std::unique(next.begin(), next.end(), [](double x, double y) { return std::abs(x - y) <= 1e-9; }), next.end());
            values = std::move(next);
            // An empty list is the sign that there were too many values; CheckScheme then tries
            // just the two ends.
            if (values.size() > kMaxListedPoints) {
                listing = false;
                values.clear();
            }
        }
        const auto modify = [&](double v) {
            switch (s.ModifierKind) {
            case 1: return v + s.ModifierValue;
            case 2: return v - s.ModifierValue;
            case 3: return v * s.ModifierValue;
            // A divisor of 0 leaves the points as they are.
            case 4: return s.ModifierValue != 0 ? v / s.ModifierValue : v;
            default: return v;
            }
        };
        TPoints r;
        // Multiplying or dividing by a negative value swaps the ends: 0 to 10 times -1 runs from
        // -10 to 0. The listed values are sorted again below for the same reason.
        r.Lo = std::min(modify(lo), modify(hi));
        r.Hi = std::max(modify(lo), modify(hi));
        for (double v : values)
            r.Values.push_back(modify(v));
        std::sort(r.Values.begin(), r.Values.end());
        return r;
    }

    // Checks one scheme, either for the whole test or for a section. positions gives the question
    // number behind each position, or -1 for a bad word. A scheme that cannot give a result stops
    // the check early, since details of its entries would not matter.
    void CheckScheme(const TAnalyseScheme &s, const QString &path, const std::vector<int> &positions)
    {
        if (s.SchemeKind == 0 || s.SchemeKind > 3) {
            Warn(Sub(path, QStringLiteral("SchemeKind")),
                 QStringLiteral("схема вида %1 ничего не оценивает: результат не определяется").arg(s.SchemeKind));
            return;
        }
        if (s.SchemeKind == 3) {
            Warn(Sub(path, QStringLiteral("SchemeKind")),
                 QStringLiteral("схема вида 3 не оценивает вопросы, и ни один ее исход не выбирается: результат не определяется"));
            return;
        }
        if (s.AnalyseItems.Count() == 0) {
            Warn(Sub(path, QStringLiteral("AnalyseItems")), QStringLiteral("нет ни одного исхода: результат не определяется"));
            return;
        }
        for (int j = 0; j < s.SubItems.Count(); ++j) {
            const TAnalyseSubItem &sub = *s.SubItems.Items(j);
            const QString at = At(Sub(path, QStringLiteral("SubItems")), j);
            // For a section listing questions 4 and 7 the valid indices are 0 and 1; the question
            // number 7 itself would be out of range here.
            if (sub.QuestionIndex < 0 || sub.QuestionIndex >= int(positions.size())) {
                Warn(Sub(at, QStringLiteral("QuestionIndex")),
                     QStringLiteral("позиция %1 вне оцениваемых вопросов (%2)").arg(sub.QuestionIndex).arg(Range(int(positions.size()))));
                // Needed before the next step, which uses the index to read positions.
                continue;
            }
            // The count is not raised to 1 as in SchemePoints, so for a question without options
            // the one accepted AnswerIndex is -1, which stands for any answer.
            const int options = OptionCount(positions[size_t(sub.QuestionIndex)]);
            if (sub.AnswerIndex < -1 || sub.AnswerIndex >= options)
                Warn(Sub(at, QStringLiteral("AnswerIndex")),
                     QStringLiteral("вариант %1 вне вариантов вопроса (-1 или %2)").arg(sub.AnswerIndex).arg(Range(options)));
        }
        // Kind 2 picks its outcome by the share of the maximum, not by an interval of points, so
        // the search for uncovered points below does not apply.
        if (s.SchemeKind == 2) {
            CheckRatioOutcomes(s.AnalyseItems, Sub(path, QStringLiteral("AnalyseItems")));
            return;
        }
        // Weighted keys: every number of points the scheme can give needs an outcome whose
        // interval holds it (an outcome limited by sex or age does not count).
        const TPoints points = SchemePoints(s, positions);
        // The order of the outcomes plays no part here: it is enough that one unrestricted outcome
        // holds the value.
        const auto covered = [&](double v) {
            for (int j = 0; j < s.AnalyseItems.Count(); ++j) {
                const TAnalyseItem &o = *s.AnalyseItems.Items(j);
                if (Unrestricted(o) && AtLeast(v, o.IntervalMin) && AtMost(v, o.IntervalMax))
                    return true;
            }
            return false;
        };
        QStringList missing;
        // When the values were too many to list, just the ends are tried, and a gap between them
        // is not found. With the full list, the values 0, 2, 3, 5 and the intervals 0 to 2 and 4
        // to 6 leave 3 without an outcome.
        const std::vector<double> tried = points.Values.empty() ? std::vector<double>{points.Lo, points.Hi} : points.Values;
        // Names at most five values, in rising order, to keep the message short.
        for (double v : tried)
            if (!covered(v) && missing.size() < 5)
                missing.append(Num(v));
        if (!missing.isEmpty())
            Warn(Sub(path, QStringLiteral("AnalyseItems")),
                 QStringLiteral("баллы схемы лежат от %1 до %2, но для баллов %3 нет исхода: результат не определяется")
                     .arg(Num(points.Lo), Num(points.Hi), missing.join(QStringLiteral(", "))));
    }

    // Outcomes chosen by the share of the maximum (PresCoeff), in order.
    void CheckRatioOutcomes(const TNVCollection<TAnalyseItem> &items, const QString &path)
    {
        // Follows the outcomes in the order they are tested, where the first that fits wins. With
        // PresCoeff 0.8, 0.5, 0.6, 0 the third is hidden: any share that reaches 0.6 has already
        // been caught by 0.5.
        std::optional<double> lowest; // the lowest PresCoeff of an unrestricted outcome so far
        int lowestAt = -1;
        for (int j = 0; j < items.Count(); ++j) {
            const TAnalyseItem &o = *items.Items(j);
            // An equal PresCoeff is hidden too. An outcome with a sex or age limit can be hidden
            // by an earlier unrestricted one, but does not hide others itself, since it may not
            // apply to the person.
            if (lowest && o.PresCoeff >= *lowest)
                Warn(Sub(At(path, j), QStringLiteral("PresCoeff")),
                     QStringLiteral("исход не выбирается никогда: исход %1 с PresCoeff %2 проверяется раньше и подходит всегда, "
                                    "когда подходит этот (исходы идут от лучшего к худшему, PresCoeff по убыванию)")
                         .arg(lowestAt)
                         .arg(Num(*lowest)));
            if (Unrestricted(o) && (!lowest || o.PresCoeff < *lowest)) {
                lowest = o.PresCoeff;
                lowestAt = j;
            }
        }
        // The lowest unrestricted outcome must start at 0 or below to catch every session. If it
        // starts at 0.3, sessions under 30 % get nothing; if all outcomes are restricted, the
        // message says 100 %. Both callers report an empty list themselves.
        if (items.Count() > 0 && (!lowest || *lowest > 0))
            Warn(path, QStringLiteral("нет исхода для любого результата (PresCoeff 0 без ограничений по полу и возрасту): "
                                      "сеанс, набравший меньше %1 % баллов, остается без результата")
                           .arg(Num(lowest ? *lowest * 100 : 100)));
    }

    void CheckSectioned()
    {
        // Schemes and sections belong together by index, so a missing scheme leaves the last
        // sections without one, and extra schemes have no section to score.
        const int schemes = t_.SectionSchemes->Count();
        if (schemes < SectionCount())
            Warn(QStringLiteral("SectionSchemes"),
                 QStringLiteral("схем %1, а разделов %2: каждому разделу нужна своя схема, иначе результат не определяется")
                     .arg(schemes)
                     .arg(SectionCount()));
        else if (schemes > SectionCount())
            Warn(QStringLiteral("SectionSchemes"),
                 QStringLiteral("схем %1, а разделов %2: лишние схемы не используются").arg(schemes).arg(SectionCount()));
        if (SectionCount() == 0)
            Warn(QStringLiteral("Sections"), QStringLiteral("у теста с оценкой по разделам нет разделов: результат не определяется"));
        // One range per checked section, in section order: points from the answers, and
        // estimations from the outcomes that can be chosen. AggregateRange combines them to judge
        // the final analyses.
        std::vector<std::pair<double, double>> points, estimations;
        // Stops at the shorter of the two lists, because both are read with the same index.
        for (int i = 0; i < std::min(schemes, SectionCount()); ++i) {
            const TAnalyseScheme &s = *t_.SectionSchemes->Items(i);
            const std::vector<int> positions = SectionQuestions(i);
            CheckScheme(s, At(QStringLiteral("SectionSchemes"), i), positions);
            const TPoints range = SchemePoints(s, positions);
            points.emplace_back(range.Lo, range.Hi);
            // Starts with the ends turned inside out, so that the first outcome sets both of them.
            double eLo = std::numeric_limits<double>::infinity(), eHi = -eLo;
            for (int j = 0; j < s.AnalyseItems.Count(); ++j) {
                const TAnalyseItem &o = *s.AnalyseItems.Items(j);
                // An IsAttest outcome takes the session's points as its estimation, so it can give
                // anything in the range of points; other outcomes give their fixed
                // ResultEstimation. Estimations 1 and 3 span 1 to 3, and an IsAttest outcome with
                // points 0 to 10 widens that to 0 to 10.
                eLo = std::min(eLo, o.IsAttest ? points.back().first : o.ResultEstimation);
                eHi = std::max(eHi, o.IsAttest ? points.back().second : o.ResultEstimation);
            }
            estimations.emplace_back(eLo, eHi);
        }

        const int finals = t_.FinalAnalyses->Count();
        const QString mode = QStringLiteral("ProfileMode");
        if (finals > 0 && t_.ProfileMode < 5)
            Warn(mode, QStringLiteral("при ProfileMode %1 итоговые анализы (FinalAnalyses) не оцениваются: это делают режимы от 5 до 10")
                           .arg(t_.ProfileMode));
        if (finals == 0 && t_.ProfileMode == 5)
            Warn(mode, QStringLiteral("при ProfileMode 5 без итоговых анализов (FinalAnalyses) результат теста остается пустым"));
        if (t_.ProfileMode > 10)
            Warn(mode, QStringLiteral("ProfileMode %1 не строит текст профиля (режимы от 0 до 10)").arg(t_.ProfileMode));
        // The profile modes that name a set number of scales; in the others ProfileCount is not
        // checked.
        static const QSet<int> counted{2, 3, 4, 8, 9, 10};
        if (counted.contains(t_.ProfileMode) && t_.ProfileCount < 1)
            Warn(QStringLiteral("ProfileCount"), QStringLiteral("при ProfileMode %1 и ProfileCount %2 профиль не называет ни одной шкалы")
                                                     .arg(t_.ProfileMode)
                                                     .arg(t_.ProfileCount));

        // The upper limit matters as well: above 10 the mode has its own warning, and talk of one
        // analysis hiding another would be misplaced.
        const bool finalsUsed = t_.ProfileMode >= 5 && t_.ProfileMode <= 10;
        for (int f = 0; f < finals; ++f) {
            const TFinalAnalyse &fa = *t_.FinalAnalyses->Items(f);
            const QString path = At(QStringLiteral("FinalAnalyses"), f);
            // Kind 1 needs its conditions met, kind 0 compares an aggregate with an interval, and
            // higher kinds are not chosen at all.
            if (fa.FinalKind == 1) {
                if (fa.CombItems.Count() == 0)
                    Warn(Sub(path, QStringLiteral("CombItems")), QStringLiteral("в сочетании нет ни одного условия: анализ не выбирается"));
                for (int c = 0; c < fa.CombItems.Count(); ++c) {
                    const int section = fa.CombItems.Items(c)->SectionIndex;
                    if (section < 0 || section >= SectionCount())
                        Warn(Sub(At(Sub(path, QStringLiteral("CombItems")), c), QStringLiteral("SectionIndex")),
                             QStringLiteral("раздел %1 вне разделов (%2)").arg(section).arg(Range(SectionCount())));
                }
            } else if (fa.FinalKind > 1) {
                Warn(Sub(path, QStringLiteral("FinalKind")), QStringLiteral("анализ вида %1 не выбирается никогда").arg(fa.FinalKind));
            }
            // An aggregate that holds for every session hides the analyses after it.
            if (finalsUsed && fa.FinalKind == 0 && Unrestricted(fa) && f + 1 < finals && int(points.size()) == SectionCount()
                && SectionCount() > 0) {
                // The conditions above ensure that each section has its range, as a sum over fewer
                // would be too narrow, and that there is at least one section, so the averages do
                // not divide by 0.
                const std::optional<std::pair<double, double>> range = AggregateRange(fa.AggregateKind, points, estimations);
                // Two sections with points 0 to 10 and 0 to 5 sum to 0 to 15, which an interval
                // from 0 to 20 covers completely. The warning is placed on the next analysis
                // alone, although those after it are hidden as well.
                if (range && fa.IntervalMin <= range->first && fa.IntervalMax >= range->second)
                    Warn(At(QStringLiteral("FinalAnalyses"), f + 1),
                         QStringLiteral("анализ не выбирается никогда: анализ %1 проверяется раньше и подходит любому сеансу "
                                        "(его интервал от %2 до %3 покрывает все возможные значения от %4 до %5)")
                             .arg(f)
                             .arg(Num(fa.IntervalMin), Num(fa.IntervalMax), Num(range->first), Num(range->second)));
            }
        }
    }

    // Gives the lowest and highest value an aggregate can take: the sum of the estimations (0) or
    // points (1), or their average over the sections (2 and 3). Other kinds give no range, and the
    // caller then makes no claim about them.
    static std::optional<std::pair<double, double>> AggregateRange(int kind, const std::vector<std::pair<double, double>> &points,
                                                                   const std::vector<std::pair<double, double>> &estimations)
    {
        // Adding low ends to low ends and high to high gives the true limits only because each
        // pair is already in order.
        const auto sum = [](const std::vector<std::pair<double, double>> &v, double divisor) {
            std::pair<double, double> r{0, 0};
            for (const auto &[a, b] : v) {
                r.first += a;
                r.second += b;
            }
            return std::pair<double, double>{r.first / divisor, r.second / divisor};
        };
        // Serves as divisor for both lists, which CheckSectioned fills side by side and which
        // therefore have the same length.
        const double k = double(points.size());
        switch (kind) {
        case 0: return sum(estimations, 1);
        case 1: return sum(points, 1);
        case 2: return sum(estimations, k);
        case 3: return sum(points, k);
        default: return std::nullopt;
        }
    }

    // ---- score system

    void CheckScoreSystem()
    {
        const TPredeterminedAnalyse &s = *t_.ScoreSystem;
        // The result is then a percentage rather than an outcome, so the list of outcomes does not
        // matter.
        if (s.pa_UsePercentRating)
            return;
        if (s.pa_AnalyseItems.Count() == 0) {
            Warn(QStringLiteral("ScoreSystem.pa_AnalyseItems"),
                 QStringLiteral("при pa_UsePercentRating false результат — исход, а исходов нет: результат не определяется"));
            return;
        }
        // These outcomes are chosen by share of the maximum as in a scheme of kind 2, so the same
        // rules on order and on a lowest PresCoeff of 0 apply.
        CheckRatioOutcomes(s.pa_AnalyseItems, QStringLiteral("ScoreSystem.pa_AnalyseItems"));
    }

    // ---- navigation and branching

    void CheckNavigation()
    {
        if (t_.BackActionDisabled && !IsKnowledgeTest(t_))
            Warn(QStringLiteral("BackActionDisabled"),
                 QStringLiteral("действует только в тестах знаний (TestKind 3 и 4), а TestKind %1").arg(t_.TestKind));
        // The list needs both conditions, so either one failing leaves it without effect; a single
        // warning covers both cases.
        if (!t_.BackDisabledList.trimmed().isEmpty() && (!t_.BackActionDisabled || t_.ShuffleQuestions))
            Warn(QStringLiteral("BackDisabledList"),
                 QStringLiteral("список действует только при BackActionDisabled и без ShuffleQuestions"));
    }

    void CheckBranching()
    {
        if (!t_.BranchingOn)
            return;
        // Kind 0 goes by rules on single questions; the other kinds go by a preliminary section
        // and branches made of sections. Just the part in use is checked.
        if (t_.BranchingKind == 0) {
            // Targets 0 and 1 have fixed meanings, so question numbers are shifted by 2. In a test
            // with 3 questions, 2 to 4 lead to questions 0 to 2, and 5 leads nowhere.
            const auto target = [&](int v, const QString &at) {
                if (v < 0 || (v >= 2 && v - 2 >= QuestionCount()))
                    Warn(at, QStringLiteral("переход %1 никуда не ведет (0 — следующий вопрос, 1 — конец, n — вопрос n − 2; вопросов %2)")
                                 .arg(v)
                                 .arg(QuestionCount()));
            };
            for (int j = 0; j < t_.BranchingRules->Count(); ++j) {
                const TBranchingItem &b = *t_.BranchingRules->Items(j);
                const QString at = At(QStringLiteral("BranchingRules"), j);
                // Unlike the targets, the question a rule belongs to is given by its plain number,
                // without the shift.
                if (b.QuestionIndex < 0 || b.QuestionIndex >= QuestionCount())
                    Warn(Sub(at, QStringLiteral("QuestionIndex")),
                         QStringLiteral("вопрос %1 вне вопросов (%2)").arg(b.QuestionIndex).arg(Range(QuestionCount())));
                target(b.RightTarget, Sub(at, QStringLiteral("RightTarget")));
                target(b.WrongTarget, Sub(at, QStringLiteral("WrongTarget")));
            }
            return;
        }
        const TPreliminaryEstimate &e = *t_.PreliminaryEstimate;
        if (e.PreliminarySection < 0 || e.PreliminarySection >= SectionCount())
            Warn(QStringLiteral("PreliminaryEstimate.PreliminarySection"),
                 QStringLiteral("раздел %1 вне разделов (%2)").arg(e.PreliminarySection).arg(Range(SectionCount())));
        if (e.Branches.Count() == 0)
            Warn(QStringLiteral("PreliminaryEstimate.Branches"), QStringLiteral("нет ни одной ветви: основная часть сеанса пуста"));
        for (int j = 0; j < e.Branches.Count(); ++j) {
            // Sections is an index list like AnswerList, so the same helper checks it, this time
            // against the number of sections.
            const QString bad = WordsOutside(e.Branches.Items(j)->Sections, SectionCount());
            if (!bad.isEmpty())
                Warn(Sub(At(QStringLiteral("PreliminaryEstimate.Branches"), j), QStringLiteral("Sections")),
                     QStringLiteral("%1 — не номера разделов (%2)").arg(bad, Range(SectionCount())));
        }
    }
};

} // namespace

// Appends to whatever the list already holds and clears nothing, so callers can gather these
// findings together with earlier warnings.
void CheckTestFits(const TTest &test, QStringList &warnings)
{
    TChecker(test, warnings).Run();
}

} // namespace quorvina
