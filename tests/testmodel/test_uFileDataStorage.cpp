// The file data storage of the local mode: loading the seven files (missing, foreign,
// damaged), the writers with their backup and progress, the default access data with the
// initial password, and writers killed in the middle of a write.

#include <gtest/gtest.h>

#include "foundation/NVPasswordDigest.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVDef.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// CreateDefaults gives this one PID to both the access account and the user record, which is how
// the two belong together; the defaults test checks it on both.
const QString kDefaultPID = QStringLiteral("0-040521110812-Z9999Z999999");

// Sessions of twenty answers each, their SIDs "<tag>-<n>".
void AddSessions(TNVCollection<TSessionAccount> &sessions, const QString &tag, int count)
{
    // The fields set here follow from the tag and the indexes alone, so a check can name a session
    // by its SID: tag "S" with count 3 gives "S-0", "S-1" and "S-2", in that order.
    for (int i = 0; i < count; ++i) {
        TSessionAccount *s = sessions.Add();
        s->SID = tag + QLatin1Char('-') + QString::number(i);
        s->TID = QStringLiteral("1-050101120000-ABCDEF123456");
        // The remainder keeps the last part to one digit, so the PIDs all have the same length;
        // session 12 shares its PID with session 2.
        s->PID = QStringLiteral("0-050101120000-ABCDEF12345") + QString::number(i % 10);
        // Durations start at 600, so the small values that later cases set (1, 7, 9, 42) cannot be
        // mistaken for a session left as it was made.
        s->SessionDuration = 600 + i;
        s->SessionCompleteness = 100;
        s->ComputerName = QStringLiteral("класс-3");
        QStringList order;
        for (int a = 0; a < 20; ++a) {
            order.append(QString::number(a));
            TUserAnswer *answer = s->UserAnswers->Add();
            answer->IsChoosen = true;
            // States alternate between 2 and 3, while the question types below run through 0 to 7
            // and the answer IDs through 0 to 3, so neighbouring answers differ in several fields.
            answer->State = std::uint8_t(2 + a % 2);
            answer->AnswerTime = 3.5 + a;
            answer->QuestionType = std::uint8_t(a % 8);
            answer->AnswerID = a % 4;
            TDuplexInteger *pair = answer->AnswerPairs->Add();
            pair->Value1 = a;
            pair->Value2 = a + 1;
            // The text is Cyrillic and holds a semicolon, the same character that joins
            // RealUsedQuestions, so a writer or reader that split on it or lost the encoding would
            // show up in the comparisons.
            answer->AnswerText = QStringLiteral("ответ;%1").arg(a);
        }
        // For twenty answers this is "0;1;2" and so on up to "19", with no separator at either
        // end.
        s->RealUsedQuestions = order.join(QLatin1Char(';'));
        s->Result->IntermediatePoint = 10;
        s->Result->MaxPossiblePoint = 20;
    }
}

// The progress calls of the recorded events, as "begin <caption> <max>", "step", "end".
QStringList ProgressCalls(const TUiHooksRecorder &hooks)
{
    // Cursor, warning and other events are dropped and the order of the rest is kept, so one list
    // comparison checks the caption, the maximum, the number of steps and that the end comes last.
    QStringList calls;
    for (const auto &e : hooks.Events) {
        if (e.Kind == QLatin1String("progress-begin"))
            calls.append(QStringLiteral("begin %1 %2").arg(e.Caption).arg(e.Value));
        else if (e.Kind == QLatin1String("progress-step"))
            calls.append(QStringLiteral("step"));
        else if (e.Kind == QLatin1String("progress-end"))
            calls.append(QStringLiteral("end"));
    }
    return calls;
}

// The maximum and the steps are separate because they differ in places: a load announces 7 and
// makes 6 steps, and the write of one known session among three announces 3 and makes none.
QStringList ExpectedProgress(const QString &caption, int maximum, int steps)
{
    QStringList calls{QStringLiteral("begin %1 %2").arg(caption).arg(maximum)};
    for (int i = 0; i < steps; ++i)
        calls.append(QStringLiteral("step"));
    calls.append(QStringLiteral("end"));
    return calls;
}

// The SIDs keep the order of the collection, so comparing two such lists checks order and number
// as well as content.
QStringList SIDs(const TNVCollection<TSessionAccount> &sessions)
{
    QStringList sids;
    for (int i = 0; i < sessions.Count(); ++i)
        sids.append(sessions.Items(i)->SID);
    return sids;
}

// Every test runs in a fresh application folder with its "Data" folder, recorded hooks and
// a scripted clock; the user groups and test caches start empty.
class FileStorage : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, and QTemporaryDir deletes its folder
    // when destroyed, so files of one test are not there for the next.
    QTemporaryDir App;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockScript;
    QString savedFolder_;

    void SetUp() override
    {
        ASSERT_TRUE(App.isValid());
        savedFolder_ = AppFolder;
        // The closing slash is part of the value: the paths here are made by plain joining, as in
        // AppFolder + "Data", and would name a sibling folder without it.
        AppFolder = App.path() + QLatin1Char('/');
        StorageMode = 0;
        ASSERT_TRUE(QDir().mkpath(AppFolder + QStringLiteral("Data")));
        // The group list, its IDs and the four caches are globals rather than members of a
        // storage, so what an earlier test in the same process left there would be counted here.
        UserGroupList.Clear();
        UserGroupIdList.clear();
        TestTIDCache.clear();
        TestNameCache.clear();
        TestFileCache.clear();
        TestTypeCache.clear();
        // With no password waiting, CreateDefaults makes a locked account; one left over from
        // another test would change that result.
        ClearInitialPassword();
        DataFileWriteHook = nullptr;
    }
    void TearDown() override
    {
        // TearDown also runs after a test that ended early at a failed ASSERT, so a hook or
        // password set by such a test does not reach the next one.
        DataFileWriteHook = nullptr;
        ClearInitialPassword();
        UserGroupList.Clear();
        UserGroupIdList.clear();
        // The old folder is put back before the fixture is destroyed and App deletes its
        // directory, so AppFolder does not go on naming a deleted folder.
        AppFolder = savedFolder_;
    }

    QString Path(TDataFile file) const { return DataFilePath(file); }
    QStringList DataFolderFiles() const
    {
        // Plain files only, sorted by name: expected lists must be in name order, and a directory
        // inside "Data" does not appear.
        return QDir(AppFolder + QStringLiteral("Data")).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(FileStorage, NoFilesLoadNothingWithTheWholeProgress)
{
    TFileDataStorage storage;
    storage.LoadAll();
    // Counts cannot be negative, so a sum of zero means that each of the six collections is empty.
    EXPECT_EQ(storage.Users.Count() + storage.AccessProfiles.Count() + storage.AccessAccounts.Count()
                  + storage.TestAccounts.Count() + storage.SessionAccounts.Count() + storage.ActionAccounts.Count(),
              0);
    EXPECT_EQ(UserGroupList.Count(), 0);
    // The full run of calls is expected although there is nothing to read: a missing file still
    // takes its share of the progress and counts neither as damage nor as a reason for a message.
    EXPECT_EQ(ProgressCalls(Hooks), ExpectedProgress(QStringLiteral("Загрузка данных приложения..."), 7, 6));
    // Each wait cursor that was shown must be taken back; an unequal count would leave the user
    // with a busy pointer.
    EXPECT_EQ(Hooks.Count(QStringLiteral("cursor+")), Hooks.Count(QStringLiteral("cursor-")));
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("information")).isEmpty());
}

