// Matching typed answers against the texts of an answer key.

#include <gtest/gtest.h>

#include "testmodel/QVTextMatch.h"
#include "tests/support/TestSupport.h"

using namespace quorvina;

TEST(TextMatching, EveryModeAndFlag)
{
    struct Case {
        const char *answer;
        const char *key;
        std::uint8_t mode;
        bool caseSensitive;
        bool wholeText;
        bool matches;
    };
    const std::vector<Case> cases = {
        // plain, whole text
        {"Москва", "москва", 0, false, true, true},
        {"Москва", "москва", 0, true, true, false},
        {"Москва", "Москва", 0, true, true, true},
        {"", "", 0, false, true, true},
        {"Москва ", "Москва", 0, false, true, false},
        // plain, part of the text
        {"Столица - МОСКВА, город", "москва", 0, false, false, true},
        {"Столица - МОСКВА, город", "москва", 0, true, false, false},
        {"Столица - Москва", "Москва", 0, true, false, true},
        {"что угодно", "", 0, false, false, false},
        {"", "", 0, false, false, false},
        // wildcard mask
        {"abcdef", "a?c*", 1, false, true, true},
        {"abc", "a?c*", 1, false, true, true},
        {"ac", "a?c*", 1, false, true, false},
        {"", "*", 1, false, true, true},
        {"", "**", 1, false, true, true},
        {"", "a*", 1, false, true, false},
        {"abc", "", 1, false, true, false},
        {"ABCDEF", "a?c*", 1, false, true, true},
        {"ABCDEF", "a?c*", 1, true, true, false},
        {"ПЁТР", "п?тр", 1, false, true, true},
        {"a*b", "a*b", 1, true, true, true},
        {"xaab", "*a**b", 1, false, true, true},
        {"ab", "a*ab", 1, false, true, false},
        {"", "", 1, false, true, true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*c", 1, false, true, false},
        // regular expression
        {"ответ 42 готов", "\\d+", 2, false, true, true},
        {"Ответ", "ответ", 2, false, true, false},
        {"Ответ", "(?i)ответ", 2, false, true, true},
        {"abc", "(", 2, false, true, false},
        {"abc", "^b", 2, false, true, false},
        {"abc", "", 2, false, true, false},
        {"строка\nвторая", "строка.вторая", 2, false, true, true},
        {"ёж", "^[а-я]+$", 2, false, true, true},
        {"ЁЖ", "^[А-Я]+$", 2, false, true, true},
        {"ЁжИк", "^[а-Я]+$", 2, false, true, true},
        {"ёж", "(?-r)^[а-я]+$", 2, false, true, false},
        {"ёж", "(?-r)(?r)^[а-я]+$", 2, false, true, true},
        {"<a><b>", "^<.+>$", 2, false, true, true},
        {"<a><b>", "(?-g)<.+?>", 2, false, true, true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "^(a+)+$", 2, false, true, false},
        {"abc", "[", 2, false, true, false},
        {"Ответ", "(?i-s)ОТВЕТ", 2, false, true, true},
        // unknown modes
        {"abc", "abc", 3, false, true, false},
        {"abc", "abc", 255, true, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchText(QString::fromUtf8(c.answer), QString::fromUtf8(c.key), c.mode, c.caseSensitive, c.wholeText), c.matches)
            << "answer \"" << c.answer << "\", key \"" << c.key << "\", mode " << int(c.mode) << (c.caseSensitive ? ", case" : "")
            << (c.wholeText ? ", whole" : ", part");
}

TEST(TextMatching, KeyAlreadyLowerCaseIsTakenAsItIs)
{
    EXPECT_TRUE(MatchText(QStringLiteral("ПРИВЕТ МИР"), QStringLiteral("мир"), 0, false, false, true));
    EXPECT_FALSE(MatchText(QStringLiteral("ПРИВЕТ МИР"), QStringLiteral("МИР"), 0, false, false, true))
        << "a key said to be lower-case is not folded again";
    EXPECT_EQ(StringCompareType, 0);
    EXPECT_FALSE(CompareStrDataCaseSensitive);
}
