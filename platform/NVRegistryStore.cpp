// The registry's file store: the tree, its JSON form, loading and the write transaction.
// The layout of the file is described in NVRegistryStore.h.

#include "platform/NVRegistryStore.h"

#include "platform/NVFileLock.h"

#include "foundation/NVTestPoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace quorvina::regstore {

// ---- The tree -------------------------------------------------------------------------

bool TValue::SameData(const TValue &other) const
{
    // Compares type and contents only, not Name, so values under two names can be equal. Types
    // must match first: the integer 5 and the string "5" differ.
    if (Type != other.Type)
        return false;
    // Only the field that belongs to the type is compared. The other two may hold anything and do
    // not count; two Unknown values are equal.
    switch (Type) {
    case TRegDataType::String: return Text == other.Text;
    case TRegDataType::Integer: return Integer == other.Integer;
    case TRegDataType::Binary: return Bytes == other.Bytes;
    case TRegDataType::Unknown: break;
    }
    return true;
}

bool SameName(const QString &a, const QString &b)
{
    // Letter case is folded one UTF-16 unit at a time, so names of other lengths differ
    // (the cheap test first: look-ups compare a name with many).
    return a.size() == b.size() && QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// A linear search that returns the first match. Sibling names must therefore stay unique without
// regard to case; MakeKeys looks up before it adds, and ParseNode refuses repeats. The node is
// held by a unique_ptr, so the returned pointer survives growth of Keys.
TKeyNode *TKeyNode::FindKey(const QString &name) const
{
    for (const auto &k : Keys)
        if (SameName(k->Name, name))
            return k.get();
    return nullptr;
}

// Values are stored in the vector itself, so adding or removing a value can invalidate the
// returned pointer, unlike one from FindKey.
const TValue *TKeyNode::FindValue(const QString &name) const
{
    for (const TValue &v : Values)
        if (SameName(v.Name, name))
            return &v;
    return nullptr;
}

TValue *TKeyNode::FindValue(const QString &name)
{
    // Reuses the const search. The node itself is non-const here, so casting the const away again
    // is allowed.
    return const_cast<TValue *>(static_cast<const TKeyNode *>(this)->FindValue(name));
}

// A path of "" or "\" gives an empty list, which WalkKeys and MakeKeys take as the root itself.
// Doubled separators vanish too, so no part is ever empty.
QStringList SplitKeyPath(const QString &key) { return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

QString JoinKeyPath(const QStringList &parts) { return parts.join(QLatin1Char('\\')); }

// Names are appended to *spelled, which is not cleared first. When a part is missing, the names
// found before it remain: for "software\none" with only SOFTWARE present, the result is null and
// *spelled gains "SOFTWARE".
const TKeyNode *WalkKeys(const TKeyNode &root, const QStringList &parts, QStringList *spelled)
{
    const TKeyNode *node = &root;
    for (const QString &part : parts) {
        node = node->FindKey(part);
        if (!node)
            return nullptr;
        if (spelled)
            spelled->append(node->Name);
    }
    return node;
}

TKeyNode *WalkKeys(TKeyNode &root, const QStringList &parts)
{
    return const_cast<TKeyNode *>(WalkKeys(static_cast<const TKeyNode &>(root), parts, nullptr));
}

// An existing key keeps its spelling; a new one takes the spelling of the path. *created is only
// ever set to true, so the caller must start it at false. Both out-pointers may be null.
TKeyNode &MakeKeys(TKeyNode &root, const QStringList &parts, QStringList *spelled, bool *created)
{
    TKeyNode *node = &root;
    for (const QString &part : parts) {
        TKeyNode *next = node->FindKey(part);
        if (!next) {
            auto made = std::make_unique<TKeyNode>();
            made->Name = part;
            // The raw pointer is taken before the move empties made. It stays valid afterwards,
            // since the move hands over ownership and leaves the node where it is.
            next = made.get();
            node->Keys.push_back(std::move(made));
            if (created)
                *created = true;
        }
        if (spelled)
            spelled->append(next->Name);
        node = next;
    }
    return *node;
}

// ---- JSON -----------------------------------------------------------------------------

namespace {

// Written by SerializeStore and required exactly by LoadStore. After a change of this number,
// existing files load as Damaged and ModifyStore refuses them.
constexpr int kFormatVersion = 1;

const QLatin1StringView kFormatMember("format");
const QLatin1StringView kKeysMember("keys");
const QLatin1StringView kValuesMember("values");
const QLatin1StringView kTypeMember("type");
const QLatin1StringView kDataMember("data");
const QLatin1StringView kStringType("string");
const QLatin1StringView kIntegerType("integer");
const QLatin1StringView kBinaryType("binary");

// Recurses through the sub-keys. A node's own name is not in its object: the parent uses it as the
// member name, so the root's name is not stored. Empty lists are left out, which ParseNode reads
// as no keys or no values.
QJsonObject NodeToJson(const TKeyNode &node)
{
    QJsonObject object;
    if (!node.Keys.empty()) {
        QJsonObject keys;
        for (const auto &k : node.Keys)
            keys.insert(k->Name, NodeToJson(*k));
        object.insert(kKeysMember, keys);
    }
    if (!node.Values.empty()) {
        QJsonObject values;
        for (const TValue &v : node.Values) {
            QJsonObject value;
            switch (v.Type) {
            case TRegDataType::String:
                value.insert(kTypeMember, kStringType);
                value.insert(kDataMember, v.Text);
                break;
            case TRegDataType::Integer:
                value.insert(kTypeMember, kIntegerType);
                value.insert(kDataMember, v.Integer);
                break;
            case TRegDataType::Binary:
            // The layout has no type name for Unknown, so such a value is written as its Bytes and
            // comes back as Binary.
            case TRegDataType::Unknown:
                value.insert(kTypeMember, kBinaryType);
                value.insert(kDataMember, QString::fromLatin1(v.Bytes.toBase64()));
                break;
            }
            values.insert(v.Name, value);
        }
        object.insert(kValuesMember, values);
    }
    return object;
}

// Reads one key object into node; false (with *why) when it breaks the layout.
bool ParseNode(const QJsonObject &object, TKeyNode &node, bool top, QString *why)
{
    // Unknown members are refused rather than skipped, because the next write rebuilds the file
    // from the tree and would drop them. "format" is accepted only in the top object.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString member = it.key();
        if (member != kKeysMember && member != kValuesMember && !(top && member == kFormatMember)) {
            *why = QStringLiteral("неизвестный элемент «%1»").arg(member);
            return false;
        }
    }

    // Undefined means the member is absent, which is allowed. A member that is present but null is
    // not undefined and fails the object test below.
    const QJsonValue keys = object.value(kKeysMember);
    if (!keys.isUndefined()) {
        if (!keys.isObject()) {
            *why = QStringLiteral("неверный список разделов");
            return false;
        }
        const QJsonObject keyObject = keys.toObject();
        QSet<QString> seen;
        for (auto it = keyObject.begin(); it != keyObject.end(); ++it) {
            if (!it.value().isObject()) {
                *why = QStringLiteral("неверный раздел «%1»").arg(it.key());
                return false;
            }
            // SplitKeyPath cuts at every backslash and drops empty parts, so a key with such a
            // name could not be reached by any path.
            if (it.key().contains(QLatin1Char('\\')) || it.key().isEmpty()) {
                *why = QStringLiteral("недопустимое имя раздела «%1»").arg(it.key());
                return false;
            }
            // "Software" and "SOFTWARE" both fold to "software", so the second is refused. FindKey
            // would otherwise find only the first and hide the other's contents.
            const QString folded = it.key().toCaseFolded();
            if (seen.contains(folded)) {
                *why = QStringLiteral("раздел «%1» повторяется").arg(it.key());
                return false;
            }
            seen.insert(folded);
            auto child = std::make_unique<TKeyNode>();
            child->Name = it.key();
            // The child is filled before it is attached. On failure the innermost call has already
            // set *why, and node is left half filled; LoadStore then discards the tree.
            if (!ParseNode(it.value().toObject(), *child, false, why))
                return false;
            node.Keys.push_back(std::move(child));
        }
    }

    const QJsonValue values = object.value(kValuesMember);
    if (!values.isUndefined()) {
        if (!values.isObject()) {
            *why = QStringLiteral("неверный список параметров");
            return false;
        }
        const QJsonObject valueObject = values.toObject();
        // Value names get the repeat test but not the tests for an empty name or a backslash: they
        // are looked up whole, not split as a path.
        QSet<QString> seen;
        for (auto it = valueObject.begin(); it != valueObject.end(); ++it) {
            const QString name = it.key();
            const QString folded = name.toCaseFolded();
            const QString bad = QStringLiteral("неверный параметр «%1»").arg(name);
            if (seen.contains(folded)) {
                *why = QStringLiteral("параметр «%1» повторяется").arg(name);
                return false;
            }
            seen.insert(folded);
            if (!it.value().isObject()) {
                *why = bad;
                return false;
            }
            const QJsonObject v = it.value().toObject();
            // Exactly these two members are accepted, so an extra one is reported instead of being
            // lost at the next write.
            if (v.size() != 2 || !v.contains(kTypeMember) || !v.contains(kDataMember)) {
                *why = bad;
                return false;
            }
            // A type that is not a JSON string reads as an empty string here, matches none of the
            // three names and ends in the last branch as a bad value.
            const QString type = v.value(kTypeMember).toString();
            const QJsonValue data = v.value(kDataMember);
            TValue value;
            value.Name = name;
            if (type == kStringType && data.isString()) {
                value.Type = TRegDataType::String;
                value.Text = data.toString();
            } else if (type == kIntegerType && data.isDouble()) {
                const double d = data.toDouble();
                // JSON numbers arrive as doubles, and converting one outside the 32-bit range is
                // undefined, so the range is tested before the cast. 2147483647 passes and
                // 2147483648 fails; 10.5 fails because its floor is 10.
                if (!(d >= -2147483648.0 && d <= 2147483647.0) || std::floor(d) != d) {
                    *why = bad;
                    return false;
                }
                value.Type = TRegDataType::Integer;
                value.Integer = std::int32_t(d);
            } else if (type == kBinaryType && data.isString()) {
                // Characters outside Latin-1 become "?", which is not in the Base64 alphabet, so
                // they fail the decoding as well.
                const QByteArray text = data.toString().toLatin1();
                // Without the abort option the decoder skips bad characters and returns the
                // remaining bytes, so a damaged value would load as a different one.
                auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) {
                    *why = bad;
                    return false;
                }
                value.Type = TRegDataType::Binary;
                value.Bytes = *decoded;
            } else {
                *why = bad;
                return false;
            }
            node.Values.push_back(std::move(value));
        }
    }
    return true;
}

} // namespace

