// The test catalogue entry: filling from a test, the restriction texts, the refresh from
// the test file (missing, restored, refused, damaged) and the stream form with its newer
// block.

#include <gtest/gtest.h>

#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestAccount.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Fixture for the tests of one catalogue entry. AppFolder is shared by the whole process, so SetUp
// points it at a fresh temporary directory and TearDown puts the old value back; otherwise later
// tests would look for their files in a deleted folder. Hooks records the warnings and ClockScript
// fixes the current time, so messages and time stamps can be compared exactly.
class CatalogueEntry : public ::testing::Test {
protected:
    QTemporaryDir App;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockScript;
    QString savedFolder_;

    void SetUp() override
    {
        ASSERT_TRUE(App.isValid());
        savedFolder_ = AppFolder;
        // The value ends in a slash; the tests likewise append file names straight to
        // TestsFolder().
        AppFolder = App.path() + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(TestsFolder()));
        // 45123.75 is day 45123 at 18:00. The fraction must not be zero, because one test tells
        // the date alone (45123.0) from the full moment (45123.75).
        ClockScript.NowValue = TDateTime(45123.75);
    }
    void TearDown() override { AppFolder = savedFolder_; }

    // Gives a test known values for the comparisons below. The kind 3, rating 7, question count 25
    // and header code 4 all differ, so two numbers copied crosswise would fail. Expected texts
    // such as "00:45:00" are written out in the tests and must change together with these values.
    static void FillTest(TTest &t)
    {
        t.SetTestKind(3);
        t.TestName = QStringLiteral("Основы химии");
        t.TID = QStringLiteral("1-050101120000-ABCDEF123456");
        t.TestRating = 7;
        t.TestQuestionCount = 25;
        t.HeaderCode = 4;
        t.Category = QStringLiteral("Естествознание");
        t.SubCategory = QStringLiteral("Химия");
        t.Developer->CopyrightText = QStringLiteral("© Лаборатория");
        t.Created = TDateTime(40000.0);
        t.Modified = TDateTime(41000.5);
        t.HasTimeLimit = true;
        // The fraction 0.03125 of a day is 0.03125 * 24 * 60 = 45 minutes. The whole days are
        // needed too: RestrictionTexts expects the same fraction without them to mean no limit.
        t.TimeLimit = TDateTime(45000.03125);
        t.IsSexLimit = true;
        t.Sex = 2;
        t.IsAgeLimit = true;
        t.AgeMin = 18;
        t.AgeMax = 60;
        t.Purpose->Text = QStringLiteral("Проверка знаний");
        t.Instruction->Text = QStringLiteral("Выберите один ответ");
        t.IsValid = true;
    }

    QString WriteTestFile(const QString &name, bool valid = true)
    {
        TTest t;
        FillTest(t);
        // Set after FillTest, which always sets IsValid to true.
        t.IsValid = valid;
        const QString path = TestsFolder() + name;
        t.SaveToFile(path);
        return path;
    }
};

