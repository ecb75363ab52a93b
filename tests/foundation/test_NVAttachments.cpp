// Copying referenced files into a written file's companion ".files" folder, and the
// recursive folder copy behind it.

#include <gtest/gtest.h>

#include "foundation/NVStream.h"
#include "tests/support/StreamFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Builds small file trees in a test folder and checks what storing a reference does to the
// reference text, the companion folder and the recorded warnings. The fixture writes pictures that
// share one name but differ in folder, content and time, and its Store() sends a reference through
// a new stream on T/exam.dat. Copies stay in T/exam.files between Store() calls of one test, so
// the order of those calls decides which number a copy gets. The CopyFolder cases use no stream
// and call the folder copy directly.
void SetModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    // ASSERT_TRUE returns from this helper alone, so the calling test goes on after a failure
    // here.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

class StoreAttachmentTest : public ::testing::Test {
protected:
    // Declared first because the path members below are initialised from it, and members are
    // initialised in order of declaration.
    TStreamFiles files;
    TUiHooksRecorder hooks;
    QString pics = files.Path(QStringLiteral("Pics"));
    QString out = files.Path(QStringLiteral("T/exam.dat"));
    QString companion = files.Path(QStringLiteral("T/exam.files"));
    // The 123 milliseconds matter: a copy whose time was cut to whole seconds would fail the
    // comparison with t0.
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000123);

    void SetUp() override
    {
        QDir().mkpath(pics);
        // The stream creates exam.dat inside T, so T must exist; the companion folder is
        // deliberately left for StoreAttachment to make.
        QDir().mkpath(files.Path(QStringLiteral("T")));
    }

    QString MakePicture(const QString &folder, const QByteArray &content, const QDateTime &when)
    {
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/a.jpg");
        WriteFileBytes(path, content);
        // Set after the content, because writing the file would move its modification time again.
        SetModified(path, when);
        return path;
    }

    // Stores a reference through a stream on exam.dat; returns the reference afterwards.
    QString Store(QString reference, bool *result = nullptr)
    {
        // A new stream for each call: exam.dat starts over, while the companion folder keeps the
        // copies of earlier calls.
        TNVFileStream s(out, TOpenMode::Create);
        s.FileName = out;
        // Rewrites the by-value parameter in place, so the caller's string is untouched and the
        // new text comes back as the return value.
        const bool ok = s.StoreAttachment(reference);
        if (result)
            *result = ok;
        s.Commit();
        return reference;
    }
};

} // namespace