TEST_F(FileStorage, DefaultsWriteFourFilesThatLoadBackEqual)
{
    SetInitialPassword(QStringLiteral("Начальный-пароль 1"));
    TFileDataStorage storage;
    storage.CreateDefaults();
    // Only four of the seven files are made: the defaults hold no tests, sessions or actions, so
    // those files stay absent.
    EXPECT_EQ(DataFolderFiles(), (QStringList{QStringLiteral("AccessAccounts.dat"), QStringLiteral("AccessProfiles.dat"),
                                              QStringLiteral("UserAccounts.dat"), QStringLiteral("UserGroupAccounts.dat")}));
    EXPECT_FALSE(HasInitialPassword()) << "the password is forgotten once stored";

    ASSERT_EQ(storage.AccessProfiles.Count(), 5);
    ASSERT_EQ(storage.AccessAccounts.Count(), 1);
    const TAccessAccount *account = storage.AccessAccounts.Items(0);
    EXPECT_EQ(account->Login, QStringLiteral("Wren"));
    EXPECT_EQ(account->PID, kDefaultPID);
    // What is stored is a digest, so the password can be checked with PasswordMatches but not read
    // back; the shortened password two lines down must fail as a whole.
    EXPECT_TRUE(IsPasswordDigest(account->UserPassword));
    EXPECT_TRUE(account->PasswordMatches(QStringLiteral("Начальный-пароль 1")));
    EXPECT_FALSE(account->PasswordMatches(QStringLiteral("Начальный-пароль")));
    // The account names its profile by ProfileID, so the profile is looked up by that ID and not
    // by its position among the five.
    const TAccessProfile *named = nullptr;
    for (int i = 0; i < storage.AccessProfiles.Count(); ++i)
        if (storage.AccessProfiles.Items(i)->ProfileID == account->ProfileID)
            named = storage.AccessProfiles.Items(i);
    ASSERT_NE(named, nullptr);
    // 1023 is the ten lowest bits set (2 to the power 10, less 1), so the default account's
    // profile holds all ten of those rights.
    EXPECT_EQ(named->Rights.to_ulong(), 1023u);
    EXPECT_EQ(named->Name, QStringLiteral("Head Manager"));
    ASSERT_EQ(storage.Users.Count(), 1);
    EXPECT_EQ(storage.Users.Items(0)->PID, kDefaultPID);
    EXPECT_EQ(storage.Users.Items(0)->Nickname, QStringLiteral("Wren"));
    // The expected birthday is the date of day 45000 less thirty years, a fixed value that does
    // not depend on the day the test runs.
    EXPECT_EQ(storage.Users.Items(0)->Birthday.Date(), TDateTime(45000.0).Date().addYears(-30));
    ASSERT_EQ(UserGroupList.Count(), 1);
    EXPECT_EQ(UserGroupIdList, QStringList{QStringLiteral("1-040907100000-Z9999Z999999")});

    // Read back by another storage: equal records, the group list replaced.
    UserGroupList.Clear();
    // The group lists are shared by all storages, so without clearing them the values left by
    // CreateDefaults would pass for values read from the file.
    UserGroupIdList.clear();
    TFileDataStorage back;
    back.LoadAll();
    EXPECT_TRUE(CompareCollections(&back.AccessProfiles, &storage.AccessProfiles));
    EXPECT_TRUE(CompareCollections(&back.AccessAccounts, &storage.AccessAccounts));
    EXPECT_TRUE(CompareCollections(&back.Users, &storage.Users));
    // IDs, rights, password and registration are compared field by field as well, so a failure
    // names the field that was lost on the way through the file.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.AccessProfiles.Items(i)->ProfileID, storage.AccessProfiles.Items(i)->ProfileID);
        EXPECT_EQ(back.AccessProfiles.Items(i)->Rights, storage.AccessProfiles.Items(i)->Rights);
    }
    EXPECT_EQ(back.AccessAccounts.Items(0)->UserPassword, account->UserPassword);
    EXPECT_EQ(back.AccessAccounts.Items(0)->Registered, account->Registered);
    EXPECT_EQ(UserGroupList.Names, QStringList{QStringLiteral("Administration")});
    EXPECT_EQ(UserGroupIdList, QStringList{QStringLiteral("1-040907100000-Z9999Z999999")});

    // A second call adds nothing that is there already.
    storage.CreateDefaults();
    // The second call works on a storage that is already filled; counts of 10, 2, 2 and 2 would
    // mean that it added the defaults again.
    EXPECT_EQ(storage.AccessProfiles.Count(), 5);
    EXPECT_EQ(storage.AccessAccounts.Count(), 1);
    EXPECT_EQ(storage.Users.Count(), 1);
    EXPECT_EQ(UserGroupList.Count(), 1);
}

