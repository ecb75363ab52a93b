// The centre record TServerConn (defaults, stream form, older records, comparison, copy,
// display name, protected passwords), the participant record and the shared definitions.

#include <gtest/gtest.h>

#include "foundation/NVCodec.h"
#include "foundation/NVErrors.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "platform/NVProtectedSecret.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVTypes.h"
#include "tests/support/StreamFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <functional>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Every field of a centre as text, in stream order, so two centres compare field by field.
struct TCentreField {
    // Names the field in failure messages. DefaultsOfANewCentre also compares it with its own
    // table to prove that both lists run in the same order.
    const char *Name;
    // Turning each value into text lets strings, numbers and flags share one comparison. Numbers
    // become decimal text and flags become "0" or "1", which is the form the expected defaults are
    // written in.
    std::function<QString(const TServerConn &)> Text;
};

const std::vector<TCentreField> &CentreFields()
{
    // The table is built on the first call and shared afterwards. A field added to TServerConn
    // needs a row here, because the round trip, copy and default tests see only the fields listed
    // in it.
    static const std::vector<TCentreField> fields = {
        {"Name", [](const TServerConn &c) { return c.Name; }},
        {"Comment", [](const TServerConn &c) { return c.Comment; }},
        {"CenterKind", [](const TServerConn &c) { return QString::number(c.CenterKind); }},
        {"TextMode", [](const TServerConn &c) { return QString::number(c.TextMode); }},
        {"DatabaseName", [](const TServerConn &c) { return c.DatabaseName; }},
        {"Host1", [](const TServerConn &c) { return c.Host1; }},
        {"Port1", [](const TServerConn &c) { return QString::number(c.Port1); }},
        {"Host2", [](const TServerConn &c) { return c.Host2; }},
        {"Port2", [](const TServerConn &c) { return QString::number(c.Port2); }},
        {"User1", [](const TServerConn &c) { return c.User1; }},
        {"Password1", [](const TServerConn &c) { return c.Password1; }},
        {"User2", [](const TServerConn &c) { return c.User2; }},
        {"Password2", [](const TServerConn &c) { return c.Password2; }},
        {"OptionFlag", [](const TServerConn &c) { return QString::number(c.OptionFlag); }},
        {"OptionNumber", [](const TServerConn &c) { return QString::number(c.OptionNumber); }},
        {"LocalFolder", [](const TServerConn &c) { return c.LocalFolder; }},
        {"TestsPath", [](const TServerConn &c) { return c.TestsPath; }},
        {"ShowParticipantList", [](const TServerConn &c) { return QString::number(c.ShowParticipantList); }},
        {"HasExtra", [](const TServerConn &c) { return QString::number(c.HasExtra); }},
        {"ExtraText", [](const TServerConn &c) { return c.ExtraText; }},
        {"FtpHost1", [](const TServerConn &c) { return c.FtpHost1; }},
        {"FtpPort1", [](const TServerConn &c) { return QString::number(c.FtpPort1); }},
        {"FtpUser1", [](const TServerConn &c) { return c.FtpUser1; }},
        {"FtpPassword1", [](const TServerConn &c) { return c.FtpPassword1; }},
        {"FtpAnonymous1", [](const TServerConn &c) { return QString::number(c.FtpAnonymous1); }},
        {"FtpHost2", [](const TServerConn &c) { return c.FtpHost2; }},
        {"FtpPort2", [](const TServerConn &c) { return QString::number(c.FtpPort2); }},
        {"FtpAnonymous2", [](const TServerConn &c) { return QString::number(c.FtpAnonymous2); }},
        {"FtpUser2", [](const TServerConn &c) { return c.FtpUser2; }},
        {"FtpPassword2", [](const TServerConn &c) { return c.FtpPassword2; }},
        {"TransferKind", [](const TServerConn &c) { return QString::number(c.TransferKind); }},
    };
    return fields;
}

void ExpectSameCentre(const TServerConn &expected, const TServerConn &actual)
{
    // EXPECT_EQ does not stop the loop, so one run names each field that differs.
    for (const TCentreField &f : CentreFields())
        EXPECT_EQ(f.Text(actual), f.Text(expected)) << "field " << f.Name;
}

