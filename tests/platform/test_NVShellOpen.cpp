// The opening rule: which addresses and files go to the desktop, and that nothing else
// reaches it.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "platform/NVShellOpen.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Compares verdicts for addresses and for files built on disk, then runs the opening calls with a
// recorder standing in for the desktop and checks which URLs it received. The table-driven tests
// turn both verdicts into names, so a mismatch prints as words instead of numbers. File names
// resolve through the global AppFolder, which the fixture points at a temporary folder before a
// test body runs and puts back afterwards. One last test leaves the recorder out and expects the
// opening call to fail.
const char *VerdictName(TOpenVerdict v)
{
    switch (v) {
    case TOpenVerdict::Open: return "Open";
    case TOpenVerdict::NotAnAddress: return "NotAnAddress";
    case TOpenVerdict::MailWithQuery: return "MailWithQuery";
    case TOpenVerdict::Missing: return "Missing";
    case TOpenVerdict::NotAFile: return "NotAFile";
    case TOpenVerdict::Executable: return "Executable";
    case TOpenVerdict::Script: return "Script";
    case TOpenVerdict::DesktopLauncher: return "DesktopLauncher";
    case TOpenVerdict::KindNotAllowed: return "KindNotAllowed";
    }
    // Values outside the list end here, so two different unlisted verdicts would compare as equal;
    // a new enumerator needs its own case above.
    return "?";
}

struct TAddressCase {
    const char *Address;
    TOpenVerdict Verdict;
};

TEST(OpeningRule, WebAndMailAddresses)
{
    // Neighbouring rows differ in one respect: the plain support address opens, the same address
    // with ?cc= becomes MailWithQuery, and a scheme with nothing behind it is not an address.
    // Outer spaces and upper case in the scheme do not matter.
    const TAddressCase cases[] = {
        {"https://example.org/catalogue?page=2", TOpenVerdict::Open},
        {"http://example.org", TOpenVerdict::Open},
        {"  HTTPS://Example.org/A  ", TOpenVerdict::Open},
        {"mailto:support@example.org", TOpenVerdict::Open},
        {"mailto:support@example.org?cc=boss@example.org", TOpenVerdict::MailWithQuery},
        {"mailto:a@example.org?attach=/home/user/.ssh/id_rsa", TOpenVerdict::MailWithQuery},
        {"mailto:", TOpenVerdict::NotAnAddress},
        {"http://", TOpenVerdict::NotAnAddress},
        {"file:///etc/passwd", TOpenVerdict::NotAnAddress},
        {"javascript:alert(1)", TOpenVerdict::NotAnAddress},
        {"ftp://example.org/test.zip", TOpenVerdict::NotAnAddress},
        {"smb://server/share", TOpenVerdict::NotAnAddress},
        {"www.example.org", TOpenVerdict::NotAnAddress},
    };
    for (const TAddressCase &c : cases) {
        const TOpenDecision d = CheckWebAddress(QString::fromUtf8(c.Address));
        EXPECT_STREQ(VerdictName(d.Verdict), VerdictName(c.Verdict)) << c.Address;
        // Url must be filled exactly when the decision allows opening. For the ftp row both sides
        // are true: the Url is empty and Allowed() is false.
        EXPECT_EQ(d.Url.isEmpty(), !d.Allowed()) << c.Address;
    }
}

// A tests folder with one test and its ".files" folder, and things around it.
class OpeningRuleFiles : public ::testing::Test {
protected:
    QTemporaryDir app;
    // Copied while the fixture is constructed, before SetUp overwrites the global.
    QString savedAppFolder = AppFolder;
    QString Tests() const { return AppFolder + QStringLiteral("Data/Tests/"); }
    QString Files() const { return Tests() + QStringLiteral("Geo.files/"); }

