#pragma once
// The shared audio and video player: a sizeable tool window that stays on top, with a
// video area, a play bar (play, pause, stop, the track bar) and its placement kept under
// the product's registry root together with LastVideoViewHeight.
//
// One instance, made on first use and kept until FreeMediaPlayer at the end of the run;
// closing hides it and releases the file. Playing goes through the media back end that
// SetMediaBackEndFactory installs (QtMultimedia unless a test installs another).

#include "session/UMediaBackEnd.h"
#include "session/UMediaPlayerPresenter.h"
#include "shell/UFormPlacement.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TformMediaPlayer;
}
class QAction;
class QSlider;

namespace quorvina {

class TformMediaPlayer final : public QWidget, public IMediaPlayerWindow {
    Q_OBJECT
public:
    explicit TformMediaPlayer(std::unique_ptr<IMediaBackEnd> media, QWidget *parent = nullptr);
    ~TformMediaPlayer() override;

    TMediaPlayerPresenter &Presenter() { return *presenter_; }
    IMediaBackEnd &Media() { return *media_; }

    // IMediaPlayerWindow
    bool IsShown() const override;
    void ShowWindow() override;
    void BringToFront() override;
    void CloseWindow() override;
    void SetCaption(const QString &caption) override;
    int WindowHeight() const override;
    void SetWindowHeight(int height) override;
    void EnterAudioLayout() override;
    void EnterVideoLayout() override;
    bool PauseChecked() const override;
    void SetPauseChecked(bool checked) override;
    void SetTrackPosition(int position) override;
    void FocusStatusBar() override;

    // The video widget that shows the picture ("VideoWindow").
    QWidget *VideoWindow() const { return videoWindow_; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void MakeVideoWindow();
    std::unique_ptr<Ui::TformMediaPlayer> ui_;
    std::unique_ptr<IMediaBackEnd> media_;
    TFormPlacement placement_;
    std::unique_ptr<TMediaPlayerPresenter> presenter_;
    QWidget *videoWindow_ = nullptr;
    bool ready_ = false;
    bool placementRestored_ = false;
    bool audioLayout_ = false;
};

// The back ends the player is made with (an empty factory restores QtMultimedia). Takes
// effect for a player made afterwards.
void SetMediaBackEndFactory(TMediaBackEndFactory factory);

// The shared player, or nullptr before its first use.
TformMediaPlayer *MediaPlayer();
bool OpenMediaPlayer(const QString &caption, std::uint8_t mode, const QString &fileName, bool keepHidden);
void PlayAudioInPlayer(const QString &fileName, const QString &caption, bool keepHidden);
void PlayVideoInPlayer(const QString &fileName, const QString &caption);
// The sound with the caption "Аудио", the player shown.
void PlayAudioFile(const QString &fileName);
// The video with the caption "Видео".
void PlayVideoFile(const QString &fileName);
// Closes and frees the player (end of the run).
void FreeMediaPlayer();

} // namespace quorvina
