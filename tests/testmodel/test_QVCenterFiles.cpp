// The storage descriptor "Storage.dat", the centre list "WebCentersA.dat" and centre
// files ".dtc": reading, writing, protected passwords, backups and damaged files.

#include <gtest/gtest.h>

#include "foundation/NVCodec.h"
#include "foundation/NVErrors.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UStorageFiles.h"
#include "platform/NVProtectedSecret.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVTypes.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

using TPayload = std::function<void(TNVFileStream &)>;

// One of the three files as the agent's format lays it out, with the given signature bytes
// and format number; the payload follows the section header.
void WriteOwnFile(const QString &path, const QByteArray &signature, std::int32_t formatNumber, const TPayload &payload)
{
    TNVFileStream s(path, TOpenMode::Create);
    s.FileName = path;
    // The signature goes out as bare bytes with no length before it, followed by the format
    // number. Both stand outside the section, so a reader can check them before it deciphers
    // anything.
    s.WriteStringBytes(signature, 4);
    s.WriteInteger(formatNumber);
    // From here to EndSection the writes collect in the section buffer, which EndSection closes
    // with smXorMaskB; a reader has to name the same mode. The payload runs in between, so it can
    // still edit that buffer, as SaveFirstBlockOnly does.
    s.BeginSection();
    s.WriteDateTime(TDateTime(44000.75));
    // Neither identifier equals the one SetUp assigns, so each test that reads such a file
    // successfully also shows that files written by another installation are accepted.
    s.WriteString(QStringLiteral("OTHERINSTALL"), 1);
    s.WriteString(QStringLiteral("OTHERMEMBER1"), 1);
    s.WriteByte(0);
    payload(s);
    s.EndSection(smXorMaskB);
    s.Commit();
}

QByteArray Latin1(const QString &s) { return s.toLatin1(); }

// Every field of a centre as text, for field-by-field comparison.
std::vector<std::pair<const char *, QString>> CentreTexts(const TServerConn &c)
{
    return {
        {"Name", c.Name}, {"Comment", c.Comment}, {"CenterKind", QString::number(c.CenterKind)},
        {"TextMode", QString::number(c.TextMode)}, {"DatabaseName", c.DatabaseName}, {"Host1", c.Host1},
        {"Port1", QString::number(c.Port1)}, {"Host2", c.Host2}, {"Port2", QString::number(c.Port2)},
        {"User1", c.User1}, {"Password1", c.Password1}, {"User2", c.User2}, {"Password2", c.Password2},
        {"OptionFlag", QString::number(c.OptionFlag)}, {"OptionNumber", QString::number(c.OptionNumber)},
        {"LocalFolder", c.LocalFolder}, {"TestsPath", c.TestsPath},
        {"ShowParticipantList", QString::number(c.ShowParticipantList)}, {"HasExtra", QString::number(c.HasExtra)},
        {"ExtraText", c.ExtraText}, {"FtpHost1", c.FtpHost1}, {"FtpPort1", QString::number(c.FtpPort1)},
        {"FtpUser1", c.FtpUser1}, {"FtpPassword1", c.FtpPassword1},
        {"FtpAnonymous1", QString::number(c.FtpAnonymous1)}, {"FtpHost2", c.FtpHost2},
        {"FtpPort2", QString::number(c.FtpPort2)}, {"FtpAnonymous2", QString::number(c.FtpAnonymous2)},
        {"FtpUser2", c.FtpUser2}, {"FtpPassword2", c.FtpPassword2}, {"TransferKind", QString::number(c.TransferKind)},
    };
}

void ExpectSameCentre(const TServerConn &expected, const TServerConn &actual)
{
    const auto e = CentreTexts(expected);
    const auto a = CentreTexts(actual);
    // The number guards the list in CentreTexts against a dropped entry. A field added to
    // TServerConn but not to that list would go uncompared without any failure, so add it there
    // and raise this number too.
    ASSERT_EQ(e.size(), 31u);
    // Each field is checked separately, so one run names every field that differs.
    for (std::size_t i = 0; i < e.size(); ++i)
        EXPECT_EQ(a[i].second, e[i].second) << "field " << e[i].first;
}

// Texts and numbers are derived from the seed, so values of two centres cannot be confused: seed 3
// gives CenterKind 13, Port1 3303 and FtpPort2 2203. The switches, TextMode and TransferKind are
// the same for every seed, so a test that needs them to differ must set them itself.
void FillCentre(TServerConn &c, int seed, bool withPasswords = true)
{
    const QString n = QString::number(seed);
    c.Name = QStringLiteral("Центр ") + n;
    c.Comment = QStringLiteral("комментарий ") + n;
    c.CenterKind = std::uint8_t(10 + seed);
    c.TextMode = 0;
    c.DatabaseName = QStringLiteral("db") + n;
    c.Host1 = QStringLiteral("h1-") + n;
    c.Port1 = 3300 + seed;
    c.Host2 = QStringLiteral("h2-") + n;
    c.Port2 = 4400 + seed;
    c.User1 = QStringLiteral("user1-") + n;
    c.User2 = QStringLiteral("user2-") + n;
    c.OptionFlag = false;
    c.OptionNumber = 700 + seed;
    c.LocalFolder = QStringLiteral("local") + n;
    c.TestsPath = QStringLiteral("tests") + n + QLatin1Char('/');
    c.ShowParticipantList = false;
    c.HasExtra = true;
    c.ExtraText = QStringLiteral("extra") + n;
    c.FtpHost1 = QStringLiteral("ftp1-") + n;
    c.FtpPort1 = 2100 + seed;
    c.FtpUser1 = QStringLiteral("fu1-") + n;
    c.FtpAnonymous1 = true;
    c.FtpHost2 = QStringLiteral("ftp2-") + n;
    c.FtpPort2 = 2200 + seed;
    // This value and the TransferKind of 1 below differ from those of a new object (true and 0),
    // so a lost FTP block shows up in a comparison.
    c.FtpAnonymous2 = false;
    c.FtpUser2 = QStringLiteral("fu2-") + n;
    c.TransferKind = 1;
    // Without passwords the four fields are left as they were, not cleared; on a new object they
    // stay empty.
    if (withPasswords) {
        c.Password1 = QStringLiteral("DbPassOne-") + n;
        // One password is Cyrillic, so its conversion to the one-byte text of the file is covered
        // as well.
        c.Password2 = QStringLiteral("ПарольДва-") + n;
        c.FtpPassword1 = QStringLiteral("FtpPassOne-") + n;
        c.FtpPassword2 = QStringLiteral("FtpPassTwo-") + n;
    }
}

