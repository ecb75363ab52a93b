// Matching typed answers against the texts of an answer key.

#include <gtest/gtest.h>

#include "testmodel/QVTextMatch.h"
#include "tests/support/TestSupport.h"

using namespace quorvina;

// Each row calls MatchText once, and EXPECT_EQ lets the rows after a mismatch still run. The
// unknown modes 3 and 255 must give false even though answer and key are the same text, so no mode
// outside 0 to 2 falls back to a plain comparison.
TEST(TextMatching, EveryModeAndFlag)
{
    struct Case {
        const char *answer;
        const char *key;
        std::uint8_t mode;
        bool caseSensitive;
        // False searches for the key inside the answer, and only plain rows use it. The expression
        // rows pass true, yet "\\d+" still finds 42 inside a longer answer: an expression is a
        // search, and "^" and "$" must be in the key to bind it to the ends.
        bool wholeText;
        bool matches;
    };
    // An empty key matches an empty answer as whole text but matches nothing as part of a text. In
    // the mask "a?c*" the "?" must take one character, so "ac" fails, while "*" may take none, so
    // "abc" passes. Expressions ignore the missing caseSensitive flag: "Ответ" fails against
    // "ответ" until the key itself says (?i). The letter ё lies outside а-я in Unicode, so the
    // class matches it only through the bridge that (?-r) switches off. The long runs of "a"
    // punish a matcher that backtracks without limit.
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
        // a "]" right after "[" or "[^" is a member of the class; the ranges behind it keep
        // the Russian-letter bridge
        {"]", "^[]]$", 2, false, true, true},
        {"a]]a", "^[]a]+$", 2, false, true, true},
        {"ё]ж", "^[]а-я]+$", 2, false, true, true},
        {"Ё]Ж", "^[]А-Я]+$", 2, false, true, true},
        {"Ёж]", "^[]а-Я]+$", 2, false, true, true},
        {"ё", "(?-r)^[]а-я]$", 2, false, true, false},
        {"ё", "^[^]а-я]$", 2, false, true, false},
        {"]", "^[^]а-я]$", 2, false, true, false},
        {"x", "^[^]а-я]$", 2, false, true, true},
        {"g", "^[](?g)]$", 2, false, true, true},
        {"]ё", "^[]]+[а-я]$", 2, false, true, true},
        {"]", "[]", 2, false, true, false},
        {"]", "[^]", 2, false, true, false},
        // unknown modes
        {"abc", "abc", 3, false, true, false},
        {"abc", "abc", 255, true, true, false},
    };
    // The literals are decoded as UTF-8 so that Russian letters fold and compare as characters,
    // not bytes. The mode is printed through int because a std::uint8_t would be streamed as a
    // character.
    for (const Case &c : cases)
        EXPECT_EQ(MatchText(QString::fromUtf8(c.answer), QString::fromUtf8(c.key), c.mode, c.caseSensitive, c.wholeText), c.matches)
            << "answer \"" << c.answer << "\", key \"" << c.key << "\", mode " << int(c.mode) << (c.caseSensitive ? ", case" : "")
            << (c.wholeText ? ", whole" : ", part");
}

TEST(TextMatching, KeyAlreadyLowerCaseIsTakenAsItIs)
{
    // The last argument says the key is already lower-case, so only the answer is folded: "привет
    // мир" contains "мир" but not "МИР".
    EXPECT_TRUE(MatchText(QStringLiteral("ПРИВЕТ МИР"), QStringLiteral("мир"), 0, false, false, true));
    EXPECT_FALSE(MatchText(QStringLiteral("ПРИВЕТ МИР"), QStringLiteral("МИР"), 0, false, false, true))
        << "a key said to be lower-case is not folded again";
    // This expects the shared values at their starting state, so a test in the same process that
    // changes them has to put them back.
    EXPECT_EQ(StringCompareType, 0);
    EXPECT_FALSE(CompareStrDataCaseSensitive);
}

