// The score system: its defaults, the stream block of a test file (golden bytes, the older
// block, the type's low byte), the registry form, and the database form on an SQLite file
// and on a real MariaDB server, with the outcomes and their media rows.

#include <gtest/gtest.h>

#include "foundation/NVDataSet.h"
#include "foundation/NVSchema.h"
#include "foundation/NVSqlConnection.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonValues.h"
#include "foundation/UdmDB.h"
#include "foundation/USettings.h"
#include "testmodel/QVAnalyses.h"
#include "testmodel/QVScoreSystem.h"
#include "tests/support/StreamFixture.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>


#include <variant>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// ---- every field with the default the program documents for it

using TFloatMember = double TScoreSystemFields::*;
using TBoolMember = bool TScoreSystemFields::*;
using TIntegerMember = std::int32_t TScoreSystemFields::*;

// One row of the field tables below. The member pointer's type decides how a field is set,
// compared, stored and sized, so a single loop over the rows can serve the stream, registry and
// database tests alike. Default is a double for all three kinds, with 0 or 1 standing for a
// Boolean.
struct TExpectedField {
    const char *Name;
    std::variant<TFloatMember, TBoolMember, TIntegerMember> Member;
    double Default; // Booleans 0/1
};

// The name is turned into a string as well as a member pointer, so Name always matches the
// member's spelling. The registry and database tests rely on this, because they use Name as the
// value name and as the column name. A member that is neither double, bool nor std::int32_t does
// not compile here.
#define FIELD(name, d) TExpectedField{#name, &TScoreSystemFields::name, d}

// Fields 1 to 54 in stream order.
const std::vector<TExpectedField> kLeading = {
    FIELD(pa_Abstention1, 0),       FIELD(pa_TrueAnsVal1, 1),       FIELD(pa_IsTrueAnsDef1, 0),
    FIELD(pa_WrongAnsVal1, 0),      FIELD(pa_IsWrongAnsDef1, 0),    FIELD(pa_Abstention2, 0),
    FIELD(pa_TrueAnsVal2, 1),       FIELD(pa_IsTrueAnsDef2, 0),     FIELD(pa_WrongAnsVal2, -1),
    FIELD(pa_IsWrongAnsDef2, 0),    FIELD(pa_Abstention3, 0),       FIELD(pa_TrueAnsVal3, 1),
    FIELD(pa_IsTrueAnsDef3, 0),     FIELD(pa_WrongAnsVal3, -1),     FIELD(pa_IsWrongAnsDef3, 0),
    FIELD(pa_PartTrueAnsVal3, 0.5), FIELD(pa_IsPartTrueAnsDef3, 0), FIELD(pa_PartWrongAnsVal3, -0.5),
    FIELD(pa_IsPartWrongAnsDef3, 0), FIELD(pa_Abstention4, 0),      FIELD(pa_TrueAnsVal4, 1),
    FIELD(pa_IsTrueAnsDef4, 0),     FIELD(pa_WrongAnsVal4, 0),      FIELD(pa_IsWrongAnsDef4, 0),
    FIELD(pa_Abstention5, 0),       FIELD(pa_TruePosVal5, 1),       FIELD(pa_WrongPosVal5, -1),
    FIELD(pa_EscWrongPosVal5, 0),   FIELD(pa_Abstention6, 0),       FIELD(pa_TrueSequenceVal6, 1),
    FIELD(pa_IsTrueSequenceDef6, 0), FIELD(pa_WrongSequenceVal6, 0), FIELD(pa_IsWrongSequenceDef6, 0),
    FIELD(pa_Abstention7, 0),       FIELD(pa_TruePosVal7, 1),       FIELD(pa_WrongPosVal7, -1),
    FIELD(pa_EscWrongPosVal7, 0),   FIELD(pa_Abstention8, 0),       FIELD(pa_TrueAnsVal8, 1),
    FIELD(pa_WrongAnsVal8, -1),     FIELD(pa_Abstention9, 0),       FIELD(pa_TrueAnsVal9, 1),
    FIELD(pa_WrongAnsVal9, -1),     FIELD(pa_Abstention10, 0),      FIELD(pa_TrueSequenceVal10, 1),
    FIELD(pa_IsTrueSequenceDef10, 1), FIELD(pa_WrongSequenceVal10, 1), FIELD(pa_IsWrongSequenceDef10, 1),
    FIELD(pa_Abstention11, 0),      FIELD(pa_EssayMinPoint, 0),     FIELD(pa_EssayMaxPoint, 10),
    FIELD(pa_TipUsingPoints, -0.5), FIELD(pa_UsePercentRating, 1),  FIELD(pa_MarkCount, 5),
};
// Fields 56 and 58 to 60 (57, the type, is checked on its own).
const std::vector<TExpectedField> kTrailing = {
    FIELD(pa_PassLevel, 70),
    FIELD(ss_General_NoAnswerPoints, 0),
    FIELD(ss_General_RightAnswerPoints, 1),
    FIELD(ss_General_WrongAnswerPoints, 0),
};
#undef FIELD