TEST_F(FileStorage, WithoutAnInitialPasswordTheAccountIsLockedUntilOneIsSupplied)
{
    {
        // This storage lives only in the inner block, so the later start below has nothing but the
        // files to go by.
        TFileDataStorage storage;
        storage.CreateDefaults();
        const TAccessAccount *account = storage.AccessAccounts.Items(0);
        EXPECT_EQ(account->UserPassword, kLockedPassword);
        // The marker stored in place of a digest must not work as a password itself, and neither
        // may an empty entry or the login name.
        for (const QString &typed : {QString(), kLockedPassword, QStringLiteral("locked"), QStringLiteral("Wren")})
            EXPECT_FALSE(account->PasswordMatches(typed)) << typed.toStdString();
        EXPECT_FALSE(storage.ApplyInitialPassword()) << "nothing to apply without a password";
    }
    // A later start with a password supplied sets it and stores it.
    SetInitialPassword(QStringLiteral("позже"));
    TFileDataStorage started;
    started.LoadAll();
    ASSERT_EQ(started.AccessAccounts.Count(), 1);
    EXPECT_TRUE(started.ApplyInitialPassword());
    EXPECT_FALSE(HasInitialPassword());
    // A third storage reads the files again, which shows that ApplyInitialPassword saved the
    // account and did not just change it in memory.
    TFileDataStorage again;
    again.LoadAll();
    EXPECT_TRUE(again.AccessAccounts.Items(0)->PasswordMatches(QStringLiteral("позже")));
    SetInitialPassword(QStringLiteral("другой"));
    // The account read from disk now holds a digest and no longer the locked marker, so the call
    // returns false and leaves the earlier password valid.
    EXPECT_FALSE(again.ApplyInitialPassword()) << "a password once set is never replaced at start";
    EXPECT_TRUE(again.AccessAccounts.Items(0)->PasswordMatches(QStringLiteral("позже")));
}

TEST_F(FileStorage, InitialPasswordComesFromTheVariableOrTheFile)
{
    // The name is kept in a variable because constData points into it; the bytes of a temporary
    // would be gone after the statement.
    const QByteArray variable = kInitialPasswordVariable.toLatin1();
    QString error;

    qputenv(variable.constData(), "из-переменной");
    ASSERT_TRUE(LoadInitialPassword({QStringLiteral("agent")}, &error));
    EXPECT_TRUE(HasInitialPassword());
    EXPECT_FALSE(qEnvironmentVariableIsSet(variable.constData())) << "programs started later do not inherit it";
    TFileDataStorage storage;
    storage.CreateDefaults();
    EXPECT_TRUE(storage.AccessAccounts.Items(0)->PasswordMatches(QStringLiteral("из-переменной")));

    // The file's first line, without its line break; the option wins over the variable.
    const QString file = App.filePath(QStringLiteral("secret.txt"));
    // The space before the line break belongs to the password: only "\r\n" is cut off, so the
    // expected text below ends in a space and the second line is ignored.
    WriteFileBytes(file, QByteArray("первая строка \r\nвторая\n"));
    qputenv(variable.constData(), "не эта");
    // The option is accepted in both spellings, as one argument "option=path" and as two
    // arguments, the option and then the path.
    for (const QStringList &arguments : {QStringList{QStringLiteral("agent"), kInitialPasswordFileOption + QLatin1Char('=') + file},
                                         QStringList{QStringLiteral("agent"), kInitialPasswordFileOption, file}}) {
        ClearInitialPassword();
        ASSERT_TRUE(LoadInitialPassword(arguments, &error));
        TFileDataStorage other;
        // Each round starts as on a first run, with an empty "Data" folder, so the password
        // checked is the one just loaded. removeRecursively deletes the folder itself too, hence
        // the mkpath after it.
        QDir(AppFolder + QStringLiteral("Data")).removeRecursively();
        QDir().mkpath(AppFolder + QStringLiteral("Data"));
        UserGroupList.Clear();
        other.CreateDefaults();
        EXPECT_TRUE(other.AccessAccounts.Items(0)->PasswordMatches(QStringLiteral("первая строка ")));
    }

    ClearInitialPassword();
    // Here the option stands first in the list, with no program name before it, and is still
    // recognised: the call fails and the error names the file that could not be read.
    EXPECT_FALSE(LoadInitialPassword({kInitialPasswordFileOption + QStringLiteral("=") + App.filePath(QStringLiteral("missing"))}, &error));
    EXPECT_TRUE(error.contains(App.filePath(QStringLiteral("missing")))) << error.toStdString();
    EXPECT_FALSE(HasInitialPassword());

    WriteFileBytes(file, QByteArray("\nsecond line only\n"));
    // An empty first line is not an error: the call succeeds and leaves no password waiting,
    // unlike the missing file above, where the call itself fails.
    ASSERT_TRUE(LoadInitialPassword({kInitialPasswordFileOption + QLatin1Char('=') + file}, &error));
    EXPECT_FALSE(HasInitialPassword()) << "an empty first line supplies no password";
}

TEST_F(FileStorage, AForeignSignatureIsSkippedAndTheOtherFilesRead)
{
    {
        TFileDataStorage storage;
        storage.CreateDefaults();
    }
    QByteArray users = ReadFileBytes(Path(TDataFile::Users));
    // Counted from zero, byte 21 is the 22nd, right behind the 21 characters of the signature
    // text; the rest of the file stays intact, so only the signature can cause the skip.
    users[21] = 'Z'; // "Quorvina User AccountZ"
    WriteFileBytes(Path(TDataFile::Users), users);
    UserGroupList.Clear();
    TFileDataStorage storage;
    storage.LoadAll();
    // The users are left out although their records are whole, while the files read before and
    // after them still load.
    EXPECT_EQ(storage.Users.Count(), 0);
    EXPECT_EQ(storage.AccessProfiles.Count(), 5);
    EXPECT_EQ(storage.AccessAccounts.Count(), 1);
    EXPECT_EQ(UserGroupList.Count(), 1);
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("information")).isEmpty());
    // A foreign signature is not damage: LoadAll throws nothing and the file is not listed, in
    // contrast to a file with the right signature and broken content.
    EXPECT_TRUE(storage.DamagedFiles().isEmpty());
}

