/*
 * Plays media through one QMediaPlayer and its audio output, both created by the first Activate.
 * Until then loading and playing return false, the position is 0 and the other controls do
 * nothing. Errors come back two ways: those known at once as false from RenderFile or Play, later
 * ones through OnPlaybackFailed.
 */
#include "session/UMediaBackEnd.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace quorvina {

TQtMediaBackEnd::TQtMediaBackEnd() = default;

TQtMediaBackEnd::~TQtMediaBackEnd()
{
    // The player first: it still refers to its audio output.
    if (player_)
        player_->stop();
    player_.reset();
    audio_.reset();
}

void TQtMediaBackEnd::Activate()
{
    if (player_)
        return;
    player_ = std::make_unique<QMediaPlayer>();
    audio_ = std::make_unique<QAudioOutput>();
    audio_->setVolume(1.0f); // linear volume
    player_->setAudioOutput(audio_.get());
    // An output set before activation was only remembered in video_; it is attached here.
    if (video_)
        player_->setVideoOutput(video_);
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, [this](QMediaPlayer::Error error, const QString &) {
        if (error != QMediaPlayer::NoError && OnPlaybackFailed)
            OnPlaybackFailed();
    });
}

void TQtMediaBackEnd::ClearGraph()
{
    if (player_)
        player_->setSource(QUrl());
}

bool TQtMediaBackEnd::RenderFile(const QString &fileName)
{
    if (!player_ || !QFileInfo(fileName).isFile())
        return false;
    player_->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    // Loading goes on after setSource returns, so true means only that no error is known yet.
    return player_->error() == QMediaPlayer::NoError;
}

bool TQtMediaBackEnd::Play()
{
    if (!player_)
        return false;
    player_->play();
    return player_->error() == QMediaPlayer::NoError;
}

void TQtMediaBackEnd::Pause()
{
    if (player_)
        player_->pause();
}

void TQtMediaBackEnd::Stop()
{
    if (player_)
        player_->stop();
}

int TQtMediaBackEnd::Position() const
{
    if (!player_ || player_->duration() <= 0)
        return 0;
    // Multiplied before dividing, as integer division would otherwise give 0 until the end: 30000
    // of 120000 ms gives 25.
    return int(player_->position() * 100 / player_->duration());
}

void TQtMediaBackEnd::SetPosition(int percent)
{
    if (player_ && player_->duration() > 0)
        player_->setPosition(player_->duration() * percent / 100);
}

void TQtMediaBackEnd::SetVideoOutput(QObject *output)
{
    video_ = output;
    if (player_)
        player_->setVideoOutput(output);
}

} // namespace quorvina
