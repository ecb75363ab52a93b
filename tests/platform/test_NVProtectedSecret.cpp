// Tests of the protected passwords (NVProtectedSecret): the round trip through the user's
// key file with every character kept, values of the older Windows-1251 form still opened,
// legacy values passed through, values that cannot be opened, the key file's making and
// permissions, and the length in bytes that still fits a 255-byte short string.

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

// Runs the password functions against a key file in a fresh folder for each test, so the first
// call to ProtectSecret has to make the key itself. Values go through ProtectSecret, are damaged
// or left alone, and come back through Open, which reports both the text and a TSecretState. The
// key file is the state shared within a test: values open only while the key they were made with
// is in place, so several tests save its bytes, swap it and put it back. The remaining tests cover
// the length limit, stored values of the older form and a race for the first key.
class ProtectedSecret : public TStoreFolderTest {
protected:
    // Hidden entries are listed too, so a leftover file whose name starts with a dot also fails
    // the comparisons.
    QStringList FolderFiles() const { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden); }
};

// State is set to Legacy before the call. A call that forgot to report would then fail the checks
// for Opened or Failed instead of passing on an uninitialized value.
QString Open(const QString &stored, TSecretState *state)
{
    *state = TSecretState::Legacy;
    return UnprotectSecret(stored, state);
}

TEST_F(ProtectedSecret, RoundTripsThroughOneKeyFileMadeOnce)
{
    // The first five can be written in Windows-1251; the others hold characters that code page
    // lacks, such as "ä", "ß", the emoji and the combining accent, so they come back whole only if
    // the text is stored as Unicode.
    const QStringList passwords = {
        QStringLiteral("Пароль-2008"),
        QStringLiteral("p@ss word"),
        QStringLiteral("ё"),
        QStringLiteral("€‰№ЁЇ"),
        QString(MaxProtectedSecretLength() / 2, QChar(0x042F)), // "Я" (2 bytes) x the longest length
        QStringLiteral("pä😀ss"),
        QStringLiteral("日本語のパスワード"),
        QStringLiteral("Straße ñ ø ł ğ ș"),
        QStringLiteral("e\u0301 combining, \u200b zero width"),
    };
    // With no key file yet, the first ProtectSecret below must create one.
    ASSERT_FALSE(QFileInfo::exists(KeyFile()));
    // Filled on the first pass and compared on each later one, so a key made anew for a later
    // password is noticed.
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
    // The fixture's folder did not exist before, so both the file's and the folder's permissions
    // come from the code under test: access for the owner alone.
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
    // The marker counts only at the very start, in capitals and with a known number. Anything else
    // is taken for a password stored in plain form and returned unchanged.
    for (const QString &stored : {QString(), QStringLiteral("plain"), QStringLiteral("qvp1:lower case marker"),
                                  QStringLiteral("qvp2:lower case marker"), QStringLiteral(" QVP1:after a blank"),
                                  QStringLiteral(" QVP2:after a blank"), QStringLiteral("QVP3:no such form"),
                                  QStringLiteral("Пароль")}) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_FALSE(IsProtectedSecret(stored));
        // Starts at Failed so that Legacy can only come from the call.
        TSecretState state = TSecretState::Failed;
        EXPECT_EQ(UnprotectSecret(stored, &state), stored);
        EXPECT_EQ(state, TSecretState::Legacy);
    }
    // An empty password stays empty with no marker, and needs no key. The folder's absence
    // afterwards shows that neither path touched the disk.
    EXPECT_EQ(ProtectSecret(QString()), QString());
    EXPECT_FALSE(QFileInfo::exists(Folder())) << "an empty password or a legacy value made a key";
}