// Every field away from its default (texts carry the seed so two centres differ everywhere).
void FillCentre(TServerConn &c, int seed)
{
    const QString n = QString::number(seed);
    c.Name = QStringLiteral("Центр ") + n;
    c.Comment = QStringLiteral("комментарий ") + n;
    // The values stay clear of the default 2 for the small seeds in use; seed 3 gives 10. The sum
    // is an int, hence the cast to the one-byte field.
    c.CenterKind = std::uint8_t(7 + seed);
    // A field with two useful values cannot carry the seed. TextMode, the flags and TransferKind
    // get the opposite of their defaults, the same for each seed.
    c.TextMode = 0;
    c.DatabaseName = QStringLiteral("db") + n;
    c.Host1 = QStringLiteral("h1-") + n + QStringLiteral(".example");
    // The seed decides how far this is from the default port: seed 8 gives 3308, while seed 6
    // gives 3306, the default itself. A test that needs each field off its default must choose its
    // seed with that in mind.
    c.Port1 = 3300 + seed;
    c.Host2 = QStringLiteral("h2-") + n + QStringLiteral(".example");
    c.Port2 = 4400 + seed;
    c.User1 = QStringLiteral("user1-") + n;
    c.Password1 = QStringLiteral("pw1-") + n;
    c.User2 = QStringLiteral("пользователь2-") + n;
    // Russian passwords and names also send text outside ASCII through the Windows-1251 strings of
    // the record.
    c.Password2 = QStringLiteral("пароль2-") + n;
    c.OptionFlag = false;
    c.OptionNumber = 123456 + seed;
    c.LocalFolder = QStringLiteral("C:\\Local\\") + n;
    // The path already ends in "/", because loading appends a missing one and the round trip would
    // then differ from the source.
    c.TestsPath = QStringLiteral("tests") + n + QLatin1Char('/');
    c.ShowParticipantList = false;
    // ExtraText is stored only when this flag is set; with false the text below would be lost on
    // saving and ExpectSameCentre would fail.
    c.HasExtra = true;
    c.ExtraText = QStringLiteral("extra ") + n;
    c.FtpHost1 = QStringLiteral("ftp1-") + n;
    c.FtpPort1 = 2100 + seed;
    c.FtpUser1 = QStringLiteral("ftpuser1-") + n;
    c.FtpPassword1 = QStringLiteral("ftppw1-") + n;
    c.FtpAnonymous1 = true;
    c.FtpHost2 = QStringLiteral("ftp2-") + n;
    c.FtpPort2 = 2200 + seed;
    c.FtpAnonymous2 = false;
    c.FtpUser2 = QStringLiteral("ftpuser2-") + n;
    c.FtpPassword2 = QStringLiteral("ftppw2-") + n;
    c.TransferKind = 1;
}

// Fields 1 to 20 of a centre as an older program wrote them; kindValue and modeValue
// are the raw 32-bit integers of CenterKind and TextMode.
void WriteFirstBlock(TNVFileStream &s, const TServerConn &c, std::int32_t kindValue, std::int32_t modeValue,
                     const QString &testsPath)
{
    // The bytes are written by hand, not through SaveToStream, so that a test can end the record
    // after an early block or store values the current writer would not produce. The order of the
    // calls is the format itself. A second argument of 1 gives the string one length byte;
    // LocalFolder and TestsPath are written with 2.
    s.WriteString(c.Name, 1);
    s.WriteString(c.Comment, 1);
    // Both enumerations take four bytes. Passing them as raw 32-bit values makes it possible to
    // store numbers such as 0x0102 that the one-byte fields cannot hold.
    s.WriteInteger(kindValue);
    s.WriteInteger(modeValue);
    s.WriteString(c.DatabaseName, 1);
    s.WriteString(c.Host1, 1);
    s.WriteInteger(c.Port1);
    s.WriteString(c.Host2, 1);
    s.WriteInteger(c.Port2);
    s.WriteString(c.User1, 1);
    s.WriteString(c.Password1, 1);
    s.WriteString(c.User2, 1);
    s.WriteString(c.Password2, 1);
    s.WriteBoolean(c.OptionFlag);
    s.WriteInteger(c.OptionNumber);
    s.WriteString(c.LocalFolder, 2);
    // The path comes from the parameter and not from c, so that a test can store one without its
    // trailing slash.
    s.WriteString(testsPath, 2);
    s.WriteBoolean(c.ShowParticipantList);
    s.WriteBoolean(c.HasExtra);
    // The text follows only when the flag before it is true. The reader relies on the same rule; a
    // text written without the flag would be taken for the block byte and the fields after it.
    if (c.HasExtra)
        s.WriteString(c.ExtraText, 1);
}

// Written right behind a record. Reading it back intact shows that the loader consumed exactly the
// record's bytes; one byte too few or too many would shift the value.
constexpr std::int32_t kSentinel = 0x5A5A1234;

} // namespace

// ---- Defaults ----------------------------------------------------------------------------

TEST(CentreRecord, DefaultsOfANewCentre)
{
    const TServerConn c;
    // Values are given as CentreFields() renders them, so "1" stands for a true flag as well as
    // for the number 1.
    const std::vector<std::pair<const char *, QString>> expected = {
        {"Name", ""},           {"Comment", ""},         {"CenterKind", "2"},     {"TextMode", "1"},
        {"DatabaseName", "webtesting"}, {"Host1", "localhost"}, {"Port1", "3306"}, {"Host2", "localhost"},
        {"Port2", "3306"},      {"User1", ""},           {"Password1", ""},       {"User2", ""},
        {"Password2", ""},      {"OptionFlag", "1"},     {"OptionNumber", "500000"}, {"LocalFolder", ""},
        {"TestsPath", "tests/"}, {"ShowParticipantList", "1"}, {"HasExtra", "0"}, {"ExtraText", ""},
        {"FtpHost1", ""},       {"FtpPort1", "21"},      {"FtpUser1", ""},        {"FtpPassword1", ""},
        {"FtpAnonymous1", "0"}, {"FtpHost2", ""},        {"FtpPort2", "21"},      {"FtpAnonymous2", "1"},
        {"FtpUser2", ""},       {"FtpPassword2", ""},    {"TransferKind", "0"},
    };
    // The rows are paired by position, so the sizes have to agree before the loop indexes both
    // tables. The check also fails when a field is added without stating its default.
    ASSERT_EQ(expected.size(), CentreFields().size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // A wrong name means the tables are out of step and the remaining comparisons would mean
        // nothing, so this one stops the test.
        ASSERT_STREQ(CentreFields()[i].Name, expected[i].first);
        EXPECT_EQ(CentreFields()[i].Text(c), expected[i].second) << expected[i].first;
    }
}

