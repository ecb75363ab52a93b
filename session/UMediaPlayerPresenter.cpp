/*
 * Decides what the media player does and leaves showing and sounding to the window and back end it
 * refers to. OpenMediaPlayer sets caption and mode, shows the window, then hands the file to
 * LoadAndPlay, which renders, rewinds and plays it and starts the timer that moves the track bar.
 * A failure, found at once or reported later, ends in PlayFailed, which offers the file to the
 * desktop.
 */
#include "session/UMediaPlayerPresenter.h"

#include "platform/NVShellOpen.h"
#include "shell/UFormPlacement.h"

#include <QFileInfo>

namespace quorvina {

TMediaPlayerPresenter::TMediaPlayerPresenter(IMediaPlayerWindow &window, IMediaBackEnd &media, TFormPlacement &placement)
    : window_(window), media_(media), placement_(placement), trackTimer_(CreateUiTimer())
{
    trackTimer_->OnTimer = [this] { window_.SetTrackPosition(media_.Position()); };
    media_.OnPlaybackFailed = [this] { PlayFailed(); };
}

bool TMediaPlayerPresenter::OpenMediaPlayer(const QString &caption, std::uint8_t mode, const QString &fileName,
                                            bool keepHidden)
{
    media_.Stop();
    window_.SetCaption(caption);
    // Taken before SetMode overwrites mode_; it tells below whether this call switched to video,
    // so the stored height is set again once the window is up. A video opened after a video keeps
    // the present height.
    const std::uint8_t previous = mode_;
    SetMode(mode);

    if (!keepHidden) {
        if (!window_.IsShown())
            window_.ShowWindow();
        // A window that still does not show ends the call before anything is loaded.
        if (!window_.IsShown())
            return true;
        window_.BringToFront();
    }
    if (mode == kMediaVideo && previous != kMediaVideo)
        window_.SetWindowHeight(placement_.ReadInteger(kLastVideoViewHeightValue, kDefaultVideoViewHeight));

    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return true;
    fileName_ = fileName;
    LoadAndPlay(fileName);
    return true;
}

void TMediaPlayerPresenter::SetMode(std::uint8_t mode)
{
    if (mode == mode_)
        return;
    if (mode == kMediaAudio) {
        // The height is read before the audio layout resizes the window, or the play bar's height
        // would be stored as the video height.
        if (mode_ == kMediaVideo)
            placement_.WriteInteger(kLastVideoViewHeightValue, window_.WindowHeight());
        window_.EnterAudioLayout();
    } else if (mode == kMediaVideo) {
        window_.EnterVideoLayout();
        window_.SetWindowHeight(placement_.ReadInteger(kLastVideoViewHeightValue, kDefaultVideoViewHeight));
    }
    mode_ = mode;
    window_.FocusStatusBar();
}

bool TMediaPlayerPresenter::LoadAndPlay(const QString &fileName)
{
    window_.SetPauseChecked(false);
    fileName_ = fileName;
    // Cleared before the file is touched, so that a failure of this file is handled even if the
    // previous one failed too.
    failureHandled_ = false;
    if (!media_.IsActive())
        media_.Activate();
    media_.ClearGraph();
    bool played = media_.RenderFile(fileName);
    if (played) {
        Rewind();
        played = media_.Play();
    }
    if (!played) {
        PlayFailed();
        return false;
    }
    trackTimer_->Start(kTrackRefreshMs);
    return true;
}

void TMediaPlayerPresenter::PlayFailed()
{
    // One file can fail twice, by a false result and by OnPlaybackFailed; the flag lets only the
    // first count and open the desktop.
    if (failureHandled_)
        return;
    failureHandled_ = true;
    trackTimer_->Stop();
    media_.Stop();
    ++fallbacks_;
    OpenMediaFileOnDesktop(fileName_);
}

void TMediaPlayerPresenter::Rewind()
{
    window_.SetTrackPosition(0);
    media_.SetPosition(0);
}

void TMediaPlayerPresenter::actMediaPlayExecute()
{
    if (!media_.IsActive())
        return;
    // With Pause checked, Play resumes where the file stood; otherwise the file is rendered again
    // and starts from the beginning.
    if (window_.PauseChecked()) {
        window_.SetPauseChecked(false);
        media_.Play();
        trackTimer_->Start(kTrackRefreshMs);
        return;
    }
    if (fileName_.isEmpty())
        return;
    failureHandled_ = false;
    media_.ClearGraph();
    bool played = media_.RenderFile(fileName_);
    if (played) {
        Rewind();
        played = media_.Play();
    }
    if (!played) {
        PlayFailed();
        return;
    }
    trackTimer_->Start(kTrackRefreshMs);
}

void TMediaPlayerPresenter::actMediaPauseExecute()
{
    // Reads the state Pause has already changed to: checked means pause now. VideoWindowClick
    // therefore flips the check first.
    if (window_.PauseChecked())
        media_.Pause();
    else
        media_.Play();
}

void TMediaPlayerPresenter::VideoWindowClick()
{
    window_.SetPauseChecked(!window_.PauseChecked());
    actMediaPauseExecute();
}

void TMediaPlayerPresenter::actMediaStopExecute()
{
    media_.Stop();
    Rewind();
}

void TMediaPlayerPresenter::actFileExitExecute() { window_.CloseWindow(); }

void TMediaPlayerPresenter::TrackBarMediaChange(int position) { media_.SetPosition(position); }

void TMediaPlayerPresenter::FormClose()
{
    trackTimer_->Stop();
    media_.Stop();
    if (mode_ == kMediaAudio || mode_ == kMediaVideo)
        media_.ClearGraph(); // the file is released
}

} // namespace quorvina