TEST_F(StoreAttachmentTest, SameNamesGetNumberedCopiesAndTheSameFileIsNotCopiedAgain)
{
    const QString first = MakePicture(pics, "first picture", t0);
    EXPECT_EQ(Store(first), QStringLiteral("a.jpg"));
    EXPECT_EQ(ReadFileBytes(companion + QStringLiteral("/a.jpg")), QByteArray("first picture"));
    EXPECT_EQ(QFileInfo(companion + QStringLiteral("/a.jpg")).lastModified(), t0) << "the copy keeps the time";

    // Same name, other content and time: a.jpg is taken, so numbering starts with a2.jpg and the
    // third picture gets a3.jpg.
    const QString second = MakePicture(files.Path(QStringLiteral("Other")), "second picture", t0.addSecs(60));
    EXPECT_EQ(Store(second), QStringLiteral("a2.jpg"));
    EXPECT_EQ(ReadFileBytes(companion + QStringLiteral("/a2.jpg")), QByteArray("second picture"));

    const QString third = MakePicture(files.Path(QStringLiteral("Third")), "third picture", t0.addSecs(120));
    EXPECT_EQ(Store(third), QStringLiteral("a3.jpg"));

    // The first file again: taken as the same file, nothing copied, bare name kept.
    const QDateTime before = QFileInfo(companion + QStringLiteral("/a.jpg")).metadataChangeTime();
    EXPECT_EQ(Store(first), QStringLiteral("a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(companion + QStringLiteral("/a4.jpg")));
    // The metadata change time moves even when a file is rewritten and its old modification time
    // put back, so an equal value shows that a.jpg was not touched.
    EXPECT_EQ(QFileInfo(companion + QStringLiteral("/a.jpg")).metadataChangeTime(), before);
    EXPECT_TRUE(hooks.Events.empty());
}

TEST_F(StoreAttachmentTest, SameTimeButOtherPermissionsIsAnotherFile)
{
    const QString first = MakePicture(pics, "same", t0);
    EXPECT_EQ(Store(first), QStringLiteral("a.jpg"));
    // Content and time still agree; now the source is readable and writable by its owner and the
    // stored copy just readable, which is enough to make a second copy.
    QFile::setPermissions(first, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(companion + QStringLiteral("/a.jpg"), QFileDevice::ReadOwner);
    EXPECT_EQ(Store(first), QStringLiteral("a2.jpg"));
    EXPECT_EQ(QFile::permissions(companion + QStringLiteral("/a2.jpg")), QFile::permissions(first));
}

TEST_F(StoreAttachmentTest, BareNamesMissingFilesAndBackslashes)
{
    bool ok = false;
    EXPECT_EQ(Store(QStringLiteral("b.png"), &ok), QStringLiteral("b.png"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Store(QString(), &ok), QString());
    EXPECT_TRUE(ok);
    // b.png exists nowhere, yet Store() reports success: a name without a folder counts as already
    // stored, and so does an empty reference.
    EXPECT_FALSE(QFileInfo::exists(companion)) << "a bare name touches no file";

    const QString missing = pics + QStringLiteral("/none.jpg");
    // On failure the reference keeps its full path and is not shortened to a bare name.
    EXPECT_EQ(Store(missing, &ok), missing);
    EXPECT_FALSE(ok);
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{QStringLiteral("Файл \"%1\" не существует").arg(missing)});
    EXPECT_EQ(hooks.Events.back().Caption, QStringLiteral("Предупреждение"));

    // A stored name with backslashes reaches the same file.
    MakePicture(pics, "pic", t0);
    // Just the last separator is a backslash. Where that is an ordinary file name character, the
    // text would name no file unless it is converted first.
    QString backslashed = pics + QStringLiteral("\\a.jpg");
    EXPECT_EQ(Store(backslashed, &ok), QStringLiteral("a.jpg"));
    EXPECT_TRUE(ok);
}

TEST_F(StoreAttachmentTest, CompanionFolderOfTheReferenceComesAlong)
{
    const QString page = pics + QStringLiteral("/page.htm");
    WriteFileBytes(page, "<html>");
    // page.files belongs to page.htm by its base name; it must arrive inside exam.files with its
    // subfolder img intact.
    WriteFileBytes(pics + QStringLiteral("/page.files/img/x.gif"), "GIF");
    QString reference = page;
    EXPECT_EQ(Store(reference), QStringLiteral("page.htm"));
    EXPECT_EQ(ReadFileBytes(companion + QStringLiteral("/page.files/img/x.gif")), QByteArray("GIF"));
}

TEST_F(StoreAttachmentTest, FolderThatCannotBeCreatedIsReported)
{
    // A plain file already holds the folder's name, so creating the folder has to fail.
    WriteFileBytes(companion, "a file where the folder should be");
    const QString first = MakePicture(pics, "x", t0);
    // Starts as true so that the false below must come from the call.
    bool ok = true;
    EXPECT_EQ(Store(first, &ok), first);
    EXPECT_FALSE(ok);
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{QStringLiteral("Невозможно создать каталог %1").arg(companion)});
}

TEST(CopyFolder, CopiesEveryNameButNoLinks)
{
    TStreamFiles files;
    const QString src = files.Path(QStringLiteral("src"));
    WriteFileBytes(src + QStringLiteral("/a.txt"), "a");
    WriteFileBytes(src + QStringLiteral("/.hidden"), "h");
    WriteFileBytes(src + QStringLiteral("/noext"), "n");
    WriteFileBytes(src + QStringLiteral("/sub/.dot/deep.bin"), "d");
    ASSERT_TRUE(QFile::link(src + QStringLiteral("/a.txt"), src + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(src + QStringLiteral("/sub"), src + QStringLiteral("/sublink")));
    ASSERT_TRUE(QFile::link(files.Path(QStringLiteral("nowhere")), src + QStringLiteral("/broken")));

    const QString dst = files.Path(QStringLiteral("dst"));
    // The mask "*.*" also takes names without a dot, such as noext, and names that begin with one.
    EXPECT_TRUE(CopyFolder(src, dst, QStringLiteral("*.*")));
    for (const char *name : {"a.txt", ".hidden", "noext", "sub/.dot/deep.bin"})
        EXPECT_TRUE(QFileInfo(dst + QLatin1Char('/') + QLatin1String(name)).isFile()) << name;
    for (const char *name : {"link.txt", "sublink", "broken"})
        EXPECT_FALSE(QFileInfo(dst + QLatin1Char('/') + QLatin1String(name)).exists()) << name;

    const QString txt = files.Path(QStringLiteral("txt"));
    // The upper-case mask finds a.txt, so letter case does not count.
    EXPECT_TRUE(CopyFolder(src, txt, QStringLiteral("*.TXT")));
    EXPECT_TRUE(QFileInfo::exists(txt + QStringLiteral("/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(txt + QStringLiteral("/noext")));
    EXPECT_TRUE(QFileInfo(txt + QStringLiteral("/sub/.dot")).isDir()) << "the mask does not apply to folders";
}

TEST(CopyFolder, SourceRules)
{
    TStreamFiles files;
    EXPECT_TRUE(CopyFolder(QString(), files.Path(QStringLiteral("x")), QStringLiteral("*.*")));
    // Neither "name." nor "missing" exists; the trailing dot alone makes the first a success with
    // nothing to copy, like the empty source. A source that is a plain file fails.
    EXPECT_TRUE(CopyFolder(files.Path(QStringLiteral("name.")), files.Path(QStringLiteral("x")), QStringLiteral("*.*")));
    EXPECT_FALSE(CopyFolder(files.Path(QStringLiteral("missing")), files.Path(QStringLiteral("x")), QStringLiteral("*.*")));
    WriteFileBytes(files.Path(QStringLiteral("plain")), "p");
    EXPECT_FALSE(CopyFolder(files.Path(QStringLiteral("plain")), files.Path(QStringLiteral("x")), QStringLiteral("*.*")));
}
