#pragma once
// The one clock of the program: wall time for what is stored and shown, a monotonic
// millisecond count for intervals. Injected so tests are exact.

#include "foundation/NVDateTime.h"

#include <cstdint>

namespace quorvina {

class IClock {
public:
    virtual ~IClock() = default;
    virtual TDateTime Now() = 0;
    virtual std::int64_t MonotonicMs() = 0;
    // The wall time in UTC, as a day count like Now(): for spans of wall-clock time that
    // daylight saving must not move (a session's deadline). A clock that knows no zone
    // gives its own reading.
    virtual TDateTime NowUtc() { return Now(); }
};

// The clock in force; never null (the system clock by default).
IClock &Clock();
// Installs a clock (not owned); nullptr restores the system clock.
void SetClock(IClock *clock);

} // namespace quorvina
