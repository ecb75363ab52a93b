#pragma once
// The rules of the two password dialogs, without a window: when OK may be pressed, the
// length limit of a new password, and the comparison of a typed password with the
// expected one (exact, letter case counting, in time that does not depend on where the
// texts differ).

#include <QString>

namespace quorvina {

inline const QString kWrongPasswordMessage = QStringLiteral("Вы ввели неправильный пароль");
inline constexpr int kMaxNewPasswordLength = 60;
// The style of the password edits: every typed character shows as "*".
inline constexpr const char *kPasswordEditStyle = "QLineEdit { lineedit-password-character: 42; }";

// The prompt: OK exactly while something is typed.
bool AskPasswordOkEnabled(const QString &typed);
// The new password: OK exactly when both texts are non-empty and equal.
bool SetPasswordOkEnabled(const QString &newPassword, const QString &confirmation);
// True exactly when the two texts are equal; the time taken does not depend on their
// contents.
bool PasswordTextsEqual(const QString &typed, const QString &expected);

} // namespace quorvina
