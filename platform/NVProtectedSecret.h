#pragma once
// The per-user protected form of passwords the agent must send on (SMTP, centre
// connections) and of the preferences password.
//
// A protected value is the marker kProtectedMarker followed by Base64 text of a
// libsodium secretbox (nonce, then the box) of the password's UTF-8 bytes, so every
// character is kept. The key is 32 random bytes in the file RegistryStoreFolder() +
// "/secret.key", created with mode 0600 on first use. Only the same user (who can read
// that file) opens the value.
//
// Values of the older protected form, kProtectedMarkerCp1251 with the password's
// Windows-1251 bytes in the box, still open; ProtectSecret always writes the current form.
//
// A value without either marker is a legacy form; what it means (plain text, or a
// scrambled form) is for the caller to say, per value.

#include <QString>

namespace quorvina {

inline const QString kProtectedMarker = QStringLiteral("QVP2:");
inline const QString kProtectedMarkerCp1251 = QStringLiteral("QVP1:");

// The longest password, in UTF-8 bytes, whose protected form still fits a 255-byte short
// string of the agent's files (an ASCII character is one byte, a Russian letter two).
// Entry points refuse longer passwords (see ProtectedSecretFits).
int MaxProtectedSecretLength();
// True when the password's UTF-8 bytes are at most MaxProtectedSecretLength().
bool ProtectedSecretFits(const QString &plain);

bool IsProtectedSecret(const QString &stored);

// The protected form of a password; raises ENVError when the key file cannot be made.
// An empty password stays empty.
QString ProtectSecret(const QString &plain);

enum class TSecretState {
    Legacy, // no marker: returned unchanged for the caller to interpret
    Opened, // a protected value, opened
    Failed  // a protected value that cannot be opened (missing or other key file, damaged)
};

// Opens a stored value. Failed gives an empty text.
QString UnprotectSecret(const QString &stored, TSecretState *state = nullptr);

} // namespace quorvina
