#pragma once
// Record identifiers, date stamps, the integer date key and three small text
// transformations: a one-byte XOR scrambler, bytes as hexadecimal digits, and a
// hexadecimal text cipher with a 16-bit key. The scrambler and the cipher are
// obfuscation, not protection.

#include "foundation/NVDateTime.h"
#include "foundation/NVErrors.h"

#include <QString>

#include <cstdint>

namespace quorvina {

// Raised by HexToByte and DecryptTextKey16 for malformed input.
class EInternalError : public ENVError {
public:
    using ENVError::ENVError;
};

// Twelve digits yyMMddhhnnss (milliseconds dropped).
QString DateStamp(TDateTime moment);
// "0-" + DateStamp(moment) + "-" + InstallationId.
QString RecordIdFromDate(TDateTime moment);
// RecordIdFromDate of the injected clock's now.
QString NewRecordId();
QString NewRecordIdNow();
// Year's last two digits (a leading zero dropped), month, day, then the hour or 23 for
// the end of the day: 2004-09-07 10h gives 4090710.
std::int32_t DateToIntStamp(bool endOfDay, TDateTime moment);
// A one-character text gets a leading "0".
QString PadTwoDigits(const QString &text);

// Every byte of the text's Windows-1251 form XOR the scramble mask.
QString XorScramble(const QString &text);

QString ByteToHex(std::uint8_t value);
// Exactly two upper-case hexadecimal digits; raises EInternalError otherwise.
std::uint8_t HexToByte(QStringView digits);

// Four hexadecimal digits for each UTF-16 code unit of the text (high byte, then low).
QString EncryptTextKey16(const QString &text, std::uint16_t key);
// Raises EInternalError for a length that is not a multiple of four or a bad digit.
QString DecryptTextKey16(const QString &text, std::uint16_t key);

} // namespace quorvina