TEST_F(FileStorage, ADamagedFileIsKeptBesideItselfAndTheRestLoads)
{
    {
        TFileDataStorage storage;
        storage.CreateDefaults();
        // The defaults contain no sessions, so three are added and saved to show that a file other
        // than the four default ones still loads when the users file is damaged.
        AddSessions(storage.SessionAccounts, QStringLiteral("S"), 3);
        ASSERT_TRUE(storage.SaveSessionAccounts());
    }
    const QString usersPath = Path(TDataFile::Users);
    QByteArray damaged = ReadFileBytes(usersPath);
    damaged.chop(5); // the section's length now claims more than the file holds
    WriteFileBytes(usersPath, damaged);
    // The intact bytes are kept so that the accounts file can be damaged later from a known state.
    const QByteArray accountsBefore = ReadFileBytes(Path(TDataFile::AccessAccounts));

    UserGroupList.Clear();
    // Events of the setup are dropped, so the progress compared below is that of this one LoadAll.
    Hooks.Events.clear();
    TFileDataStorage storage;
    try {
        storage.LoadAll();
        // FAIL leaves the test function, so the checks of the copies below are reached only after
        // the exception was caught.
        FAIL() << "no error reached the caller";
    } catch (const EDataFilesError &e) {
        // The message is one heading followed by the paths, each after a carriage return; with two
        // damaged files it grows by a second path and not by a second heading.
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format\r") + usersPath);
        EXPECT_EQ(e.DamagedFiles, QStringList{usersPath});
    }
    EXPECT_EQ(ReadFileBytes(usersPath + QStringLiteral(".damaged")), damaged);
    // LoadAll goes on past the damaged file and throws at the end, so the storage is usable after
    // the exception: no users, but five profiles, one account and three sessions.
    EXPECT_EQ(storage.Users.Count(), 0);
    EXPECT_EQ(storage.AccessProfiles.Count(), 5);
    EXPECT_EQ(storage.AccessAccounts.Count(), 1);
    EXPECT_EQ(SIDs(storage.SessionAccounts), (QStringList{QStringLiteral("S-0"), QStringLiteral("S-1"), QStringLiteral("S-2")}));
    EXPECT_EQ(UserGroupList.Count(), 1);
    EXPECT_EQ(ProgressCalls(Hooks), ExpectedProgress(QStringLiteral("Загрузка данных приложения..."), 7, 6));
    EXPECT_EQ(storage.DamagedFiles(), QStringList{usersPath});

    // The same damage found again is not copied again; other damage gets the next free name.
    storage.Clear();
    // The storage is cleared before each further load because LoadAll appends to its collections;
    // the second load finds bytes equal to the first copy and makes no new one.
    EXPECT_THROW(storage.LoadAll(), EDataFilesError);
    EXPECT_FALSE(QFileInfo::exists(usersPath + QStringLiteral(".damaged2")));
    QByteArray other = damaged;
    // Eight bytes are now missing in all, so the content differs from the ".damaged" copy and has
    // to go to ".damaged2" without touching the first.
    other.chop(3);
    WriteFileBytes(usersPath, other);
    QByteArray accountsDamaged = accountsBefore;
    accountsDamaged.chop(1);
    WriteFileBytes(Path(TDataFile::AccessAccounts), accountsDamaged);
    storage.Clear();
    try {
        storage.LoadAll();
        FAIL() << "no error reached the caller";
    } catch (const EDataFilesError &e) {
        // The paths stand in the order in which the files are read, users before access accounts,
        // which is not their order by name.
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format\r") + usersPath + QLatin1Char('\r') + Path(TDataFile::AccessAccounts));
    }
    EXPECT_EQ(ReadFileBytes(usersPath + QStringLiteral(".damaged")), damaged);
    EXPECT_EQ(ReadFileBytes(usersPath + QStringLiteral(".damaged2")), other);
    EXPECT_EQ(storage.AccessAccounts.Count(), 0) << "a damaged file gives none of its records";

    // The defaults never replace a damaged file.
    storage.CreateDefaults();
    // After a failed load, CreateDefaults leaves the damaged files as they are and also makes no
    // default records in memory for them; otherwise the next save would write those over the
    // user's data.
    EXPECT_EQ(ReadFileBytes(usersPath), other);
    EXPECT_EQ(ReadFileBytes(Path(TDataFile::AccessAccounts)), accountsDamaged);
    EXPECT_EQ(storage.Users.Count(), 0);
    EXPECT_EQ(storage.AccessAccounts.Count(), 0);

    // The next save writes what this run holds, and the file reads again.
    TUser *user = storage.Users.Add();
    user->PID = QStringLiteral("0-230101000000-NEWPERSON001");
    user->LastName = QStringLiteral("Новикова");
    ASSERT_TRUE(storage.SaveUsers());
    // A successful save takes its own file off the damaged list and no other, so the access
    // accounts stay listed.
    EXPECT_EQ(storage.DamagedFiles(), QStringList{Path(TDataFile::AccessAccounts)});
    EXPECT_EQ(ReadFileBytes(usersPath + QStringLiteral(".damaged2")), other) << "the damaged content stays in its copy";
    TFileDataStorage back;
    EXPECT_THROW(back.LoadAll(), EDataFilesError); // the accounts file is still damaged
    // The records can be checked although LoadAll has just thrown, because the readable files were
    // loaded before the exception left it.
    ASSERT_EQ(back.Users.Count(), 1);
    EXPECT_EQ(back.Users.Items(0)->LastName, QStringLiteral("Новикова"));
    EXPECT_EQ(back.SessionAccounts.Count(), 3);
}

TEST_F(FileStorage, SavingKeepsOneBackupOfThePreviousFile)
{
    TFileDataStorage storage;
    storage.TestAccounts.Add()->TID = QStringLiteral("T-1");
    ASSERT_TRUE(storage.SaveTestAccounts());
    const QString path = Path(TDataFile::TestAccounts);
    // The backup has the name of the data file with the extension ".~da" in place of ".dat", in
    // the same folder.
    const QString backup = AppFolder + QStringLiteral("Data/TestAccountsA.~da");
    EXPECT_FALSE(QFileInfo::exists(backup)) << "a first save has nothing to keep";
    const QByteArray first = ReadFileBytes(path);

    storage.TestAccounts.Add()->TID = QStringLiteral("T-2");
    ASSERT_TRUE(storage.SaveTestAccounts());
    EXPECT_EQ(ReadFileBytes(backup), first);
    const QByteArray second = ReadFileBytes(path);
    // The two versions must differ, or the backup checks before and after this line would pass
    // without a backup ever being replaced.
    EXPECT_NE(second, first);

    storage.TestAccounts.Add()->TID = QStringLiteral("T-3");
    ASSERT_TRUE(storage.SaveTestAccounts());
    EXPECT_EQ(ReadFileBytes(backup), second) << "the older backup is replaced";
    // Three saves leave exactly two files: older backups do not pile up and no working file of the
    // writer stays behind.
    EXPECT_EQ(DataFolderFiles(), (QStringList{QStringLiteral("TestAccountsA.dat"), QStringLiteral("TestAccountsA.~da")}));

    TFileDataStorage back;
    back.LoadTestAccounts();
    EXPECT_EQ(back.TestAccounts.Count(), 3);
}