// The order matters: a field's index feeds Distinct(), so SetDistinct() and ExpectDistinct() agree
// only while both walk this same list. The 54 leading fields come first, which puts pa_PassLevel
// at index 54 and the three general points at 55 to 57. ss_ScoreSystemType is not in the list, and
// the helpers below treat it separately.
std::vector<TExpectedField> AllFields()
{
    std::vector<TExpectedField> all = kLeading;
    all.insert(all.end(), kTrailing.begin(), kTrailing.end());
    return all;
}

// Merges several lambdas into one object whose call operators overload each other. std::visit then
// picks the lambda that takes the member pointer type held in the variant, and a type without a
// matching lambda is a compile error.
template <class... Ts> struct TOverloaded : Ts... {
    using Ts::operator()...;
};
// The deduction guide lets TOverloaded{...} find its template arguments from the lambdas. C++17
// needs it spelled out for an aggregate such as this one.
template <class... Ts> TOverloaded(Ts...) -> TOverloaded<Ts...>;

// A value for the i-th field that differs from its default and from every other field.
double Distinct(const TExpectedField &f, int i)
{
    // At index 55 a double gets 155.25, while an Integer at index 54 gets 1054, so the two ranges
    // never meet over the 58 fields. The fraction .25 is exact in binary, which lets the tests
    // compare with EXPECT_EQ after a round trip. A Boolean can only be flipped against its
    // default, so Booleans with the same default share a value.
    return std::visit(TOverloaded{[&](TFloatMember) { return 100.25 + i; }, [&](TBoolMember) { return f.Default ? 0.0 : 1.0; },
                                  [&](TIntegerMember) { return double(1000 + i); }},
                      f.Member);
}

// Brings each kind of field to a double so that one comparison serves all of them. Every 32-bit
// integer fits a double exactly, so nothing is lost on the way.
double ValueOf(const TScoreSystemFields &s, const TExpectedField &f)
{
    return std::visit(TOverloaded{[&](TFloatMember m) { return s.*m; }, [&](TBoolMember m) { return s.*m ? 1.0 : 0.0; },
                                  [&](TIntegerMember m) { return double(s.*m); }},
                      f.Member);
}

// The reverse of ValueOf(): any v other than 0 sets a Boolean to true, and an Integer takes v
// converted to 32 bits.
void Set(TScoreSystemFields &s, const TExpectedField &f, double v)
{
    std::visit(TOverloaded{[&](TFloatMember m) { s.*m = v; }, [&](TBoolMember m) { s.*m = v != 0; },
                           [&](TIntegerMember m) { s.*m = std::int32_t(v); }},
               f.Member);
}

// Moves every listed field and the type away from the defaults, so that a later load shows which
// fields it really wrote. The outcomes are left as they are, and tests that need some add them on
// their own.
void SetDistinct(TPredeterminedAnalyse &s)
{
    const auto all = AllFields();
    for (size_t i = 0; i < all.size(); ++i)
        Set(s, all[i], Distinct(all[i], int(i)));
    // The type is missing from AllFields(), so it is set by hand. AnswerKindValues is the type
    // stored as 2, which the tests with 258 depend on.
    s.ss_ScoreSystemType = TScoreSystemType::AnswerKindValues;
}

// Checks the fields and the type but not the outcomes, which the callers count themselves. The
// checks are not fatal, so one run names every field that is off.
void ExpectDefaults(const TPredeterminedAnalyse &s)
{
    for (const TExpectedField &f : AllFields())
        EXPECT_EQ(ValueOf(s, f), f.Default) << f.Name;
    EXPECT_EQ(s.ss_ScoreSystemType, TScoreSystemType::GeneralPoints);
}

// Holds for an object filled by SetDistinct() or loaded from a store that was written with the
// same Distinct() values and indexes. Like ExpectDefaults(), it says nothing about the outcomes.
void ExpectDistinct(const TPredeterminedAnalyse &s)
{
    const auto all = AllFields();
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(ValueOf(s, all[i]), Distinct(all[i], int(i))) << all[i].Name;
    EXPECT_EQ(s.ss_ScoreSystemType, TScoreSystemType::AnswerKindValues);
}

// Gives an outcome values that differ from those of an empty one, for example ages 7 to 77 against
// 1 to 150 and a coefficient of 0.6 against 1. A field lost in a round trip therefore shows up
// instead of matching a default by chance.
void FillOutcome(TAnalyseItem &a, double low, double high, const QString &text)
{
    a.IsAgeLimit = true;
    a.AgeMin = 7;
    a.AgeMax = 77;
    a.IntervalMin = low;
    a.IntervalMax = high;
    a.PresCoeff = 0.6;
    a.ResultEstimation = 5;
    a.ResultFormulation = text;
    a.ResultDescription->Text = text + QStringLiteral(" in words");
}

// ---- defaults

TEST(ScoreSystemDefaults, FreshObjectHasTheDocumentedDefaults)
{
    TPredeterminedAnalyse s;
    ExpectDefaults(s);
    EXPECT_EQ(s.pa_AnalyseItems.Count(), 0);
}

