#include "foundation/UdmArchive.h"

#include "foundation/NVPath.h"
#include "foundation/NVTestPoints.h"
#include "foundation/UiHooks.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace quorvina {

TdmArchive dmArchive;

QString UnzipFailedMessage(const QString &archive, const QString &targetFolder)
{
    return QStringLiteral("Невозможно автоматически распаковать файл архива %1.\rВозможные причины: \rодин из "
                          "перезаписываемых файлов занят другим процессом или\rне хватает свободного места на жестком "
                          "диске.\rВам потребуется вручную распаковать архив \r%2\r в каталог \r%3")
        .arg(BareName(archive), QFileInfo(archive).absoluteFilePath(), targetFolder);
}

namespace {

// Code page 866, bytes 0x80 to 0xFF.
constexpr char16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
    0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D,
    0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C,
    0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569,
    0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448,
    0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

struct TEntry {
    zip_uint64_t Index = 0;
    QString Name;       // decoded, "/" separators
    QString Destination; // full path below the target
    bool IsFolder = false;
    zip_uint64_t Size = 0;
};

struct TZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct TZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

QString DecodeName(zip_t *zip, zip_uint64_t index)
{
    const char *raw = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    const char *strict = zip_get_name(zip, index, ZIP_FL_ENC_STRICT);
    if (!raw)
        return {};
    // libzip hands out the stored bytes unchanged under the strict rule only for names
    // marked UTF-8 and for plain ASCII; anything else it would convert from code page 437.
    if (strict && qstrcmp(raw, strict) == 0)
        return QString::fromUtf8(raw);
    return FromCp866(QByteArray(raw));
}

bool IsAbsoluteName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return true; // "/x", and "\x" or "\\server" once turned into "/"
    return name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter() && name[0].unicode() < 0x80;
}

enum class TKind { File, Folder, Other };

TKind EntryKind(zip_t *zip, zip_uint64_t index, const QString &name)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    const bool named = name.endsWith(QLatin1Char('/'));
    if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0)
        return named ? TKind::Folder : TKind::File;
    if (opsys == ZIP_OPSYS_UNIX) {
        const mode_t mode = mode_t(attributes >> 16);
        switch (mode & S_IFMT) {
        case 0:
            break; // no type stored: the name decides
        case S_IFDIR:
            return TKind::Folder;
        case S_IFREG:
            return named ? TKind::Folder : TKind::File;
        default:
            return TKind::Other; // a link, a device, a pipe, a socket
        }
    } else if (attributes & 0x10) { // the DOS folder attribute
        return TKind::Folder;
    }
    return named ? TKind::Folder : TKind::File;
}

// True when no existing part of the path below the target is a link (a link there could
// lead a write outside the target).
bool NoLinkOnTheWay(const QString &target, const QString &relative)
{
    QString path = target;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isSymLink())
            return false;
        if (!info.exists())
            return true;
    }
    return true;
}

// Reads the archive's entries and checks them all; false when the archive is refused.
bool CheckEntries(zip_t *zip, const QString &target, std::vector<TEntry> &entries)
{
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || count > TdmArchive::MaxEntries)
        return false;
    zip_uint64_t total = 0;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        TEntry e;
        e.Index = i;
        e.Name = DecodeName(zip, i);
        e.Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (e.Name.isEmpty() || IsAbsoluteName(e.Name))
            return false;
        QStringList parts;
        for (const QString &part : e.Name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (part == QLatin1String(".."))
                return false;
            if (part != QLatin1String("."))
                parts.append(part);
        }
        const TKind kind = EntryKind(zip, i, e.Name);
        if (kind == TKind::Other)
            return false;
        e.IsFolder = kind == TKind::Folder;
        if (parts.isEmpty()) {
            if (!e.IsFolder)
                return false;
            continue; // "./": the target itself
        }
        const QString relative = parts.join(QLatin1Char('/'));
        if (!NoLinkOnTheWay(target, relative))
            return false;
        e.Destination = target + QLatin1Char('/') + relative;

        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, i, 0, &st) != 0)
            return false;
        if (!e.IsFolder) {
            if (!(st.valid & ZIP_STAT_SIZE))
                return false;
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
                return false;
            if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
                return false;
            e.Size = st.size;
            if (e.Size > TdmArchive::MaxTotalBytes || total + e.Size > TdmArchive::MaxTotalBytes)
                return false;
            total += e.Size;
        }
        entries.push_back(std::move(e));
    }
    const QStorageInfo storage(target);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && total > zip_uint64_t(storage.bytesAvailable()))
        return false;
    return true;
}

