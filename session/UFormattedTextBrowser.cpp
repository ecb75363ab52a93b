/*
 * Shows a question's HTML or plain text in a read-only browser that takes its pictures from the
 * container handed over with the text. Each Show call goes through Renew, which swaps in a new
 * document already holding the decoded pictures. While Qt parses and lays out the text, it asks
 * for resources by URL; the document answers from its picture table and notes what it refused.
 * Flash movies appear as drawn placeholders.
 */
#include "session/UFormattedTextBrowser.h"

#include "session/UTextViewPresenters.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextFormat>
#include <QUrl>

namespace quorvina {

namespace {

// Pictures are stored under their plain names but requested by URL, so both lookup and the refused
// list use this one conversion.
QString ResourceKey(const QUrl &name) { return LinkText(name); }

QString NormalizedLines(QString text)
{
    // The pair goes first; otherwise "a\r\nb" would become two line breaks instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

QString LinkText(const QUrl &url)
{
    // A bare relative path is percent-decoded, so "my%20pic.png" gives "my pic.png". With a query
    // or fragment, path() alone would drop that part, hence toString() below.
    if (url.isRelative() && url.host().isEmpty() && !url.hasQuery() && !url.hasFragment())
        return url.path(QUrl::FullyDecoded);
    return url.toString();
}

QImage FlashPlaceholder(const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xE4, 0xE4, 0xE4));
    QPainter p(&image);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(0x40, 0x40, 0x40));
    QFont font = p.font();
    // An eighth of the height, kept within 9 to 16 pixels: height 100 gives 12, height 240 gives
    // 30 and so 16.
    font.setPixelSize(std::clamp(size.height() / 8, 9, 16));
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Flash\n") + name);
    return image;
}

// ---------------------------------------------------------------------------------------

TContainerDocument::TContainerDocument(QObject *parent) : QTextDocument(parent) {}

void TContainerDocument::SetPictures(const std::vector<TEmbeddedPicture> &pictures)
{
    images_.clear();
    refused_.clear();
    for (const TEmbeddedPicture &picture : pictures) {
        QImage image;
        if (IsFlashMovie(picture))
            image = FlashPlaceholder(picture.Name);
        else
            image.loadFromData(picture.Bytes);
        // Bytes that do not decode leave no entry, so a later request for that name counts as
        // refused. Of two pictures with one name, the later wins.
        if (!image.isNull())
            images_.insert(picture.Name, image);
    }
}

QVariant TContainerDocument::loadResource(int type, const QUrl &name)
{
    // Never the base class: it would read files named by the HTML.
    if (type == QTextDocument::ImageResource) {
        const auto it = images_.constFind(ResourceKey(name));
        if (it != images_.constEnd())
            return *it;
        refused_.append(ResourceKey(name));
        // Not a null picture: for one of those the text layout would read the file
        // itself. One transparent pixel, so nothing shows.
        QImage nothing(1, 1, QImage::Format_ARGB32);
        nothing.fill(Qt::transparent);
        return nothing;
    }
    refused_.append(ResourceKey(name));
    return QByteArray();
}

// ---------------------------------------------------------------------------------------

TFormattedTextBrowser::TFormattedTextBrowser(QWidget *parent) : QTextBrowser(parent), document_(nullptr)
{
    setReadOnly(true);
    // The browser must not navigate by itself; a click only leaves as linkClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TFormattedTextBrowser::linkClicked);
    Renew({});
}

TContainerDocument *TFormattedTextBrowser::Renew(const std::vector<TEmbeddedPicture> &pictures)
{
    // A fresh document for each text, so no picture or cached resource of the one before
    // survives.
    auto *fresh = new TContainerDocument(this);
    fresh->SetPictures(pictures);
    fresh->setDefaultFont(font());
    fresh->setUndoRedoEnabled(false);
    TContainerDocument *old = document_;
    // Set before setDocument, since loadResource goes through document_. The old document is
    // deleted last, once the widget no longer uses it.
    document_ = fresh;
    setDocument(fresh);
    delete old;
    return fresh;
}

void TFormattedTextBrowser::ShowDocument(const TFormattedDocument &document)
{
    TContainerDocument *doc = Renew(document.Pictures);
    doc->setHtml(document.Html);
    // A Flash placeholder drawn at the size its element asks for, so its name stays
    // readable.
    QStringList flash;
    for (const TEmbeddedPicture &picture : document.Pictures)
        if (IsFlashMovie(picture))
            flash.append(picture.Name);
    if (flash.isEmpty())
        return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            if (!flash.contains(image.name()))
                continue;
            // A missing dimension falls back on its own: width 200 without a height gives 200 x
            // 240.
            const QSize size(image.width() > 0 ? qRound(image.width()) : 320, image.height() > 0 ? qRound(image.height()) : 240);
            // An added resource is found before loadResource is asked, so it overrides the
            // default-sized placeholder. Resources are kept by name: if one movie appears twice,
            // the last size applies to both.
            doc->addResource(QTextDocument::ImageResource, QUrl(image.name()), FlashPlaceholder(image.name(), size));
        }
    // Forces a new layout, so that the replaced placeholders are picked up.
    doc->markContentsDirty(0, doc->characterCount());
}

void TFormattedTextBrowser::ShowPlainLines(const QString &text) { Renew({})->setPlainText(NormalizedLines(text)); }

void TFormattedTextBrowser::ShowNothing() { Renew({}); }

QVariant TFormattedTextBrowser::loadResource(int type, const QUrl &name)
{
    // Only the document's own pictures; the browser reads no file.
    return document_->resource(type, name);
}

} // namespace quorvina