TEST_F(FileStorage, AFileThatCannotBeMovedAsideIsNotWritten)
{
    TFileDataStorage storage;
    storage.TestAccounts.Add()->TID = QStringLiteral("T-1");
    ASSERT_TRUE(storage.SaveTestAccounts());
    const QString path = Path(TDataFile::TestAccounts);
    const QByteArray before = ReadFileBytes(path);
    // A folder in the backup's place (with something in it) cannot be replaced.
    const QString blocker = AppFolder + QStringLiteral("Data/TestAccountsA.~da");
    ASSERT_TRUE(QDir().mkpath(blocker + QStringLiteral("/inside")));
    storage.TestAccounts.Add()->TID = QStringLiteral("T-2");
    // A failed backup is reported by the return value and one message to the user, without an
    // exception; a missing folder, by contrast, throws EFileAccessError.
    EXPECT_FALSE(storage.SaveTestAccounts());
    // The backup step comes before the data file is touched, so when it fails the last good
    // content stays byte for byte.
    EXPECT_EQ(ReadFileBytes(path), before);
    const QStringList info = Hooks.Texts(QStringLiteral("information"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].startsWith(QStringLiteral("Доступ к файлу "))) << info[0].toStdString();
    EXPECT_TRUE(info[0].contains(path)) << info[0].toStdString();
}

TEST_F(FileStorage, LoadingTwiceAppendsUsersButReplacesGroups)
{
    {
        TFileDataStorage storage;
        storage.CreateDefaults();
    }
    UserGroupList.Clear();
    TFileDataStorage storage;
    storage.LoadAll();
    storage.LoadAll();
    // One user loaded twice gives 2 and five profiles give 10, because those collections are
    // appended to; the shared group list is replaced and stays at 1. A caller that reloads must
    // therefore clear the storage first.
    EXPECT_EQ(storage.Users.Count(), 2);
    EXPECT_EQ(storage.AccessProfiles.Count(), 10);
    EXPECT_EQ(UserGroupList.Count(), 1);
    EXPECT_EQ(UserGroupIdList.size(), 1);
}

