/*
 * Supplies tests with a Qt application object, peer settings, an unused port, a byte pattern and
 * zip archives written field by field. ZipFile and ZipFolder prepare entries that a test may still
 * alter before BuildZip joins them. BuildZip writes what the entries state without checking it, so
 * names, checksums and sizes can disagree with the content on purpose.
 */
#include "tests/support/NetworkPeers.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include <zlib.h>

#include <memory>

namespace quorvina::testkit {

void EnsureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so both must live as long as the object
    // does.
    static int argc = 1;
    static char name[] = "quorvina-tests";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(argc, argv);
}

QString PeerVariable(const char *name, QString *why)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty() && why)
        *why = QStringLiteral("network peers not running (%1 is not set; start tests/peers/network.sh)")
                   .arg(QString::fromLatin1(name));
    return value;
}

int ClosedPort()
{
    // Port 0 lets the system choose a free port, which must be read before the server is closed.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

QByteArray PeerPattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // For example, with seed 0 byte 40 is 280 % 251 = 29.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) % 251);
    return bytes;
}

std::uint32_t Crc32(const QByteArray &data)
{
    return std::uint32_t(crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

TZipEntrySpec ZipFile(const QString &name, const QByteArray &data)
{
    TZipEntrySpec e;
    e.RawName = name.toUtf8();
    // Only non-ASCII characters make the UTF-8 form longer: "Химия" has 5 characters but 10 bytes.
    e.Utf8Flag = e.RawName.size() != name.size();
    e.Data = data;
    return e;
}

TZipEntrySpec ZipFolder(const QString &name)
{
    TZipEntrySpec e = ZipFile(name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/'), {});
    e.Deflate = false;
    // The upper half is the Unix mode of a directory, the lower the DOS directory bit.
    e.ExternalAttributes = (040755u << 16) | 0x10;
    return e;
}

namespace {

void Put16(QByteArray &out, std::uint32_t v)
{
    // Zip fields are little-endian, so the low byte goes first.
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void Put32(QByteArray &out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

QByteArray RawDeflate(const QByteArray &data)
{
    z_stream s{};
    // Negative window bits give a bare deflate stream without the zlib header, as zip requires.
    deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets one deflate call finish the stream.
    QByteArray out(int(deflateBound(&s, uLong(data.size()))), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

} // namespace

QByteArray BuildZip(const std::vector<TZipEntrySpec> &entries)
{
    QByteArray out, central;
    for (const TZipEntrySpec &e : entries) {
        const QByteArray stored = e.Deflate ? RawDeflate(e.Data) : e.Data;
        // The checksum covers the uncompressed content, unless the entry states its own.
        const std::uint32_t crc = e.Crc.value_or(Crc32(e.Data));
        const std::uint32_t size = e.DeclaredSize.value_or(std::uint32_t(e.Data.size()));
        const std::uint32_t flags = e.Utf8Flag ? 0x0800 : 0;
        const std::uint32_t method = e.Deflate ? 8 : 0;
        // Taken before the local header is written, because the central directory must point to
        // the header's start.
        const std::uint32_t offset = std::uint32_t(out.size());

        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, method);
        Put16(out, 0);      // time
        Put16(out, 0x0021); // 1980-01-01
        Put32(out, crc);
        Put32(out, std::uint32_t(stored.size()));
        Put32(out, size);
        Put16(out, std::uint32_t(e.RawName.size()));
        Put16(out, 0);
        out += e.RawName;
        out += stored;

        Put32(central, 0x02014b50);
        Put16(central, (std::uint32_t(e.OpSys) << 8) | 20);
        Put16(central, 20);
        Put16(central, flags);
        Put16(central, method);
        Put16(central, 0);
        Put16(central, 0x0021);
        Put32(central, crc);
        Put32(central, std::uint32_t(stored.size()));
        Put32(central, size);
        Put16(central, std::uint32_t(e.RawName.size()));
        Put16(central, 0); // extra
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, e.ExternalAttributes);
        Put32(central, offset);
        central += e.RawName;
    }
    const std::uint32_t centralOffset = std::uint32_t(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice: entries on this disk and entries in total.
    Put16(out, std::uint32_t(entries.size()));
    Put16(out, std::uint32_t(entries.size()));
    Put32(out, std::uint32_t(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

} // namespace quorvina::testkit
