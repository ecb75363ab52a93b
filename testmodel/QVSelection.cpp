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

// One word drawn from words: up to kSelectionDrawTries tries, stopping at the first word
// neither listed nor excluded; else the last word tried.
QString DrawWord(const QStringList &words, const TOrderList &out, const QSet<QString> &excluded)
{
    const auto n = std::int32_t(words.size());
    QString word;
    for (int attempt = 0; attempt < kSelectionDrawTries; ++attempt) {
        std::int32_t r = RandomSource().RandomInt(n);
        if (r < 0 || r >= n) // a misbehaving source is kept inside the list
            r = std::clamp<std::int32_t>(r, 0, n - 1);
        word = words.at(r);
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
        for (; h < g; ++h)
            list.Append(DrawWord(words, list, excludedWords));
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
