// Tests of the protected passwords (NVProtectedSecret): the round trip through the user's
// key file, legacy values passed through, values that cannot be opened, the key file's
// making and permissions, and the length that still fits a 255-byte short string.

#include "foundation/NVErrors.h"
#include "platform/NVProtectedSecret.h"
#include "tests/platform/StoreFolderFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

class ProtectedSecret : public TStoreFolderTest {
protected:
    QStringList FolderFiles() const { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden); }
};

QString Open(const QString &stored, TSecretState *state)
{
    *state = TSecretState::Legacy;
    return UnprotectSecret(stored, state);
}

TEST_F(ProtectedSecret, RoundTripsThroughOneKeyFileMadeOnce)
{
    const QStringList passwords = {
        QStringLiteral("Пароль-2008"),
        QStringLiteral("p@ss word"),
        QStringLiteral("ё"),
        QStringLiteral("€‰№ЁЇ"),
        QString(MaxProtectedSecretLength(), QChar(0x042F)), // "Я" x the longest length
    };
    ASSERT_FALSE(QFileInfo::exists(KeyFile()));
    QByteArray key;
    for (const QString &password : passwords) {
        SCOPED_TRACE(password.toStdString());
        const QString stored = ProtectSecret(password);
        EXPECT_TRUE(stored.startsWith(kProtectedMarker));
        EXPECT_TRUE(IsProtectedSecret(stored));
        EXPECT_FALSE(stored.contains(password));
        TSecretState state;
        EXPECT_EQ(Open(stored, &state), password);
        EXPECT_EQ(state, TSecretState::Opened);
        if (key.isEmpty())
            key = ReadFileBytes(KeyFile());
        EXPECT_EQ(ReadFileBytes(KeyFile()), key) << "the key file changed";
    }
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(ModeOf(KeyFile()), 0600);
    EXPECT_EQ(ModeOf(Folder()), 0700);
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("secret.key")}) << "temporary or lock files left behind";

    // A fresh nonce every time: the same password never gives the same text twice.
    const QString first = ProtectSecret(passwords[0]);
    const QString second = ProtectSecret(passwords[0]);
    EXPECT_NE(first, second);
    EXPECT_EQ(UnprotectSecret(second), passwords[0]);
}

TEST_F(ProtectedSecret, ValuesWithoutTheMarkerPassThroughAsLegacy)
{
    for (const QString &stored : {QString(), QStringLiteral("plain"), QStringLiteral("qvp1:lower case marker"),
                                  QStringLiteral(" QVP1:after a blank"), QStringLiteral("Пароль")}) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_FALSE(IsProtectedSecret(stored));
        TSecretState state = TSecretState::Failed;
        EXPECT_EQ(UnprotectSecret(stored, &state), stored);
        EXPECT_EQ(state, TSecretState::Legacy);
    }
    EXPECT_EQ(ProtectSecret(QString()), QString());
    EXPECT_FALSE(QFileInfo::exists(Folder())) << "an empty password or a legacy value made a key";
}