TEST_F(ProtectedSecret, UnopenableValuesFailWithEmptyText)
{
    const QString password = QStringLiteral("Пароль");
    const QString good = ProtectSecret(password);
    // The bytes behind the marker, decoded so that they can be cut or altered and then encoded
    // again as valid Base64. That way the damage reaches the decryption step and is not stopped by
    // the decoder.
    const QByteArray box = QByteArray::fromBase64(good.mid(kProtectedMarker.size()).toLatin1());
    QByteArray flipped = box;
    // Flips the lowest bit of the last byte; the length stays right, so only the authenticity
    // check can notice.
    flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 0x01);

    // Nonce and tag take 40 bytes together: 39 bytes cannot hold them, while 40 hold them with no
    // text behind. Both must fail, the second because its tag belongs to other content.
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
    // The state pointer may be null; failure then shows only as empty text.
    EXPECT_EQ(UnprotectSecret(kProtectedMarker + QStringLiteral("!!!!"), nullptr), QString());

    // The value itself is sound; the key file is another user's, damaged or gone.
    const QByteArray key = ReadFileBytes(KeyFile());
    // Still 32 bytes long, so it passes the size check and fails only when the value is opened
    // with it.
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 0x80);
    // nullopt stands for no file at all, which differs from a file with the wrong content.
    const std::vector<std::pair<const char *, std::optional<QByteArray>>> keyFiles = {
        {"another key", otherKey},
        {"key file too short", key.left(31)},
        {"key file too long", key + '\0'},
        {"no key file", std::nullopt},
    };
    for (const auto &[label, keyBytes] : keyFiles) {
        SCOPED_TRACE(label);
        // Removed first so that the last case really starts without a key file.
        QFile::remove(KeyFile());
        if (keyBytes)
            WriteFileBytes(KeyFile(), *keyBytes);
        TSecretState state;
        EXPECT_EQ(Open(good, &state), QString());
        EXPECT_EQ(state, TSecretState::Failed);
        // Opening must never create or repair the key: a new key could not open the stored value,
        // and replacing the old one would lose every value made with it.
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
    // The empty file matters most here: it counts as a damaged key, not as a missing one, so it
    // must not be filled with a new key. 31 and 33 bytes lie one either side of the right size.
    for (const QByteArray &bytes : {QByteArray(), QByteArray(31, 'k'), QByteArray(33, 'k'), QByteArray(4096, 'k')}) {
        SCOPED_TRACE(bytes.size());
        WriteFileBytes(KeyFile(), bytes);
        std::optional<QString> error;
        // Only ENVError is expected; an exception of another kind leaves the test and fails it.
        try {
            ProtectSecret(QStringLiteral("Пароль"));
        } catch (const ENVError &e) {
            error = e.Message();
        }
        // Must stop the test here, since the next line dereferences the optional.
        ASSERT_TRUE(error) << "a password was protected with a damaged key file";
        EXPECT_TRUE(error->contains(KeyFile())) << error->toStdString();
        EXPECT_EQ(ReadFileBytes(KeyFile()), bytes);
    }
}

TEST_F(ProtectedSecret, LongestPasswordInBytesFitsAShortString)
{
    const int longest = MaxProtectedSecretLength();
    ASSERT_GT(longest, 0);
    // The limit counts the password's UTF-8 bytes: 1 for "a", 2 for "Я", 3 for "€", 4 for "😀".
    struct Case {
        QString unit;
        int bytes;
    };
    // One character for each UTF-8 length. If the longest were 100, "€" would be repeated 33 times
    // for 99 bytes and one "a" would bring it to exactly 100; "over" is then 101.
    for (const Case &c : {Case{QStringLiteral("a"), 1}, Case{QStringLiteral("Я"), 2}, Case{QStringLiteral("€"), 3},
                          Case{QStringLiteral("😀"), 4}}) {
        SCOPED_TRACE(c.unit.toStdString());
        ASSERT_EQ(c.unit.toUtf8().size(), c.bytes);
        // As many whole characters as fit, then filled up to the limit with "a".
        const QString fits = c.unit.repeated(longest / c.bytes) + QString(longest % c.bytes, QLatin1Char('a'));
        const QString over = fits + QLatin1Char('a');
        ASSERT_EQ(fits.toUtf8().size(), longest);
        EXPECT_TRUE(ProtectedSecretFits(fits));
        EXPECT_FALSE(ProtectedSecretFits(over));
        EXPECT_LE(ProtectSecret(fits).toUtf8().size(), 255);
        // ProtectSecret itself does not refuse a password that is too long, so callers have to ask
        // ProtectedSecretFits first. This line also shows that the limit is tight: one byte more
        // no longer fits.
        EXPECT_GT(ProtectSecret(over).toUtf8().size(), 255);
        EXPECT_EQ(UnprotectSecret(ProtectSecret(fits)), fits);
        // One character more than fits in bytes, though far fewer characters than the limit.
        if (c.bytes > 1) {
            // With a limit of 100 and "€" this is 34 characters but 102 bytes, so a check that
            // counted characters would wrongly accept it.
            EXPECT_FALSE(ProtectedSecretFits(c.unit.repeated(longest / c.bytes + 1)));
        }
    }
    EXPECT_TRUE(ProtectedSecretFits(QString()));
}