TEST(CentreRecord, ANewCentreInACollectionIsAppended)
{
    // Add() hands back the new item, and its Index() follows the order of adding. An item made by
    // the collection must have the same defaults as one constructed directly, which the database
    // name samples.
    TNVCollection<TServerConn> centres;
    TServerConn *first = centres.Add();
    TServerConn *second = centres.Add();
    EXPECT_EQ(centres.Count(), 2);
    EXPECT_EQ(first->Index(), 0);
    EXPECT_EQ(second->Index(), 1);
    EXPECT_EQ(second->DatabaseName, QStringLiteral("webtesting"));
}

// ---- Stream form ---------------------------------------------------------------------------

TEST(CentreStream, PlainFormOfAll31FieldsMatchesGoldenAndReadsBack)
{
    TStreamFiles files;
    TServerConn written;
    // The seed is part of the golden data: another seed, or a changed text in FillCentre, alters
    // the bytes and needs a new golden file.
    FillCentre(written, 3);
    const QByteArray bytes = files.Write([&](TNVFileStream &s) {
        written.SaveToStream(&s, TCenterPasswordForm::Plain);
        // The sentinel goes through the same Write call, so its four bytes belong to the golden
        // file too.
        s.WriteInteger(kSentinel);
    });
    EXPECT_TRUE(MatchesGolden(QStringLiteral("centre-record-plain"), bytes));
    // The plain form carries the passwords' own bytes.
    for (const QString &p : {written.Password1, written.Password2, written.FtpPassword1, written.FtpPassword2})
        EXPECT_TRUE(bytes.contains(ToCp1251(p))) << p.toStdString();

    auto in = files.Read(bytes);
    TServerConn read;
    // The loader reports through this flag whether a stored password could not be recovered. Plain
    // passwords need no key, so it must stay false.
    bool lost = false;
    read.LoadFromStream(in.get(), &lost);
    ExpectSameCentre(written, read);
    EXPECT_FALSE(lost);
    EXPECT_EQ(in->ReadInteger(), kSentinel) << "the record is read to its end byte and no further";
}

TEST(CentreStream, EnumerationsAreIntegersReadBackIntoTheirLowByte)
{
    TStreamFiles files;
    TServerConn c;
    // The top bit is set on purpose. The byte must be widened without a sign, giving AB 00 00 00;
    // a signed widening would give AB FF FF FF.
    c.CenterKind = 0xAB;
    c.TextMode = 0;
    c.TransferKind = 1;
    const QByteArray bytes = files.Write([&](TNVFileStream &s) { c.SaveToStream(&s, TCenterPasswordForm::Plain); });
    // Name and Comment are empty (one length byte each), then CenterKind and TextMode.
    EXPECT_EQ(bytes.mid(2, 8), FromHex("ab000000 00000000"));
    // TransferKind is the integer before the end byte.
    EXPECT_EQ(bytes.right(5), FromHex("01000000 00"));

    struct Case {
        std::int32_t stored;
        std::uint8_t read;
    };
    // The upper three bytes are dropped, not clamped or rejected. 0x0102 is stored as 02 01 00 00
    // and reads as 2, -1 is four FF bytes and reads as 0xFF, and 0x7F00 has a low byte of 0.
    for (const Case &k : std::vector<Case>{{0x0102, 2}, {-1, 0xFF}, {0x7F00, 0}, {1, 1}}) {
        const QByteArray old = files.Write([&](TNVFileStream &s) {
            // One stored value goes into both fields, so the same expectation covers CenterKind
            // and TextMode.
            WriteFirstBlock(s, TServerConn(), k.stored, k.stored, QStringLiteral("tests/"));
            // A zero byte after the first block says that no further block follows, which makes
            // this a complete record of the oldest form.
            s.WriteByte(0);
        });
        auto in = files.Read(old);
        TServerConn r;
        r.LoadFromStream(in.get());
        EXPECT_EQ(r.CenterKind, k.read) << k.stored;
        EXPECT_EQ(r.TextMode, k.read) << k.stored;
    }
}

