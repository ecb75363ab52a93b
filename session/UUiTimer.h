#pragma once
// A repeating timer of the user-interface thread, behind an interface so tests drive the
// ticks themselves (a QTimer otherwise). Windows and engines make theirs with
// CreateUiTimer; a test installs a factory of manual timers first.

#include <functional>
#include <memory>

namespace quorvina {

class IUiTimer {
public:
    virtual ~IUiTimer() = default;
    // Starts (or restarts) ticking every intervalMs milliseconds.
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual int Interval() const = 0;
    // Called at each tick.
    std::function<void()> OnTimer;
};

using TUiTimerFactory = std::function<std::unique_ptr<IUiTimer>()>;

// A new timer, stopped.
std::unique_ptr<IUiTimer> CreateUiTimer();
// Installs the factory CreateUiTimer uses; an empty one restores QTimer.
void SetUiTimerFactory(TUiTimerFactory factory);

} // namespace quorvina
