/*
 * Displays a text either as plain bold lines or as a formatted document, on two pages of one
 * stacked widget. ShowTextData is the usual way in: it selects the page by the text's kind and
 * then fills that page. Links clicked in the formatted page are opened with the owner file and
 * base folder given to SetLinkContext, so that call has to come before the person can click.
 */
#include "session/fTextView.h"

#include "platform/NVShellOpen.h"
#include "session/UFormattedTextBrowser.h"
#include "session/UTextViewPresenters.h"
#include "shell/UFormAppearance.h"

#include "ui_formTextView.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QUrl>

namespace quorvina {

TformTextView::TformTextView(QWidget *parent) : QWidget(parent), ui_(std::make_unique<Ui::TformTextView>())
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // ShowPlainText writes in black, so the background is fixed to white instead of following the
    // desktop palette, where a dark base would hide the text.
    QPalette white = ui_->reSimpleText->palette();
    white.setColor(QPalette::Base, Qt::white);
    ui_->reSimpleText->setPalette(white);
    ApplyInterfaceFont(this);
    connect(ui_->rveFormattedText, &TFormattedTextBrowser::linkClicked, this, &TformTextView::OpenLink);
}

TformTextView::~TformTextView() = default;

QStackedWidget *TformTextView::nbText() const { return ui_->nbText; }
QTextEdit *TformTextView::reSimpleText() const { return ui_->reSimpleText; }
TFormattedTextBrowser *TformTextView::rveFormattedText() const { return ui_->rveFormattedText; }

void TformTextView::SetLinkContext(const QString &ownerFile, const QString &baseFolder)
{
    ownerFile_ = ownerFile;
    baseFolder_ = baseFolder;
}

bool TformTextView::ShowTextData(const TNorvaneTextData *item)
{
    if (!item)
        return false;
    // A kind other than 0, 1 or 2 is remembered, but no page is filled; the result is still true.
    SetTextKind(item->TextType);
    if (item->TextType == 0)
        ShowPlainText(item->Text);
    else if (item->TextType == 1 || item->TextType == 2)
        ShowFormattedText(*item);
    return true;
}

void TformTextView::SetTextKind(std::uint8_t kind)
{
    kind_ = kind;
    ui_->nbText->setVisible(true);
    if (kind == 0)
        ui_->nbText->setCurrentIndex(kTextPagePlain);
    else if (kind == 1 || kind == 2)
        ui_->nbText->setCurrentIndex(kTextPageFormatted);
}

void TformTextView::ShowPlainText(const QString &text)
{
    QTextEdit *edit = ui_->reSimpleText;
    edit->clear();
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(Qt::black);
    format.setFontFamilies({font().family()});
    // pointSizeF is -1 for a font sized in pixels, and a character format needs a positive size,
    // so 9 points are used then.
    format.setFontPointSize(font().pointSizeF() > 0 ? font().pointSizeF() : 9);
    QString lines = QStringLiteral("  ") + text;
    // The pairs are replaced before the single CR. In the other order "a\r\nb" would become
    // "a\n\nb", with an empty line in between.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor cursor(edit->document());
    cursor.insertText(lines, format);
    edit->setCurrentCharFormat(format);
    edit->update();
}

void TformTextView::ShowFormattedText(const TNorvaneTextData &item)
{
    // The content says which of its parts counts: Document is read in the first case alone, Text
    // in the second.
    const TTextViewContent content = TextViewContentOf(item);
    TFormattedTextBrowser *browser = ui_->rveFormattedText;
    switch (content.Shows) {
    case TTextViewShows::Document:
        browser->ShowDocument(*content.Document);
        break;
    case TTextViewShows::PlainLines:
        browser->ShowPlainLines(content.Text);
        break;
    case TTextViewShows::Empty:
        browser->ShowNothing();
        break;
    // For these two results the browser keeps what it showed before.
    case TTextViewShows::BoldLeadText:
    case TTextViewShows::Unchanged:
        break;
    }
}

void TformTextView::OpenLink(const QUrl &url)
{
    // The browser follows nothing: the link is a name as the text carries it, for the
    // opening rule to check.
    OpenAttachment(LinkText(url), ownerFile_, baseFolder_);
}

// ---------------------------------------------------------------------------------------

void CreateTextView(QPointer<TformTextView> &view)
{
    // The view is made without a parent, so until it is docked somewhere FreeTextView has to
    // release it.
    if (!view)
        view = new TformTextView;
}

void FreeTextView(QPointer<TformTextView> &view)
{
    if (!view)
        return;
    view->close();
    delete view.data();
    view = nullptr;
}

} // namespace quorvina
