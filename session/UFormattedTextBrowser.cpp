#include "session/UFormattedTextBrowser.h"

#include "session/UTextViewPresenters.h"

#include <QPainter>
#include <QUrl>

namespace quorvina {

namespace {

QString ResourceKey(const QUrl &name) { return name.toString(QUrl::FullyDecoded); }

QString NormalizedLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

QImage FlashPlaceholder(const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xE4, 0xE4, 0xE4));
    QPainter p(&image);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(0x40, 0x40, 0x40));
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
        return QImage();
    }
    refused_.append(ResourceKey(name));
    return QByteArray();
}

// ---------------------------------------------------------------------------------------

TFormattedTextBrowser::TFormattedTextBrowser(QWidget *parent) : QTextBrowser(parent), document_(nullptr)
{
    setReadOnly(true);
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
    document_ = fresh;
    setDocument(fresh);
    delete old;
    return fresh;
}

void TFormattedTextBrowser::ShowDocument(const TFormattedDocument &document)
{
    Renew(document.Pictures)->setHtml(document.Html);
}

void TFormattedTextBrowser::ShowPlainLines(const QString &text) { Renew({})->setPlainText(NormalizedLines(text)); }

void TFormattedTextBrowser::ShowNothing() { Renew({}); }

QVariant TFormattedTextBrowser::loadResource(int type, const QUrl &name)
{
    // Only the document's own pictures; the browser reads no file.
    return document_->resource(type, name);
}

} // namespace quorvina