TEST(CentreStream, OlderRecordsKeepTheValuesOfTheBlocksTheyLack)
{
    TServerConn source;
    // Seed 5 for the stored record and seed 9 for the centre that already holds values keep the
    // two apart: "ftp1-5" must have come from the stream, "ftp1-9" from before the load.
    FillCentre(source, 5);

    struct Case {
        const char *name;
        int blocks; // blocks the older program wrote: 1 fields 1-20, 2 also 21-24
    };
    for (const Case &k : std::vector<Case>{{"first block only", 1}, {"first and FTP block", 2}}) {
        SCOPED_TRACE(k.name);
        TStreamFiles files;
        const QByteArray bytes = files.Write([&](TNVFileStream &s) {
            WriteFirstBlock(s, source, source.CenterKind, source.TextMode, source.TestsPath);
            // Each further block is announced by a byte 1, and a byte 0 ends the record. The
            // loader learns from these bytes alone how much an older program wrote.
            if (k.blocks >= 2) {
                s.WriteByte(1);
                s.WriteString(source.FtpHost1, 1);
                s.WriteInteger(source.FtpPort1);
                s.WriteString(source.FtpUser1, 1);
                s.WriteString(source.FtpPassword1, 1);
            }
            s.WriteByte(0);
            s.WriteInteger(kSentinel);
        });

        // A new centre: the lacking fields at their defaults.
        auto in = files.Read(bytes);
        TServerConn fresh;
        fresh.LoadFromStream(in.get());
        EXPECT_EQ(in->ReadInteger(), kSentinel);
        EXPECT_EQ(fresh.Name, source.Name);
        EXPECT_EQ(fresh.ExtraText, source.ExtraText);
        // TransferKind, the second FTP host and both anonymous flags belong to the last block,
        // which neither case writes, so these expectations do not depend on k.blocks.
        EXPECT_EQ(fresh.TransferKind, 0);
        EXPECT_EQ(fresh.FtpPort2, 21);
        EXPECT_TRUE(fresh.FtpAnonymous2);
        EXPECT_FALSE(fresh.FtpAnonymous1);
        EXPECT_TRUE(fresh.FtpHost2.isEmpty());
        // The first FTP server is in the second block: read from the stream when there are two
        // blocks, otherwise left at the default.
        EXPECT_EQ(fresh.FtpHost1, k.blocks >= 2 ? source.FtpHost1 : QString());
        EXPECT_EQ(fresh.FtpPort1, k.blocks >= 2 ? source.FtpPort1 : 21);
        EXPECT_EQ(fresh.FtpPassword1, k.blocks >= 2 ? source.FtpPassword1 : QString());

        // A centre holding other values keeps them for the lacking blocks.
        TServerConn held;
        // Loading does not reset a centre first. Whoever wants defaults for the lacking fields has
        // to load into a new TServerConn, as the part above does.
        FillCentre(held, 9);
        // The first stream has been read past the record and its sentinel, so the same bytes are
        // opened again.
        auto again = files.Read(bytes);
        held.LoadFromStream(again.get());
        EXPECT_EQ(held.Name, source.Name);
        EXPECT_EQ(held.FtpHost1, k.blocks >= 2 ? source.FtpHost1 : QStringLiteral("ftp1-9"));
        EXPECT_EQ(held.FtpHost2, QStringLiteral("ftp2-9"));
        EXPECT_EQ(held.TransferKind, 1);
        // 2200 plus seed 9, the value held before the load. The default 21 here would mean that
        // the loader had reset the missing block.
        EXPECT_EQ(held.FtpPort2, 2209);
    }
}

TEST(CentreStream, TestsPathGetsItsTrailingSlash)
{
    struct Case {
        QString stored;
        QString read;
    };
    // An empty path must stay empty, since a slash added to it would turn "no folder" into "/". A
    // path that already ends in "/" gets no second one.
    const std::vector<Case> cases = {
        {QStringLiteral("tests"), QStringLiteral("tests/")},
        {QString(), QString()},
        {QStringLiteral("tests/"), QStringLiteral("tests/")},
        {QStringLiteral("a/b"), QStringLiteral("a/b/")},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("win\\"), QStringLiteral("win\\/")}, // only "/" counts as the end
    };
    for (const Case &k : cases) {
        TStreamFiles files;
        const QByteArray bytes = files.Write([&](TNVFileStream &s) {
            // The path is stored as given through the hand-written block, so a slash seen after
            // loading was added by the loader. Kind 2 and mode 1 are just the defaults.
            WriteFirstBlock(s, TServerConn(), 2, 1, k.stored);
            s.WriteByte(0);
        });
        auto in = files.Read(bytes);
        TServerConn c;
        c.LoadFromStream(in.get());
        EXPECT_EQ(c.TestsPath, k.read) << k.stored.toStdString();
    }
}

TEST(CentreStream, ExtraTextIsWrittenAndReadOnlyWithHasExtra)
{
    struct Case {
        bool hasExtra;
        QString text;
        QString readBack;
    };
    const std::vector<Case> cases = {
        {true, QStringLiteral("дополнение"), QStringLiteral("дополнение")},
        {false, QStringLiteral("дополнение"), QString()},
        {true, QString(), QString()},
    };
    TStreamFiles files;
    TServerConn bare;
    // The size of a default record, which has HasExtra false and so no extra text at all. The
    // other fields are the same in each case, so any growth comes from the extra text and the
    // sentinel.
    const qsizetype bareSize =
        files.Write([&](TNVFileStream &s) { bare.SaveToStream(&s, TCenterPasswordForm::Plain); }).size();
    for (const Case &k : cases) {
        TServerConn c;
        c.HasExtra = k.hasExtra;
        // In the second case the text is set while the flag is off. The writer goes by the flag
        // alone, so the text is not stored and comes back empty.
        c.ExtraText = k.text;
        const QByteArray bytes = files.Write([&](TNVFileStream &s) {
            c.SaveToStream(&s, TCenterPasswordForm::Plain);
            s.WriteInteger(kSentinel);
        });
        // One length byte plus one byte per letter in Windows-1251: the ten letters of
        // "дополнение" add 11 bytes. With the flag set and an empty text the length byte is still
        // there and adds 1; without the flag nothing is added.
        const qsizetype extraBytes = k.hasExtra ? 1 + ToCp1251(k.text).size() : 0;
        // The 4 is the sentinel integer behind the record.
        EXPECT_EQ(bytes.size(), bareSize + 4 + extraBytes) << k.hasExtra;
        EXPECT_EQ(bytes.contains(ToCp1251(QStringLiteral("дополнение"))), k.hasExtra && !k.text.isEmpty());

        auto in = files.Read(bytes);
        TServerConn r;
        r.LoadFromStream(in.get());
        EXPECT_EQ(r.HasExtra, k.hasExtra);
        EXPECT_EQ(r.ExtraText, k.readBack);
        EXPECT_EQ(in->ReadInteger(), kSentinel);
    }
}