// A file entry written under its temporary name, waiting for its rename.
struct TPendingFile {
    QString Temporary;
    QString Destination;
};

// Removes the temporary files of an extraction that did not finish.
void DiscardPending(const std::vector<TPendingFile> &pending)
{
    for (const TPendingFile &p : pending)
        QFile::remove(p.Temporary);
}

// Writes one file entry under a temporary name beside its destination (not yet synced
// to disk); false on any failure, with nothing of the entry left behind.
bool ExtractFile(zip_t *zip, const TEntry &e, bool &firstWrite, std::vector<TPendingFile> &pending)
{
    const QString folder = QFileInfo(e.Destination).path();
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo existing(e.Destination);
    if (existing.isSymLink() || existing.isDir())
        return false;
    std::unique_ptr<zip_file_t, TZipFileCloser> in(zip_fopen_index(zip, e.Index, 0));
    if (!in)
        return false;
    QTemporaryFile out(folder + QStringLiteral("/.~unzip-XXXXXX"));
    out.setAutoRemove(true);
    if (!out.open())
        return false;
    std::vector<char> buffer(64 * 1024);
    zip_uint64_t done = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0)
            return false; // damaged data or a checksum that does not match
        if (n == 0)
            break;
        done += zip_uint64_t(n);
        if (done > e.Size)
            return false; // inflates past its declared size
        if (out.write(buffer.data(), n) != n)
            return false;
        if (firstWrite) {
            firstWrite = false;
            out.flush();
            TestPoint("unzip-mid-entry");
        }
    }
    if (done != e.Size || !out.flush())
        return false;
    out.setAutoRemove(false);
    pending.push_back({out.fileName(), e.Destination});
    return true;
}

// Puts every written file in place: one sync of the file system first, so each name then
// holds its complete new content, then one atomic rename per file (the old file stays
// under its name until its rename). False when the sync fails (nothing renamed) or a
// rename fails.
bool CommitPending(const QString &target, std::vector<TPendingFile> &pending)
{
    if (pending.empty())
        return true;
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    if (!synced)
        return false;
    TestPoint("unzip-before-rename");
    for (size_t i = 0; i < pending.size(); ++i) {
        const TPendingFile &p = pending[i];
        if (::rename(QFile::encodeName(p.Temporary).constData(), QFile::encodeName(p.Destination).constData()) != 0) {
            DiscardPending(std::vector<TPendingFile>(pending.begin() + std::ptrdiff_t(i), pending.end()));
            pending.clear();
            return false;
        }
    }
    pending.clear();
    return true;
}

QString ExtensionOf(const QString &name)
{
    const QString bare = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = bare.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : bare.mid(dot);
}

} // namespace

QString FromCp866(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(b < 0x80 ? QChar(b) : QChar(kCp866High[b - 0x80]));
    }
    return out;
}

bool TdmArchive::ExtractArchive(const QString &archive, const QString &targetFolder, const QString &extension, QStringList *list)
{
    if (archive.isEmpty() || targetFolder.isEmpty())
        return false;
    const QString archivePath = LocalPath(archive);
    QString target = QDir::cleanPath(QDir(LocalPath(targetFolder)).absolutePath());
    auto fail = [&] {
        ShowWarning(UnzipFailedMessage(archivePath, targetFolder));
        return false;
    };

    int error = 0;
    std::unique_ptr<zip_t, TZipCloser> zip(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error));
    if (!zip)
        return fail();
    if (!QDir().mkpath(target))
        return fail();
    target = QFileInfo(target).canonicalFilePath();

    std::vector<TEntry> entries;
    if (!CheckEntries(zip.get(), target, entries))
        return fail();

    if (list) {
        list->clear();
        for (const TEntry &e : entries)
            if (!e.IsFolder && ExtensionOf(e.Name) == extension)
                list->append(e.Name);
    }

    // Every file is written under a temporary name first and put in place only when all
    // of them were written and synced, so a failure half-way changes no file of the target.
    bool firstWrite = true;
    std::vector<TPendingFile> pending;
    const qsizetype count = qsizetype(entries.size());
    for (qsizetype i = 0; i < count; ++i) {
        const TEntry &e = entries[size_t(i)];
        const bool ok = e.IsFolder ? QDir().mkpath(e.Destination) && !QFileInfo(e.Destination).isSymLink()
                                   : ExtractFile(zip.get(), e, firstWrite, pending);
        bool abort = false;
        if (ok && OnUnzipProgress)
            OnUnzipProgress(int((i + 1) * 100 / count), abort);
        if (!ok || abort) {
            DiscardPending(pending);
            return fail();
        }
    }
    if (!CommitPending(target, pending))
        return fail();
    return true;
}

} // namespace quorvina
