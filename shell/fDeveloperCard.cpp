/*
 * Runs a modal card that shows a developer record for reading only. ShowDeveloperCard drives the
 * sequence: it builds the dialog, has Fill copy the record into the fields, locks them with
 * SetReadOnly and then runs the dialog until it closes. The placement object positions the window
 * in showEvent and stores its position in done, where both accept and reject end.
 */
#include "shell/fDeveloperCard.h"

#include "foundation/UCommonFuncs.h"
#include "shell/UFormAppearance.h"
#include "shell/UViewHelpers.h"

#include "ui_DeveloperForm.h"

namespace quorvina {

TDeveloperForm::TDeveloperForm(QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TDeveloperForm>()), placement_(QStringLiteral("DeveloperForm"))
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setWindowTitle(kDeveloperCardCaption);
    // The number must match the one in the Help button's handler below, or the key and the button
    // would ask for different help.
    InstallHelpKey(this, 1315);
    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->btnHelp, &QPushButton::clicked, this, [] { ShowHelp(1315); });
    ApplyCommonSettings(this);
}

// Defaulted here because the header only forward-declares Ui::TDeveloperForm, and unique_ptr needs
// the complete type to delete it.
TDeveloperForm::~TDeveloperForm() = default;

QLineEdit *TDeveloperForm::editDeveloperName() const { return ui_->editDeveloperName; }
QLineEdit *TDeveloperForm::editDeveloperOrg() const { return ui_->editDeveloperOrg; }
QLineEdit *TDeveloperForm::editDeveloperWWW() const { return ui_->editDeveloperWWW; }
QLineEdit *TDeveloperForm::editDeveloperEMail() const { return ui_->editDeveloperEMail; }
QTextEdit *TDeveloperForm::memoOtherContacts() const { return ui_->memoOtherContacts; }
QTextEdit *TDeveloperForm::memoAwards() const { return ui_->memoAwards; }
QLineEdit *TDeveloperForm::editTestCopyright() const { return ui_->editTestCopyright; }
QTextEdit *TDeveloperForm::memoAdditional() const { return ui_->memoAdditional; }
QPushButton *TDeveloperForm::btnOK() const { return ui_->btnOK; }
QPushButton *TDeveloperForm::btnCancel() const { return ui_->btnCancel; }
QPushButton *TDeveloperForm::btnHelp() const { return ui_->btnHelp; }

void TDeveloperForm::Fill(const TDeveloper &developer)
{
    ui_->editDeveloperName->setText(developer.Name);
    ui_->editDeveloperOrg->setText(developer.Organisation);
    ui_->editDeveloperWWW->setText(developer.WWW);
    ui_->editDeveloperEMail->setText(developer.EMail);
    // Texts from a test file: shown as they are, never as markup.
    ui_->memoOtherContacts->setPlainText(developer.OtherContacts);
    ui_->memoAwards->setPlainText(developer.Awards);
    ui_->editTestCopyright->setText(developer.CopyrightText);
    ui_->memoAdditional->setPlainText(developer.Additional);
    // setText leaves the cursor at the end, so a value longer than its field would show its tail;
    // position 0 shows the beginning.
    for (QLineEdit *edit : {ui_->editDeveloperName, ui_->editDeveloperOrg, ui_->editDeveloperWWW, ui_->editDeveloperEMail,
                            ui_->editTestCopyright})
        edit->setCursorPosition(0);
}

void TDeveloperForm::SetReadOnly()
{
    const QColor face = palette().color(QPalette::Button);
    for (QLineEdit *edit : {ui_->editDeveloperName, ui_->editDeveloperOrg, ui_->editDeveloperWWW, ui_->editDeveloperEMail,
                            ui_->editTestCopyright}) {
        edit->setReadOnly(true);
        // Works on a copy of the widget's own palette and changes only Base, so its text and
        // selection colours stay as they were.
        QPalette colours = edit->palette();
        colours.setColor(QPalette::Base, face);
        edit->setPalette(colours);
    }
    for (QTextEdit *memo : {ui_->memoOtherContacts, ui_->memoAwards, ui_->memoAdditional}) {
        memo->setReadOnly(true);
        QPalette colours = memo->palette();
        colours.setColor(QPalette::Base, face);
        memo->setPalette(colours);
    }
    ui_->btnOK->hide();
    ui_->btnCancel->setText(kCloseCaption);
    // OK is hidden by now, so the Enter key needs this button as its target.
    ui_->btnCancel->setDefault(true);
}

void TDeveloperForm::showEvent(QShowEvent *event)
{
    placement_.PlaceOnFirstShow(this);
    QDialog::showEvent(event);
}

void TDeveloperForm::done(int result)
{
    // QDialog::done hides the window, so the placement has to be taken before that call.
    if (isVisible())
        placement_.Save(this);
    QDialog::done(result);
}

void ShowDeveloperCard(const TDeveloper *developer)
{
    if (!developer)
        return;
    TDeveloperForm card;
    card.Fill(*developer);
    card.SetReadOnly();
    card.exec();
}

} // namespace quorvina
