// The structured file stream: primitives, strings, blobs, collections, string lists and
// sections, and the bounds every reader keeps on damaged files.

#include <gtest/gtest.h>

#include "foundation/NVCipher.h"
#include "foundation/NVClock.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UiHooks.h"
#include "tests/support/StreamFixture.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// A small record: an integer and a short string, then the end byte.
class TPoint : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
    // Together with a two-byte label such as "п0", a record takes 4 + 1 + 2 + 1 = 8 bytes; the
    // round-trip test relies on that when it cuts out the first record.
    std::int32_t X = 0;
    QString Label;
    void SaveToStream(TNVFileStream *s) override
    {
        s->WriteInteger(X);
        s->WriteString(Label, 1);
        // The record carries no length of its own, so the reader has to consume this byte too;
        // leaving it out on one side would shift each later record by one.
        s->WriteByte(0);
    }
    void LoadFromStream(TNVFileStream *s) override
    {
        X = s->ReadInteger();
        s->ReadShortString(Label);
        // The value is dropped; the read only moves the position to the start of the next record.
        s->ReadByte();
    }
};

// A count of 0 gives an empty array, so the cases that store no text compare the header alone.
QByteArray Bytes(int count, char c = 'a') { return QByteArray(count, c); }

} // namespace

// ---- Primitives ----------------------------------------------------------------------

struct PrimitiveCase {
    const char *name;
    std::function<void(TNVFileStream &)> write;
    // Spaces only group the values for the eye and stand for no bytes in the file.
    const char *hex;
    std::function<void(TNVFileStream &)> readAndCheck;
};

