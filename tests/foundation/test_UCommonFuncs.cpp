// The common helpers: numbers and texts for people, path rules, person names, cache
// look-ups and the backup kept before a rewrite.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/NVPath.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/USettings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <optional>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

// Runs the helpers over tables of inputs with the expected results beside them, so a new edge case
// is usually one more row. Scripted clocks and random numbers fix the results that would otherwise
// vary, and the tests that need real files make them in temporary folders of their own.
// AppSettings, AppFolder and the two user caches are globals shared by the whole process: a test
// sets what it needs before the call, and the changes to settings and caches are followed by a
// reset to fixed values. Message boxes go to a recorder, which also proves that a helper stayed
// silent.
TEST(NumbersForPeople, DecimalPointAndHalfAwayFromZero)
{
    struct Case {
        double value;
        int maxDecimals;
        // Trailing zeros are dropped down to this many decimals: 3 with limits 2 and 2 stays
        // "3.00", while 9.96 with 1 and 0 rounds to 10.0 and becomes "10".
        int minDecimals;
        const char *text;
    };
    // 0.15 and 2.675 are stored in binary slightly below their decimal form, yet must round up as
    // a person expects, to 0.2 and 2.68. Halves go away from zero, not to the even digit, so 1.25
    // gives 1.3. A negative value that rounds to zero loses its sign: -0.04 gives "0".
    const std::vector<Case> cases = {
        {12, 1, 0, "12"},        {12.34, 1, 0, "12.3"},    {0, 1, 0, "0"},         {7.5, 1, 0, "7.5"},
        {0.15, 1, 0, "0.2"},     {2.675, 2, 0, "2.68"},    {-0.05, 1, 0, "-0.1"},  {-0.04, 1, 0, "0"},
        {9.96, 1, 0, "10"},      {99.95, 1, 0, "100"},     {1.25, 1, 0, "1.3"},    {-1.25, 1, 0, "-1.3"},
        {3, 2, 2, "3.00"},       {0.1 + 0.2, 2, 0, "0.3"}, {123456789.0, 0, 0, "123456789"},
        {0.5, 0, 0, "1"},        {-0.5, 0, 0, "-1"},       {1e-7, 3, 0, "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.maxDecimals, c.minDecimals), QString::fromLatin1(c.text)) << c.value;
}

TEST(TextHelpers, SecondsToText)
{
    // Seconds are always shown, with two digits, while hours and minutes of zero are left out:
    // 3605 is one hour and 05 seconds. Hours do not turn into days: 90061 = 25 * 3600 + 60 + 1
    // gives 25 hours.
    const std::vector<std::pair<int, QString>> cases = {
        {3725, QStringLiteral("1 ч 2 мин 05 сек")}, {65, QStringLiteral("1 мин 05 сек")},
        {7, QStringLiteral("07 сек")},              {3605, QStringLiteral("1 ч 05 сек")},
        {0, QStringLiteral("00 сек")},              {3600, QStringLiteral("1 ч 00 сек")},
        {90061, QStringLiteral("25 ч 1 мин 01 сек")},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(SecondsToText(seconds), text) << seconds;
    // 1 * 3600 + 2 * 60 + 3 = 3723: the date plays no part, and the 999 milliseconds are cut off,
    // not rounded up.
    EXPECT_EQ(TimeToSeconds(TDateTime::EncodeDateTime(2020, 1, 1, 1, 2, 3, 999)), 3723);
}

TEST(TextHelpers, LinesAndWrapping)
{
    struct Case {
        QString text;
        // A break becomes one space unless the next line starts with a space, which marks a new
        // paragraph and keeps a single \r. Blank lines and a space before the break do not add
        // further spaces, and a break at the end is dropped.
        QString joined;
        // Here each line is kept as it is, so an empty line shows as two bars side by side; a
        // break at the end adds no bar.
        QString barred;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Ответ на\r\nвопрос\r\n Новый абзац"), QStringLiteral("Ответ на вопрос\r Новый абзац"),
         QStringLiteral("Ответ на|вопрос| Новый абзац")},
        {QStringLiteral("без переносов"), QStringLiteral("без переносов"), QStringLiteral("без переносов")},
        {QStringLiteral("a\r\n"), QStringLiteral("a"), QStringLiteral("a")},
        {QStringLiteral("a\n\nb"), QStringLiteral("a b"), QStringLiteral("a||b")},
        {QStringLiteral("a \rb\r"), QStringLiteral("a b"), QStringLiteral("a |b")},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(JoinWrappedLines(c.text), c.joined) << c.text.toStdString();
        EXPECT_EQ(JoinLinesWithBar(c.text), c.barred) << c.text.toStdString();
    }
    // \r\n counts as one break, the empty line in the middle is kept, and the final break does not
    // add an empty last line.
    EXPECT_EQ(SplitLines(QStringLiteral("x\r\n\r\ny\n")), (QStringList{QStringLiteral("x"), QString(), QStringLiteral("y")}));

    QString list;
    // The list is still empty, so no separator is put in front of the first entry.
    AppendWithSeparator(list, QStringLiteral("a"), QStringLiteral(", "));
    AppendWithSeparator(list, QStringLiteral("b"), QStringLiteral(", "));
    EXPECT_EQ(list, QStringLiteral("a, b"));
    EXPECT_TRUE(StringListsEqual({QStringLiteral("a")}, {QStringLiteral("a")}));
    // The comparison minds letter case, unlike the cache look-ups further down.
    EXPECT_FALSE(StringListsEqual({QStringLiteral("a")}, {QStringLiteral("A")}));
}

TEST(TextHelpers, ScoreToText)
{
    // The exact values -1e10 to -5e10 are codes for the letters A to E. Other values below -1e10,
    // such as -1.5e10 and -6e10, give an empty text, while -9999999999 lies just above the first
    // code and is still shown as a number. The codes are whole numbers that a double holds
    // exactly, so equality works.
    const std::vector<std::pair<double, QString>> cases = {
        {12, QStringLiteral("12")},   {12.34, QStringLiteral("12.3")}, {0, QStringLiteral("0")},
        {-1e10, QStringLiteral("A")}, {-2e10, QStringLiteral("B")},    {-3e10, QStringLiteral("C")},
        {-4e10, QStringLiteral("D")}, {-5e10, QStringLiteral("E")},    {-1.5e10, QString()},
        {-6e10, QString()},           {-9999999999.0, QStringLiteral("-9999999999")},
    };
    for (const auto &[score, text] : cases)
        EXPECT_EQ(ScoreToText(score), text) << score;
}

// One parser for the words of index lists; each caller keeps its own meaning of a word
// that is no number (the settings' colour table keeps its built-in value there).
TEST(TextHelpers, IndexWordNumber)
{
    struct Case {
        const char *word;
        std::optional<std::int32_t> value;
    };
    // Blanks around the word and one sign are accepted; a fraction, an exponent or a hex form is
    // not. Values outside 32 bits give no number: 4294967296 is 2^32 and would otherwise wrap
    // round to 0. The smallest value is spelled -2147483647 - 1 because 2147483648 does not fit an
    // int.
    const std::vector<Case> cases = {
        {"0", 0},       {"12", 12},      {"+3", 3},         {"-1", -1},         {" 7 ", 7},
        {"\t8\n", 8},   {"007", 7},      {"2147483647", 2147483647},          {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},    {"x", std::nullopt},                 {"3.0", std::nullopt},
        {"1e3", std::nullopt},           {"0x10", std::nullopt},              {"12a", std::nullopt},
        {"", std::nullopt},              {"  ", std::nullopt},                {"1 2", std::nullopt},
        {"+", std::nullopt},             {"-", std::nullopt},                 {"+-3", std::nullopt},
        {"-0", 0},                       {"00000000012", 12},                 {"99999999999", std::nullopt},
        {"-2147483649", std::nullopt},   {"9999999999", std::nullopt},        {"4294967296", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IndexWordNumber(QString::fromUtf8(c.word)), c.value) << '"' << c.word << '"';

    // An empty list changes nothing, so this yields the built-in table without repeating its
    // numbers here.
    const std::array<std::int32_t, 12> builtIn = ParseOddGridColorDelta(QString());
    // The empty word between the two semicolons is not counted, so -3 is the third word and lands
    // at index 2. "x" and "5.5" are no numbers and keep the built-in values at 1 and 4, and index
    // 5 has no word at all.
    const std::array<std::int32_t, 12> parsed = ParseOddGridColorDelta(QStringLiteral("1;x;;-3; 4 ;5.5"));
    EXPECT_EQ(parsed[0], 1);
    EXPECT_EQ(parsed[1], builtIn[1]);
    EXPECT_EQ(parsed[2], -3);
    EXPECT_EQ(parsed[3], 4);
    EXPECT_EQ(parsed[4], builtIn[4]);
    EXPECT_EQ(parsed[5], builtIn[5]);
}

// The words of an index list, counted and visited in place: maximal runs of characters
// other than ";".
TEST(TextHelpers, IndexWordsInPlace)
{
    struct Case {
        const char *list;
        QStringList words;
    };
    // Only the semicolon separates: " ; " holds two words of one blank each, as trimming is left
    // to IndexWordNumber. Semicolons in a row or at either end yield no empty words.
    const std::vector<Case> cases = {
        {"", {}},           {";", {}},          {";;;", {}},           {"a", {"a"}},
        {"5;x;3", {"5", "x", "3"}}, {";;12;;7;", {"12", "7"}}, {" ; ", {" ", " "}}, {"ab;;c", {"ab", "c"}},
    };
    for (const Case &c : cases) {
        const QString list = QString::fromUtf8(c.list);
        // The count must agree with the visit below, so that a caller can reserve space from it
        // beforehand.
        EXPECT_EQ(IndexWordCount(list), c.words.size()) << '"' << c.list << '"';
        QStringList visited;
        // The word is a view into the list's own characters; it is copied here because the texts
        // are compared after the visit.
        ForEachIndexWord(list, [&](QStringView word) { visited.append(word.toString()); });
        EXPECT_EQ(visited, c.words) << '"' << c.list << '"';
        EXPECT_EQ(visited, IndexListWords(list)) << "the same words as the splitter";
    }
}

TEST(PersonNames, OrdersMiddleNameYearAndNickname)
{
    const TDateTime born = TDateTime::EncodeDate(1990, 5, 17);
    struct Case {
        // 0 puts the surname first and 1 the given name. With 2 no part of the name appears, and
        // what is left starts with the comma before the year.
        std::uint8_t order;
        bool useMiddle;
        QString middle;
        QString nick;
        bool withYear;
        QString expected;
    };
    const std::vector<Case> cases = {
        {0, true, QStringLiteral("Сергеевич"), QStringLiteral("Петя"), true, QStringLiteral("Иванов Пётр Сергеевич, 1990 г.р. (Петя)")},
        {1, true, QString(), QString(), false, QStringLiteral("Пётр Иванов")},
        {1, true, QStringLiteral("Сергеевич"), QString(), false, QStringLiteral("Пётр Сергеевич Иванов")},
        {0, false, QStringLiteral("Сергеевич"), QString(), false, QStringLiteral("Иванов Пётр")},
        {2, true, QStringLiteral("Сергеевич"), QStringLiteral("Петя"), true, QStringLiteral(", 1990 г.р. (Петя)")},
    };
    for (const Case &c : cases) {
        // A program-wide setting, not an argument: with it off, a middle name passed in is left
        // out.
        AppSettings.UseMiddleNameField = c.useMiddle;
        // Shows that the result is replaced and not added to.
        QString result = QStringLiteral("stale");
        FormatPersonName(QStringLiteral("Иванов"), QStringLiteral("Пётр"), c.middle, c.nick, born, c.order, c.withYear, result);
        EXPECT_EQ(result, c.expected);
    }
    // The setting outlives this test, so it goes back to true for those that follow.
    AppSettings.UseMiddleNameField = true;
}

TEST(PersonNames, AgeInYearsCountsWholeMonths)
{
    TScriptedClock clock;
    // 0.75 of a day is 18:00, which gives the current moment a time of day while the birth dates
    // below fall on midnight.
    clock.NowValue = TDateTime(TDateTime::EncodeDate(2024, 6, 1).Value + 0.75);
    // The birth date comes out as midnight on 2 June 2023, because the year up to 1 June 2024
    // includes 29 February. That is a day short of a full year, so 11 months are counted, not 12.
    EXPECT_DOUBLE_EQ(AgeInYears(TDateTime(clock.NowValue.Value - 365.75)), 11.0 / 12.0);
    EXPECT_DOUBLE_EQ(AgeInYears(TDateTime::EncodeDate(2014, 6, 1)), 120.0 / 12.0);
    // 61 days on is 1 August 2024, two months ahead; a birth date in the future gives a positive
    // age.
    EXPECT_DOUBLE_EQ(AgeInYears(TDateTime(clock.NowValue.Value + 61)), 2.0 / 12.0) << "the difference is absolute";
}

TEST(PersonNames, CacheLookUpsIgnoreLetterCase)
{
    // The two lists are parallel: the identifier and the name at the same position belong
    // together, so they have to be filled in step.
    UserPIDCache = {QStringLiteral("0-1"), QStringLiteral("0-2")};
    UserNameCache = {QStringLiteral("Иванов"), QStringLiteral("Петров")};
    EXPECT_EQ(UserPIDByName(QStringLiteral("ПЕТРОВ")), QStringLiteral("0-2"));
    EXPECT_EQ(UserNameByPID(QStringLiteral("0-1")), QStringLiteral("Иванов"));
    EXPECT_EQ(UserNameByPID(QStringLiteral("0-9")), QString());
    // "0-2" is still found at position 1, but there is now one name only; the look-up must notice
    // this and give an empty text, not read past the list.
    UserNameCache = {QStringLiteral("Иванов")};
    EXPECT_EQ(UserNameByPID(QStringLiteral("0-2")), QString()) << "a position beyond the parallel list";
    // The caches are globals, so the names are removed before other tests run.
    UserPIDCache.clear();
    UserNameCache.clear();
}

TEST(PathRules, AbsoluteRelativeAndAttachments)
{
    struct Abs {
        QString path;
        QString expected;
    };
    const QString base = QStringLiteral("/opt/app/");
    // Drive letters, UNC names and addresses with a scheme count as absolute on any system and
    // pass unchanged. The rest is joined to the base as it stands, so the backslash in the last
    // case is kept.
    const std::vector<Abs> absolute = {
        {QStringLiteral("Data/x.test"), QStringLiteral("/opt/app/Data/x.test")},
        {QStringLiteral("/srv/x.test"), QStringLiteral("/srv/x.test")},
        {QStringLiteral("\\\\server\\share\\x.test"), QStringLiteral("\\\\server\\share\\x.test")},
        {QStringLiteral("C:\\Tests\\x.test"), QStringLiteral("C:\\Tests\\x.test")},
        {QStringLiteral("http://host/x"), QStringLiteral("http://host/x")},
        {QStringLiteral("mailto:a@b"), QStringLiteral("mailto:a@b")},
        {QStringLiteral("Data\\x.test"), QStringLiteral("/opt/app/Data\\x.test")},
    };
    for (const Abs &c : absolute)
        EXPECT_EQ(MakeAbsolutePath(c.path, base), c.expected) << c.path.toStdString();

    // The base is recognised whatever its letter case, and the remainder keeps the spelling it
    // had.
    EXPECT_EQ(MakeRelativePath(QStringLiteral("/OPT/App/Data/x"), base), QStringLiteral("Data/x"));
    // A path that does not lie under the base is returned whole, without any "..".
    EXPECT_EQ(MakeRelativePath(QStringLiteral("/srv/x"), base), QStringLiteral("/srv/x"));

    // A bare name belongs to the companion folder, which is the test's name with ".files" in place
    // of its extension.
    EXPECT_EQ(ResolveAttachmentPath(QStringLiteral("pic.jpg"), QStringLiteral("/d/T/Test1.test"), QStringLiteral("/d/T/")),
              QStringLiteral("/d/T/Test1.files/pic.jpg"));
    EXPECT_EQ(ResolveAttachmentPath(QStringLiteral("img/pic.jpg"), QStringLiteral("/d/T/Test1.test"), QStringLiteral("/d/T/")),
              QStringLiteral("/d/T/img/pic.jpg")) << "a name with a folder is only made absolute";
    // The owning test may be named relative to the base folder and is made absolute first.
    EXPECT_EQ(ResolveAttachmentPath(QStringLiteral("pic.jpg"), QStringLiteral("Test1.test"), QStringLiteral("/d/T/")),
              QStringLiteral("/d/T/Test1.files/pic.jpg"));

    // The calls below take no base: the tests folder is AppFolder with "Data/Tests/" added, so the
    // global must be set before them.
    AppFolder = QStringLiteral("/opt/app/");
    EXPECT_EQ(TestsFolderPathToAbsolute(QStringLiteral("Demo.test")), QStringLiteral("/opt/app/Data/Tests/Demo.test"));
    EXPECT_EQ(TestsFolderPathToRelative(QStringLiteral("/opt/app/Data/Tests/Demo.test")), QStringLiteral("Demo.test"));
    EXPECT_EQ(AppPath(QStringLiteral("Reports")), QStringLiteral("/opt/app/Reports"));
}

// Names taken from a test or a data file: kept when they lead into the owning test's
// folder, its ".files" folder or the tests folder, web and mail links passed through,
// every other name empty. The tree is real, reached through a linked application folder,
// with links that stay inside and links that lead out.
TEST(PathRules, NamesFromATestNeverLeadOutside)
{
    TUiHooksRecorder hooks;
    QTemporaryDir dir;
    // The application tree sits under "real" and the folder to be kept out of reach beside it,
    // both inside the temporary folder.
    const QString real = dir.path() + QStringLiteral("/real");
    const QString tests = real + QStringLiteral("/app/Data/Tests");
    const QString geo = tests + QStringLiteral("/Geo");
    const QString files = geo + QStringLiteral("/Geo.files");
    const QString secret = dir.path() + QStringLiteral("/secret");
    WriteFileBytes(geo + QStringLiteral("/Geo.test"), "t");
    WriteFileBytes(files + QStringLiteral("/map.jpg"), "m");
    WriteFileBytes(geo + QStringLiteral("/notes.pdf"), "n");
    WriteFileBytes(tests + QStringLiteral("/Common/tip.html"), "h");
    WriteFileBytes(secret + QStringLiteral("/passwd"), "s");
    // Lies in the application folder but outside the tests folder: it exists, and must still be
    // refused.
    WriteFileBytes(real + QStringLiteral("/app/Settings.dat"), "d");
    auto link = [](const QString &target, const QString &at) {
        // ASSERT_TRUE leaves only the function it stands in, here the lambda: a link that cannot
        // be made is reported, and the test goes on without it.
        ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
    };
    // The expected results name the real folder, so they also show that the resolver returns paths
    // with the links followed.
    link(real + QStringLiteral("/app"), dir.path() + QStringLiteral("/app")); // the application folder is a link
    link(secret, files + QStringLiteral("/out"));                             // a folder link leading out
    link(secret + QStringLiteral("/passwd"), files + QStringLiteral("/passwd.jpg")); // a file link leading out
    // Six steps up from Geo.files pass Geo, Tests, Data, app and real and reach the temporary
    // folder, where "secret" lies.
    link(QStringLiteral("../../../../../../secret/passwd"), files + QStringLiteral("/relative.jpg")); // relative, out
    // Links as such are not refused: this one must resolve to map.jpg, the file it points to.
    link(QStringLiteral("map.jpg"), files + QStringLiteral("/inner.jpg"));   // stays inside
    link(QStringLiteral("../notes.pdf"), files + QStringLiteral("/up.pdf")); // stays inside the test's folder
    link(files + QStringLiteral("/loop"), files + QStringLiteral("/loop"));  // a loop
    // The target does not exist, so a check made only on existing files would let this name
    // through.
    link(secret + QStringLiteral("/none"), files + QStringLiteral("/dangling.jpg")); // leads out to nothing

    // Deliberately the path through the link, so the allowed folders and the names have to be
    // compared after links are followed on both sides.
    AppFolder = dir.path() + QStringLiteral("/app/");
    const QString owner = AppFolder + QStringLiteral("Data/Tests/Geo/Geo.test");
    // Cannot be confused with the empty text, which stands for a refusal in the table.
    const QString keep = QStringLiteral("=same=");
    struct Case {
        QString name;
        QString expected; // relative to the real tree, "" for refused, keep for unchanged
    };
    // Bare names are looked up in the companion folder and names with a folder part from the tests
    // folder. Backslashes separate folders and letter case is ignored, so MAP.JPG finds map.jpg. A
    // missing file is no reason to refuse: not-there.jpg still gets a path, because its place is
    // allowed.
    const std::vector<Case> cases = {
        // Kept: the companion folder, the test's folder, the tests folder.
        {QStringLiteral("map.jpg"), QStringLiteral("app/Data/Tests/Geo/Geo.files/map.jpg")},
        {QStringLiteral("MAP.JPG"), QStringLiteral("app/Data/Tests/Geo/Geo.files/map.jpg")},
        {QStringLiteral("not-there.jpg"), QStringLiteral("app/Data/Tests/Geo/Geo.files/not-there.jpg")},
        {QStringLiteral("Geo\\Geo.files\\map.jpg"), QStringLiteral("app/Data/Tests/Geo/Geo.files/map.jpg")},
        {QStringLiteral("geo\\notes.PDF"), QStringLiteral("app/Data/Tests/Geo/notes.pdf")},
        {QStringLiteral("Common\\tip.html"), QStringLiteral("app/Data/Tests/Common/tip.html")},
        {QStringLiteral("Geo\\Geo.files\\..\\notes.pdf"), QStringLiteral("app/Data/Tests/Geo/notes.pdf")},
        {QStringLiteral(".\\Geo\\.\\notes.pdf"), QStringLiteral("app/Data/Tests/Geo/notes.pdf")},
        {AppFolder + QStringLiteral("Data/Tests/Geo/notes.pdf"), QStringLiteral("app/Data/Tests/Geo/notes.pdf")},
        {tests + QStringLiteral("\\Common\\tip.html"), QStringLiteral("app/Data/Tests/Common/tip.html")},
        {QStringLiteral("inner.jpg"), QStringLiteral("app/Data/Tests/Geo/Geo.files/map.jpg")},
        {QStringLiteral("up.pdf"), QStringLiteral("app/Data/Tests/Geo/notes.pdf")},
        // Passed through unchanged.
        {QStringLiteral("http://example.org/a?b=c"), keep},
        {QStringLiteral("HTTPS://example.org/x"), keep},
        {QStringLiteral("mailto:teacher@example.org"), keep},
        // ".." leading out of every folder.
        {QStringLiteral("..\\..\\Settings.dat"), QString()},
        {QStringLiteral("..\\..\\..\\..\\secret\\passwd"), QString()},
        {QStringLiteral("Geo\\..\\..\\..\\..\\..\\secret\\passwd"), QString()},
        {QStringLiteral("../../../../../../../../etc/passwd"), QString()},
        {QStringLiteral(".."), QString()}, // a bare name names a file of the companion folder
        {QStringLiteral("."), QString()},
        {QStringLiteral("Geo\\Geo.files\\..\\..\\.."), QString()},
        // Absolute names elsewhere.
        {QStringLiteral("/etc/passwd"), QString()},
        {secret + QStringLiteral("/passwd"), QString()},
        {AppFolder + QStringLiteral("Settings.dat"), QString()},
        {QStringLiteral("\\etc\\passwd"), QString()},
        // Drive letters and UNC names: never a place on this system.
        {QStringLiteral("C:\\Windows\\win.ini"), QString()},
        {QStringLiteral("c:map.jpg"), QString()},
        {QStringLiteral("D:/T/Geo.files/map.jpg"), QString()},
        {QStringLiteral("\\\\server\\share\\x.jpg"), QString()},
        {QStringLiteral("//server/share/x.jpg"), QString()},
        {QStringLiteral("\\\\") + tests.mid(1).replace(QLatin1Char('/'), QLatin1Char('\\')) + QStringLiteral("\\Common\\tip.html"), QString()},
        // Other schemes.
        {QStringLiteral("file:///etc/passwd"), QString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
        // Links leading out, however they are reached.
        {QStringLiteral("passwd.jpg"), QString()},
        {QStringLiteral("relative.jpg"), QString()},
        {QStringLiteral("Geo\\Geo.files\\out\\passwd"), QString()},
        {QStringLiteral("Geo\\Geo.files\\out\\..\\secret\\passwd"), QString()}, // ".." leaves the link's target
        {QStringLiteral("dangling.jpg"), QString()},
        {QStringLiteral("loop"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Turns the short form of the table into the full result: the name itself, an empty text,
        // or a path under the real folder.
        const QString expected = c.expected == keep ? c.name
                                 : c.expected.isEmpty() ? QString()
                                                        : real + QLatin1Char('/') + c.expected;
        EXPECT_EQ(ResolveTestAttachmentPath(c.name, owner), expected);
        // The same confinement with another base folder (the test's own folder) for the
        // names whose meaning does not depend on the base.
        const bool baseFree = !HasFolderPart(c.name) || c.name.contains(QLatin1Char(':'))
                              || c.name.startsWith(QLatin1Char('/')) || c.name.startsWith(QLatin1Char('\\'));
        // Common\tip.html would mean another place when read from the Geo folder, so such names
        // are left out; bare, absolute, drive and scheme names do not depend on the base and must
        // give the same answer.
        if (baseFree) {
            EXPECT_EQ(ResolveAttachmentPath(c.name, owner, AppFolder + QStringLiteral("Data/Tests/Geo/")), expected);
        }
    }

    // The owning file named relative to the base folder; a base folder that is the
    // application folder, where only the tests folder and the test's folders count.
    EXPECT_EQ(ResolveAttachmentPath(QStringLiteral("map.jpg"), QStringLiteral("Geo\\Geo.test"), AppFolder + QStringLiteral("Data/Tests/")),
              files + QStringLiteral("/map.jpg"));
    // The leading ".\" makes this a name with a folder part, so it points to the existing settings
    // file in the base folder. Being the base does not make a folder allowed, hence the empty
    // result.
    EXPECT_EQ(ResolveAttachmentPath(QStringLiteral(".\\Settings.dat"), owner, AppFolder), QString());
    EXPECT_EQ(ResolveAttachmentPath(QStringLiteral("Settings.dat"), owner, AppFolder), files + QStringLiteral("/Settings.dat"))
        << "a bare name is a file of the companion folder, whatever the base";
    // A companion folder that is itself a link leading out.
    WriteFileBytes(geo + QStringLiteral("/Hist.test"), "t");
    // Here the companion folder itself is the link. Its name alone must not make it allowed, so
    // passwd, which exists behind it, and map.jpg, which does not, are both refused.
    link(secret, geo + QStringLiteral("/Hist.files"));
    EXPECT_EQ(ResolveTestAttachmentPath(QStringLiteral("passwd"), geo + QStringLiteral("/Hist.test")), QString());
    EXPECT_EQ(ResolveTestAttachmentPath(QStringLiteral("map.jpg"), geo + QStringLiteral("/Hist.test")), QString());
    EXPECT_EQ(ResolveAttachmentPath(QStringLiteral("Data/Tests/Common/tip.html"), owner, AppFolder),
              tests + QStringLiteral("/Common/tip.html"));
    // Without an owning file only the tests folder counts.
    EXPECT_EQ(ResolveTestAttachmentPath(QStringLiteral("Common/tip.html"), QString()), tests + QStringLiteral("/Common/tip.html"));
    // With no owner there is no companion folder, and the base given does not count as an allowed
    // place even though the file exists in it.
    EXPECT_EQ(ResolveAttachmentPath(QStringLiteral("passwd"), QString(), secret + QLatin1Char('/')), QString());
    EXPECT_TRUE(hooks.Events.empty()) << "the resolver shows nothing";
}

TEST(PathRules, FoldersAndTheSessionTempFolder)
{
    TUiHooksRecorder hooks;
    TScriptedClock clock;
    // The folder name is built from this moment, two digits for each part: 24 03 05 14 07 09.
    clock.NowValue = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
    QTemporaryDir dir;
    AppFolder = dir.path() + QLatin1Char('/');
    EXPECT_TRUE(CheckFolderExists(AppFolder));
    // A missing folder gives one warning that names it; the existing folder checked before gave
    // none, as the single recorded text shows.
    EXPECT_FALSE(CheckFolderExists(AppFolder + QStringLiteral("Reports")));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")),
              QStringList{QStringLiteral("Для использования программы необходимо наличие каталога \r%1Reports").arg(AppFolder)});

    // Neither Temp nor the folder inside it exists yet; the call creates both and returns the path
    // with a closing slash.
    const QString temp = NewSessionTempFolder();
    EXPECT_EQ(temp, AppFolder + QStringLiteral("Temp/240305140709/"));
    EXPECT_TRUE(QFileInfo(temp).isDir());
}

TEST(BackupBeforeWrite, KeepsOneCopyAndTheFileItself)
{
    TUiHooksRecorder hooks;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("UserAccounts.dat"));
    // Nothing to back up counts as success, so a caller can go on to write a file for the first
    // time.
    EXPECT_TRUE(BackupBeforeWrite(file));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "nothing is created for a missing file";

    WriteFileBytes(file, "first");
    EXPECT_TRUE(BackupBeforeWrite(file));
    WriteFileBytes(file, "second");
    // The second backup replaces the first: a single earlier state is kept, and the copy of
    // "first" is gone.
    EXPECT_TRUE(BackupBeforeWrite(file));
    // The backup is a copy and not a rename, so the file stays available until the caller rewrites
    // it.
    EXPECT_EQ(ReadFileBytes(file), QByteArray("second")) << "the file stays under its name";
    EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("UserAccounts.~da"))), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(hooks.Events.empty());
}

TEST(BackupBeforeWrite, TakesTheBackupExtensionOfEachKindOfFile)
{
    struct TCase {
        const char *File;
        QString Ext;
        const char *Backup;
    };
    // The backup extension replaces the one after the last dot, and the base name stays:
    // geography.test becomes geography.~test.
    const TCase cases[] = {
        {"UserAccounts.dat", kDataBackupExt, "UserAccounts.~da"},
        {"geography.test", kTestBackupExt, "geography.~test"},
        {"240305140709_AB12CD34EF56.tsf", kSessionDataBackupExt, "240305140709_AB12CD34EF56.~ts"},
        {"staged.sdf", kSessionStagingBackupExt, "staged.~sdf"},
    };
    for (const TCase &c : cases) {
        TUiHooksRecorder hooks;
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(c.File));
        WriteFileBytes(file, "old");
        // An older backup stands in the way beforehand, so the call has to overwrite it and not
        // fail on it.
        WriteFileBytes(dir.filePath(QLatin1String(c.Backup)), "older");
        EXPECT_TRUE(BackupBeforeWrite(file, c.Ext)) << c.File;
        // BackupFileName must give the very name that BackupBeforeWrite uses, or code looking for
        // the backup would miss it.
        EXPECT_EQ(BackupFileName(file, c.Ext), dir.filePath(QLatin1String(c.Backup)));
        EXPECT_EQ(ReadFileBytes(dir.filePath(QLatin1String(c.Backup))), QByteArray("old")) << c.File;
        EXPECT_EQ(ReadFileBytes(file), QByteArray("old")) << "the file keeps its name: " << c.File;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << c.File;
        EXPECT_TRUE(hooks.Events.empty());
    }
    // Without an extension the data files' one.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("TestAccountsA.dat"));
    WriteFileBytes(file, "x");
    // No extension is passed, so the result has to match the one kDataBackupExt gives.
    EXPECT_TRUE(BackupBeforeWrite(file));
    EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("TestAccountsA.~da"))), QByteArray("x"));
}

