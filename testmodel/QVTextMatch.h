#pragma once
// Matching a typed answer against a text of the answer key: a plain comparison (the
// whole text or a part of it, with or without letter case), a wildcard mask, or a
// regular expression.

#include <QString>

#include <cstdint>

namespace quorvina {

// Compare settings the settings loader keeps; MatchText does not consult them.
extern std::int32_t StringCompareType;
extern bool CompareStrDataCaseSensitive;
extern bool CompareStrDataWholeWordsOnly;

// Modes: 0 plain comparison, 1 wildcard mask ("*" any run, "?" one character),
// 2 regular expression (matching anywhere; letter case respected; the older dialect's
// defaults bridged: "." matches line breaks, Russian letter ranges take ё and Ё, "]" first
// in a class is a member); any other never matches. keyIsLowerCase only spares
// lower-casing the key in mode 0.
bool MatchText(const QString &answer, const QString &key, std::uint8_t mode, bool caseSensitive, bool wholeText,
               bool keyIsLowerCase = false);

// The wildcard matcher itself: the mask over the whole text.
bool MatchesMask(const QString &text, const QString &mask, bool ignoreCase);

// Mode 2 compiles each pattern text once and keeps it in a bounded cache (per thread):
// what it holds, and how many patterns it has compiled since the program started.
struct TExpressionCacheStats {
    qsizetype Entries = 0;
    qsizetype Cost = 0;    // the sum of the entries' costs (pattern length + a fixed part)
    qsizetype MaxCost = 0; // the bound of that sum
    std::int64_t Compilations = 0;
};
TExpressionCacheStats ExpressionCacheStats();
void ClearExpressionCache();
// Sets the bound of the costs (0 or less: the built-in bound of 1 Mi); entries beyond it go.
void SetExpressionCacheMaxCost(qsizetype maxCost);

} // namespace quorvina
