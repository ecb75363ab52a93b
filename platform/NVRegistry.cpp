// The registry store: one JSON file per user holding a tree of keys with typed values.
//
// THE FILE, RegistryStoreFolder() + "/registry.json" (UTF-8 JSON):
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
// number, an unknown member, a value of a bad type) is damaged: reads see an empty store,
// and writes raise ERegistryException and leave the file as it is, so a hand-edited or
// foreign file is never replaced by a store that silently lost its contents.
//
// WRITES. Every change (one value, one deletion, one key path) is a transaction: a
// process-wide mutex, then the lock file registry.json.lock shared between processes
// (QLockFile: the lock of a dead process is taken over at once, an empty one left by a
// process killed while making it after 2 s, any other after 30 s), then the file is read
// again from disk, the one change applied, and the whole file written through QSaveFile
// (a temporary file renamed over the old one). Concurrent writers therefore keep each
// other's values, and a writer killed at any moment leaves either the previous file or
// the new one. A write of a value the latest committed file already holds unchanged
// writes nothing. A write on an open key that someone else has deleted makes it again.
//
// READS use a process-wide cache of the parsed tree per store file, checked against the
// file's device, inode, size and change times (nanoseconds) on every read: a read costs
// one stat() while the file is unchanged, and sees any committed change of any process.
//
// Key paths are always from the root. CurrentPath() has no leading "\". GetKeyNames and
// GetValueNames list names sorted without regard to case.

#include "platform/NVRegistry.h"

#include "platform/NVFileLock.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace quorvina {

namespace {

constexpr int kFormatVersion = 1;

const QString kStoreFileName = QStringLiteral("registry.json");

// ---- The tree -------------------------------------------------------------------------

struct TValue {
    QString Name;
    TRegDataType Type = TRegDataType::Unknown;
    QString Text;
    std::int32_t Integer = 0;
    QByteArray Bytes;