TEST(BackupBeforeWrite, FailedCopyGivesTheAccessMessage)
{
    TUiHooksRecorder hooks;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("locked.dat"));
    WriteFileBytes(file, "x");
    // A folder in that place stops the copy for any user, whereas file permissions might not stop
    // an administrator.
    QDir().mkpath(dir.filePath(QStringLiteral("locked.~da"))); // the backup name is taken by a folder
    // The false result tells the caller that no backup exists and that it should not go on to
    // rewrite the file.
    EXPECT_FALSE(BackupBeforeWrite(file));
    // Has to be an ASSERT: the next line takes the first text and would read past an empty list.
    ASSERT_EQ(hooks.Texts(QStringLiteral("information")).size(), 1);
    EXPECT_TRUE(hooks.Texts(QStringLiteral("information"))[0].startsWith(QStringLiteral("Доступ к файлу %1 запрещен.").arg(file)));
    EXPECT_EQ(ReadFileBytes(file), QByteArray("x"));
}

TEST(Decoration, RandomThemeComesFromTheInjectedSource)
{
    TScriptedRandom random;
    // The lowest and the highest number a range of 12 can give; one is added to each, so the
    // themes run from 1 to 12.
    random.Ints = {0, 11};
    PickRandomDecorTheme();
    EXPECT_EQ(AppSettings.DecorTheme, 1);
    PickRandomDecorTheme();
    EXPECT_EQ(AppSettings.DecorTheme, 12);
    // Each pick draws once, with a range of 12; a further draw would show up here as an extra
    // entry.
    EXPECT_EQ(random.Ranges, (std::vector<std::int32_t>{12, 12}));
    // The theme is a shared setting, so it is left at a fixed value and not at the last pick.
    AppSettings.DecorTheme = 3;
}
