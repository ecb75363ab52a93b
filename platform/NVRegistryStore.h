#pragma once
// The registry's file store: the tree of keys and typed values, its JSON file, and the
// write transaction that changes the file. TRegistry (NVRegistry.h) sits on top of it,
// with the process-wide cache of parsed trees; nothing else uses this header.
//
// THE FILE (UTF-8 JSON):
//
//   {
//     "format": 1,
//     "keys": {
//       "SOFTWARE": {
//         "keys":   { "Norvane": { ... } },
//         "values": {
//           "FontName": { "type": "string",  "data": "Tahoma" },
//           "FontSize": { "type": "integer", "data": 10 },
//           "Ratio":    { "type": "binary",  "data": "AAAAAAAA8D8=" }
//         }
//       }
//     },
//     "values": { ... }
//   }
//
// The top object is the root key plus "format" (always 1). Every key object has the
// optional members "keys" (its sub-keys by name) and "values" (its values by name), and
// nothing else. A value is {"type", "data"}: "string" with a JSON string, "integer" with a
// whole JSON number in the 32-bit signed range, "binary" with Base64 text (padded,
// standard alphabet). A real (WriteFloat) is a binary value of 8 bytes holding the
// little-endian IEEE-754 double. Names are kept as they were first spelled; two names of
// one object that differ only in letter case make the file damaged. The file is written
// indented; member order in the file carries no meaning. An empty (0-byte) file is an
// empty store.
//
// A file that does not follow this layout in every detail (not JSON, another format
// number, an unknown member, a value of a bad type) is damaged: LoadStore reports it so
// (readers then see an empty store), and ModifyStore raises ERegistryException and leaves
// the file as it is, so a hand-edited or foreign file is never replaced by a store that
// silently lost its contents.

#include "platform/NVRegistry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace quorvina::regstore {

// ---- The tree

struct TValue {
    QString Name;
    TRegDataType Type = TRegDataType::Unknown;
    QString Text;
    std::int32_t Integer = 0;
    QByteArray Bytes;

    bool SameData(const TValue &other) const;
};

// Key and value names are one name when they differ only in letter case.
bool SameName(const QString &a, const QString &b);

struct TKeyNode {
    QString Name;
    std::vector<std::unique_ptr<TKeyNode>> Keys;
    std::vector<TValue> Values;

    TKeyNode *FindKey(const QString &name) const;
    const TValue *FindValue(const QString &name) const;
    TValue *FindValue(const QString &name);
};

// "\A\B" and "A\B\" both give {"A", "B"}.
QStringList SplitKeyPath(const QString &key);
QString JoinKeyPath(const QStringList &parts);

// The node at the path, or null; *spelled receives the names as the store spells them.
const TKeyNode *WalkKeys(const TKeyNode &root, const QStringList &parts, QStringList *spelled = nullptr);
TKeyNode *WalkKeys(TKeyNode &root, const QStringList &parts);
// The node at the path, made when missing; *created tells whether any key was added.
TKeyNode &MakeKeys(TKeyNode &root, const QStringList &parts, QStringList *spelled, bool *created);

// ---- The file

QByteArray SerializeStore(const TKeyNode &root);

// What identifies one version of the file: a rename, a rewrite or a touch changes it.
struct TFileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;

    bool operator==(const TFileStamp &) const = default;
};
TFileStamp StampOf(const struct stat &st);

enum class TStoreState {
    Absent,    // no file: an empty store
    Ok,        // parsed
    Damaged,   // not in the layout: reads see an empty store, writes refuse
    Unreadable // cannot be opened or read: as damaged
};

struct TLoadedStore {
    TStoreState State = TStoreState::Absent;
    TFileStamp Stamp;
    std::unique_ptr<TKeyNode> Root = std::make_unique<TKeyNode>();
    QString Problem; // the reason, for Damaged and Unreadable
};

// Reads and parses the file; the stamp is taken from the opened file itself, so it
// always belongs to the bytes that were parsed. Never creates anything.
TLoadedStore LoadStore(const QString &path);

// ---- Writing

// One change of a transaction: it edits the freshly read tree and tells whether it
// changed anything. It may raise; the file is then left as it was.
using TStoreChange = std::function<bool(TKeyNode &)>;

struct TStoreCommit {
    bool Written = false;                // false when no change changed anything
    std::shared_ptr<const TKeyNode> Root; // the tree the file now holds; null for a missing file
    TFileStamp Stamp;                     // the stamp of that file, taken under the lock
};

// One write transaction on the store file: a process-wide mutex, then the lock file
// path + ".lock" shared between processes (see TakeFileLock), then the file is read again
// from disk, every change is applied in order to that one tree, and, when any of them
// changed it, the whole file is written through QSaveFile (a temporary file renamed over
// the old one). So concurrent writers keep each other's values, a batch of changes lands
// whole or not at all, and a writer killed at any moment leaves either the previous file
// or the new one. The folder is made (mode 0700) when missing.
//
// The test points "registry-before-replace" (the new file written, not yet renamed) and
// "registry-after-replace" (renamed, the lock still held) mark the replace.
//
// Raises ERegistryException when the folder or the lock cannot be made, the file is
// damaged or unreadable, or the new file cannot be written.
TStoreCommit ModifyStore(const QString &path, std::span<const TStoreChange> changes);
TStoreCommit ModifyStore(const QString &path, const TStoreChange &change);

[[noreturn]] void Raise(const QString &message);

} // namespace quorvina::regstore