// Multi-byte values are stored low byte first: 0x12345678 becomes 78 56 34 12 and -2 becomes fe ff
// ff ff. WriteFloat stores a full eight-byte double, which is why even -0.1 can be compared
// exactly after reading, and a date-time is stored as the double in its Value.
TEST(NVStreamPrimitives, WriteGoldenBytesAndReadBack)
{
    const std::vector<PrimitiveCase> cases = {
        {"byte", [](auto &s) { s.WriteByte(0xFE); }, "fe", [](auto &s) { EXPECT_EQ(s.ReadByte(), 0xFE); }},
        {"boolean", [](auto &s) { s.WriteBoolean(true); s.WriteBoolean(false); }, "01 00",
         [](auto &s) { EXPECT_TRUE(s.ReadBoolean()); EXPECT_FALSE(s.ReadBoolean()); }},
        {"integer", [](auto &s) { s.WriteInteger(-2); s.WriteInteger(0x12345678); }, "feffffff 78563412",
         [](auto &s) { EXPECT_EQ(s.ReadInteger(), -2); EXPECT_EQ(s.ReadInteger(), 0x12345678); }},
        {"int64", [](auto &s) { s.WriteInt64(0x0102030405060708LL); }, "0807060504030201",
         [](auto &s) { EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL); }},
        {"float", [](auto &s) { s.WriteFloat(1.5); s.WriteFloat(-0.1); }, "000000000000f83f 9a9999999999b9bf",
         [](auto &s) { EXPECT_EQ(s.ReadFloat(), 1.5); EXPECT_EQ(s.ReadFloat(), -0.1); }},
        {"date-time", [](auto &s) { s.WriteDateTime(TDateTime(45000.25)); }, "0000000008f9e540",
         [](auto &s) { EXPECT_EQ(s.ReadDateTime().Value, 45000.25); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TStreamFiles files;
        const QByteArray bytes = files.Write(c.write);
        // The fixed bytes are checked before the read back, since a change of layout made alike in
        // writer and reader would still pass a round trip.
        EXPECT_EQ(bytes, FromHex(c.hex));
        auto in = files.Read(bytes);
        c.readAndCheck(*in);
        // Shows that the reader took as many bytes as the writer stored; a wrong width in the last
        // value could otherwise go unnoticed.
        EXPECT_EQ(in->BytesLeft(), 0);
    }
}

// ---- Strings -------------------------------------------------------------------------

TEST(NVStreamStrings, EveryKindAndLength)
{
    struct Case {
        // Kind 1 puts a one-byte length before the text and cuts it at 255 bytes; kind 2 puts a
        // four-byte length and keeps these texts whole; kind 3 has no length but the same cut at
        // 255; kind 4 has neither length nor cut.
        int kind;
        int length;
        QByteArray header;  // what precedes the text bytes
        int storedLength;   // text bytes written
    };
    // Lengths 255 and 256 lie on both sides of what one length byte can hold. For 300 characters
    // kind 1 stores ff and 255 bytes, while kind 2 stores 2c010000, which is 0x12c, and all 300.
    const std::vector<Case> cases = {
        {1, 0, FromHex("00"), 0},           {1, 255, FromHex("ff"), 255},
        {1, 256, FromHex("ff"), 255},       {1, 300, FromHex("ff"), 255},
        {2, 0, FromHex("00000000"), 0},     {2, 255, FromHex("ff000000"), 255},
        {2, 256, FromHex("00010000"), 256}, {2, 300, FromHex("2c010000"), 300},
        {3, 0, {}, 0},                      {3, 255, {}, 255},
        {3, 256, {}, 255},                  {3, 300, {}, 255},
        {4, 0, {}, 0},                      {4, 300, {}, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.length << " bytes");
        TStreamFiles files;
        // The letter x takes one byte on disk, so characters and stored bytes can be counted as
        // the same number here.
        const QString text = QString(c.length, QLatin1Char('x'));
        const QByteArray bytes = files.Write([&](auto &s) { s.WriteString(text, c.kind); });
        EXPECT_EQ(bytes, c.header + Bytes(c.storedLength, 'x'));

        auto in = files.Read(bytes);
        QString back;
        // Kinds 3 and 4 leave no length in the file, so ReadFixedString serves both and must be
        // told how many bytes to take.
        if (c.kind == 1)
            in->ReadShortString(back);
        else if (c.kind == 2)
            in->ReadLongString(back);
        else
            in->ReadFixedString(c.storedLength, back);
        // A text that was cut comes back shortened and without an error; the part past the limit
        // is lost when it is written.
        EXPECT_EQ(back, text.left(c.storedLength));
    }
}

// Each of the 11 characters takes one byte, so the length byte is 0b; in UTF-8 the Cyrillic
// letters would take two bytes and № three. The length counts stored bytes, and a change of
// encoding would alter both the length and the text.
TEST(NVStreamStrings, TextIsWindows1251OnDisk)
{
    TStreamFiles files;
    const QString text = QStringLiteral("Тест №1 «ё»");
    const QByteArray bytes = files.Write([&](auto &s) { s.WriteString(text, 1); });
    EXPECT_EQ(bytes, FromHex("0b d2e5f1f2 20 b931 20 abb8bb"));
    EXPECT_EQ(files.Read(bytes)->ReadShortString(), text);
}

// Neither call throws or leaves so much as a length, so a wrong kind shows itself only later, when
// a reader finds other bytes where the text should be.
TEST(NVStreamStrings, KindsOutsideOneToFourWriteNothing)
{
    TStreamFiles files;
    EXPECT_TRUE(files.Write([](auto &s) { s.WriteString(QStringLiteral("abc"), 0); s.WriteString(QStringLiteral("abc"), 5); }).isEmpty());
}

// The file has 5 bytes and 22 are asked for. Unlike the length-prefixed reads, which throw when
// the data runs out, this one reports the shortage by an empty result, so a caller must look at
// the text itself.
TEST(NVStreamStrings, FixedStringOnShortFileIsEmptyWithoutError)
{
    TStreamFiles files;
    auto in = files.Read("Quorv");
    // Starting from a non-empty value shows that the failed read clears the variable and does not
    // just leave it alone.
    QString signature = QStringLiteral("stale");
    EXPECT_NO_THROW(in->ReadFixedString(22, signature));
    EXPECT_TRUE(signature.isEmpty());
}

// ---- Blobs -----------------------------------------------------------------------------

TEST(NVStreamBlobs, RoundTripAndReadPositionRule)
{
    TStreamFiles files;
    TMemoryStream blob;
    // The blob's position now stands at 6, behind its data, yet WriteStream stores the whole
    // content; it does not start at the position.
    blob.Write("abcdef", 6);
    TMemoryStream empty;
    const QByteArray bytes = files.Write([&](auto &s) { s.WriteStream(&blob); s.WriteStream(&empty); });
    // A blob is an eight-byte size followed by its bytes. The empty one still writes its size of
    // 0, so the reader stays in step.
    EXPECT_EQ(bytes, FromHex("0600000000000000 616263646566 0000000000000000"));

    auto in = files.Read(bytes);
    TMemoryStream target;
    target.Write("XY", 2); // the blob's current position is 2: the bytes land after it
    in->ReadStream(&target);
    EXPECT_EQ(target.Data(), QByteArray("XYabcdef"));
    // After a blob with content the target is rewound to its very beginning, so a caller reading
    // on from here meets the old XY first.
    EXPECT_EQ(target.Position(), 0);

    TMemoryStream untouched;
    untouched.Write("keep", 4);
    in->ReadStream(&untouched); // size 0: left as it is
    EXPECT_EQ(untouched.Data(), QByteArray("keep"));
    // The rewind belongs to a blob with content; for size 0 the position stays where the caller
    // left it.
    EXPECT_EQ(untouched.Position(), 4);
}

// ---- Collections and string lists -------------------------------------------------------

TEST(NVStreamCollections, MissingWritesNothingEmptyWritesZero)
{
    TStreamFiles files;
    TNVCollection<TPoint> empty;
    // A null collection leaves no count at all, so the reading side must know that nothing was
    // written and not call ReadCollection for it.
    EXPECT_TRUE(files.Write([](auto &s) { s.WriteCollection(nullptr); }).isEmpty());
    const QByteArray bytes = files.Write([&](auto &s) { s.WriteCollection(&empty); });
    EXPECT_EQ(bytes, FromHex("00000000"));

    TNVCollection<TPoint> target;
    // An item present beforehand shows that reading replaces the content of the collection and
    // does not add to it.
    target.Add()->X = 7;
    files.Read(bytes)->ReadCollection(&target);
    EXPECT_EQ(target.Count(), 0);
}

TEST(NVStreamCollections, RecordsRoundTripInOrder)
{
    TStreamFiles files;
    TNVCollection<TPoint> points;
    for (int i = 0; i < 3; ++i) {
        TPoint *p = points.Add();
        p->X = i * 10;
        p->Label = QStringLiteral("п%1").arg(i);
    }
    const QByteArray bytes = files.Write([&](auto &s) { s.WriteCollection(&points); });
    EXPECT_EQ(bytes.left(4), FromHex("03000000"));
    // The first record follows the four-byte count: X is 0, the label has length 2 and bytes ef 30
    // for "п0", and the end byte closes it.
    EXPECT_EQ(bytes.mid(4, 8), FromHex("00000000 02 ef30 00"));

    TNVCollection<TPoint> back;
    files.Read(bytes)->ReadCollection(&back);
    ASSERT_EQ(back.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Items(i)->X, i * 10);
        EXPECT_EQ(back.Items(i)->Label, QStringLiteral("п%1").arg(i));
        EXPECT_EQ(back.Items(i)->Index(), i);
    }
    // ReadCollection must leave no update open, here after success and in
    // FailedItemStillEndsTheUpdate after an error.
    EXPECT_EQ(back.UpdateCount(), 0);
}

