/*
 * Decides how the shared picture window opens, loads, places itself and closes, while the window
 * behind the interface does the visible work. OpenImageView settles the mode, splash flag and
 * picture before showing the window, because FormShow reads them during that call. FormShow
 * restores the stored placement and FormClose saves it, both leaving splashes out. The timer ends
 * a timed show by closing the window.
 */
#include "session/UImageViewPresenter.h"

#include "foundation/NVErrors.h"
#include "foundation/USettings.h"
#include "foundation/UiHooks.h"

#include <QFileInfo>

namespace quorvina {

namespace {

// The options key is opened for each group of reads or writes and closed after it; a
// value of the wrong type counts as missing.
std::int32_t ReadPlacement(const QString &name, std::int32_t defaultValue)
{
    try {
        return ReadOptionInteger(name, defaultValue);
    } catch (const ENVError &) {
        return defaultValue;
    }
}

// A failed write is dropped, so FormClose still goes on to the remaining values and closes the
// options key.
void WritePlacement(const QString &name, std::int32_t value)
{
    try {
        WriteOptionInteger(name, value);
    } catch (const ENVError &) {
    }
}

} // namespace

QString PictureLoadErrorMessage(const QString &fileName, const QString &error)
{
    return QStringLiteral("Не удалось открыть изображение %1\r%2").arg(fileName, error);
}

TImageViewPresenter::TImageViewPresenter(IImageViewWindow &window) : window_(window), timer_(CreateUiTimer())
{
    timer_->OnTimer = [this] { Timer1Timer(); };
}

void TImageViewPresenter::OpenImageView(const QString &fileName, const QString &caption, std::uint8_t fitMode,
                                        bool splash, int seconds)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    opened_ = true;
    // Must come before the new mode and splash flag are stored: FormClose reads the old ones to
    // decide what to save.
    if (fitMode != fitMode_ && window_.IsShown())
        window_.CloseWindow();

    window_.SetCaption(caption);
    SetFitMode(fitMode);
    autoCloseSeconds_ = seconds;
    splash_ = splash;
    if (!LoadImage(fileName))
        return; // the warning is shown; the viewer stays as it was

    window_.SetSplashFrame(splash_);
    if (splash_)
        window_.CentreOnScreen();

    // A countdown left from the previous picture would otherwise close this one early.
    timer_->Stop();
    if (autoCloseSeconds_ > 0) {
        // The timer takes milliseconds, so 5 seconds become 5000. Zero or less leaves the picture
        // up until it is closed.
        timer_->Start(autoCloseSeconds_ * 1000);
        autoCloseSeconds_ = 0;
    }

    // A window already on screen is not shown again, so FormShow does not run and the user's
    // placement stays.
    if (!window_.IsShown())
        window_.ShowWindow();
    if (window_.IsShown())
        window_.BringToFront();
}

void TImageViewPresenter::SetFitMode(std::uint8_t fitMode)
{
    if (fitMode == fitMode_)
        return;
    fitMode_ = fitMode;
    window_.SetPictureFit(fitMode_);
}

bool TImageViewPresenter::LoadImage(const QString &fileName)
{
    QSize size;
    QString error;
    bool loaded = false;
    {
        TWaitCursor wait;
        loaded = window_.LoadPicture(fileName, size, error);
        if (loaded) {
            pictureWidth_ = size.width();
            pictureHeight_ = size.height();
        }
        // SetFitMode skips an unchanged mode, so this call is what gives the window the initial
        // one.
        window_.SetPictureFit(fitMode_);
    }
    // Outside the block, so the hourglass is gone before the warning appears.
    if (!loaded)
        ShowWarning(PictureLoadErrorMessage(fileName, error));
    return loaded;
}

void TImageViewPresenter::FormShow()
{
    if (splash_) {
        window_.CentreOnScreen();
        return;
    }
    if (!opened_)
        return;
    const QSize screen = window_.ScreenSize();
    OpenOptionsKey();
    // On a 1920 by 1080 screen with nothing stored, the window gets top 540, left 960, height 360
    // and width 480. In actual-size mode no size is read, as the picture determines it.
    const int top = ReadPlacement(kImageTopValue, screen.height() / 2);
    const int left = ReadPlacement(kImageLeftValue, screen.width() / 2);
    int height = 0;
    int width = 0;
    if (fitMode_ != kFitActualSize) {
        height = ReadPlacement(kImageHeightValue, screen.height() / 3);
        width = ReadPlacement(kImageWidthValue, screen.width() / 4);
    }
    CloseOptionsKey();
    if (fitMode_ != kFitActualSize && width > 0 && height > 0)
        window_.ResizeWindow(QSize(width, height));
    // Position follows size, so KeepOnScreen judges the final rectangle.
    window_.MoveWindow(QPoint(left, top));
    window_.KeepOnScreen();
}

void TImageViewPresenter::FormClose()
{
    // Stopped for splashes too, before the early return, so that no tick arrives after the window
    // has closed.
    timer_->Stop();
    if (!opened_ || splash_)
        return;
    const QRect geometry = window_.WindowGeometry();
    OpenOptionsKey();
    WritePlacement(kImageTopValue, geometry.top());
    WritePlacement(kImageLeftValue, geometry.left());
    if (fitMode_ != kFitActualSize) {
        WritePlacement(kImageHeightValue, geometry.height());
        WritePlacement(kImageWidthValue, geometry.width());
    }
    CloseOptionsKey();
}

void TImageViewPresenter::Timer1Timer() { window_.CloseWindow(); }

} // namespace quorvina