    bool SameData(const TValue &other) const
    {
        if (Type != other.Type)
            return false;
        switch (Type) {
        case TRegDataType::String: return Text == other.Text;
        case TRegDataType::Integer: return Integer == other.Integer;
        case TRegDataType::Binary: return Bytes == other.Bytes;
        case TRegDataType::Unknown: break;
        }
        return true;
    }
};

bool SameName(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

struct TKeyNode {
    QString Name;
    std::vector<std::unique_ptr<TKeyNode>> Keys;
    std::vector<TValue> Values;

    TKeyNode *FindKey(const QString &name) const
    {
        for (const auto &k : Keys)
            if (SameName(k->Name, name))
                return k.get();
        return nullptr;
    }
    const TValue *FindValue(const QString &name) const
    {
        for (const TValue &v : Values)
            if (SameName(v.Name, name))
                return &v;
        return nullptr;
    }
    TValue *FindValue(const QString &name)
    {
        return const_cast<TValue *>(static_cast<const TKeyNode *>(this)->FindValue(name));
    }
};

QStringList SplitKeyPath(const QString &key) { return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

QString JoinKeyPath(const QStringList &parts) { return parts.join(QLatin1Char('\\')); }

// The node at the path, or null; *spelled receives the names as the store spells them.
const TKeyNode *WalkKeys(const TKeyNode &root, const QStringList &parts, QStringList *spelled = nullptr)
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

// The node at the path, made when missing; *created tells whether any key was added.
TKeyNode &MakeKeys(TKeyNode &root, const QStringList &parts, QStringList *spelled, bool *created)
{
    TKeyNode *node = &root;
    for (const QString &part : parts) {
        TKeyNode *next = node->FindKey(part);
        if (!next) {
            auto made = std::make_unique<TKeyNode>();
            made->Name = part;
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

QStringList SortedNames(QStringList names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

// ---- JSON -----------------------------------------------------------------------------

const QLatin1StringView kFormatMember("format");
const QLatin1StringView kKeysMember("keys");
const QLatin1StringView kValuesMember("values");
const QLatin1StringView kTypeMember("type");
const QLatin1StringView kDataMember("data");
const QLatin1StringView kStringType("string");
const QLatin1StringView kIntegerType("integer");
const QLatin1StringView kBinaryType("binary");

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

QByteArray SerializeStore(const TKeyNode &root)
{
    QJsonObject top = NodeToJson(root);
    top.insert(kFormatMember, kFormatVersion);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// Reads one key object into node; false (with *why) when it breaks the layout.
bool ParseNode(const QJsonObject &object, TKeyNode &node, bool top, QString *why)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString member = it.key();
        if (member != kKeysMember && member != kValuesMember && !(top && member == kFormatMember)) {
            *why = QStringLiteral("неизвестный элемент «%1»").arg(member);
            return false;
        }
    }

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
            if (it.key().contains(QLatin1Char('\\')) || it.key().isEmpty()) {
                *why = QStringLiteral("недопустимое имя раздела «%1»").arg(it.key());
                return false;
            }
            const QString folded = it.key().toCaseFolded();
            if (seen.contains(folded)) {
                *why = QStringLiteral("раздел «%1» повторяется").arg(it.key());
                return false;
            }
            seen.insert(folded);
            auto child = std::make_unique<TKeyNode>();
            child->Name = it.key();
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
            if (v.size() != 2 || !v.contains(kTypeMember) || !v.contains(kDataMember)) {
                *why = bad;
                return false;
            }
            const QString type = v.value(kTypeMember).toString();
            const QJsonValue data = v.value(kDataMember);
            TValue value;
            value.Name = name;
            if (type == kStringType && data.isString()) {
                value.Type = TRegDataType::String;
                value.Text = data.toString();
            } else if (type == kIntegerType && data.isDouble()) {
                const double d = data.toDouble();
                if (!(d >= -2147483648.0 && d <= 2147483647.0) || std::floor(d) != d) {
                    *why = bad;
                    return false;
                }
                value.Type = TRegDataType::Integer;
                value.Integer = std::int32_t(d);
            } else if (type == kBinaryType && data.isString()) {
                const QByteArray text = data.toString().toLatin1();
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

// ---- The file on disk -----------------------------------------------------------------

struct TFileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;

    bool operator==(const TFileStamp &) const = default;
};

TFileStamp StampOf(const struct stat &st)
{
    TFileStamp s;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    s.ModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ChangedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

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
// always belongs to the bytes that were parsed.
TLoadedStore LoadStore(const QString &path)
{
    TLoadedStore loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path)) {
            loaded.State = TStoreState::Absent;
        } else {
            loaded.State = TStoreState::Unreadable;
            loaded.Problem = file.errorString();
        }
        return loaded;
    }
    struct stat st {};
    if (::fstat(file.handle(), &st) == 0)
        loaded.Stamp = StampOf(st);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        loaded.State = TStoreState::Unreadable;
        loaded.Problem = file.errorString();
        return loaded;
    }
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
        if (!format.isDouble() || format.toDouble() != kFormatVersion)
            why = QStringLiteral("неизвестный формат");
        else
            ParseNode(top, *loaded.Root, true, &why);
    }
    if (!why.isEmpty()) {
        loaded.State = TStoreState::Damaged;
        loaded.Problem = why;
        loaded.Root = std::make_unique<TKeyNode>();
        return loaded;
    }
    loaded.State = TStoreState::Ok;
    return loaded;
}

// ---- The cache of parsed stores -------------------------------------------------------

struct TCacheEntry {
    TFileStamp Stamp;
    std::shared_ptr<const TKeyNode> Root;
};

struct TStoreCache {
    std::mutex Mutex;
    QHash<QString, TCacheEntry> Entries;
};

TStoreCache &Cache()
{
    static TStoreCache cache;
    return cache;
}

const std::shared_ptr<const TKeyNode> &EmptyRoot()
{
    static const std::shared_ptr<const TKeyNode> empty = std::make_shared<const TKeyNode>();
    return empty;
}

// The latest committed tree of the store (empty for a missing or damaged file).
std::shared_ptr<const TKeyNode> CurrentTree(const QString &path)
{
    TStoreCache &cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Mutex);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        cache.Entries.remove(path);
        return EmptyRoot();
    }
    const TFileStamp stamp = StampOf(st);
    auto it = cache.Entries.find(path);
    if (it != cache.Entries.end() && it->Stamp == stamp)
        return it->Root;

    TLoadedStore loaded = LoadStore(path);
    if (loaded.State == TStoreState::Absent) {
        cache.Entries.remove(path);
        return EmptyRoot();
    }
    if (loaded.State == TStoreState::Unreadable) {
        // Nothing to remember: the next read tries again.
        cache.Entries.remove(path);
        return EmptyRoot();
    }
    std::shared_ptr<const TKeyNode> root = std::move(loaded.Root);
    cache.Entries.insert(path, TCacheEntry{loaded.Stamp, root});
    return root;
}

void RememberTree(const QString &path, std::shared_ptr<const TKeyNode> root)
{
    TStoreCache &cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Mutex);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        cache.Entries.remove(path);
        return;
    }
    cache.Entries.insert(path, TCacheEntry{StampOf(st), std::move(root)});
}

