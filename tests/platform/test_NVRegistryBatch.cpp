// Tests of the registry's write batch: many changes of several keys land in one replace
// of the store file, merged into what others wrote meanwhile, all or nothing; and of the
// store's report of a damaged file.

#include "foundation/NVTestPoints.h"
#include "platform/NVRegistry.h"
#include "tests/platform/StoreFolderFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Paths start with a backslash here, while CurrentPath() gives the opened key without it.
// kSecondary is a direct child of kOptions, so once kOptions exists, creating it adds a single
// key.
const QString kOptions = QStringLiteral("\\SOFTWARE\\Norvane\\QuorvinaAgent2008\\Options");
const QString kSecondary = QStringLiteral("\\SOFTWARE\\Norvane\\QuorvinaAgent2008\\Options\\Secondary");

// Counts the replaces of the store file while it lives.
class TReplaceCounter {
public:
    TReplaceCounter()
    {
        replaces_ = 0;
        SetTestPointHook(&Count);
    }
    ~TReplaceCounter() { SetTestPointHook(nullptr); }
    int Replaces() const { return replaces_; }

private:
    static void Count(const char *point)
    {
        // Other test points reach the same hook and are passed over, so the count moves once per
        // finished replace.
        if (std::strcmp(point, "registry-after-replace") == 0)
            ++replaces_;
    }
    static inline int replaces_ = 0;
};

class RegistryBatch : public TStoreFolderTest {};

TEST_F(RegistryBatch, ManyChangesOfSeveralKeysAreOneReplace)
{
    {
        // This setup writes straight to the store. It runs before the counter and the batch exist,
        // so its replaces are not counted and its values are what the batch later meets in the
        // file.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kOptions, true));
        reg.WriteString(QStringLiteral("Old"), QStringLiteral("gone"));
        reg.WriteInteger(QStringLiteral("Kept"), 7);
    }
    const QByteArray before = ReadFileBytes(StoreFile());

    TReplaceCounter counter;
    // The batch has to exist before the keys are opened, because creating kSecondary is itself a
    // change it must collect.
    TRegistryWriteBatch batch;
    TRegistry options, secondary;
    ASSERT_TRUE(options.OpenKey(kOptions, true));
    ASSERT_TRUE(secondary.OpenKey(kSecondary, true)) << "a key the batch makes opens at once";
    EXPECT_EQ(secondary.CurrentPath(), QStringLiteral("SOFTWARE\\Norvane\\QuorvinaAgent2008\\Options\\Secondary"));
    for (int i = 0; i < 40; ++i)
        options.WriteInteger(QStringLiteral("Value%1").arg(i), i);
    options.WriteFloat(QStringLiteral("Ratio"), 0.5);
    options.WriteInteger(QStringLiteral("Kept"), 7); // as it is: changes nothing
    EXPECT_TRUE(options.DeleteValue(QStringLiteral("Old")));
    secondary.WriteBool(QStringLiteral("UseNow2"), true);
    secondary.WriteString(QStringLiteral("Cond2Value"), QStringLiteral("x"));

    // Nothing is written before the commit, and reads see the store as it was.
    EXPECT_EQ(counter.Replaces(), 0);
    EXPECT_EQ(ReadFileBytes(StoreFile()), before);
    EXPECT_FALSE(options.ValueExists(QStringLiteral("Value0")));
    EXPECT_EQ(options.ReadString(QStringLiteral("Old")), QStringLiteral("gone"));
    EXPECT_FALSE(secondary.ValueExists(QStringLiteral("UseNow2")));
    // The sum is 40 numbered values, Ratio, Kept, the deletion of Old, two values of Secondary and
    // the creation of Secondary, 46 in all. Kept counts although its value is the same: a change
    // is compared with the file at commit, not when it is collected. Opening the existing kOptions
    // adds nothing.
    EXPECT_EQ(batch.Count(), 40 + 1 + 1 + 1 + 2 + 1); // the values, the deletion, the new key

    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(counter.Replaces(), 1);
    EXPECT_EQ(batch.Count(), 0);
    TRegistry check;
    ASSERT_TRUE(check.OpenKeyReadOnly(kOptions));
    EXPECT_EQ(check.ReadInteger(QStringLiteral("Value39")), 39);
    EXPECT_EQ(check.ReadFloat(QStringLiteral("Ratio")), 0.5);
    EXPECT_EQ(check.ReadInteger(QStringLiteral("Kept")), 7);
    EXPECT_FALSE(check.ValueExists(QStringLiteral("Old")));
    ASSERT_TRUE(check.OpenKeyReadOnly(kSecondary));
    EXPECT_TRUE(check.ReadBool(QStringLiteral("UseNow2")));
    EXPECT_EQ(check.ReadString(QStringLiteral("Cond2Value")), QStringLiteral("x"));

    // Unchanged values commit without a replace.
    options.WriteInteger(QStringLiteral("Value3"), 3);
    // The batch object goes on collecting after a commit. Here it holds one change, but Value3 is
    // already 3 in the file, so Commit() returns false just as it does for the empty batch below.
    EXPECT_FALSE(batch.Commit());
    EXPECT_FALSE(batch.Commit()) << "an empty batch";
    EXPECT_EQ(counter.Replaces(), 1);
}

