#include "testmodel/QVTextMatch.h"

#include <QCache>
#include <QRegularExpression>

namespace quorvina {

std::int32_t StringCompareType = 0;
bool CompareStrDataCaseSensitive = false;
bool CompareStrDataWholeWordsOnly = false;

namespace {

// Iterative matching with one remembered star: linear in practice, never exponential.
bool MatchFrom(QStringView text, QStringView mask)
{
    qsizetype t = 0, m = 0, starAt = -1, resumeAt = 0;
    while (t < text.size()) {
        if (m < mask.size() && (mask[m] == QLatin1Char('?') || (mask[m] != QLatin1Char('*') && mask[m] == text[t]))) {
            ++t;
            ++m;
        } else if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starAt = m++;
            resumeAt = t;
        } else if (starAt >= 0) {
            m = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

// The expressions of the answer keys were written for an older engine. Its defaults and
// two of its switches are bridged here onto PCRE2: "." also matches line breaks; Russian
// letter ranges take the letters outside the alphabet's block ([а-я] also ё, [А-Я]
// also Ё, [а-Я] every Russian letter), switched by (?r) and (?-r); (?g) and (?-g) make
// quantifiers greedy or lazy. Other inline switches pass to PCRE2 as they are.
QString TranslateExpression(const QString &key)
{
    QString out;
    bool russianRanges = true;
    bool inClass = false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        if (c == QLatin1Char('\\') && i + 1 < key.size()) {
            out += c;
            out += key[++i];
            continue;
        }
        if (!inClass && c == QLatin1Char('(') && key.mid(i, 2) == QLatin1String("(?")) {
            qsizetype end = i + 2;
            while (end < key.size() && (key[end].isLetter() || key[end] == QLatin1Char('-')))
                ++end;
            if (end < key.size() && key[end] == QLatin1Char(')') && end > i + 2) {
                QString passOn;
                bool on = true;
                for (qsizetype k = i + 2; k < end; ++k) {
                    const QChar f = key[k];
                    if (f == QLatin1Char('-'))
                        on = false;
                    else if (f == QLatin1Char('r'))
                        russianRanges = on;
                    else if (f == QLatin1Char('g'))
                        passOn += on ? QStringLiteral("-U") : QStringLiteral("U");
                    else
                        passOn += on ? QString(f) : QLatin1Char('-') + f;
                }
                // Rebuild as PCRE2 wants it: the switches on, then "-" and the ones off.
                QString plus, minus;
                for (qsizetype k = 0; k < passOn.size(); ++k) {
                    if (passOn[k] == QLatin1Char('-') && k + 1 < passOn.size())
                        minus += passOn[++k];
                    else
                        plus += passOn[k];
                }
                if (!plus.isEmpty() || !minus.isEmpty())
                    out += QStringLiteral("(?") + plus + (minus.isEmpty() ? QString() : QLatin1Char('-') + minus) + QLatin1Char(')');
                i = end;
                continue;
            }
        }
        if (c == QLatin1Char('[') && !inClass) {
            inClass = true;
            out += c;
            // A "]" right after "[" or "[^" is a member of the class, not its end; the
            // ranges behind it are still inside the class.
            qsizetype next = i + 1;
            if (next < key.size() && key[next] == QLatin1Char('^')) {
                out += key[next];
                ++next;
            }
            if (next < key.size() && key[next] == QLatin1Char(']')) {
                out += QStringLiteral("\\]");
                ++next;
            }
            i = next - 1;
            continue;
        }
        if (c == QLatin1Char(']') && inClass) {
            inClass = false;
        } else if (inClass && russianRanges && i + 2 < key.size() && key[i + 1] == QLatin1Char('-')) {
            const QChar low = c, high = key[i + 2];
            if (low == QChar(0x0430) && high == QChar(0x044F)) { // а-я
                out += QStringLiteral("а-яё");
                i += 2;
                continue;
            }
            if (low == QChar(0x0410) && high == QChar(0x042F)) { // А-Я
                out += QStringLiteral("А-ЯЁ");
                i += 2;
                continue;
            }
            if (low == QChar(0x0430) && high == QChar(0x042F)) { // а-Я: every Russian letter
                out += QStringLiteral("А-яЁё");
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Compiled expressions by the key's pattern text, so an expression is translated and
// compiled once however many answers it checks. Bounded: each entry costs its pattern's
// length plus a fixed part, and the least recently used entries go first once the total
// passes the limit (a pattern dearer than the whole limit is compiled but not kept).
// Expressions that do not compile are kept too, so a broken key is not compiled again.
class TExpressionCache {
public:
    static constexpr qsizetype kMaxCost = qsizetype(1) << 20;
    static constexpr qsizetype kEntryCost = 64;

    TExpressionCache() : cache_(kMaxCost) {}

    bool Matches(const QString &key, const QString &answer)
    {
        if (const QRegularExpression *cached = cache_.object(key))
            return cached->isValid() && cached->match(answer).hasMatch();
        auto *expression = new QRegularExpression(TranslateExpression(key), kExpressionOptions);
        ++compilations_;
        const bool matched = expression->isValid() && expression->match(answer).hasMatch();
        cache_.insert(key, expression, key.size() + kEntryCost); // owns it from here
        return matched;
    }
    TExpressionCacheStats Stats() const
    {
        return {cache_.count(), cache_.totalCost(), cache_.maxCost(), compilations_};
    }
    void Clear() { cache_.clear(); }
    void SetMaxCost(qsizetype maxCost) { cache_.setMaxCost(maxCost > 0 ? maxCost : kMaxCost); }

private:
    static constexpr QRegularExpression::PatternOptions kExpressionOptions =
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption;
    QCache<QString, QRegularExpression> cache_;
    std::int64_t compilations_ = 0;
};

TExpressionCache &ExpressionCache()
{
    thread_local TExpressionCache cache;
    return cache;
}

} // namespace

TExpressionCacheStats ExpressionCacheStats() { return ExpressionCache().Stats(); }

void ClearExpressionCache() { ExpressionCache().Clear(); }

void SetExpressionCacheMaxCost(qsizetype maxCost) { ExpressionCache().SetMaxCost(maxCost); }

bool MatchesMask(const QString &text, const QString &mask, bool ignoreCase)
{
    if (mask == text)
        return true;
    QString folded = mask;
    while (folded.contains(QLatin1String("**")))
        folded.replace(QLatin1String("**"), QLatin1String("*"));
    if (folded == QLatin1String("*"))
        return true;
    if (text.isEmpty() || folded.isEmpty())
        return false;
    if (ignoreCase)
        return MatchFrom(text.toUpper(), folded.toUpper());
    return MatchFrom(text, folded);
}

bool MatchText(const QString &answer, const QString &key, std::uint8_t mode, bool caseSensitive, bool wholeText,
               bool keyIsLowerCase)
{
    switch (mode) {
    case 0:
        if (wholeText)
            return answer.compare(key, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
        if (key.isEmpty())
            return false; // an empty key occurs at no position
        if (caseSensitive)
            return answer.contains(key, Qt::CaseSensitive);
        return answer.toLower().contains(keyIsLowerCase ? key : key.toLower(), Qt::CaseSensitive);
    case 1:
        return MatchesMask(answer, key, !caseSensitive);
    case 2: {
        // Letter case respected unless (?i), a match anywhere. An empty expression, one that
        // does not compile, and a match the engine gives up on (its match limit) are no match.
        if (key.isEmpty())
            return false;
        return ExpressionCache().Matches(key, answer);
    }
    default:
        return false;
    }
}

} // namespace quorvina