TEST(ScoreSystemDefaults, SetDefaultsLeavesTheOutcomes)
{
    TPredeterminedAnalyse s;
    SetDistinct(s);
    s.pa_AnalyseItems.Add();
    // SetDefaults() resets the fields and the type but must not clear the list, so the outcome
    // added above is still counted afterwards.
    s.SetDefaults();
    ExpectDefaults(s);
    EXPECT_EQ(s.pa_AnalyseItems.Count(), 1);
}

TEST(ScoreSystemDefaults, GlobalScoreSystemExistsWithTheDefaults)
{
    // This reads the object shared by the whole program as it stands, so a test that changes it
    // has to put it back.
    ExpectDefaults(GlobalScoreSystem);
    EXPECT_EQ(GlobalScoreSystem.pa_AnalyseItems.Count(), 0);
}

TEST(ScoreSystemDefaults, ScopeOneMakesTheGlobalOneEffective)
{
    TPredeterminedAnalyse own;
    // AppSettings is shared too, so the scope is saved here and restored at the end for the tests
    // that follow.
    const std::int32_t saved = AppSettings.edu_SystemSettingsScope;
    AppSettings.edu_SystemSettingsScope = 1;
    // The addresses are compared, not the contents: both objects hold defaults here, so equal
    // values would not tell which one was chosen.
    EXPECT_EQ(&EffectiveScoreSystem(&own), &GlobalScoreSystem);
    AppSettings.edu_SystemSettingsScope = 0;
    EXPECT_EQ(&EffectiveScoreSystem(&own), &own);
    AppSettings.edu_SystemSettingsScope = saved;
}

// ---- stream block

class ScoreSystemStream : public ::testing::Test {
protected:
    TStreamFiles files;
    QByteArray Write(TPredeterminedAnalyse &s)
    {
        // Passes the score system through a real file stream and returns the bytes that
        // SaveToStream() produced, which the tests then inspect, patch or shorten.
        return files.Write([&](TNVFileStream &st) { s.SaveToStream(&st); });
    }
    // Bytes of fields 1 to 54: Doubles 8, Booleans 1, Integers 4.
    static int LeadingSize()
    {
        // The size is added up from the member types, so it follows kLeading. The result is the
        // offset of the 4-byte outcome count, since the leading fields start the block.
        int n = 0;
        for (const TExpectedField &f : kLeading)
            n += std::visit(TOverloaded{[](TFloatMember) { return 8; }, [](TBoolMember) { return 1; }, [](TIntegerMember) { return 4; }},
                            f.Member);
        return n;
    }
    // 1, type, pass level, three general points, final byte.
    static constexpr int kNewerBlock = 1 + 4 + 4 + 3 * 8 + 1;
};

// Checks the written block in three ways: against the stored golden bytes, against a newer part
// built by hand here, and by reading it back. The golden file catches any change of layout, while
// the other two show where it went wrong.
TEST_F(ScoreSystemStream, BlockMatchesGoldenBytesAndReadsBack)
{
    TPredeterminedAnalyse s;
    SetDistinct(s);
    FillOutcome(*s.pa_AnalyseItems.Add(), 0, 49, QStringLiteral("Low"));
    FillOutcome(*s.pa_AnalyseItems.Add(), 50, 100, QStringLiteral("High"));
    const QByteArray bytes = Write(s);
    EXPECT_TRUE(MatchesGolden(QStringLiteral("score-system-block"), bytes));
    // With two outcomes the block must be longer than the leading fields, the count and the newer
    // block together. The check is fatal because the next one reads four bytes at an offset inside
    // the buffer.
    ASSERT_GT(bytes.size(), LeadingSize() + 4 + kNewerBlock);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(bytes.constData() + LeadingSize()), 2) << "the outcome count follows field 54";
    // The newer block: 1, the type, the pass level, the three general points, the last byte 0.
    const auto all = AllFields();
    // AllFields() puts the trailing fields straight after the leading ones, so t + i with i from 0
    // to 3 gives the pass level and then the three general points, the same order as in the
    // stream.
    const int t = int(kLeading.size()); // pa_PassLevel, then the general points
    QByteArray newer(1, '\1');
    newer += QByteArray::fromHex("02000000");
    for (int i = 0; i < 4; ++i) {
        const double v = Distinct(all[size_t(t + i)], t + i);
        // The pass level is a 4-byte Integer and the general points are 8-byte Doubles, all
        // little-endian. The values are 1054, 155.25, 156.25 and 157.25.
        QByteArray b(i == 0 ? 4 : 8, '\0');
        if (i == 0)
            qToLittleEndian(std::int32_t(v), b.data());
        else
            qToLittleEndian(v, b.data());
        newer += b;
    }
    newer += '\0';
    EXPECT_EQ(bytes.right(kNewerBlock), newer);

    TPredeterminedAnalyse read;
    auto in = files.Read(bytes);
    read.LoadFromStream(in.get());
    // Nothing may be left over: the reader has to consume the final 0 byte too, or whatever
    // follows the block in a test file would be read from the wrong place.
    EXPECT_EQ(in->BytesLeft(), 0);
    ExpectDistinct(read);
    ASSERT_EQ(read.pa_AnalyseItems.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(read.pa_AnalyseItems.Items(i)->IsEqual(s.pa_AnalyseItems.Items(i)));
        // The coefficient is compared on its own, so the test does not depend on IsEqual()
        // covering it.
        EXPECT_EQ(read.pa_AnalyseItems.Items(i)->PresCoeff, 0.6);
    }
}