TEST_F(RegistryBatch, LaterChangesOfOneValueWinEvenBackToTheStoredValue)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kOptions, true));
    reg.WriteInteger(QStringLiteral("Theme"), 0);
    reg.WriteString(QStringLiteral("Font"), QStringLiteral("Tahoma"));
    {
        TRegistryWriteBatch batch;
        reg.WriteInteger(QStringLiteral("Theme"), 5);
        // The file still holds 0 at this point, with 5 waiting in the batch. If this write were
        // dropped for matching the file, the commit would leave Theme at 5.
        reg.WriteInteger(QStringLiteral("Theme"), 0); // what the file already holds
        reg.WriteString(QStringLiteral("Font"), QStringLiteral("Arial"));
        reg.WriteInteger(QStringLiteral("Font"), 9); // another type replaces the value
        batch.Commit();
    }
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Theme")), 0);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Font")), 9);
}

TEST_F(RegistryBatch, ValuesWrittenMeanwhileByOthersAreKept)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kOptions, true));
    reg.WriteInteger(QStringLiteral("Shared"), 1);

    TRegistryWriteBatch batch;
    reg.WriteInteger(QStringLiteral("Mine"), 2);
    // Another thread (outside the batch, which belongs to this one) writes meanwhile.
    std::thread other([] {
        TRegistry reg2;
        ASSERT_TRUE(reg2.OpenKey(kOptions, false));
        reg2.WriteInteger(QStringLiteral("Theirs"), 3);
        reg2.WriteInteger(QStringLiteral("Shared"), 4);
    });
    other.join();
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Theirs")), 3) << "the other thread's write is not in the batch";
    batch.Commit();
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Mine")), 2);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Theirs")), 3);
    // The batch carries the change of Mine, not a copy of the key as it was when the batch began.
    // Writing back such a copy would return Shared from 4 to 1 and lose Theirs.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Shared")), 4);
}

TEST_F(RegistryBatch, WithoutCommitNothingIsWritten)
{
    {
        TRegistryWriteBatch batch;
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kOptions, true));
        reg.WriteString(QStringLiteral("Lost"), QStringLiteral("x"));
    }
    // Opening with the create flag was held back too, so even the folder of the store is absent.
    EXPECT_FALSE(QFileInfo::exists(Folder())) << "an abandoned batch made the store";
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists(kOptions));
    // The thread writes directly again.
    ASSERT_TRUE(reg.OpenKey(kOptions, true));
    reg.WriteString(QStringLiteral("Direct"), QStringLiteral("y"));
    EXPECT_TRUE(QFileInfo::exists(StoreFile()));
}

