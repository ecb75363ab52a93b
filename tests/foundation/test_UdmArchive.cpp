// Zip extraction: what is extracted and listed, the archives refused whole before anything
// is written, damaged entries, name encodings and what stays on disk after a failure.

#include <gtest/gtest.h>

#include "foundation/NVCodec.h"
#include "foundation/UdmArchive.h"
#include "tests/support/NetworkPeers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

QByteArray Cp866(const QString &text)
{
    // The few letters the tests use, in code page 866.
    QByteArray out;
    for (const QChar c : text) {
        // The Cyrillic letters lie in two blocks of the code page with other characters between
        // them: U+0410 to U+043F go to 0x80 to 0xAF, U+0440 to U+044F to 0xE0 to 0xEF. For example
        // U+0422 becomes 0x80 + 0x12 = 0x92. The two letters outside these runs are mapped one by
        // one, and ASCII, including the backslash, passes unchanged.
        const char16_t u = c.unicode();
        if (u < 0x80)
            out.append(char(u));
        else if (u >= 0x0410 && u <= 0x043F)
            out.append(char(0x80 + (u - 0x0410)));
        else if (u >= 0x0440 && u <= 0x044F)
            out.append(char(0xE0 + (u - 0x0440)));
        else if (u == 0x0401)
            out.append(char(0xF0));
        else if (u == 0x0451)
            out.append(char(0xF1));
        else
            out.append('?');
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty folder,
// event record and archive object. The zip is written beside the target folder and not in it, so
// it does not show up in Contents.
class ArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TUiHooksRecorder hooks;
    TdmArchive archive;

    // The folder is not created here. Extraction makes it when needed, and so does writing a file
    // below it.
    QString Target() const { return dir.filePath(QStringLiteral("target")); }
    QString Write(const std::vector<TZipEntrySpec> &entries, const QString &name = QStringLiteral("package.zip"))
    {
        const QString path = dir.filePath(name);
        WriteFileBytes(path, BuildZip(entries));
        return path;
    }
    // Every file and folder below the target, relative, sorted.
    QStringList Contents() const
    {
        QStringList names;
        // Hidden and system entries are included so that a leftover temporary file or a stray link
        // cannot escape the checks that expect an exact list.
        QDirIterator it(Target(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(QDir(Target()).relativeFilePath(it.next()));
        // The iterator promises no order, so the names are sorted before tests compare whole
        // lists.
        names.sort();
        return names;
    }
};

TEST_F(ArchiveTest, ExtractsEverythingKeepsFoldersAndListsTheExtensionExactly)
{
    const QString zip = Write({ZipFile(QStringLiteral("a.test"), "first"), ZipFile(QStringLiteral("sub\\b.test"), "second"),
                               ZipFile(QStringLiteral("c.TEST"), "third"), ZipFolder(QStringLiteral("empty")),
                               ZipFile(QStringLiteral("sub/deeper/d.txt"), QByteArray(70000, 'x'))});
    // The stale entry shows that the list is replaced and not appended to.
    QStringList list{QStringLiteral("stale")};
    ASSERT_TRUE(archive.ExtractArchive(zip, Target(), QStringLiteral(".test"), &list));
    // The extension is compared with case, so c.TEST is extracted but not listed. Listed names are
    // relative to the target and use forward slashes, even for the entry stored with a backslash.
    EXPECT_EQ(list, (QStringList{QStringLiteral("a.test"), QStringLiteral("sub/b.test")}));
    EXPECT_EQ(Contents(), (QStringList{QStringLiteral("a.test"), QStringLiteral("c.TEST"), QStringLiteral("empty"),
                                       QStringLiteral("sub"), QStringLiteral("sub/b.test"), QStringLiteral("sub/deeper"),
                                       QStringLiteral("sub/deeper/d.txt")}));
    EXPECT_EQ(ReadFileBytes(Target() + QStringLiteral("/sub/b.test")), QByteArray("second"));
    EXPECT_EQ(ReadFileBytes(Target() + QStringLiteral("/sub/deeper/d.txt")), QByteArray(70000, 'x'));
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);

    // "*.*" is no extension of any entry: nothing is listed, everything is extracted again.
    ASSERT_TRUE(archive.ExtractArchive(zip, Target(), QStringLiteral("*.*"), &list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(Contents().size(), 7);
}

TEST_F(ArchiveTest, ReplacesExistingFilesAndAppliesNoStoredPermissions)
{
    // The old content is longer than the new, so a file overwritten without being cut would keep
    // its tail and fail the comparison.
    WriteFileBytes(Target() + QStringLiteral("/a.test"), "old content that is longer");
    TZipEntrySpec e = ZipFile(QStringLiteral("a.test"), "new");
    // The upper 16 bits of the external attributes hold the Unix mode, hence the shift.
    e.ExternalAttributes = 0106777u << 16; // set-uid, everyone may write and run it
    ASSERT_TRUE(archive.ExtractArchive(Write({e}), Target(), QString(), nullptr));
    const QString file = Target() + QStringLiteral("/a.test");
    EXPECT_EQ(ReadFileBytes(file), QByteArray("new"));
    const QFile::Permissions p = QFileInfo(file).permissions();
    EXPECT_FALSE(p & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::WriteOther));
}

TEST_F(ArchiveTest, DecodesNamesAsUtf8WhenMarkedElseAsCodePage866)
{
    TZipEntrySpec dos;
    // The raw bytes go in without the UTF-8 mark, as DOS tools write them, and with a backslash as
    // separator.
    dos.RawName = Cp866(QStringLiteral("Тесты\\Ёлка.test"));
    dos.Data = "dos";
    TZipEntrySpec marked = ZipFile(QStringLiteral("Тесты/Проверка знаний.test"), "utf8");
    // A precondition of the test: without the mark both entries would be decoded by the same rule.
    ASSERT_TRUE(marked.Utf8Flag);
    QStringList list;
    ASSERT_TRUE(archive.ExtractArchive(Write({dos, marked}), Target(), QStringLiteral(".test"), &list));
    EXPECT_EQ(list, (QStringList{QStringLiteral("Тесты/Ёлка.test"), QStringLiteral("Тесты/Проверка знаний.test")}));
    EXPECT_EQ(ReadFileBytes(Target() + QStringLiteral("/Тесты/Ёлка.test")), QByteArray("dos"));
    EXPECT_EQ(ReadFileBytes(Target() + QStringLiteral("/Тесты/Проверка знаний.test")), QByteArray("utf8"));
}

// Decodes the upper half of the code page in one go, so the index in the text is the byte minus
// 0x80: 32 stands for byte 0xA0, 96 for 0xE0 and 112 for 0xF0.
TEST(ArchiveNames, CodePage866Table)
{
    QByteArray all;
    for (int b = 0x80; b <= 0xFF; ++b)
        all.append(char(b));
    const QString text = FromCp866(all);
    ASSERT_EQ(text.size(), 128);
    EXPECT_EQ(text.mid(0, 32), QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"));
    EXPECT_EQ(text.mid(32, 16), QStringLiteral("абвгдежзийклмноп"));
    EXPECT_EQ(text.mid(96, 16), QStringLiteral("рстуфхцчшщъыьэюя"));
    EXPECT_EQ(text.mid(112, 2), QStringLiteral("Ёё"));
    EXPECT_EQ(text[0x30], QChar(0x2591)); // light shade
    EXPECT_EQ(text[0x7C], QChar(0x2116)); // numero sign
    EXPECT_EQ(text[0x7F], QChar(0x00A0));
    EXPECT_EQ(FromCp866("plain.txt"), QStringLiteral("plain.txt"));
}

// Archives refused whole: each holds a harmless entry before the bad one, and nothing of
// either may reach the disk.
struct TRefusedCase {
    const char *Label;
    // A function instead of a finished entry, so the entry is built when the test runs and not
    // while the parameters are registered.
    std::function<TZipEntrySpec()> Bad;
};

// GoogleTest finds this by argument-dependent lookup and prints the label where it would otherwise
// dump the bytes of the parameter.
void PrintTo(const TRefusedCase &c, std::ostream *os) { *os << c.Label; }

class RefusedArchive : public ArchiveTest, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedArchive, NothingIsWrittenAndTheWarningIsShown)
{
    // This file lies directly beside the target, exactly where the entries that climb to the
    // parent folder would land. Its unchanged content shows that none of them got there.
    WriteFileBytes(dir.filePath(QStringLiteral("x")), "outside, untouched");
    // The harmless entry comes first, so an extractor that checked names one at a time while
    // writing would already have left good.test on the disk.
    const QString zip = Write({ZipFile(QStringLiteral("good.test"), "good"), GetParam().Bad()});
    QStringList list;
    EXPECT_FALSE(archive.ExtractArchive(zip, Target(), QStringLiteral(".test"), &list));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{UnzipFailedMessage(zip, Target())});
    EXPECT_TRUE(Contents().isEmpty()) << Contents().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("x"))), QByteArray("outside, untouched"));
    // The place the two absolute names point to, outside the temporary folder and therefore not
    // covered by Contents.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/quorvina-archive-escape")));
}