// The type takes four bytes in the stream but only its low byte counts. Patching the second byte
// turns 02 00 00 00 into 02 01 00 00, which is 258, and its low byte is still 2.
TEST_F(ScoreSystemStream, TypeStoredAs258ReadsAsTwo)
{
    TPredeterminedAnalyse s;
    s.ss_ScoreSystemType = TScoreSystemType::AnswerKindValues;
    QByteArray bytes = Write(s);
    // The newer block is the last 34 bytes and opens with the byte 1, so the type starts 33 bytes
    // before the end.
    const qsizetype typeAt = bytes.size() - kNewerBlock + 1;
    ASSERT_EQ(bytes.mid(typeAt, 4), QByteArray::fromHex("02000000"));
    bytes[typeAt + 1] = '\x01'; // 0x00000102 = 258
    TPredeterminedAnalyse read;
    read.LoadFromStream(files.Read(bytes).get());
    EXPECT_EQ(read.ss_ScoreSystemType, TScoreSystemType::AnswerKindValues);
}

// The byte after the outcomes tells the reader whether a newer part follows: 1 means yes, 0 ends
// the block. With 0, the type, pass level and general points keep whatever the object held before.
// That is the defaults in a fresh object and the caller's own values in a reused one.
TEST_F(ScoreSystemStream, OlderBlockKeepsTypePassLevelAndGeneralPoints)
{
    TPredeterminedAnalyse s;
    SetDistinct(s);
    QByteArray bytes = Write(s);
    // Dropping the 34 bytes of the newer block removes its leading 1 as well, and the 0 appended
    // next takes that place.
    bytes.chop(kNewerBlock);
    bytes += '\0'; // the block ends after the outcomes

    TPredeterminedAnalyse fresh;
    auto in = files.Read(bytes);
    fresh.LoadFromStream(in.get());
    EXPECT_EQ(in->BytesLeft(), 0);
    EXPECT_EQ(fresh.ss_ScoreSystemType, TScoreSystemType::GeneralPoints);
    EXPECT_EQ(fresh.pa_PassLevel, 70);
    EXPECT_EQ(fresh.ss_General_NoAnswerPoints, 0.0);
    EXPECT_EQ(fresh.ss_General_RightAnswerPoints, 1.0);
    EXPECT_EQ(fresh.ss_General_WrongAnswerPoints, 0.0);
    // pa_MarkCount is field 54, the last before the outcome count, so a match here means the older
    // fields were read right up to their end.
    EXPECT_EQ(fresh.pa_MarkCount, s.pa_MarkCount) << "the older fields are read";

    TPredeterminedAnalyse reused;
    reused.ss_ScoreSystemType = TScoreSystemType::QuestionWeight;
    reused.pa_PassLevel = 55;
    // A second file name keeps this read apart from the stream in, which still exists at this
    // point.
    reused.LoadFromStream(files.Read(bytes, QStringLiteral("again.dat")).get());
    EXPECT_EQ(reused.ss_ScoreSystemType, TScoreSystemType::QuestionWeight);
    EXPECT_EQ(reused.pa_PassLevel, 55);
}

// A null stream leaves the object untouched. Distinct values are set first, because a wrong reset
// to defaults would go unnoticed in a fresh object.
TEST_F(ScoreSystemStream, MissingStreamDoesNothing)
{
    TPredeterminedAnalyse s;
    SetDistinct(s);
    s.LoadFromStream(nullptr);
    ExpectDistinct(s);
}

// ---- registry form

class ScoreSystemRegistry : public ::testing::Test {
protected:
    // The temporary registry is a member, so it exists before SetUp() opens the options key and is
    // destroyed after TearDown() has closed it.
    TTempRegistry store;
    void SetUp() override { ASSERT_TRUE(OpenOptionsKey()); }
    void TearDown() override { CloseOptionsKey(); }
};

// An open key without values resets the fields, the type and the outcome list. This differs from
// the database form, where a missing row leaves the fields as they are.
TEST_F(ScoreSystemRegistry, NoValuesGiveExactlyTheDefaults)
{
    TPredeterminedAnalyse s;
    SetDistinct(s);
    s.pa_AnalyseItems.Add();
    s.LoadFromRegistry();
    ExpectDefaults(s);
    EXPECT_EQ(s.pa_AnalyseItems.Count(), 0);
}

