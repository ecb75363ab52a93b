/*
 * Asks for a password in a modal dialog and compares the typed text with the expected one.
 * AskPassword keeps the dialog on the stack, runs it, and reads the edit field after exec returns,
 * while the form still exists. Each text change decides anew whether OK is enabled, and done uses
 * that same state as its gate for accepting.
 */
#include "session/fAskPassword.h"

#include "foundation/UiHooks.h"
#include "session/UPasswordRules.h"
#include "shell/UFormAppearance.h"
#include "shell/UGlyphs.h"
#include "shell/UViewHelpers.h"

#include "ui_formAskPassword.h"

namespace quorvina {

TformAskPassword::TformAskPassword(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TformAskPassword>()), placement_(QStringLiteral("formAskPassword"))
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui_->imagePassword->setPixmap(GlyphPixmap(TGlyph::Lock, 48));
    ui_->labelInfo->setTextFormat(Qt::PlainText);
    ui_->editPassword->setStyleSheet(QString::fromLatin1(kPasswordEditStyle));
    // textChanged fires only on a change, so the state for the still empty field has to be set
    // here.
    ui_->btnOK->setEnabled(false);
    InstallHelpKey(this, 1318);
    connect(ui_->editPassword, &QLineEdit::textChanged, this, [this] { editPasswordChange(); });
    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ApplyCommonSettings(this);
    ui_->editPassword->setFocus();
}

TformAskPassword::~TformAskPassword() = default;

QLabel *TformAskPassword::labelInfo() const { return ui_->labelInfo; }
QLineEdit *TformAskPassword::editPassword() const { return ui_->editPassword; }
QPushButton *TformAskPassword::btnOK() const { return ui_->btnOK; }
QPushButton *TformAskPassword::btnCancel() const { return ui_->btnCancel; }

void TformAskPassword::editPasswordChange() { ui_->btnOK->setEnabled(AskPasswordOkEnabled(ui_->editPassword->text())); }

void TformAskPassword::showEvent(QShowEvent *event)
{
    placement_.PlaceOnFirstShow(this, true);
    QDialog::showEvent(event);
    ui_->editPassword->setFocus();
}

// accept and reject both end here, so one override covers the buttons and the keyboard. An early
// return leaves the dialog open.
void TformAskPassword::done(int result)
{
    // OK stays out of reach while nothing is typed, also for Enter.
    if (result == QDialog::Accepted && !ui_->btnOK->isEnabled())
        return;
    // This must come before QDialog::done, which hides the window; the placement is taken only
    // from a visible one.
    if (isVisible())
        placement_.Save(this);
    QDialog::done(result);
}

bool AskPassword(const QString &expected, const QString &prompt)
{
    TformAskPassword form;
    form.labelInfo()->setText(prompt);
    if (form.exec() != QDialog::Accepted)
        return false;
    if (PasswordTextsEqual(form.editPassword()->text(), expected))
        return true;
    ShowWarning(kWrongPasswordMessage);
    return false;
}

} // namespace quorvina
