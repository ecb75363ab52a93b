// The persistent record base: the versioning rule of the stream form, collections,
// comparison and registry names.

#include <gtest/gtest.h>

#include "foundation/NVStreamIO.h"
#include "foundation/UCommonTypes.h"
#include "tests/support/StreamFixture.h"

#include <cstddef>
#include <memory>
#include <set>
#include <stdexcept>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// A record that gained fields twice: base fields, then two newer blocks.
class TVersioned : public TNorvaneCollectionItem {
public:
    explicit TVersioned(TNorvaneCollection *c = nullptr) : TNorvaneCollectionItem(c) {}
    // base
    QString Name = QStringLiteral("без имени");
    // first newer block
    std::int32_t Weight = 1;
    // second newer block
    double Ratio = 0.5;
    // How many blocks the writer knows (3 = the present form).
    int WriteBlocks = 3;

    // The stream form is the name, as a four-byte length and its characters, then each newer block
    // behind a byte of 1, and a closing 0. "AB" with weight 7 and WriteBlocks 2 gives 02000000
    // 4142 01 07000000 00.
    void SaveToStream(TNVFileStream *s) override
    {
        s->WriteString(Name, 2);
        // The blocks are cumulative: a 1 says only that another block follows, not which one, so
        // the third can never be written without the second.
        if (WriteBlocks >= 2) {
            s->WriteByte(1);
            s->WriteInteger(Weight);
        }
        if (WriteBlocks >= 3) {
            s->WriteByte(1);
            s->WriteFloat(Ratio);
        }
        s->WriteByte(0);
    }
    void LoadFromStream(TNVFileStream *s) override
    {
        s->ReadLongString(Name);
        // A 0 here ends an older form. The return leaves Weight and Ratio as they were, so they
        // hold defaults only if the record was freshly made.
        if (s->ReadByte() == 0)
            return;
        Weight = s->ReadInteger();
        if (s->ReadByte() == 0)
            return;
        Ratio = s->ReadFloat();
        // The end byte must be consumed, or whatever follows the record would be read one byte too
        // early. Its value is not looked at.
        s->ReadByte();
    }
    bool IsEqual(const TNorvaneCollectionItem *other) const override
    {
        // The cast gives null for a null pointer or an unrelated class, which makes the result
        // false. It accepts subclasses, whose own fields are not compared.
        const auto *o = dynamic_cast<const TVersioned *>(other);
        return o && o->Name == Name && o->Weight == Weight && o->Ratio == Ratio;
    }
    void Assign(const TNorvaneCollectionItem *source) override
    {
        // A source of another class leaves this record unchanged. WriteBlocks is not copied
        // either, as it steers the writer and is not record data.
        if (const auto *o = dynamic_cast<const TVersioned *>(source)) {
            Name = o->Name;
            Weight = o->Weight;
            Ratio = o->Ratio;
        }
    }
    QString RegistryTag() const override { return QStringLiteral("DataUnit"); }
};

// A subclass writes its parent's whole form, end byte included, then its own.
class TVersionedChild : public TVersioned {
public:
    using TVersioned::TVersioned;
    std::uint8_t Extra = 0;
    void SaveToStream(TNVFileStream *s) override
    {
        // The parent's part comes first, with its own end byte, so the parent can gain blocks
        // later without moving the meaning of the child's bytes.
        TVersioned::SaveToStream(s);
        s->WriteByte(Extra);
        s->WriteByte(0);
    }
    void LoadFromStream(TNVFileStream *s) override
    {
        // An early return for an older parent form leaves only the parent's method. The stream
        // then stands just after the parent's 0, where Extra begins.
        TVersioned::LoadFromStream(s);
        Extra = s->ReadByte();
        s->ReadByte();
    }
};

// Overrides nothing, so the tests see what the base class does by itself.
class TOther : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
};

} // namespace

