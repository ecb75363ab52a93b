// People and access records: their stream forms old and new, comparison, the stored
// password forms, and the photo taken out of a database row.

#include <gtest/gtest.h>

#include "foundation/NVPasswordDigest.h"
#include "foundation/NVSchema.h"
#include "foundation/NVSqlConnection.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UdmDB.h"
#include "foundation/UPeople.h"
#include "tests/support/StreamFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Fixed because it reaches the written bytes and the generated identifiers: 14:07:09 on 5 March
// 2024 shows up as 240305140709 in the ProfileID and GroupID checks.
const TDateTime kNow = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);

// Registered is deliberately left alone, so it keeps what the record took from the clock when it
// was constructed. Tests that check it or compare golden bytes must set the clock before they
// create the TUser.
void FillSample(TUser &u)
{
    u.PID = QStringLiteral("0-040907100503-000000000000");
    u.FirstName = QStringLiteral("Пётр");
    u.LastName = QStringLiteral("Иванов");
    u.MiddleName = QStringLiteral("Сергеевич");
    u.SexID = 1;
    u.Birthday = TDateTime::EncodeDate(1990, 5, 17);
    u.Nickname = QStringLiteral("Петя");
    u.EMail = QStringLiteral("p@example.org");
    u.AdditionalField[4] = QStringLiteral("пятое");
    // The line break is there to be lost: writing joins wrapped lines with a space, so the text
    // read back differs from the one set here.
    u.Descript = QStringLiteral("Ответ на\r\nвопрос");
    u.Photo->Exists = true;
    u.Photo->PhotoFile = QStringLiteral("Photo17.jpg");
    u.Photo->PhotoProportion = 3;
    u.GroupID = QStringLiteral("0-040907100503-GROUP0000001");
    u.Demo = true;
}

} // namespace

// Checks the bytes against a stored reference as well as reading them back, because a round trip
// alone would still pass if writer and reader changed in the same way.
TEST(PeopleRecords, UserRoundTripAgainstGoldenBytes)
{
    TScriptedClock clock;
    clock.NowValue = kNow;
    TStreamFiles files;
    TUser user;
    FillSample(user);
    const QByteArray bytes = files.Write([&](auto &s) { user.SaveToStream(&s); });
    EXPECT_TRUE(MatchesGolden(QStringLiteral("people-user"), bytes));

    auto back = files.ReadRecord<TUser>(bytes);
    EXPECT_TRUE(back->IsEqual(&user));
    EXPECT_EQ(back->PID, user.PID);
    EXPECT_EQ(back->Descript, QStringLiteral("Ответ на вопрос")) << "wrapped lines are joined when written";
    EXPECT_EQ(back->AdditionalField[4], QStringLiteral("пятое"));
    EXPECT_TRUE(back->Photo->Exists);
    EXPECT_EQ(back->Photo->PhotoProportion, 3);
    EXPECT_TRUE(back->Demo);
    EXPECT_EQ(back->Registered, kNow);
    // FullName is not set by FillSample. It is built from the last, first and middle names, the
    // year of Birthday and the Nickname in brackets.
    EXPECT_EQ(back->FullName, QStringLiteral("Иванов Пётр Сергеевич, 1990 г.р. (Петя)"));
}

// Builds an older stream by cutting a new one, so the offsets below depend on the exact order and
// size of the trailing fields. A field added to TUser's stream means changing both sums.
TEST(PeopleRecords, UserOldFormAndPhotolessUser)
{
    TScriptedClock clock;
    clock.NowValue = kNow;
    TStreamFiles files;
    TUser user;
    FillSample(user);
    user.Photo->Exists = false;
    const QByteArray bytes = files.Write([&](auto &s) { user.SaveToStream(&s); });
    // Without a photo its form is two bytes: Exists 0 and the end byte.
    const QByteArray tail = bytes.right(2 + 1 + 1 + user.GroupID.size() + 1 + 8 + 1);
    // The tail is 41 bytes here: 2 for the photo, 1 block mark, 1 length byte, 27 for GroupID, 1
    // for Demo, 8 for Registered and 1 end byte. GroupID is plain ASCII, so its character count is
    // also its byte count.
    EXPECT_EQ(tail.left(2), FromHex("0000"));

    // The form written before the second block existed: base fields, then 0.
    const qsizetype base = bytes.size() - (1 + 1 + user.GroupID.size() + 1 + 8 + 1);
    // Removes the last 39 bytes, that is the second block and its end byte, and puts a 0 where the
    // block mark stood. The reader takes that as the end of the record.
    QByteArray old = bytes.left(base) + FromHex("00");
    // Moves the clock on before reading, so the Registered check can tell a default taken at read
    // time from the kNow held by the written user.
    clock.NowValue = TDateTime(kNow.Value + 1);
    auto back = files.ReadRecord<TUser>(old);
    EXPECT_TRUE(back->GroupID.isEmpty());
    EXPECT_FALSE(back->Demo);
    EXPECT_EQ(back->Registered, clock.NowValue) << "a missing block keeps the defaults";
    EXPECT_EQ(back->LastName, user.LastName);
}

