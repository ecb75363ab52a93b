// Fuzz target: the zip check and extraction into a scratch folder. The first input byte
// chooses whether the rest is taken as an archive as it is, or as a list of entries from
// which the target builds a well-formed archive (names, flags, attributes, methods,
// checksums and declared sizes all from the input), so the checks and the extraction are
// explored as well as libzip's reader. Every input must end in True or the warning, never
// in a crash, a hang, a link or a file outside the target folder.

#include "foundation/UdmArchive.h"
#include "foundation/UiHooks.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace quorvina;

namespace {

const QString &Scratch()
{
    static const QString folder = [] {
        const QString f = quorvina::fuzz::InputPath(QStringLiteral(".unzip"));
        QDir(f).removeRecursively();
        QDir().mkpath(f);
        return f;
    }();
    return folder;
}

void Put16(QByteArray &out, std::uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void Put32(QByteArray &out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::uint32_t Crc32(const QByteArray &data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Entries from the input: flags, name length, name, attribute choice, size choice, data
// length (two bytes) and data, repeated while bytes last.
QByteArray BuildArchive(const std::uint8_t *data, std::size_t size)
{
    static const std::uint32_t kModes[] = {0100644u, 040755u, 0120777u, 0010644u, 0106777u, 0, 0140755u, 0060644u};
    QByteArray out, central;
    std::size_t at = 0;
    int count = 0;
    auto take = [&](std::size_t n) -> const std::uint8_t * {
        if (size - at < n)
            return nullptr;
        const std::uint8_t *p = data + at;
        at += n;
        return p;
    };
    while (at < size && count < 64) {
        const std::uint8_t *head = take(2);
        if (!head)
            break;
        const std::uint8_t flags = head[0];
        const std::uint8_t *name = take(head[1] % 48);
        const std::uint8_t *tail = take(4);
        if (!name || !tail)
            break;
        const std::size_t length = std::size_t(tail[2]) | (std::size_t(tail[3] & 0x0F) << 8);
        const std::size_t n = std::min(length, size - at);
        const std::uint8_t *body = take(n);
        const QByteArray stored(reinterpret_cast<const char *>(body), qsizetype(n));
        const QByteArray rawName(reinterpret_cast<const char *>(name), head[1] % 48);
        const bool deflate = flags & 0x01; // the data is taken as raw deflate data
        const std::uint32_t gp = (flags & 0x02) ? 0x0800 : 0;
        std::uint32_t crc = Crc32(stored);
        if (flags & 0x04)
            crc ^= 1u << (tail[0] % 32);
        std::uint32_t declared = std::uint32_t(stored.size());
        switch (tail[1] % 5) {
        case 1: declared += tail[0]; break;
        case 2: declared = declared > tail[0] ? declared - tail[0] : 0; break;
        case 3: declared = 0xF0000000u; break;
        default: break;
        }
        const std::uint32_t opsys = (flags & 0x08) ? 0 : 3;
        const std::uint32_t attributes = (kModes[(flags >> 4) & 7] << 16) | ((flags & 0x80) ? 0x10 : 0);
        const std::uint32_t offset = std::uint32_t(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, gp);
        Put16(out, deflate ? 8 : 0);
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, std::uint32_t(stored.size()));
        Put32(out, declared);
        Put16(out, std::uint32_t(rawName.size()));
        Put16(out, 0);
        out += rawName;
        out += stored;
        Put32(central, 0x02014b50);
        Put16(central, (opsys << 8) | 20);
        Put16(central, 20);
        Put16(central, gp);
        Put16(central, deflate ? 8 : 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, std::uint32_t(stored.size()));
        Put32(central, declared);
        Put16(central, std::uint32_t(rawName.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, attributes);
        Put32(central, offset);
        central += rawName;
        ++count;
    }
    const std::uint32_t centralOffset = std::uint32_t(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, std::uint32_t(count));
    Put16(out, std::uint32_t(count));
    Put32(out, std::uint32_t(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    const QString scratch = Scratch();
    const QString archive = scratch + QStringLiteral("/input.zip");
    const QString target = scratch + QStringLiteral("/target");
    const QString sentinel = scratch + QStringLiteral("/sentinel");
    {
        QFile s(sentinel);
        if (!s.open(QIODevice::WriteOnly) || s.write("keep") != 4)
            std::abort();
    }
    const QByteArray bytes = data[0] & 1 ? BuildArchive(data + 1, size - 1)
                                         : QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
    QStringList list;
    dmArchive.ExtractArchive(archive, target, QStringLiteral(".test"), &list);

    // Only the target folder may have changed, and it holds plain files and folders only.
    const QStringList top = QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : top)
        if (name != QLatin1String("input.zip") && name != QLatin1String("target") && name != QLatin1String("sentinel"))
            std::abort();
    QFile s(sentinel);
    if (!s.open(QIODevice::ReadOnly) || s.readAll() != "keep")
        std::abort();
    QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !(info.isFile() || info.isDir()))
            std::abort();
        if (info.isFile() && (info.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)))
            std::abort();
    }
    QDir(target).removeRecursively();
    return 0;
}
