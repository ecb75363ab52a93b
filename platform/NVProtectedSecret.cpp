// Protected passwords: kProtectedMarker + Base64(nonce || crypto_secretbox_easy(UTF-8 bytes))
// with the user's 32-byte key in RegistryStoreFolder() + "/secret.key". The older form,
// kProtectedMarkerCp1251 with Windows-1251 bytes in the box, is opened the same way and
// decoded from Windows-1251.
//
// The key file is made once, on the first ProtectSecret, under its own lock file
// (secret.key.lock): 32 random bytes are written to a temporary file created with mode
// 0600 in the same folder, flushed to disk and renamed to secret.key, so the key is never
// readable by others and never seen half-written. An existing key file is never replaced;
// one of the wrong size stops ProtectSecret. UnprotectSecret only reads the key file.

#include "platform/NVProtectedSecret.h"

#include "platform/NVFileLock.h"

#include "foundation/NVCodec.h"
#include "foundation/NVErrors.h"
#include "platform/NVRegistry.h"

#include <sodium.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace quorvina {

namespace {

// The markers' text; kProtectedMarker and kProtectedMarkerCp1251 are the same characters
// as QStrings. Both have the same length, so the limit holds for either form.
constexpr std::string_view kMarkerAscii = "QVP2:";
constexpr std::string_view kMarkerCp1251Ascii = "QVP1:";
static_assert(kMarkerAscii.size() == kMarkerCp1251Ascii.size());
constexpr int kShortStringBytes = 255;
constexpr int kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr int kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr int kMacBytes = crypto_secretbox_MACBYTES;
static_assert(kKeyBytes == 32 && kNonceBytes == 24);

constexpr int Base64Length(int bytes) { return 4 * ((bytes + 2) / 3); }
constexpr int ProtectedLength(int plainBytes)
{
    return int(kMarkerAscii.size()) + Base64Length(kNonceBytes + kMacBytes + plainBytes);
}
constexpr int ComputeMaxSecretLength()
{
    int n = 0;
    while (ProtectedLength(n + 1) <= kShortStringBytes)
        ++n;
    return n;
}
constexpr int kMaxSecretLength = ComputeMaxSecretLength();
static_assert(ProtectedLength(kMaxSecretLength) <= kShortStringBytes);
static_assert(ProtectedLength(kMaxSecretLength + 1) > kShortStringBytes);


using TKey = std::array<unsigned char, kKeyBytes>;

// Wipes the key from memory when it goes out of scope.
struct TKeyHolder {
    TKey Key{};
    ~TKeyHolder() { sodium_memzero(Key.data(), Key.size()); }
};

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString KeyFilePath() { return RegistryStoreFolder() + QStringLiteral("/secret.key"); }

QString Native(const QString &path) { return QDir::toNativeSeparators(path); }

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

enum class TKeyFileState { Missing, Ok, WrongSize, Unreadable };

// Reads the key file into *key; never creates anything. *problem explains a failure.
TKeyFileState ReadKeyFile(const QString &path, TKey *key, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path))
            return TKeyFileState::Missing;
        *problem = file.errorString();
        return TKeyFileState::Unreadable;
    }
    QByteArray bytes = file.read(kKeyBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *problem = file.errorString();
        return TKeyFileState::Unreadable;
    }
    const bool sizeOk = bytes.size() == kKeyBytes;
    if (sizeOk)
        std::memcpy(key->data(), bytes.constData(), kKeyBytes);
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    if (!sizeOk) {
        *problem = QStringLiteral("%1 байт вместо %2").arg(QFileInfo(path).size()).arg(kKeyBytes);
        return TKeyFileState::WrongSize;
    }
    return TKeyFileState::Ok;
}

[[noreturn]] void Raise(const QString &message) { throw ENVError(message); }

// Reads the key, or raises for a key file that is there but unusable.
bool ReadExistingKey(const QString &path, TKey *key)
{
    QString problem;
    switch (ReadKeyFile(path, key, &problem)) {
    case TKeyFileState::Ok: return true;
    case TKeyFileState::Missing: return false;
    case TKeyFileState::WrongSize:
        Raise(QStringLiteral("Файл ключа защиты паролей %1 повреждён (%2). Файл оставлен как есть; "
                             "пароли не могут быть сохранены.")
                  .arg(Native(path), problem));
    case TKeyFileState::Unreadable:
        Raise(QStringLiteral("Невозможно прочитать файл ключа защиты паролей %1: %2").arg(Native(path), problem));
    }
    return false;
}

void EnsureFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())
        || (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST))
        Raise(QStringLiteral("Невозможно создать папку настроек %1").arg(Native(folder)));
}

// Writes a new random key to path through a 0600 temporary file and a rename.
void CreateKeyFile(const QString &path, TKey *key)
{
    randombytes_buf(key->data(), key->size());
    QByteArray pattern = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data()); // mode 0600
    if (fd < 0)
        Raise(QStringLiteral("Невозможно создать файл ключа защиты паролей %1: %2").arg(Native(path), SystemError()));
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t written = 0;
    while (ok && written < key->size()) {
        const ssize_t n = ::write(fd, key->data() + written, key->size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    const QString error = ok ? QString() : SystemError();
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0)
        ok = false;
    if (!ok) {
        const QString reason = error.isEmpty() ? SystemError() : error;
        ::unlink(pattern.constData());
        Raise(QStringLiteral("Невозможно записать файл ключа защиты паролей %1: %2").arg(Native(path), reason));
    }
}


std::mutex &KeyMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The user's key, made when there is none yet.
void LoadOrCreateKey(TKey *key)
{
    const QString path = KeyFilePath();
    if (ReadExistingKey(path, key))
        return;

    std::lock_guard<std::mutex> guard(KeyMutex());
    const QString folder = QFileInfo(path).absolutePath();
    EnsureFolder(folder);
    const QString lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    if (TakeFileLock(lock, lockPath) != TLockResult::Taken)
        Raise(QStringLiteral("Невозможно получить блокировку %1 для создания ключа защиты паролей").arg(Native(lockPath)));
    // Another process or thread may have made it while this one waited.
    if (ReadExistingKey(path, key))
        return;
    CreateKeyFile(path, key);
}

} // namespace

int MaxProtectedSecretLength() { return kMaxSecretLength; }

bool ProtectedSecretFits(const QString &plain) { return plain.toUtf8().size() <= kMaxSecretLength; }

bool IsProtectedSecret(const QString &stored)
{
    return stored.startsWith(kProtectedMarker) || stored.startsWith(kProtectedMarkerCp1251);
}

QString ProtectSecret(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    Q_ASSERT(kProtectedMarker == QLatin1StringView(kMarkerAscii.data(), qsizetype(kMarkerAscii.size())));
    Q_ASSERT(kProtectedMarkerCp1251
             == QLatin1StringView(kMarkerCp1251Ascii.data(), qsizetype(kMarkerCp1251Ascii.size())));
    if (!SodiumReady())
        Raise(QStringLiteral("Невозможно защитить пароль: библиотека шифрования не инициализирована"));

    TKeyHolder key;
    LoadOrCreateKey(&key.Key);

    QByteArray message = plain.toUtf8();
    QByteArray sealed(kNonceBytes + kMacBytes + message.size(), '\0');
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(out, kNonceBytes);
    crypto_secretbox_easy(out + kNonceBytes, reinterpret_cast<const unsigned char *>(message.constData()),
                          (unsigned long long)message.size(), out, key.Key.data());
    sodium_memzero(message.data(), size_t(message.size()));
    return kProtectedMarker + QString::fromLatin1(sealed.toBase64());
}

QString UnprotectSecret(const QString &stored, TSecretState *state)
{
    TSecretState dummy;
    TSecretState &result = state ? *state : dummy;
    if (!IsProtectedSecret(stored)) {
        result = TSecretState::Legacy;
        return stored;
    }
    result = TSecretState::Failed;
    if (!SodiumReady())
        return QString();

    // Both markers have the same length.
    const bool olderForm = stored.startsWith(kProtectedMarkerCp1251);
    const QStringView body = QStringView(stored).mid(kProtectedMarker.size());
    for (const QChar c : body)
        if (c.unicode() > 0x7F)
            return QString();
    const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceBytes + kMacBytes)
        return QString();
    const QByteArray &sealed = decoded.decoded;

    TKeyHolder key;
    QString problem;
    if (ReadKeyFile(KeyFilePath(), &key.Key, &problem) != TKeyFileState::Ok)
        return QString();

    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray message(sealed.size() - kNonceBytes - kMacBytes, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), in + kNonceBytes,
                                   (unsigned long long)(sealed.size() - kNonceBytes), in, key.Key.data())
        != 0)
        return QString();
    const QString plain = olderForm ? FromCp1251(message) : QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    result = TSecretState::Opened;
    return plain;
}

} // namespace quorvina