// An account has two optional blocks after Expired, first ProfileID and then WebReady. A stream
// may stop before either one, and the fields not reached keep their defaults.
TEST(PeopleRecords, AccessAccountFormsOldAndNew)
{
    TScriptedClock clock;
    clock.NowValue = kNow;
    TStreamFiles files;
    TAccessAccount account;
    account.PID = QStringLiteral("0-1");
    account.Login = QStringLiteral("ivanov");
    account.UserPassword = QStringLiteral("plain");
    account.Expired = TDateTime(45500.0);
    account.ProfileID = QStringLiteral("1-PROFILE");
    account.WebReady = true;
    const QByteArray bytes = files.Write([&](auto &s) { account.SaveToStream(&s); });
    EXPECT_TRUE(MatchesGolden(QStringLiteral("people-account"), bytes));

    // The part after Expired is 14 bytes: mark, length byte, 9 characters of ProfileID, mark,
    // WebReady and end byte. Cutting only the last 3 keeps ProfileID and drops WebReady, which
    // gives the third case.
    const qsizetype afterExpired = bytes.size() - (1 + 1 + account.ProfileID.size() + 1 + 1 + 1);
    struct Case {
        const char *name;
        QByteArray bytes;
        QString profile;
        bool webReady;
    };
    const std::vector<Case> cases = {
        {"both blocks", bytes, QStringLiteral("1-PROFILE"), true},
        {"cut after Expired", bytes.left(afterExpired) + FromHex("00"), QString(), false},
        {"cut after ProfileID", bytes.left(bytes.size() - 3) + FromHex("00"), QStringLiteral("1-PROFILE"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto back = files.ReadRecord<TAccessAccount>(c.bytes);
        EXPECT_EQ(back->Login, QStringLiteral("ivanov"));
        EXPECT_EQ(back->Expired.Value, 45500.0);
        EXPECT_EQ(back->ProfileID, c.profile);
        EXPECT_EQ(back->WebReady, c.webReady);
    }
}

// UserName and Rights are never set on the account that is written. They appear on the one read
// back because loading passes PID and ProfileID to the two resolvers.
TEST(PeopleRecords, DerivedAccountFieldsComeFromTheResolvers)
{
    // The resolvers are static and shared by the whole test program, so they are put back at the
    // end. The checks between are EXPECT, not ASSERT, so a failed one still reaches the restore.
    const auto savedName = TAccessAccount::UserNameResolver;
    const auto savedRights = TAccessAccount::RightsResolver;
    TAccessAccount::UserNameResolver = [](const QString &pid) { return QStringLiteral("имя ") + pid; };
    TAccessAccount::RightsResolver = [](const QString &profile) { return profile == QLatin1String("P") ? TAccessRights(5) : TAccessRights(); };
    TStreamFiles files;
    TAccessAccount account;
    account.PID = QStringLiteral("0-7");
    account.ProfileID = QStringLiteral("P");
    const QByteArray bytes = files.Write([&](auto &s) { account.SaveToStream(&s); });
    auto back = files.ReadRecord<TAccessAccount>(bytes);
    EXPECT_EQ(back->UserName, QStringLiteral("имя 0-7"));
    EXPECT_EQ(back->Rights.to_ulong(), 5u);
    TAccessAccount::UserNameResolver = savedName;
    TAccessAccount::RightsResolver = savedRights;
}

TEST(PeopleRecords, ProfileRightsAndPlaceholderIdentifiers)
{
    TScriptedClock clock;
    clock.NowValue = kNow;
    InstallationId = QStringLiteral("000000000000");
    TStreamFiles files;
    TAccessProfile profile;
    profile.Name = QStringLiteral("P");
    profile.Rights = TAccessRights(9); // bits 0 and 3
    const QByteArray bytes = files.Write([&](auto &s) { profile.SaveToStream(&s); });
    // Saving fills in the identifier on the object itself: "0-", the clock as yyMMddhhmmss, then
    // InstallationId.
    EXPECT_EQ(profile.ProfileID, QStringLiteral("0-240305140709-000000000000"));
    // Rights take a byte apiece and are not packed into bits: bits 0 and 3 of the value 9 come out
    // as 01 in the first and fourth of these bytes.
    EXPECT_EQ(bytes.right(11), FromHex("01 00 00 01 00 00 00 00 00 00 00"));
    EXPECT_EQ(files.ReadRecord<TAccessProfile>(bytes)->Rights, profile.Rights);

    TUserGroupAccount group;
    group.Name = QStringLiteral("10А");
    files.Write([&](auto &s) { group.SaveToStream(&s); });
    const QString first = group.GroupID;
    EXPECT_EQ(first, QStringLiteral("0-240305140709-000000000000"));
    // With the clock a day later, a newly made identifier would begin 0-240306, so an unchanged
    // GroupID proves that the second save did not generate one.
    clock.NowValue = TDateTime(kNow.Value + 1);
    files.Write([&](auto &s) { group.SaveToStream(&s); });
    EXPECT_EQ(group.GroupID, first) << "replaced once, then kept";
    EXPECT_EQ(group.DisplayName, QStringLiteral("10А"));
}

// Each record type has its own idea of equality, and some fields are left out on purpose. Code
// that uses IsEqual to detect changes will miss edits to those fields.
TEST(PeopleRecords, ComparisonRules)
{
    TUser a, b;
    FillSample(a);
    FillSample(b);
    b.PID = QStringLiteral("0-other");
    b.EMail = QStringLiteral("other@example.org");
    EXPECT_TRUE(a.IsEqual(&b)) << "users differing only in PID (and unlisted fields) are equal";
    b.Nickname = QStringLiteral("x");
    EXPECT_FALSE(a.IsEqual(&b));

    TUserGroupAccount g1, g2;
    g1.Name = g2.Name = QStringLiteral("n");
    // Of the two extra texts only ExtraText2 takes part in the comparison.
    g2.ExtraText1 = QStringLiteral("ignored");
    EXPECT_TRUE(g1.IsEqual(&g2));
    g2.ExtraText2 = QStringLiteral("compared");
    EXPECT_FALSE(g1.IsEqual(&g2));

    TAccessAccount x, y;
    x.PID = y.PID = QStringLiteral("0-1");
    y.Login = QStringLiteral("other");
    // Accounts with the same PID count as equal even though their Login differs.
    EXPECT_TRUE(x.IsEqual(&y));
    TActionAccount e1, e2;
    EXPECT_FALSE(e1.IsEqual(&e2)) << "log entries have no comparison";

    TUser copy;
    copy.Assign(&a);
    EXPECT_EQ(copy.Photo->PhotoFile, a.Photo->PhotoFile);
    // Assign copies the photo's contents into the copy's own object. Sharing the pointer would let
    // a change to one user's photo show up in the other.
    EXPECT_NE(copy.Photo.get(), a.Photo.get());
    EXPECT_EQ(copy.FullName, a.GetFullName());
}

// A stored password may be a digest, plain text or empty, and PasswordMatches has to tell them
// apart. Plain text is compared with regard to case, and an empty stored password accepts only
// empty input.
TEST(StoredPasswords, DigestPlainAndEmpty)
{
    const QString digest = MakePasswordDigest(QStringLiteral("пароль1"));
    ASSERT_TRUE(IsPasswordDigest(digest));
    EXPECT_LE(digest.size(), 255) << "fits a short string";
    EXPECT_NE(MakePasswordDigest(QStringLiteral("пароль1")), digest) << "salted";
    struct Case {
        QString stored;
        QString typed;
        bool matches;
    };
    const std::vector<Case> cases = {
        {digest, QStringLiteral("пароль1"), true},
        {digest, QStringLiteral("пароль2"), false},
        {digest, digest, false}, // the digest text itself never logs on
        {QStringLiteral("plain"), QStringLiteral("plain"), true},
        {QStringLiteral("plain"), QStringLiteral("Plain"), false},
        {QString(), QString(), true},
        {QString(), QStringLiteral("x"), false},
        {QStringLiteral("x"), QString(), false},
        {digest, QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PasswordMatches(c.stored, c.typed), c.matches) << c.stored.left(12).toStdString() << " / " << c.typed.toStdString();
    // No password stays an empty string and is not digested, which keeps the empty stored form
    // meaning "no password".
    EXPECT_TRUE(MakePasswordDigest(QString()).isEmpty());

    TAccessAccount account;
    account.SetPassword(QStringLiteral("secret"));
    EXPECT_TRUE(IsPasswordDigest(account.UserPassword));
    EXPECT_TRUE(account.PasswordMatches(QStringLiteral("secret")));
}

namespace {

// Gives each test a temporary program folder and an SQLite file with one user whose photo row
// holds the picture bytes but names a file that does not exist. LoadUser then runs the real
// loading path over the shared dmDB objects.
class PhotoFromDatabase : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TUiHooksRecorder hooks;
    QString file;

    void SetUp() override
    {
        // The trailing slash matters, since paths are made by plain concatenation with AppFolder.
        AppFolder = dir.path() + QLatin1Char('/');
        StorageMode = 2;
        file = dir.filePath(QStringLiteral("people.sqlite"));
        QSqlDatabase db;
        QString error;
        ASSERT_TRUE(CreateSqliteFile(file, QStringLiteral("people-setup"), db, &error));
        ASSERT_TRUE(CreateDatabaseSchema(db, TSqlDialect::SQLite, &error)) << error.toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO Photos (PhotoID, PhotoFile, PhotoProportion, PhotoImage) VALUES (?, ?, ?, ?)")));
        q.addBindValue(17);
        q.addBindValue(AppFolder + QStringLiteral("gone/missing.jpg"));
        q.addBindValue(4);
        // The length is given explicitly: two escaped bytes and 11 characters of text make 13.
        q.addBindValue(QByteArray("\xFF\xD8 jpeg bytes", 13));
        ASSERT_TRUE(q.exec());
        // The spaces around the last name check that loading trims it; PhotoID 17 ties the user to
        // the photo row above.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Users (PID, IsUsing, SexID, Birthday, Demo, Registered, PhotoID, LastName) "
                                          "VALUES ('0-1', 1, 2, 33000, 0, 45000, 17, '  Петрова  ')")));
        db.close();
        // Qt warns that a connection is still in use if a QSqlDatabase handle to it remains when
        // its name is removed, so this handle is cleared first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("people-setup"));
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the database is let go before
        // QTemporaryDir deletes its folder. It must also accept objects already freed, as the last
        // test frees them itself.
        FreeDataObjects();
        StorageMode = 0;
    }

    // Connects, reads the user row and loads the person from it.
    std::unique_ptr<TUser> LoadUser(bool readOnly)
    {
        CreateDataObjects();
        // EXPECT is used because ASSERT returns without a value and will not compile in a function
        // that returns one.
        EXPECT_TRUE(OpenConnection(dmDB.DBConnection.get(),
                                   QStringLiteral("Provider=SQLite;Data Source=") + file + (readOnly ? QStringLiteral(";Mode=Read") : QString())));
        auto user = std::make_unique<TUser>();
        TPooledQuery users;
        users.Query()->OpenTable(QStringLiteral("Users"));
        user->LoadFromQuery(users.Query());
        return user;
    }

    // Puts another file name into the photo row.
    void SetStoredPhotoFile(const QString &name)
    {
        {
            QSqlDatabase db;
            QString error;
            ASSERT_TRUE(OpenSqlConnection(*ParseConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file, &error),
                                          QStringLiteral("people-edit"), db, &error));
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE Photos SET PhotoFile = ? WHERE PhotoID = 17")));
            q.addBindValue(name);
            ASSERT_TRUE(q.exec());
            db.close();
        }
        // The inner block has already destroyed the query and the handle, which must be gone
        // before the connection name is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("people-edit"));
    }

    // Reads through the dmDB connection, so call it after LoadUser and before FreeDataObjects.
    QString StoredPhotoFile()
    {
        TNVDataSet q(dmDB.DBConnection->Name());
        q.OpenWhere(QStringLiteral("Photos"), QStringLiteral("PhotoID"), 17);
        return q.Value(QStringLiteral("PhotoFile")).toString();
    }
};

} // namespace

