#pragma once
// Helpers of the window suites: screenshots, timers that tick when told, a media back
// end that records, modal dialogs run around a test body, clicks that go the way of the
// window system (so a window blocked by a modal one does not get them).

#include "session/UMediaBackEnd.h"
#include "session/UUiTimer.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace quorvina::testkit {

// build/<config>/artifacts/screenshots
QString ScreenshotFolder();
// Saves widget->grab() as <folder>/<name>.png and gives the path.
QString SaveScreenshot(QWidget *widget, const QString &name);
// Saves an image rendered by a test the same way.
QString SaveScreenshotImage(const QImage &image, const QString &name);
bool SavedAnyScreenshot();
// Whether the suite's main found Qt's Russian translation.
bool QtTranslationLoaded();
void SetQtTranslationLoaded(bool loaded);

// Installs a factory of manual timers for its lifetime; Advance moves their clock.
class TManualTimers {
public:
    TManualTimers();
    ~TManualTimers();
    TManualTimers(const TManualTimers &) = delete;
    TManualTimers &operator=(const TManualTimers &) = delete;

    // Moves the clock on, firing every due tick in time order.
    void Advance(int ms);
    // The live timers that are running.
    int ActiveCount() const;
    // The interval of the running timers, in creation order.
    std::vector<int> ActiveIntervals() const;

    struct TTimer;
    std::vector<TTimer *> Live;
    long long Now = 0;
};

// The calls a fake back end received, in order ("activate", "clear", "render <file>",
// "play", "pause", "stop", "position <n>"), and what it answers.
struct TMediaLog {
    QStringList Calls;
    bool RenderResult = true;
    bool PlayResult = true;
    int Position = 0;
    IMediaBackEnd *Last = nullptr; // the back end made last
    int Count(const QString &call) const;
};

class TFakeMediaBackEnd final : public IMediaBackEnd {
public:
    explicit TFakeMediaBackEnd(TMediaLog &log) : log_(log) { log_.Last = this; }
    ~TFakeMediaBackEnd() override
    {
        if (log_.Last == this)
            log_.Last = nullptr;
    }
    bool IsActive() const override { return active_; }
    void Activate() override;
    void ClearGraph() override;
    bool RenderFile(const QString &fileName) override;
    bool Play() override;
    void Pause() override;
    void Stop() override;
    int Position() const override { return log_.Position; }
    void SetPosition(int percent) override;
    void SetVideoOutput(QObject *output) override { video_ = output; }
    QObject *VideoOutput() const { return video_; }
    // What the real back end does when a file turns out not to play.
    void FailLater()
    {
        if (OnPlaybackFailed)
            OnPlaybackFailed();
    }

private:
    TMediaLog &log_;
    bool active_ = false;
    QObject *video_ = nullptr;
};

// Runs the dialog modally; body runs once the dialog is the active modal window, then
// the dialog is closed (unless body did it).
void RunWhileModal(QDialog &dialog, const std::function<void()> &body);

// Calls the handler once for every window that becomes the active modal window while
// the watcher lives (checked every few milliseconds), for windows that a call under test
// makes and runs itself. The handler inspects the window and usually closes it; a modal
// window still open ten seconds after it appeared is rejected, so a test never hangs.
class TModalWatcher {
public:
    explicit TModalWatcher(std::function<void(QWidget *modal)> onModal);
    ~TModalWatcher();
    TModalWatcher(const TModalWatcher &) = delete;
    TModalWatcher &operator=(const TModalWatcher &) = delete;
    // The windows handed to the handler so far.
    int Seen() const { return seen_; }

private:
    void Poll();
    std::function<void(QWidget *)> onModal_;
    QTimer poll_;
    QPointer<QWidget> last_;
    long long lastSince_ = 0;
    long long now_ = 0;
    int seen_ = 0;
    bool inHandler_ = false;
};

// A left click at the widget's centre, delivered through its window (as the window
// system delivers it: modal blocking applies).
void ClickThroughWindow(QWidget *widget);
// Types the text into the widget a character at a time as key events (any script; QTest's
// own keyClicks takes ASCII only).
void TypeText(QWidget *widget, const QString &text);
// A key press delivered through the widget's window.
void KeyThroughWindow(QWidget *widget, int key);

// Columns (x) of an image area holding pixels that differ from the background colour by
// more than tolerance in any channel.
std::vector<int> InkColumns(const QImage &image, const QRect &area, QRgb background, int tolerance = 60);
// The colour that fills most of the area.
QRgb DominantColor(const QImage &image, const QRect &area);

} // namespace quorvina::testkit