// Builds an entry from a filled test, then fills it again with the test invalid, valid and absent.
// State follows the last test given, while IsUsing and WebReady can only be lost on the way.
TEST_F(CatalogueEntry, FillFromTestCopiesTheHeader)
{
    TTest t;
    FillTest(t);
    TNVCollection<TTestAccount> list;
    auto *entry = new TTestAccount(&list, &t, TestsFolder() + QStringLiteral("sub/chem.test"), QStringLiteral("папка"), true, 5);
    // The path is stored relative to the tests folder, with its subfolder kept.
    EXPECT_EQ(entry->FileName, QStringLiteral("sub/chem.test"));
    EXPECT_EQ(entry->Folder, QStringLiteral("папка"));
    EXPECT_EQ(entry->AccountKind, 5);
    EXPECT_TRUE(entry->IsUsing);
    EXPECT_EQ(entry->TestName, t.TestName);
    EXPECT_EQ(entry->TID, t.TID);
    EXPECT_EQ(entry->TestRating, 7);
    EXPECT_EQ(entry->TestQuestionCount, 25);
    EXPECT_EQ(entry->Reserved, 0);
    // FillTest sets no language, and an entry built without a test expects the same text.
    EXPECT_EQ(entry->Language, QStringLiteral("English"));
    EXPECT_EQ(entry->HeaderCode, 4);
    EXPECT_EQ(entry->TestType, 3);
    EXPECT_EQ(entry->Category, t.Category);
    EXPECT_EQ(entry->SubCategory, t.SubCategory);
    EXPECT_EQ(entry->Developer, QStringLiteral("© Лаборатория"));
    EXPECT_EQ(entry->DateCreated, TDateTime(40000.0));
    EXPECT_EQ(entry->TimeModified, TDateTime(41000.5));
    EXPECT_EQ(entry->TimeLimitation, QStringLiteral("00:45:00"));
    EXPECT_EQ(entry->AgeSexRestriction, QStringLiteral("Женщина 18 - 60  лет"));
    EXPECT_EQ(entry->Description, QStringLiteral("Проверка знаний"));
    EXPECT_EQ(entry->Instruction, QStringLiteral("Выберите один ответ"));
    EXPECT_EQ(entry->State, TTestAccount::StateValid);
    // The registration time comes from the scripted clock and not from the test's own Created or
    // Modified.
    EXPECT_EQ(entry->Registered, TDateTime(45123.75));
    EXPECT_FALSE(entry->Demo);
    EXPECT_FALSE(entry->Reserved3);
    EXPECT_TRUE(entry->Notes.isEmpty());

    // A test not declared valid is taken out of use, and out of the web.
    entry->WebReady = true;
    t.IsValid = false;
    entry->FillFromTest(&t);
    EXPECT_EQ(entry->State, TTestAccount::StateNotValid);
    EXPECT_FALSE(entry->IsUsing);
    EXPECT_FALSE(entry->WebReady);
    // and a later valid fill does not put it back
    t.IsValid = true;
    entry->FillFromTest(&t);
    EXPECT_EQ(entry->State, TTestAccount::StateValid);
    EXPECT_FALSE(entry->IsUsing);

    // A null test must leave the entry as it was; the TID still being there shows that nothing was
    // cleared.
    entry->FillFromTest(nullptr); // nothing
    EXPECT_EQ(entry->TID, t.TID);
}

// Without a test the constructor can set only the file name, the caller's arguments and defaults.
// IsUsing keeps the value passed in although State is StateNotValid, unlike a fill from an invalid
// test, which clears it.
TEST_F(CatalogueEntry, WithoutATestTheEntryWaitsForARefresh)
{
    TTestAccount entry(nullptr, nullptr, QStringLiteral("/elsewhere/x.test"), QString(), true, 0);
    EXPECT_EQ(entry.FileName, QStringLiteral("/elsewhere/x.test")) << "a file outside the tests folder stays absolute";
    EXPECT_TRUE(entry.TestName.isEmpty());
    EXPECT_TRUE(entry.TID.isEmpty());
    EXPECT_EQ(entry.Language, QStringLiteral("English"));
    EXPECT_EQ(entry.HeaderCode, 1);
    EXPECT_EQ(entry.TestType, 3);
    // The default creation date is the clock's day without its time, 45123.0, while the
    // modification time on the next line keeps the fraction.
    EXPECT_EQ(entry.DateCreated, TDateTime(45123.0));
    EXPECT_EQ(entry.TimeModified, TDateTime(45123.75));
    EXPECT_EQ(entry.State, TTestAccount::StateNotValid);
    EXPECT_TRUE(entry.IsUsing);
}

