#pragma once
// Lock files shared between processes, for the stores every writer re-reads and replaces.

#include <QLockFile>
#include <QString>

namespace quorvina {

enum class TLockResult {
    Taken,
    CannotCreate, // the lock file cannot be made (no folder, no rights)
    Busy          // another process held it for the whole wait
};

// Takes the lock, polling often (QLockFile's own wait sleeps 100 ms and more between
// attempts). A lock older than 30 s is stale; an empty lock file left by a writer killed
// between creating and filling it is taken over after 2 s. Waits at most 45 s.
TLockResult TakeFileLock(QLockFile &lock, const QString &lockPath);

} // namespace quorvina