// Sets the name bytes directly, so they reach the archive as given, separators included.
TZipEntrySpec Named(const QByteArray &raw)
{
    TZipEntrySpec e;
    e.RawName = raw;
    e.Data = "bad";
    return e;
}

// The label becomes part of the test name, so it has to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedArchive,
    ::testing::Values(
        TRefusedCase{"ParentFolder", [] { return Named("../x"); }},
        TRefusedCase{"ParentFolderDeep", [] { return Named("sub/../../x"); }},
        TRefusedCase{"ParentFolderBackslash", [] { return Named("sub\\..\\..\\x"); }},
        TRefusedCase{"AbsoluteSlash", [] { return Named("/tmp/quorvina-archive-escape"); }},
        TRefusedCase{"AbsoluteBackslash", [] { return Named("\\tmp\\quorvina-archive-escape"); }},
        TRefusedCase{"DriveLetter", [] { return Named("C:evil.test"); }},
        TRefusedCase{"DriveLetterRoot", [] { return Named("c:\\evil.test"); }},
        TRefusedCase{"SymbolicLink",
                     [] {
                         TZipEntrySpec e = Named("link");
                         e.Data = "/etc/passwd";
                         e.Deflate = false;
                         // 0120000 in the Unix mode marks a symbolic link; the data of such an
                         // entry is the path it points to.
                         e.ExternalAttributes = 0120777u << 16;
                         return e;
                     }},
        TRefusedCase{"NamedPipe",
                     [] {
                         TZipEntrySpec e = Named("pipe");
                         e.Data.clear();
                         // 0010000 marks a named pipe. Like the link it is neither a plain file
                         // nor a folder, and such an entry refuses the whole archive.
                         e.ExternalAttributes = 0010644u << 16;
                         return e;
                     }}),
    [](const ::testing::TestParamInfo<TRefusedCase> &info) { return std::string(info.param.Label); });

