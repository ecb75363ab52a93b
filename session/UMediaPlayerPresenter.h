#pragma once
// The behaviour of the shared media player, without a window: opening a sound or a
// video (caption, audio or video layout, the stored video height), playing through the
// back end, the four actions, and the desktop fallback for a file the back end cannot
// play (through the opening rule, and only for audio, video and image files).

#include "session/UMediaBackEnd.h"
#include "session/UUiTimer.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace quorvina {

class TFormPlacement;

enum : std::uint8_t { kMediaNone = 0, kMediaAudio = 1, kMediaVideo = 2 };

inline const QString kLastVideoViewHeightValue = QStringLiteral("LastVideoViewHeight");
inline constexpr int kDefaultVideoViewHeight = 340;
// The track bar follows the playing position at this interval.
inline constexpr int kTrackRefreshMs = 120;

class IMediaPlayerWindow {
public:
    virtual ~IMediaPlayerWindow() = default;
    virtual bool IsShown() const = 0;
    virtual void ShowWindow() = 0;
    virtual void BringToFront() = 0;
    virtual void CloseWindow() = 0;
    virtual void SetCaption(const QString &caption) = 0;
    virtual int WindowHeight() const = 0;
    virtual void SetWindowHeight(int height) = 0;
    // No video area, the window sized to the play bar, no size grip.
    virtual void EnterAudioLayout() = 0;
    // The video area fills the window, which the person may size.
    virtual void EnterVideoLayout() = 0;
    virtual bool PauseChecked() const = 0;
    virtual void SetPauseChecked(bool checked) = 0;
    virtual void SetTrackPosition(int position) = 0;
    virtual void FocusStatusBar() = 0;
};

class TMediaPlayerPresenter {
public:
    // placement keeps LastVideoViewHeight beside the window's placement.
    TMediaPlayerPresenter(IMediaPlayerWindow &window, IMediaBackEnd &media, TFormPlacement &placement);

    // Always true. An empty name (also one the resolver refused) or a missing file shows
    // the retitled player and plays nothing.
    bool OpenMediaPlayer(const QString &caption, std::uint8_t mode, const QString &fileName, bool keepHidden);
    void SetMode(std::uint8_t mode);
    // False when the file could not be played (it went to the desktop instead, when the
    // opening rule allows it).
    bool LoadAndPlay(const QString &fileName);

    void actMediaPlayExecute();
    void actMediaPauseExecute();
    void actMediaStopExecute();
    void VideoWindowClick();
    void actFileExitExecute();
    void TrackBarMediaChange(int position);
    void FormClose();

    std::uint8_t Mode() const { return mode_; }
    QString FileName() const { return fileName_; }
    IUiTimer &TrackTimer() { return *trackTimer_; }
    // How many files went to the desktop because they could not be played.
    int DesktopFallbacks() const { return fallbacks_; }

private:
    void PlayFailed();
    void Rewind();

    IMediaPlayerWindow &window_;
    IMediaBackEnd &media_;
    TFormPlacement &placement_;
    std::unique_ptr<IUiTimer> trackTimer_;
    std::uint8_t mode_ = kMediaNone;
    QString fileName_;
    bool failureHandled_ = false;
    int fallbacks_ = 0;
};

} // namespace quorvina
