/*
 * Puts time, media playback, modal dialogs and user input under the control of a test. Timers made
 * through the installed factory tick only when TManualTimers::Advance moves their clock, and the
 * fake back end writes its calls to a log whose fields also supply its answers. Modal helpers work
 * from a real polling timer, because exec() does not return to the test while the dialog is open.
 * Clicks and keys are sent as events, and the image helpers measure what was drawn.
 */
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHash>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quorvina::testkit {

namespace {
bool g_savedScreenshot = false;
bool g_translationLoaded = false;
} // namespace

bool QtTranslationLoaded() { return g_translationLoaded; }
void SetQtTranslationLoaded(bool loaded) { g_translationLoaded = loaded; }

bool SavedAnyScreenshot() { return g_savedScreenshot; }

QString ScreenshotFolder() { return QStringLiteral(QUORVINA_SCREENSHOT_DIR); }

QString SaveScreenshotImage(const QImage &image, const QString &name)
{
    QDir().mkpath(ScreenshotFolder());
    const QString path = ScreenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    g_savedScreenshot = true;
    return path;
}

QString SaveScreenshot(QWidget *widget, const QString &name) { return SaveScreenshotImage(widget->grab().toImage(), name); }

// ---------------------------------------------------------------------------------------

struct TManualTimers::TTimer final : IUiTimer {
    // Each timer enters itself in the owner's Live list and leaves it on destruction, so the list
    // holds existing timers in creation order.
    explicit TTimer(TManualTimers &owner) : Owner(owner) { Owner.Live.push_back(this); }
    ~TTimer() override { Owner.Live.erase(std::remove(Owner.Live.begin(), Owner.Live.end(), this), Owner.Live.end()); }
    void Start(int intervalMs) override
    {
        // An interval of 0 becomes 1. With 0 the next tick would fall on the same moment and
        // Advance would never get past it.
        IntervalMs = std::max(1, intervalMs);
        // Starting a running timer again counts the full interval from now and drops the tick that
        // was pending.
        Due = Owner.Now + IntervalMs;
        Active = true;
    }
    void Stop() override { Active = false; }
    bool IsActive() const override { return Active; }
    int Interval() const override { return IntervalMs; }

    TManualTimers &Owner;
    int IntervalMs = 0;
    long long Due = 0;
    bool Active = false;
};

TManualTimers::TManualTimers()
{
    SetUiTimerFactory([this] { return std::make_unique<TTimer>(*this); });
}

TManualTimers::~TManualTimers()
{
    // The factory holds a pointer to this object, so it must be taken out before the object goes.
    SetUiTimerFactory({});
    // Timers still alive (in windows that outlive the test) keep ticking nowhere.
    for (TTimer *timer : Live)
        timer->Active = false;
}

// With timers of 30 and 50 ms started at 0, Advance(100) fires at 30, 50, 60, 90 and 100 and
// leaves the clock at 100.
void TManualTimers::Advance(int ms)
{
    const long long end = Now + ms;
    for (;;) {
        TTimer *next = nullptr;
        // The list is searched afresh for every tick, because a handler may start, stop, create or
        // destroy timers. The strict comparison lets the timer created first win when two are due
        // together.
        for (TTimer *timer : Live)
            if (timer->Active && timer->Due <= end && (!next || timer->Due < next->Due))
                next = timer;
        if (!next)
            break;
        Now = next->Due;
        // The next tick is set before the handler runs, so a Start or Stop inside the handler has
        // the last word, and a timer destroyed by its own handler is not touched afterwards.
        next->Due += next->IntervalMs;
        if (next->OnTimer)
            next->OnTimer();
        QCoreApplication::processEvents();
    }
    Now = end;
}

int TManualTimers::ActiveCount() const
{
    return int(std::count_if(Live.begin(), Live.end(), [](const TTimer *t) { return t->Active; }));
}

std::vector<int> TManualTimers::ActiveIntervals() const
{
    std::vector<int> intervals;
    for (const TTimer *t : Live)
        if (t->Active)
            intervals.push_back(t->IntervalMs);
    return intervals;
}

// ---------------------------------------------------------------------------------------

int TMediaLog::Count(const QString &call) const { return int(Calls.count(call)); }

void TFakeMediaBackEnd::Activate()
{
    active_ = true;
    log_.Calls.append(QStringLiteral("activate"));
}
void TFakeMediaBackEnd::ClearGraph() { log_.Calls.append(QStringLiteral("clear")); }
// The answer is read from the log at each call, so a test can change RenderResult from one file to
// the next.
bool TFakeMediaBackEnd::RenderFile(const QString &fileName)
{
    log_.Calls.append(QStringLiteral("render ") + fileName);
    return log_.RenderResult;
}
bool TFakeMediaBackEnd::Play()
{
    log_.Calls.append(QStringLiteral("play"));
    return log_.PlayResult;
}
void TFakeMediaBackEnd::Pause() { log_.Calls.append(QStringLiteral("pause")); }
void TFakeMediaBackEnd::Stop() { log_.Calls.append(QStringLiteral("stop")); }
void TFakeMediaBackEnd::SetPosition(int percent) { log_.Calls.append(QStringLiteral("position %1").arg(percent)); }

// ---------------------------------------------------------------------------------------

void RunWhileModal(QDialog &dialog, const std::function<void()> &body)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        // The first polls may come before the dialog is up, or while another modal window covers
        // it; they simply wait for the next one.
        if (ran || QApplication::activeModalWidget() != &dialog)
            return;
        // Set before the body runs: the body may process events, and a further tick must not start
        // it a second time.
        ran = true;
        poll.stop();
        body();
        if (dialog.isVisible())
            dialog.reject();
    });
    poll.start();
    // A body that never gets its turn must not hang the suite.
    QTimer::singleShot(10000, &dialog, [&dialog] { dialog.reject(); });
    dialog.exec();
}

