/*
 * Splits stored names by text alone, and resolves paths against the disk in two separate ways.
 * LocalPath repairs separators and letter case component by component but leaves links alone,
 * while CanonicalPath follows links and leaves letter case alone. PathIsInside only compares text,
 * so its answer depends on both arguments having gone through CanonicalPath first.
 */
#include "foundation/NVPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvina {
namespace {

qsizetype LastSeparator(const QString &name)
{
    // lastIndexOf gives -1 for an absent character, so the result is -1 only when neither
    // separator occurs; BareName then takes mid(0), the whole name.
    return std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
}

constexpr int kMaxLinks = 40; // as the system's own limit on links in one path

// The target of a symbolic link as it is written in the link; false when path is no link.
bool ReadLink(const QString &path, QString *target)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    // One byte more than the reported length, because readlink cuts a long target silently: only a
    // count below the buffer size proves that the target is complete. Some file systems report a
    // size of 0, hence the fallback.
    QByteArray buffer(st.st_size > 0 ? qsizetype(st.st_size) + 1 : 4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return false;
        if (n < buffer.size()) {
            buffer.truncate(n);
            break;
        }
        buffer.resize(buffer.size() * 2); // the link grew meanwhile
    }
    *target = QFile::decodeName(buffer);
    return true;
}

QString ParentOf(const QString &canonical)
{
    const qsizetype sep = canonical.lastIndexOf(QLatin1Char('/'));
    // The parent of "/a" and of "/" itself is "/", so ".." cannot climb above the root.
    return sep <= 0 ? QStringLiteral("/") : canonical.left(sep);
}

QString Child(const QString &canonical, const QString &name)
{
    return canonical.endsWith(QLatin1Char('/')) ? canonical + name : canonical + QLatin1Char('/') + name;
}

} // namespace

QString BareName(const QString &name) { return name.mid(LastSeparator(name) + 1); }

bool HasFolderPart(const QString &name) { return LastSeparator(name) >= 0; }

QString FolderPart(const QString &name)
{
    const qsizetype sep = LastSeparator(name);
    return sep < 0 ? QString() : name.left(sep);
}

QString ChangeFileExt(const QString &name, const QString &ext)
{
    const qsizetype sep = LastSeparator(name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last separator. In "a.b/c" the dot is at 1 and the separator at
    // 3, so ".txt" is appended, giving "a.b/c.txt".
    if (dot > sep)
        return name.left(dot) + ext;
    return name + ext;
}

QString LocalPath(const QString &stored)
{
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;

    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        const QString exact = current.isEmpty() ? part
                              : current.endsWith(QLatin1Char('/')) ? current + part
                                                                   : current + QLatin1Char('/') + part;
        if (!QFileInfo::exists(exact) && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
            const QStringList entries =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            QString found;
            for (const QString &entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    found = entry;
                    break;
                }
            // If the disk holds "data" without a "New" folder, "Data/New/x.txt" becomes
            // "data/New/x.txt": the matched part takes its spelling from the disk.
            if (found.isEmpty()) // nothing matches: keep the rest as given
                return exact + (i + 1 < parts.size() ? QLatin1Char('/') + parts.mid(i + 1).join(QLatin1Char('/')) : QString());
            current = current.isEmpty() ? found
                      : current.endsWith(QLatin1Char('/')) ? current + found
                                                           : current + QLatin1Char('/') + found;
        } else {
            current = exact;
        }
    }
    return current;
}

QString CanonicalPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString absolute = QDir::isAbsolutePath(path) ? path : Child(QDir::currentPath(), path);
    QStringList pending = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    int links = 0;
    // Here current holds no unresolved link, which is why ".." can simply cut its last component.
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            current = ParentOf(current);
            continue;
        }
        const QString next = Child(current, part);
        QString target;
        if (ReadLink(next, &target)) {
            // The count covers the whole walk, including links met inside other links' targets, so
            // a loop ends here.
            if (++links > kMaxLinks || target.isEmpty())
                return {};
            // The target's components replace the link's; an absolute target starts over.
            pending = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            // A relative target continues from current, which is still the folder holding the link
            // because next was not stored in it.
            if (target.startsWith(QLatin1Char('/')))
                current = QStringLiteral("/");
            continue;
        }
        current = next;
    }
    return current;
}

bool PathIsInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // The closing slash keeps "/data2/x" from counting as inside "/data"; the size test below
    // excludes the folder itself.
    const QString head = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.size() > head.size() && path.startsWith(head);
}

} // namespace quorvina