TEST_F(ScoreSystemRegistry, EveryValueIsReadUnderItsName)
{
    const auto all = AllFields();
    for (size_t i = 0; i < all.size(); ++i) {
        const QString name = QLatin1String(all[i].Name);
        const double v = Distinct(all[i], int(i));
        // Each value is written with the call for its member type, since the stored type matters
        // as much as the name.
        std::visit(TOverloaded{[&](TFloatMember) { WriteOptionFloat(name, v); }, [&](TBoolMember) { WriteOptionBool(name, v != 0); },
                               [&](TIntegerMember) { WriteOptionInteger(name, std::int32_t(v)); }},
                   all[i].Member);
    }
    // As in the stream, only the low byte of the type counts: 258 is 0x0102 and reads as 2,
    // AnswerKindValues.
    WriteOptionInteger(QStringLiteral("ss_ScoreSystemType"), 258);

    TPredeterminedAnalyse s;
    s.LoadFromRegistry();
    ExpectDistinct(s);
}

// The item count decides how many outcomes are made, and their names are numbered from 1, so
// AnalyseItem2_ fills Items(1). The first outcome has no values at all but is still created, with
// its defaults such as the upper age of 150. The DataUnit_ values go to the outcome's
// ResultLookAt.
TEST_F(ScoreSystemRegistry, OutcomesAreReadUnderTheirPrefix)
{
    WriteOptionInteger(QStringLiteral("pa_AnalyseItems_ItemCount"), 2);
    const QString b = QStringLiteral("pa_AnalyseItems_AnalyseItem2_");
    WriteOptionBool(b + QStringLiteral("IsSexLimit"), true);
    WriteOptionInteger(b + QStringLiteral("Sex"), 2);
    WriteOptionFloat(b + QStringLiteral("IntervalMin"), 50);
    WriteOptionFloat(b + QStringLiteral("IntervalMax"), 100);
    WriteOptionString(b + QStringLiteral("ResultFormulation"), QStringLiteral("Отлично"));
    WriteOptionInteger(b + QStringLiteral("DataUnit_ItemType"), 1);
    WriteOptionInteger(b + QStringLiteral("DataUnit_PlaceType"), 1);
    WriteOptionString(b + QStringLiteral("DataUnit_ItemName"), QStringLiteral("five.png"));

    TPredeterminedAnalyse s;
    s.LoadFromRegistry();
    ASSERT_EQ(s.pa_AnalyseItems.Count(), 2);
    const TAnalyseItem *first = s.pa_AnalyseItems.Items(0);
    EXPECT_FALSE(first->IsSexLimit);
    EXPECT_EQ(first->AgeMax, 150.0);
    const TAnalyseItem *second = s.pa_AnalyseItems.Items(1);
    EXPECT_TRUE(second->IsSexLimit);
    EXPECT_EQ(second->Sex, 2);
    EXPECT_EQ(second->IntervalMax, 100.0);
    EXPECT_EQ(second->ResultFormulation, QStringLiteral("Отлично"));
    EXPECT_EQ(second->ResultLookAt->ItemName, QStringLiteral("five.png"));
}

TEST_F(ScoreSystemRegistry, NothingHappensWithoutTheRegistryObject)
{
    // The value is stored before the key is closed, so a load that still reached the registry
    // would give 10 instead of the distinct 1054 and fail the test.
    WriteOptionInteger(QStringLiteral("pa_PassLevel"), 10);
    CloseOptionsKey(); // the object is gone
    TPredeterminedAnalyse s;
    SetDistinct(s);
    s.LoadFromRegistry();
    ExpectDistinct(s);
}

// ---- database form, on both database kinds

class ScoreSystemDatabase : public ::testing::TestWithParam<TBackend> {
protected:
    // The directory holds the SQLite file. It is declared before scratch and so is destroyed after
    // it, when the scratch database no longer needs the file.
    QTemporaryDir dir;
    TUiHooksRecorder hooks;
    TScratchDatabase scratch;
    TSqlDialect dialect = TSqlDialect::SQLite;

    void SetUp() override
    {
        QUORVINA_CREATE_SCRATCH_DATABASE(scratch, GetParam(), dir.filePath(QStringLiteral("scores.sqlite")),
                                         QStringLiteral("quorvina_scores"));
        dialect = scratch.Dialect;
        // The data objects must exist before the connection is opened, because dmDB.DBConnection
        // is one of them. TearDown() frees them while the scratch database is still there.
        ASSERT_TRUE(CreateDataObjects());
        ASSERT_TRUE(OpenConnection(dmDB.DBConnection.get(), scratch.ConnectionString)) << dmDB.DBConnection->LastError.toStdString();
    }

    void TearDown() override { FreeDataObjects(); }

    // Finds the program's own connection by its name, so the raw SQL of a test works on the same
    // database as the code it checks. The argument false keeps Qt from opening a closed
    // connection.
    QSqlDatabase Db() const { return QSqlDatabase::database(dmDB.DBConnection->Name(), false); }

