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
// 2 regular expression (matching anywhere; letter case respected); any other never
// matches. keyIsLowerCase only spares lower-casing the key in mode 0.
bool MatchText(const QString &answer, const QString &key, std::uint8_t mode, bool caseSensitive, bool wholeText,
               bool keyIsLowerCase = false);

// The wildcard matcher itself: the mask over the whole text.
bool MatchesMask(const QString &text, const QString &mask, bool ignoreCase);

} // namespace quorvina
