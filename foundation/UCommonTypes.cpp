#include "foundation/UCommonTypes.h"

#include "foundation/NVStreamIO.h"

#include <algorithm>

namespace quorvina {

TNorvaneCollectionItem::TNorvaneCollectionItem(TNorvaneCollection *collection) : collection_(collection)
{
    if (collection_)
        collection_->items_.push_back(this);
}

TNorvaneCollectionItem::~TNorvaneCollectionItem()
{
    if (collection_) {
        auto &items = collection_->items_;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
}

int TNorvaneCollectionItem::Index() const
{
    if (!collection_)
        return -1;
    const auto &items = collection_->items_;
    const auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : int(it - items.begin());
}

void TNorvaneCollectionItem::Assign(const TNorvaneCollectionItem *) {}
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

TNorvaneCollection::~TNorvaneCollection() { Clear(); }

void TNorvaneCollection::Delete(int index)
{
    TNorvaneCollectionItem *item = items_.at(size_t(index));
    items_.erase(items_.begin() + index);
    item->collection_ = nullptr;
    delete item;
}

void TNorvaneCollection::Clear()
{
    std::vector<TNorvaneCollectionItem *> items;
    items.swap(items_);
    for (TNorvaneCollectionItem *item : items) {
        item->collection_ = nullptr;
        delete item;
    }
}

void TNorvaneCollection::Assign(const TNorvaneCollection &source)
{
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