// The format number is added here and not in NodeToJson, which also builds the nested keys, where
// ParseNode refuses it.
QByteArray SerializeStore(const TKeyNode &root)
{
    QJsonObject top = NodeToJson(root);
    top.insert(kFormatMember, kFormatVersion);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// ---- The file on disk -----------------------------------------------------------------

TFileStamp StampOf(const struct stat &st)
{
    TFileStamp s;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    // Widened to 64 bits before multiplying, so the nanosecond count fits. 5 s and 250 ns give
    // 5000000250.
    s.ModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ChangedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Reports a bad file through State and Problem rather than raising, so each caller decides what to
// do. Root is non-null in every outcome, and empty unless the file was parsed.
TLoadedStore LoadStore(const QString &path)
{
    TLoadedStore loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The open failed: a file that exists is reported as Unreadable, so that ModifyStore
        // refuses it instead of replacing it as if it were new.
        if (!QFileInfo::exists(path)) {
            loaded.State = TStoreState::Absent;
        } else {
            loaded.State = TStoreState::Unreadable;
            loaded.Problem = file.errorString();
        }
        return loaded;
    }
    struct stat st {};
    // If fstat fails, the stamp keeps its default size of -1, which no real file has.
    if (::fstat(file.handle(), &st) == 0)
        loaded.Stamp = StampOf(st);
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so this test keeps a partial read from being
    // parsed and reported as Damaged.
    if (file.error() != QFileDevice::NoError) {
        loaded.State = TStoreState::Unreadable;
        loaded.Problem = file.errorString();
        return loaded;
    }
    // Must come before the parse, since the JSON parser reports empty input as an error. The
    // result is Ok with a stamp, not Absent, because a file is there.
    if (bytes.isEmpty()) {
        loaded.State = TStoreState::Ok;
        return loaded;
    }

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QString why;
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        why = QStringLiteral("это не JSON-объект");
    } else {
        const QJsonObject top = document.object();
        const QJsonValue format = top.value(kFormatMember);
        // Checked before the tree is parsed, so a file of another format is reported as such and
        // not by the first member that looks strange.
        if (!format.isDouble() || format.toDouble() != kFormatVersion)
            why = QStringLiteral("неизвестный формат");
        else
            ParseNode(top, *loaded.Root, true, &why);
    }
    // An empty reason is the sign of success: ParseNode's result is not looked at, so every
    // failure in it has to set *why.
    if (!why.isEmpty()) {
        loaded.State = TStoreState::Damaged;
        loaded.Problem = why;
        // ParseNode may have filled part of the tree before it failed. A fresh root keeps readers
        // from taking that part for the whole store.
        loaded.Root = std::make_unique<TKeyNode>();
        return loaded;
    }
    loaded.State = TStoreState::Ok;
    return loaded;
}