TEST_F(ProtectedSecret, ValuesOfTheOlderWindows1251FormStillOpen)
{
    // The fixture holds the key and the stored values as the agent wrote them before.
    QFile fixture(QStringLiteral(QUORVINA_GOLDEN_DIR "/protected-secret-cp1251.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly | QIODevice::Text));
    QByteArray key;
    std::vector<std::pair<QString, QString>> values; // password, stored form
    // A "secret" line adds a pair with an empty stored form and the "stored" line after it fills
    // that pair in, so the order of the two matters. Lines with other beginnings are skipped.
    for (const QString &line : QString::fromUtf8(fixture.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("key ")))
            key = QByteArray::fromHex(line.mid(4).toLatin1());
        else if (line.startsWith(QLatin1String("secret ")))
            values.emplace_back(line.mid(7), QString());
        else if (line.startsWith(QLatin1String("stored ")))
            values.back().second = line.mid(7);
    }
    // Guards against a misread fixture: with no values the loop below would pass without checking
    // anything.
    ASSERT_EQ(key.size(), 32);
    ASSERT_EQ(values.size(), 2u);
    // No password has been protected yet, so the folder is made by hand. The fixture's key must be
    // in place before the first call, or ProtectSecret would make one of its own.
    ASSERT_TRUE(QDir().mkpath(Folder()));
    WriteFileBytes(KeyFile(), key);

    for (const auto &[password, stored] : values) {
        SCOPED_TRACE(password.toStdString());
        ASSERT_TRUE(stored.startsWith(QLatin1String("QVP1:")));
        EXPECT_TRUE(IsProtectedSecret(stored));
        TSecretState state;
        EXPECT_EQ(Open(stored, &state), password);
        EXPECT_EQ(state, TSecretState::Opened);
        // Written again, it takes the current form and still opens to the same text.
        const QString again = ProtectSecret(password);
        EXPECT_TRUE(again.startsWith(kProtectedMarker));
        EXPECT_NE(kProtectedMarker, QLatin1String("QVP1:"));
        // Both forms open with the same key file, so old values and rewritten ones can stand side
        // by side.
        EXPECT_EQ(Open(again, &state), password);
        EXPECT_EQ(state, TSecretState::Opened);
    }
    EXPECT_EQ(ReadFileBytes(KeyFile()), key) << "opening or protecting replaced the key";

    // The older form damaged fails like the current one.
    TSecretState state;
    QString damaged = values[0].second;
    // Picks "B" where an "A" stands and "A" anywhere else, so the character is sure to change and
    // still belongs to the Base64 alphabet.
    damaged[damaged.size() - 2] = damaged[damaged.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_EQ(Open(damaged, &state), QString());
    EXPECT_EQ(state, TSecretState::Failed);
}

TEST_F(ProtectedSecret, ThreadsMakingTheFirstKeyAtOnceShareIt)
{
    constexpr int kThreads = 8;
    // A starting gate: each thread adds itself and spins until all eight have arrived, so their
    // first calls to ProtectSecret fall close together while no key exists.
    std::atomic<int> ready{0};
    // Sized before the threads start; each thread writes only its own element, so no lock is
    // needed.
    std::vector<QString> stored(kThreads);
    std::vector<QString> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < kThreads) {
            }
            // An exception that left the thread function would end the whole process, so the
            // message is kept and checked after the join.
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
        // Had two threads each made a key, only one could remain on disk, and the values made with
        // the other would fail to open here.
        EXPECT_EQ(Open(stored[size_t(i)], &state), QStringLiteral("Пароль %1").arg(i));
        EXPECT_EQ(state, TSecretState::Opened);
    }
    // The threads that lost the race must not leave their own temporary or lock files behind.
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("secret.key")});
}

} // namespace