TEST(RecordVersioning, OlderFormsReadWithNewerFieldsAtDefaults)
{
    struct Case {
        int blocks;
        const char *hex; // the record's bytes
        std::int32_t weight;
        double ratio;
    };
    const std::vector<Case> cases = {
        {1, "02000000 4142 00", 1, 0.5},
        {2, "02000000 4142 01 07000000 00", 7, 0.5},
        {3, "02000000 4142 01 07000000 01 0000000000000440 00", 7, 2.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.blocks);
        TStreamFiles files;
        // The fields get values other than their defaults in every case, so reading weight 1 from
        // the one-block form shows that the default was kept.
        TVersioned written;
        written.Name = QStringLiteral("AB");
        written.Weight = 7;
        written.Ratio = 2.5;
        written.WriteBlocks = c.blocks;
        // The byte 0xEE after the record is a marker: a reader that takes one byte too many or too
        // few would not find it next.
        const QByteArray bytes = files.Write([&](auto &s) { written.SaveToStream(&s); s.WriteByte(0xEE); });
        EXPECT_EQ(bytes, FromHex(c.hex) + FromHex("ee"));

        auto in = files.Read(bytes);
        TVersioned read;
        read.LoadFromStream(in.get());
        EXPECT_EQ(read.Name, QStringLiteral("AB"));
        EXPECT_EQ(read.Weight, c.weight);
        EXPECT_EQ(read.Ratio, c.ratio);
        EXPECT_EQ(in->ReadByte(), 0xEE) << "the reader stopped at the record's end";
    }
}

TEST(RecordVersioning, SubclassFollowsItsParentsWholeForm)
{
    TStreamFiles files;
    TVersionedChild child;
    child.Name = QStringLiteral("C");
    child.Extra = 9;
    const QByteArray bytes = files.Write([&](auto &s) { child.SaveToStream(&s); });
    // Read in order: length 1, "C", 01 and weight 1, 01 and ratio 0.5, the parent's 00, then Extra
    // 09 and the child's own 00.
    EXPECT_EQ(bytes, FromHex("01000000 43 01 01000000 01 000000000000e03f 00 09 00"));
    TVersionedChild back;
    back.LoadFromStream(files.Read(bytes).get());
    EXPECT_TRUE(back.IsEqual(&child));
    // Checked separately because the inherited IsEqual knows nothing of Extra.
    EXPECT_EQ(back.Extra, 9);
}

TEST(RecordBase, OperationsARecordLacksAreHarmless)
{
    TOther record;
    TStreamFiles files;
    EXPECT_TRUE(files.Write([&](auto &s) { record.SaveToStream(&s); }).isEmpty());
    EXPECT_NO_THROW(record.SaveToRegistry(QStringLiteral("X")));
    EXPECT_NO_THROW(record.LoadFromRegistry(QStringLiteral("X")));
    EXPECT_NO_THROW(record.SaveToDataSet(nullptr, 1, QStringLiteral("owner_id")));
    EXPECT_NO_THROW(record.LoadFromDataSet(nullptr));
    // The base comparison is false even for the record itself, so a record class has to override
    // IsEqual before its records can compare equal.
    EXPECT_FALSE(record.IsEqual(&record));
    EXPECT_EQ(record.OwnerTest, nullptr);
}

TEST(RecordBase, CompareCollections)
{
    auto fill = [](TNVCollection<TVersioned> &c, std::initializer_list<const char *> names) {
        for (const char *n : names)
            c.Add()->Name = QString::fromUtf8(n);
    };
    TNVCollection<TVersioned> ab, ab2, ba, a;
    fill(ab, {"a", "b"});
    fill(ab2, {"a", "b"});
    fill(ba, {"b", "a"});
    fill(a, {"a"});
    TNVCollection<TVersioned> empty1, empty2;
    TNVCollection<TOther> otherEmpty;
    TNVCollection<TVersionedChild> childEmpty;

    EXPECT_TRUE(CompareCollections(&ab, &ab2));
    EXPECT_FALSE(CompareCollections(&ab, &ba)) << "order counts";
    EXPECT_FALSE(CompareCollections(&ab, &a));
    EXPECT_TRUE(CompareCollections(&empty1, &empty2));
    // Both collections are empty, so only the item class can make them differ.
    EXPECT_FALSE(CompareCollections(&empty1, &otherEmpty)) << "item classes differ";
    EXPECT_FALSE(CompareCollections(&empty1, &childEmpty)) << "a subclass is another item class";
    EXPECT_FALSE(CompareCollections(&ab, nullptr));
}

