/*
 * Opens a compiled help file through chmlib and turns its tables into Qt values. Open drives the
 * work in a fixed order: the "#SYSTEM" records first, because they name the contents and the
 * index, then a search by suffix where those names are absent or lead nowhere, then both site maps
 * and the context map. What is parsed stays in the object, while Contains, Read, ReadText and
 * Names go back to the open handle on each call. Topic names pass through NormalizeTopic, which
 * refuses internal objects; the internal tables are fetched by RetrieveRaw under their literal
 * names.
 */
#include "shell/UChmFile.h"

#include "foundation/NVCodec.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <chm_lib.h>

#include <algorithm>

namespace quorvina {

namespace {

// Limits for the internal tables. RetrieveRaw refuses a larger object instead of cutting it, so a
// table over its limit is treated as missing.
constexpr qint64 kMaxSystemBytes = 1024 * 1024;
constexpr qint64 kMaxContextBytes = 8 * 1024 * 1024;
// A longer name is cut at this length, not refused.
constexpr int kMaxNameBytes = 4096;

std::optional<QString> Utf8Strict(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call. hasError tells the outcome only after decode has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A short text of the file's tables: UTF-8 when valid, else Windows-1251.
QString DecodeName(const QByteArray &bytes)
{
    // UTF-8 has to be tried first, as it is the strict decoder that can reject the bytes and so
    // lead on to the fallback.
    if (auto text = Utf8Strict(bytes))
        return *text;
    return FromCp1251(bytes);
}

// Does no bounds check: the caller makes sure that at + 4 lies within the data. The bytes 01 02 00
// 00 give 0x201, that is 513, whatever the byte order or alignment of the machine.
std::uint32_t LittleEndian32(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    // Each byte is widened before its shift, since a byte of 0x80 or more moved by 24 bits would
    // not fit a signed int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The caller guarantees at + 2 bytes. The bytes 34 12 give 0x1234.
std::uint16_t LittleEndian16(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return std::uint16_t(p[0] | p[1] << 8);
}

// The zero-ended text at the offset (bounded by the data and kMaxNameBytes).
QByteArray ZeroEnded(const QByteArray &data, qsizetype at)
{
    // The offsets of the context map come from the file unchecked; one past the data ends here as
    // an empty name.
    if (at < 0 || at >= data.size())
        return {};
    qsizetype end = data.indexOf('\0', at);
    if (end < 0)
        end = data.size();
    return data.mid(at, std::min<qsizetype>(end - at, kMaxNameBytes));
}

// Gives the whole object or nothing. The name is used as it stands, so it must already begin with
// "/", and internal names such as "/#SYSTEM" work. An empty object gives an empty array, which
// differs from nullopt.
std::optional<QByteArray> RetrieveRaw(chmFile *handle, const QString &name, qint64 limit)
{
    if (!handle)
        return std::nullopt;
    const QByteArray path = name.toUtf8();
    // Counts UTF-8 bytes, not characters: a Cyrillic letter takes two.
    if (path.size() >= CHM_MAX_PATHLEN)
        return std::nullopt;
    chmUnitInfo unit{};
    if (chm_resolve_object(handle, path.constData(), &unit) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // The length is the file's own claim, so it is checked before any memory is reserved for it.
    if (unit.length > static_cast<LONGUINT64>(limit))
        return std::nullopt;
    QByteArray bytes(qsizetype(unit.length), Qt::Uninitialized);
    if (unit.length == 0)
        return bytes;
    const LONGINT64 got =
        chm_retrieve_object(handle, &unit, reinterpret_cast<unsigned char *>(bytes.data()), 0, LONGINT64(unit.length));
    // The buffer was not initialised, so after a short read its tail would hold arbitrary memory;
    // such a result is dropped whole.
    if (got != LONGINT64(unit.length))
        return std::nullopt;
    return bytes;
}

// Called by chmlib for each entry, with the list of Names as its context. The entry that brings
// the list to 100000 is still kept, then the enumeration ends as a success.
int EnumerateName(chmFile *, chmUnitInfo *unit, void *context)
{
    auto *names = static_cast<QStringList *>(context);
    names->append(DecodeName(QByteArray(unit->path)));
    return names->size() < 100000 ? CHM_ENUMERATOR_CONTINUE : CHM_ENUMERATOR_SUCCESS;
}

// Takes the first match in the order of the list. Internal objects normalise to "" and are passed
// over even when the suffix fits.
QString FirstWithSuffix(const QStringList &names, const QString &suffix)
{
    for (const QString &name : names)
        if (name.endsWith(suffix, Qt::CaseInsensitive) && !TChmFile::NormalizeTopic(name).isEmpty())
            return TChmFile::NormalizeTopic(name);
    return {};
}

// ---- site maps

QString DecodeEntities(const QString &text)
{
    // Decodes in a single pass: "&amp;lt;" becomes "&lt;" and not "<", because the replacement is
    // never scanned again.
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            out.append(c);
            continue;
        }
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i + 1);
        // A name may have up to nine characters, enough for "#x10FFFF". Beyond that the "&" is
        // taken as plain text, so a bare "&" does not reach for a distant semicolon.
        if (semi < 0 || semi - i > 10) {
            out.append(c);
            continue;
        }
        const QString name = text.mid(i + 1, semi - i - 1);
        QString replacement;
        if (name == QLatin1String("amp"))
            replacement = QStringLiteral("&");
        else if (name == QLatin1String("lt"))
            replacement = QStringLiteral("<");
        else if (name == QLatin1String("gt"))
            replacement = QStringLiteral(">");
        else if (name == QLatin1String("quot"))
            replacement = QStringLiteral("\"");
        else if (name == QLatin1String("apos"))
            replacement = QStringLiteral("'");
        else if (name == QLatin1String("nbsp"))
            replacement = QString(QChar(0xA0));
        else if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                       : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates, values above the Unicode range and malformed numbers leave the
            // replacement null. "&#1040;" passes and gives U+0410.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t ch = code;
                replacement = QString::fromUcs4(&ch, 1);
            }
        }
        // For an unknown entity just the "&" is copied here; its remaining characters follow as
        // plain text in the next passes.
        if (replacement.isNull()) {
            out.append(c);
            continue;
        }
        out.append(replacement);
        // The loop's own increment then steps over the semicolon.
        i = semi;
    }
    return out;
}