TEST(NVStreamCollections, LetsMessagesRunOnFirstItemThenEvery50ms)
{
    TStreamFiles files;
    TNVCollection<TPoint> points;
    for (int i = 0; i < 10; ++i)
        points.Add();
    const QByteArray bytes = files.Write([&](auto &s) { s.WriteCollection(&points); });

    TUiHooksRecorder hooks;
    TScriptedClock clock;
    // Time since the last messages is 20 and 40 ms at items 1 and 2 and 60 ms at item 3, the first
    // value past 50; counting then starts again, which gives every third item.
    clock.StepPerReading = 20; // the clock moves 20 ms an item
    TNVCollection<TPoint> back;
    files.Read(bytes)->ReadCollection(&back);
    EXPECT_EQ(back.Count(), 10);
    // Item 0 always; then 50 ms have passed at items 3, 6 and 9.
    EXPECT_EQ(hooks.Count(QStringLiteral("messages")), 4);
}

namespace {

// Time that moves only as the records read say: a record's cost in microseconds.
class TRecordTime : public IClock {
public:
    // Creating the object makes it the program's clock, and destroying it resets the clock with a
    // null pointer. The clock in force before is not remembered, so two of these must not overlap.
    TRecordTime() { SetClock(this); }
    ~TRecordTime() override { SetClock(nullptr); }
    // Moved by TCostly::LoadFromStream as records are read, so the results do not depend on the
    // speed of the machine.
    std::int64_t Micros = 0;
    // Counts calls of MonotonicMs, which lets a test check how seldom the reader asks for the
    // time.
    int Readings = 0;
    TDateTime Now() override { return TDateTime(45000.5); }
    std::int64_t MonotonicMs() override
    {
        ++Readings;
        // Callers see whole milliseconds, rounded down: 1999 microseconds read as 1 ms.
        return Micros / 1000;
    }
};

// Notes the time whenever window messages run.
class TMessageTimes : public TSilentUiHooks {
public:
    // Keeps a reference to the time object, which must therefore live longer; the tests declare
    // the time first, so that it is destroyed last.
    explicit TMessageTimes(const TRecordTime &time) : time_(time) { SetUiHooks(this); }
    ~TMessageTimes() override { SetUiHooks(nullptr); }
    std::vector<std::int64_t> Micros;
    // Takes the time from the field and not through MonotonicMs, so noting a time does not add to
    // Readings.
    void ProcessMessages() override { Micros.push_back(time_.Micros); }
    // The longest stretch without messages up to the given end.
    std::int64_t LongestGap(std::int64_t end) const
    {
        // Both ends of the run count: last starts at 0, so a late first message is a gap as well.
        // With messages at 0, 50000 and 100000 and an end at 170000 the result is 70000.
        std::int64_t longest = 0, last = 0;
        for (const std::int64_t t : Micros) {
            longest = std::max(longest, t - last);
            last = t;
        }
        // The stretch after the last message counts too; with no messages at all the result is the
        // whole run.
        return std::max(longest, end - last);
    }

private:
    const TRecordTime &time_;
};

// The collection creates its items itself, so a record being loaded reaches the clock through this
// pointer. It is set only around the read in ReadCostly; loading a TCostly at another time would
// dereference null.
TRecordTime *g_recordTime = nullptr;

// A record that costs time to read: its cost in microseconds, then a payload (long string).
class TCostly : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
    // The cost travels in the file, so the records read back move the clock by the amounts the
    // test chose.
    std::int32_t Cost = 0;
    QByteArray Payload;
    void SaveToStream(TNVFileStream *s) override
    {
        s->WriteInteger(Cost);
        // Kind 2 allows payloads of hundreds of kilobytes, which kind 1 would cut at 255 bytes.
        // With an empty payload a record takes 8 bytes.
        s->WriteStringBytes(Payload, 2);
    }
    void LoadFromStream(TNVFileStream *s) override
    {
        Cost = s->ReadInteger();
        Payload = s->ReadLongStringBytes();
        // The time moves once the record's data has been read, so messages run before the first
        // record are noted at 0.
        g_recordTime->Micros += Cost;
    }
};

