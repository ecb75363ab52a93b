#pragma once
// The persistent record base and its collections.
//
// Every record the agent stores is an item of a collection and derives from
// TNorvaneCollectionItem. The base fixes the persistence operations (comparison,
// structured stream, registry, database row); a record overrides only those it has, so
// calling the others is harmless.
//
// The stream form of every record: its fields in a fixed order, then a byte. 0 ends the
// record; 1 announces a block of newer fields, itself followed by such a byte. Writers
// write every block they know and end with 0; readers read blocks while the byte is
// non-zero and they know a further block, so files written before a block existed read
// with that block's fields at their defaults. A subclass writes its parent's whole form
// (with the parent's end byte) before its own fields.

#include <QString>

#include <typeindex>
#include <typeinfo>
#include <vector>

namespace quorvina {

class TNVFileStream;
class TNVStreamIO;
class TNVDataSet;
class TNorvaneCollection;
class TTest;

class TNorvaneCollectionItem {
public:
    // With a collection the record is appended to it (the collection owns it).
    explicit TNorvaneCollectionItem(TNorvaneCollection *collection = nullptr);
    virtual ~TNorvaneCollectionItem();
    TNorvaneCollectionItem(const TNorvaneCollectionItem &) = delete;
    TNorvaneCollectionItem &operator=(const TNorvaneCollectionItem &) = delete;

    // The test that owns the record; only a test sets it.
    TTest *OwnerTest = nullptr;

    TNorvaneCollection *Collection() const { return collection_; }
    // The place in the collection, or -1 outside one.
    int Index() const;

    // Copies every stored field from a record of the same class; a missing source is ignored.
    virtual void Assign(const TNorvaneCollectionItem *source);
    // True when other exists and the fields the record compares are equal.
    virtual bool IsEqual(const TNorvaneCollectionItem *other) const;
    // Both call StreamFields in their direction; nothing for a missing stream.
    virtual void SaveToStream(TNVFileStream *stream);
    virtual void LoadFromStream(TNVFileStream *stream);
    // The record's stream form, once for both directions (see NVStreamIO.h). The base
    // has no fields.
    virtual void StreamFields(TNVStreamIO &io);
    virtual void SaveToRegistry(const QString &prefix);
    virtual void LoadFromRegistry(const QString &prefix);
    virtual void SaveToDataSet(TNVDataSet *dataSet, int ownerId, const QString &ownerField);
    virtual void LoadFromDataSet(TNVDataSet *dataSet);

    // The tag in registry value names ("DataUnit", "ReportItem", ...).
    virtual QString RegistryTag() const;
    // Prefix + "_" + Tag + (index + 1), or without the number outside a collection.
    QString RegistryBaseName(const QString &prefix) const;
    // RegistryBaseName(prefix) + "_" + field.
    QString RegistryValueName(const QString &prefix, const QString &field) const;

private:
    friend class TNorvaneCollection;
    TNorvaneCollection *collection_ = nullptr;
};

// An owning, ordered collection of records of one item class. Items are created through
// the item class's constructor (AddNew), as readers of every form do.
class TNorvaneCollection {
public:
    using TFactory = TNorvaneCollectionItem *(*)(TNorvaneCollection *);

    TNorvaneCollection(std::type_index itemClass, TFactory factory) : itemClass_(itemClass), factory_(factory) {}
    virtual ~TNorvaneCollection();
    TNorvaneCollection(const TNorvaneCollection &) = delete;
    TNorvaneCollection &operator=(const TNorvaneCollection &) = delete;

    int Count() const { return int(items_.size()); }
    TNorvaneCollectionItem *Item(int index) const { return items_.at(size_t(index)); }
    std::type_index ItemClass() const { return itemClass_; }

    // A new record of the item class, appended.
    TNorvaneCollectionItem *AddNew() { return factory_(this); }
    void Delete(int index);
    void Clear();
    // Empties the collection and appends a copy of every item of source.
    void Assign(const TNorvaneCollection &source);

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate()
    {
        if (updateCount_ > 0)
            --updateCount_;
    }
    int UpdateCount() const { return updateCount_; }

private:
    friend class TNorvaneCollectionItem;
    std::vector<TNorvaneCollectionItem *> items_;
    std::type_index itemClass_;
    TFactory factory_;
    int updateCount_ = 0;
};

// A collection whose items are T.
template <class T> class TNVCollection : public TNorvaneCollection {
public:
    TNVCollection() : TNorvaneCollection(typeid(T), [](TNorvaneCollection *c) -> TNorvaneCollectionItem * { return new T(c); }) {}
    T *Items(int index) const { return static_cast<T *>(Item(index)); }
    T *Add() { return static_cast<T *>(AddNew()); }
};

// Begins an update of a collection and ends it on every way out.
class TCollectionUpdate {
public:
    explicit TCollectionUpdate(TNorvaneCollection &items) : items_(items) { items_.BeginUpdate(); }
    ~TCollectionUpdate() { items_.EndUpdate(); }
    TCollectionUpdate(const TCollectionUpdate &) = delete;
    TCollectionUpdate &operator=(const TCollectionUpdate &) = delete;

private:
    TNorvaneCollection &items_;
};

// Same count, same item class, and every item IsEqual to the one at the same index.
bool CompareCollections(const TNorvaneCollection *a, const TNorvaneCollection *b);

} // namespace quorvina
