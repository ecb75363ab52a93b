/*
 * Implements the record base class, the slot pool and the owning collection. AddNew() takes a slot
 * from the pool and lets the factory construct a record there, and the base constructor puts that
 * record into the list. Deleting runs the other way: the record leaves the list, is destroyed, and
 * its memory goes back to the pool or the heap. The flags listed_ and pooled_ steer this and must
 * agree with the list and the pool.
 */
#include "foundation/UCommonTypes.h"

#include "foundation/NVStreamIO.h"

#include <algorithm>

namespace quorvina {

TNorvaneCollectionItem::TNorvaneCollectionItem(TNorvaneCollection *collection) : collection_(collection)
{
    if (collection_) {
        collection_->items_.push_back(this);
        ++collection_->revision_;
        listed_ = true;
    }
}

// A record deleted directly takes itself off the list here. Delete() and Clear() have done so
// already and cleared listed_, so the list is not searched again.
TNorvaneCollectionItem::~TNorvaneCollectionItem()
{
    if (listed_) {
        auto &items = collection_->items_;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
        ++collection_->revision_;
    }
}

void *TNorvaneCollectionItem::operator new(std::size_t size) { return ::operator new(size); }

void TNorvaneCollectionItem::operator delete(void *memory) noexcept { ::operator delete(memory); }

void TNorvaneCollectionItem::operator delete(TNorvaneCollectionItem *item, std::destroying_delete_t)
{
    // The pool and the start of the whole object must be found before the destructor runs;
    // afterwards neither the members nor the dynamic type can be used.
    TNorvaneCollection *pool = item->pooled_ ? item->collection_ : nullptr;
    void *memory = dynamic_cast<void *>(item); // the whole object, whatever its class
    item->~TNorvaneCollectionItem();
    if (pool)
        pool->pool_.Release(memory);
    else
        ::operator delete(memory);
}

int TNorvaneCollectionItem::Index() const
{
    if (!listed_)
        return -1;
    const auto &items = collection_->items_;
    if (!items.empty() && items.back() == this) // a record asking while it is being made
        return int(items.size()) - 1;
    const auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : int(it - items.begin());
}

void TNorvaneCollectionItem::Assign(const TNorvaneCollectionItem *) {}
// A class that does not override this compares unequal even to itself, so CompareCollections() is
// false for a non-empty collection of it.
bool TNorvaneCollectionItem::IsEqual(const TNorvaneCollectionItem *) const { return false; }
void TNorvaneCollectionItem::SaveToStream(TNVFileStream *stream)
{
    if (!stream)
        return;
    TNVStreamIO io(stream, true);
    StreamFields(io);
}

void TNorvaneCollectionItem::LoadFromStream(TNVFileStream *stream)
{
    if (!stream)
        return;
    TNVStreamIO io(stream, false);
    StreamFields(io);
}

void TNorvaneCollectionItem::StreamFields(TNVStreamIO &) {}
void TNorvaneCollectionItem::SaveToRegistry(const QString &) {}
void TNorvaneCollectionItem::LoadFromRegistry(const QString &) {}
void TNorvaneCollectionItem::SaveToDataSet(TNVDataSet *, int, const QString &) {}
void TNorvaneCollectionItem::LoadFromDataSet(TNVDataSet *) {}
QString TNorvaneCollectionItem::RegistryTag() const { return {}; }

// The number counts from 1: prefix "P", tag "DataUnit" and index 0 give "P_DataUnit1". A record
// that changes its place therefore changes its value names.
QString TNorvaneCollectionItem::RegistryBaseName(const QString &prefix) const
{
    QString name = prefix + QLatin1Char('_') + RegistryTag();
    if (const int index = Index(); index >= 0)
        name += QString::number(index + 1);
    return name;
}

QString TNorvaneCollectionItem::RegistryValueName(const QString &prefix, const QString &field) const
{
    return RegistryBaseName(prefix) + QLatin1Char('_') + field;
}

// ---- The record pool

struct TRecordPool::TChunk {
    TChunk *Next;
    std::size_t Slots;
    std::byte *Slot(std::size_t index, std::size_t slotSize)
    {
        return reinterpret_cast<std::byte *>(this) + kHeader + index * slotSize;
    }
    static constexpr std::size_t kHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;
};

namespace {
constexpr std::size_t kSlotAlign = alignof(std::max_align_t);
constexpr std::size_t kLargestChunkBytes = std::size_t(8) << 20;
} // namespace

// A slot must hold at least the pointer that links free slots, and is rounded up to the alignment:
// with an alignment of 16, 40 bytes become (40 + 15) / 16 * 16 = 48.
TRecordPool::TRecordPool(std::size_t slotSize)
    : slotSize_((std::max(slotSize, sizeof(void *)) + kSlotAlign - 1) / kSlotAlign * kSlotAlign)
{
}

TRecordPool::~TRecordPool()
{
    for (TChunk *c = first_; c;) {
        TChunk *next = c->Next;
        ::operator delete(c);
        c = next;
    }
}

// Tries released slots first, then uncarved room in the chunks, then a new chunk. The capacity so
// far sets the size of the next: chunks hold 1, 1, 2, 4, 8 slots and so on up to the byte limit.
void *TRecordPool::Allocate()
{
    if (free_) {
        void *slot = free_;
        free_ = *static_cast<void **>(slot);
        return slot;
    }
    while (current_ && used_ == current_->Slots && current_->Next) { // chunks kept by Reset
        current_ = current_->Next;
        used_ = 0;
    }
    if (!current_ || used_ == current_->Slots) {
        const std::size_t largest = std::max<std::size_t>(1, kLargestChunkBytes / slotSize_);
        const std::size_t count = std::min(std::max<std::size_t>(1, capacity_ / slotSize_), largest);
        auto *chunk = static_cast<TChunk *>(::operator new(TChunk::kHeader + count * slotSize_));
        chunk->Next = nullptr;
        chunk->Slots = count;
        if (current_)
            current_->Next = chunk;
        else
            first_ = chunk;
        current_ = chunk;
        used_ = 0;
        capacity_ += count * slotSize_;
    }
    return current_->Slot(used_++, slotSize_);
}

// The link is written into the slot itself, so the record there must already be destroyed. The
// slot released last is handed out first.
void TRecordPool::Release(void *slot)
{
    *static_cast<void **>(slot) = free_;
    free_ = slot;
}

void TRecordPool::Reset()
{
    // The released slots lie in chunks that are now carved again from the start; keeping the list
    // would hand them out twice.
    free_ = nullptr;
    current_ = first_;
    used_ = 0;
}

// ---- The collection

TNorvaneCollection::~TNorvaneCollection() { Clear(); }

TNorvaneCollectionItem *TNorvaneCollection::AddNew()
{
    void *memory = pool_.Allocate();
    TNorvaneCollectionItem *item = nullptr;
    try {
        item = factory_(this, memory);
    } catch (...) {
        // The base destructor has already unlisted a partly built record, so only its memory is
        // left to return.
        pool_.Release(memory);
        throw;
    }
    item->pooled_ = true;
    return item;
}

void TNorvaneCollection::Delete(int index)
{
    // at() throws on a bad index, a negative one included, before anything has changed.
    TNorvaneCollectionItem *item = items_.at(size_t(index));
    items_.erase(items_.begin() + index);
    ++revision_;
    item->listed_ = false;
    delete item;
}

void TNorvaneCollection::Clear()
{
    // With the list swapped out first, a destructor that reaches back to the collection cannot
    // disturb the loop below.
    std::vector<TNorvaneCollectionItem *> items;
    items.swap(items_);
    ++revision_;
    for (TNorvaneCollectionItem *item : items) {
        item->listed_ = false;
        delete item;
    }
    // Every record of the pool is in the list while it lives: with the list empty, none is.
    // The list keeps its room for the next fill.
    if (items_.empty()) {
        items.clear();
        items_.swap(items);
        pool_.Reset();
    }
}

void TNorvaneCollection::Reserve(int count)
{
    if (count > 0)
        items_.reserve(size_t(count));
}

void TNorvaneCollection::Assign(const TNorvaneCollection &source)
{
    // Clear() would otherwise empty the source as well.
    if (&source == this)
        return;
    TCollectionUpdate update(*this);
    Clear();
    for (const TNorvaneCollectionItem *item : source.items_)
        AddNew()->Assign(item);
}

bool CompareCollections(const TNorvaneCollection *a, const TNorvaneCollection *b)
{
    if (!a || !b)
        return a == b;
    if (a->Count() != b->Count() || a->ItemClass() != b->ItemClass())
        return false;
    for (int i = 0; i < a->Count(); ++i)
        if (!a->Item(i)->IsEqual(b->Item(i)))
            return false;
    return true;
}

} // namespace quorvina