TModalWatcher::TModalWatcher(std::function<void(QWidget *)> onModal) : onModal_(std::move(onModal))
{
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
}

TModalWatcher::~TModalWatcher() { poll_.stop(); }

void TModalWatcher::Poll()
{
    // The handler may run an event loop of its own, in which this poll keeps ticking. Those ticks
    // are ignored, and now_ stands still for that time.
    if (inHandler_)
        return;
    now_ += poll_.interval();
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // last_ is a QPointer and turns null when its window is deleted, so a new window at the same
    // address still counts as new.
    if (modal != last_.data()) {
        last_ = modal;
        lastSince_ = now_;
        ++seen_;
        inHandler_ = true;
        onModal_(modal);
        inHandler_ = false;
        return;
    }
    // now_ adds 5 for each poll instead of reading a clock, so the limit is first passed at 10005,
    // 2001 polls after the window was noticed.
    if (now_ - lastSince_ > 10000) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

void ClickThroughWindow(QWidget *widget)
{
    QWidget *top = widget->window();
    QWindow *handle = top->windowHandle();
    const QPoint at = widget->mapTo(top, widget->rect().center());
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
}

void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        const QString one(ch);
        // For ASCII letters and digits the Qt key code equals the upper-case character: 'a' gives
        // 0x41, Key_A. Other characters go out as Key_unknown and reach the widget through the
        // event's text.
        const int key = ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode() : int(Qt::Key_unknown);
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key(key), one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key(key), one, Qt::NoModifier);
    }
}

void KeyThroughWindow(QWidget *widget, int key)
{
    QTest::keyClick(widget->window()->windowHandle(), Qt::Key(key));
    QCoreApplication::processEvents();
}

std::vector<int> InkColumns(const QImage &image, const QRect &area, QRgb background, int tolerance)
{
    std::vector<int> columns;
    // Clipping to the image keeps pixel() within bounds. An area wholly outside gives an empty
    // rectangle, so the loops do not run and the result is empty.
    const QRect r = area.intersected(image.rect());
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QRgb c = image.pixel(x, y);
            // With a background channel of 255 and tolerance 60, a value of 195 is still
            // background and 194 is ink. One such pixel is enough for the column.
            if (std::abs(qRed(c) - qRed(background)) > tolerance || std::abs(qGreen(c) - qGreen(background)) > tolerance ||
                std::abs(qBlue(c) - qBlue(background)) > tolerance) {
                columns.push_back(x);
                break;
            }
        }
    return columns;
}

QRgb DominantColor(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    // Alpha is forced to opaque, so pixels of the same colour with different alpha are counted
    // together.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    // Remains 0 for an empty area, which no counted colour can equal, as those all have full
    // alpha.
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

} // namespace quorvina::testkit
