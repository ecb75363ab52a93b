#include "testmodel/QVSelection.h"

#include "foundation/NVRandom.h"
#include "testmodel/QVAnalyses.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVTest.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvina {

namespace {

// The growing result: its words in order and, for look-ups, as a set.
class TOrderList {
public:
    bool Contains(const QString &word) const { return set_.contains(word); }
    void Append(const QString &word)
    {
        words_.append(word);
        set_.insert(word);
    }
    QString Text() const { return words_.join(QLatin1Char(';')); }

private:
    QStringList words_;
    QSet<QString> set_;
};

bool TakesAll(const TSection &section)
{
    return section.UseAll || section.DrawCount >= IndexListWords(section.QuestionList).size();
}

// The position r of a draw from n words: RandomInt(n), kept inside the list when a
// misbehaving source answers outside it.
std::int32_t DrawPosition(std::int32_t n)
{
    const std::int32_t r = RandomSource().RandomInt(n);
    return (r < 0 || r >= n) ? std::clamp<std::int32_t>(r, 0, n - 1) : r;
}

// One word drawn from words. While fresh words remain (neither listed nor excluded): up to
// kSelectionDrawTries tries, stopping at the first fresh word, else the last word tried.
// Once none remain every try would be rejected, and the last of them is one uniform draw:
// that one draw is made instead.
QString DrawWord(const QStringList &words, const TOrderList &out, const QSet<QString> &excluded, bool freshRemain)
{
    const auto n = std::int32_t(words.size());
    if (!freshRemain)
        return words.at(DrawPosition(n));
    QString word;
    for (int attempt = 0; attempt < kSelectionDrawTries; ++attempt) {
        word = words.at(DrawPosition(n));
        if (!out.Contains(word) && !excluded.contains(word))
            break;
    }
    return word;
}

} // namespace



int ChooseBranch(const TPreliminaryEstimate &estimate, double percent)
{
    const int count = estimate.Branches.Count();
    if (count == 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        const TPEBranch *branch = estimate.Branches.Items(i);
        if (AtLeast(percent, branch->MinPercent) && AtMost(percent, branch->MaxPercent))
            return i;
    }
    return 0;
}

void SelectQuestions(const TTest &test, const QString &excluded, double percent, QString &out)
{
    out.clear();
    if (test.TestQuestionCount == 0)
        return;

    const TNVCollection<TSection> &sections = *test.Sections;
    const int sectionCount = sections.Count();

    // The range of sections, the excluded words and the section filter.
    std::vector<int> range;
    QSet<QString> excludedWords;
    bool filtered = false;
    QSet<QString> branchSections;

    if (test.BranchingOn && test.BranchingKind == 0) {
        out = QStringLiteral("0");
        return;
    }
    if (test.BranchingOn && test.BranchingKind == 1) {
        const TPreliminaryEstimate &estimate = *test.PreliminaryEstimate;
        if (estimate.Phase == 1) {
            const std::int32_t pre = estimate.PreliminarySection;
            if (pre < 0 || pre >= sectionCount)
                return;
            range.push_back(int(pre));
        } else {
            for (int i = 0; i < sectionCount; ++i)
                range.push_back(i);
            for (const QString &word : IndexListWords(excluded))
                excludedWords.insert(word);
            if (estimate.Phase == 2) {
                const int branch = ChooseBranch(estimate, percent);
                if (branch < 0)
                    return;
                filtered = true;
                for (const QString &word : IndexListWords(estimate.Branches.Items(branch)->Sections))
                    branchSections.insert(word);
            }
        }
    } else {
        for (int i = 0; i < sectionCount; ++i)
            range.push_back(i);
    }
    if (range.empty())
        return;

    if (filtered) {
        std::erase_if(range, [&](int i) { return !branchSections.contains(QString::number(i)); });
    }

    // Shortcut: nothing to choose, every question in test order.
    if (!test.BranchingOn
        && std::all_of(range.begin(), range.end(), [&](int i) { return TakesAll(*sections.Items(i)); }))
        return;

    TOrderList list;

    // First pass: the sections that use all of their questions, without repeats.
    for (int i : range) {
        const TSection &section = *sections.Items(i);
        if (!section.UseAll)
            continue;
        for (const QString &word : IndexListWords(section.QuestionList))
            if (!list.Contains(word))
                list.Append(word);
    }

    // Second pass: the drawing sections.
    for (int i : range) {
        const TSection &section = *sections.Items(i);
        if (section.UseAll)
            continue;
        const QStringList words = IndexListWords(section.QuestionList);
        const qsizetype n = words.size();
        const qsizetype g = std::clamp<qsizetype>(qsizetype(section.DrawCount), 0, n);
        if (g == 0)
            continue;
        if (g == n) {
            for (const QString &word : words)
                list.Append(word);
            continue;
        }
        qsizetype h = 0;
        for (const QString &word : words) {
            if (h >= g)
                break;
            if (list.Contains(word))
                ++h;
        }
        // The section's fresh words (neither listed nor excluded), each once.
        QSet<QString> fresh;
        for (const QString &word : words)
            if (!list.Contains(word) && !excludedWords.contains(word))
                fresh.insert(word);
        for (; h < g; ++h) {
            const QString word = DrawWord(words, list, excludedWords, !fresh.isEmpty());
            fresh.remove(word);
            list.Append(word);
        }
    }

    out = list.Text();
}

QString SelectQuestions(const TTest &test, const QString &excluded, double percent)
{
    QString out;
    SelectQuestions(test, excluded, percent, out);
    return out;
}

void TTest::SelectQuestions(const QString &excluded, double percent, QString &out) const
{
    quorvina::SelectQuestions(*this, excluded, percent, out);
}

} // namespace quorvina