// An end tag has no attributes; attribute values are stored with their entities decoded.
struct TTag {
    QString Name; // lower case; "/ul" for an end tag
    QHash<QString, QString> Attributes; // names in lower case
};

// The attributes of a tag's text after its name.
QHash<QString, QString> ParseAttributes(QStringView text)
{
    // Accepts name="value", name='value', name=value and a bare name, which gets an empty value.
    QHash<QString, QString> attributes;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == QLatin1Char('/')))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('=') && text[i] != QLatin1Char('/'))
            ++i;
        const QString name = text.mid(nameStart, i - nameStart).toString().toLower();
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && text[i].isSpace())
                ++i;
            if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
                const QChar quote = text[i++];
                const qsizetype valueStart = i;
                while (i < n && text[i] != quote)
                    ++i;
                value = text.mid(valueStart, i - valueStart).toString();
                // Steps over the closing quote. Without one the value has taken the rest of the
                // tag.
                if (i < n)
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && !text[i].isSpace())
                    ++i;
                value = text.mid(valueStart, i - valueStart).toString();
            }
        }
        // The first of repeated attributes wins. A stray "=" yields an empty name and is not
        // stored.
        if (!name.isEmpty() && !attributes.contains(name))
            attributes.insert(name, DecodeEntities(value));
        if (i == nameStart)
            ++i;
    }
    return attributes;
}

// The tags of a text, in order; text between them and comments are skipped.
std::vector<TTag> Tags(const QString &text)
{
    std::vector<TTag> tags;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), i);
        if (open < 0)
            break;
        // Tags inside a comment must not become entries. A comment that is never closed hides the
        // rest of the text.
        if (text.mid(open, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), open + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        // The end of the tag, quotes respected.
        qsizetype j = open + 1;
        // Null means outside quotes. Inside them a ">" is part of the value, as in value="a > b",
        // and does not end the tag.
        QChar quote;
        while (j < n) {
            const QChar c = text.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
            ++j;
        }
        // For a tag without its ">" j equals n: the body is then the rest of the text, and the
        // next position lies past the end, which stops the loop.
        const QStringView body = QStringView(text).mid(open + 1, j - open - 1);
        i = j + 1;
        qsizetype k = 0;
        while (k < body.size() && body[k].isSpace())
            ++k;
        const bool end = k < body.size() && body[k] == QLatin1Char('/');
        if (end)
            ++k;
        const qsizetype nameStart = k;
        while (k < body.size() && (body[k].isLetterOrNumber() || body[k] == QLatin1Char('!')))
            ++k;
        if (k == nameStart)
            continue;
        TTag tag;
        tag.Name = (end ? QStringLiteral("/") : QString()) + body.mid(nameStart, k - nameStart).toString().toLower();
        if (!end)
            tag.Attributes = ParseAttributes(body.mid(k));
        tags.push_back(std::move(tag));
    }
    return tags;
}

} // namespace

// ---------------------------------------------------------------------------------------

