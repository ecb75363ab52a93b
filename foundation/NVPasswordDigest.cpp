/*
 * Turns passwords into self-describing digest strings and checks typed ones against them; salt and
 * cost settings travel inside the string, so PasswordMatches needs only the stored value.
 */
#include "foundation/NVPasswordDigest.h"

#include "foundation/NVErrors.h"

#include <sodium.h>

namespace quorvina {
namespace {

void InitSodium()
{
    // sodium_init returns 1 when the library is already initialised, so only a negative value
    // means failure. The static keeps that result, so every later call throws too.
    static const int ready = sodium_init();
    if (ready < 0)
        throw ENVError(QStringLiteral("Не удалось инициализировать библиотеку libsodium"));
}

} // namespace

bool IsPasswordDigest(const QString &stored) { return stored.startsWith(kPasswordDigestPrefix); }

QString MakePasswordDigest(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    InitSodium();
    const QByteArray bytes = plain.toUtf8();
    // crypto_pwhash_str ends its output with a zero byte, which fromLatin1 relies on to find the
    // length.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw ENVError(QStringLiteral("Не удалось сохранить пароль: недостаточно памяти"));
    return QString::fromLatin1(out);
}

bool PasswordMatches(const QString &stored, const QString &typed)
{
    if (stored.isEmpty() || typed.isEmpty())
        return stored.isEmpty() && typed.isEmpty();
    if (!IsPasswordDigest(stored))
        return stored == typed; // a legacy plain value
    InitSodium();
    const QByteArray digest = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(digest.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

} // namespace quorvina