TEST_F(ArchiveTest, OversizedTotalOfSeveralEntriesIsRefused)
{
    std::vector<TZipEntrySpec> entries{ZipFile(QStringLiteral("good.test"), "good")};
    for (int i = 0; i < 2; ++i) {
        TZipEntrySpec e = ZipFile(QStringLiteral("big%1.bin").arg(i), "tiny");
        // 3 GiB still fits a 32-bit size field, but the two together come to 6442450944, which in
        // 32 bits would wrap to 2147483648. The sum needs a wider type. The refusal rests on the
        // declared sizes, as the real data is four bytes.
        e.DeclaredSize = 3u * 1024 * 1024 * 1024;
        entries.push_back(e);
    }
    EXPECT_FALSE(archive.ExtractArchive(Write(entries), Target(), QString(), nullptr));
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 1);
    EXPECT_TRUE(Contents().isEmpty());
}

TEST_F(ArchiveTest, MoreThanTenThousandEntriesAreRefused)
{
    // Folders, so that the archive of exactly the bound extracts quickly.
    std::vector<TZipEntrySpec> entries;
    // The loop includes the bound itself, so it makes one entry more than is allowed.
    for (int i = 0; i <= TdmArchive::MaxEntries; ++i)
        entries.push_back(ZipFolder(QStringLiteral("f%1").arg(i)));
    EXPECT_FALSE(archive.ExtractArchive(Write(entries), Target(), QString(), nullptr));
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 1);
    EXPECT_TRUE(Contents().isEmpty());

    entries.pop_back(); // exactly the bound is fine
    // Drops the warning of the refused archive.
    hooks.Events.clear();
    EXPECT_TRUE(archive.ExtractArchive(Write(entries), Target(), QString(), nullptr));
    EXPECT_EQ(Contents().size(), TdmArchive::MaxEntries);
}