// ---- Writing --------------------------------------------------------------------------

[[noreturn]] void Raise(const QString &message) { throw ERegistryException(message); }

void EnsureStoreFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        Raise(QStringLiteral("Невозможно создать папку настроек %1").arg(QDir::toNativeSeparators(folder)));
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
        Raise(QStringLiteral("Невозможно создать файл блокировки %1").arg(QDir::toNativeSeparators(lockPath)));
    case TLockResult::Busy:
        Raise(QStringLiteral("Файл настроек занят другой программой: не удалось получить блокировку %1")
                  .arg(QDir::toNativeSeparators(lockPath)));
    }
}

std::mutex &WriteMutex()
{
    static std::mutex mutex;
    return mutex;
}

// One write transaction on the store file: change edits the freshly read tree and
// tells whether it changed anything (nothing is written when not).
bool ModifyStore(const QString &path, const std::function<bool(TKeyNode &)> &change)
{
    std::lock_guard<std::mutex> processGuard(WriteMutex());
    EnsureStoreFolder(QFileInfo(path).absolutePath());

    const QString lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    TakeLock(lock, lockPath);

    TLoadedStore loaded = LoadStore(path);
    const QString nativePath = QDir::toNativeSeparators(path);
    if (loaded.State == TStoreState::Damaged)
        Raise(QStringLiteral("Файл настроек %1 повреждён (%2). Изменение не записано, файл оставлен как есть.")
                  .arg(nativePath, loaded.Problem));
    if (loaded.State == TStoreState::Unreadable)
        Raise(QStringLiteral("Невозможно прочитать файл настроек %1: %2").arg(nativePath, loaded.Problem));

    if (!change(*loaded.Root)) {
        if (loaded.State == TStoreState::Ok)
            RememberTree(path, std::shared_ptr<const TKeyNode>(std::move(loaded.Root)));
        return false;
    }

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        Raise(QStringLiteral("Невозможно записать файл настроек %1: %2").arg(nativePath, out.errorString()));
    const QByteArray bytes = SerializeStore(*loaded.Root);
    if (out.write(bytes) != bytes.size() || !out.commit())
        Raise(QStringLiteral("Невозможно записать файл настроек %1: %2").arg(nativePath, out.errorString()));
    RememberTree(path, std::shared_ptr<const TKeyNode>(std::move(loaded.Root)));
    return true;
}

QString StoreFilePath() { return RegistryStoreFolder() + QLatin1Char('/') + kStoreFileName; }

QString TypeName(TRegDataType type)
{
    switch (type) {
    case TRegDataType::String: return QStringLiteral("строка");
    case TRegDataType::Integer: return QStringLiteral("целое число");
    case TRegDataType::Binary: return QStringLiteral("двоичные данные");
    case TRegDataType::Unknown: break;
    }
    return QStringLiteral("неизвестный тип");
}

} // namespace

QString RegistryStoreFolder()
{
    const QString own = qEnvironmentVariable("QUORVINA_REGISTRY_DIR");
    if (!own.isEmpty())
        return QDir::cleanPath(own);
    // Relative values of XDG_CONFIG_HOME are invalid and ignored, as the XDG rules say.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg) + QStringLiteral("/Norvane");
    return QDir::cleanPath(QDir::homePath()) + QStringLiteral("/.config/Norvane");
}

// ---- TRegistry ------------------------------------------------------------------------

struct TRegistry::TImpl {
    bool IsOpen = false;
    bool ReadOnly = false;
    QString StorePath;     // bound when a key is opened
    QStringList KeyParts;  // as the store spells them

    const TKeyNode *OpenNode(std::shared_ptr<const TKeyNode> &hold) const
    {
        if (!IsOpen)
            return nullptr;
        hold = CurrentTree(StorePath);
        return WalkKeys(*hold, KeyParts);
    }

