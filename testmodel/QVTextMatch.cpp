#include "QVTextMatch.h"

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

} // namespace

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
        // The engine's defaults: letter case respected, a match anywhere. An expression
        // that does not compile, or a match the engine gives up on, is no match.
        const QRegularExpression expression(key, QRegularExpression::UseUnicodePropertiesOption);
        if (!expression.isValid())
            return false;
        const QRegularExpressionMatch match = expression.match(answer);
        return match.hasMatch();
    }
    default:
        return false;
    }
}

} // namespace quorvina
