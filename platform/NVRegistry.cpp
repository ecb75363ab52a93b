// The registry: TRegistry over the file store of NVRegistryStore, and the process-wide
// cache of parsed trees that its reads go through.
//
// WRITES. Every change (one value, one deletion, one key path) is one transaction of
// regstore::ModifyStore: lock, re-read, apply, replace in one rename. A write of a value
// the latest committed file already holds unchanged writes nothing. A write on an open
// key that someone else has deleted makes it again. While a TRegistryWriteBatch lives on
// the thread, the changes are kept in it instead (each owning copies of what it needs,
// since it runs later) and its Commit runs them all in one transaction.
//
// READS use a process-wide cache of the parsed tree per store file, checked against the
// file's device, inode, size and change times (nanoseconds) on every read: a read costs
// one stat() while the file is unchanged, and sees any committed change of any process.
// A transaction hands the tree it committed (or found unchanged) to the cache with the
// stamp taken under its lock.
//
// Key paths are always from the root. CurrentPath() has no leading "\". GetKeyNames and
// GetValueNames list names sorted without regard to case.

#include "platform/NVRegistry.h"

#include "platform/NVRegistryStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <mutex>

#include <sys/stat.h>

namespace quorvina {

namespace {

using regstore::JoinKeyPath;
using regstore::MakeKeys;
using regstore::ModifyStore;
using regstore::Raise;
using regstore::SameName;
using regstore::SplitKeyPath;
using regstore::StampOf;
using regstore::TFileStamp;
using regstore::TKeyNode;
using regstore::TLoadedStore;
using regstore::TStoreCommit;
using regstore::TStoreState;
using regstore::TValue;
using regstore::WalkKeys;

const QString kStoreFileName = QStringLiteral("registry.json");

QStringList SortedNames(QStringList names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

// ---- The cache of parsed stores -------------------------------------------------------

struct TCacheEntry {
    TFileStamp Stamp;
    std::shared_ptr<const TKeyNode> Root;
    QString Problem; // why a damaged file reads as empty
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

struct TTreeState {
    std::shared_ptr<const TKeyNode> Root;
    QString Problem; // "" for a sound or missing file
};

TTreeState LatestTreeState(const QString &path);

} // namespace

struct TRegistryReadSnapshot::TImpl {
    TImpl *Outer = nullptr;
    QString Path;    // the store it looked at; "" before the first read
    TTreeState Tree;
};

namespace {

thread_local TRegistryReadSnapshot::TImpl *tSnapshot = nullptr;

// The tree reads see: the thread's snapshot of the store, taken at its first read, or
// the latest committed tree.
TTreeState CurrentTreeState(const QString &path)
{
    TRegistryReadSnapshot::TImpl *snapshot = tSnapshot;
    if (!snapshot)
        return LatestTreeState(path);
    if (snapshot->Path != path) {
        snapshot->Path = path;
        snapshot->Tree = LatestTreeState(path);
    }
    return snapshot->Tree;
}

// The latest committed tree of the store (empty for a missing or damaged file), and why
// a file that exists reads as empty.
TTreeState LatestTreeState(const QString &path)
{
    TStoreCache &cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Mutex);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        cache.Entries.remove(path);
        return {EmptyRoot(), QString()};
    }
    const TFileStamp stamp = StampOf(st);
    auto it = cache.Entries.find(path);
    if (it != cache.Entries.end() && it->Stamp == stamp)
        return {it->Root, it->Problem};

    TLoadedStore loaded = regstore::LoadStore(path);
    if (loaded.State == TStoreState::Absent) {
        cache.Entries.remove(path);
        return {EmptyRoot(), QString()};
    }
    if (loaded.State == TStoreState::Unreadable) {
        // Nothing to remember: the next read tries again.
        cache.Entries.remove(path);
        return {EmptyRoot(), loaded.Problem};
    }
    std::shared_ptr<const TKeyNode> root = std::move(loaded.Root);
    cache.Entries.insert(path, TCacheEntry{loaded.Stamp, root, loaded.Problem});
    return {root, loaded.Problem};
}

std::shared_ptr<const TKeyNode> CurrentTree(const QString &path) { return CurrentTreeState(path).Root; }

// Keeps what a transaction committed (or found unchanged), with the stamp it took
// under the store's lock; a later change by anyone gives another stamp.
void RememberCommit(const QString &path, const TStoreCommit &commit)
{
    // The thread's own change shows in its snapshot at once.
    if (TRegistryReadSnapshot::TImpl *snapshot = tSnapshot; snapshot && snapshot->Path == path)
        snapshot->Path.clear(); // looked at again at the next read
    TStoreCache &cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Mutex);
    if (!commit.Root) {
        cache.Entries.remove(path);
        return;
    }
    cache.Entries.insert(path, TCacheEntry{commit.Stamp, commit.Root, QString()});
}

// The outermost batch of this thread, or null.
thread_local TRegistryWriteBatch::TImpl *tCurrentBatch = nullptr;

QString StoreFilePath();

// One write transaction of the store, its result kept in the cache; inside a batch the
// change is kept for the batch's Commit (and counts as a change). The change must own
// what it uses when a batch may keep it.
bool Modify(const QString &path, regstore::TStoreChange change);

} // namespace