TEST(RecordBase, CollectionOwnsAndAssignsItsItems)
{
    TNVCollection<TVersioned> source;
    source.Add()->Name = QStringLiteral("one");
    source.Add()->Name = QStringLiteral("two");
    TNVCollection<TVersioned> copy;
    // This item has to be gone after Assign; if the source were appended, the count would be 3.
    copy.Add();
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_TRUE(CompareCollections(&copy, &source));
    // Each collection frees its own items, so a shared pointer would be freed twice.
    EXPECT_NE(copy.Item(0), source.Item(0));

    delete copy.Items(0); // a freed item leaves its collection
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0)->Name, QStringLiteral("two"));
    EXPECT_EQ(copy.Items(0)->Index(), 0);
    copy.Delete(0);
    EXPECT_EQ(copy.Count(), 0);
}

TEST(RecordBase, RegistryNamesCarryTheIndexOnlyInsideACollection)
{
    TVersioned alone;
    EXPECT_EQ(alone.RegistryValueName(QStringLiteral("Prefix"), QStringLiteral("ItemType")),
              QStringLiteral("Prefix_DataUnit_ItemType"));
    TNVCollection<TVersioned> items;
    items.Add();
    TVersioned *second = items.Add();
    // The number in the name is the zero-based index plus one: the second item has index 1 and
    // becomes DataUnit2.
    EXPECT_EQ(second->RegistryBaseName(QStringLiteral("pa_AnalyseItems")), QStringLiteral("pa_AnalyseItems_DataUnit2"));
    EXPECT_EQ(second->RegistryValueName(QStringLiteral("P"), QStringLiteral("Name")), QStringLiteral("P_DataUnit2_Name"));
}

namespace {
// The same record described once for both directions.
class TVersionedIO : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
    QString Name = QStringLiteral("без имени");
    std::int32_t Weight = 1;
    std::uint8_t Kind = 0;
    // The inherited SaveToStream and LoadFromStream both arrive here, so the order of the calls is
    // the stream format for both directions.
    void StreamFields(TNVStreamIO &io) override
    {
        io.Long(Name);
        // When reading, NextBlock consumes the marker byte. In an older form that byte is already
        // the closing 0, which is why End is called only inside the block.
        if (io.NextBlock()) {
            io.Integer(Weight);
            // One byte in memory but four in the stream: 3 is written as 03000000, and 02010000,
            // which is 258, reads back as 2.
            io.ByteAsInteger(Kind);
            io.End();
        }
    }
};
} // namespace

TEST(RecordVersioning, OneDescriptionWritesAndReadsEveryForm)
{
    TStreamFiles files;
    TVersionedIO written;
    written.Name = QStringLiteral("AB");
    written.Weight = 7;
    written.Kind = 3;
    const QByteArray bytes = files.Write([&](auto &s) { written.SaveToStream(&s); });
    EXPECT_EQ(bytes, FromHex("02000000 4142 01 07000000 03000000 00"));

    struct Case {
        const char *hex;
        std::int32_t weight;
        std::uint8_t kind;
    };
    const std::vector<Case> cases = {
        {"02000000 4142 01 07000000 03000000 00", 7, 3},
        {"02000000 4142 00", 1, 0},                      // older form: defaults
        {"02000000 4142 01 07000000 02010000 00", 7, 2}, // 258 read into its low byte
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        TVersionedIO read;
        auto in = files.Read(FromHex(c.hex));
        read.LoadFromStream(in.get());
        EXPECT_EQ(read.Name, QStringLiteral("AB"));
        EXPECT_EQ(read.Weight, c.weight);
        EXPECT_EQ(read.Kind, c.kind);
        EXPECT_EQ(in->BytesLeft(), 0);
    }
}

// ---- The record pool of a collection