TEST_F(PhotoFromDatabase, PictureIsTakenOutAndTheRowUpdated)
{
    auto user = LoadUser(false);
    // The new file is named after the PhotoID, 17, and not after the missing.jpg in the row.
    const QString target = AppFolder + QStringLiteral("Data/Photo/Photo17.jpg");
    EXPECT_EQ(user->LastName, QStringLiteral("Петрова"));
    EXPECT_EQ(user->SexID, 2);
    EXPECT_TRUE(user->Photo->Exists);
    EXPECT_EQ(user->Photo->PhotoFile, target);
    EXPECT_EQ(user->Photo->PhotoProportion, 4);
    EXPECT_EQ(ReadFileBytes(target), QByteArray("\xFF\xD8 jpeg bytes", 13)) << "the missing photo folder was made";
    EXPECT_EQ(StoredPhotoFile(), target);
    // Loading must hand back the pooled queries it borrowed; a slot left busy would be lost to
    // later callers.
    for (bool busy : dmDB.PoolBusy)
        EXPECT_FALSE(busy);
}

// The picture goes to the local disk, so it can be taken out even when the database is opened with
// Mode=Read. Only the update of the row is left undone.
TEST_F(PhotoFromDatabase, ReadOnlyStorageExtractsButKeepsTheRow)
{
    auto user = LoadUser(true);
    EXPECT_EQ(user->Photo->PhotoFile, AppFolder + QStringLiteral("Data/Photo/Photo17.jpg"));
    EXPECT_TRUE(QFileInfo::exists(user->Photo->PhotoFile));
    EXPECT_EQ(StoredPhotoFile(), AppFolder + QStringLiteral("gone/missing.jpg"));
}

