/*
 * Asks for a new password and its confirmation, and lets the dialog be accepted only while the OK
 * button is enabled. Each change in either edit recomputes that button through
 * SetPasswordOkEnabled, and done checks the button again before it closes. EditPassword fills the
 * dialog, runs it and copies the result out on acceptance.
 */
#include "session/fSetPassword.h"

#include "session/UPasswordRules.h"
#include "shell/UFormAppearance.h"
#include "shell/UGlyphs.h"
#include "shell/UViewHelpers.h"

#include "ui_formSetPassword.h"

namespace quorvina {

TformSetPassword::TformSetPassword(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TformSetPassword>()), placement_(QStringLiteral("formSetPassword"))
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The layout holds the dialog at its size hint, so it follows the font and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui_->imagePassword->setPixmap(GlyphPixmap(TGlyph::Lock, 48));
    ui_->editNewPassword->setMaxLength(kMaxNewPasswordLength);
    ui_->editNewPassword->setStyleSheet(QString::fromLatin1(kPasswordEditStyle));
    ui_->editConfirmPassword->setStyleSheet(QString::fromLatin1(kPasswordEditStyle));
    ui_->btnOK->setEnabled(false);
    InstallHelpKey(this, 1317);
    // Both edits lead to the same check, because a change in either one can alter its outcome.
    connect(ui_->editNewPassword, &QLineEdit::textChanged, this, [this] { editConfirmPasswordChange(); });
    connect(ui_->editConfirmPassword, &QLineEdit::textChanged, this, [this] { editConfirmPasswordChange(); });
    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ApplyCommonSettings(this);
    ui_->editNewPassword->setFocus();
}

TformSetPassword::~TformSetPassword() = default;

QLineEdit *TformSetPassword::editNewPassword() const { return ui_->editNewPassword; }
QLineEdit *TformSetPassword::editConfirmPassword() const { return ui_->editConfirmPassword; }
QPushButton *TformSetPassword::btnOK() const { return ui_->btnOK; }
QPushButton *TformSetPassword::btnCancel() const { return ui_->btnCancel; }

void TformSetPassword::editConfirmPasswordChange()
{
    ui_->btnOK->setEnabled(SetPasswordOkEnabled(ui_->editNewPassword->text(), ui_->editConfirmPassword->text()));
}

void TformSetPassword::showEvent(QShowEvent *event)
{
    placement_.PlaceOnFirstShow(this, true);
    QDialog::showEvent(event);
    ui_->editNewPassword->setFocus();
}

void TformSetPassword::done(int result)
{
    // Acceptance can also arrive without a click on OK, through a call of accept(). With the
    // button disabled it is ignored and the dialog stays open.
    if (result == QDialog::Accepted && !ui_->btnOK->isEnabled())
        return;
    if (isVisible())
        placement_.Save(this);
    QDialog::done(result);
}

bool EditPassword(QString &password)
{
    TformSetPassword form;
    form.editNewPassword()->setText(password);
    form.editConfirmPassword()->clear();
    // An edit whose text does not change sends no textChanged. With an empty password neither line
    // above sends one, so the button is set here explicitly.
    form.editConfirmPasswordChange();
    if (form.exec() != QDialog::Accepted)
        return false;
    password = form.editNewPassword()->text();
    return true;
}

} // namespace quorvina
