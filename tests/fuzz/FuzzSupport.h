#pragma once
// What the fuzz targets share.

#include <QByteArray>
#include <QDir>
#include <QString>

#include <unistd.h>

namespace quorvina::fuzz {

// The file (or folder) a target writes each input to. scripts/fuzz.sh makes a folder of
// its own for the run and names it in QUORVINA_FUZZ_SCRATCH, and removes it afterwards, so
// a run leaves nothing behind; without it the folder is memory-backed when the system has
// one.
inline QString InputPath(const QString &extension)
{
    static const QString folder = [] {
        const QByteArray scratch = qgetenv("QUORVINA_FUZZ_SCRATCH");
        if (!scratch.isEmpty() && QDir(QString::fromLocal8Bit(scratch)).exists())
            return QString::fromLocal8Bit(scratch);
        return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    }();
    return QDir(folder).filePath(QStringLiteral("quorvina-fuzz-%1%2").arg(::getpid()).arg(extension));
}

} // namespace quorvina::fuzz