TEST_F(FileStorage, LoadTestAccountsReplacesTheListAndTheCachesWithoutProgress)
{
    {
        TFileDataStorage writer;
        for (int i = 0; i < 2; ++i) {
            TTestAccount *entry = writer.TestAccounts.Add();
            entry->TID = QStringLiteral("T-%1").arg(i);
            entry->TestName = QStringLiteral("Тест %1").arg(i);
            entry->FileName = QStringLiteral("dir\\test%1.test").arg(i);
            // The types become 3 and 4, and the type cache holds them as the texts "3" and "4", as
            // checked below.
            entry->TestType = std::uint8_t(3 + i);
        }
        ASSERT_TRUE(writer.SaveTestAccounts());
    }
    TFileDataStorage storage;
    storage.TestAccounts.Add()->TID = QStringLiteral("old");
    // Stale entries are put into the list and a cache first, so the checks tell a replacement from
    // an addition: appending would give three tests and four cached TIDs.
    TestTIDCache = QStringList{QStringLiteral("old"), QStringLiteral("older")};
    Hooks.Events.clear();
    storage.LoadTestAccounts();
    ASSERT_EQ(storage.TestAccounts.Count(), 2);
    EXPECT_EQ(storage.TestAccounts.Items(1)->TID, QStringLiteral("T-1"));
    EXPECT_EQ(TestTIDCache, (QStringList{QStringLiteral("T-0"), QStringLiteral("T-1")}));
    EXPECT_EQ(TestNameCache, (QStringList{QStringLiteral("Тест 0"), QStringLiteral("Тест 1")}));
    EXPECT_EQ(TestFileCache, (QStringList{QStringLiteral("dir\\test0.test"), QStringLiteral("dir\\test1.test")}));
    EXPECT_EQ(TestTypeCache, (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
    // This load shows a wait cursor but no progress, unlike LoadAll, which announces seven files.
    EXPECT_TRUE(ProgressCalls(Hooks).isEmpty());
    EXPECT_GE(Hooks.Count(QStringLiteral("cursor+")), 1);

    // A damaged list changes neither the list nor the caches.
    QByteArray bytes = ReadFileBytes(Path(TDataFile::TestAccounts));
    bytes.chop(2);
    WriteFileBytes(Path(TDataFile::TestAccounts), bytes);
    // The list is taken over only after the whole file has been read: the load throws, and the two
    // tests and cached TIDs from before are still there.
    EXPECT_THROW(storage.LoadTestAccounts(), EDataFilesError);
    EXPECT_EQ(storage.TestAccounts.Count(), 2);
    EXPECT_EQ(TestTIDCache, (QStringList{QStringLiteral("T-0"), QStringLiteral("T-1")}));
}

TEST_F(FileStorage, EachWriterShowsItsRecordCountAndAStepPerRecord)
{
    TFileDataStorage storage;
    storage.CreateDefaults();
    AddSessions(storage.SessionAccounts, QStringLiteral("S"), 2);
    for (int i = 0; i < 3; ++i)
        storage.TestAccounts.Add()->TID = QString::number(i);
    struct TCase {
        const char *Name;
        // The lambdas hold the storage by reference; they run in the loop below, while it is still
        // alive.
        std::function<bool()> Save;
        int Count;
    };
    const TCase cases[] = {
        {"groups", [&] { return storage.SaveUserGroups(); }, 1},
        {"users", [&] { return storage.SaveUsers(); }, 1},
        {"profiles", [&] { return storage.SaveAccessProfiles(); }, 5},
        {"accounts", [&] { return storage.SaveAccessAccounts(); }, 1},
        {"tests", [&] { return storage.SaveTestAccounts(); }, 3},
        {"sessions", [&] { return storage.SaveSessionAccounts(); }, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing the events first keeps the progress of the previous writer out of the
        // comparison.
        Hooks.Events.clear();
        EXPECT_TRUE(c.Save());
        // A whole write uses the record count both as the maximum and as the number of steps, so
        // the five profiles give "begin", five steps and "end".
        EXPECT_EQ(ProgressCalls(Hooks), ExpectedProgress(QStringLiteral("Сохранение данных приложения..."), c.Count, c.Count));
    }
    EXPECT_FALSE(QFileInfo::exists(Path(TDataFile::ActionAccounts))) << "the action log is never written";
}

// ---- Writing one changed session -----------------------------------------------------

// The bytes SaveSessionAccounts writes of copies of the records, at the same moment.
QByteArray WholeWrite(const TNVCollection<TSessionAccount> &sessions)
{
    // This write goes to the live sessions file, so a caller must read the bytes it wants to
    // compare before calling. The new storage knows nothing of earlier writes and therefore has to
    // encode all the records.
    TFileDataStorage whole;
    whole.SessionAccounts.Assign(sessions);
    EXPECT_TRUE(whole.SaveSessionAccounts());
    return ReadFileBytes(DataFilePath(TDataFile::SessionAccounts));
}

// What the cases change of a session, as one line.
std::string Summary(const TSessionAccount &s)
{
    // A failed comparison prints these lines, so the changed field can be read off directly;
    // fields left out here are covered by the byte comparison with a whole write.
    QStringList parts{s.SID, QString::number(s.SessionDuration), QString::number(s.SessionCompleteness), s.ComputerName};
    for (int i = 0; i < s.UserAnswers->Count(); ++i)
        parts.append(s.UserAnswers->Items(i)->AnswerText);
    return parts.join(QLatin1Char('|')).toStdString();
}

// The sessions read back from the file by a fresh storage are these.
void ExpectOnDisk(const TNVCollection<TSessionAccount> &sessions)
{
    TFileDataStorage back;
    back.LoadAll();
    // A fatal failure leaves only this helper, and the calling test goes on; it still keeps the
    // loop below from reading past the end of the shorter collection.
    ASSERT_EQ(back.SessionAccounts.Count(), sessions.Count());
    for (int i = 0; i < sessions.Count(); ++i)
        EXPECT_EQ(Summary(*back.SessionAccounts.Items(i)), Summary(*sessions.Items(i))) << "session " << i;
}

TEST_F(FileStorage, WritingOneSessionGivesTheFileOfAWholeWrite)
{
    TFileDataStorage storage;
    AddSessions(storage.SessionAccounts, QStringLiteral("S"), 5);
    ASSERT_TRUE(storage.SaveSessionAccounts());
    // The changes run one after another on the same storage, so each single write builds on the
    // file and on what the storage remembers from the write before.
    struct TChange {
        const char *Name;
        int Index;
        std::function<void(TSessionAccount &)> Apply;
    };
    const TChange changes[] = {
        {"an answer added to the first", 0,
         [](TSessionAccount &s) { s.UserAnswers->Add()->AnswerText = QStringLiteral("ещё один ответ"); }},
        {"a longer answer in the last", 4,
         [](TSessionAccount &s) { s.UserAnswers->Items(3)->AnswerText = QStringLiteral("ответ гораздо длиннее прежнего"); }},
        {"the same size in the middle", 2, [](TSessionAccount &s) { s.SessionDuration += 5; }},
        {"answers taken out of the last", 4,
         [](TSessionAccount &s) {
             // Answers are taken from the end until three of the twenty are left, so the record
             // shrinks a lot; answer 3, made longer above, goes with them.
             while (s.UserAnswers->Count() > 3)
                 s.UserAnswers->Delete(s.UserAnswers->Count() - 1);
         }},
        {"the SID made at the write", 1,
         [](TSessionAccount &s) {
             // An undefined SID is replaced while the session is written, so the record changes
             // during the write itself and the new SID must end up both in the file and in the
             // storage.
             s.SID = kUndefinedId;
             s.SessionStarted = TDateTime(45100.25);
         }},
        {"finished", 4, [](TSessionAccount &s) { s.SessionCompleteness = 100; }},
        {"the middle again, shorter", 2, [](TSessionAccount &s) { s.ComputerName = QStringLiteral("к"); }},
    };
    for (const TChange &c : changes) {
        SCOPED_TRACE(c.Name);
        // The clock moves on by a thousandth of a day, 86.4 seconds, between the cases; the single
        // write and the whole write of one case then work at the same scripted time.
        ClockScript.NowValue = TDateTime(ClockScript.NowValue.Value + 0.001);
        c.Apply(*storage.SessionAccounts.Items(c.Index));
        ASSERT_TRUE(storage.SaveSessionAccountAt(c.Index));
        // The bytes are read at once because WholeWrite on the next line overwrites the same file.
        const QByteArray written = ReadFileBytes(Path(TDataFile::SessionAccounts));
        const QByteArray whole = WholeWrite(storage.SessionAccounts);
        // The arrays are compared inside EXPECT_TRUE so that a failure prints the two sizes and
        // not the full content of both files.
        EXPECT_TRUE(written == whole) << "the file differs from a whole write: " << written.size() << " bytes, "
                                      << whole.size() << " written whole";
        ExpectOnDisk(storage.SessionAccounts);
    }
    // The SID made by the write has been put back into the record in memory; otherwise each later
    // write would meet an undefined SID again.
    EXPECT_NE(storage.SessionAccounts.Items(1)->SID, kUndefinedId);
}

TEST_F(FileStorage, WritingOneSessionAfterOtherChangesWritesThemAll)
{
    struct TOther {
        const char *Name;
        std::function<void(TFileDataStorage &)> Apply;
    };
    // Makes a session with the content of another one but its own SID and a duration of 1, so it
    // differs from its source and also from a session that held the same SID before.
    const auto sessionLike = [](TFileDataStorage &storage, int from, const QString &sid) {
        TSessionAccount *s = storage.SessionAccounts.Add();
        s->Assign(storage.SessionAccounts.Items(from));
        s->SID = sid;
        s->SessionDuration = 1;
    };
    // Each case changes the records behind the writer's back, and then only session 2 is saved by
    // index. The file must hold the other change too, so the writer has to notice that what it
    // remembers no longer fits the records.
    const TOther others[] = {
        {"nothing else", [](TFileDataStorage &) {}},
        {"another session's SID", [](TFileDataStorage &storage) { storage.SessionAccounts.Items(3)->SID = QStringLiteral("X-3"); }},
        {"a session added", [&](TFileDataStorage &storage) { sessionLike(storage, 0, QStringLiteral("X-new")); }},
        {"a session taken out", [](TFileDataStorage &storage) { storage.SessionAccounts.Delete(1); }},
        // The new last session is made in the slot of the one taken out.
        {"the last replaced by another of the same SID",
         [&](TFileDataStorage &storage) {
             // Afterwards the count, the position and the SID are all the same as before and only
             // the content differs, so a writer that compared just those would keep the old bytes
             // of session 4.
             storage.SessionAccounts.Delete(4);
             sessionLike(storage, 0, QStringLiteral("S-4"));
         }},
        {"every session replaced by copies",
         [](TFileDataStorage &storage) {
             TNVCollection<TSessionAccount> copies;
             copies.Assign(storage.SessionAccounts);
             // The copy of session 3 gets a new duration before all the records are replaced, so
             // bytes remembered for the old records would show as 603 instead of 7.
             copies.Items(3)->SessionDuration = 7;
             storage.SessionAccounts.Assign(copies);
         }},
        {"the file read again",
         [](TFileDataStorage &storage) {
             // The sessions are emptied first because LoadAll appends; without this the file's
             // five would join the five in memory.
             storage.SessionAccounts.Clear();
             storage.LoadAll();
         }},
        {"cleared and filled again",
         [](TFileDataStorage &storage) {
             storage.Clear();
             AddSessions(storage.SessionAccounts, QStringLiteral("S"), 5);
             storage.SessionAccounts.Items(3)->SessionDuration = 9;
         }},
    };
    for (const TOther &other : others) {
        SCOPED_TRACE(other.Name);
        // Without the previous case's file, each case starts from its own first save; the result
        // is ignored because the first time there is nothing to remove.
        QFile::remove(Path(TDataFile::SessionAccounts));
        TFileDataStorage storage;
        AddSessions(storage.SessionAccounts, QStringLiteral("S"), 5);
        ASSERT_TRUE(storage.SaveSessionAccounts());
        other.Apply(storage);
        // Index 2 exists in every case, but it need not be "S-2": after session 1 has been taken
        // out it is "S-3".
        storage.SessionAccounts.Items(2)->SessionDuration = 42;
        ASSERT_TRUE(storage.SaveSessionAccountAt(2));
        const QByteArray written = ReadFileBytes(Path(TDataFile::SessionAccounts));
        const QByteArray whole = WholeWrite(storage.SessionAccounts);
        EXPECT_TRUE(written == whole) << "the file differs from a whole write: " << written.size() << " bytes, "
                                      << whole.size() << " written whole";
        ExpectOnDisk(storage.SessionAccounts);
    }
}

TEST_F(FileStorage, WritingOneSessionOutsideTheRecordsWritesThemAllWithItsProgress)
{
    TFileDataStorage storage;
    AddSessions(storage.SessionAccounts, QStringLiteral("S"), 3);
    // The two indexes lie just outside the valid range of 0 to 2; neither is refused, and both
    // lead to a write of all the records.
    for (const int index : {-1, 3}) {
        SCOPED_TRACE(index);
        // The changed record is number 1 and not the index passed; its duration becomes 99 and
        // then 103, so a file left from the previous round would fail the check.
        storage.SessionAccounts.Items(1)->SessionDuration = 100 + index;
        Hooks.Events.clear();
        ASSERT_TRUE(storage.SaveSessionAccountAt(index));
        EXPECT_EQ(ProgressCalls(Hooks), ExpectedProgress(QStringLiteral("Сохранение данных приложения..."), 3, 3));
        ExpectOnDisk(storage.SessionAccounts);
    }
    // Known records: only the one changed is encoded, so the progress has no steps.
    storage.SessionAccounts.Items(1)->SessionDuration = 7;
    Hooks.Events.clear();
    ASSERT_TRUE(storage.SaveSessionAccountAt(1));
    // The maximum is still the record count of 3, while the steps, made per record encoded in a
    // whole write, are absent.
    EXPECT_EQ(ProgressCalls(Hooks), ExpectedProgress(QStringLiteral("Сохранение данных приложения..."), 3, 0));
    ExpectOnDisk(storage.SessionAccounts);
}

TEST_F(FileStorage, AMissingDataFolderIsAnErrorOfTheWriter)
{
    ASSERT_TRUE(QDir(AppFolder + QStringLiteral("Data")).removeRecursively());
    TFileDataStorage storage;
    storage.TestAccounts.Add();
    // A missing folder is reported by an exception, unlike a blocked backup, where the writer
    // returns false.
    EXPECT_THROW(storage.SaveTestAccounts(), EFileAccessError);
    // The progress is closed even though the write throws before its first record; a missing "end"
    // would leave the progress display open.
    EXPECT_EQ(ProgressCalls(Hooks), ExpectedProgress(QStringLiteral("Сохранение данных приложения..."), 1, 0));
}

// ---- Writers killed in the middle of a write -----------------------------------------

constexpr const char *kChildVariable = "QUORVINA_DATAFILE_WRITER";
// The two counts and the two tags differ, so a file mixed from old and new sessions, or cut short,
// matches neither expected list.
constexpr int kOldCount = 40;   // sessions "A-n" on disk before the child writes
constexpr int kNewCount = 60;   // sessions "B-n" the child writes
// Many sessions make each write take longer, so a random kill is more likely to fall inside one.
constexpr int kLoopCount = 400; // sessions of each set in the endless writer

// The writer process. Its job, in kChildVariable: "<data folder> point <n>" writes the new
// sessions and kills itself at write point n; "<data folder> loop" writes the two sets
// in turn until it is killed, printing "written N" after each write.
TEST(DataFileWriterChild, Writes)
{
    // In an ordinary run the variable is empty and the test skips itself; it does its work only
    // when StartWriter has put a job into the environment.
    const QString job = qEnvironmentVariable(kChildVariable);
    if (job.isEmpty())
        GTEST_SKIP() << "runs only as the writer process of the data-file kill tests";
    // The job is split at spaces, so the path of the application folder must not contain one.
    const QStringList words = job.split(QLatin1Char(' '));
    ASSERT_GE(words.size(), 2);
    TSilentUiHooks silent;
    SetUiHooks(&silent);
    // The parent passes its own AppFolder with the closing slash, so both processes work on the
    // same files.
    AppFolder = words[0];
    StorageMode = 0;
    TFileDataStorage storage;
    if (words[1] == QLatin1String("point")) {
        // The number is turned back into a write point without a range check; the job "point 99"
        // uses this, since 99 equals none of the three points and the write runs to its end.
        const auto point = static_cast<TDataFileWritePoint>(words[2].toInt());
        DataFileWriteHook = [point](TDataFileWritePoint at, const QString &) {
            // SIGKILL cannot be caught, so no destructor or cleanup code of the writer runs and
            // the files stay as they were at that instant.
            if (at == point)
                std::raise(SIGKILL);
        };
        AddSessions(storage.SessionAccounts, QStringLiteral("B"), kNewCount);
        storage.SaveSessionAccounts();
        std::printf("not killed\n");
        return;
    }
    TNVCollection<TSessionAccount> a, b;
    AddSessions(a, QStringLiteral("A"), kLoopCount);
    AddSessions(b, QStringLiteral("B"), kLoopCount);
    for (int i = 0;; ++i) {
        // Round 0 writes set B, round 1 set A, and so on in turn; each write replaces the whole
        // content, so the old and new file can always be told apart.
        storage.SessionAccounts.Assign(i % 2 == 0 ? b : a);
        storage.SaveSessionAccounts();
        std::printf("written %d\n", i);
        // Standard output is a pipe here and would be buffered in blocks; without the flush the
        // parent would learn of finished writes much too late.
        std::fflush(stdout);
    }
}

std::unique_ptr<QProcess> StartWriter(const QString &job)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the parent's environment, and the job is the only thing added to it.
    env.insert(QString::fromLatin1(kChildVariable), job);
    process->setProcessEnvironment(env);
    // The link /proc/self/exe gives the path of the running test program, so the child is the same
    // binary, and the filter limits it to the writer test. The process is only started here; the
    // caller has to wait for it.
    process->start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                   {QStringLiteral("--gtest_filter=DataFileWriterChild.Writes")});
    return process;
}

// The sessions of a sessions file as read by a fresh storage; fails the test when the
// file does not read.
QStringList SessionsOnDisk(const QString &path)
{
    const QString live = DataFilePath(TDataFile::SessionAccounts);
    if (path != live) {
        // LoadAll reads the live path only, so another file is copied there first, and QFile::copy
        // does not overwrite an existing one. The live file is lost by this: callers must look at
        // it before they pass a backup.
        QFile::remove(live);
        EXPECT_TRUE(QFile::copy(path, live));
    }
    TFileDataStorage storage;
    try {
        storage.LoadAll();
    } catch (const ENVError &e) {
        ADD_FAILURE() << "the file does not read: " << e.Message().toStdString();
    }
    // After a failed read the sessions that were loaded are still returned, so the caller's
    // comparison fails as well and shows what was there.
    return SIDs(storage.SessionAccounts);
}

// Builds the SIDs just as AddSessions does, so tag "A" with count 40 gives "A-0" to "A-39".
QStringList Expected(const QString &tag, int count)
{
    QStringList sids;
    for (int i = 0; i < count; ++i)
        sids.append(tag + QLatin1Char('-') + QString::number(i));
    return sids;
}

class DataFileKill : public FileStorage {
protected:
    void WriteOld()
    {
        TFileDataStorage storage;
        AddSessions(storage.SessionAccounts, QStringLiteral("A"), kOldCount);
        ASSERT_TRUE(storage.SaveSessionAccounts());
    }
};

TEST_F(DataFileKill, AWriterKilledAtANamedPointLeavesTheOldFile)
{
    for (const auto point : {TDataFileWritePoint::AfterBackup, TDataFileWritePoint::AfterHalf, TDataFileWritePoint::BeforeRename}) {
        SCOPED_TRACE(int(point));
        // The old set is written again in each round because the round before has replaced the
        // live file with a copy of its backup.
        WriteOld();
        const QByteArray old = ReadFileBytes(DataFilePath(TDataFile::SessionAccounts));
        auto child = StartWriter(AppFolder + QStringLiteral(" point ") + QString::number(int(point)));
        // The limit is two minutes; a child that hangs fails the test instead of blocking the run.
        ASSERT_TRUE(child->waitForFinished(120000));
        // A crash exit means that the child died from its signal; a normal exit would mean that
        // the write point was never reached, and the checks below would prove nothing about a
        // kill.
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit) << child->readAllStandardOutput().toStdString()
                                                           << child->readAllStandardError().toStdString();
        EXPECT_EQ(ReadFileBytes(DataFilePath(TDataFile::SessionAccounts)), old);
        EXPECT_EQ(SessionsOnDisk(DataFilePath(TDataFile::SessionAccounts)), Expected(QStringLiteral("A"), kOldCount));
        // At all three points the old sessions are found under both names, so making the backup
        // does not leave the live name empty. This check comes last because it overwrites the live
        // file.
        EXPECT_EQ(SessionsOnDisk(AppFolder + QStringLiteral("Data/SessionAccountsA.~da")), Expected(QStringLiteral("A"), kOldCount));
    }
    // Without a kill the child writes the new sessions.
    auto child = StartWriter(AppFolder + QStringLiteral(" point 99"));
    ASSERT_TRUE(child->waitForFinished(120000));
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    // This run shows that the child really does write all 60 new sessions when left alone, so the
    // old content after the kills is not due to a writer that never works.
    EXPECT_EQ(SessionsOnDisk(DataFilePath(TDataFile::SessionAccounts)), Expected(QStringLiteral("B"), kNewCount));
}

