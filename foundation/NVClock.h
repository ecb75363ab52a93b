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
};

// The clock in force; never null (the system clock by default).
IClock &Clock();
// Installs a clock (not owned); nullptr restores the system clock.
void SetClock(IClock *clock);

} // namespace quorvina
