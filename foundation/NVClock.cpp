/*
 * Supplies the program's time through one replaceable pointer: Clock() hands out the installed
 * clock, or a system clock built on its first call when none is installed.
 */
#include "foundation/NVClock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace quorvina {
namespace {

class TSystemClock final : public IClock {
public:
    // Started here because elapsed() means nothing on a timer that was not started; MonotonicMs
    // therefore counts from this object's construction.
    TSystemClock() { timer_.start(); }
    TDateTime Now() override { return TDateTime::FromQDateTime(QDateTime::currentDateTime()); }
    std::int64_t MonotonicMs() override { return timer_.elapsed(); }
    TDateTime NowUtc() override
    {
        const QDateTime utc = QDateTime::currentDateTimeUtc();
        return TDateTime::EncodeDateTime(utc.date().year(), utc.date().month(), utc.date().day(), utc.time().hour(),
                                         utc.time().minute(), utc.time().second(), utc.time().msec());
    }

private:
    QElapsedTimer timer_;
};

IClock *g_clock = nullptr;

} // namespace

IClock &Clock()
{
    static TSystemClock systemClock;
    return g_clock ? *g_clock : systemClock;
}

void SetClock(IClock *clock) { g_clock = clock; }

} // namespace quorvina