TEST_F(RegistryBatch, InnerBatchJoinsTheOuterOne)
{
    TReplaceCounter counter;
    TRegistryWriteBatch outer;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kOptions, true));
    reg.WriteInteger(QStringLiteral("A"), 1);
    {
        TRegistryWriteBatch inner;
        reg.WriteInteger(QStringLiteral("B"), 2);
        // The three are the creation of the key, A and B: the inner batch reports the shared list,
        // not its own part.
        EXPECT_EQ(inner.Count(), 3);
        // An inner commit returns false and leaves the changes to the outer batch, which is why B
        // is still not readable after the inner scope ends.
        EXPECT_FALSE(inner.Commit());
    }
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("B")));
    EXPECT_TRUE(outer.Commit());
    EXPECT_EQ(counter.Replaces(), 1);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("A")), 1);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("B")), 2);
}

TEST_F(RegistryBatch, DamagedFileRefusesTheWholeBatchAndIsReported)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kOptions, true));
    reg.WriteInteger(QStringLiteral("A"), 1);
    EXPECT_EQ(RegistryStoreProblem(), QString());

    TRegistryWriteBatch batch;
    reg.WriteInteger(QStringLiteral("B"), 2);
    // This is well-formed JSON, but its key names "A" and "a" differ only in case and so count as
    // the same key twice. The problem text is expected to say that a key is repeated.
    const QByteArray damaged = R"({"format":1,"keys":{"A":{},"a":{}}})";
    // The damage comes after B was collected, so it is the commit's own read of the file that must
    // find it. The file has to keep these exact bytes, since replacing it would destroy whatever
    // could still be recovered.
    WriteFileBytes(StoreFile(), damaged);
    EXPECT_THROW(batch.Commit(), ERegistryException);
    EXPECT_EQ(ReadFileBytes(StoreFile()), damaged);
    EXPECT_EQ(batch.Count(), 0) << "the refused changes are dropped";
    EXPECT_TRUE(RegistryStoreProblem().contains(QStringLiteral("повторяется"))) << RegistryStoreProblem().toStdString();

    ASSERT_TRUE(QFile::remove(StoreFile()));
    EXPECT_EQ(RegistryStoreProblem(), QString()) << "a missing store is an empty one";
}

} // namespace

namespace {

class RegistrySnapshot : public TStoreFolderTest {};

// A snapshot fixes what its thread reads until that thread writes something itself; the steps
// below follow A through 1, 2 and 5.
TEST_F(RegistrySnapshot, ReadsSeeOneVersionAndTheThreadsOwnChanges)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kOptions, true));
    reg.WriteInteger(QStringLiteral("A"), 1);
    // Writes from a separate thread, whose changes the snapshot of the test's thread must not
    // show. Joining before the return makes the write complete by the next read, and keeps the
    // captured name pointer valid while it is used.
    auto writeElsewhere = [](const char *name, int value) {
        std::thread other([=] {
            TRegistry reg2;
            ASSERT_TRUE(reg2.OpenKey(kOptions, false));
            reg2.WriteInteger(QString::fromLatin1(name), value);
        });
        other.join();
    };
    {
        TRegistryReadSnapshot snapshot;
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("A")), 1);
        writeElsewhere("A", 2);
        writeElsewhere("B", 3);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("A")), 1) << "a read looked at the store again";
        EXPECT_FALSE(reg.ValueExists(QStringLiteral("B")));
        {
            // The inner snapshot looks at the store anew and finds A at 2. When it ends, the outer
            // view comes back unchanged, so A reads as 1 again.
            TRegistryReadSnapshot inner; // its own look
            EXPECT_EQ(reg.ReadInteger(QStringLiteral("A")), 2);
        }
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("A")), 1);
        reg.WriteInteger(QStringLiteral("C"), 4); // the thread's own change shows at once
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("C")), 4);
        // Writing C merged it into the current file, and the snapshot moved on to that result. B,
        // written elsewhere and hidden until now, therefore appears together with C.
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("B")), 3);
    }
    // With no snapshot alive, the next read has to notice the newer file by itself.
    writeElsewhere("A", 5);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("A")), 5);
}

} // namespace