// Reads runs of records (count, cost in microseconds, payload bytes) written into a
// section; gives the messages' times and the time at the end.
std::int64_t ReadCostly(const std::vector<std::tuple<int, int, int>> &runs, TRecordTime &time, TMessageTimes &messages,
                        int &records)
{
    TStreamFiles files;
    TNVCollection<TCostly> items;
    for (const auto &[count, cost, payload] : runs)
        for (int i = 0; i < count; ++i) {
            TCostly *r = items.Add();
            r->Cost = cost;
            r->Payload = QByteArray(payload, 'p');
        }
    const QByteArray bytes = files.Write([&](auto &s) {
        // Inside a section the records are read after the section has been opened with the same
        // mode, so the collection reader is tried on section data and not directly on the file.
        s.BeginSection();
        s.WriteCollection(&items);
        s.EndSection(smXorMaskB);
    });
    auto in = files.Read(bytes);
    in->BeginReadSection(smXorMaskB);
    // Set after the section is opened, so that the read of the collection is the only step that
    // can move the time.
    g_recordTime = &time;
    TNVCollection<TCostly> back;
    in->ReadCollection(&back);
    g_recordTime = nullptr;
    // The collection ends with this function, so the number of records is handed out separately
    // for the caller to check.
    records = back.Count();
    return time.Micros;
}

} // namespace

// Cheap records: the clock is read only every few records, and messages still run
// at least every 50 ms.
TEST(NVStreamCollections, ReadsTheClockEveryFewRecordsAndKeepsTheInterval)
{
    // Must come before the message recorder, which holds a reference to it.
    TRecordTime time;
    TMessageTimes messages(time);
    int records = 0;
    const std::int64_t end = ReadCostly({{100000, 2, 0}}, time, messages, records); // 200 ms in all
    ASSERT_EQ(records, 100000);
    EXPECT_EQ(messages.Micros.front(), 0) << "messages run at the first record";
    // The 1 ms beyond the interval leaves room for 500 records of 2 us between the moment messages
    // fall due and the clock reading that notices it.
    EXPECT_LE(messages.LongestGap(end), 51000);
    // 200 ms at one run of messages per 50 ms gives times near 0, 50, 100 and 150 ms, hence at
    // least four.
    EXPECT_GE(messages.Micros.size(), 4u);
    // The limit is 100000 / 16 = 6250 readings, so on average more than 16 records must pass
    // between two of them.
    EXPECT_LT(time.Readings, records / 16) << "the clock is not read for every record";
}

