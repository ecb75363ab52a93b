#pragma once
// A compiled HTML help file (".chm") read through chmlib, and the parts of it the help
// viewer shows: the contents (".hhc") and the index (".hhk"), both site maps of nested
// lists of named topics, and the context map (context number -> topic) of "#IVB" and
// "#STRINGS". The file names of the contents, the index, the default topic and the title
// come from "#SYSTEM"; without them the first ".hhc" and ".hhk" of the file serve.
//
// Topic names are the file's own paths ("intro.htm", "/sub/page.htm", letter case
// ignored as the format does); "." and ".." are resolved inside the file and never lead
// out of it. The texts of the file are its maker's: a charset named in a page's meta tag
// (UTF-8 or Windows-1251), else UTF-8 when the bytes are valid UTF-8, else Windows-1251.
// Every size read from the file is bounded.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct chmFile;

namespace quorvina {

// One entry of a site map: a name, the topics it leads to (an index keyword may name
// several; the contents one), and the entries below it.
struct THelpNode {
    QString Name;
    QStringList Locals;
    std::vector<THelpNode> Children;
    QString Local() const { return Locals.isEmpty() ? QString() : Locals.front(); }
};

class TChmFile {
public:
    ~TChmFile();
    TChmFile(const TChmFile &) = delete;
    TChmFile &operator=(const TChmFile &) = delete;

    // The file, or nullptr (with the reason in *error) when it cannot be read as one.
    static std::unique_ptr<TChmFile> Open(const QString &path, QString *error = nullptr);

    // The largest object read from a file, and the deepest site map.
    static constexpr qint64 MaxObjectBytes = 32 * 1024 * 1024;
    static constexpr int MaxSitemapDepth = 64;

    const QString &Path() const { return path_; }

    // The topic name in the file's form ("/sub/page.htm"): separators "/", "." and ".."
    // resolved inside the file; "" for a name that names nothing there (empty, or an
    // internal object: "::", "#", "$").
    static QString NormalizeTopic(const QString &topic);
    bool Contains(const QString &topic) const;
    // The object's bytes; nothing when it is missing or too large.
    std::optional<QByteArray> Read(const QString &topic) const;
    // A topic's text decoded by its charset (see the top of this file).
    std::optional<QString> ReadText(const QString &topic) const;
    // Every name the file's directory holds, in its order.
    QStringList Names() const;

    QString ContentsFile() const { return contentsFile_; }
    QString IndexFile() const { return indexFile_; }
    QString DefaultTopic() const { return defaultTopic_; }
    QString Title() const { return title_; }

    // The contents and the index (empty when the file has none).
    const std::vector<THelpNode> &Contents() const { return contents_; }
    const std::vector<THelpNode> &Index() const { return index_; }
    // The topic of a context number ("" when the map has none).
    QString TopicOfContext(std::uint32_t context) const;
    const QHash<std::uint32_t, QString> &ContextMap() const { return contexts_; }

private:
    TChmFile() = default;
    void ReadSystem();
    void ReadContextMap();

    QString path_;
    chmFile *handle_ = nullptr;
    QString contentsFile_;
    QString indexFile_;
    QString defaultTopic_;
    QString title_;
    std::vector<THelpNode> contents_;
    std::vector<THelpNode> index_;
    QHash<std::uint32_t, QString> contexts_;
};

// A help text by its charset: the meta charset when it names UTF-8 or Windows-1251, else
// UTF-8 when valid, else Windows-1251.
QString DecodeHelpText(const QByteArray &bytes);
// The entries of a site map text (".hhc" or ".hhk"): each <OBJECT type="text/sitemap">
// with its "Name" and "Local" parameters, nested by <UL> lists (no deeper than
// TChmFile::MaxSitemapDepth; deeper entries join the deepest level).
std::vector<THelpNode> ParseSitemap(const QString &text);

} // namespace quorvina
