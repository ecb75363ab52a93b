#pragma once
// What the fuzz targets share.

#include <QDir>
#include <QString>

#include <unistd.h>

namespace quorvina::fuzz {

// The file a target writes each input to: memory-backed when the system has it.
inline QString InputPath(const QString &extension)
{
    static const QString folder = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("quorvina-fuzz-%1%2").arg(::getpid()).arg(extension));
}

} // namespace quorvina::fuzz