// After a run of cheap records, large slow ones: the bytes read bring the clock reading
// forward, so the messages are not held back by the record counter.
TEST(NVStreamCollections, LargeRecordsBringTheClockReadingForward)
{
    TRecordTime time;
    TMessageTimes messages(time);
    int records = 0;
    // 2,000 records of 1 us, then 30 of 300 KiB that take 3 ms each (90 ms in all).
    const std::int64_t end = ReadCostly({{2000, 1, 0}, {30, 3000, 300 * 1024}}, time, messages, records);
    // Checked first, because the time limits below mean something only if the whole run of 2000 +
    // 30 records was read.
    ASSERT_EQ(records, 2030);
    // The limit is the 50 ms interval plus one slow record of 3 ms. If no clock reading fell among
    // the 30 large records, the gap could reach the whole run, 2000 + 30 * 3000 = 92000 us.
    EXPECT_LE(messages.LongestGap(end), 53000) << "at most one large record late";
}

TEST(NVStreamCollections, FailedItemStillEndsTheUpdate)
{
    TStreamFiles files;
    auto in = files.Read(FromHex("02000000 05000000")); // two items announced, half of one there
    TNVCollection<TPoint> back;
    // The first item's X reads as 5 and then its label has no length byte, so the error arises
    // inside LoadFromStream, while the collection is being filled.
    EXPECT_THROW(in->ReadCollection(&back), EFileFormatError);
    EXPECT_EQ(back.UpdateCount(), 0);
}

TEST(NVStreamStringLists, CountZeroGivesNoListAndKindsRoundTrip)
{
    TStreamFiles files;
    // The empty text in the middle must survive as an entry: each text has its own length, so an
    // empty one still takes its place in the list.
    const QStringList list = {QStringLiteral("один"), QString(), QStringLiteral("three")};
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        const QByteArray bytes = files.Write([&](auto &s) { s.WriteStrings(&list, kind); });
        const auto back = files.Read(bytes)->ReadStrings(kind);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, list);
    }
    // A count of 0 and a count of -1 both give no list and no error.
    EXPECT_FALSE(files.Read(FromHex("00000000"))->ReadStrings(1).has_value());
    EXPECT_FALSE(files.Read(FromHex("ffffffff"))->ReadStrings(2).has_value());
    // A null list and a kind other than 1 and 2 write nothing, not even the count.
    EXPECT_TRUE(files.Write([&](auto &s) { s.WriteStrings(nullptr, 1); s.WriteStrings(&list, 3); }).isEmpty());

    const QStringList empty;
    // An empty list does write its count of 0, which reads back as no list; the difference between
    // empty and absent is not kept across a round trip.
    EXPECT_EQ(files.Write([&](auto &s) { s.WriteStrings(&empty, 2); }), FromHex("00000000"));
}

// ---- Sections --------------------------------------------------------------------------

namespace {
// Mixes fixed-width values with both length-prefixed kinds of text; unciphered it comes to 4 + 7 +
// 13 + 8 + 1 = 33 bytes.
void WritePayload(TNVFileStream &s)
{
    s.WriteInteger(42);
    s.WriteString(QStringLiteral("Раздел"), 1);
    s.WriteString(QStringLiteral("long text"), 2);
    s.WriteFloat(2.5);
    s.WriteByte(0);
}
// Has to follow the order of WritePayload exactly, since the stored values carry no mark of their
// type.
void CheckPayload(TNVFileStream &s)
{
    EXPECT_EQ(s.ReadInteger(), 42);
    EXPECT_EQ(s.ReadShortString(), QStringLiteral("Раздел"));
    EXPECT_EQ(s.ReadLongString(), QStringLiteral("long text"));
    EXPECT_EQ(s.ReadFloat(), 2.5);
    EXPECT_EQ(s.ReadByte(), 0);
}
} // namespace

