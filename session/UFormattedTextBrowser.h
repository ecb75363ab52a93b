#pragma once
// The read-only browser of formatted texts. Its document takes pictures only from the
// text's own container: an <img> (or a style) naming a local file, an http address or
// anything else outside the container loads nothing, and the browser follows no link;
// a click is handed to the owner (linkClicked), which opens it through the opening rule.
//
// A Flash movie in the container shows as a placeholder picture with its name, sized by
// the <img> element like a picture.

#include "foundation/NVFormattedText.h"

#include <QHash>
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>

namespace quorvina {

// A document whose resources are the given pictures and nothing else.
class TContainerDocument final : public QTextDocument {
    Q_OBJECT
public:
    explicit TContainerDocument(QObject *parent = nullptr);
    // The pictures the next HTML may name (earlier ones are forgotten).
    void SetPictures(const std::vector<TEmbeddedPicture> &pictures);
    // The names asked for that the container did not hold, in order (for tests and logs).
    const QStringList &RefusedNames() const { return refused_; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QHash<QString, QImage> images_;
    QStringList refused_;
};

class TFormattedTextBrowser final : public QTextBrowser {
    Q_OBJECT
public:
    explicit TFormattedTextBrowser(QWidget *parent = nullptr);

    TContainerDocument *ContainerDocument() const { return document_; }
    void ShowDocument(const TFormattedDocument &document);
    // The text's lines as plain text (CR LF, CR and LF all break the line).
    void ShowPlainLines(const QString &text);
    void ShowNothing();

signals:
    void linkClicked(const QUrl &url);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    TContainerDocument *Renew(const std::vector<TEmbeddedPicture> &pictures);
    TContainerDocument *document_;
};

// A name as the text wrote it: a relative name decoded ("my%20map.png" is the file
// "my map.png"), any other address as it stands.
QString LinkText(const QUrl &url);

// The picture standing in for a Flash movie: its name on a grey field.
QImage FlashPlaceholder(const QString &name, const QSize &size = QSize(320, 240));

} // namespace quorvina
