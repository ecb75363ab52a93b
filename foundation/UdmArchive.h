#pragma once
// The archive data module: extraction of zip packages (test packages from a centre or
// the online catalogue) into a folder, through libzip.
//
// The whole archive is checked before anything is written: an entry whose name would
// leave the target folder (absolute names, drive letters, ".." components), an entry that
// is neither a file nor a folder (a link, a device), more than MaxEntries entries, or
// declared sizes above MaxTotalBytes or the free space refuse the archive whole. Each file
// is written under a temporary name and renamed over its final name only when it was
// read whole with a matching checksum, so each file on disk is its old or its new
// content. Stored permissions are not applied.
//
// Names are decoded as UTF-8 when the archive marks them so, else as code page 866 (what
// the archivers of Russian Windows store); "\" separates folders like "/".

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace quorvina {

class TdmArchive {
public:
    TdmArchive() = default;
    TdmArchive(const TdmArchive &) = delete;
    TdmArchive &operator=(const TdmArchive &) = delete;

    static constexpr int MaxEntries = 10000;
    static constexpr std::uint64_t MaxTotalBytes = 4ull * 1024 * 1024 * 1024;

    // Called after each entry with the percent done; setting abort stops the extraction
    // (it then fails with the warning).
    std::function<void(int percent, bool &abort)> OnUnzipProgress;

    // False when the archive or the target folder is not given. Otherwise checks the
    // archive, lists in `list` (when given; cleared first) the stored names of the file
    // entries whose extension, with its dot, equals `extension` exactly, and extracts every
    // entry below the target folder (made when missing), keeping the stored folders. Any
    // failure: the warning "Невозможно автоматически распаковать файл архива ..." and False.
    bool ExtractArchive(const QString &archive, const QString &targetFolder, const QString &extension, QStringList *list);
};

extern TdmArchive dmArchive;

// The warning with the archive's file name, its full path and the target folder.
QString UnzipFailedMessage(const QString &archive, const QString &targetFolder);

// Decodes a name stored in code page 866.
QString FromCp866(const QByteArray &bytes);

} // namespace quorvina