    void Exec(const QString &sql)
    {
        // A failed ASSERT in here leaves Exec() but not the calling test, which goes on to its
        // next line.
        QSqlQuery q(Db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // A new row with the given columns, straight through the data set; its id.
    int Insert(const QString &table, const std::vector<std::pair<QString, QVariant>> &columns)
    {
        TNVDataSet raw(dmDB.DBConnection->Name());
        // The id -1 is used to match no row: it opens the table with its columns and no data,
        // ready for Append(). The new id is read after Post(), once the row has been stored.
        raw.OpenWhere(table, QStringLiteral("id"), -1);
        raw.Append();
        for (const auto &[name, value] : columns)
            raw.SetValue(name, value);
        raw.Post();
        return raw.Value(QStringLiteral("id")).toInt();
    }

    int Count(const QString &table, int owner)
    {
        TNVDataSet raw(dmDB.DBConnection->Name());
        raw.Open(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE owner_id = ?").arg(table), {owner});
        return raw.Value(QStringLiteral("n")).toInt();
    }

    // A ScoreSystem row of the owner with every field distinct (the type stored as 258).
    int InsertDistinctRow(int owner)
    {
        std::vector<std::pair<QString, QVariant>> columns = {{QStringLiteral("owner_id"), owner},
                                                             {QStringLiteral("ss_ScoreSystemType"), 258}};
        const auto all = AllFields();
        for (size_t i = 0; i < all.size(); ++i) {
            const double v = Distinct(all[i], int(i));
            // Doubles are bound as they are, while Booleans and Integers are bound as whole
            // numbers, so a Boolean column receives 0 or 1.
            columns.push_back({QLatin1String(all[i].Name),
                               std::holds_alternative<TFloatMember>(all[i].Member) ? QVariant(v) : QVariant(int(v))});
        }
        return Insert(QStringLiteral("ScoreSystem"), columns);
    }

    int InsertOutcome(int owner, double low, const QString &text)
    {
        // Sets just a few columns and leaves the others to the table. The interval always spans
        // 10, so low = 50 gives 50 to 60.
        return Insert(QStringLiteral("Outcomes"), {{QStringLiteral("owner_id"), owner},
                                                   {QStringLiteral("IntervalMin"), low},
                                                   {QStringLiteral("IntervalMax"), low + 10},
                                                   {QStringLiteral("PresCoeff"), 0.5},
                                                   {QStringLiteral("ResultFormulation"), text}});
    }

    int InsertMedium(int owner, const QString &caption)
    {
        return Insert(QStringLiteral("DataUnits"), {{QStringLiteral("owner_id"), owner},
                                                    {QStringLiteral("ItemType"), 1},
                                                    {QStringLiteral("PlaceType"), 1},
                                                    {QStringLiteral("Caption"), caption},
                                                    {QStringLiteral("ItemName"), caption + QStringLiteral(".png")},
                                                    {QStringLiteral("IsAutoShow"), 0}});
    }
};

// Follows the three levels of ownership: the score system row is found by owner -1, its outcomes
// by that row's id, and each outcome's medium by the outcome's id. A decoy row at every level
// belongs to someone else and must not turn up in the result.
TEST_P(ScoreSystemDatabase, EveryColumnIsReadWithTheOutcomesAndTheirMedia)
{
    InsertDistinctRow(7); // another owner's row
    const int row = InsertDistinctRow(-1);
    const int low = InsertOutcome(row, 0, QStringLiteral("Low"));
    const int high = InsertOutcome(row, 50, QStringLiteral("High"));
    // Only two score system rows exist, so row + 100 is the id of neither. The same idea with low
    // + 1000 gives a media row that belongs to no outcome.
    InsertOutcome(row + 100, 90, QStringLiteral("Other owner"));
    InsertMedium(high, QStringLiteral("first"));
    InsertMedium(high, QStringLiteral("second"));
    InsertMedium(low + 1000, QStringLiteral("stray"));

    TPredeterminedAnalyse s;
    s.LoadFromDataBase(-1);
    ExpectDistinct(s);
    ASSERT_EQ(s.pa_AnalyseItems.Count(), 2);
    EXPECT_EQ(s.pa_AnalyseItems.Items(0)->ResultFormulation, QStringLiteral("Low"));
    EXPECT_EQ(s.pa_AnalyseItems.Items(0)->ResultLookAt->ItemType, 0) << "no media row of its own";
    EXPECT_EQ(s.pa_AnalyseItems.Items(1)->ResultFormulation, QStringLiteral("High"));
    EXPECT_EQ(s.pa_AnalyseItems.Items(1)->PresCoeff, 0.5);
    EXPECT_EQ(s.pa_AnalyseItems.Items(1)->ResultLookAt->Caption, QStringLiteral("first")) << "the first media row by id";
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
}

// A NULL column must give the field's default, not zero and not the value held before, which is
// why distinct values are set first. The outcome row is nearly all NULL too and has to come out
// with ages 1 to 150 and a coefficient of 1.
TEST_P(ScoreSystemDatabase, NullColumnsGiveTheDefaults)
{
    const int row = Insert(QStringLiteral("ScoreSystem"), {{QStringLiteral("owner_id"), -1}});
    Insert(QStringLiteral("Outcomes"), {{QStringLiteral("owner_id"), row}, {QStringLiteral("IsAgeLimit"), 1}});

    TPredeterminedAnalyse s;
    SetDistinct(s);
    s.LoadFromDataBase(-1);
    ExpectDefaults(s);
    ASSERT_EQ(s.pa_AnalyseItems.Count(), 1);
    const TAnalyseItem *o = s.pa_AnalyseItems.Items(0);
    EXPECT_TRUE(o->IsAgeLimit);
    EXPECT_EQ(o->AgeMin, 1.0);
    EXPECT_EQ(o->AgeMax, 150.0);
    EXPECT_EQ(o->PresCoeff, 1.0);
}

TEST_P(ScoreSystemDatabase, MissingColumnsGiveTheDefaults)
{
    // The table is rebuilt with two of the score columns, as a database with fewer columns would
    // have it. Every other field then has to fall back to its default when the row is read.
    Exec(QStringLiteral("DROP TABLE ScoreSystem"));
    Exec(QStringLiteral("CREATE TABLE ScoreSystem (id INTEGER PRIMARY KEY, owner_id INTEGER, pa_TrueAnsVal1 DOUBLE, pa_PassLevel INTEGER)"));
    Exec(QStringLiteral("INSERT INTO ScoreSystem (id, owner_id, pa_TrueAnsVal1, pa_PassLevel) VALUES (3, -1, 2.5, 40)"));

    TPredeterminedAnalyse s;
    SetDistinct(s);
    s.LoadFromDataBase(-1);
    EXPECT_EQ(s.pa_TrueAnsVal1, 2.5);
    EXPECT_EQ(s.pa_PassLevel, 40);
    // The two values that were read are set back to their defaults, so that ExpectDefaults() can
    // check the other 56 fields and the type in one go.
    s.pa_TrueAnsVal1 = 1;
    s.pa_PassLevel = 70;
    ExpectDefaults(s);
}

// The ids go in as 10, 5, 2, so the first row inserted is not the right answer, and neither is the
// lowest id of the table, because row 2 belongs to owner 8. The outcomes must come from the chosen
// row 5 as well.
TEST_P(ScoreSystemDatabase, TheRowWithTheLowestIdIsUsed)
{
    Exec(QStringLiteral("INSERT INTO ScoreSystem (id, owner_id, pa_PassLevel) VALUES (10, -1, 10)"));
    Exec(QStringLiteral("INSERT INTO ScoreSystem (id, owner_id, pa_PassLevel) VALUES (5, -1, 5)"));
    Exec(QStringLiteral("INSERT INTO ScoreSystem (id, owner_id, pa_PassLevel) VALUES (2, 8, 2)"));
    InsertOutcome(5, 0, QStringLiteral("of row 5"));
    InsertOutcome(10, 0, QStringLiteral("of row 10"));

    TPredeterminedAnalyse s;
    s.LoadFromDataBase(-1);
    EXPECT_EQ(s.pa_PassLevel, 5);
    ASSERT_EQ(s.pa_AnalyseItems.Count(), 1);
    EXPECT_EQ(s.pa_AnalyseItems.Items(0)->ResultFormulation, QStringLiteral("of row 5"));
}

// Without a row for the owner the fields keep their values, yet the outcome list is still
// replaced: the two outcomes added here give way to the one stored under owner -1.
TEST_P(ScoreSystemDatabase, WithoutARowTheValuesStayAndOutcomesOfMinusOneAreTaken)
{
    InsertDistinctRow(3);
    InsertOutcome(-1, 0, QStringLiteral("stored under -1"));
    TPredeterminedAnalyse s;
    SetDistinct(s);
    s.pa_AnalyseItems.Add();
    s.pa_AnalyseItems.Add();
    s.LoadFromDataBase(-1);
    ExpectDistinct(s);
    ASSERT_EQ(s.pa_AnalyseItems.Count(), 1);
    EXPECT_EQ(s.pa_AnalyseItems.Items(0)->ResultFormulation, QStringLiteral("stored under -1"));
}

TEST_P(ScoreSystemDatabase, NoFreeQueryWarnsAndChangesNothing)
{
    InsertDistinctRow(-1);
    std::vector<int> busySlots;
    // Takes every query of the pool, so that the load finds none free and has to give up before it
    // touches the fields or the outcomes.
    for (int i = 0; i < kPoolSize; ++i) {
        int slot = 0;
        ASSERT_NE(AcquireQuery(slot), nullptr);
        busySlots.push_back(slot);
    }
    TPredeterminedAnalyse s;
    s.pa_AnalyseItems.Add()->ResultFormulation = QStringLiteral("kept");
    s.LoadFromDataBase(-1);
    // The slots are given back before the checks, so that a fatal check cannot leave the pool used
    // up.
    for (int slot : busySlots)
        ReleaseQuery(slot);
    ExpectDefaults(s);
    ASSERT_EQ(s.pa_AnalyseItems.Count(), 1);
    EXPECT_EQ(s.pa_AnalyseItems.Items(0)->ResultFormulation, QStringLiteral("kept"));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{DatabaseOverloadMessage()});
}

TEST_P(ScoreSystemDatabase, OutcomeRowStoresItsMediumAndReplacesOlderMediaRows)
{
    TAnalyseItem outcome;
    FillOutcome(outcome, 20, 30, QStringLiteral("Middle"));
    outcome.IsSexLimit = true;
    outcome.Sex = 1;
    outcome.ResultLookAt->ItemType = 1;
    outcome.ResultLookAt->PlaceType = 2;
    outcome.ResultLookAt->Caption = QStringLiteral("new");
    outcome.ResultLookAt->ItemName = QStringLiteral("new.png");

    // The id is declared outside the block because the pooled query goes back to the pool at its
    // end, and the checks further down need the id.
    int id = 0;
    {
        TPooledQuery pooled;
        TNVDataSet *q = pooled.Query();
        q->OpenWhere(QStringLiteral("Outcomes"), QStringLiteral("id"), -1);
        q->Append();
        // The medium's row is stored under the outcome's id, which an appended row lacks until it
        // is posted. SaveToDataSet() therefore posts the row on the way and returns to edit state,
        // and the caller posts once more to finish.
        outcome.SaveToDataSet(q, 9, QStringLiteral("owner_id"));
        EXPECT_EQ(q->State(), TNVDataSet::TState::Edit) << "the row is back in edit state";
        q->Post();
        id = q->Value(QStringLiteral("id")).toInt();
    }
    ASSERT_GT(id, 0);
    // The outcome now owns two media rows, its own from the first save and this one. The second
    // save must leave exactly one, and the comparison after reading back shows that it holds the
    // new medium.
    InsertMedium(id, QStringLiteral("old")); // a second media row of that outcome
    {
        TPooledQuery pooled;
        TNVDataSet *q = pooled.Query();
        q->OpenWhere(QStringLiteral("Outcomes"), QStringLiteral("id"), id);
        q->Edit();
        outcome.SaveToDataSet(q, 9, QStringLiteral("owner_id"));
        q->Post();
    }
    EXPECT_EQ(Count(QStringLiteral("DataUnits"), id), 1) << "older media rows are deleted";
    EXPECT_EQ(Count(QStringLiteral("Outcomes"), 9), 1);

    TNVCollection<TAnalyseItem> read;
    ASSERT_TRUE(LoadCollectionFromTable(QStringLiteral("Outcomes"), 9, &read, QStringLiteral("owner_id")));
    ASSERT_EQ(read.Count(), 1);
    EXPECT_TRUE(read.Items(0)->IsEqual(&outcome));
    EXPECT_EQ(read.Items(0)->PresCoeff, 0.6);
    // TextType is checked separately, so that the result does not rest on IsEqual() alone.
    EXPECT_EQ(read.Items(0)->ResultDescription->TextType, 0);
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
}

TEST_P(ScoreSystemDatabase, OutcomeSavedWithTheOtherQueriesBusyKeepsItsOldMedium)
{
    const int id = InsertOutcome(4, 0, QStringLiteral("Before"));
    InsertMedium(id, QStringLiteral("old"));
    TAnalyseItem outcome;
    FillOutcome(outcome, 1, 2, QStringLiteral("After"));
    outcome.ResultLookAt->ItemType = 1;
    outcome.ResultLookAt->ItemName = QStringLiteral("new.png");
    {
        TPooledQuery pooled;
        TNVDataSet *q = pooled.Query();
        q->OpenWhere(QStringLiteral("Outcomes"), QStringLiteral("id"), id);
        std::vector<int> busySlots;
        // Counting starts at 1 because the pooled query above already holds one slot. With the
        // rest taken, SaveToDataSet() finds no free query for the medium.
        for (int i = 1; i < kPoolSize; ++i) {
            int slot = 0;
            ASSERT_NE(AcquireQuery(slot), nullptr);
            busySlots.push_back(slot);
        }
        q->Edit();
        // No Post() follows here, so the text found below shows that SaveToDataSet() posted the
        // outcome's row itself. Storing the medium is given up with one warning, and the old media
        // row is not deleted either.
        outcome.SaveToDataSet(q, 4, QStringLiteral("owner_id"));
        for (int slot : busySlots)
            ReleaseQuery(slot);
    }
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{DatabaseOverloadMessage()});
    // This data set is created directly on the connection and takes no slot from the pool.
    TNVDataSet raw(dmDB.DBConnection->Name());
    raw.OpenWhere(QStringLiteral("Outcomes"), QStringLiteral("id"), id);
    EXPECT_EQ(raw.Value(QStringLiteral("ResultFormulation")).toString(), QStringLiteral("After")) << "its own row is posted";
    raw.OpenWhere(QStringLiteral("DataUnits"), QStringLiteral("owner_id"), id);
    ASSERT_EQ(raw.RecordCount(), 1);
    EXPECT_EQ(raw.Value(QStringLiteral("Caption")).toString(), QStringLiteral("old"));
}

// Runs each database test once per backend. GetParam() in SetUp() picks the database, and
// BackendName() puts the backend into the test's name so that a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreSystemDatabase, ::testing::Values(TBackend::SQLite, TBackend::MariaDB),
                         [](const auto &info) { return BackendName(info.param); });

} // namespace