QStringList Passwords(const TServerConn &c) { return {c.Password1, c.Password2, c.FtpPassword1, c.FtpPassword2}; }

// Each test runs in its own application folder, with a temporary protection key, a
// scripted clock and recorded message boxes.
class StorageFilesTest : public ::testing::Test {
protected:
    TTempRegistry Store;
    TUiHooksRecorder Hooks;
    TScriptedClock ClockScript;
    QTemporaryDir App;

    void SetUp() override
    {
        ASSERT_TRUE(App.isValid());
        // These are globals of the whole process. They are kept here and put back in TearDown, so
        // a test may point AppFolder elsewhere without affecting the tests after it.
        savedFolder_ = AppFolder;
        savedInstallation_ = InstallationId;
        savedMember_ = ProductMemberId;
        savedDefault_ = DefaultConnectionString;
        // The closing slash is required, because file names are simply appended to AppFolder, as
        // AppFile does.
        AppFolder = App.path() + QLatin1Char('/');
        InstallationId = QStringLiteral("A1B2C3D4E5F6");
        ProductMemberId = QStringLiteral("QVA0000X0000");
        DefaultConnectionString = QStringLiteral("Provider=Default;Data Source=agent");
        // The centre list is global too. It is emptied before and after each test, so that no
        // centre passes from one test to the next.
        WebCenters.Clear();
    }
    void TearDown() override
    {
        WebCenters.Clear();
        AppFolder = savedFolder_;
        InstallationId = savedInstallation_;
        ProductMemberId = savedMember_;
        DefaultConnectionString = savedDefault_;
    }

    QString AppFile(const QString &name) const { return AppFolder + name; }

    // The hourglass was shown and put back as often.
    void ExpectCursorRestored() const
    {
        // Without this line the comparison below would also hold when the cursor was never
        // changed, with 0 on both sides.
        EXPECT_GT(Hooks.Count(QStringLiteral("cursor+")), 0);
        EXPECT_EQ(Hooks.Count(QStringLiteral("cursor+")), Hooks.Count(QStringLiteral("cursor-")));
    }