namespace {

// Counts the records alive, so that every one is seen freed exactly once.
class TCounted : public TNorvaneCollectionItem {
public:
    static inline int Alive = 0;
    static inline bool FailNext = false;
    explicit TCounted(TNorvaneCollection *c = nullptr) : TNorvaneCollectionItem(c)
    {
        if (FailNext) {
            // Cleared before the throw, so only one construction fails. The throw comes before the
            // count is raised because the destructor does not run for an object whose constructor
            // failed.
            FailNext = false;
            throw std::runtime_error("no record today");
        }
        ++Alive;
    }
    ~TCounted() override { --Alive; }
    QString Text = QStringLiteral("запись");
};

// A larger record of another class in the same collection (made on the heap).
class TCountedChild : public TCounted {
public:
    using TCounted::TCounted;
    // These 200 bytes make the record too large for a slot sized for TCounted.
    char More[200] = {};
};

// Rounds the record size up to the strictest basic alignment. With an alignment of 16, a size of
// 40 gives (40 + 15) / 16 * 16 = 48.
std::size_t SlotSize() { return (sizeof(TCounted) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t); }

} // namespace

TEST(RecordPool, FreedSlotsAreTakenAgainAndAnEmptiedPoolKeepsItsChunks)
{
    TCounted::Alive = 0;
    {
        TNVCollection<TCounted> items;
        // Kept as a plain address, since the record is deleted below and the pointer is only
        // compared afterwards.
        void *first = items.Add();
        items.Add();
        EXPECT_GE(items.PoolCapacity(), 2 * SlotSize());
        delete items.Items(0); // a record freed by hand leaves the collection; its slot is free
        EXPECT_EQ(items.Count(), 1);
        EXPECT_EQ(static_cast<void *>(items.Add()), first);
        items.Delete(0);
        EXPECT_EQ(items.Count(), 1);

        std::set<void *> used;
        // One record is left from above, so 99 more make the 100 that are filled in again after
        // Clear.
        for (int i = 0; i < 99; ++i)
            items.Add();
        for (int i = 0; i < items.Count(); ++i)
            used.insert(items.Item(i));
        const std::size_t capacity = items.PoolCapacity();
        items.Clear();
        EXPECT_EQ(TCounted::Alive, 0);
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(used.count(items.Add())) << "record " << i << " in a slot of the first fill";
        EXPECT_EQ(items.PoolCapacity(), capacity);
        EXPECT_EQ(TCounted::Alive, 100);
    }
    EXPECT_EQ(TCounted::Alive, 0);
}

TEST(RecordPool, ChunksGrowWithTheRecordsMade)
{
    TNVCollection<TCounted> items;
    EXPECT_EQ(items.PoolCapacity(), 0u) << "nothing before the first record";
    items.Add();
    // Exact equality holds only while SlotSize rounds in the same way as the pool.
    EXPECT_EQ(items.PoolCapacity(), SlotSize()) << "a collection of one record holds one slot";
    for (int i = 1; i < 1000; ++i)
        items.Add();
    // The bound allows at most as many spare slots as there are records.
    EXPECT_LE(items.PoolCapacity(), 2 * 1000 * SlotSize());
    items.Reserve(1000000); // room in the list only
    EXPECT_LE(items.PoolCapacity(), 2 * 1000 * SlotSize());
}

// Records made on the heap, in the collection or alone, are freed their own way; a
// constructor that fails gives its slot back.
TEST(RecordPool, RecordsFromTheHeapAndFailedRecords)
{
    TCounted::Alive = 0;
    {
        TNVCollection<TCounted> items;
        items.Add();
        // The constructor puts the record into the collection, which then owns it although its
        // memory did not come from the pool.
        new TCounted(&items);
        new TCountedChild(&items);
        auto alone = std::make_unique<TCountedChild>();
        delete new TCounted();
        EXPECT_EQ(items.Count(), 3);
        // Three records in the collection and the one held by alone; the record deleted at once no
        // longer counts.
        EXPECT_EQ(TCounted::Alive, 4);
        delete items.Items(2);
        EXPECT_EQ(TCounted::Alive, 3);

        TCounted::FailNext = true;
        EXPECT_THROW(items.Add(), std::runtime_error);
        // Taken after the failure, as the failed Add may already have enlarged the pool.
        const std::size_t capacity = items.PoolCapacity();
        EXPECT_EQ(items.Count(), 2);
        EXPECT_EQ(TCounted::Alive, 3);
        items.Add();
        EXPECT_EQ(items.PoolCapacity(), capacity) << "the failed record's slot is taken again";
        items.Clear();
        EXPECT_EQ(TCounted::Alive, 1) << "only the record outside the collection";
    }
    EXPECT_EQ(TCounted::Alive, 0);
}