    QString KeyText() const { return QLatin1Char('\\') + JoinKeyPath(KeyParts); }
    QString FileText() const { return QDir::toNativeSeparators(StorePath); }

    // A copy of the value, checked to exist and to have the type.
    TValue Require(const QString &name, TRegDataType type) const
    {
        if (!IsOpen)
            Raise(QStringLiteral("Параметр «%1» не прочитан: раздел файла настроек %2 не открыт")
                      .arg(name, QDir::toNativeSeparators(StoreFilePath())));
        std::shared_ptr<const TKeyNode> hold;
        const TKeyNode *node = OpenNode(hold);
        const TValue *value = node ? node->FindValue(name) : nullptr;
        if (!value)
            Raise(QStringLiteral("Параметр «%1» не найден в разделе %2 файла настроек %3")
                      .arg(name, KeyText(), FileText()));
        if (value->Type != type)
            Raise(QStringLiteral("Параметр «%1» раздела %2 файла настроек %3 имеет другой тип: %4 вместо ожидаемого: %5")
                      .arg(value->Name, KeyText(), FileText(), TypeName(value->Type), TypeName(type)));
        return *value;
    }

    void RequireWritable(const QString &name) const
    {
        if (!IsOpen)
            Raise(QStringLiteral("Параметр «%1» не записан: раздел файла настроек %2 не открыт")
                      .arg(name, QDir::toNativeSeparators(StoreFilePath())));
        if (ReadOnly)
            Raise(QStringLiteral("Параметр «%1» не записан: раздел %2 файла настроек %3 открыт только для чтения")
                      .arg(name, KeyText(), FileText()));
    }

    void WriteValue(TValue value)
    {
        RequireWritable(value.Name);
        {
            // Already committed as it is: writing it again would change nothing.
            std::shared_ptr<const TKeyNode> hold;
            const TKeyNode *node = OpenNode(hold);
            const TValue *old = node ? node->FindValue(value.Name) : nullptr;
            if (old && old->SameData(value))
                return;
        }
        ModifyStore(StorePath, [&](TKeyNode &root) {
            // A key deleted meanwhile by someone else is made again.
            TKeyNode &node = MakeKeys(root, KeyParts, nullptr, nullptr);
            if (TValue *old = node.FindValue(value.Name)) {
                if (old->SameData(value))
                    return false;
                value.Name = old->Name;
                *old = std::move(value);
            } else {
                node.Values.push_back(std::move(value));
            }
            return true;
        });
    }
};

TRegistry::TRegistry() : d(std::make_unique<TImpl>()) {}

TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = StoreFilePath();
    const QStringList parts = SplitKeyPath(key);
    QStringList spelled;
    {
        const std::shared_ptr<const TKeyNode> root = CurrentTree(path);
        if (!WalkKeys(*root, parts, &spelled)) {
            if (!canCreate)
                return false;
            spelled.clear();
            try {
                ModifyStore(path, [&](TKeyNode &fresh) {
                    spelled.clear();
                    bool created = false;
                    MakeKeys(fresh, parts, &spelled, &created);
                    return created;
                });
            } catch (const ERegistryException &) {
                return false;
            }
        }
    }
    d->IsOpen = true;
    d->ReadOnly = false;
    d->StorePath = path;
    d->KeyParts = spelled;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    const QString path = StoreFilePath();
    QStringList spelled;
    const std::shared_ptr<const TKeyNode> root = CurrentTree(path);
    if (!WalkKeys(*root, SplitKeyPath(key), &spelled))
        return false;
    d->IsOpen = true;
    d->ReadOnly = true;
    d->StorePath = path;
    d->KeyParts = spelled;
    return true;
}

void TRegistry::CloseKey()
{
    d->IsOpen = false;
    d->ReadOnly = false;
    d->StorePath.clear();
    d->KeyParts.clear();
}

QString TRegistry::CurrentPath() const { return d->IsOpen ? JoinKeyPath(d->KeyParts) : QString(); }

bool TRegistry::KeyExists(const QString &key) const
{
    const std::shared_ptr<const TKeyNode> root = CurrentTree(StoreFilePath());
    return WalkKeys(*root, SplitKeyPath(key)) != nullptr;
}