// Heavy: ten writer processes, each killed at a random instant of its endless writes.
class DataFileKillHeavy : public DataFileKill {};

// How many "written N" lines the output holds (complete lines only).
int WrittenCount(const QByteArray &output)
{
    int n = 0;
    for (const QByteArray &line : output.split('\n'))
        n += line.startsWith("written ");
    // Output can arrive cut inside a line, so a last piece without its line break is not counted:
    // "written 0", a line break and "written 1" give 1, as the second write's number may still be
    // incomplete.
    if (!output.endsWith('\n') && output.mid(output.lastIndexOf('\n') + 1).startsWith("written "))
        --n;
    return n;
}

TEST_F(DataFileKillHeavy, AWriterKilledAtRandomInstantsAlwaysLeavesAWholeFile)
{
    // The generator is seeded anew in each run, so the instants of the kills differ from run to
    // run and a failure need not repeat.
    std::mt19937 random(std::random_device{}());
    const QStringList a = Expected(QStringLiteral("A"), kLoopCount);
    const QStringList b = Expected(QStringLiteral("B"), kLoopCount);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        auto child = StartWriter(AppFolder + QStringLiteral(" loop"));
        ASSERT_TRUE(child->waitForStarted(30000));
        QByteArray output;
        // Two finished writes mean that both sets have been written once and that a previous file
        // existed to be backed up. The loop also ends on a timeout or when the child exits, and
        // the assertion after it catches that.
        while (WrittenCount(output) < 2 && child->waitForReadyRead(60000))
            output += child->readAllStandardOutput();
        ASSERT_GE(WrittenCount(output), 2) << child->readAllStandardError().toStdString();
        // The wait is a random 0 to 60 milliseconds, so the kill can fall at any stage of a write
        // or between two writes.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
        ::kill(pid_t(child->processId()), SIGKILL);
        ASSERT_TRUE(child->waitForFinished(30000));
        const QStringList onDisk = SessionsOnDisk(DataFilePath(TDataFile::SessionAccounts));
        // Either set is right, since it is not known which write was running; what must not appear
        // is a mixture, a shorter list or a file that does not read.
        EXPECT_TRUE(onDisk == a || onDisk == b) << "sessions on disk: " << onDisk.size();
        const QString backup = AppFolder + QStringLiteral("Data/SessionAccountsA.~da");
        // The kill may fall at an instant when no backup is in place, so a missing one is
        // accepted, but one that exists must be whole. It is read after the live file, which this
        // reading overwrites.
        if (QFileInfo::exists(backup)) {
            const QStringList kept = SessionsOnDisk(backup);
            EXPECT_TRUE(kept == a || kept == b) << "sessions in the backup: " << kept.size();
        }
    }
}

} // namespace
