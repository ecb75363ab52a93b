#include "foundation/NVPath.h"

#include <QDir>
#include <QFileInfo>

namespace quorvina {
namespace {

qsizetype LastSeparator(const QString &name)
{
    return std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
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

} // namespace quorvina
