#include "foundation/NVDateTime.h"

#include <cmath>

namespace quorvina {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// QDate(1899, 12, 30).toJulianDay(), as a constant: values of this type are made during
// static initialisation too, before any other global of this file would be set.
constexpr qint64 kEpochJulianDay = 2415019;

// Days from 1899-12-30 to 0001-01-01 and to 10000-01-01: the range of dates a value can name.
constexpr double kFirstDay = -693594.0;
constexpr double kEndDay = 2958466.0;

// Splits a value into (day, millisecond of day) with millisecond rounding; a time that
// rounds up to midnight moves to the next day. False for a value outside the range of
// dates (damaged data), which gives day 0 and time 0.
bool Split(double value, std::int64_t &day, std::int64_t &ms)
{
    if (!std::isfinite(value) || value <= kFirstDay || value >= kEndDay) {
        day = 0;
        ms = 0;
        return false;
    }
    const double whole = std::trunc(value);
    day = static_cast<std::int64_t>(whole);
    ms = std::llround(std::fabs(value - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += value < 0 ? -1 : 1;
    }
    return true;
}

double Join(std::int64_t day, std::int64_t ms)
{
    const double frac = double(ms) / double(kMsPerDay);
    return day < 0 ? double(day) - frac : double(day) + frac;
}

} // namespace

TDateTime TDateTime::FromQDateTime(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    const std::int64_t day = local.date().toJulianDay() - kEpochJulianDay;
    const std::int64_t ms = local.time().msecsSinceStartOfDay();
    return TDateTime(Join(day, ms));
}

TDateTime TDateTime::FromDate(const QDate &date)
{
    return TDateTime(double(date.toJulianDay() - kEpochJulianDay));
}

TDateTime TDateTime::EncodeDate(int year, int month, int day)
{
    return FromDate(QDate(year, month, day));
}

TDateTime TDateTime::EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const std::int64_t d = QDate(year, month, day).toJulianDay() - kEpochJulianDay;
    const std::int64_t ms = ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return TDateTime(Join(d, ms));
}

std::int64_t TDateTime::DayNumber() const
{
    std::int64_t day, ms;
    Split(Value, day, ms);
    return day;
}

int TDateTime::MillisecondOfDay() const
{
    std::int64_t day, ms;
    Split(Value, day, ms);
    return int(ms);
}

bool TDateTime::IsValid() const
{
    std::int64_t day, ms;
    return Split(Value, day, ms);
}

QDate TDateTime::Date() const
{
    std::int64_t day, ms;
    if (!Split(Value, day, ms))
        return {};
    return QDate::fromJulianDay(kEpochJulianDay + day);
}

QTime TDateTime::Time() const
{
    std::int64_t day, ms;
    if (!Split(Value, day, ms))
        return {};
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime TDateTime::ToQDateTime() const
{
    std::int64_t day, ms;
    if (!Split(Value, day, ms))
        return {};
    return QDateTime(QDate::fromJulianDay(kEpochJulianDay + day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace quorvina