// Mode 2 compiles a pattern once, keeps broken ones too, and stays within its bound.
TEST(TextMatching, ExpressionsAreCompiledOncePerPattern)
{
    // Entries is checked as an absolute number and needs the empty cache. Compilations is used as
    // a difference, so patterns compiled by earlier tests do not count.
    ClearExpressionCache();
    const std::int64_t before = ExpressionCacheStats().Compilations;
    // The loop makes 100 calls with two pattern texts. The broken "(" also counts as one
    // compilation, and its failure is then answered from the cache, which gives 2 compilations and
    // 2 entries.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(MatchText(QStringLiteral("ответ %1").arg(i), QStringLiteral("^ответ \\d+$"), 2, false, true));
        EXPECT_FALSE(MatchText(QStringLiteral("abc"), QStringLiteral("("), 2, false, true));
    }
    EXPECT_EQ(ExpressionCacheStats().Compilations - before, 2);
    EXPECT_EQ(ExpressionCacheStats().Entries, 2);
    // The cache is keyed by the pattern text as written: another text is another entry.
    EXPECT_TRUE(MatchText(QStringLiteral("ответ 7"), QStringLiteral("^ответ \\d+"), 2, false, true));
    EXPECT_EQ(ExpressionCacheStats().Compilations - before, 3);
}

TEST(TextMatching, ExpressionCacheStaysBounded)
{
    // The cache is shared by the whole process, so the default bound of 1048576 is checked before
    // this test lowers it.
    ClearExpressionCache();
    EXPECT_EQ(ExpressionCacheStats().MaxCost, qsizetype(1) << 20);
    SetExpressionCacheMaxCost(20000);
    const QString filler(100, QLatin1Char('x'));
    // The keys are 101 to 103 characters long and all different, so each round adds an entry. The
    // cost is checked inside the loop because a bound broken for a moment would not show at the
    // end.
    for (int i = 0; i < 500; ++i) {
        const QString key = filler + QString::number(i);
        EXPECT_TRUE(MatchText(filler + QString::number(i), key, 2, false, true));
        ASSERT_LE(ExpressionCacheStats().Cost, 20000);
    }
    const TExpressionCacheStats stats = ExpressionCacheStats();
    // The limits are loose because the cost of one entry is not fixed here. Fewer than 500 entries
    // shows that some were dropped, and more than 50 shows that the cache is not simply emptied
    // when full.
    EXPECT_LT(stats.Entries, 500);
    EXPECT_GT(stats.Entries, 50);
    // The most recent patterns stay; the oldest went.
    const std::int64_t compiled = ExpressionCacheStats().Compilations;
    EXPECT_TRUE(MatchText(filler + QStringLiteral("499"), filler + QStringLiteral("499"), 2, false, true));
    EXPECT_EQ(ExpressionCacheStats().Compilations, compiled);
    EXPECT_TRUE(MatchText(filler + QStringLiteral("0"), filler + QStringLiteral("0"), 2, false, true));
    EXPECT_EQ(ExpressionCacheStats().Compilations, compiled + 1);
    // A pattern dearer than the whole bound is used but not kept.
    const QString long_(30000, QLatin1Char('y'));
    EXPECT_TRUE(MatchText(long_, QStringLiteral("^") + long_, 2, false, true));
    EXPECT_FALSE(MatchText(long_.left(10), QStringLiteral("^") + long_, 2, false, true));
    EXPECT_LE(ExpressionCacheStats().Cost, 20000);
    // After a bound of 0 and a clear, MaxCost reads 1 << 20 again, so later tests find the default
    // bound and no entries.
    SetExpressionCacheMaxCost(0);
    ClearExpressionCache();
    EXPECT_EQ(ExpressionCacheStats().Entries, 0);
    EXPECT_EQ(ExpressionCacheStats().MaxCost, qsizetype(1) << 20);
}
