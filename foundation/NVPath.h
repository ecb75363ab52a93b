#pragma once
// Path rules for names as the agent's files store them.
//
// Stored names may carry backslashes (they were written on another system); both "\"
// and "/" separate folders. LocalPath turns such a name into a path of this system.

#include <QString>

namespace quorvina {

// The name after the last "\" or "/".
QString BareName(const QString &name);
// True when the name has a folder part (it differs from its bare name).
bool HasFolderPart(const QString &name);
// The folder part without its trailing separator ("" for a bare name).
QString FolderPart(const QString &name);
// The name with the extension of its bare name replaced by ext (ext includes the dot);
// a bare name without a dot gets ext appended.
QString ChangeFileExt(const QString &name, const QString &ext);
// "\" becomes "/"; when that path does not exist, each component is matched without
// regard to letter case against what the folder holds (the first match wins).
QString LocalPath(const QString &stored);

// The absolute path (a relative one is taken from the current folder) with ".", ".." and
// every symbolic link resolved, as the system would walk it: a link is followed where it
// stands, so a ".." after it leaves the link's target, not the link's folder. Components
// that do not exist are taken as written. Empty for an empty path or a chain of more than
// 40 links (a loop).
QString CanonicalPath(const QString &path);
// True when path lies strictly inside folder; both are canonical paths.
bool PathIsInside(const QString &path, const QString &folder);

} // namespace quorvina
