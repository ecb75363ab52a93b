#include "foundation/NVFormattedText.h"

#include <QHash>
#include <QStringList>
#include <QtEndian>

namespace quorvina {

// Byte layout of the container (every number little-endian, every text UTF-8 without a
// terminator):
//
//   offset  size  content
//   0       8     signature 51 56 46 44 4F 43 0D 0A ("QVFDOC" CR LF)
//   8       2     uint16 version, 1
//   10      4     uint32 H, the byte count of the HTML
//   14      H     the HTML (a document QTextDocument::setHtml renders)
//   14+H    4     uint32 P, the number of pictures
//   then P times:
//           4     uint32 N, the byte count of the picture's name
//           N     the name, as <img src="..."> in the HTML refers to it
//           4     uint32 S, the byte count of the picture
//           S     the picture file's bytes
//
// Nothing follows the last picture. A reader refuses (nullopt) a wrong signature, a
// newer version, a count beyond the bytes left and bytes after the last picture.

namespace {

const QByteArray kDocumentSignature = QByteArrayLiteral("QVFDOC\r\n");
constexpr std::uint16_t kDocumentVersion = 1;

void PutU32(QByteArray &out, std::uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void PutBytes(QByteArray &out, const QByteArray &bytes)
{
    PutU32(out, std::uint32_t(bytes.size()));
    out.append(bytes);
}

class TDocumentReader {
public:
    explicit TDocumentReader(const QByteArray &bytes) : bytes_(bytes) {}
    qsizetype Left() const { return bytes_.size() - pos_; }
    bool U16(std::uint16_t &v)
    {
        if (Left() < 2)
            return false;
        v = qFromLittleEndian<std::uint16_t>(bytes_.constData() + pos_);
        pos_ += 2;
        return true;
    }
    bool U32(std::uint32_t &v)
    {
        if (Left() < 4)
            return false;
        v = qFromLittleEndian<std::uint32_t>(bytes_.constData() + pos_);
        pos_ += 4;
        return true;
    }
    bool Bytes(QByteArray &v)
    {
        std::uint32_t n = 0;
        if (!U32(n) || qint64(n) > qint64(Left()))
            return false;
        v = bytes_.mid(pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return true;
    }
    void Skip(qsizetype n) { pos_ += n; }

private:
    const QByteArray &bytes_;
    qsizetype pos_ = 0;
};

} // namespace

QByteArray BuildFormattedDocument(const QString &html, const std::vector<TEmbeddedPicture> &pictures)
{
    QByteArray out = kDocumentSignature;
    char version[2];
    qToLittleEndian(kDocumentVersion, version);
    out.append(version, 2);
    PutBytes(out, html.toUtf8());
    PutU32(out, std::uint32_t(pictures.size()));
    for (const TEmbeddedPicture &picture : pictures) {
        PutBytes(out, picture.Name.toUtf8());
        PutBytes(out, picture.Bytes);
    }
    return out;
}

bool IsFormattedDocument(const QByteArray &bytes) { return bytes.startsWith(kDocumentSignature); }

std::optional<TFormattedDocument> ReadFormattedDocument(const QByteArray &bytes)
{
    if (!IsFormattedDocument(bytes))
        return std::nullopt;
    TDocumentReader r(bytes);
    r.Skip(kDocumentSignature.size());
    std::uint16_t version = 0;
    if (!r.U16(version) || version == 0 || version > kDocumentVersion)
        return std::nullopt;
    TFormattedDocument doc;
    QByteArray html;
    std::uint32_t count = 0;
    if (!r.Bytes(html) || !r.U32(count))
        return std::nullopt;
    doc.Html = QString::fromUtf8(html);
    // Every picture takes at least its two counts.
    if (qint64(count) * 8 > qint64(r.Left()))
        return std::nullopt;
    doc.Pictures.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        QByteArray name, picture;
        if (!r.Bytes(name) || !r.Bytes(picture))
            return std::nullopt;
        doc.Pictures.push_back({QString::fromUtf8(name), picture});
    }
    if (r.Left() != 0)
        return std::nullopt;
    return doc;
}

namespace {

QString DecodeEntity(const QString &name)
{
    static const QHash<QString, QChar> named = {
        {QStringLiteral("amp"), QLatin1Char('&')},  {QStringLiteral("lt"), QLatin1Char('<')},
        {QStringLiteral("gt"), QLatin1Char('>')},   {QStringLiteral("quot"), QLatin1Char('"')},
        {QStringLiteral("apos"), QLatin1Char('\'')}, {QStringLiteral("nbsp"), QChar(0x00A0)},
        {QStringLiteral("laquo"), QChar(0x00AB)},   {QStringLiteral("raquo"), QChar(0x00BB)},
        {QStringLiteral("mdash"), QChar(0x2014)},   {QStringLiteral("ndash"), QChar(0x2013)},
        {QStringLiteral("hellip"), QChar(0x2026)},  {QStringLiteral("copy"), QChar(0x00A9)},
    };
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = (name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X')))
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF)
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        return {};
    }
    const auto it = named.constFind(name);
    return it == named.constEnd() ? QString() : QString(*it);
}

bool IsBlockTag(const QString &tag)
{
    static const QStringList blocks = {
        QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("h1"),  QStringLiteral("h2"),
        QStringLiteral("h3"), QStringLiteral("h4"),  QStringLiteral("h5"),  QStringLiteral("h6"),
        QStringLiteral("li"), QStringLiteral("tr"),  QStringLiteral("ul"),  QStringLiteral("ol"),
        QStringLiteral("table"), QStringLiteral("blockquote"), QStringLiteral("pre"), QStringLiteral("hr"),
    };
    return blocks.contains(tag);
}

} // namespace

// Tags are removed; <br> and the ends and starts of block elements become line breaks
// (never two in a row from tags alone, none at the start or end); the contents of head,
// style, script and title are dropped; runs of white space become one space.
QString PlainTextFromHtml(const QString &html)
{
    QStringList lines;
    QString line;
    bool pendingSpace = false;
    auto breakLine = [&](bool force) {
        if (force || !line.isEmpty())
            lines.append(line);
        line.clear();
        pendingSpace = false;
    };
    QString skipUntil; // a closing tag whose element's content is dropped

    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = html[i];
        if (c == QLatin1Char('<')) {
            if (html.mid(i, 4) == QLatin1String("<!--")) {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            const qsizetype end = html.indexOf(QLatin1Char('>'), i + 1);
            if (end < 0)
                break;
            QString tag = html.mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
            const bool closing = tag.startsWith(QLatin1Char('/'));
            if (closing)
                tag.remove(0, 1);
            qsizetype nameEnd = 0;
            while (nameEnd < tag.size() && (tag[nameEnd].isLetterOrNumber()))
                ++nameEnd;
            const QString name = tag.left(nameEnd).toLower();
            if (!skipUntil.isEmpty()) {
                if (closing && name == skipUntil)
                    skipUntil.clear();
                continue;
            }
            if (!closing && (name == QLatin1String("head") || name == QLatin1String("style") || name == QLatin1String("script")
                             || name == QLatin1String("title"))) {
                if (!tag.endsWith(QLatin1Char('/')))
                    skipUntil = name;
                continue;
            }
            if (name == QLatin1String("br"))
                breakLine(true);
            else if (IsBlockTag(name))
                breakLine(false);
            else if (name == QLatin1String("td") || name == QLatin1String("th")) {
                if (closing)
                    pendingSpace = !line.isEmpty();
            }
            continue;
        }
        if (!skipUntil.isEmpty()) {
            ++i;
            continue;
        }
        QString text;
        if (c == QLatin1Char('&')) {
            const qsizetype semi = html.indexOf(QLatin1Char(';'), i + 1);
            if (semi > i && semi - i <= 12) {
                text = DecodeEntity(html.mid(i + 1, semi - i - 1));
                if (!text.isEmpty()) {
                    i = semi + 1;
                } else {
                    text = c;
                    ++i;
                }
            } else {
                text = c;
                ++i;
            }
        } else {
            text = c;
            ++i;
        }
        for (const QChar ch : text) {
            if (ch.isSpace() && ch != QChar(0x00A0)) {
                pendingSpace = !line.isEmpty();
                continue;
            }
            if (pendingSpace)
                line += QLatin1Char(' ');
            pendingSpace = false;
            line += ch == QChar(0x00A0) ? QLatin1Char(' ') : ch;
        }
    }
    breakLine(false);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace quorvina