struct TRegistryWriteBatch::TImpl {
    bool Joined = false; // made inside another batch of the thread
    QString StorePath;   // bound by the first change
    std::vector<regstore::TStoreChange> Changes;
};

namespace {

bool Modify(const QString &path, regstore::TStoreChange change)
{
    if (TRegistryWriteBatch::TImpl *batch = tCurrentBatch) {
        if (batch->StorePath.isEmpty())
            batch->StorePath = path;
        else if (batch->StorePath != path)
            Raise(QStringLiteral("Изменение файла настроек %1 не может войти в запись изменений файла %2")
                      .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(batch->StorePath)));
        batch->Changes.push_back(std::move(change));
        return true;
    }
    const TStoreCommit commit = ModifyStore(path, change);
    RememberCommit(path, commit);
    return commit.Written;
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
        if (!tCurrentBatch) {
            // Already committed as it is: writing it again would change nothing. (In a
            // batch an earlier change of the same value may still be pending, so the
            // change itself decides against the file it is applied to.)
            std::shared_ptr<const TKeyNode> hold;
            const TKeyNode *node = OpenNode(hold);
            const TValue *old = node ? node->FindValue(value.Name) : nullptr;
            if (old && old->SameData(value))
                return;
        }
        Modify(StorePath, [parts = KeyParts, value](TKeyNode &root) {
            // A key deleted meanwhile by someone else is made again.
            TKeyNode &node = MakeKeys(root, parts, nullptr, nullptr);
            if (TValue *old = node.FindValue(value.Name)) {
                if (old->SameData(value))
                    return false;
                TValue changed = value;
                changed.Name = old->Name;
                *old = std::move(changed);
            } else {
                node.Values.push_back(value);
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
            try {
                if (tCurrentBatch) {
                    // The key is made by the batch; until then it is spelled as far as it
                    // exists, then as asked.
                    spelled.clear();
                    const TKeyNode *node = root.get();
                    for (const QString &part : parts) {
                        node = node ? node->FindKey(part) : nullptr;
                        spelled.append(node ? node->Name : part);
                    }
                    Modify(path, [parts](TKeyNode &fresh) {
                        bool created = false;
                        MakeKeys(fresh, parts, nullptr, &created);
                        return created;
                    });
                } else {
                    Modify(path, [&](TKeyNode &fresh) {
                        spelled.clear();
                        bool created = false;
                        MakeKeys(fresh, parts, &spelled, &created);
                        return created;
                    });
                }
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
    return Modify(path, [parts](TKeyNode &root) {
        TKeyNode *parent = WalkKeys(root, parts.mid(0, parts.size() - 1));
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
    return Modify(d->StorePath, [parts = d->KeyParts, name](TKeyNode &root) {
        TKeyNode *node = WalkKeys(root, parts);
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

// ---- TRegistryReadSnapshot -------------------------------------------------------------

TRegistryReadSnapshot::TRegistryReadSnapshot() : d(std::make_unique<TImpl>())
{
    d->Outer = tSnapshot;
    tSnapshot = d.get();
}

TRegistryReadSnapshot::~TRegistryReadSnapshot() { tSnapshot = d->Outer; }

// ---- TRegistryWriteBatch --------------------------------------------------------------

TRegistryWriteBatch::TRegistryWriteBatch() : d(std::make_unique<TImpl>())
{
    if (tCurrentBatch)
        d->Joined = true;
    else
        tCurrentBatch = d.get();
}

TRegistryWriteBatch::~TRegistryWriteBatch()
{
    if (tCurrentBatch == d.get())
        tCurrentBatch = nullptr;
}

int TRegistryWriteBatch::Count() const
{
    const TImpl *kept = d->Joined ? tCurrentBatch : d.get();
    return kept ? int(kept->Changes.size()) : 0;
}

bool TRegistryWriteBatch::Commit()
{
    if (d->Joined)
        return false;
    std::vector<regstore::TStoreChange> changes = std::move(d->Changes);
    d->Changes.clear();
    const QString path = d->StorePath;
    d->StorePath.clear();
    if (changes.empty())
        return false;
    const TStoreCommit commit = ModifyStore(path, std::span<const regstore::TStoreChange>(changes));
    RememberCommit(path, commit);
    return commit.Written;
}

QString RegistryStoreFile() { return StoreFilePath(); }

QString RegistryStoreProblem() { return CurrentTreeState(StoreFilePath()).Problem; }

} // namespace quorvina