TEST(CentreStream, DamagedRecordRaisesFormatError)
{
    TStreamFiles files;
    TServerConn c;
    FillCentre(c, 1);
    const QByteArray bytes = files.Write([&](TNVFileStream &s) { c.SaveToStream(&s, TCenterPasswordForm::Plain); });
    // The cuts fall inside the first fields, in the middle and just before the last byte. The last
    // one removes only the zero that ends the record, so even a record with all its fields is
    // refused when that byte is missing. The casts give the list a single element type.
    for (const qsizetype cut : {qsizetype(1), qsizetype(10), bytes.size() / 2, bytes.size() - 1}) {
        auto in = files.Read(bytes.left(cut));
        // A new centre for each cut, because a load that throws may already have filled some
        // fields.
        TServerConn r;
        EXPECT_THROW(r.LoadFromStream(in.get()), EFileFormatError) << cut;
    }
}

// ---- Passwords ------------------------------------------------------------------------------

TEST(CentrePasswords, ProtectedByDefaultAndReadBackPlain)
{
    // Protected passwords depend on a key, and this object gives the test a folder of its own for
    // it. It has to exist before the first protected save and live until the last load.
    TTempRegistry store;
    TStreamFiles files;
    TServerConn c;
    FillCentre(c, 2);
    // Two passwords are replaced by distinctive texts, one Latin and one Russian, to be searched
    // for in the stored bytes.
    c.Password1 = QStringLiteral("Db-Secret-One");
    c.FtpPassword2 = QStringLiteral("Фтп-Секрет");
    // No form is passed here: the protected form is the default, and a caller has to ask for Plain
    // explicitly.
    const QByteArray bytes = files.Write([&](TNVFileStream &s) { c.SaveToStream(&s); });
    for (const QString &p : {c.Password1, c.Password2, c.FtpPassword1, c.FtpPassword2})
        EXPECT_FALSE(bytes.contains(ToCp1251(p))) << p.toStdString();
    // One marker for each of the four password fields, which shows that each was protected and not
    // merely left out.
    EXPECT_EQ(bytes.count(ToCp1251(kProtectedMarker)), 4);

    auto in = files.Read(bytes);
    TServerConn r;
    bool lost = false;
    r.LoadFromStream(in.get(), &lost);
    // The loader turns the passwords back into plain text, so the centre in memory is the same
    // whichever form was stored.
    ExpectSameCentre(c, r);
    EXPECT_FALSE(lost);
}

TEST(CentrePasswords, EmptyPasswordsStayEmptyInBothForms)
{
    TTempRegistry store;
    TStreamFiles files;
    TServerConn c;
    const QByteArray plain = files.Write([&](TNVFileStream &s) { c.SaveToStream(&s, TCenterPasswordForm::Plain); });
    const QByteArray protectedForm = files.Write([&](TNVFileStream &s) { c.SaveToStream(&s); });
    // Equal bytes mean that an empty password is stored as an empty string, without a marker, and
    // so needs no key to be read.
    EXPECT_EQ(plain, protectedForm);
}

TEST(CentrePasswords, AnotherKeyGivesEmptyPasswordsAndReportsIt)
{
    TTempRegistry store;
    TStreamFiles files;
    TServerConn c;
    FillCentre(c, 4);
    const QByteArray bytes = files.Write([&](TNVFileStream &s) { c.SaveToStream(&s); });
    // The order matters: the record is saved under the first key, that key file is removed, and
    // ProtectSecret then makes a new one. The load therefore meets a key that exists but does not
    // fit.
    QFile::remove(store.Folder() + QStringLiteral("/secret.key"));
    ProtectSecret(QStringLiteral("makes another key"));

    auto in = files.Read(bytes);
    TServerConn r;
    bool lost = false;
    r.LoadFromStream(in.get(), &lost);
    // The mismatch is reported through the flag and does not raise an error, so a caller that
    // ignores the flag sees only empty passwords.
    EXPECT_TRUE(lost);
    for (const QString *p : {&r.Password1, &r.Password2, &r.FtpPassword1, &r.FtpPassword2})
        EXPECT_TRUE(p->isEmpty());
    // These fields lie around and behind the passwords, with TransferKind the last of the record.
    // Their values show that a password that cannot be opened is still consumed in full and the
    // rest stays aligned.
    EXPECT_EQ(r.Name, c.Name);
    EXPECT_EQ(r.User2, c.User2);
    EXPECT_EQ(r.TransferKind, c.TransferKind);
}