// ---- Writing --------------------------------------------------------------------------

void Raise(const QString &message) { throw ERegistryException(message); }

namespace {

// The parents are made with the default mode and only the last folder with 0700, which is why it
// needs mkdir of its own.
void EnsureStoreFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        Raise(QStringLiteral("Невозможно создать папку настроек %1").arg(QDir::toNativeSeparators(folder)));
    // EEXIST is accepted because another process may make the folder between the test above and
    // this call.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        Raise(QStringLiteral("Невозможно создать папку настроек %1: %2")
                  .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(errno))));
}

// Takes the store's lock file; raises when it cannot be made or stays busy.
void TakeLock(QLockFile &lock, const QString &lockPath)
{
    switch (TakeFileLock(lock, lockPath)) {
    case TLockResult::Taken:
        return;
    case TLockResult::CannotCreate:
        // Raise does not return, so control cannot run on into the next case.
        Raise(QStringLiteral("Невозможно создать файл блокировки %1").arg(QDir::toNativeSeparators(lockPath)));
    case TLockResult::Busy:
        Raise(QStringLiteral("Файл настроек занят другой программой: не удалось получить блокировку %1")
                  .arg(QDir::toNativeSeparators(lockPath)));
    }
}

// Threads of this process queue here without a time limit before any of them tries the lock file,
// which can come back as busy. The static is built on first use, so start-up order does not
// matter.
std::mutex &WriteMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// Everything from the re-read to the final stamp happens under both locks. A change must not call
// ModifyStore itself: the mutex is not recursive and the thread would block on itself.
TStoreCommit ModifyStore(const QString &path, std::span<const TStoreChange> changes)
{
    std::lock_guard<std::mutex> processGuard(WriteMutex());
    // The lock file lies in this folder, so the folder has to exist before TakeLock.
    EnsureStoreFolder(QFileInfo(path).absolutePath());

    const QString lockPath = path + QStringLiteral(".lock");
    // Declared after processGuard and so released before it, on a normal return and on a raise
    // alike.
    QLockFile lock(lockPath);
    TakeLock(lock, lockPath);

    // Read only once the lock is held. A tree read earlier could miss another process's write, and
    // the replace below would then undo it.
    TLoadedStore loaded = LoadStore(path);
    const QString nativePath = QDir::toNativeSeparators(path);
    if (loaded.State == TStoreState::Damaged)
        Raise(QStringLiteral("Файл настроек %1 повреждён (%2). Изменение не записано, файл оставлен как есть.")
                  .arg(nativePath, loaded.Problem));
    if (loaded.State == TStoreState::Unreadable)
        Raise(QStringLiteral("Невозможно прочитать файл настроек %1: %2").arg(nativePath, loaded.Problem));

    bool changed = false;
    // The call stands to the left of || so that each change runs even when an earlier one has set
    // the flag. Results of true, false, true run all three; with the operands swapped, the first
    // true would skip the rest.
    for (const TStoreChange &change : changes)
        changed = change(*loaded.Root) || changed;

    TStoreCommit commit;
    if (!changed) {
        // With nothing changed, the file read is still the current one and its tree is handed
        // back. For an absent file Root stays null, and no store file is created.
        if (loaded.State == TStoreState::Ok) {
            commit.Stamp = loaded.Stamp;
            commit.Root = std::shared_ptr<const TKeyNode>(std::move(loaded.Root));
        }
        return commit;
    }

    // Until commit the data goes to a temporary file. Leaving by a raise destroys out, which
    // discards that file and keeps the old one.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        Raise(QStringLiteral("Невозможно записать файл настроек %1: %2").arg(nativePath, out.errorString()));
    const QByteArray bytes = SerializeStore(*loaded.Root);
    if (out.write(bytes) != bytes.size())
        Raise(QStringLiteral("Невозможно записать файл настроек %1: %2").arg(nativePath, out.errorString()));
    TestPoint("registry-before-replace");
    // The result must be checked even after a full write: data may still be buffered, so a full
    // disk can show up first here.
    if (!out.commit())
        Raise(QStringLiteral("Невозможно записать файл настроек %1: %2").arg(nativePath, out.errorString()));
    TestPoint("registry-after-replace");
    commit.Written = true;
    // The stamp of the file just written, taken while the lock still keeps others out.
    struct stat st {};
    // Taken by path after the rename, because the path now leads to a new inode. If stat fails,
    // Written is still true but Root is null, so the tree is never returned without its stamp.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        commit.Stamp = StampOf(st);
        commit.Root = std::shared_ptr<const TKeyNode>(std::move(loaded.Root));
    }
    return commit;
}

TStoreCommit ModifyStore(const QString &path, const TStoreChange &change)
{
    // The span points at the caller's change without copying it, which is enough because it is
    // used only during this call.
    return ModifyStore(path, std::span<const TStoreChange>(&change, 1));
}

} // namespace quorvina::regstore
