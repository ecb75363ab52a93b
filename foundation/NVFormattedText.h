#pragma once
// The formatted document of a type 2 text: the agent's own container of UTF-8 HTML (which
// QTextDocument renders) and the pictures the HTML refers to by name (<img src="name">),
// with the plain form of such HTML. The byte layout is described in NVFormattedText.cpp
// beside its reader and writer.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quorvina {

struct TEmbeddedPicture {
    QString Name;     // the name the HTML refers to
    QByteArray Bytes; // the picture file's bytes (PNG, JPEG, ...)

    friend bool operator==(const TEmbeddedPicture &, const TEmbeddedPicture &) = default;
};

struct TFormattedDocument {
    QString Html;
    std::vector<TEmbeddedPicture> Pictures;

    friend bool operator==(const TFormattedDocument &, const TFormattedDocument &) = default;
};

// The container bytes of a document.
QByteArray BuildFormattedDocument(const QString &html, const std::vector<TEmbeddedPicture> &pictures);
// True when the bytes begin with the container's signature.
bool IsFormattedDocument(const QByteArray &bytes);
// The document of container bytes; nullopt for a foreign or damaged blob.
std::optional<TFormattedDocument> ReadFormattedDocument(const QByteArray &bytes);
// The plain form of HTML: tags removed, block ends and <br> as line breaks (CR LF),
// entities decoded, runs of white space inside a paragraph folded.
QString PlainTextFromHtml(const QString &html);

} // namespace quorvina