    // Hidden files are included so that a leftover temporary file is noticed, and sorting by name
    // allows comparison with a fixed list. Folders are not listed.
    QStringList AppFiles() const { return QDir(App.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

private:
    QString savedFolder_, savedInstallation_, savedMember_, savedDefault_;
};

// The bytes of the two newer blocks and the end byte of a centre's plain form.
qsizetype NewerBlocksSize(const TServerConn &c)
{
    // The fixed bytes add up to 17. Each of the six strings then adds a length byte and one byte
    // per character in cp1251. For FillCentre with seed 3 the strings take 7 + 6 + 13 + 7 + 6 + 13
    // = 52, so 69 bytes in all.
    qsizetype size = 1 + 4 + 1 + 1 + 4 + 1 + 4 + 1; // markers, ports, switches, TransferKind, end
    for (const QString *s : {&c.FtpHost1, &c.FtpUser1, &c.FtpPassword1, &c.FtpHost2, &c.FtpUser2, &c.FtpPassword2})
        size += 1 + ToCp1251(*s).size();
    return size;
}

// A centre record as a program from before the FTP blocks wrote it: the first block, then 0.
void SaveFirstBlockOnly(TNVFileStream &s, TServerConn &c)
{
    // The plain form is needed because NewerBlocksSize counts the passwords as they stand;
    // protected ones would have another length and the cut would fall in the wrong place.
    c.SaveToStream(&s, TCenterPasswordForm::Plain);
    // This cuts the tail off the section buffer in memory, so the function works only between
    // BeginSection and EndSection and directly after the centre was written.
    s.SectionBuffer.Data().chop(NewerBlocksSize(c));
    // After the cut the write position would lie beyond the end of the data. It is moved back to
    // the end so that the closing 0 follows the first block directly.
    s.SectionBuffer.SetPosition(s.SectionBuffer.Size());
    s.WriteByte(0);
}

} // namespace

// ---- Storage descriptor -----------------------------------------------------------------

using StorageDescriptor = StorageFilesTest;

// The alias gives these tests a suite name of their own while they share the fixture above.
TEST_F(StorageDescriptor, ReadsModeKindAndConnectionString)
{
    struct Case {
        const char *name;
        std::int32_t formatNumber;
        std::int32_t mode;
        std::int32_t kind;
        QString connection;
        std::uint8_t expectedMode;
        std::uint8_t expectedKind;
        QString expectedConnection;
    };
    // The same text that SetUp assigns to DefaultConnectionString. It is expected wherever the
    // stored string is empty or consists of spaces only.
    const QString def = QStringLiteral("Provider=Default;Data Source=agent");
    // Each row writes Storage.dat anew. Mode and kind are stored as four-byte integers, but only
    // the low byte counts: 0x0102 reads as 2 and 0x7F05 as 5. The rows with format numbers 7, 0
    // and -1 show that this number does not affect the reading.
    const std::vector<Case> cases = {
        {"local data files", 1, 0, 0, QString(), 0, 0, def},
        {"database file", 1, 1, 2, QStringLiteral("Data Source=base.fdb"), 1, 2, QStringLiteral("Data Source=base.fdb")},
        {"connection string trimmed", 1, 2, 3, QStringLiteral("  Server=db;Database=x \t"), 2, 3,
         QStringLiteral("Server=db;Database=x")},
        {"mode 2, blank string", 1, 2, 1, QStringLiteral("    "), 2, 1, def},
        {"format number 7", 7, 2, 0, QStringLiteral("S=1"), 2, 0, QStringLiteral("S=1")},
        {"format number 0", 0, 1, 0, QStringLiteral("S=2"), 1, 0, QStringLiteral("S=2")},
        {"format number -1", -1, 0, 0, QStringLiteral("S=3"), 0, 0, QStringLiteral("S=3")},
        {"integers into their low byte", 1, 0x0102, 0x7F05, QStringLiteral("S=4"), 2, 5, QStringLiteral("S=4")},
        {"Cyrillic text", 1, 2, 0, QStringLiteral(" База=учёт "), 2, 0, QStringLiteral("База=учёт")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        WriteOwnFile(AppFile(QStringLiteral("Storage.dat")), "Quorvina Storage", k.formatNumber, [&](TNVFileStream &s) {
            s.WriteInteger(k.mode);
            s.WriteInteger(k.kind);
            s.WriteString(k.connection, 2);
            s.WriteByte(0);
        });
        // These start values occur in no row, so an output that was not assigned would be noticed.
        std::uint8_t mode = 99, kind = 99;
        QString connection = QStringLiteral("before");
        ASSERT_TRUE(ReadStorageDescriptor(mode, kind, connection));
        EXPECT_EQ(mode, k.expectedMode);
        EXPECT_EQ(kind, k.expectedKind);
        EXPECT_EQ(connection, k.expectedConnection);
    }
    EXPECT_EQ(StorageDescriptorPath(), AppFile(QStringLiteral("Storage.dat")));
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
    ExpectCursorRestored();
}

TEST_F(StorageDescriptor, MissingOrForeignFileChangesNothing)
{
    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
    };
    // The record itself is complete and valid, so in the rows that use it the signature alone is
    // the reason for refusal.
    const TPayload record = [](TNVFileStream &s) {
        s.WriteInteger(2);
        s.WriteInteger(1);
        s.WriteString(QStringLiteral("S=1"), 2);
        s.WriteByte(0);
    };
    // A foreign signature may be as long as the right one, longer or shorter. The comparison is
    // exact down to the letter case, and a file that ends inside the signature counts as foreign,
    // not as damaged.
    const std::vector<Case> cases = {
        {"missing", [](const QString &) {}},
        {"one letter differs", [&](const QString &p) { WriteOwnFile(p, "Quorvina Storagf", 1, record); }},
        {"letter case differs", [&](const QString &p) { WriteOwnFile(p, "quorvina Storage", 1, record); }},
        {"centre list signature", [&](const QString &p) { WriteOwnFile(p, "Quorvina Web Testing Centers", 1, record); }},
        {"shorter than the signature", [](const QString &p) { WriteFileBytes(p, "Quorvina"); }},
        {"empty file", [](const QString &p) { WriteFileBytes(p, QByteArray()); }},
        {"a folder of that name", [](const QString &p) { QDir().mkpath(p); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir folder;
        // A new folder per row keeps the file of one row out of the next; in the "missing" row it
        // simply stays empty.
        AppFolder = folder.path() + QLatin1Char('/');
        k.make(AppFolder + QStringLiteral("Storage.dat"));
        std::uint8_t mode = 7, kind = 8;
        QString connection = QStringLiteral("unchanged");
        EXPECT_FALSE(ReadStorageDescriptor(mode, kind, connection));
        EXPECT_EQ(mode, 7);
        EXPECT_EQ(kind, 8);
        EXPECT_EQ(connection, QStringLiteral("unchanged"));
    }
    ExpectCursorRestored();
}

TEST_F(StorageDescriptor, DamagedFileRaisesFormatErrorAndChangesNothing)
{
    const QString path = AppFile(QStringLiteral("Storage.dat"));
    WriteOwnFile(path, "Quorvina Storage", 1, [](TNVFileStream &s) {
        s.WriteInteger(2);
        s.WriteInteger(1);
        s.WriteString(QStringLiteral("Server=db"), 2);
        s.WriteByte(0);
    });
    const QByteArray whole = ReadFileBytes(path);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The second row keeps 20 bytes, the 16 of the signature and the 4 of the format number, so
    // the file is recognised and fails where the section should begin.
    const std::vector<Case> cases = {
        {"cut inside the section", whole.left(whole.size() - 3)},
        {"no section", whole.left(20)},
        {"section without the record", [&] {
             // The file is built in a folder of its own and only its bytes are returned. Its
             // section is intact, but the record ends after the mode.
             QTemporaryDir d;
             const QString p = d.filePath(QStringLiteral("s.dat"));
             WriteOwnFile(p, "Quorvina Storage", 1, [](TNVFileStream &s) { s.WriteInteger(2); });
             return ReadFileBytes(p);
         }()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        WriteFileBytes(path, k.bytes);
        std::uint8_t mode = 7, kind = 8;
        QString connection = QStringLiteral("unchanged");
        // Once the signature matches, damage raises an error instead of returning false. In the
        // last row the mode 2 can still be read, yet the caller's mode stays 7: the outputs are
        // assigned only after the whole record was read.
        EXPECT_THROW(ReadStorageDescriptor(mode, kind, connection), EFileFormatError);
        EXPECT_EQ(mode, 7);
        EXPECT_EQ(kind, 8);
        EXPECT_EQ(connection, QStringLiteral("unchanged"));
    }
    ExpectCursorRestored();
}

// ---- Centre list -------------------------------------------------------------------------

using WebCentersList = StorageFilesTest;

TEST_F(WebCentersList, SaveAndLoadRoundTrip)
{
    for (int i = 1; i <= 3; ++i)
        FillCentre(*WebCenters.Add(), i);
    // The third centre is saved without the extra text, so both settings of HasExtra go through
    // the file.
    WebCenters.Items(2)->HasExtra = false;
    WebCenters.Items(2)->ExtraText.clear();
    // A separate copy is needed because WebCenters is cleared and filled again before the
    // comparison.
    TNVCollection<TServerConn> expected;
    expected.Assign(WebCenters);

    ASSERT_TRUE(SaveWebCentersList());
    EXPECT_EQ(WebCentersListPath(), AppFile(QStringLiteral("WebCentersA.dat")));
    EXPECT_TRUE(QFileInfo::exists(AppFile(QStringLiteral("WebCentersA.dat"))));
    EXPECT_EQ(AppFiles(), QStringList{QStringLiteral("WebCentersA.dat")}) << "no backup of a missing file, no temporary left";

    WebCenters.Clear();
    // A centre that is not in the file stands in the list before loading. The count of 3
    // afterwards shows that loading replaces the list and does not append to it.
    FillCentre(*WebCenters.Add(), 99);
    ASSERT_TRUE(LoadWebCentersList());
    ASSERT_EQ(WebCenters.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectSameCentre(*expected.Items(i), *WebCenters.Items(i));
        // Each loaded centre must name the global list as its collection, however the loader built
        // it.
        EXPECT_EQ(WebCenters.Items(i)->Collection(), &WebCenters);
    }
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
    ExpectCursorRestored();
}

TEST_F(WebCentersList, BytesMatchGoldenAndShowProgress)
{
    // Empty passwords keep the bytes stable (a protected password has a random nonce).
    FillCentre(*WebCenters.Add(), 1, false);
    TServerConn *second = WebCenters.Add();
    second->Name = QStringLiteral("Второй");
    // The time of writing is part of the section, so the clock has to stand still for the bytes to
    // be the same on each run.
    ClockScript.NowValue = TDateTime::EncodeDateTime(2024, 3, 5, 14, 30, 0);

    ASSERT_TRUE(SaveWebCentersList());
    const QByteArray bytes = ReadFileBytes(AppFile(QStringLiteral("WebCentersA.dat")));
    EXPECT_TRUE(MatchesGolden(QStringLiteral("webcenters-list"), bytes));
    // 28 letters and the four bytes of the number 1, lowest byte first, make 32. The length is
    // given explicitly because the literal contains zero bytes, at which a plain C string would
    // end.
    EXPECT_TRUE(bytes.startsWith(QByteArray("Quorvina Web Testing Centers\x01\x00\x00\x00", 32))) << "signature without a length, then 1";

    // The header inside the section: the time of writing and the two identifiers.
    TNVFileStream in(AppFile(QStringLiteral("WebCentersA.dat")), TOpenMode::OpenRead);
    EXPECT_EQ(in.ReadFixedStringBytes(28), QByteArray("Quorvina Web Testing Centers"));
    EXPECT_EQ(in.ReadInteger(), 1);
    in.BeginReadSection(smXorMaskB);
    EXPECT_EQ(in.ReadDateTime(), ClockScript.NowValue);
    EXPECT_EQ(in.ReadShortString(), QStringLiteral("A1B2C3D4E5F6"));
    EXPECT_EQ(in.ReadShortString(), QStringLiteral("QVA0000X0000"));
    EXPECT_EQ(in.ReadByte(), 0);
    EXPECT_EQ(in.ReadInteger(), 2);
    TServerConn first, back;
    first.LoadFromStream(&in);
    back.LoadFromStream(&in);
    EXPECT_EQ(back.Name, QStringLiteral("Второй"));
    EXPECT_EQ(in.ReadByte(), 0);
    // After the end byte nothing may remain in the section, and the same check after
    // EndReadSection shows that nothing follows the section in the file.
    EXPECT_EQ(in.BytesLeft(), 0);
    in.EndReadSection();
    EXPECT_EQ(in.BytesLeft(), 0);

    std::vector<QString> kinds;
    for (const auto &e : Hooks.Events)
        kinds.push_back(e.Kind);
    const std::vector<QString> expected = {QStringLiteral("cursor+"), QStringLiteral("progress-begin"),
                                           QStringLiteral("progress-step"), QStringLiteral("progress-step"),
                                           QStringLiteral("progress-end"), QStringLiteral("cursor-")};
    // The cursor change encloses the progress display, and there is one step per centre, here two.
    // The order matters as well as the number, because the whole sequence is compared.
    EXPECT_EQ(kinds, expected);
    // The comparison above does not stop the test when it fails, so this line keeps the access to
    // the second event within range.
    ASSERT_GE(Hooks.Events.size(), 2u);
    EXPECT_EQ(Hooks.Events[1].Caption, QStringLiteral("Сохранение данных приложения..."));
    EXPECT_EQ(Hooks.Events[1].Value, 2);
}

TEST_F(WebCentersList, EmptyListIsAValidFile)
{
    ASSERT_TRUE(SaveWebCentersList());
    TNVFileStream in(AppFile(QStringLiteral("WebCentersA.dat")), TOpenMode::OpenRead);
    in.ReadFixedStringBytes(28);
    in.ReadInteger();
    in.BeginReadSection(smXorMaskB);
    in.ReadDateTime();
    in.ReadShortString();
    in.ReadShortString();
    in.ReadByte();
    EXPECT_EQ(in.ReadInteger(), 0);
    EXPECT_EQ(in.ReadByte(), 0);
    EXPECT_EQ(in.BytesLeft(), 0);

    // Two centres are present before loading. A valid file with the count 0 empties the list,
    // while a missing or foreign file leaves it as it is.
    FillCentre(*WebCenters.Add(), 1);
    FillCentre(*WebCenters.Add(), 2);
    EXPECT_TRUE(LoadWebCentersList());
    EXPECT_EQ(WebCenters.Count(), 0);
}

TEST_F(WebCentersList, MissingOrForeignFileLeavesTheCentres)
{
    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
    };
    // If one of the foreign signatures were accepted, this payload would load as an empty list and
    // the count of 1 below would fail.
    const TPayload emptyList = [](TNVFileStream &s) {
        s.WriteInteger(0);
        s.WriteByte(0);
    };
    const std::vector<Case> cases = {
        {"missing", [](const QString &) {}},
        {"storage signature", [&](const QString &p) { WriteOwnFile(p, "Quorvina Storage", 1, emptyList); }},
        {"last letter differs", [&](const QString &p) { WriteOwnFile(p, "Quorvina Web Testing Centerz", 1, emptyList); }},
        {"centre file signature", [&](const QString &p) { WriteOwnFile(p, "Quorvina Distant Testing Center", 1, emptyList); }},
        {"short file", [](const QString &p) { WriteFileBytes(p, "Quorvina Web"); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir folder;
        AppFolder = folder.path() + QLatin1Char('/');
        k.make(AppFolder + QStringLiteral("WebCentersA.dat"));
        WebCenters.Clear();
        FillCentre(*WebCenters.Add(), 4);
        EXPECT_FALSE(LoadWebCentersList());
        ASSERT_EQ(WebCenters.Count(), 1);
        EXPECT_EQ(WebCenters.Items(0)->Name, QStringLiteral("Центр 4"));
        EXPECT_EQ(WebCenters.Items(0)->Password1, QStringLiteral("DbPassOne-4"));
    }
    ExpectCursorRestored();
}

TEST_F(WebCentersList, DecipheredSectionHoldsNoPlainPassword)
{
    TServerConn *c = WebCenters.Add();
    FillCentre(*c, 5);
    c->Password1 = QStringLiteral("Zq7-first-database-secret");
    c->Password2 = QStringLiteral("ВтороеСекретноеСлово");
    c->FtpPassword1 = QStringLiteral("ftp-one-XYZZY");
    c->FtpPassword2 = QStringLiteral("ftp-two-PLUGH");
    ASSERT_TRUE(SaveWebCentersList());

    const QString path = AppFile(QStringLiteral("WebCentersA.dat"));
    TNVFileStream in(path, TOpenMode::OpenRead);
    ASSERT_EQ(in.ReadFixedStringBytes(28), QByteArray("Quorvina Web Testing Centers"));
    in.ReadInteger();
    in.BeginReadSection(smXorMaskB);
    const QByteArray section = in.SectionBuffer.Data();
    // The name and the user are expected in readable form first. Without this check the absence of
    // the passwords would prove nothing, since a section that is still enciphered does not show
    // them either.
    ASSERT_TRUE(section.contains(ToCp1251(c->Name))) << "the section was deciphered";
    ASSERT_TRUE(section.contains(ToCp1251(c->User2)));
    for (const QString &p : Passwords(*c)) {
        EXPECT_FALSE(section.contains(ToCp1251(p))) << p.toStdString();
        EXPECT_FALSE(ReadFileBytes(path).contains(ToCp1251(p))) << p.toStdString();
    }
    // Counting the marker shows that the passwords were stored in protected form and not just left
    // out.
    EXPECT_EQ(section.count(Latin1(kProtectedMarker)), 4) << "each password in its protected form";

    // The list reads back with the plain passwords.
    WebCenters.Clear();
    ASSERT_TRUE(LoadWebCentersList());
    ASSERT_EQ(WebCenters.Count(), 1);
    EXPECT_EQ(Passwords(*WebCenters.Items(0)), (QStringList{QStringLiteral("Zq7-first-database-secret"),
                                                           QStringLiteral("ВтороеСекретноеСлово"),
                                                           QStringLiteral("ftp-one-XYZZY"), QStringLiteral("ftp-two-PLUGH")}));
}

TEST_F(WebCentersList, SecondSaveKeepsThePreviousListAsBackup)
{
    FillCentre(*WebCenters.Add(), 1);
    ASSERT_TRUE(SaveWebCentersList());
    const QByteArray first = ReadFileBytes(AppFile(QStringLiteral("WebCentersA.dat")));

    WebCenters.Items(0)->Name = QStringLiteral("Переименован");
    FillCentre(*WebCenters.Add(), 2);
    // The clock moves on as well, so the two files differ in their time of writing besides the
    // changed name and the added centre.
    ClockScript.NowValue = TDateTime(45001.25);
    ASSERT_TRUE(SaveWebCentersList());
    const QByteArray second = ReadFileBytes(AppFile(QStringLiteral("WebCentersA.dat")));

    // The backup is the earlier file byte for byte, not the old list written once more.
    EXPECT_EQ(ReadFileBytes(AppFile(QStringLiteral("WebCentersA.~da"))), first);
    EXPECT_NE(second, first);
    EXPECT_EQ(AppFiles(), (QStringList{QStringLiteral("WebCentersA.dat"), QStringLiteral("WebCentersA.~da")}));

    // The backup is the previous list, the file the new one.
    WebCenters.Clear();
    ASSERT_TRUE(LoadWebCentersList());
    ASSERT_EQ(WebCenters.Count(), 2);
    EXPECT_EQ(WebCenters.Items(0)->Name, QStringLiteral("Переименован"));
    // QFile::rename does not overwrite an existing file, so the new list has to be removed before
    // the backup can take its name. Loading it then shows that the backup is a complete list with
    // its passwords.
    QFile::remove(AppFile(QStringLiteral("WebCentersA.dat")));
    QFile::rename(AppFile(QStringLiteral("WebCentersA.~da")), AppFile(QStringLiteral("WebCentersA.dat")));
    ASSERT_TRUE(LoadWebCentersList());
    ASSERT_EQ(WebCenters.Count(), 1);
    EXPECT_EQ(WebCenters.Items(0)->Name, QStringLiteral("Центр 1"));
    EXPECT_EQ(WebCenters.Items(0)->Password2, QStringLiteral("ПарольДва-1"));
}

TEST_F(WebCentersList, FailedBackupWritesNothing)
{
    FillCentre(*WebCenters.Add(), 1);
    ASSERT_TRUE(SaveWebCentersList());
    const QByteArray before = ReadFileBytes(AppFile(QStringLiteral("WebCentersA.dat")));
    // A folder under the backup's name makes the backup step fail while the list file itself could
    // still be written.
    ASSERT_TRUE(QDir().mkpath(AppFile(QStringLiteral("WebCentersA.~da")))); // the backup name is taken
    // The first, successful save left its events too; the counts below are to cover the second
    // save alone.
    Hooks.Events.clear();

    FillCentre(*WebCenters.Add(), 2);
    EXPECT_FALSE(SaveWebCentersList());
    EXPECT_EQ(ReadFileBytes(AppFile(QStringLiteral("WebCentersA.dat"))), before);
    // A failed backup is reported by one message and a result of false, not by an exception.
    EXPECT_EQ(Hooks.Texts(QStringLiteral("information")).size(), 1);
    EXPECT_EQ(Hooks.Count(QStringLiteral("progress-begin")), 1);
    // No step was shown, so saving stopped before the first centre, and the progress display was
    // still closed.
    EXPECT_EQ(Hooks.Count(QStringLiteral("progress-step")), 0);
    EXPECT_EQ(Hooks.Count(QStringLiteral("progress-end")), 1);
    ExpectCursorRestored();
}

TEST_F(WebCentersList, PasswordTooLongForItsProtectedFormKeepsTheOldFile)
{
    FillCentre(*WebCenters.Add(), 1);
    ASSERT_TRUE(SaveWebCentersList());
    const QByteArray before = ReadFileBytes(AppFile(QStringLiteral("WebCentersA.dat")));

    FillCentre(*WebCenters.Add(), 2);
    // One character more than a protected password may have. Here saving raises an error, in
    // contrast to the failed backup above.
    WebCenters.Items(1)->FtpPassword1 = QString(MaxProtectedSecretLength() + 1, QLatin1Char('x'));
    EXPECT_THROW(SaveWebCentersList(), ENVError);
    EXPECT_EQ(ReadFileBytes(AppFile(QStringLiteral("WebCentersA.dat"))), before);
    // The backup of the first list is made before the centres are written, so it is there although
    // the save failed. The list file keeps its old content and no temporary file remains.
    EXPECT_EQ(AppFiles(), (QStringList{QStringLiteral("WebCentersA.dat"), QStringLiteral("WebCentersA.~da")}));
    EXPECT_EQ(Hooks.Count(QStringLiteral("progress-begin")), Hooks.Count(QStringLiteral("progress-end")));
    ExpectCursorRestored();
}

TEST_F(WebCentersList, PasswordsOfAnotherKeyLoadEmptyWithOneWarning)
{
    for (int i = 1; i <= 3; ++i)
        FillCentre(*WebCenters.Add(), i);
    ASSERT_TRUE(SaveWebCentersList());
    // The passwords in the file were protected with this key. After its removal the next call
    // creates a different one, with which they cannot be opened.
    QFile::remove(Store.Folder() + QStringLiteral("/secret.key"));
    ProtectSecret(QStringLiteral("makes another key"));

    WebCenters.Clear();
    ASSERT_TRUE(LoadWebCentersList());
    ASSERT_EQ(WebCenters.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TServerConn expected;
        // Seed i + 1 without passwords gives exactly what must be left: empty passwords and all
        // other fields unchanged.
        FillCentre(expected, i + 1, false);
        ExpectSameCentre(expected, *WebCenters.Items(i));
    }
    const QStringList warnings = Hooks.Texts(QStringLiteral("warning"));
    // Three centres with four passwords each make twelve that cannot be opened, yet the user is
    // told once.
    ASSERT_EQ(warnings.size(), 1) << "one warning for the whole load";
    EXPECT_EQ(warnings[0], CenterPasswordsLostMessage());
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("пароли центров"))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("введите их заново")));

    // Saved again under the new key: no warning.
    Hooks.Events.clear();
    // The centres hold empty passwords by now, so the list written here has nothing left that
    // depends on the old key.
    ASSERT_TRUE(SaveWebCentersList());
    ASSERT_TRUE(LoadWebCentersList());
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
}

TEST_F(WebCentersList, OlderListWithPlainPasswordsAndOlderRecordsReads)
{
    TServerConn plain;
    FillCentre(plain, 6);
    WriteOwnFile(AppFile(QStringLiteral("WebCentersA.dat")), "Quorvina Web Testing Centers", 1, [&](TNVFileStream &s) {
        s.WriteInteger(2);
        // A list with passwords in plain form is still accepted and loads without a warning.
        plain.SaveToStream(&s, TCenterPasswordForm::Plain);
        // A centre record that ends right after the first block.
        TServerConn old;
        old.Name = QStringLiteral("Старый");
        // This value and the three below are written and then cut off again by SaveFirstBlockOnly,
        // so none of them may reappear after loading.
        old.FtpHost2 = QStringLiteral("dropped");
        old.TransferKind = 1;
        old.FtpPort2 = 2121;
        old.FtpAnonymous2 = false;
        SaveFirstBlockOnly(s, old);
        // The end byte of the list itself; the one that ends the centre's record was already
        // written by SaveFirstBlockOnly.
        s.WriteByte(0);
    });
    ASSERT_TRUE(LoadWebCentersList());
    ASSERT_EQ(WebCenters.Count(), 2);
    ExpectSameCentre(plain, *WebCenters.Items(0));
    const TServerConn *old = WebCenters.Items(1);
    EXPECT_EQ(old->Name, QStringLiteral("Старый"));
    // The loaded centre is a new object, so the missing blocks leave it with a new object's
    // values: 0, port 21 and an anonymous login.
    EXPECT_EQ(old->TransferKind, 0);
    EXPECT_EQ(old->FtpPort2, 21);
    EXPECT_TRUE(old->FtpAnonymous2);
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
}

TEST_F(WebCentersList, DamagedListRaisesFormatErrorAndLeavesTheCentres)
{
    FillCentre(*WebCenters.Add(), 1);
    FillCentre(*WebCenters.Add(), 2);
    ASSERT_TRUE(SaveWebCentersList());
    // The bytes are taken before the loop, because each row overwrites the same file.
    const QByteArray whole = ReadFileBytes(AppFile(QStringLiteral("WebCentersA.dat")));
    TServerConn one;
    FillCentre(one, 3);

    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
    };
    // The cut files keep their full signature, even the one of 28 bytes, so they are damaged and
    // not foreign, and loading must raise an error instead of returning false.
    const std::vector<Case> cases = {
        {"cut file", [&](const QString &p) { WriteFileBytes(p, whole.left(whole.size() - 10)); }},
        {"signature only", [&](const QString &p) { WriteFileBytes(p, whole.left(28)); }},
        {"count beyond the centres", [&](const QString &p) {
             WriteOwnFile(p, "Quorvina Web Testing Centers", 1, [&](TNVFileStream &s) {
                 // The count promises two centres but one follows. The first can be read
                 // completely and still must not reach the list.
                 s.WriteInteger(2);
                 one.SaveToStream(&s, TCenterPasswordForm::Plain);
                 s.WriteByte(0);
             });
         }},
        {"count 2^31-1", [&](const QString &p) {
             WriteOwnFile(p, "Quorvina Web Testing Centers", 1, [&](TNVFileStream &s) {
                 // The error has to come from the missing data. A loader that reserved room for
                 // this count first could run out of memory and raise something else.
                 s.WriteInteger(std::numeric_limits<std::int32_t>::max());
                 s.WriteByte(0);
             });
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        k.make(AppFile(QStringLiteral("WebCentersA.dat")));
        EXPECT_THROW(LoadWebCentersList(), EFileFormatError);
        // Both earlier centres are still there, so the loader may replace the list only after the
        // whole file was read.
        ASSERT_EQ(WebCenters.Count(), 2);
        EXPECT_EQ(WebCenters.Items(0)->Name, QStringLiteral("Центр 1"));
        EXPECT_EQ(WebCenters.Items(1)->Name, QStringLiteral("Центр 2"));
    }
    ExpectCursorRestored();
}

// ---- Centre files ----------------------------------------------------------------------------

using DistantCenterImport = StorageFilesTest;

namespace {

// One centre is written whatever `count` says, which lets a test store a number that does not fit.
// Plain passwords are the default because that is how a centre file carries them.
void WriteCentreFile(const QString &path, TServerConn &centre, std::int32_t count,
                     TCenterPasswordForm form = TCenterPasswordForm::Plain)
{
    WriteOwnFile(path, "Quorvina Distant Testing Center", 1, [&](TNVFileStream &s) {
        s.WriteInteger(count);
        centre.SaveToStream(&s, form);
        s.WriteByte(0);
    });
}

} // namespace

TEST_F(DistantCenterImport, FillsAnObjectHoldingOtherValues)
{
    TServerConn inFile;
    FillCentre(inFile, 7);
    const QString path = App.filePath(QStringLiteral("Центр.dtc"));
    WriteCentreFile(path, inFile, 1);
    // The centre file carries its passwords plain.
    {
        TNVFileStream in(path, TOpenMode::OpenRead);
        // 31 is the length of this file's signature, "Quorvina Distant Testing Center"; the list's
        // signature has 28 bytes.
        in.ReadFixedStringBytes(31);
        in.ReadInteger();
        in.BeginReadSection(smXorMaskB);
        for (const QString &p : Passwords(inFile))
            EXPECT_TRUE(in.SectionBuffer.Data().contains(ToCp1251(p)));
    }

    TServerConn target;
    FillCentre(target, 2);
    // FillCentre gives this field and HasExtra the same value for every seed, so they are changed
    // here; otherwise the comparison could not tell whether the import had set them.
    target.TransferKind = 0;
    target.HasExtra = false;
    ASSERT_TRUE(ImportDistantCenter(path, &target));
    ExpectSameCentre(inFile, target);
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
    ExpectCursorRestored();
}

TEST_F(DistantCenterImport, CountIsIgnored)
{
    // The import reads one centre even for 0 or a negative count. In the centre list the largest
    // of these numbers is a format error instead.
    for (const std::int32_t count : {0, 1, 5, -1, std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(count);
        TServerConn inFile;
        FillCentre(inFile, 3);
        // The path is the same on each pass, so the name tells whether the file of this pass was
        // read.
        inFile.Name = QStringLiteral("count ") + QString::number(count);
        const QString path = App.filePath(QStringLiteral("c.dtc"));
        WriteCentreFile(path, inFile, count);
        TServerConn target;
        ASSERT_TRUE(ImportDistantCenter(path, &target));
        ExpectSameCentre(inFile, target);
    }
}

TEST_F(DistantCenterImport, OlderFileKeepsTheObjectsValuesOfTheNewerBlocks)
{
    TServerConn inFile;
    FillCentre(inFile, 3);
    const QString path = App.filePath(QStringLiteral("old.dtc"));
    WriteOwnFile(path, "Quorvina Distant Testing Center", 1, [&](TNVFileStream &s) {
        s.WriteInteger(1);
        SaveFirstBlockOnly(s, inFile);
        s.WriteByte(0);
    });
    TServerConn target;
    // The target starts with values of its own. The import replaces those of the first block with
    // seed 3 and leaves the FTP values of seed 8, such as port 2200 + 8 = 2208. Loading the list
    // has no such earlier values and ends with those of a new object.
    FillCentre(target, 8);
    ASSERT_TRUE(ImportDistantCenter(path, &target));
    EXPECT_EQ(target.Name, inFile.Name);
    EXPECT_EQ(target.Password2, inFile.Password2);
    EXPECT_EQ(target.ExtraText, inFile.ExtraText);
    EXPECT_EQ(target.FtpHost1, QStringLiteral("ftp1-8"));
    EXPECT_EQ(target.FtpPassword2, QStringLiteral("FtpPassTwo-8"));
    EXPECT_EQ(target.FtpPort2, 2208);
}

TEST_F(DistantCenterImport, PasswordLongerThanTheProtectedFormIsRefused)
{
    // The limit is asked for and not written as a number, so the rows follow it when the protected
    // form changes.
    const int limit = MaxProtectedSecretLength();
    struct Case {
        const char *name;
        // A pointer to a member lets one loop place the long text in whichever password field the
        // row names.
        QString TServerConn::*field;
        int length;
        bool accepted;
    };
    // The bound is included: a password of exactly the limit passes, one more is refused, and this
    // holds for each of the four fields. The last row uses 255, the most that a single length byte
    // can express.
    const std::vector<Case> cases = {
        {"Password1 at the limit", &TServerConn::Password1, limit, true},
        {"Password1 one over", &TServerConn::Password1, limit + 1, false},
        {"Password2 one over", &TServerConn::Password2, limit + 1, false},
        {"FtpPassword1 one over", &TServerConn::FtpPassword1, limit + 1, false},
        {"FtpPassword2 far over", &TServerConn::FtpPassword2, 255, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The warnings are counted per row, so the events of the row before must go.
        Hooks.Events.clear();
        TServerConn inFile;
        FillCentre(inFile, 4);
        inFile.*k.field = QString(k.length, QLatin1Char('s'));
        const QString path = App.filePath(QStringLiteral("long.dtc"));
        WriteCentreFile(path, inFile, 1);

        TServerConn target;
        FillCentre(target, 9);
        // A password that is too long gives false and a warning here, while SaveWebCentersList
        // raises an error for it. Refusing it at import keeps a centre that could not be saved out
        // of the list.
        EXPECT_EQ(ImportDistantCenter(path, &target), k.accepted);
        const QStringList warnings = Hooks.Texts(QStringLiteral("warning"));
        if (k.accepted) {
            ExpectSameCentre(inFile, target);
            EXPECT_TRUE(warnings.isEmpty());
            // What was imported can be saved in the centre list and read back whole.
            WebCenters.Clear();
            // At the limit the password must also fit its protected form in the list, so it is
            // saved and read back.
            WebCenters.Add()->Assign(&target);
            ASSERT_TRUE(SaveWebCentersList());
            WebCenters.Clear();
            ASSERT_TRUE(LoadWebCentersList());
            ExpectSameCentre(inFile, *WebCenters.Items(0));
        } else {
            // A second object filled from the same seed serves as the picture of the target before
            // the import.
            TServerConn unchanged;
            FillCentre(unchanged, 9);
            ExpectSameCentre(unchanged, target);
            ASSERT_EQ(warnings.size(), 1);
            // The user needs both the permitted length and the path of the file, so the one
            // warning must contain them.
            EXPECT_TRUE(warnings[0].contains(QString::number(limit))) << warnings[0].toStdString();
            EXPECT_TRUE(warnings[0].contains(path)) << warnings[0].toStdString();
            EXPECT_TRUE(warnings[0].contains(QStringLiteral("не импортирован"))) << warnings[0].toStdString();
        }
    }
}

TEST_F(DistantCenterImport, MissingForeignOrNoObjectGivesFalse)
{
    TServerConn inFile;
    FillCentre(inFile, 1);
    const QString good = App.filePath(QStringLiteral("good.dtc"));
    WriteCentreFile(good, inFile, 1);

    struct Case {
        const char *name;
        std::function<QString()> make;
        bool withObject;
    };
    const std::vector<Case> cases = {
        {"no object", [&] { return good; }, false},
        {"missing file", [&] { return App.filePath(QStringLiteral("none.dtc")); }, true},
        {"centre list signature", [&] {
             const QString p = App.filePath(QStringLiteral("list.dtc"));
             WriteOwnFile(p, "Quorvina Web Testing Centers", 1, [&](TNVFileStream &s) {
                 s.WriteInteger(1);
                 inFile.SaveToStream(&s, TCenterPasswordForm::Plain);
                 s.WriteByte(0);
             });
             return p;
         }, true},
        {"one letter differs", [&] {
             const QString p = App.filePath(QStringLiteral("other.dtc"));
             // The same 31 bytes in length, with the last two letters exchanged, so the length
             // alone cannot reveal the difference.
             WriteOwnFile(p, "Quorvina Distant Testing Centre", 1, [&](TNVFileStream &s) {
                 s.WriteInteger(1);
                 inFile.SaveToStream(&s, TCenterPasswordForm::Plain);
                 s.WriteByte(0);
             });
             return p;
         }, true},
        {"short file", [&] {
             const QString p = App.filePath(QStringLiteral("short.dtc"));
             WriteFileBytes(p, "Quorvina Distant");
             return p;
         }, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TServerConn target;
        FillCentre(target, 5);
        // Without an object the result is false even for a good file, and nothing is raised.
        EXPECT_FALSE(ImportDistantCenter(k.make(), k.withObject ? &target : nullptr));
        TServerConn unchanged;
        FillCentre(unchanged, 5);
        ExpectSameCentre(unchanged, target);
    }
    // None of these rows shows a warning; the caller learns of the refusal from the result alone.
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
}

TEST_F(DistantCenterImport, DamagedFileRaisesFormatErrorAndLeavesTheObject)
{
    TServerConn inFile;
    FillCentre(inFile, 1);
    const QString path = App.filePath(QStringLiteral("damaged.dtc"));
    WriteCentreFile(path, inFile, 1);
    const QByteArray whole = ReadFileBytes(path);
    // The signature stays whole and the section loses its end, so the file is recognised and then
    // raises an error.
    WriteFileBytes(path, whole.left(whole.size() - 20));

    TServerConn target;
    FillCentre(target, 5);
    EXPECT_THROW(ImportDistantCenter(path, &target), EFileFormatError);
    TServerConn unchanged;
    FillCentre(unchanged, 5);
    // The target keeps every field, so the import must not write into it before the file was read
    // to the end.
    ExpectSameCentre(unchanged, target);
    ExpectCursorRestored();
}

TEST_F(DistantCenterImport, ProtectedPasswordsInACentreFileAreOpenedToo)
{
    TServerConn inFile;
    FillCentre(inFile, 2);
    const QString path = App.filePath(QStringLiteral("protected.dtc"));
    // The file is written and read with the same temporary key, so the protected passwords can be
    // opened. The import takes either form without being told which one the file uses.
    WriteCentreFile(path, inFile, 1, TCenterPasswordForm::Protected);
    TServerConn target;
    ASSERT_TRUE(ImportDistantCenter(path, &target));
    ExpectSameCentre(inFile, target);
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
}
