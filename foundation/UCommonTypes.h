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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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
    // "delete item" works for every record: a record made by its collection (AddNew) lives
    // in the collection's pool and goes back to it, any other goes back to the heap.
    static void *operator new(std::size_t size);
    static void operator delete(TNorvaneCollectionItem *item, std::destroying_delete_t);
    // The memory of a record whose constructor failed.
    static void operator delete(void *memory) noexcept;
    TNorvaneCollectionItem(const TNorvaneCollectionItem &) = delete;
    TNorvaneCollectionItem &operator=(const TNorvaneCollectionItem &) = delete;

    // The test that owns the record; only a test sets it.
    TTest *OwnerTest = nullptr;

    TNorvaneCollection *Collection() const { return listed_ ? collection_ : nullptr; }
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
    // The collection the record was made in; it stays set while the record is destroyed,
    // so a pooled record finds its pool.
    TNorvaneCollection *collection_ = nullptr;
    bool listed_ = false; // in the collection's list
    bool pooled_ = false; // in the collection's pool
};

// Equal-sized slots for the records of one collection, carved from chunks that grow with
// the number of records made (never from a count read from a file): the first chunk holds
// one slot, each further one as many as all before it, up to 8 MiB a chunk. Freed slots are
// reused; when the collection is emptied every slot is free again and the chunks are kept
// for the next fill. The chunks go with the collection.
class TRecordPool {
public:
    explicit TRecordPool(std::size_t slotSize);
    ~TRecordPool();
    TRecordPool(const TRecordPool &) = delete;
    TRecordPool &operator=(const TRecordPool &) = delete;

    void *Allocate();
    void Release(void *slot);
    // Every slot free (only when no record of the pool is alive).
    void Reset();
    // Bytes held in chunks.
    std::size_t Capacity() const { return capacity_; }

private:
    struct TChunk; // a header, then the slots
    std::size_t slotSize_;
    TChunk *first_ = nullptr;
    TChunk *current_ = nullptr; // the chunk slots are carved from
    std::size_t used_ = 0;      // slots carved from it
    std::size_t capacity_ = 0;
    void *free_ = nullptr;      // released slots, each holding the next
};

// An owning, ordered collection of records of one item class. Items are created through
// the item class's constructor (AddNew), as readers of every form do, in slots of the
// collection's own pool.
class TNorvaneCollection {
public:
    // Constructs a record of the item class in the given memory, in the collection.
    using TFactory = TNorvaneCollectionItem *(*)(TNorvaneCollection *, void *memory);

    TNorvaneCollection(std::type_index itemClass, TFactory factory, std::size_t itemSize)
        : itemClass_(itemClass), factory_(factory), pool_(itemSize)
    {
    }
    virtual ~TNorvaneCollection();
    TNorvaneCollection(const TNorvaneCollection &) = delete;
    TNorvaneCollection &operator=(const TNorvaneCollection &) = delete;

    int Count() const { return int(items_.size()); }
    TNorvaneCollectionItem *Item(int index) const { return items_.at(size_t(index)); }
    std::type_index ItemClass() const { return itemClass_; }
    // Counts the changes of the list: it grows with every record added or taken out, so a
    // holder can tell the same records from others that took their places.
    std::uint64_t Revision() const { return revision_; }

    // A new record of the item class, appended.
    TNorvaneCollectionItem *AddNew();
    void Delete(int index);
    // Frees every record; the pool keeps its chunks for the next fill.
    void Clear();
    // Room for count records in the item list (not in the pool); readers cap the count by
    // the bytes left before they ask.
    void Reserve(int count);
    // Bytes held by the pool's chunks.
    std::size_t PoolCapacity() const { return pool_.Capacity(); }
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
    std::uint64_t revision_ = 0;
    std::type_index itemClass_;
    TFactory factory_;
    TRecordPool pool_;
    int updateCount_ = 0;
};

// A collection whose items are T.
template <class T> class TNVCollection : public TNorvaneCollection {
public:
    // The check sits in the constructor, so a holder may name the collection of a record
    // type it has only declared.
    TNVCollection()
        : TNorvaneCollection(
              typeid(T),
              [](TNorvaneCollection *c, void *memory) -> TNorvaneCollectionItem * { return ::new (memory) T(c); },
              sizeof(T))
    {
        static_assert(alignof(T) <= alignof(std::max_align_t), "pool slots are aligned for std::max_align_t");
    }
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
