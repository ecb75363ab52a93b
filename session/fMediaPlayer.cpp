/*
 * Plays sound and video in one shared window, with a presenter between the window and an
 * exchangeable media back end. OpenMediaPlayer creates the player on first use and passes the
 * request on; the buttons, the slider and clicks on the video go to the presenter, which works
 * back on the window through the IMediaPlayerWindow overrides. The presenter holds references to
 * the back end and the placement, so it is made after them and released before them. The video
 * widget is replaceable: event removes and rebuilds it around a change of parent.
 */
#include "session/fMediaPlayer.h"

#include "shell/UFormAppearance.h"
#include "shell/USharedWindow.h"

#include "ui_formMediaPlayer.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVideoWidget>

namespace quorvina {

namespace {

QPointer<TformMediaPlayer> g_player;

TMediaBackEndFactory &BackEndFactory()
{
    // Being local to the function, the factory is constructed on first use and does not depend on
    // the order in which other globals are set up.
    static TMediaBackEndFactory factory;
    return factory;
}

constexpr Qt::WindowFlags kPlayerWindow = Qt::Tool | Qt::WindowStaysOnTopHint;
constexpr int kMinimumVideoHeight = 120;

} // namespace

TformMediaPlayer::TformMediaPlayer(std::unique_ptr<IMediaBackEnd> media, QWidget *parent)
    : QWidget(parent, kPlayerWindow), ui_(std::make_unique<Ui::TformMediaPlayer>()), media_(std::move(media)),
      placement_(QStringLiteral("formMediaPlayer"))
{
    ui_->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setProperty("helpContext", 1412);

    videoWindow_ = ui_->VideoWindow;
    MakeVideoWindow();

    ui_->btnMediaPlay->setDefaultAction(ui_->actMediaPlay);
    ui_->btnMediaPause->setDefaultAction(ui_->actMediaPause);
    ui_->btnMediaStop->setDefaultAction(ui_->actMediaStop);
    addAction(ui_->actFileExit);

    // The handlers connected below use presenter_, so it has to exist before any of them can run.
    presenter_ = std::make_unique<TMediaPlayerPresenter>(*this, *media_, placement_);
    connect(ui_->actMediaPlay, &QAction::triggered, this, [this] { presenter_->actMediaPlayExecute(); });
    connect(ui_->actMediaPause, &QAction::triggered, this, [this] { presenter_->actMediaPauseExecute(); });
    connect(ui_->actMediaStop, &QAction::triggered, this, [this] { presenter_->actMediaStopExecute(); });
    connect(ui_->actFileExit, &QAction::triggered, this, [this] { presenter_->actFileExitExecute(); });
    // sliderMoved comes only from the user's dragging, so the setValue in SetTrackPosition does
    // not return here as a request to seek.
    connect(ui_->TrackBarMedia, &QSlider::sliderMoved, this, [this](int value) { presenter_->TrackBarMediaChange(value); });
    // From here on event may replace the video widget; events that arrive during construction pass
    // it by.
    ready_ = true;
}

// Clearing ready_ first keeps event from touching the back end once it is gone.
TformMediaPlayer::~TformMediaPlayer()
{
    // The presenter refers to the back end; both go before the widgets.
    ready_ = false;
    presenter_.reset();
    media_.reset();
}

// Adopts the video widget that videoWindow_ already points to, or builds one if it is null. The
// palette, event filter and output belong to the widget, so they are set again for each new one.
void TformMediaPlayer::MakeVideoWindow()
{
    if (!videoWindow_) {
        auto *video = new QVideoWidget(ui_->panelVideoWindow);
        video->setObjectName(QStringLiteral("VideoWindow"));
        ui_->layoutVideo->addWidget(video);
        ui_->VideoWindow = video;
        videoWindow_ = video;
    }
    QPalette black = videoWindow_->palette();
    black.setColor(QPalette::Window, Qt::black);
    videoWindow_->setPalette(black);
    videoWindow_->setAutoFillBackground(true);
    videoWindow_->installEventFilter(this);
    media_->SetVideoOutput(videoWindow_);
}

bool TformMediaPlayer::event(QEvent *event)
{
    // Qt's video widget does not come through a change of its window's parent whole (its
    // internal window may keep its surface): it is made anew around the change.
    if (ready_ && event->type() == QEvent::ParentAboutToChange && videoWindow_) {
        // The back end has to let go of the widget before it is deleted, or it would keep a
        // dangling pointer.
        media_->SetVideoOutput(nullptr);
        delete videoWindow_;
        videoWindow_ = nullptr;
        ui_->VideoWindow = nullptr;
    } else if (ready_ && event->type() == QEvent::ParentChange && !videoWindow_) {
        MakeVideoWindow();
    }
    return QWidget::event(event);
}

bool TformMediaPlayer::IsShown() const { return isVisible(); }

void TformMediaPlayer::ShowWindow()
{
    FollowActiveModalWindow(this);
    show();
}

void TformMediaPlayer::BringToFront()
{
    FollowActiveModalWindow(this);
    raise();
    activateWindow();
}

void TformMediaPlayer::CloseWindow() { close(); }

void TformMediaPlayer::SetCaption(const QString &caption) { setWindowTitle(caption); }

int TformMediaPlayer::WindowHeight() const { return height(); }

void TformMediaPlayer::SetWindowHeight(int height)
{
    // In the audio layout the height is fixed to the play bar, so requests for a video height are
    // ignored.
    if (audioLayout_)
        return;
    // A requested height of 80 becomes 120, the same minimum that EnterVideoLayout sets.
    resize(width(), std::max(height, kMinimumVideoHeight));
}

void TformMediaPlayer::EnterAudioLayout()
{
    audioLayout_ = true;
    ui_->panelVideoWindow->hide();
    ui_->sizeGripPlay->hide();
    // The window sizes itself to the play bar.
    const int barHeight = ui_->toolbarPlay->sizeHint().height();
    // This sets the minimum and the maximum height together, which is why EnterVideoLayout has to
    // release both.
    setFixedHeight(barHeight);
}

void TformMediaPlayer::EnterVideoLayout()
{
    audioLayout_ = false;
    setMinimumHeight(kMinimumVideoHeight);
    setMaximumHeight(QWIDGETSIZE_MAX);
    ui_->panelVideoWindow->show();
    ui_->sizeGripPlay->show();
}

bool TformMediaPlayer::PauseChecked() const { return ui_->actMediaPause->isChecked(); }

void TformMediaPlayer::SetPauseChecked(bool checked) { ui_->actMediaPause->setChecked(checked); }

void TformMediaPlayer::SetTrackPosition(int position)
{
    // While the user holds the slider, playback must not pull it out from under the mouse.
    if (!ui_->TrackBarMedia->isSliderDown())
        ui_->TrackBarMedia->setValue(position);
}

void TformMediaPlayer::FocusStatusBar() { ui_->toolbarPlay->setFocus(); }

void TformMediaPlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (IsChangingParent(this))
        return;
    // The stored placement is applied once in the window's life; later openings keep the place
    // where the user left it.
    if (!placementRestored_) {
        placementRestored_ = true;
        if (const auto stored = placement_.ReadGeometry()) {
            QRect g = stored->Geometry;
            // The stored height may come from a video: with 480 stored and a bar 40 high, the
            // window stays 40 high.
            if (audioLayout_)
                g.setHeight(height());
            setGeometry(KeepOnScreens(g));
        }
    }
    ApplyCommonSettings(this);
}

