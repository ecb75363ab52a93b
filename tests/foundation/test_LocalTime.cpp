// Local time: the day-count value counts the wall clock of this machine's time zone. These
// cases run twice (CTest label "timezone"): in the zone of the machine and with
// TZ=Europe/Berlin, where local time is not UTC and jumps twice a year, so a conversion
// that forgets the zone, or a clock that reads UTC, fails there.

#include <gtest/gtest.h>

#include "foundation/NVClock.h"
#include "foundation/NVDateTime.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/UCommonFuncs.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

bool InBerlinRun() { return qgetenv("TZ") == "Europe/Berlin"; }

// The wall clock of a UTC moment in the system's zone, by the zone's own offset (not by
// the conversion under test).
TDateTime WallTimeOf(const QDateTime &utc)
{
    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(utc);
    const QDateTime wall = utc.addSecs(offset);
    return TDateTime::EncodeDateTime(wall.date().year(), wall.date().month(), wall.date().day(), wall.time().hour(),
                                     wall.time().minute(), wall.time().second(), wall.time().msec());
}

} // namespace

TEST(LocalTime, TheBerlinRunRunsInBerlin)
{
    if (!InBerlinRun())
        GTEST_SKIP() << "checked in the run with TZ=Europe/Berlin";
    // Without the zone data TZ=Europe/Berlin would silently mean UTC and prove nothing.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    EXPECT_EQ(zone.offsetFromUtc(QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC)), 3600);
    EXPECT_EQ(zone.offsetFromUtc(QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC)), 7200);
}

TEST(LocalTime, UtcMomentsBecomeLocalWallTime)
{
    struct Case {
        QDateTime utc;
        QDateTime berlin; // the wall clock in Berlin
    };
    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    const auto wall = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); // fields only
    };
    const std::vector<Case> cases = {
        {utc(2024, 1, 15, 10, 0, 0), wall(2024, 1, 15, 11, 0, 0)},
        {utc(2024, 7, 1, 10, 0, 0), wall(2024, 7, 1, 12, 0, 0)},
        {utc(2024, 3, 31, 0, 59, 59), wall(2024, 3, 31, 1, 59, 59)}, // the last second before the jump
        {utc(2024, 3, 31, 1, 0, 0), wall(2024, 3, 31, 3, 0, 0)},     // the clock jumps over 02:00-03:00
        {utc(2024, 10, 27, 0, 30, 0), wall(2024, 10, 27, 2, 30, 0)}, // 02:30 summer time
        {utc(2024, 10, 27, 1, 30, 0), wall(2024, 10, 27, 2, 30, 0)}, // 02:30 again, winter time
        {utc(2023, 12, 31, 23, 30, 0), wall(2024, 1, 1, 0, 30, 0)},  // another day, another year
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utc.toString(Qt::ISODate).toStdString());
        const TDateTime converted = TDateTime::FromQDateTime(c.utc);
        EXPECT_EQ(converted, WallTimeOf(c.utc));
        if (InBerlinRun()) {
            EXPECT_EQ(converted.Date(), c.berlin.date());
            EXPECT_EQ(converted.Time(), c.berlin.time());
        }
    }
}

TEST(LocalTime, TheSystemClockReadsTheLocalWallClock)
{
    // Read the wall clock around the program's clock, so a second boundary between the
    // readings cannot fail the case.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const TDateTime now = Clock().Now();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const double slack = 2.0 / 86400.0; // two seconds
    EXPECT_GE(now.Value, WallTimeOf(before).Value - slack);
    EXPECT_LE(now.Value, WallTimeOf(after).Value + slack);

    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(before);
    if (InBerlinRun()) {
        EXPECT_NE(offset, 0);
    }
    if (offset != 0) {
        const QDateTime utcWall = before;
        const TDateTime utcValue =
            TDateTime::EncodeDateTime(utcWall.date().year(), utcWall.date().month(), utcWall.date().day(),
                                      utcWall.time().hour(), utcWall.time().minute(), utcWall.time().second());
        EXPECT_GT(std::fabs(now.Value - utcValue.Value) * 86400.0, std::abs(offset) - 5) << "the clock reads UTC";
    }
}

TEST(LocalTime, WallTimesTheClockSkipsOrRepeatsKeepTheirFields)
{
    // 02:30 on 31 March 2024 never happened in Berlin, and 02:30 on 27 October happened
    // twice; a value stored elsewhere may still hold either. Stamps and helpers take the
    // fields as stored, never moved by an hour.
    struct Case {
        TDateTime moment;
        const char *stamp;
        std::int32_t hourKey;
    };
    const std::vector<Case> cases = {
        {TDateTime::EncodeDateTime(2024, 3, 31, 2, 30, 15), "240331023015", 24033102},
        {TDateTime::EncodeDateTime(2024, 10, 27, 2, 30, 15), "241027023015", 24102702},
        {TDateTime::EncodeDateTime(2024, 3, 31, 23, 59, 59), "240331235959", 24033123},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(DateStamp(c.moment), QString::fromLatin1(c.stamp));
        EXPECT_EQ(DateToIntStamp(false, c.moment), c.hourKey);
        EXPECT_EQ(TimeToSeconds(c.moment), QString::fromLatin1(c.stamp).mid(6, 2).toInt() * 3600
                                               + QString::fromLatin1(c.stamp).mid(8, 2).toInt() * 60
                                               + QString::fromLatin1(c.stamp).mid(10, 2).toInt());
    }
}