TEST_F(PhotoFromDatabase, PictureThatCannotBeWrittenLeavesNoPhoto)
{
    // A plain file already holding the name Photo prevents the folder from being made, so the
    // picture has nowhere to go.
    WriteFileBytes(AppFolder + QStringLiteral("Data/Photo"), "a file where the folder should be");
    auto user = LoadUser(false);
    EXPECT_FALSE(user->Photo->Exists);
    EXPECT_EQ(user->Photo->PhotoFile, AppFolder + QStringLiteral("gone/missing.jpg")) << "left as the row had it";
    EXPECT_EQ(StoredPhotoFile(), AppFolder + QStringLiteral("gone/missing.jpg"));
    // The failure stays silent: the user loads without a photo and no warning is shown.
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty());
}

TEST_F(PhotoFromDatabase, PictureNamedInAnotherSystemsFormIsNotTakenOutAgain)
{
    // The picture was taken out before; the row names it with backslashes and in another
    // letter case, as a program on another system writes it.
    const QString picture = AppFolder + QStringLiteral("Data/Photo/Photo17.jpg");
    ASSERT_TRUE(QDir().mkpath(AppFolder + QStringLiteral("Data/Photo")));
    // This text differs from the image bytes in the row, so the later check would notice if the
    // picture were extracted over it.
    WriteFileBytes(picture, "taken out at an earlier log-on");
    QString stored = AppFolder + QStringLiteral("DATA/photo/PHOTO17.JPG");
    stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
    SetStoredPhotoFile(stored);

    // The second pass proves that the first left both the file and the row as they were, so
    // repeated log-ons give the same result.
    for (int logOn = 0; logOn < 2; ++logOn) {
        SCOPED_TRACE(logOn);
        auto user = LoadUser(false);
        EXPECT_TRUE(user->Photo->Exists);
        EXPECT_EQ(user->Photo->PhotoFile, picture) << "the local form of the stored name";
        EXPECT_EQ(ReadFileBytes(picture), QByteArray("taken out at an earlier log-on")) << "not extracted again";
        EXPECT_EQ(StoredPhotoFile(), stored) << "the shared row is not rewritten";
        // Closes the connection so that the next pass starts afresh; the row had to be read before
        // this.
        FreeDataObjects();
    }
}