TEST_F(ArchiveTest, LinkInsideTheTargetIsNotFollowed)
{
    QTemporaryDir outside;
    QDir().mkpath(Target());
    // The entry name tests/a.test is harmless as text. That it leads out of the target can be seen
    // just from the link on the disk, so existing folders have to be checked as well as names.
    ASSERT_TRUE(QFile::link(outside.path(), Target() + QStringLiteral("/tests")));
    EXPECT_FALSE(archive.ExtractArchive(Write({ZipFile(QStringLiteral("tests/a.test"), "x")}), Target(), QString(), nullptr));
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 1);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

// Damaged entries stop the extraction with the warning; the file of that name keeps its
// old content.
TEST_F(ArchiveTest, ChecksumMismatchAndOverlongDataStopWithTheWarning)
{
    struct TCase {
        const char *Label;
        TZipEntrySpec Entry;
    };
    TZipEntrySpec crc = ZipFile(QStringLiteral("a.test"), QByteArray(5000, 'n'));
    // Flipping one bit guarantees a checksum that differs from the right one.
    crc.Crc = Crc32(crc.Data) ^ 1u;
    // The same wrong checksum on an uncompressed entry, because stored data does not pass through
    // inflation and must be checked as well.
    TZipEntrySpec storedCrc = crc;
    storedCrc.Deflate = false;
    TZipEntrySpec overlong = ZipFile(QStringLiteral("a.test"), QByteArray(200000, 'n'));
    // The checksum matches the full 200000 bytes, so it cannot reveal the fault; the declared size
    // has to be enforced while inflating.
    overlong.DeclaredSize = 100; // inflates to far more than it claims, with the checksum of all of it
    for (const TCase &c : {TCase{"deflated, wrong CRC", crc}, TCase{"stored, wrong CRC", storedCrc},
                           TCase{"inflates past its size", overlong}}) {
        SCOPED_TRACE(c.Label);
        hooks.Events.clear();
        // Written anew for each case, so every case starts from a known old content.
        WriteFileBytes(Target() + QStringLiteral("/a.test"), "old");
        EXPECT_FALSE(archive.ExtractArchive(Write({c.Entry}), Target(), QString(), nullptr));
        EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 1);
        EXPECT_EQ(ReadFileBytes(Target() + QStringLiteral("/a.test")), QByteArray("old"));
        EXPECT_EQ(Contents(), QStringList{QStringLiteral("a.test")}); // no temporary file left
    }
}

