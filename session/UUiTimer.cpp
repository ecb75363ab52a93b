/*
 * Supplies the user-interface timers: CreateUiTimer asks the installed factory first and otherwise
 * wraps a QTimer, which needs a running Qt event loop to tick.
 */
#include "session/UUiTimer.h"

#include <QTimer>

namespace quorvina {
namespace {

class TQtUiTimer final : public IUiTimer {
public:
    TQtUiTimer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Looked up at each tick, so the handler may be set or replaced after Start.
            if (OnTimer)
                OnTimer();
        });
    }
    void Start(int intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }
    int Interval() const override { return timer_.interval(); }

private:
    QTimer timer_;
};

TUiTimerFactory &Factory()
{
    // Built at first use, so installing a factory does not depend on the order of static
    // initialisation.
    static TUiTimerFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<IUiTimer> CreateUiTimer()
{
    if (Factory())
        return Factory()();
    return std::make_unique<TQtUiTimer>();
}

void SetUiTimerFactory(TUiTimerFactory factory) { Factory() = std::move(factory); }

} // namespace quorvina
