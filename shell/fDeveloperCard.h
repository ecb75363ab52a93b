#pragma once
// The developer card: a read-only view of a test's developer record, opened from the
// test-taking window. Each call makes its own card and frees it when the call ends.

#include "foundation/UCommonValues.h"
#include "shell/UFormPlacement.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TDeveloperForm;
}
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace quorvina {

inline const QString kDeveloperCardCaption = QStringLiteral("Учетная карта разработчика");
inline const QString kCloseCaption = QStringLiteral("Закрыть");

class TDeveloperForm final : public QDialog {
    Q_OBJECT
public:
    explicit TDeveloperForm(QWidget *parent = nullptr);
    ~TDeveloperForm() override;

    // The eight fields from the record, as plain texts.
    void Fill(const TDeveloper &developer);
    // Every field read-only on the button face, OK hidden, Cancel reading "Закрыть".
    void SetReadOnly();

    QLineEdit *editDeveloperName() const;
    QLineEdit *editDeveloperOrg() const;
    QLineEdit *editDeveloperWWW() const;
    QLineEdit *editDeveloperEMail() const;
    QTextEdit *memoOtherContacts() const;
    QTextEdit *memoAwards() const;
    QLineEdit *editTestCopyright() const;
    QTextEdit *memoAdditional() const;
    QPushButton *btnOK() const;
    QPushButton *btnCancel() const;
    QPushButton *btnHelp() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TDeveloperForm> ui_;
    TFormPlacement placement_;
};

// Nothing without a record; otherwise the card, modal and read-only.
void ShowDeveloperCard(const TDeveloper *developer);

} // namespace quorvina