TEST(NVStreamSections, EachModeAgainstGoldenBytes)
{
    // Mode 7 is none of the named ones and stands for the values that leave the section
    // unciphered, as mode 0 does in PlainModeStoresTheBytesAsTheyAre.
    const std::vector<std::pair<int, const char *>> modes = {
        {smPassPhrase1, "section-mode1"}, {smXorMaskA, "section-mode2"}, {smXorMaskB, "section-mode101"},
        {smPassPhrase2, "section-mode102"}, {7, "section-plain"}};
    for (const auto &[mode, golden] : modes) {
        SCOPED_TRACE(golden);
        TStreamFiles files;
        const QByteArray bytes = files.Write([&](auto &s) {
            // Puts three bytes before the section, so it neither starts nor ends at the edge of
            // the file.
            s.WriteStringBytes("SIG", 3);
            s.BeginSection();
            WritePayload(s);
            s.EndSection(mode);
            s.WriteInteger(-1); // after the section, back in the file
        });
        // The stored bytes are compared with a kept sample, so a change to a cipher that both
        // sides share is noticed although the round trip still works.
        EXPECT_TRUE(MatchesGolden(QString::fromLatin1(golden), bytes));

        auto in = files.Read(bytes);
        EXPECT_EQ(in->ReadFixedStringBytes(3), QByteArray("SIG"));
        // The file holds the section's length and text but not its mode, so the reader must pass
        // the one given to EndSection.
        in->BeginReadSection(mode);
        EXPECT_TRUE(in->InSection);
        CheckPayload(*in);
        in->EndReadSection();
        EXPECT_FALSE(in->InSection);
        // Reading goes on in the file right after the section's stored bytes, where the -1 was
        // written.
        EXPECT_EQ(in->ReadInteger(), -1);
    }
}

TEST(NVStreamSections, PlainModeStoresTheBytesAsTheyAre)
{
    TStreamFiles files;
    // The section adds just its four-byte length, here 4, in front of the integer.
    const QByteArray bytes = files.Write([](auto &s) { s.BeginSection(); s.WriteInteger(5); s.EndSection(0); });
    EXPECT_EQ(bytes, FromHex("04000000 05000000"));
}

TEST(NVStreamSections, EmptyAndSixteenByteSectionSizes)
{
    struct Case {
        int mode;
        int payload;
        qint64 storedLength; // the section's length field
    };
    // The masks keep the length. The pass-phrase modes fill 16-byte blocks with at least one byte
    // of padding and store Base64: 0 or 15 bytes take one block and 24 characters, while 16 bytes
    // need a second block, so 32 bytes become 44 characters.
    const std::vector<Case> cases = {{smXorMaskB, 0, 0}, {smXorMaskA, 16, 16}, {smPassPhrase1, 0, 24},
                                     {smPassPhrase1, 15, 24}, {smPassPhrase1, 16, 44}, {smPassPhrase2, 0, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.payload << " bytes");
        TStreamFiles files;
        const QByteArray bytes = files.Write([&](auto &s) {
            s.BeginSection();
            // Kind 4 adds no length, so the section holds exactly the payload's bytes.
            s.WriteStringBytes(Bytes(c.payload), 4);
            s.EndSection(c.mode);
        });
        ASSERT_GE(bytes.size(), 4);
        auto in = files.Read(bytes);
        EXPECT_EQ(in->ReadInteger(), c.storedLength);
        EXPECT_EQ(bytes.size(), 4 + c.storedLength);
        // Reading the length field above moved past it, and BeginReadSection needs to find it
        // again.
        in->Seek(0);
        in->BeginReadSection(c.mode);
        // Within a section BytesLeft counts the deciphered bytes still to be read, not the longer
        // stored text.
        EXPECT_EQ(in->BytesLeft(), c.payload);
    }
}

TEST(NVStreamSections, EndReadSectionDiscardsWhatIsLeft)
{
    TStreamFiles files;
    const QByteArray bytes = files.Write([](auto &s) {
        s.BeginSection();
        s.WriteInteger(1);
        s.WriteInteger(2);
        s.EndSection(smXorMaskB);
        s.WriteByte(9);
    });
    auto in = files.Read(bytes);
    in->BeginReadSection(smXorMaskB);
    EXPECT_EQ(in->ReadInteger(), 1);
    in->EndReadSection();
    // The second integer was not read, and it must not be left for a later section to find.
    EXPECT_EQ(in->SectionBuffer.Size(), 0);
    // The position in the file depends on the section's stored length, not on how much of it was
    // read.
    EXPECT_EQ(in->ReadByte(), 9);
}

// ---- Damaged and hostile input ------------------------------------------------------------

