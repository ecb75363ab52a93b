#pragma once
// What the tests of the network and archive services share: the Qt application object
// that HTTP needs, the environment of the peers started by tests/peers/network.sh, the
// byte pattern the HTTP peer sends, and a builder of zip archives down to their raw
// fields (so that damaged and hostile archives can be made).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quorvina::testkit {

// Makes the one QCoreApplication of the test process, once.
void EnsureCoreApplication();

// The peer's variable, or "" (with the reason in *why) when the peers do not run.
QString PeerVariable(const char *name, QString *why);

// In a test: reads a peer variable into `var`; skips the test when the peers do not run
// (fails under CI=true, where they must).
#define QUORVINA_PEER_VARIABLE(var, name)                                                         \
    QString var;                                                                                  \
    do {                                                                                          \
        QString peerWhy;                                                                          \
        var = ::quorvina::testkit::PeerVariable(name, &peerWhy);                                  \
        if (var.isEmpty()) {                                                                      \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                              \
                FAIL() << peerWhy.toStdString();                                                  \
            GTEST_SKIP() << peerWhy.toStdString();                                                \
        }                                                                                         \
    } while (false)

// In a fixture's SetUp: skips the test unless every named peer variable is set (fails
// under CI=true, where the peers must run).
#define QUORVINA_REQUIRE_PEER_VARIABLES(...)                                                      \
    do {                                                                                          \
        for (const char *peerName : {__VA_ARGS__}) {                                              \
            QString peerWhy;                                                                      \
            if (::quorvina::testkit::PeerVariable(peerName, &peerWhy).isEmpty()) {                \
                if (qEnvironmentVariable("CI") == QLatin1String("true"))                          \
                    FAIL() << peerWhy.toStdString();                                              \
                GTEST_SKIP() << peerWhy.toStdString();                                            \
            }                                                                                     \
        }                                                                                         \
    } while (false)

// A loopback port nobody listens on (taken and given back at once).
int ClosedPort();

// The bytes the HTTP peer sends for a size and a seed: byte i is (i * 7 + seed) % 251.
QByteArray PeerPattern(qint64 size, int seed = 0);

// One entry of a hand-made zip archive.
struct TZipEntrySpec {
    QByteArray RawName;      // the stored name bytes
    QByteArray Data;         // the uncompressed content
    bool Utf8Flag = false;   // general-purpose bit 11: the name is UTF-8
    bool Deflate = true;
    std::uint8_t OpSys = 3;  // 3 Unix, 0 DOS
    std::uint32_t ExternalAttributes = 0100644u << 16;
    std::optional<std::uint32_t> Crc;          // else the true CRC-32
    std::optional<std::uint32_t> DeclaredSize; // else the true size
};

// A file entry with a UTF-8 name (flagged when it is not ASCII).
TZipEntrySpec ZipFile(const QString &name, const QByteArray &data);
// A folder entry.
TZipEntrySpec ZipFolder(const QString &name);

QByteArray BuildZip(const std::vector<TZipEntrySpec> &entries);
std::uint32_t Crc32(const QByteArray &data);

} // namespace quorvina::testkit