bool TRegistry::DeleteKey(const QString &key)
{
    const QStringList parts = SplitKeyPath(key);
    if (parts.isEmpty())
        return false; // the root is not deleted
    const QString path = StoreFilePath();
    if (!WalkKeys(*CurrentTree(path), parts))
        return false;
    return ModifyStore(path, [&](TKeyNode &root) {
        TKeyNode *parent = const_cast<TKeyNode *>(WalkKeys(root, parts.mid(0, parts.size() - 1)));
        if (!parent)
            return false;
        auto &keys = parent->Keys;
        const auto it = std::find_if(keys.begin(), keys.end(),
                                     [&](const auto &k) { return SameName(k->Name, parts.last()); });
        if (it == keys.end())
            return false;
        keys.erase(it);
        return true;
    });
}

QStringList TRegistry::GetKeyNames() const
{
    std::shared_ptr<const TKeyNode> hold;
    const TKeyNode *node = d->OpenNode(hold);
    QStringList names;
    if (node)
        for (const auto &k : node->Keys)
            names.append(k->Name);
    return SortedNames(names);
}

QStringList TRegistry::GetValueNames() const
{
    std::shared_ptr<const TKeyNode> hold;
    const TKeyNode *node = d->OpenNode(hold);
    QStringList names;
    if (node)
        for (const TValue &v : node->Values)
            names.append(v.Name);
    return SortedNames(names);
}

bool TRegistry::ValueExists(const QString &name) const { return GetDataType(name) != TRegDataType::Unknown; }

TRegDataType TRegistry::GetDataType(const QString &name) const
{
    std::shared_ptr<const TKeyNode> hold;
    const TKeyNode *node = d->OpenNode(hold);
    const TValue *value = node ? node->FindValue(name) : nullptr;
    return value ? value->Type : TRegDataType::Unknown;
}

QString TRegistry::ReadString(const QString &name) const { return d->Require(name, TRegDataType::String).Text; }

std::int32_t TRegistry::ReadInteger(const QString &name) const
{
    return d->Require(name, TRegDataType::Integer).Integer;
}

bool TRegistry::ReadBool(const QString &name) const { return d->Require(name, TRegDataType::Integer).Integer != 0; }

double TRegistry::ReadFloat(const QString &name) const
{
    const TValue value = d->Require(name, TRegDataType::Binary);
    if (value.Bytes.size() != qsizetype(sizeof(double)))
        Raise(QStringLiteral("Параметр «%1» раздела %2 файла настроек %3 не является вещественным числом: "
                             "%4 байт вместо 8")
                  .arg(value.Name, d->KeyText(), d->FileText())
                  .arg(value.Bytes.size()));
    return std::bit_cast<double>(qFromLittleEndian<quint64>(value.Bytes.constData()));
}

QByteArray TRegistry::ReadBinaryData(const QString &name) const
{
    return d->Require(name, TRegDataType::Binary).Bytes;
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    TValue v;
    v.Name = name;
    v.Type = TRegDataType::String;
    v.Text = value;
    d->WriteValue(std::move(v));
}

void TRegistry::WriteInteger(const QString &name, std::int32_t value)
{
    TValue v;
    v.Name = name;
    v.Type = TRegDataType::Integer;
    v.Integer = value;
    d->WriteValue(std::move(v));
}

void TRegistry::WriteBool(const QString &name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteFloat(const QString &name, double value)
{
    QByteArray bytes(qsizetype(sizeof(double)), '\0');
    qToLittleEndian<quint64>(std::bit_cast<quint64>(value), bytes.data());
    WriteBinaryData(name, bytes);
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    TValue v;
    v.Name = name;
    v.Type = TRegDataType::Binary;
    v.Bytes = value;
    d->WriteValue(std::move(v));
}

bool TRegistry::DeleteValue(const QString &name)
{
    d->RequireWritable(name);
    if (!ValueExists(name))
        return false;
    return ModifyStore(d->StorePath, [&](TKeyNode &root) {
        TKeyNode *node = const_cast<TKeyNode *>(WalkKeys(root, d->KeyParts));
        if (!node)
            return false;
        auto &values = node->Values;
        const auto it = std::find_if(values.begin(), values.end(), [&](const TValue &v) { return SameName(v.Name, name); });
        if (it == values.end())
            return false;
        values.erase(it);
        return true;
    });
}

} // namespace quorvina
