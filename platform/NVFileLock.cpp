#include "platform/NVFileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdint>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace quorvina {
namespace {

constexpr int kStaleLockMs = 30 * 1000;
// Longer than the stale time, so a lock left by a writer killed before it could record
// its process id is still taken over (by age) within one wait.
constexpr int kLockWaitMs = 45 * 1000;
constexpr int kEmptyLockGraceMs = 2 * 1000;

// An empty lock file is one whose writer was killed between creating it and writing its
// process id into it; QLockFile would take it over only by age, after kStaleLockMs. A
// living holder fills the file at once and keeps a flock() on it until it unlocks, so an
// empty lock file older than kEmptyLockGraceMs that can be flock()ed is abandoned. It is
// removed only while this process holds that flock() and the name still refers to it, so
// two processes never both remove it, nor remove a newer lock file.
bool RemoveAbandonedEmptyLock(const QString &lockPath)
{
    const QByteArray name = QFile::encodeName(lockPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held {}, named {};
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (::fstat(fd, &held) == 0 && held.st_size == 0) {
        const std::int64_t ageMs = (std::int64_t(now.tv_sec) - held.st_mtim.tv_sec) * 1000
                                   + (now.tv_nsec - held.st_mtim.tv_nsec) / 1000000;
        if (ageMs > kEmptyLockGraceMs && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::stat(name.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            removed = ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

} // namespace

TLockResult TakeFileLock(QLockFile &lock, const QString &lockPath)
{
    lock.setStaleLockTime(kStaleLockMs);
    QDeadlineTimer deadline(kLockWaitMs);
    unsigned long pauseMs = 1;
    for (;;) {
        if (lock.tryLock(0))
            return TLockResult::Taken;
        if (lock.error() != QLockFile::LockFailedError)
            return TLockResult::CannotCreate;
        if (RemoveAbandonedEmptyLock(lockPath))
            continue;
        if (deadline.hasExpired())
            return TLockResult::Busy;
        QThread::msleep(pauseMs);
        pauseMs = std::min<unsigned long>(pauseMs * 2, 20);
    }
}

} // namespace quorvina