TEST_F(CatalogueEntry, RestrictionTexts)
{
    struct TCase {
        const char *Label;
        bool HasLimit;
        double Limit;
        bool SexLimit;
        int Sex;
        bool AgeLimit;
        double AgeMin, AgeMax;
        const char *Time;
        const char *Restriction;
    };
    // Each row sets the limits on a new test and checks both texts. The time shown is the fraction
    // of the day: 45000.75 gives 0.75 * 24 = 18:00:00. Sex 0 adds no caption, and sex 1 without
    // ages keeps the blank after the caption. In doubles 0.1 + 0.2 is slightly more than 0.3, yet
    // the text must read "0.3".
    const TCase cases[] = {
        {"a time below one day is no limit", true, 0.03125, false, 0, false, 0, 0, "не ограничено", "не ограничено"},
        {"the same time on a date", true, 45000.03125, false, 0, false, 0, 0, "00:45:00", "не ограничено"},
        {"a limit switched off", false, 45000.5, false, 0, false, 0, 0, "не ограничено", "не ограничено"},
        {"women of 18 to 60: two blanks before the last word", true, 45000.75, true, 2, true, 18, 60, "18:00:00",
         "Женщина 18 - 60  лет"},
        {"sex limit on with sex 0 and no age limit", false, 0, true, 0, false, 0, 0, "не ограничено", "не ограничено"},
        {"sex limit on with sex 0 and an age limit", false, 0, true, 0, true, 7, 12.5, "не ограничено", "7 - 12.5  лет"},
        {"men, no age limit", false, 0, true, 1, false, 0, 0, "не ограничено", "Мужчина "},
        {"a sex code beyond the captions gives an empty caption", false, 0, true, 9, false, 0, 0, "не ограничено", " "},
        {"ages through the number helper", false, 0, false, 0, true, 0.1 + 0.2, 65, "не ограничено", "0.3 - 65  лет"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        TTest t;
        t.HasTimeLimit = c.HasLimit;
        t.TimeLimit = TDateTime(c.Limit);
        t.IsSexLimit = c.SexLimit;
        t.Sex = std::uint8_t(c.Sex);
        t.IsAgeLimit = c.AgeLimit;
        t.AgeMin = c.AgeMin;
        t.AgeMax = c.AgeMax;
        EXPECT_EQ(TimeLimitationText(t), QString::fromUtf8(c.Time));
        EXPECT_EQ(AgeSexRestrictionText(t), QString::fromUtf8(c.Restriction));
    }
}

// Takes one entry through its file being present, removed and put back. Removal changes State and
// IsUsing but keeps the header, so the catalogue can still name the test.
TEST_F(CatalogueEntry, RefreshFollowsTheFile)
{
    const QString path = WriteTestFile(QStringLiteral("chem.test"));
    // Kept before the removal, so that the file put back is the same byte for byte and a changed
    // IsUsing can come only from the earlier loss.
    const QByteArray bytes = ReadFileBytes(path);
    TTestAccount entry(nullptr, nullptr, path, QString(), true, 0);
    ASSERT_EQ(entry.FileName, QStringLiteral("chem.test"));
    EXPECT_TRUE(entry.Refresh());
    EXPECT_EQ(entry.State, TTestAccount::StateValid);
    EXPECT_EQ(entry.TestName, QStringLiteral("Основы химии"));
    EXPECT_TRUE(entry.IsUsing);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(entry.Refresh());
    EXPECT_EQ(entry.State, TTestAccount::StateMissing);
    EXPECT_FALSE(entry.IsUsing);
    EXPECT_EQ(entry.TestName, QStringLiteral("Основы химии")) << "the header stays";

    WriteFileBytes(path, bytes);
    EXPECT_TRUE(entry.Refresh());
    EXPECT_EQ(entry.State, TTestAccount::StateValid);
    EXPECT_FALSE(entry.IsUsing) << "a refresh only ever takes an entry out of use";
    // A missing file is reported through State and the return value alone; a warning is expected
    // only for a file that is no test.
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
}

// Two failures that must not alter the entry. A file that is no test gives false and one warning;
// a damaged test throws. State and the header stay as the last good refresh left them, in contrast
// to a missing file.
TEST_F(CatalogueEntry, RefreshOfARefusedOrDamagedFileKeepsTheEntry)
{
    const QString path = WriteTestFile(QStringLiteral("chem.test"));
    TTestAccount entry(nullptr, nullptr, path, QString(), true, 0);
    ASSERT_TRUE(entry.Refresh());

    WriteFileBytes(path, QByteArray("this is no test at all, only text"));
    EXPECT_FALSE(entry.Refresh());
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{kNotATestMessage});
    EXPECT_EQ(entry.State, TTestAccount::StateValid);
    EXPECT_TRUE(entry.IsUsing);

    // A test file cut in the middle: the reader's error reaches the caller, the entry stays.
    QByteArray cut = ReadFileBytes(WriteTestFile(QStringLiteral("other.test")));
    cut.truncate(cut.size() / 2);
    QByteArray sizeField(8, '\0');
    const qint64 size = cut.size();
    // Copies the eight bytes in the machine's own order. On a little-endian machine a length of
    // 300 becomes 2C 01 followed by six zero bytes.
    std::memcpy(sizeField.data(), &size, 8); // the prefix's size field matches, so the body is read
    cut.replace(kTestFileSizeOffset, 8, sizeField);
    WriteFileBytes(path, cut);
    EXPECT_THROW(entry.Refresh(), ETestFileError);
    EXPECT_EQ(entry.State, TTestAccount::StateValid);
    EXPECT_EQ(entry.TestName, QStringLiteral("Основы химии"));
}

