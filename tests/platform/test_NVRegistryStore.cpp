// Tests of the registry's file store (NVRegistryStore) below TRegistry: one transaction
// applies a list of changes to the freshly read file and replaces it once, or leaves it
// as it was.

#include "platform/NVRegistryStore.h"
#include "tests/platform/StoreFolderFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <sys/stat.h>

using namespace quorvina;
using namespace quorvina::regstore;
using namespace quorvina::testkit;

namespace {

class RegistryFileStore : public TStoreFolderTest {
protected:
    // A change that sets an integer value of the key at path (made when missing).
    static TStoreChange SetInteger(const QString &key, const QString &name, std::int32_t value)
    {
        return [=](TKeyNode &root) {
            TKeyNode &node = MakeKeys(root, SplitKeyPath(key), nullptr, nullptr);
            TValue v;
            v.Name = name;
            v.Type = TRegDataType::Integer;
            v.Integer = value;
            if (TValue *old = node.FindValue(name)) {
                if (old->SameData(v))
                    return false;
                old->Integer = value;
                old->Type = TRegDataType::Integer;
                return true;
            }
            node.Values.push_back(v);
            return true;
        };
    }

    std::int32_t IntegerOf(const QString &key, const QString &name) const
    {
        const TLoadedStore loaded = LoadStore(StoreFile());
        EXPECT_EQ(loaded.State, TStoreState::Ok) << loaded.Problem.toStdString();
        const TKeyNode *node = WalkKeys(*loaded.Root, SplitKeyPath(key));
        const TValue *value = node ? node->FindValue(name) : nullptr;
        return value ? value->Integer : -1;
    }

    ino_t InodeOf(const QString &path) const
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(RegistryFileStore, ABatchOfChangesLandsInOneReplace)
{
    ASSERT_TRUE(ModifyStore(StoreFile(), SetInteger(QStringLiteral("\\A"), QStringLiteral("Old"), 1)).Written);
    const ino_t before = InodeOf(StoreFile());

    // Another program changes the file between two transactions: the batch re-reads it.
    TLoadedStore outside = LoadStore(StoreFile());
    MakeKeys(*outside.Root, {QStringLiteral("Other")}, nullptr, nullptr);
    WriteFileBytes(StoreFile(), SerializeStore(*outside.Root));

    // Later changes of one batch see what the earlier ones did to the same tree.
    std::vector<TStoreChange> batch = {
        SetInteger(QStringLiteral("\\A"), QStringLiteral("First"), 10),
        SetInteger(QStringLiteral("\\A\\B"), QStringLiteral("Second"), 20),
        [](TKeyNode &root) {
            TValue *first = WalkKeys(root, {QStringLiteral("a")})->FindValue(QStringLiteral("FIRST"));
            first->Integer += 1;
            return true;
        },
    };
    const TStoreCommit commit = ModifyStore(StoreFile(), batch);
    EXPECT_TRUE(commit.Written);
    ASSERT_TRUE(commit.Root);
    EXPECT_NE(InodeOf(StoreFile()), before) << "the file is replaced by a rename, not rewritten in place";
    EXPECT_EQ(IntegerOf(QStringLiteral("\\A"), QStringLiteral("Old")), 1);
    EXPECT_EQ(IntegerOf(QStringLiteral("\\A"), QStringLiteral("First")), 11);
    EXPECT_EQ(IntegerOf(QStringLiteral("\\A\\B"), QStringLiteral("Second")), 20);
    EXPECT_TRUE(WalkKeys(*commit.Root, {QStringLiteral("Other")})) << "the other program's key was lost";

    // The commit's stamp is the file's, so a cache may trust it.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(StoreFile()).constData(), &st), 0);
    EXPECT_EQ(commit.Stamp, StampOf(st));
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList{QStringLiteral("registry.json")});
}

TEST_F(RegistryFileStore, ABatchThatChangesNothingOrFailsLeavesTheFile)
{
    ASSERT_TRUE(ModifyStore(StoreFile(), SetInteger(QStringLiteral("\\A"), QStringLiteral("V"), 5)).Written);
    const QByteArray bytes = ReadFileBytes(StoreFile());
    const ino_t inode = InodeOf(StoreFile());

    const std::vector<TStoreChange> same = {SetInteger(QStringLiteral("\\A"), QStringLiteral("V"), 5),
                                            SetInteger(QStringLiteral("\\a"), QStringLiteral("v"), 5)};
    const TStoreCommit unchanged = ModifyStore(StoreFile(), same);
    EXPECT_FALSE(unchanged.Written);
    ASSERT_TRUE(unchanged.Root) << "the tree read under the lock is handed back";
    EXPECT_EQ(InodeOf(StoreFile()), inode);

    // A change that raises half-way through a batch: none of the batch lands.
    const std::vector<TStoreChange> broken = {
        SetInteger(QStringLiteral("\\A"), QStringLiteral("V"), 6),
        [](TKeyNode &) -> bool { throw std::runtime_error("refused"); },
    };
    EXPECT_THROW(ModifyStore(StoreFile(), broken), std::runtime_error);
    EXPECT_EQ(ReadFileBytes(StoreFile()), bytes);
    EXPECT_EQ(InodeOf(StoreFile()), inode);

    // The lock was given back: the next transaction goes through.
    EXPECT_TRUE(ModifyStore(StoreFile(), SetInteger(QStringLiteral("\\A"), QStringLiteral("V"), 7)).Written);
    EXPECT_EQ(IntegerOf(QStringLiteral("\\A"), QStringLiteral("V")), 7);
}

} // namespace