TEST(CentrePasswords, LengthLimitOfTheProtectedForm)
{
    TTempRegistry store;
    const int limit = MaxProtectedSecretLength();
    // The texts below are sized from the limit, so without a positive one the test would check
    // nothing and stops here.
    ASSERT_GT(limit, 0);
    struct Case {
        const char *name;
        // A pointer to member lets one loop body check all four password fields; c.*k.field means
        // the member of c that k.field points to.
        QString TServerConn::*field;
    };
    const std::vector<Case> cases = {{"Password1", &TServerConn::Password1},
                                     {"Password2", &TServerConn::Password2},
                                     {"FtpPassword1", &TServerConn::FtpPassword1},
                                     {"FtpPassword2", &TServerConn::FtpPassword2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TServerConn c;
        // The spaces around the name are there for the message check below, which expects the name
        // trimmed and in quotes.
        c.Name = QStringLiteral(" Центр ");
        c.*k.field = QString(limit, QLatin1Char('p'));
        // Starts with an old text to prove that a successful check empties the message and does
        // not just leave it alone.
        QString message = QStringLiteral("old");
        EXPECT_TRUE(CenterPasswordsFit(c, &message));
        EXPECT_TRUE(message.isEmpty());

        // At the limit the protected form fits its short string and reads back whole.
        TStreamFiles files;
        const QByteArray bytes = files.Write([&](TNVFileStream &s) { c.SaveToStream(&s); });
        auto in = files.Read(bytes);
        TServerConn r;
        r.LoadFromStream(in.get());
        EXPECT_EQ(r.*k.field, c.*k.field);

        // The limit counts UTF-8 bytes: a Russian letter takes two, a character outside
        // Windows-1251 is kept whole.
        c.*k.field = QString(limit / 2, QChar(0x0436));
        // Half the limit in two-byte letters is at most the limit, also when the limit is odd. The
        // null pointer shows that a caller may ask for the result without a message.
        EXPECT_TRUE(CenterPasswordsFit(c, nullptr));
        c.*k.field = QStringLiteral("pä😀ss");
        {
            // The text is 1 + 2 + 4 + 2 = 9 bytes in UTF-8, and neither "ä" nor the emoji exists
            // in Windows-1251. It survives because the protected form encodes the UTF-8 bytes and
            // not the Windows-1251 text.
            TStreamFiles emoji;
            const QByteArray emojiBytes = emoji.Write([&](TNVFileStream &s) { c.SaveToStream(&s); });
            auto emojiIn = emoji.Read(emojiBytes);
            TServerConn back;
            back.LoadFromStream(emojiIn.get());
            EXPECT_EQ(back.*k.field, QStringLiteral("pä😀ss"));
        }
        // With a limit of 100 this is 51 letters and 102 bytes; with 101 it is again 51 letters
        // and 102 bytes. Rounding down and adding one letter passes the limit in both cases.
        c.*k.field = QString(limit / 2 + 1, QChar(0x0436)); // fewer characters than the limit, more bytes
        EXPECT_FALSE(CenterPasswordsFit(c, &message));
        // The message names the limit and the centre, so the user can tell which entry to shorten
        // and by what measure.
        EXPECT_TRUE(message.contains(QString::number(limit))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("\"Центр\""))) << message.toStdString();
        EXPECT_FALSE(CenterPasswordsFit(c, nullptr));

        // The protected writer refuses it before writing anything; the plain one carries it.
        TStreamFiles refused;
        TNVFileStream out(refused.Path(QStringLiteral("x.dat")), TOpenMode::Create);
        // Within a section the written bytes gather in SectionBuffer, which makes it possible to
        // see whether the refused save left anything behind.
        out.BeginSection();
        EXPECT_THROW(c.SaveToStream(&out), ENVError);
        // The lengths have to be checked before the first field goes out; otherwise a refusal
        // would leave half a record in the section.
        EXPECT_EQ(out.SectionBuffer.Size(), 0);
        // The same stream is used after the refusal and must still accept a record.
        EXPECT_NO_THROW(c.SaveToStream(&out, TCenterPasswordForm::Plain));
    }
}

// ---- Comparison, copy, display name --------------------------------------------------------

TEST(CentreRecord, IsEqualComparesTheConnectionFieldsOnly)
{
    struct Case {
        const char *name;
        // Applied to one of two equal centres, so a row tests the effect of exactly the change it
        // names.
        std::function<void(TServerConn &)> change;
        // False for the fields that identify a connection. Passwords and TextMode may differ
        // without making it another centre, so IsEqual cannot be used to find out whether a record
        // needs saving.
        bool equal;
    };
    const std::vector<Case> cases = {
        {"nothing", [](TServerConn &) {}, true},
        {"Name", [](TServerConn &c) { c.Name += QLatin1Char('x'); }, false},
        {"Name letter case", [](TServerConn &c) { c.Name = c.Name.toUpper(); }, false},
        {"CenterKind", [](TServerConn &c) { c.CenterKind = 3; }, false},
        {"DatabaseName", [](TServerConn &c) { c.DatabaseName = QStringLiteral("other"); }, false},
        {"Host1", [](TServerConn &c) { c.Host1 = QStringLiteral("other"); }, false},
        {"Port1", [](TServerConn &c) { c.Port1 = 1; }, false},
        {"Host2", [](TServerConn &c) { c.Host2 = QStringLiteral("other"); }, false},
        {"Port2", [](TServerConn &c) { c.Port2 = 1; }, false},
        {"TransferKind", [](TServerConn &c) { c.TransferKind = 0; }, false},
        {"FtpHost1", [](TServerConn &c) { c.FtpHost1 = QStringLiteral("other"); }, false},
        {"FtpPort1", [](TServerConn &c) { c.FtpPort1 = 1; }, false},
        {"FtpHost2", [](TServerConn &c) { c.FtpHost2 = QStringLiteral("other"); }, false},
        {"FtpPort2", [](TServerConn &c) { c.FtpPort2 = 1; }, false},
        {"Password1", [](TServerConn &c) { c.Password1 = QStringLiteral("other"); }, true},
        {"Password2", [](TServerConn &c) { c.Password2 = QStringLiteral("other"); }, true},
        {"FtpPassword1", [](TServerConn &c) { c.FtpPassword1 = QStringLiteral("other"); }, true},
        {"FtpPassword2", [](TServerConn &c) { c.FtpPassword2 = QStringLiteral("other"); }, true},
        {"TextMode", [](TServerConn &c) { c.TextMode = 1; }, true},
        {"all passwords and TextMode", [](TServerConn &c) {
             // Covers the ignored fields together, in case they are skipped only one at a time.
             // FillCentre sets TextMode to 0, so 1 is a real change.
             c.Password1 = c.Password2 = c.FtpPassword1 = c.FtpPassword2 = QString();
             c.TextMode = 1;
         }, true},
    };
    for (const Case &k : cases) {
        TServerConn a, b;
        // Both centres use the same seed and are equal until change() runs. The name case turns
        // "Центр 6" into "ЦЕНТР 6" and must count as different, so names are compared exactly.
        FillCentre(a, 6);
        FillCentre(b, 6);
        k.change(b);
        EXPECT_EQ(a.IsEqual(&b), k.equal) << k.name;
        // The comparison is made in both directions because the result must not depend on which
        // centre is asked.
        EXPECT_EQ(b.IsEqual(&a), k.equal) << k.name;
    }
    TServerConn a;
    // A null pointer and an item of another class both give false, so IsEqual has to check the
    // type before it reads any centre field.
    EXPECT_FALSE(a.IsEqual(nullptr));
    TNorvaneCollectionItem other;
    EXPECT_FALSE(a.IsEqual(&other));
}

