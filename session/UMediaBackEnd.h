#pragma once
// What plays audio and video for the media player, behind an interface so tests run
// without a sound card: activate, clear, render a file, play, pause, stop, and the
// position as a share of the length. TQtMediaBackEnd plays through QtMultimedia.

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QMediaPlayer;
class QAudioOutput;

namespace quorvina {

class IMediaBackEnd {
public:
    virtual ~IMediaBackEnd() = default;
    virtual bool IsActive() const = 0;
    virtual void Activate() = 0;
    // Releases the file (nothing loaded).
    virtual void ClearGraph() = 0;
    // Loads a file for playing; false when it cannot be played.
    virtual bool RenderFile(const QString &fileName) = 0;
    virtual bool Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // 0..100 of the length (0 when unknown).
    virtual int Position() const = 0;
    virtual void SetPosition(int percent) = 0;
    // The video widget that shows the picture (a QVideoWidget), or nullptr.
    virtual void SetVideoOutput(QObject *output) = 0;
    // Called when a file that was accepted turns out not to play (found out later).
    std::function<void()> OnPlaybackFailed;
};

using TMediaBackEndFactory = std::function<std::unique_ptr<IMediaBackEnd>()>;

class TQtMediaBackEnd final : public IMediaBackEnd {
public:
    TQtMediaBackEnd();
    ~TQtMediaBackEnd() override;
    bool IsActive() const override { return player_ != nullptr; }
    void Activate() override;
    void ClearGraph() override;
    bool RenderFile(const QString &fileName) override;
    bool Play() override;
    void Pause() override;
    void Stop() override;
    int Position() const override;
    void SetPosition(int percent) override;
    void SetVideoOutput(QObject *output) override;

private:
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> audio_;
    QObject *video_ = nullptr;
};

} // namespace quorvina
