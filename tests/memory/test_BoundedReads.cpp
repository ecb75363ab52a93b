// Reads of outside files stay within bounded memory: every count and length is checked
// against the bytes left before anything is reserved, a test file above the size the
// reader takes is refused before its body is read, and a whole load stays within about
// twice the file's size. The allocations are counted by the stand-in allocator of this
// suite (CountingAllocator.h).

#include "tests/memory/CountingAllocator.h"

#include "foundation/NVErrors.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVTest.h"
#include "tests/support/StreamFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <functional>
#include <gtest/gtest.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * 1024;

// A record that needs a thousand bytes.
class TThousandBytes : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
    char Bytes[1000];
    void LoadFromStream(TNVFileStream *s) override { s->ReadBuffer(Bytes, sizeof Bytes); }
};

QByteArray Int32Bytes(std::int32_t value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

struct THostileCase {
    const char *Name;
    QByteArray Bytes;
    std::function<void(TNVFileStream &)> Read;
    std::size_t MostReserved; // the largest single request allowed
};

void PrintTo(const THostileCase &c, std::ostream *os) { *os << c.Name; }

class BoundedStreamReads : public ::testing::TestWithParam<THostileCase> {};

} // namespace

// A count or length beyond the bytes left is refused before the allocator sees it; a
// count the bytes can hold reserves no more than the bytes left.
TEST_P(BoundedStreamReads, RefusedWithinTheBytesLeft)
{
    const THostileCase &c = GetParam();
    TStreamFiles files;
    auto in = files.Read(c.Bytes);
    TAllocationWatch watch;
    EXPECT_THROW(c.Read(*in), EFileFormatError);
    EXPECT_LE(watch.Largest(), c.MostReserved);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, BoundedStreamReads,
    ::testing::Values(
        THostileCase{"CollectionCountBeyondTheBytes", Int32Bytes(0x7FFFFFFF) + QByteArray(64, '\0'),
                     [](TNVFileStream &s) {
                         TNVCollection<TThousandBytes> items;
                         s.ReadCollection(&items);
                     },
                     64 * KiB},
        // A million announced and a million bytes there, but each record needs a thousand: the
        // list of records is reserved for no more than the bytes left, not for the count.
        THostileCase{"CollectionCountTheBytesCannotFill", Int32Bytes(1000000) + QByteArray(1000000, '\0'),
                     [](TNVFileStream &s) {
                         TNVCollection<TThousandBytes> items;
                         s.ReadCollection(&items);
                     },
                     1000000},
        THostileCase{"StringListCountBeyondTheBytes", Int32Bytes(0x7FFFFFFF) + QByteArray(64, '\0'),
                     [](TNVFileStream &s) { s.ReadStrings(1); }, 64 * KiB},
        THostileCase{"LongStringLengthBeyondTheBytes", Int32Bytes(0x7FFFFFFF) + QByteArray(64, 'a'),
                     [](TNVFileStream &s) { s.ReadLongString(); }, 64 * KiB},
        THostileCase{"BlobSizeBeyondTheBytes", QByteArray::fromHex("ffffffffffffff7f") + QByteArray(64, 'a'),
                     [](TNVFileStream &s) {
                         TMemoryStream blob;
                         s.ReadStream(&blob);
                     },
                     64 * KiB},
        THostileCase{"SectionLengthBeyondTheBytes", Int32Bytes(0x7FFFFFFF) + QByteArray(64, 'a'),
                     [](TNVFileStream &s) { s.BeginReadSection(smPassPhrase1); }, 64 * KiB}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------
// Test files

namespace {

class BoundedTestFile : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TScriptedClock Clock; // tests made one after the other hold the same dates
    TSilentUiHooks Hooks;
    void SetUp() override { SetUiHooks(&Hooks); }
    void TearDown() override { SetUiHooks(nullptr); }

    QString Path(const QString &name) const { return Dir.filePath(name); }

    // A sparse file of the given size: a test file's prefix (with that size), then for the
    // enciphered levels a section as long as the rest, then nothing written at all.
    QString SparseTestFile(qint64 size, std::int32_t level)
    {
        const QString path = Path(QStringLiteral("sparse%1-%2.test").arg(size).arg(level));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray head = QByteArray("Norvane Test");
        QByteArray number(8, Qt::Uninitialized);
        qToLittleEndian(std::int64_t(size), number.data());
        head += number + Int32Bytes(13) + Int32Bytes(level);
        if (level == 0 || level == 1)
            head += Int32Bytes(std::int32_t(std::min<qint64>(size - kTestFilePrefixSize - 4, 0x7FFFFFFF)));
        f.write(head);
        EXPECT_TRUE(f.resize(size));
        f.close();
        return path;
    }

    QString Saved(TTest &t, std::int32_t level, const QString &name)
    {
        const QString path = Path(name);
        t.SaveToFile(path, level);
        return path;
    }
};

// The test body of a plain (level 2) file re-enciphered as the section of level 0 or 1.
QByteArray AtLevel(const QByteArray &plain, std::int32_t level, const QString &scratch)
{
    if (level == kCodingPlain)
        return plain;
    {
        TNVFileStream out(scratch, TOpenMode::Create);
        out.WriteBuffer(plain.constData(), kTestFileSizeOffset);
        out.WriteInt64(0);
        out.WriteInteger(13);
        out.WriteInteger(level);
        out.BeginSection();
        out.WriteStringBytes(plain.mid(kTestFilePrefixSize), 4);
        out.EndSection(level == kCodingPassPhrase ? smPassPhrase1 : smXorMaskA);
        const qint64 size = out.Position();
        out.Seek(kTestFileSizeOffset);
        out.WriteInt64(size);
        out.Seek(size);
        out.Commit();
    }
    return ReadFileBytes(scratch);
}

} // namespace

TEST_F(BoundedTestFile, AboveTheLimitIsRefusedBeforeTheBodyIsRead)
{
    for (const std::int32_t level : {kCodingPassPhrase, kCodingPlain}) {
        for (const qint64 size : {qint64(2) << 30, kMaxTestFileSize + 1}) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << size << " bytes");
            const QString path = SparseTestFile(size, level);
            ASSERT_EQ(QFileInfo(path).size(), size);
            TAllocationWatch watch;
            TTest t;
            EXPECT_THROW(t.LoadFromFile(path), EFileFormatError);
            EXPECT_LE(watch.Largest(), 64 * KiB);
            EXPECT_LE(watch.PeakGrowth(), 1 * MiB);
            QFile::remove(path);
        }
    }
}