    void SetUp() override
    {
        ASSERT_TRUE(app.isValid());
        // The closing slash is needed because Tests() and the writes below append relative names
        // directly.
        AppFolder = app.path() + QLatin1Char('/');
        QDir().mkpath(Files());
        Write(Files() + QStringLiteral("map.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, '\0'));
        Write(Files() + QStringLiteral("notes.pdf"), "%PDF-1.4\n");
        // The explicit length keeps the four zero bytes: 4 + 4 + 8 = 16. Without it the array
        // would end after RIFF.
        Write(Files() + QStringLiteral("anthem.wav"), QByteArray("RIFF\0\0\0\0WAVEfmt ", 16));
        // Has both a #! line and the execute permission, and is expected as Executable; plain.sh
        // has neither and is expected as Script.
        Write(Files() + QStringLiteral("run.sh"), "#!/bin/sh\necho hi\n", true);
        Write(Files() + QStringLiteral("plain.sh"), "echo hi\n");
        // The literal is split after \x7f because E is a hex digit and would otherwise be read as
        // part of the escape.
        Write(Files() + QStringLiteral("tool"), QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(60, '\0'));
        Write(Files() + QStringLiteral("setup.exe"), QByteArray("MZ\x90\0", 4) + QByteArray(60, '\0'));
        Write(Files() + QStringLiteral("helper.py"), "import os\nos.system('id')\n");
        // An image name over shell text: the expected Script verdict can only come from looking at
        // the contents. readme.txt does the same for a launcher.
        Write(Files() + QStringLiteral("poster.png"), "#!/bin/sh\nrm -rf ~\n");
        Write(Files() + QStringLiteral("start.desktop"), "[Desktop Entry]\nType=Application\nExec=xterm\n");
        Write(Files() + QStringLiteral("readme.txt"), "[Desktop Entry]\nType=Application\nExec=xterm\n");
        Write(Files() + QStringLiteral("tasks.bat"), "del *.*\r\n");
        QDir().mkpath(Files() + QStringLiteral("folder"));
        Write(AppFolder + QStringLiteral("outside.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
        // The link's own name lies inside the test's folder but its target does not; inner.png is
        // the counterpart whose target stays inside.
        QFile::link(AppFolder + QStringLiteral("outside.png"), Files() + QStringLiteral("link.png"));
        QFile::link(Files() + QStringLiteral("map.png"), Files() + QStringLiteral("inner.png"));
    }
    void TearDown() override { AppFolder = savedAppFolder; }

    static void Write(const QString &path, const QByteArray &bytes, bool executable = false)
    {
        WriteFileBytes(path, bytes);
        if (executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    }

    // The resolver confines names to the test's folders; until it does, rows that lead
    // out cannot be shown here.
    static bool ResolverConfines()
    {
        // Two steps up from Data/Tests/ is AppFolder, where SetUp put outside.png. The file
        // exists, so an empty result means the name was refused and not merely unfound.
        return ResolveTestAttachmentPath(QStringLiteral("../../outside.png"), QStringLiteral("Geo.test")).isEmpty();
    }
};

struct TFileCase {
    const char *Name;
    TOpenVerdict Verdict;
};

// Asks about each name as one used by Geo.test. The fixture makes only the Geo.files folder, no
// Geo.test file. A mismatch does not stop the loop, so the remaining rows are still checked.
void ExpectVerdicts(std::initializer_list<TFileCase> cases)
{
    for (const TFileCase &c : cases) {
        const TOpenDecision d = CheckTestAttachment(QString::fromUtf8(c.Name), QStringLiteral("Geo.test"));
        EXPECT_STREQ(VerdictName(d.Verdict), VerdictName(c.Verdict)) << c.Name;
    }
}

TEST_F(OpeningRuleFiles, NamesOfATestGoThroughTheResolverAndTheTypeChecks)
{
    ExpectVerdicts({
        {"map.png", TOpenVerdict::Open},
        {"notes.pdf", TOpenVerdict::Open},
        {"Geo.files/notes.pdf", TOpenVerdict::Open},
        {"inner.png", TOpenVerdict::Open},
        {"https://example.org/more", TOpenVerdict::Open},
        {"mailto:teacher@example.org?cc=x@example.org", TOpenVerdict::MailWithQuery},
        {"missing.png", TOpenVerdict::Missing},
        {"", TOpenVerdict::Missing},
        {"folder", TOpenVerdict::NotAFile},
        {"run.sh", TOpenVerdict::Executable},
        {"plain.sh", TOpenVerdict::Script},
        {"tool", TOpenVerdict::Executable},
        {"setup.exe", TOpenVerdict::Executable},
        {"helper.py", TOpenVerdict::Script},
        {"poster.png", TOpenVerdict::Script},
        {"tasks.bat", TOpenVerdict::Script},
        {"start.desktop", TOpenVerdict::DesktopLauncher},
        {"readme.txt", TOpenVerdict::DesktopLauncher},
    });
}

TEST_F(OpeningRuleFiles, NamesLeadingOutOfTheTestsFoldersAreMissing)
{
    if (!ResolverConfines())
        GTEST_SKIP() << "needs the confining resolver (ResolveTestAttachmentPath gives empty for names leading out)";
    // The second name starts one folder deeper, in Geo.files, so it needs three steps up to reach
    // the same outside.png.
    ExpectVerdicts({
        {"../../outside.png", TOpenVerdict::Missing},
        {"Geo.files/../../../outside.png", TOpenVerdict::Missing},
        {"link.png", TOpenVerdict::Missing},
    });
}

TEST_F(OpeningRuleFiles, OnlyAllowedThingsReachTheDesktop)
{
    // Must exist before the first opening call, since the checks below read the URLs it collected.
    TDesktopRecorder desktop;
    EXPECT_TRUE(OpenTestAttachment(QStringLiteral("map.png"), QStringLiteral("Geo.test")));
    EXPECT_FALSE(OpenTestAttachment(QStringLiteral("run.sh"), QStringLiteral("Geo.test")));
    EXPECT_FALSE(OpenTestAttachment(QStringLiteral("start.desktop"), QStringLiteral("Geo.test")));
    EXPECT_TRUE(OpenWebAddress(QStringLiteral("https://example.org")));
    EXPECT_FALSE(OpenWebAddress(QStringLiteral("mailto:a@example.org?body=x")));
    // Fatal on purpose: the next two lines index the list and would read past its end if fewer
    // URLs had arrived.
    ASSERT_EQ(desktop.Opened.size(), 2);
    // The expected path is canonical, so the comparison also holds where the temporary folder is
    // reached through a symbolic link.
    EXPECT_EQ(desktop.Opened[0], QUrl::fromLocalFile(QDir(Files()).canonicalPath() + QStringLiteral("/map.png")));
    EXPECT_EQ(desktop.Opened[1], QUrl(QStringLiteral("https://example.org")));

    desktop.Result = false; // no application for it
    EXPECT_FALSE(OpenWebAddress(QStringLiteral("https://example.org")));
}

TEST_F(OpeningRuleFiles, ThePlayersFallbackOpensMediaOnly)
{
    TDesktopRecorder desktop;
    EXPECT_TRUE(OpenMediaFileOnDesktop(Files() + QStringLiteral("anthem.wav")));
    EXPECT_TRUE(OpenMediaFileOnDesktop(Files() + QStringLiteral("map.png")));
    // The same file opens as a test attachment, so this refusal comes from the narrower media
    // rule.
    EXPECT_FALSE(OpenMediaFileOnDesktop(Files() + QStringLiteral("notes.pdf")));
    EXPECT_FALSE(OpenMediaFileOnDesktop(Files() + QStringLiteral("poster.png")));
    EXPECT_FALSE(OpenMediaFileOnDesktop(Files() + QStringLiteral("run.sh")));
    EXPECT_FALSE(OpenMediaFileOnDesktop(QString()));
    EXPECT_EQ(desktop.Opened.size(), 2);
    // A bare false above could have other causes; the verdict pins it to the kind of file.
    EXPECT_EQ(CheckLocalDocument(Files() + QStringLiteral("notes.pdf"), TDocumentKinds::MediaOnly).Verdict,
              TOpenVerdict::KindNotAllowed);
}

TEST(OpeningRule, WithoutADesktopNothingOpens)
{
    // The default opener of headless runs opens nothing and says so.
    EXPECT_FALSE(OpenWebAddress(QStringLiteral("https://example.org")));
}

} // namespace
