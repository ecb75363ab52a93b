// Record identifiers, date stamps, the integer date key, the scrambler, hexadecimal
// digits and the 16-bit-key text cipher.

#include <gtest/gtest.h>

#include "foundation/NVIdentifiers.h"
#include "foundation/UCommonDefs.h"
#include "tests/support/TestSupport.h"

using namespace quorvina;
using namespace quorvina::testkit;

namespace {
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return TDateTime::EncodeDateTime(y, mo, d, h, mi, s, ms);
}
} // namespace

TEST(RecordIdentifiers, StampsAndIds)
{
    // NewRecordId takes its time from this clock, so the expected identifiers can be written out
    // in full.
    TScriptedClock clock;
    clock.NowValue = At(2004, 9, 7, 10, 5, 3, 999);
    // InstallationId is shared state outside the test and forms the last part of an identifier.
    // The test sets it back to twelve zeros at its end.
    InstallationId = QStringLiteral("000000000000");
    // The stamp is two digits each of year, month, day, hour, minute and second. The 999
    // milliseconds are cut off, not rounded up to second 04.
    EXPECT_EQ(DateStamp(clock.NowValue), QStringLiteral("040907100503"));
    EXPECT_EQ(NewRecordId(), QStringLiteral("0-040907100503-000000000000"));
    EXPECT_EQ(NewRecordIdNow(), NewRecordId()) << "two identifiers within one second are equal";
    // 27 is 1 + 1 + 12 + 1 + 12: the leading 0, a hyphen, the stamp, a hyphen and the installation
    // part.
    EXPECT_EQ(NewRecordId().size(), 27);

    InstallationId = QStringLiteral("A1B2C3D4E5F6");
    EXPECT_EQ(RecordIdFromDate(At(1999, 12, 31, 23, 59, 59)), QStringLiteral("0-991231235959-A1B2C3D4E5F6"));
    EXPECT_EQ(DateStamp(At(2010, 1, 2, 3, 4, 5)), QStringLiteral("100102030405"));
    InstallationId = QStringLiteral("000000000000");
}

TEST(RecordIdentifiers, IntegerDateKeys)
{
    struct Case {
        bool endOfDay;
        TDateTime moment;
        std::int32_t key;
    };
    // The key reads as year since 2000, month, day, hour: 2004-09-07 10:05 gives 4|09|07|10, so
    // 4090710, without the minutes. With endOfDay the hour becomes 23 whatever the moment says, as
    // 14:00 does in the last row. For the year 2000 the leading part is zero and vanishes, which
    // leaves 10100.
    const std::vector<Case> cases = {
        {false, At(2004, 9, 7, 10, 5), 4090710},
        {true, At(2004, 9, 7), 4090723},
        {false, At(2012, 12, 31, 8), 12123108},
        {false, At(2000, 1, 1, 0), 10100},
        {true, At(2010, 6, 30, 14), 10063023},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateToIntStamp(c.endOfDay, c.moment), c.key) << c.key;
    // Only a single character gets a zero in front; longer text and empty text come back
    // unchanged.
    EXPECT_EQ(PadTwoDigits(QStringLiteral("7")), QStringLiteral("07"));
    EXPECT_EQ(PadTwoDigits(QStringLiteral("123")), QStringLiteral("123"));
    EXPECT_EQ(PadTwoDigits(QString()), QString());
}

TEST(TextCiphers, XorScramble)
{
    EXPECT_EQ(XorScramble(QString()), QString());
    const QString text = QStringLiteral("Пароль 123");
    const QString scrambled = XorScramble(text);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_NE(scrambled, text);
    // Applying the same mask twice cancels it, so one function both scrambles and restores.
    EXPECT_EQ(XorScramble(scrambled), text);
    // The mask is part of what the registry already holds: frozen here.
    EXPECT_EQ(XorScramble(QStringLiteral("A")), QString(QChar(0x41 ^ 0x6D)));
}

TEST(TextCiphers, HexDigits)
{
    EXPECT_EQ(ByteToHex(0), QStringLiteral("00"));
    EXPECT_EQ(ByteToHex(0xAF), QStringLiteral("AF"));
    EXPECT_EQ(HexToByte(u"7F"), 0x7F);
    struct Bad {
        const char16_t *digits;
        const char *message;
    };
    // Digits must be exactly two and upper case: "aF" fails on its first character although it is
    // valid hexadecimal elsewhere.
    const std::vector<Bad> bad = {
        {u"ABC", "Internal Error: Hex length <> 2. (HexToByte)"},
        {u"", "Internal Error: Hex length <> 2. (HexToByte)"},
        {u"aF", "Internal Error: Illegal character. (HexToByte)"},
        {u"0G", "Internal Error: Illegal character. (HexToByte)"},
    };
    for (const Bad &b : bad) {
        try {
            HexToByte(QStringView(b.digits));
            // Reached only when nothing was thrown, so a call that quietly accepts bad digits
            // fails the test.
            ADD_FAILURE() << b.message;
        } catch (const EInternalError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(b.message));
        }
    }
}

TEST(TextCiphers, Key16RoundTripAndFailures)
{
    EXPECT_EQ(EncryptTextKey16(QString(), 0x1234), QString());
    const QString text = QStringLiteral("Тэг");
    const QString enciphered = EncryptTextKey16(text, 0x1234);
    // Each 16-bit unit becomes four hexadecimal digits, so three letters give 12.
    EXPECT_EQ(enciphered.size(), 12);
    EXPECT_EQ(DecryptTextKey16(enciphered, 0x1234), text);
    EXPECT_NE(DecryptTextKey16(enciphered, 0x4321), text);
    // The key arithmetic is part of the stored run counters: frozen here.
    EXPECT_EQ(EncryptTextKey16(QStringLiteral("5"), 0xBEEF), QStringLiteral("BE%1").arg(ByteToHex(0x35 ^ ((((0xBE + 0xBEEF) * 0xA7C5 + 0x3B19) & 0xFFFF) >> 8))));
    // The largest key makes the sums overflow 16 bits, and the second text is a surrogate pair,
    // whose two halves are enciphered as separate units.
    for (const QString &full : {QStringLiteral("ABCD"), QStringLiteral("\U0001F600")})
        EXPECT_EQ(DecryptTextKey16(EncryptTextKey16(full, 0xFFFF), 0xFFFF), full);

    struct Bad {
        QString text;
        const char *message;
    };
    // The length is checked for whole groups of four; bad digits, lower case included, surface as
    // the error of HexToByte.
    const std::vector<Bad> bad = {
        {QStringLiteral("00000"), "Internal Error: Length must be a multiple of four. (Decrypt)"},
        {QStringLiteral("00a0"), "Internal Error: Illegal character. (HexToByte)"},
        {QStringLiteral("G000"), "Internal Error: Illegal character. (HexToByte)"},
    };
    for (const Bad &b : bad) {
        try {
            DecryptTextKey16(b.text, 1);
            ADD_FAILURE() << b.message;
        } catch (const EInternalError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(b.message));
        }
    }
}