TEST_F(BoundedTestFile, AtTheLimitIsRead)
{
    // A plain body of zeros: every field at its smallest, the body ending after the analyses.
    const QString path = SparseTestFile(kMaxTestFileSize, kCodingPlain);
    TAllocationWatch watch;
    TTest t;
    EXPECT_TRUE(t.LoadFromFile(path));
    EXPECT_EQ(t.Questions->Count(), 0);
    EXPECT_LE(watch.Largest(), 64 * KiB);
}

// A question count beyond what the file holds is refused before anything is reserved for
// it: what the load allocates stays within the stream's buffer and the section.
TEST_F(BoundedTestFile, HostileQuestionCountIsRefusedBeforeAnythingIsReserved)
{
    // Where the count stands: the first byte in which a test of one question and one of
    // two differ (the size field aside) is the count's low byte.
    TTest one, two;
    one.Questions->Add();
    two.Questions->Add();
    two.Questions->Add();
    const QByteArray plainOne = ReadFileBytes(Saved(one, kCodingPlain, QStringLiteral("one.test")));
    const QByteArray plainTwo = ReadFileBytes(Saved(two, kCodingPlain, QStringLiteral("two.test")));
    qsizetype at = kTestFilePrefixSize;
    while (at < plainOne.size() && plainOne[at] == plainTwo[at])
        ++at;
    ASSERT_EQ(qFromLittleEndian<std::int32_t>(plainOne.constData() + at), 1);
    const std::int32_t bytesAfterCount = std::int32_t(plainOne.size() - at - 4);

    for (const std::int32_t level : {kCodingPassPhrase, kCodingXor, kCodingPlain}) {
        for (const std::int32_t count : {std::int32_t(0x7FFFFFFF), bytesAfterCount + 1}) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", count " << count);
            QByteArray plain = plainOne;
            qToLittleEndian(count, plain.data() + at);
            const QString path = Path(QStringLiteral("hostile.test"));
            WriteFileBytes(path, AtLevel(plain, level, Path(QStringLiteral("scratch.test"))));
            const qint64 fileSize = QFileInfo(path).size();
            TAllocationWatch watch;
            TTest t;
            EXPECT_THROW(t.LoadFromFile(path), EFileFormatError);
            EXPECT_LE(watch.Largest(), 64 * KiB + std::size_t(fileSize));
        }
    }
}

// A whole load of a test whose content is mostly document bytes holds at most the file
// twice over (the section and the records' copies of its bytes) and the records' own
// objects: the enciphered text is let go once decoded, and each blob is read straight into
// its record with exactly its size.
TEST_F(BoundedTestFile, LoadStaysWithinTwiceTheFileSize)
{
    TTest source;
    for (int i = 0; i < 60; ++i) {
        TQuestion *q = source.Questions->Add();
        q->TextType = 2;
        q->Text = QStringLiteral("Вопрос %1").arg(i);
        q->Data->Assign(QByteArray(48 * 1024, char('a' + i % 26)));
    }
    for (const std::int32_t level : {kCodingPassPhrase, kCodingXor, kCodingPlain}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const QString path = Saved(source, level, QStringLiteral("documents%1.test").arg(level));
        const qint64 fileSize = QFileInfo(path).size();
        TAllocationWatch watch;
        {
            TTest t;
            ASSERT_TRUE(t.LoadFromFile(path));
            ASSERT_EQ(t.Questions->Count(), 60);
            EXPECT_EQ(t.Questions->Items(59)->Data->Size(), 48 * 1024);
        }
        const std::size_t records = 60 * 4 * KiB; // a question with its parts and buffers
        EXPECT_LE(watch.PeakGrowth(), std::size_t(2 * fileSize) + records) << "file of " << fileSize << " bytes";
    }
}
