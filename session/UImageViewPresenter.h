#pragma once
// The behaviour of the shared picture viewer, without a window: what a show call does,
// the fit modes, the placement kept in the options key ("ImageTop", "ImageLeft",
// "ImageHeight", "ImageWidth"), the splash and its auto-close timer.
//
// The window (TformImageView) implements IImageViewWindow and calls FormShow, FormClose
// and the timer's tick back; tests drive the presenter with a window of their own.

#include "session/UUiTimer.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace quorvina {

enum : std::uint8_t {
    kFitProportional = 0, // fills the window, keeping the proportions
    kFitStretched = 1,    // fills the window
    kFitActualSize = 2    // actual size, the window sized to the picture
};

inline const QString kImageTopValue = QStringLiteral("ImageTop");
inline const QString kImageLeftValue = QStringLiteral("ImageLeft");
inline const QString kImageHeightValue = QStringLiteral("ImageHeight");
inline const QString kImageWidthValue = QStringLiteral("ImageWidth");

class IImageViewWindow {
public:
    virtual ~IImageViewWindow() = default;
    virtual bool IsShown() const = 0;
    // Shows the window; it calls FormShow while it is being shown.
    virtual void ShowWindow() = 0;
    // Closes (hides) the window; it calls FormClose.
    virtual void CloseWindow() = 0;
    virtual void BringToFront() = 0;
    virtual void SetCaption(const QString &caption) = 0;
    // Borderless splash, or a sizeable tool window.
    virtual void SetSplashFrame(bool splash) = 0;
    virtual void CentreOnScreen() = 0;
    // Size of the primary screen.
    virtual QSize ScreenSize() const = 0;
    virtual QRect WindowGeometry() const = 0;
    virtual void MoveWindow(const QPoint &topLeft) = 0;
    virtual void ResizeWindow(const QSize &size) = 0;
    // A window that lies on no screen moves onto the primary one.
    virtual void KeepOnScreen() = 0;
    virtual void SetPictureFit(std::uint8_t fitMode) = 0;
    // Reads the picture and shows it; false with the reader's error (the picture shown
    // before stays).
    virtual bool LoadPicture(const QString &fileName, QSize &size, QString &error) = 0;
};

class TImageViewPresenter {
public:
    explicit TImageViewPresenter(IImageViewWindow &window);

    // Shows a picture: nothing for a missing file (or a name the resolver refused, which
    // comes as empty); a changed fit mode while shown first closes the window so its
    // placement is stored under the old mode; a splash is borderless and centred; a
    // positive number of seconds closes the window after that time.
    void OpenImageView(const QString &fileName, const QString &caption, std::uint8_t fitMode, bool splash, int seconds);
    void SetFitMode(std::uint8_t fitMode);
    // Under the hourglass; a picture that cannot be read gives a warning naming the file
    // and the reader's error, and false.
    bool LoadImage(const QString &fileName);

    // Called by the window.
    void FormShow();
    void FormClose();
    void Timer1Timer();

    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }
    std::uint8_t FitMode() const { return fitMode_; }
    bool Opened() const { return opened_; }
    bool Splash() const { return splash_; }
    int AutoCloseSeconds() const { return autoCloseSeconds_; }
    IUiTimer &Timer1() { return *timer_; }

private:
    IImageViewWindow &window_;
    std::unique_ptr<IUiTimer> timer_;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    std::uint8_t fitMode_ = kFitStretched;
    bool opened_ = false;
    int autoCloseSeconds_ = 0;
    bool splash_ = false;
};

// The warning of a picture that cannot be read.
QString PictureLoadErrorMessage(const QString &fileName, const QString &error);

} // namespace quorvina