QString DecodeHelpText(const QByteArray &input)
{
    QByteArray bytes = input;
    // The mark is dropped but does not settle the charset: a Windows-1251 name in the page still
    // decides.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_\\-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Latin-1 turns each byte into one character, so the ASCII markup can be searched before the
    // charset is known. A charset named beyond the first 4096 bytes is not seen.
    const QString head = QString::fromLatin1(bytes.left(4096));
    const QRegularExpressionMatch m = charset.match(head);
    if (m.hasMatch()) {
        const QString name = m.captured(1).toLower();
        // A page that declares UTF-8 is decoded leniently: invalid bytes become replacement
        // characters and do not lead to Windows-1251.
        if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
            return QString::fromUtf8(bytes);
        if (name == QLatin1String("windows-1251") || name == QLatin1String("cp1251") || name == QLatin1String("x-cp1251"))
            return FromCp1251(bytes);
    }
    // Pages with no charset, or with one not handled above such as "iso-8859-1", are judged by
    // their bytes.
    if (auto text = Utf8Strict(bytes))
        return *text;
    return FromCp1251(bytes);
}

// Walks the tags once, with a stack of the lists now open. For a list holding A, an inner list
// with B, then C, A goes to the root, B to A's children and, after "/ul", C to the root again.
std::vector<THelpNode> ParseSitemap(const QString &text)
{
    std::vector<THelpNode> root;
    // Pointers into the tree being built. Entries are appended to the last list alone; that may
    // move its nodes, but no list below them is on the stack then, so the pointers stay valid.
    std::vector<std::vector<THelpNode> *> levels;
    std::optional<THelpNode> entry;
    bool sawList = false;
    for (const TTag &tag : Tags(text)) {
        if (tag.Name == QLatin1String("ul")) {
            if (!sawList) {
                sawList = true;
                levels.push_back(&root);
                continue;
            }
            std::vector<THelpNode> *current = levels.empty() ? &root : levels.back();
            // A list with no entry before it, or one too deep, shares the current level. It is
            // pushed all the same, so that its "/ul" removes it and not its parent.
            if (current->empty() || int(levels.size()) >= TChmFile::MaxSitemapDepth)
                levels.push_back(current);
            else
                levels.push_back(&current->back().Children);
        } else if (tag.Name == QLatin1String("/ul")) {
            // The root level is never popped, so surplus end tags do no harm.
            if (levels.size() > 1)
                levels.pop_back();
        } else if (tag.Name == QLatin1String("object")) {
            if (tag.Attributes.value(QStringLiteral("type")).compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0)
                entry = THelpNode();
        } else if (tag.Name == QLatin1String("param")) {
            if (!entry)
                continue;
            const QString name = tag.Attributes.value(QStringLiteral("name"));
            const QString value = tag.Attributes.value(QStringLiteral("value"));
            if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
                // The first Name is the entry's own; in an index, later ones title its topics and
                // are passed over.
                if (entry->Name.isEmpty())
                    entry->Name = value.trimmed();
            } else if (name.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0) {
                if (!value.trimmed().isEmpty())
                    entry->Locals.append(value.trimmed());
            }
        } else if (tag.Name == QLatin1String("/object")) {
            if (!entry)
                continue;
            std::vector<THelpNode> *current = levels.empty() ? &root : levels.back();
            // An entry without a name is dropped together with its topics, and a list after it
            // then hangs below the previous entry.
            if (!entry->Name.isEmpty())
                current->push_back(std::move(*entry));
            entry.reset();
        }
    }
    return root;
}

// ---------------------------------------------------------------------------------------

TChmFile::~TChmFile()
{
    if (handle_)
        chm_close(handle_);
}

// Fails only when chmlib cannot open the file. Missing or oversized tables just leave their parts
// empty.
std::unique_ptr<TChmFile> TChmFile::Open(const QString &path, QString *error)
{
    const QByteArray local = QFile::encodeName(path);
    chmFile *handle = chm_open(local.constData());
    if (!handle) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл справочной системы %1").arg(path);
        return nullptr;
    }
    // The constructor is private, hence the plain new. Once handle_ is set, the destructor closes
    // the file on every way out.
    std::unique_ptr<TChmFile> file(new TChmFile);
    file->path_ = path;
    file->handle_ = handle;
    file->ReadSystem();
    const QStringList names = file->Names();
    // A name from "#SYSTEM" counts only if the object exists; otherwise the first file with the
    // suffix replaces it.
    if (file->contentsFile_.isEmpty() || !file->Contains(file->contentsFile_))
        file->contentsFile_ = FirstWithSuffix(names, QStringLiteral(".hhc"));
    if (file->indexFile_.isEmpty() || !file->Contains(file->indexFile_))
        file->indexFile_ = FirstWithSuffix(names, QStringLiteral(".hhk"));
    if (!file->contentsFile_.isEmpty())
        if (auto text = file->ReadText(file->contentsFile_))
            file->contents_ = ParseSitemap(*text);
    if (!file->indexFile_.isEmpty())
        if (auto text = file->ReadText(file->indexFile_))
            file->index_ = ParseSitemap(*text);
    file->ReadContextMap();
    return file;
}