void TformMediaPlayer::closeEvent(QCloseEvent *event)
{
    presenter_->FormClose();
    placement_.Save(this);
    event->accept();
}

bool TformMediaPlayer::eventFilter(QObject *watched, QEvent *event)
{
    // The click is noticed but not consumed; the event goes on to its usual handling. Comparing
    // with videoWindow_ follows the widget that is current.
    if (watched == videoWindow_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        presenter_->VideoWindowClick();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

void SetMediaBackEndFactory(TMediaBackEndFactory factory) { BackEndFactory() = std::move(factory); }

TformMediaPlayer *MediaPlayer() { return g_player.data(); }

bool OpenMediaPlayer(const QString &caption, std::uint8_t mode, const QString &fileName, bool keepHidden)
{
    if (!g_player) {
        // The first pair of parentheses fetches the stored factory, the second calls it. It is
        // read only when a player is made, so a factory installed later does not change an
        // existing player.
        std::unique_ptr<IMediaBackEnd> media =
            BackEndFactory() ? BackEndFactory()() : std::make_unique<TQtMediaBackEnd>();
        g_player = new TformMediaPlayer(std::move(media));
    }
    return g_player->Presenter().OpenMediaPlayer(caption, mode, fileName, keepHidden);
}

void PlayAudioInPlayer(const QString &fileName, const QString &caption, bool keepHidden)
{
    OpenMediaPlayer(caption, kMediaAudio, fileName, keepHidden);
}

void PlayVideoInPlayer(const QString &fileName, const QString &caption)
{
    OpenMediaPlayer(caption, kMediaVideo, fileName, false);
}

void PlayAudioFile(const QString &fileName) { PlayAudioInPlayer(fileName, QStringLiteral("Аудио"), false); }

void PlayVideoFile(const QString &fileName) { PlayVideoInPlayer(fileName, QStringLiteral("Видео")); }

void FreeMediaPlayer()
{
    if (!g_player)
        return;
    // Closing first lets closeEvent call FormClose and save the placement; the destructor does
    // neither.
    g_player->close();
    delete g_player.data();
}

} // namespace quorvina
