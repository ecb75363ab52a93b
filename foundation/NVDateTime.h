#pragma once
// The date-time value of the agent's files and records: a double counting days since
// 1899-12-30 00:00 local time; the fraction is the time of day. For days before that
// date the integral part is negative while the fraction still counts forward through
// the day (-1.25 is 1899-12-29 06:00), as the files have always stored it.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

namespace quorvina {

struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : Value(value) {}

    // Local date and time, rounded to the nearest millisecond.
    static TDateTime FromQDateTime(const QDateTime &dt);
    static TDateTime FromDate(const QDate &date);
    static TDateTime EncodeDate(int year, int month, int day);
    static TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);

    // False for a value outside 0001-01-01 .. 9999-12-31 (or not a number): damaged data.
    // Such a value converts to an invalid QDateTime, QDate and QTime, and to day 0, time 0.
    bool IsValid() const;

    // The local date-time, rounded to the nearest millisecond.
    QDateTime ToQDateTime() const;
    QDate Date() const;
    QTime Time() const;

    // Whole days (the integral part) and milliseconds of the time of day (0..86399999).
    std::int64_t DayNumber() const;
    int MillisecondOfDay() const;

    friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.Value == b.Value; }
    friend constexpr bool operator<(TDateTime a, TDateTime b) { return a.Value < b.Value; }
};

} // namespace quorvina