TEST(NVStreamBounds, CountsAndLengthsBeyondTheDataRaiseFormatError)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        std::function<void(TNVFileStream &)> read;
    };
    // Shared by the cases through references; what they hold between cases does not matter, as
    // each read is expected to throw.
    TNVCollection<TPoint> items;
    TMemoryStream blob;
    // Each length or count promises more than there is: ffffff7f is 2147483647, and the section's
    // 00000010 is 268435456 bytes with two present. Inside a section the limit is its own end, so
    // two bytes are too few for an integer. The truncated record reads X as 7 and then finds two
    // of the label's three bytes.
    const std::vector<Case> cases = {
        {"short integer", FromHex("0102"), [](auto &s) { s.ReadInteger(); }},
        {"empty file, byte", {}, [](auto &s) { s.ReadByte(); }},
        {"short-string length", FromHex("05 6162"), [](auto &s) { s.ReadShortString(); }},
        {"long-string length", FromHex("ffffff7f 61"), [](auto &s) { s.ReadLongString(); }},
        {"blob size", FromHex("ffffffffffffff7f"), [&](auto &s) { s.ReadStream(&blob); }},
        {"collection count 2^31-1", FromHex("ffffff7f 00000000"), [&](auto &s) { s.ReadCollection(&items); }},
        {"string-list count", FromHex("ffffff7f"), [](auto &s) { s.ReadStrings(2); }},
        {"section length", FromHex("00000010 0102"), [](auto &s) { s.BeginReadSection(smXorMaskB); }},
        {"inside a section", FromHex("02000000 0102"),
         [](auto &s) { s.BeginReadSection(smXorMaskB); s.ReadInteger(); }},
        {"truncated record", FromHex("01000000 07000000 03 6162"), [&](auto &s) { s.ReadCollection(&items); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TStreamFiles files;
        auto in = files.Read(c.bytes);
        // Written out instead of EXPECT_THROW, so that the message can be compared as well as the
        // type.
        try {
            c.read(*in);
            // Records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EFileFormatError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format"));
        }
    }
}

TEST(NVStreamBounds, FailedStringReadLeavesResultEmpty)
{
    TStreamFiles files;
    // The length says 9 and two bytes follow. The variable is cleared although the call throws, so
    // a caller that handles the error does not go on with the old text.
    auto in = files.Read(FromHex("09 6162"));
    QString s = QStringLiteral("stale");
    EXPECT_THROW(in->ReadShortString(s), EFileFormatError);
    EXPECT_TRUE(s.isEmpty());
}

// A text equal to what the variable holds is kept as it is (no new copy); any other text
// replaces it; both from a section and from the file.
TEST(NVStreamStrings, ATextEqualToTheValueHeldIsKept)
{
    TStreamFiles files;
    const QString held = QStringLiteral("Неопределенный");
    const QByteArray bytes = files.Write([&](auto &s) {
        for (int i = 0; i < 2; ++i) {
            s.WriteString(held, 1);
            s.WriteString(held, 2);
            // Has the same length as the held text and differs in the last two letters, so
            // comparing lengths or beginnings alone would wrongly keep the old value.
            s.WriteString(QStringLiteral("Неопределенная"), 1);
        }
        s.BeginSection();
        s.WriteString(held, 1);
        s.WriteString(QStringLiteral("Иной"), 2);
        s.EndSection(smXorMaskB);
    });
    auto in = files.Read(bytes);
    for (int i = 0; i < 2; ++i) {
        // Copies of a QString share one block of characters until one of them changes, so each
        // variable starts out pointing at the data of held.
        QString shortText = held, longText = held, other = held;
        in->ReadShortString(shortText);
        in->ReadLongString(longText);
        in->ReadShortString(other);
        // Compares addresses, not texts: a read that assigned a freshly decoded equal text would
        // fail here.
        EXPECT_EQ(shortText.constData(), held.constData()) << "the same text, not a copy";
        EXPECT_EQ(longText.constData(), held.constData());
        EXPECT_EQ(other, QStringLiteral("Неопределенная"));
    }
    in->BeginReadSection(smXorMaskB);
    QString inSection = held, replaced = held;
    in->ReadShortString(inSection);
    in->ReadLongString(replaced);
    EXPECT_EQ(inSection.constData(), held.constData());
    EXPECT_EQ(replaced, QStringLiteral("Иной"));
}

TEST(NVStreamBounds, ZeroAndNegativeCountsMeanNothing)
{
    TStreamFiles files;
    // In order: a short text of length 0, long texts of length -5 and 0, a collection count of
    // -10, a list count of 0 and a blob size of -1.
    auto in = files.Read(FromHex("00 fbffffff 00000000 f6ffffff 00000000 ffffffffffffffff"));
    EXPECT_TRUE(in->ReadShortString().isEmpty());
    EXPECT_TRUE(in->ReadLongString().isEmpty()); // length -5: empty text
    EXPECT_TRUE(in->ReadLongString().isEmpty());
    TNVCollection<TPoint> items;
    // Gives the negative count something to clear; the collection ends up empty, as with a count
    // of 0.
    items.Add();
    in->ReadCollection(&items); // count -10: no items
    EXPECT_EQ(items.Count(), 0);
    EXPECT_FALSE(in->ReadStrings(1).has_value());
    TMemoryStream blob;
    in->ReadStream(&blob);
    EXPECT_EQ(blob.Size(), 0);
    // Each zero or negative count used up its own field and nothing more, so the last read ends
    // exactly at the end of the file.
    EXPECT_EQ(in->BytesLeft(), 0);
}

TEST(NVStreamBounds, SectionDecipherFailures)
{
    struct Case {
        const char *name;
        QByteArray sectionText; // what the file stores as the section's text
        QString message;
    };
    const QString format = QStringLiteral("Invalid file format");
    const QString base64 = QStringLiteral("Invalid Base64 Character");
    // The 19 bytes of text fill two blocks, so this is 44 characters of Base64 and both places
    // damaged below lie inside it.
    const QByteArray good = EncryptTextWithPassPhrase("0123456789abcdefXYZ", FirstPassPhraseBytes());
    QByteArray withBreak = good;
    // The break is inserted between intact characters; it is refused and not skipped over as
    // layout.
    withBreak.insert(10, '\n');
    QByteArray withColon = good;
    // Overwrites one character and so keeps the length, which leaves the character itself as the
    // reason for the error.
    withColon[5] = ':';
    // "QUJD" is well-formed Base64 for three bytes, so it passes the character check and fails for
    // want of a full block, with the other message.
    const std::vector<Case> cases = {
        {"shorter than a block", "QUJD", format},
        {"line break", withBreak, base64},
        {"colon", withColon, base64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TStreamFiles files;
        // Kind 2 writes a four-byte length and then the bytes, the same layout as a section, so
        // damaged section text can be put in place directly.
        const QByteArray bytes = files.Write([&](auto &s) { s.WriteStringBytes(c.sectionText, 2); });
        auto in = files.Read(bytes);
        try {
            in->BeginReadSection(smPassPhrase1);
            ADD_FAILURE() << "no error";
        } catch (const ENVError &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// ---- Writing safely ---------------------------------------------------------------------

TEST(NVStreamWriting, OldFileStaysUntilCommit)
{
    TStreamFiles files;
    const QString path = files.Path(QStringLiteral("data.dat"));
    WriteFileBytes(path, "old");
    {
        TNVFileStream s(path, TOpenMode::Create);
        s.WriteStringBytes("new content", 4);
        // While the stream is open its bytes are not visible under the file's name, so other
        // readers still get the old content.
        EXPECT_EQ(ReadFileBytes(path), QByteArray("old"));
        // destroyed without Commit: a failed writer leaves the old file
    }
    EXPECT_EQ(ReadFileBytes(path), QByteArray("old"));
    {
        TNVFileStream s(path, TOpenMode::Create);
        s.WriteStringBytes("new content", 4);
        // Only this call puts the new content under the file's name; each successful writer has to
        // end with it.
        s.Commit();
    }
    EXPECT_EQ(ReadFileBytes(path), QByteArray("new content"));
}

TEST(NVStreamWriting, OpeningErrorsNameTheFile)
{
    TStreamFiles files;
    // The folder "none" does not exist either, which makes Create fail below: the stream does not
    // make missing folders.
    const QString missing = files.Path(QStringLiteral("none/missing.dat"));
    try {
        TNVFileStream s(missing, TOpenMode::OpenRead);
        ADD_FAILURE() << "opened a missing file";
    } catch (const EFileAccessError &e) {
        EXPECT_TRUE(e.Message().contains(missing));
    }
    EXPECT_THROW(TNVFileStream(missing, TOpenMode::Create), EFileAccessError);
}

TEST(NVStreamWriting, SizeFieldCanBePatchedAfterTheBody)
{
    TStreamFiles files;
    const QByteArray bytes = files.Write([](auto &s) {
        // Holds the place of the size, which is not known until the body has been written.
        s.WriteInt64(0);
        s.WriteStringBytes("body", 4);
        // 8 bytes of size field and 4 of body give 12, stored as 0c; the size counts its own field
        // too.
        const qint64 end = s.Position();
        s.Seek(0);
        // Overwrites the eight bytes in place; the body behind them stays.
        s.WriteInt64(end);
        // Returns to the end, so that further writing would add to the file and not overwrite the
        // body.
        s.Seek(end);
    });
    EXPECT_EQ(bytes, FromHex("0c00000000000000 626f6479"));
}
