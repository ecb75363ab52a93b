#pragma once
// Sound through Qt: the application's beep and one QSoundEffect (WAV files, as the
// system sound routine plays them).

#include "platform/NVSound.h"

#include <memory>

class QSoundEffect;

namespace quorvina {

class TQtSound final : public ISoundOutput {
public:
    TQtSound();
    ~TQtSound() override;
    void Beep() override;
    bool PlaySoundFile(const QString &fileName) override;
    void StopSound() override;

private:
    std::unique_ptr<QSoundEffect> effect_;
};

} // namespace quorvina