TEST(CentreRecord, AssignCopiesAll31Fields)
{
    TServerConn source;
    // Seed 8 puts each field off its default, as the loop below requires; Port1, for one, becomes
    // 3308.
    FillCentre(source, 8);
    // The default is 0, so with a source still at 0 a forgotten TransferKind would go unnoticed in
    // the copy.
    ASSERT_EQ(source.TransferKind, 1);
    TServerConn copy;
    copy.Assign(&source);
    ExpectSameCentre(source, copy);
    EXPECT_EQ(copy.TransferKind, 1);

    // Each field on its own, so none is forgotten: a copy differs from a new centre exactly
    // where the source does.
    const TServerConn fresh;
    for (const TCentreField &f : CentreFields())
        EXPECT_NE(f.Text(copy), f.Text(fresh)) << "FillCentre leaves " << f.Name << " at its default";

    TServerConn kept;
    FillCentre(kept, 1);
    // A null source and an item of another class must leave the target as it was, without clearing
    // it or raising an error.
    kept.Assign(nullptr);
    TNorvaneCollectionItem other;
    kept.Assign(&other);
    // The comparison needs a second centre built from the same seed. Comparing with kept itself
    // could not show a change.
    TServerConn expected;
    FillCentre(expected, 1);
    ExpectSameCentre(expected, kept);
    // Assigning a centre to itself must not lose anything, which would happen if Assign cleared
    // the target before copying.
    kept.Assign(&kept);
    ExpectSameCentre(expected, kept);
}

TEST(CentreRecord, DisplayNameTrimsNameAndHost)
{
    struct Case {
        QString name;
        QString host;
        QString display;
    };
    // Spaces, tabs and line ends are removed at both ends of name and host, while the double space
    // inside "two  words" stays. The space and the brackets are written even when a part is empty,
    // so two empty texts give " []".
    const std::vector<Case> cases = {
        {QStringLiteral(" Центр "), QStringLiteral("localhost"), QStringLiteral("Центр [localhost]")},
        {QStringLiteral("Main"), QStringLiteral("  db.example \t"), QStringLiteral("Main [db.example]")},
        {QStringLiteral("two  words"), QStringLiteral("h"), QStringLiteral("two  words [h]")},
        {QString(), QString(), QStringLiteral(" []")},
        {QStringLiteral("   "), QStringLiteral("\r\nhost\n"), QStringLiteral(" [host]")},
    };
    for (const Case &k : cases) {
        TServerConn c;
        c.Name = k.name;
        c.Host1 = k.host;
        // Only Host1 is displayed; a text in Host2 would show up here if the two were mixed up.
        c.Host2 = QStringLiteral("not shown");
        EXPECT_EQ(c.GetDisplayName(), k.display) << k.name.toStdString();
    }
}

// ---- Participant record -----------------------------------------------------------------------

TEST(WebParticipant, DefaultsAndAssign)
{
    TWebParticipantItem a;
    EXPECT_TRUE(a.UserPID.isEmpty());
    EXPECT_TRUE(a.UserLogin.isEmpty());
    EXPECT_TRUE(a.UserPassword.isEmpty());
    EXPECT_TRUE(a.UserGroupID.isEmpty());

    TWebParticipantItem source;
    source.UserPID = QStringLiteral("0-1");
    source.UserLogin = QStringLiteral("ivanov");
    source.UserPassword = QStringLiteral("пароль");
    source.UserGroupID = QStringLiteral("g7");
    // Four different values make swapped fields visible as well as forgotten ones.
    a.Assign(&source);
    EXPECT_EQ(a.UserPID, QStringLiteral("0-1"));
    EXPECT_EQ(a.UserLogin, QStringLiteral("ivanov"));
    EXPECT_EQ(a.UserPassword, QStringLiteral("пароль"));
    EXPECT_EQ(a.UserGroupID, QStringLiteral("g7"));
    // Assigning null keeps the previous values, as it does for a centre.
    a.Assign(nullptr);
    EXPECT_EQ(a.UserLogin, QStringLiteral("ivanov"));
}

