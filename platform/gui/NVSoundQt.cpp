/*
 * Plays one sound file at a time through a QSoundEffect made on first use, and beeps through
 * QApplication.
 */
#include "platform/gui/NVSoundQt.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace quorvina {

TQtSound::TQtSound() = default;
// Defined here, where QSoundEffect is a complete type, because unique_ptr needs that to delete the
// effect.
TQtSound::~TQtSound() = default;

void TQtSound::Beep() { QApplication::beep(); }

bool TQtSound::PlaySoundFile(const QString &fileName)
{
    StopSound();
    const QFileInfo info(fileName);
    if (!info.isFile())
        return false;
    if (!effect_)
        effect_ = std::make_unique<QSoundEffect>();
    effect_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    effect_->play();
    return effect_->status() != QSoundEffect::Error;
}

void TQtSound::StopSound()
{
    if (effect_)
        effect_->stop();
}

} // namespace quorvina