// Writes an entry and reads it back, then does the same with a stream cut to the older form. The
// fields that filling does not supply get their own values first, 11 and 12 for the two reserved
// numbers, so a swap or an omission shows.
TEST_F(CatalogueEntry, StreamFormAndTheOlderFormWithoutTheNewerBlock)
{
    TTest t;
    FillTest(t);
    TTestAccount written(nullptr, &t, TestsFolder() + QStringLiteral("a.test"), QStringLiteral("F"), true, 2);
    written.WebReady = true;
    written.Reserved = 11;
    written.Reserved2 = 12;
    written.Reserved3 = true;
    written.Notes = QStringLiteral("заметки");
    written.Demo = true;
    const QString file = App.filePath(QStringLiteral("entry.bin"));
    {
        TNVFileStream out(file, TOpenMode::Create);
        written.SaveToStream(&out);
        out.Commit();
    }
    TTestAccount read;
    {
        TNVFileStream in(file, TOpenMode::OpenRead);
        read.LoadFromStream(&in);
        // The reader must stop exactly at the end; a byte left over would be taken for the start
        // of whatever follows in a longer stream.
        EXPECT_EQ(in.Position(), in.Size());
    }
    TTestAccount copy;
    // Copied from the entry just read, so the loop below checks Assign against the same
    // expectations as the stream.
    copy.Assign(&read);
    for (const TTestAccount *e : {&read, &copy}) {
        EXPECT_EQ(e->IsUsing, written.IsUsing);
        EXPECT_EQ(e->AccountKind, 2);
        EXPECT_EQ(e->FileName, QStringLiteral("a.test"));
        EXPECT_EQ(e->Folder, QStringLiteral("F"));
        EXPECT_EQ(e->TID, written.TID);
        EXPECT_EQ(e->Reserved, 11);
        EXPECT_EQ(e->Reserved2, 12);
        EXPECT_EQ(e->TimeLimitation, written.TimeLimitation);
        EXPECT_EQ(e->AgeSexRestriction, written.AgeSexRestriction);
        EXPECT_EQ(e->Description, written.Description);
        EXPECT_EQ(e->Instruction, written.Instruction);
        EXPECT_EQ(e->Registered, written.Registered);
        EXPECT_EQ(e->DateCreated, written.DateCreated);
        EXPECT_TRUE(e->Demo);
        EXPECT_TRUE(e->WebReady);
        EXPECT_TRUE(e->Reserved3);
        EXPECT_EQ(e->Notes, QStringLiteral("заметки"));
    }

    // An entry written before the newer block existed: the stream ends with 0 after Demo.
    written.Notes.clear();
    {
        TNVFileStream out(file, TOpenMode::Create);
        written.SaveToStream(&out);
        out.Commit();
    }
    QByteArray bytes = ReadFileBytes(file);
    ASSERT_EQ(bytes.right(8), QByteArray::fromHex("0101010000000000")); // 1, WebReady, Reserved3, empty Notes, 0
    bytes.chop(8);
    bytes.append('\0');
    WriteFileBytes(file, bytes);
    TTestAccount old;
    // Set beforehand because the loader must leave the fields of an absent block alone. With
    // default values a loader that reset them would still pass.
    old.WebReady = true;
    old.Reserved3 = true;
    old.Notes = QStringLiteral("прежние");
    {
        TNVFileStream in(file, TOpenMode::OpenRead);
        old.LoadFromStream(&in);
        EXPECT_EQ(in.Position(), in.Size());
    }
    EXPECT_EQ(old.TID, written.TID);
    EXPECT_TRUE(old.Demo);
    EXPECT_TRUE(old.WebReady);
    EXPECT_TRUE(old.Reserved3);
    EXPECT_EQ(old.Notes, QStringLiteral("прежние"));
}

// Equal TID values make two entries equal even with different file names, and a comparison with
// null is false.
TEST_F(CatalogueEntry, EntriesCompareByTIDOnly)
{
    TTestAccount a, b;
    a.TID = b.TID = QStringLiteral("T-1");
    a.FileName = QStringLiteral("one.test");
    b.FileName = QStringLiteral("two.test");
    EXPECT_TRUE(a.IsEqual(&b));
    b.TID = QStringLiteral("T-2");
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(nullptr));
}

} // namespace
