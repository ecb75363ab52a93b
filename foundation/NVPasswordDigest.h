#pragma once
// The stored form of the passwords the agent checks at log-on: a salted one-way digest
// (libsodium's Argon2id string, interactive limits), which fits a short string.
//
// A stored value starting with "$argon2id$" is a digest and is checked only as one, so
// typing the digest text itself never logs on. Any other stored value is a legacy plain
// password (written by other programs of the family) and compares exactly. An empty
// password is stored as the empty text; an empty typed password matches only that.

#include <QString>

namespace quorvina {

inline const QString kPasswordDigestPrefix = QStringLiteral("$argon2id$");

bool IsPasswordDigest(const QString &stored);
// The digest of a password; the empty text for an empty password. Raises ENVError when
// the digest cannot be made (out of memory).
QString MakePasswordDigest(const QString &plain);
// True when the typed password matches the stored value in either form.
bool PasswordMatches(const QString &stored, const QString &typed);

} // namespace quorvina
