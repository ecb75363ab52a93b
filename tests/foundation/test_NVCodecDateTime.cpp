// The Windows-1251 text codec, the day-count date-time value and the standard boxes.

#include <gtest/gtest.h>

#include "foundation/NVCodec.h"
#include "foundation/NVDateTime.h"
#include "foundation/NVPath.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

using namespace quorvina;
using namespace quorvina::testkit;

// Checks conversion to and from Windows-1251, the day-count date-time value, the recorded dialog
// boxes and the path helpers against fixed expected results. The codec and date tests mostly loop
// over small tables, with the failing input named in a scoped trace. The box test depends on call
// order, because the recorder keeps events in sequence and hands out scripted answers. The path
// test builds a real temporary folder, since letter case is resolved against what is on disk.
TEST(Cp1251, EncodesAndDecodes)
{
    struct Case {
        QString text;
        const char *hex;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Ab1"), "416231"},
        {QStringLiteral("АЯаяЁё"), "c0dfe0ffa8b8"},
        {QStringLiteral("€‰№—«»"), "8889b997abbb"},
        {QStringLiteral("ЂџЎЈҐґЇї"), "809fa1a3a5b4afbf"},
        {QStringLiteral("日本"), "3f3f"},              // unmappable: "?"
        {QString::fromUcs4(U"a\U0001F600b"), "613f62"}, // a surrogate pair is one character
        {QString(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(ToCp1251(c.text), FromHex(c.hex));
    }
    EXPECT_FALSE(IsCp1251Representable(QStringLiteral("日")));
    EXPECT_TRUE(IsCp1251Representable(QStringLiteral("Тест")));
}

TEST(Cp1251, EveryByteSurvivesARoundTrip)
{
    // The size check needs one UTF-16 unit per byte, zero byte included. The way back then needs
    // 256 distinct characters, as two bytes sharing one could not both be restored.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromCp1251(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(ToCp1251(text), all);
}

TEST(DelphiDateTime, DayCountAndTimeOfDay)
{
    struct Case {
        double value;
        QDateTime local;
    };
    // Day 0 is 1899-12-30. The fraction runs forward from midnight even for negative values: -1.25
    // is day -1 (December 29) plus 0.25 of a day, so 06:00.
    const std::vector<Case> cases = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.75, QDateTime(QDate(1900, 1, 1), QTime(18, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {45000.5, QDateTime(QDate(2023, 3, 15), QTime(12, 0))},
        {36526.0 + 1.0 / 86400000.0, QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 1))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TDateTime(c.value).ToQDateTime(), c.local);
        // The tolerance of 1e-10 day is about 9 microseconds, well below the millisecond that the
        // last case depends on.
        EXPECT_NEAR(TDateTime::FromQDateTime(c.local).Value, c.value, 1e-10);
    }
    EXPECT_EQ(TDateTime::EncodeDateTime(2023, 3, 15, 12, 0, 0).Value, 45000.5);
    EXPECT_EQ(TDateTime::EncodeDate(1899, 12, 29).Value, -1.0);
}

namespace {
// Made during static initialisation, like the constants of other modules.
const TDateTime kStaticMoment = TDateTime::EncodeDate(2024, 3, 5);
} // namespace

TEST(DelphiDateTime, ValuesMadeAtStartUpAreRight)
{
    // Fails if EncodeDate leans on an object of another translation unit that is not yet
    // initialised when kStaticMoment is built.
    EXPECT_EQ(kStaticMoment.Value, 45356.0);
    EXPECT_EQ(QDate(1899, 12, 30).toJulianDay(), 2415019);
}

TEST(DelphiDateTime, RoundsToTheMillisecond)
{
    // 0.4 ms before midnight rounds to the next day's 00:00:00.000.
    const TDateTime almost(1.0 - 0.4 / 86400000.0);
    EXPECT_EQ(almost.ToQDateTime(), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    EXPECT_EQ(TDateTime(0.5 + 0.6 / 86400000.0).Time(), QTime(12, 0, 0, 1));
    // The day rounds down, not toward zero, so the time of day stays non-negative: -1.25 gives day
    // -1 and 21600000 ms.
    EXPECT_EQ(TDateTime(-1.25).DayNumber(), -1);
    EXPECT_EQ(TDateTime(-1.25).MillisecondOfDay(), 6 * 3600 * 1000);
}

TEST(StandardBoxes, CaptionsBeepAndDefaultButtons)
{
    TUiHooksRecorder hooks;
    ShowWarning(QStringLiteral("w"), true);
    ShowInformation(QStringLiteral("i"));
    // The single answer is used up by the first question, so the second falls back to its default
    // button.
    hooks.Answers = {false};
    EXPECT_FALSE(AskYesNo(QStringLiteral("q1")));
    EXPECT_FALSE(AskYesNoDefaultNo(QStringLiteral("q2"))); // no scripted answer: the default button

    ASSERT_EQ(hooks.Events.size(), 5u);
    EXPECT_EQ(hooks.Events[0].Kind, QStringLiteral("beep"));
    EXPECT_EQ(hooks.Events[1].Caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(hooks.Events[2].Caption, QStringLiteral("Информация"));
    // Value holds the default button, not the answer: it is 1 here although the scripted reply was
    // false.
    EXPECT_EQ(hooks.Events[3].Value, 1) << "Yes is the default";
    EXPECT_EQ(hooks.Events[4].Value, 0) << "No is the default";
    {
        TWaitCursor wait;
    }
    EXPECT_EQ(hooks.Count(QStringLiteral("cursor+")), 1);
    EXPECT_EQ(hooks.Count(QStringLiteral("cursor-")), 1);
}

TEST(StoredPaths, SeparatorsAndLetterCase)
{
    EXPECT_EQ(BareName(QStringLiteral("C:\\Pics\\a.jpg")), QStringLiteral("a.jpg"));
    EXPECT_EQ(BareName(QStringLiteral("dir/b.png")), QStringLiteral("b.png"));
    EXPECT_FALSE(HasFolderPart(QStringLiteral("a.jpg")));
    EXPECT_TRUE(HasFolderPart(QStringLiteral("x\\a.jpg")));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/t/exam.dat"), QStringLiteral(".files")), QStringLiteral("/t/exam.files"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/t.d/exam"), QStringLiteral(".files")), QStringLiteral("/t.d/exam.files"));

    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(QStringLiteral("Data/Tests/Demo.test")), "t");
    const QString root = dir.path();
    // Existing folders and files take their spelling from disk; in the next check the unmatched
    // tail "none/x" is kept as given.
    EXPECT_EQ(LocalPath(root + QStringLiteral("\\DATA\\tests\\demo.TEST")), root + QStringLiteral("/Data/Tests/Demo.test"));
    EXPECT_EQ(LocalPath(root + QStringLiteral("\\Data\\none\\x")), root + QStringLiteral("/Data/none/x"));
}

TEST(DelphiDateTime, ValuesOutsideTheCalendarAreInvalidNotUndefined)
{
    // The finite limits are one day past either end: 2958466 follows 9999-12-31 and -693594
    // precedes 0001-01-01. DayNumber returns 0 for these, which is also a real date, so callers
    // must ask IsValid first.
    for (double v : {1e300, -1e300, 2958466.0, -693594.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(v);
        const TDateTime d(v);
        EXPECT_FALSE(d.IsValid());
        EXPECT_FALSE(d.ToQDateTime().isValid());
        EXPECT_EQ(d.DayNumber(), 0);
    }
    EXPECT_TRUE(TDateTime(2958465.5).IsValid()); // 9999-12-31 12:00
    EXPECT_EQ(TDateTime(2958465.5).Date(), QDate(9999, 12, 31));
    EXPECT_EQ(TDateTime(-693593.0).Date(), QDate(1, 1, 1));
}
