/*
 * Builds and maintains the catalogue entry of one test: a flat copy of the descriptive data of a
 * TTest, with the entry's own flags and dates. Data goes from the test file through
 * TTest::LoadFromFile into FillFromTest, which both the constructor and Refresh use, and the two
 * text helpers turn the limits into display strings there. StreamFields then stores the entry in a
 * fixed order, so those strings are read back without opening the test.
 */
#include "testmodel/QVTestAccount.h"

#include "foundation/NVClock.h"
#include "foundation/NVPath.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UCommonValues.h"
#include "testmodel/QVTest.h"

#include <QFileInfo>

#include <cmath>

namespace quorvina {
namespace {

const QString kDefaultLanguage = QStringLiteral("English");

// Ages and other numbers of a restriction: the shortest decimal form, as people read it.
QString AgeText(double value) { return FormatNumber(value, 15); }

} // namespace

QString TimeLimitationText(const TTest &test)
{
    // The comparison is negated so that a NaN value also counts as not limited; a plain "less than
    // 1.0" would let it through.
    if (!test.HasTimeLimit || !(test.TimeLimit.Value >= 1.0))
        return kNotLimitedText;
    // The whole days are dropped and only the time of day is shown: 1.0625 leaves 0.0625 of a day,
    // that is 5400 seconds, and gives "01:30:00".
    const int seconds = test.TimeLimit.MillisecondOfDay() / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString AgeSexRestrictionText(const TTest &test)
{
    // Sex 0 means no restriction even when the flag is on, so it must not produce a sex name.
    const bool bySex = test.IsSexLimit && test.Sex != 0;
    if (!bySex && !test.IsAgeLimit)
        return kNotLimitedText;
    QString text;
    if (bySex)
        text += SexNames.value(test.Sex) + QLatin1Char(' ');
    if (test.IsAgeLimit)
        text += AgeText(test.AgeMin) + QStringLiteral(" - ") + AgeText(test.AgeMax) + QLatin1Char(' ')
              + QStringLiteral(" лет");
    return text;
}

TTestAccount::TTestAccount(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

TTestAccount::TTestAccount(TNorvaneCollection *collection, const TTest *test, const QString &fileName,
                           const QString &folder, bool inUse, std::uint8_t accountKind)
    : TNorvaneCollectionItem(collection)
{
    // Must be set before FillFromTest, which reads IsUsing and clears it when the test is not
    // valid.
    IsUsing = inUse;
    AccountKind = accountKind;
    // Kept relative to the tests folder; Refresh turns it back into an absolute path before it
    // looks for the file.
    FileName = TestsFolderPathToRelative(fileName);
    Folder = folder;
    if (test) {
        FillFromTest(test);
    } else {
        TestRating = 0;
        TestQuestionCount = 0;
        Reserved = 0;
        Language = kDefaultLanguage;
        HeaderCode = 1;
        TestType = 3;
        // The floor drops the time of day, so 45000.75 becomes 45000, in line with TTest::Created,
        // which holds a day only.
        DateCreated = TDateTime(std::floor(Clock().Now().Value));
        TimeModified = Clock().Now();
        State = StateNotValid;
    }
    Reserved2 = 0;
    Registered = Clock().Now();
    Demo = DefaultRecordOrigin != 0;
    Reserved3 = false;
    Notes.clear();
}

// Overwrites what comes from the test and leaves the entry's own data (FileName, Folder,
// AccountKind, Registered, Demo, Notes) alone, so a refresh doesn't lose it. A null test changes
// nothing.
void TTestAccount::FillFromTest(const TTest *test)
{
    if (!test)
        return;
    TestName = test->TestName;
    TID = test->TID;
    TestRating = test->TestRating;
    TestQuestionCount = test->TestQuestionCount;
    HeaderCode = test->HeaderCode;
    Category = test->Category;
    SubCategory = test->SubCategory;
    Reserved = 0;
    Language = kDefaultLanguage;
    TestType = test->TestKind;
    Developer = test->Developer ? test->Developer->CopyrightText : QString();
    DateCreated = test->Created;
    TimeModified = test->Modified;
    TimeLimitation = TimeLimitationText(*test);
    AgeSexRestriction = AgeSexRestrictionText(*test);
    Description = test->Purpose ? test->Purpose->Text : QString();
    Instruction = test->Instruction ? test->Instruction->Text : QString();
    State = test->IsValid ? StateValid : StateNotValid;
    // State has to be set first. This line and the next can only clear a flag: an entry that lost
    // it through an invalid test doesn't get it back when a later refresh finds the test valid.
    IsUsing = IsUsing && State == StateValid;
    WebReady = WebReady && State == StateValid;
}

// Returns true only when the entry was filled anew. A missing file is recorded in State, while a
// file that LoadFromFile rejects leaves the entry as it was. An ETestFileError passes to the
// caller, also before any field has changed.
bool TTestAccount::Refresh()
{
    const QString path = LocalPath(TestsFolderPathToAbsolute(FileName));
    if (!QFileInfo(path).isFile()) {
        State = StateMissing;
        IsUsing = false;
        return false;
    }
    // A new object for each call, because LoadFromFile expects one that still has its defaults.
    TTest test;
    if (!test.LoadFromFile(path))
        return false;
    FillFromTest(&test);
    return true;
}

// Identity is the TID alone, so two entries for different files with the same TID are equal. Null
// or an item of another type is unequal, as the cast yields null.
bool TTestAccount::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *t = dynamic_cast<const TTestAccount *>(other);
    return t && t->TID == TID;
}

// Copies the same fields that StreamFields stores, so a field added to one belongs in the other
// too. A null source or one of another type leaves this entry unchanged.
void TTestAccount::Assign(const TNorvaneCollectionItem *source)
{
    const auto *t = dynamic_cast<const TTestAccount *>(source);
    if (!t)
        return;
    IsUsing = t->IsUsing;
    AccountKind = t->AccountKind;
    FileName = t->FileName;
    Folder = t->Folder;
    TestName = t->TestName;
    TID = t->TID;
    TestRating = t->TestRating;
    TestQuestionCount = t->TestQuestionCount;
    Reserved = t->Reserved;
    Language = t->Language;
    HeaderCode = t->HeaderCode;
    TestType = t->TestType;
    Category = t->Category;
    SubCategory = t->SubCategory;
    Developer = t->Developer;
    DateCreated = t->DateCreated;
    TimeModified = t->TimeModified;
    TimeLimitation = t->TimeLimitation;
    AgeSexRestriction = t->AgeSexRestriction;
    Description = t->Description;
    Instruction = t->Instruction;
    Reserved2 = t->Reserved2;
    State = t->State;
    Registered = t->Registered;
    Demo = t->Demo;
    WebReady = t->WebReady;
    Reserved3 = t->Reserved3;
    Notes = t->Notes;
}

// Serves reading and writing alike, so the order and width of these calls are the stored layout;
// moving one makes existing data unreadable.
void TTestAccount::StreamFields(TNVStreamIO &io)
{
    io.Boolean(IsUsing);
    io.ByteAsInteger(AccountKind);
    io.Long(FileName);
    io.Long(Folder);
    io.Short(TestName);
    io.Short(TID);
    io.Integer(TestRating);
    io.Integer(TestQuestionCount);
    io.Integer(Reserved);
    io.Short(Language);
    io.ByteAsInteger(HeaderCode);
    io.ByteAsInteger(TestType);
    io.Short(Category);
    io.Short(SubCategory);
    io.Short(Developer);
    io.DateTime(DateCreated);
    io.DateTime(TimeModified);
    io.Short(TimeLimitation);
    io.Short(AgeSexRestriction);
    io.Long(Description);
    io.Long(Instruction);
    io.Integer(Reserved2);
    io.Integer(State);
    io.DateTime(Registered);
    io.Boolean(Demo);
    // Data that ends before this block is still accepted: the three fields inside then keep the
    // values they had before the call.
    if (io.NextBlock()) {
        io.Boolean(WebReady);
        io.Boolean(Reserved3);
        io.Long(Notes);
        io.End();
    }
}

} // namespace quorvina