TEST_F(ArchiveTest, NoArchiveOrNoFolderOrNotAZip)
{
    EXPECT_FALSE(archive.ExtractArchive(QString(), Target(), QString(), nullptr));
    EXPECT_FALSE(archive.ExtractArchive(Write({ZipFile(QStringLiteral("a"), "a")}), QString(), QString(), nullptr));
    // A missing archive name or target is turned down without bothering the user. A file that is
    // no zip, or does not exist, does give the warning, as the second half shows.
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);

    const QString notZip = dir.filePath(QStringLiteral("not.zip"));
    WriteFileBytes(notZip, "this is not an archive at all");
    EXPECT_FALSE(archive.ExtractArchive(notZip, Target(), QString(), nullptr));
    EXPECT_FALSE(archive.ExtractArchive(dir.filePath(QStringLiteral("missing.zip")), Target(), QString(), nullptr));
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 2);
}

TEST_F(ArchiveTest, WarningNamesTheArchiveItsPathAndTheTarget)
{
    // The bare file name appears in the first sentence and the full path further down. The lines
    // are separated by a carriage return alone, so the text must be compared with \r and not \n.
    EXPECT_EQ(UnzipFailedMessage(QStringLiteral("/data/in/Пакет.zip"), QStringLiteral("/data/out")),
              QStringLiteral("Невозможно автоматически распаковать файл архива Пакет.zip.\rВозможные причины: \rодин из "
                             "перезаписываемых файлов занят другим процессом или\rне хватает свободного места на жестком "
                             "диске.\rВам потребуется вручную распаковать архив \r/data/in/Пакет.zip\r в каталог \r/data/out"));
}

TEST_F(ArchiveTest, ProgressReportsEachEntryAndAbortStops)
{
    const QString zip =
        Write({ZipFile(QStringLiteral("1"), "1"), ZipFile(QStringLiteral("2"), "2"), ZipFile(QStringLiteral("3"), "3"),
               ZipFile(QStringLiteral("4"), "4")});
    std::vector<int> seen;
    // The callback gets the share of entries handled, 25 after one of four, and stops the run by
    // setting its second argument.
    archive.OnUnzipProgress = [&](int percent, bool &abort) {
        seen.push_back(percent);
        abort = percent >= 50;
    };
    EXPECT_FALSE(archive.ExtractArchive(zip, Target(), QString(), nullptr));
    // The abort at 50 takes effect before another entry is reported, so 75 and 100 do not appear.
    EXPECT_EQ(seen, (std::vector<int>{25, 50}));
    // A stop asked for by the callback is reported like any other failure.
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 1);
    // Nothing of a stopped extraction is put in place, and no temporary file stays.
    EXPECT_EQ(Contents(), QStringList());
}

TEST_F(ArchiveTest, FailureHalfWayChangesNoFileOfTheTarget)
{
    WriteFileBytes(Target() + QStringLiteral("/1"), "old 1");
    WriteFileBytes(Target() + QStringLiteral("/3"), "old 3");
    TZipEntrySpec damaged = ZipFile(QStringLiteral("3"), QByteArray(5000, 'n'));
    damaged.Crc = Crc32(damaged.Data) ^ 1u;
    // The damaged entry is last on purpose: the first two unpack without trouble before it fails.
    // Files may therefore be moved into place only after every entry has been unpacked and
    // checked.
    const QString zip = Write({ZipFile(QStringLiteral("1"), "new 1"), ZipFile(QStringLiteral("2"), "new 2"), damaged});
    EXPECT_FALSE(archive.ExtractArchive(zip, Target(), QString(), nullptr));
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 1);
    EXPECT_EQ(ReadFileBytes(Target() + QStringLiteral("/1")), QByteArray("old 1"));
    EXPECT_EQ(ReadFileBytes(Target() + QStringLiteral("/3")), QByteArray("old 3"));
    // The new file 2 must be missing as well, so a failure neither replaces nor adds anything.
    EXPECT_EQ(Contents(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
}

} // namespace
