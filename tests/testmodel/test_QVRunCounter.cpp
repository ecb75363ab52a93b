// The run counter: counts per TID in the options key, a damaged value, and the stored
// form, which earlier runs' counts depend on.

#include <gtest/gtest.h>

#include "foundation/NVIdentifiers.h"
#include "foundation/USettings.h"
#include "testmodel/QVRunCounter.h"
#include "testmodel/QVTest.h"
#include "tests/support/TestSupport.h"

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

TEST(RunCounter, CountsPerTID)
{
    TTempRegistry store;
    TTest a, b, sameAsA;
    a.TID = QStringLiteral("1-050101120000-ABCDEF123456");
    b.TID = QStringLiteral("1-050101120001-ABCDEF123456");
    sameAsA.TID = a.TID;
    EXPECT_EQ(a.GetRunCount(), 0);
    a.IncRunCount();
    EXPECT_EQ(a.GetRunCount(), 1);
    a.IncRunCount();
    EXPECT_EQ(a.GetRunCount(), 2);
    EXPECT_EQ(b.GetRunCount(), 0);
    b.IncRunCount();
    EXPECT_EQ(b.GetRunCount(), 1);
    EXPECT_EQ(a.GetRunCount(), 2);
    EXPECT_EQ(sameAsA.GetRunCount(), 2) << "two files of one test share the count";
}

TEST(RunCounter, ADamagedValueReadsZeroAndTheNextRunStoresOne)
{
    TTempRegistry store;
    TTest t;
    t.TID = QStringLiteral("T-damaged");
    const QString name = RunCountValueName(t.TID);
    const QStringList damaged = {QStringLiteral("not hex"), QStringLiteral("ABC"), RunCountValueData(3).left(4) + QStringLiteral("ZZ"),
                                 EncryptTextKey16(QStringLiteral("x7"), kRunCountValueKey),
                                 EncryptTextKey16(QStringLiteral("-4"), kRunCountValueKey)};
    for (const QString &data : damaged) {
        SCOPED_TRACE(data.toStdString());
        ASSERT_TRUE(OpenOptionsKey());
        WriteOptionString(name, data);
        EXPECT_EQ(t.GetRunCount(), 0);
        t.IncRunCount();
        EXPECT_EQ(t.GetRunCount(), 1);
    }
    // A value of another type is no count either.
    WriteOptionInteger(name, 5);
    EXPECT_EQ(t.GetRunCount(), 0);
    t.IncRunCount();
    EXPECT_EQ(t.GetRunCount(), 1);
}

TEST(RunCounter, StoredFormIsFrozen)
{
    // Counts written by earlier runs must read back: the value name and data of a count
    // are fixed for good.
    TTempRegistry store;
    TTest t;
    t.TID = QStringLiteral("1-040907100001-Z9999Z999999");
    t.IncRunCount();
    t.IncRunCount();
    ASSERT_TRUE(OpenOptionsKey());
    const QStringList names = OptionsRegistry->GetValueNames();
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0], QStringLiteral("5C65888F29D517FE928E07064D71B930F52D19221B8BFC53DF8126821B16E668F72B61EC9CA63D"
                                      "539C6EFF0F404527D0C6FCE655E106"));
    EXPECT_EQ(OptionsRegistry->ReadString(names[0]), QStringLiteral("274D")); // "2"
}

} // namespace
