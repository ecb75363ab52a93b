#pragma once
// The registry store: the per-user tree of keys and typed values the agent keeps its
// settings in (the stand-in for HKEY_CURRENT_USER).
//
// Keys are paths of names separated by "\" ("\SOFTWARE\Norvane\QuorvinaAgent2008\Options");
// key and value names are compared without regard to letter case and keep the case they
// were created with. Values are typed: string, 32-bit integer, binary. A Boolean is an
// integer (any non-zero reads as true); a real is an 8-byte binary value holding a double.
//
// Many changes that belong together (the settings save) go in one TRegistryWriteBatch.
//
// The whole tree is one JSON file per user, RegistryStoreFolder() + "/registry.json".
// Every write (or batch of writes) takes a lock shared between processes, re-reads the
// file, applies its change and replaces the file in one rename, so concurrent writers keep each other's
// values and a writer killed half-way leaves the previous file intact.

#include "foundation/NVErrors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace quorvina {

// A read of a missing value, of a value of another type, or a store that cannot be written.
class ERegistryException : public ENVError {
public:
    using ENVError::ENVError;
};

enum class TRegDataType { Unknown, String, Integer, Binary };

// The folder of the store: $QUORVINA_REGISTRY_DIR when set (tests), else
// $XDG_CONFIG_HOME/Norvane, else ~/.config/Norvane.
QString RegistryStoreFolder();

class TRegistry {
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // Opens a key (an absolute path from the root; a leading "\" is optional), creating it
    // and its parents when canCreate. False when it is missing and not created, or when
    // the store cannot be written.
    bool OpenKey(const QString &key, bool canCreate);
    // Opens an existing key for reading; never creates anything.
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();
    // The open key's path as it is spelled in the store ("" when none is open).
    QString CurrentPath() const;

    bool KeyExists(const QString &key) const;
    bool DeleteKey(const QString &key);
    // The sub-keys and values of the open key, in the case they were created with.
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;

    // On the open key.
    bool ValueExists(const QString &name) const;
    TRegDataType GetDataType(const QString &name) const; // Unknown when missing
    // Each raises ERegistryException when the value is missing or of another type.
    QString ReadString(const QString &name) const;
    std::int32_t ReadInteger(const QString &name) const;
    bool ReadBool(const QString &name) const;
    double ReadFloat(const QString &name) const; // binary of exactly 8 bytes
    QByteArray ReadBinaryData(const QString &name) const;

    // Each raises ERegistryException when no key is open, the key was opened read-only,
    // or the store cannot be written. Writing a value replaces it whatever its old type.
    void WriteString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, std::int32_t value);
    void WriteBool(const QString &name, bool value);
    void WriteFloat(const QString &name, double value);
    void WriteBinaryData(const QString &name, const QByteArray &value);
    bool DeleteValue(const QString &name);

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// One write transaction for many changes. While a batch lives, every write, deletion and
// key creation of the TRegistry objects of its thread is kept in the batch instead of
// written; Commit applies them all, in their order, to the file as it is then, under one
// lock, with one re-read and one replace, so they land together or not at all and values
// written meanwhile by others are kept. Reads during the batch see the store as last
// committed, not the batch's own changes. A batch destroyed without Commit writes
// nothing. A batch made while another lives on the same thread joins it: its changes go
// to the outer batch and its Commit writes nothing (the outer one commits).
class TRegistryWriteBatch {
public:
    TRegistryWriteBatch();
    ~TRegistryWriteBatch();
    TRegistryWriteBatch(const TRegistryWriteBatch &) = delete;
    TRegistryWriteBatch &operator=(const TRegistryWriteBatch &) = delete;

    // The changes kept so far.
    int Count() const;
    // Applies the kept changes and empties the batch. True when the file was written
    // (false when nothing changed it). Raises ERegistryException as a single write does;
    // the file then stays as it was and the changes are dropped.
    bool Commit();

    struct TImpl;

private:
    std::unique_ptr<TImpl> d;
};

// One look at the store for many reads. While a snapshot lives, the reads of the
// TRegistry objects of its thread see the store as it was at the first read (one stat()
// and at most one parse, instead of a stat() per read); a change this thread commits
// meanwhile makes it look again. Changes of other threads and processes show only then
// or after it ends. A load of
// many values so sees one version of the store. Snapshots nest; each takes its own look.
class TRegistryReadSnapshot {
public:
    TRegistryReadSnapshot();
    ~TRegistryReadSnapshot();
    TRegistryReadSnapshot(const TRegistryReadSnapshot &) = delete;
    TRegistryReadSnapshot &operator=(const TRegistryReadSnapshot &) = delete;

    struct TImpl;

private:
    std::unique_ptr<TImpl> d;
};

// The store file: RegistryStoreFolder() + "/registry.json".
QString RegistryStoreFile();

// Why the store file cannot be used: "" when it is sound or does not exist, else the
// reason (damaged, unreadable). Reads then see an empty store and writes refuse.
QString RegistryStoreProblem();

} // namespace quorvina
