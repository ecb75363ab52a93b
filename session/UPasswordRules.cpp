#include "session/UPasswordRules.h"

#include <QByteArray>

#include <sodium.h>

namespace quorvina {

bool AskPasswordOkEnabled(const QString &typed) { return !typed.isEmpty(); }

bool SetPasswordOkEnabled(const QString &newPassword, const QString &confirmation)
{
    return !newPassword.isEmpty() && !confirmation.isEmpty() && PasswordTextsEqual(confirmation, newPassword);
}

bool PasswordTextsEqual(const QString &typed, const QString &expected)
{
    // Both texts are hashed to the same length and the hashes compared in constant time,
    // so neither the length nor the first differing place shows in the time taken. Equal
    // hashes are then confirmed byte for byte (that step only runs for equal texts).
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    const QByteArray a = typed.toUtf8();
    const QByteArray b = expected.toUtf8();
    unsigned char ha[crypto_generichash_BYTES];
    unsigned char hb[crypto_generichash_BYTES];
    crypto_generichash(ha, sizeof ha, reinterpret_cast<const unsigned char *>(a.constData()), quint64(a.size()), nullptr, 0);
    crypto_generichash(hb, sizeof hb, reinterpret_cast<const unsigned char *>(b.constData()), quint64(b.size()), nullptr, 0);
    const bool sameHash = sodium_memcmp(ha, hb, sizeof ha) == 0;
    return sameHash && a == b;
}

} // namespace quorvina
