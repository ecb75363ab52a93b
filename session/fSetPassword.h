#pragma once
// The new-password dialog: the password (at most 60 characters) and its confirmation.
// Each call makes its own dialog and frees it when the call ends.

#include "shell/UFormPlacement.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TformSetPassword;
}
class QLineEdit;
class QPushButton;

namespace quorvina {

class TformSetPassword final : public QDialog {
    Q_OBJECT
public:
    explicit TformSetPassword(QWidget *parent = nullptr);
    ~TformSetPassword() override;

    QLineEdit *editNewPassword() const;
    QLineEdit *editConfirmPassword() const;
    QPushButton *btnOK() const;
    QPushButton *btnCancel() const;

    // Attached to the changes of both edits.
    void editConfirmPasswordChange();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TformSetPassword> ui_;
    TFormPlacement placement_;
};

// Offers the current password for change; true when the person confirmed a new one,
// which is then in password; otherwise password is unchanged.
bool EditPassword(QString &password);

} // namespace quorvina
