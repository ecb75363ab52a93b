#pragma once
// The embeddable text view: a borderless form that other windows dock into a panel
// (DockFormInPanel). A plain text shows on its plain page, after two blanks, bold and
// black; formatted texts on its formatted page (UFormattedTextBrowser.h). Links in a
// text open through the opening rule, names taken relative to the owner file set with
// SetLinkContext.
//
// A view lives as long as its host decides: CreateTextView and FreeTextView.

#include "foundation/UCommonValues.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui {
class TformTextView;
}
class QStackedWidget;
class QTextEdit;

namespace quorvina {

class TFormattedTextBrowser;

class TformTextView final : public QWidget {
    Q_OBJECT
public:
    explicit TformTextView(QWidget *parent = nullptr);
    ~TformTextView() override;

    // False for a missing text (nothing changes); otherwise shows it.
    bool ShowTextData(const TNorvaneTextData *item);
    // Remembers the kind and shows the notebook: page 0 for kind 0, page 1 for kinds 1
    // and 2; any other kind leaves the page as it was.
    void SetTextKind(std::uint8_t kind);
    void ShowPlainText(const QString &text);
    void ShowFormattedText(const TNorvaneTextData &item);

    // Where the names of a text's links are looked up (the test's file, the base folder).
    void SetLinkContext(const QString &ownerFile, const QString &baseFolder);

    std::uint8_t TextKind() const { return kind_; }
    QStackedWidget *nbText() const;
    QTextEdit *reSimpleText() const;
    TFormattedTextBrowser *rveFormattedText() const;

private:
    void OpenLink(const QUrl &url);

    std::unique_ptr<Ui::TformTextView> ui_;
    std::uint8_t kind_ = 0;
    QString ownerFile_;
    QString baseFolder_;
};

// A view owned by the application when view is empty; otherwise nothing.
void CreateTextView(QPointer<TformTextView> &view);
// Closes and frees the view when there is one, and empties the variable.
void FreeTextView(QPointer<TformTextView> &view);

} // namespace quorvina
