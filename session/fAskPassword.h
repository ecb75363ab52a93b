#pragma once
// The password prompt: asks for a password and compares it with the expected one (the
// test's password at launch, a test's registration password, the preferences password).
// Each call makes its own dialog and frees it when the call ends.

#include "shell/UFormPlacement.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TformAskPassword;
}
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvina {

class TformAskPassword final : public QDialog {
    Q_OBJECT
public:
    explicit TformAskPassword(QWidget *parent = nullptr);
    ~TformAskPassword() override;

    QLabel *labelInfo() const;
    QLineEdit *editPassword() const;
    QPushButton *btnOK() const;
    QPushButton *btnCancel() const;

    void editPasswordChange();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TformAskPassword> ui_;
    TFormPlacement placement_;
};

// True only when the person confirmed the prompt and typed exactly the expected text
// (letter case counts). A wrong password gives one warning; Cancel, Esc or closing the
// window give false without one. An empty expected text can never be met (OK needs a
// typed text).
bool AskPassword(const QString &expected, const QString &prompt);

} // namespace quorvina