// "sub\..\..\intro.htm" gives "/intro.htm": the first ".." removes "sub", the second finds nothing
// to remove and is ignored.
QString TChmFile::NormalizeTopic(const QString &topic)
{
    QString name = topic;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList kept;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    if (kept.isEmpty())
        return {};
    // Only the start of the first part is tested, so the "#part" in "page.htm#part" is neither
    // refused nor cut off.
    const QChar first = kept.front().at(0);
    if (first == QLatin1Char(':') || first == QLatin1Char('#') || first == QLatin1Char('$'))
        return {};
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

// Looks up the directory without reading data, so an object too large for Read is still reported
// as present.
bool TChmFile::Contains(const QString &topic) const
{
    const QString name = NormalizeTopic(topic);
    if (name.isEmpty() || !handle_)
        return false;
    const QByteArray path = name.toUtf8();
    if (path.size() >= CHM_MAX_PATHLEN)
        return false;
    chmUnitInfo unit{};
    return chm_resolve_object(handle_, path.constData(), &unit) == CHM_RESOLVE_SUCCESS && !name.endsWith(QLatin1Char('/'));
}

std::optional<QByteArray> TChmFile::Read(const QString &topic) const
{
    const QString name = NormalizeTopic(topic);
    if (name.isEmpty())
        return std::nullopt;
    return RetrieveRaw(handle_, name, MaxObjectBytes);
}

std::optional<QString> TChmFile::ReadText(const QString &topic) const
{
    const auto bytes = Read(topic);
    if (!bytes)
        return std::nullopt;
    return DecodeHelpText(*bytes);
}

QStringList TChmFile::Names() const
{
    QStringList names;
    // Internal objects are listed too, and names come as stored, not normalised.
    if (handle_)
        chm_enumerate(handle_, CHM_ENUMERATE_ALL, EnumerateName, &names);
    return names;
}

QString TChmFile::TopicOfContext(std::uint32_t context) const { return contexts_.value(context); }

void TChmFile::ReadSystem()
{
    const auto system = RetrieveRaw(handle_, QStringLiteral("/#SYSTEM"), kMaxSystemBytes);
    if (!system || system->size() < 4)
        return;
    // The records follow a 4-byte header: a 2-byte code, a 2-byte length, then the data. With a
    // length of 10 at offset 4, the data starts at 8 and the next record at 18.
    qsizetype at = 4;
    while (at + 4 <= system->size()) {
        const std::uint16_t code = LittleEndian16(*system, at);
        const std::uint16_t length = LittleEndian16(*system, at + 2);
        at += 4;
        // A record running past the end stops the reading; what earlier records set is kept.
        if (at + length > system->size())
            break;
        const QString text = DecodeName(ZeroEnded(system->mid(at, length), 0));
        switch (code) {
        case 0:
            contentsFile_ = NormalizeTopic(text);
            break;
        case 1:
            indexFile_ = NormalizeTopic(text);
            break;
        case 2:
            defaultTopic_ = NormalizeTopic(text);
            break;
        case 3:
            title_ = text.trimmed();
            break;
        default:
            break;
        }
        // Unknown codes are stepped over by their length as well, which keeps the next record
        // aligned.
        at += length;
    }
}

void TChmFile::ReadContextMap()
{
    const auto ivb = RetrieveRaw(handle_, QStringLiteral("/#IVB"), kMaxContextBytes);
    const auto strings = RetrieveRaw(handle_, QStringLiteral("/#STRINGS"), kMaxContextBytes);
    if (!ivb || !strings || ivb->size() < 4)
        return;
    // The table states the size of its entries, but the real size bounds it. With 20 bytes and 16
    // declared, entries are read at 4 and 12; an incomplete last entry is left out.
    const qsizetype declared = qsizetype(LittleEndian32(*ivb, 0));
    const qsizetype end = std::min<qsizetype>(ivb->size(), 4 + declared);
    for (qsizetype at = 4; at + 8 <= end; at += 8) {
        const std::uint32_t context = LittleEndian32(*ivb, at);
        const std::uint32_t offset = LittleEndian32(*ivb, at + 4);
        const QString topic = NormalizeTopic(DecodeName(ZeroEnded(*strings, qsizetype(offset))));
        // The first topic of a repeated context number stays. Offsets outside the strings and
        // internal names give "" and are skipped.
        if (!topic.isEmpty() && !contexts_.contains(context))
            contexts_.insert(context, topic);
    }
}

} // namespace quorvina