TEST_F(ProtectedSecret, UnopenableValuesFailWithEmptyText)
{
    const QString password = QStringLiteral("Пароль");
    const QString good = ProtectSecret(password);
    const QByteArray box = QByteArray::fromBase64(good.mid(kProtectedMarker.size()).toLatin1());
    QByteArray flipped = box;
    flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 0x01);

    const std::vector<std::pair<const char *, QString>> damaged = {
        {"marker only", kProtectedMarker},
        {"bad Base64", kProtectedMarker + QStringLiteral("!!!!")},
        {"not ASCII", kProtectedMarker + QStringLiteral("Ключ")},
        {"shorter than nonce and tag", kProtectedMarker + QString::fromLatin1(box.left(39).toBase64())},
        {"nonce and tag only", kProtectedMarker + QString::fromLatin1(box.left(40).toBase64())},
        {"one bit changed", kProtectedMarker + QString::fromLatin1(flipped.toBase64())},
        {"cut short", kProtectedMarker + QString::fromLatin1(box.left(box.size() - 1).toBase64())},
    };
    for (const auto &[label, stored] : damaged) {
        SCOPED_TRACE(label);
        TSecretState state;
        EXPECT_EQ(Open(stored, &state), QString());
        EXPECT_EQ(state, TSecretState::Failed);
    }
    EXPECT_EQ(UnprotectSecret(kProtectedMarker + QStringLiteral("!!!!"), nullptr), QString());

    // The value itself is sound; the key file is another user's, damaged or gone.
    const QByteArray key = ReadFileBytes(KeyFile());
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 0x80);
    const std::vector<std::pair<const char *, std::optional<QByteArray>>> keyFiles = {
        {"another key", otherKey},
        {"key file too short", key.left(31)},
        {"key file too long", key + '\0'},
        {"no key file", std::nullopt},
    };
    for (const auto &[label, keyBytes] : keyFiles) {
        SCOPED_TRACE(label);
        QFile::remove(KeyFile());
        if (keyBytes)
            WriteFileBytes(KeyFile(), *keyBytes);
        TSecretState state;
        EXPECT_EQ(Open(good, &state), QString());
        EXPECT_EQ(state, TSecretState::Failed);
        if (!keyBytes)
            EXPECT_FALSE(QFileInfo::exists(KeyFile())) << "opening a value made a key file";
        else
            EXPECT_EQ(ReadFileBytes(KeyFile()), *keyBytes);
    }

    // With its own key back, it opens again.
    WriteFileBytes(KeyFile(), key);
    TSecretState state;
    EXPECT_EQ(Open(good, &state), password);
    EXPECT_EQ(state, TSecretState::Opened);
}

TEST_F(ProtectedSecret, KeyFileOfTheWrongSizeIsKeptAndRefused)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray(31, 'k'), QByteArray(33, 'k'), QByteArray(4096, 'k')}) {
        SCOPED_TRACE(bytes.size());
        WriteFileBytes(KeyFile(), bytes);
        std::optional<QString> error;
        try {
            ProtectSecret(QStringLiteral("Пароль"));
        } catch (const ENVError &e) {
            error = e.Message();
        }
        ASSERT_TRUE(error) << "a password was protected with a damaged key file";
        EXPECT_TRUE(error->contains(KeyFile())) << error->toStdString();
        EXPECT_EQ(ReadFileBytes(KeyFile()), bytes);
    }
}

TEST_F(ProtectedSecret, LongestPasswordFitsAShortString)
{
    const int longest = MaxProtectedSecretLength();
    ASSERT_GT(longest, 0);
    // Every character is one byte in Windows-1251, the widest "Я" included.
    for (const QChar c : {QChar(u'a'), QChar(0x042F)}) {
        const QString fits = ProtectSecret(QString(longest, c));
        const QString over = ProtectSecret(QString(longest + 1, c));
        EXPECT_LE(fits.toUtf8().size(), 255);
        EXPECT_GT(over.toUtf8().size(), 255);
        EXPECT_EQ(UnprotectSecret(fits), QString(longest, c));
    }
}

TEST_F(ProtectedSecret, ThreadsMakingTheFirstKeyAtOnceShareIt)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<QString> stored(kThreads);
    std::vector<QString> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < kThreads) {
            }
            try {
                stored[size_t(i)] = ProtectSecret(QStringLiteral("Пароль %1").arg(i));
            } catch (const ENVError &e) {
                errors[size_t(i)] = e.Message();
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(errors[size_t(i)].isEmpty()) << errors[size_t(i)].toStdString();
        TSecretState state;
        EXPECT_EQ(Open(stored[size_t(i)], &state), QStringLiteral("Пароль %1").arg(i));
        EXPECT_EQ(state, TSecretState::Opened);
    }
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("secret.key")});
}

} // namespace