// ---- Shared definitions ----------------------------------------------------------------------

TEST(SharedDefinitions, StartAndEndOfTheModule)
{
    // These are shared by the whole program, so they are kept here and put back at the end. The
    // checks in between use EXPECT, which does not leave the test early and skip the restoring.
    const QString savedFolder = AppFolder;
    const std::int32_t savedGroups = ActionGroupCount;
    // The caches, the centre list and the counter are first filled with wrong values. InitQVDef
    // has to clear or set them itself; on untouched values the test would pass without it.
    TestTIDCache = {QStringLiteral("T1")};
    TestNameCache = {QStringLiteral("n")};
    TestFileCache = {QStringLiteral("f")};
    TestTypeCache = {QStringLiteral("3")};
    WebCenters.Add();
    ActionGroupCount = 0;

    // The first argument is the program name. The folder is given without a trailing slash, and
    // AppFolder must have one because paths such as the help file are built by appending to it.
    InitQVDef({QStringLiteral("agent"), QStringLiteral("--app-folder=/srv/demo")});
    EXPECT_EQ(AppFolder, QStringLiteral("/srv/demo/"));
    EXPECT_EQ(HelpFilePath, QStringLiteral("/srv/demo/Help/QuorvinaAgentRu.chm"));
    EXPECT_EQ(ActionGroupCount, 10);
    EXPECT_EQ(WebCenters.Count(), 0);
    // The list holds addresses, so the shared caches themselves are examined and not copies of
    // them.
    for (const QStringList *cache : {&TestTIDCache, &TestNameCache, &TestFileCache, &TestTypeCache})
        EXPECT_TRUE(cache->isEmpty());

    // Filled again, since InitQVDef has just emptied them and the clearing by DoneQVDef would
    // otherwise not be visible.
    TestTIDCache = {QStringLiteral("T1")};
    WebCenters.Add();
    DoneQVDef();
    EXPECT_TRUE(TestTIDCache.isEmpty());
    EXPECT_EQ(WebCenters.Count(), 0);

    AppFolder = savedFolder;
    ActionGroupCount = savedGroups;
}

TEST(SharedDefinitions, NamesAndCaptionTables)
{
    // These texts are written out as literals so that a renamed constant value fails here: tables
    // and folders under the old names would no longer be found.
    const std::vector<std::pair<QString, QString>> names = {
        {TestsTableName, QStringLiteral("Tests")},
        {SessionsTableName, QStringLiteral("Sessions")},
        {DataUnitsTableName, QStringLiteral("DataUnits")},
        {OutcomesTableName, QStringLiteral("Outcomes")},
        {ScoreSystemTableName, QStringLiteral("ScoreSystem")},
        {TestsFolderName, QStringLiteral("Data/Tests")},
    };
    for (const auto &[value, expected] : names)
        EXPECT_EQ(value, expected);

    struct KindCase {
        std::uint8_t kind;
        QString caption;
    };
    // After the top bit is cleared, 0x83 becomes 3 and 0x86 becomes 6, so both find a caption.
    // 0xFF becomes 127, which has none and gives an empty text like 0 and 7. Kinds 3 and 4 share
    // one caption, so a kind cannot be derived from its caption.
    const std::vector<KindCase> kinds = {
        {0, QString()},
        {1, QStringLiteral("Психологический тест")},
        {2, QStringLiteral("Многофакторный психологический опросник")},
        {3, QStringLiteral("Тест знаний")},
        {4, QStringLiteral("Тест знаний")},
        {5, QStringLiteral("Анкетный тест")},
        {6, QStringLiteral("Социометрический тест")},
        {0x83, QStringLiteral("Тест знаний")}, // the top bit is cleared
        {0x86, QStringLiteral("Социометрический тест")},
        {7, QString()},
        {0xFF, QString()},
    };
    for (const KindCase &k : kinds)
        EXPECT_EQ(TestKindName(k.kind), k.caption) << int(k.kind);

    // The position in the list is the state number, from 0 to 3.
    const std::vector<QString> states = {QStringLiteral("Ответ не определен"), QStringLiteral("Отказ от определения ответа"),
                                         QStringLiteral("Правильный ответ"), QStringLiteral("Неправильный ответ")};
    for (std::uint8_t s = 0; s < 4; ++s)
        EXPECT_EQ(AnswerStateName(s), states[s]);
    // The first number past the table must give an empty text and not read beyond it.
    EXPECT_TRUE(AnswerStateName(4).isEmpty());

    // The captions and the first report template are the settings' built-in defaults.
    const TAppSettings defaults;
    // The same captions exist in two places, and this loop ties them together: changing a text in
    // one and not in the other fails here. The literal checks below then fix the actual wording of
    // some entries, which the comparison alone would not.
    for (std::size_t i = 0; i < AnswerScaleCaptions.size(); ++i)
        EXPECT_EQ(AnswerScaleCaptions[i], defaults.LS[i]);
    EXPECT_EQ(AnswerScaleCaptions[1], QStringLiteral("Скорее да, чем нет"));
    EXPECT_EQ(ReportTemplateNames[0], defaults.SessionResultReport);
    EXPECT_EQ(ReportTemplateNames[1], QStringLiteral("Test Blank Form 1.frf"));
    EXPECT_EQ(ReportTemplateNames[3], QStringLiteral("Анализ ответов - Детализированный отчет 1.frf"));
}
