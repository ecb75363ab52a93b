/*
 * Turns moments into compact digit stamps and record ids, and reversibly encodes text with two
 * small ciphers. Ids are built on the stamp, which takes its two-digit fields from the local date
 * and time. The keyed cipher passes each UTF-16 unit through as two bytes, high byte first,
 * written as hex; its two directions stay in step because both advance the key from the encoded
 * byte.
 */
#include "foundation/NVIdentifiers.h"

#include "foundation/NVClock.h"
#include "foundation/NVCodec.h"
#include "foundation/UCommonDefs.h"

namespace quorvina {
namespace {

// Fixed values of the small ciphers: part of what the agent has stored, never change them.
constexpr std::uint8_t kScrambleMask = 0x6D;
constexpr std::uint32_t kKeyMultiplier = 0xA7C5;
constexpr std::uint32_t kKeyAddend = 0x3B19;

const QString kHexDigits = QStringLiteral("0123456789ABCDEF");

QString Two(int value) { return PadTwoDigits(QString::number(value)); }

// The year's third and fourth decimal characters.
QString YearDigits(int year)
{
    const QString y = QString::number(year);
    return y.mid(2, 2);
}

// The arithmetic is done in 32 bits, where even the largest byte and key cannot overflow; the mask
// then keeps the low 16 bits.
std::uint16_t NextKey(std::uint8_t c, std::uint16_t key)
{
    return std::uint16_t(((std::uint32_t(c) + key) * kKeyMultiplier + kKeyAddend) & 0xFFFFu);
}

} // namespace

QString PadTwoDigits(const QString &text) { return text.size() == 1 ? QLatin1Char('0') + text : text; }

// Gives twelve digits, year first: 2024-03-05 14:07:09 becomes "240305140709".
QString DateStamp(TDateTime moment)
{
    const QDateTime dt = moment.ToQDateTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    return YearDigits(d.year()) + Two(d.month()) + Two(d.day()) + Two(t.hour()) + Two(t.minute()) + Two(t.second());
}

QString RecordIdFromDate(TDateTime moment)
{
    return QStringLiteral("0-") + DateStamp(moment) + QLatin1Char('-') + InstallationId;
}

QString NewRecordId() { return RecordIdFromDate(Clock().Now()); }
QString NewRecordIdNow() { return RecordIdFromDate(Clock().Now()); }

// Packs year, month, day and hour into one number: 2024-03-05 14:07 gives 24030514, or 24030523
// with endOfDay. 2005 contributes just "5", so the same moment that year gives 5030514.
std::int32_t DateToIntStamp(bool endOfDay, TDateTime moment)
{
    const QDateTime dt = moment.ToQDateTime();
    QString year = YearDigits(dt.date().year());
    if (year.startsWith(QLatin1Char('0')))
        year.remove(0, 1);
    const QString digits = year + Two(dt.date().month()) + Two(dt.date().day())
                         + (endOfDay ? QStringLiteral("23") : Two(dt.time().hour()));
    return digits.toInt();
}

// XOR undoes itself, so the one function both scrambles and restores.
QString XorScramble(const QString &text)
{
    QByteArray bytes = ToCp1251(text);
    for (char &b : bytes)
        b = char(std::uint8_t(b) ^ kScrambleMask);
    return FromCp1251(bytes);
}

QString ByteToHex(std::uint8_t value)
{
    return QString(kHexDigits[value >> 4]) + kHexDigits[value & 0x0F];
}

std::uint8_t HexToByte(QStringView digits)
{
    if (digits.size() != 2)
        throw EInternalError(QStringLiteral("Internal Error: Hex length <> 2. (HexToByte)"));
    // The lookup is case-sensitive: "AF" gives 175, while "af" raises.
    const qsizetype high = kHexDigits.indexOf(digits[0]);
    const qsizetype low = kHexDigits.indexOf(digits[1]);
    if (high < 0 || low < 0)
        throw EInternalError(QStringLiteral("Internal Error: Illegal character. (HexToByte)"));
    return std::uint8_t(high * 16 + low);
}

QString EncryptTextKey16(const QString &text, std::uint16_t key)
{
    QString out;
    out.reserve(text.size() * 4);
    for (QChar ch : text) {
        const std::uint16_t unit = ch.unicode();
        for (std::uint8_t b : {std::uint8_t(unit >> 8), std::uint8_t(unit & 0xFF)}) {
            const std::uint8_t c = b ^ std::uint8_t(key >> 8);
            out += ByteToHex(c);
            // The key moves on from the encoded byte, not the plain one, since that is what
            // decryption has at hand. With key 0x1234, "A" (0x0041) gives 12, the key becomes
            // 0xF4F7, and 0x41 gives B5: "12B5".
            key = NextKey(c, key);
        }
    }
    return out;
}

QString DecryptTextKey16(const QString &text, std::uint16_t key)
{
    // Each character was written as four hex digits; empty text passes and gives an empty result.
    if (text.size() % 4 != 0)
        throw EInternalError(QStringLiteral("Internal Error: Length must be a multiple of four. (Decrypt)"));
    QString out;
    out.reserve(text.size() / 4);
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); i += 4) {
        std::uint8_t p[2];
        for (int half = 0; half < 2; ++half) {
            const std::uint8_t c = HexToByte(view.mid(i + 2 * half, 2));
            p[half] = c ^ std::uint8_t(key >> 8);
            key = NextKey(c, key);
        }
        out += QChar(char16_t((p[0] << 8) | p[1]));
    }
    return out;
}

} // namespace quorvina
