// The help: the compiled help file read through chmlib (contents, index, context map,
// topics, names kept inside the file), the site-map reader and the text decoding, the
// help window by contents, index keyword, "file ::/topic" and context number, its links
// (inside the file, through the opening rule, or not at all), resources only from the
// file, ShowHelp and F1 through the registered viewer, use while a modal window runs,
// and every help window closed at exit.
//
// The fixture tests/shell/help/a.chm is made by tests/shell/help/make_help_fixture.py
// from the project in tests/shell/help/a/ (stored uncompressed); the same project
// compiled by chmcmd (compressed) is read too when chmcmd is installed.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "shell/UChmFile.h"
#include "shell/UHtmlHelp.h"
#include "shell/fHtmlHelp.h"
#include "testmodel/QVDef.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// The folder comes from __FILE__, so the fixtures are read from the source tree and the tests need
// that tree present when they run. If the compiler records a relative path, absolutePath()
// resolves it against the working directory.
QString HelpFolderOfTests() { return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/help"); }
QString FixturePath() { return HelpFolderOfTests() + QStringLiteral("/a.chm"); }

// Plain text drops markup and styles, so the tests compare only the words a reader would see,
// whatever tags the topic carries.
QString BrowserText(const TformHtmlHelp *window) { return window->browserTopic()->toPlainText(); }

// The help window's fixture: an application folder whose help file is the fixture.
class HelpTest : public ::testing::Test {
protected:
    QTemporaryDir App;
    TTempRegistry Registry;
    TUiHooksRecorder Hooks;
    TDesktopRecorder Desktop;
    // AppFolder is global, so its value is kept here and put back in TearDown; otherwise later
    // tests would look in a temporary folder that is already deleted.
    QString savedFolder_;

    void SetUp() override
    {
        ASSERT_TRUE(App.isValid());
        savedFolder_ = AppFolder;
        // The trailing slash is part of the value: the helpers below build paths as AppFolder +
        // name, with no separator of their own.
        AppFolder = App.path() + QLatin1Char('/');
        InitHtmlHelp();
    }
    void TearDown() override
    {
        // Closes any help window and takes the viewer out of its registration, so the next test
        // starts with neither. A test that calls DoneHtmlHelp itself has to call InitHtmlHelp
        // again before it ends, to keep the pair balanced.
        DoneHtmlHelp();
        AppFolder = savedFolder_;
    }
    // Puts the fixture at the one path the registered viewer looks at, for tests that reach the
    // help through ShowHelp or F1. The returned path is built from the same constants, so it can
    // be compared with GetHelpFileName as a string.
    QString InstallHelpFile()
    {
        const QString target = AppFolder + HelpFolder + QLatin1Char('/') + HelpFileBareName;
        // QFile::copy does not create folders, so the help folder has to exist first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy refuses to overwrite, so an earlier copy is removed; when there is none,
        // remove just returns false.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(FixturePath(), target));
        return target;
    }
    // Puts the fixture directly in the application folder, for tests that name the file in each
    // HtmlHelp call. Each name can be used once per test, because the copy fails if the target
    // already exists.
    QString CopyFixtureAs(const QString &name)
    {
        const QString target = AppFolder + name;
        EXPECT_TRUE(QFile::copy(FixturePath(), target));
        return target;
    }
};

// Holds what must be the same for the stored fixture and for the one chmcmd compiles. It returns
// void because the ASSERT macros need that; a failed ASSERT leaves this function only, and the
// calling test goes on.
void ExpectFixtureStructure(const TChmFile &file)
{
    // A fatal check, because the lines below index into the list; the same holds for the other
    // size checks here.
    ASSERT_EQ(file.Contents().size(), 2u);
    EXPECT_EQ(file.Contents()[0].Name, QStringLiteral("Введение"));
    EXPECT_EQ(file.Contents()[0].Local(), QStringLiteral("intro.htm"));
    ASSERT_EQ(file.Contents()[0].Children.size(), 1u);
    EXPECT_EQ(file.Contents()[0].Children[0].Name, QStringLiteral("Настройка & параметры")) << "entities decoded";
    EXPECT_EQ(file.Contents()[0].Children[0].Local(), QStringLiteral("sub/page.htm"));
    EXPECT_EQ(file.Contents()[1].Name, QStringLiteral("Лицензионное соглашение"));

    ASSERT_EQ(file.Index().size(), 3u);
    EXPECT_EQ(file.Index()[0].Name, QStringLiteral("лицензия"));
    EXPECT_EQ(file.Index()[2].Name, QStringLiteral("справка")) << "a keyword is its first name";
    EXPECT_EQ(file.Index()[2].Local(), QStringLiteral("intro.htm"));

    EXPECT_EQ(file.DefaultTopic(), QStringLiteral("/intro.htm"));
    EXPECT_EQ(file.Title(), QStringLiteral("Справка агента"));
    const auto intro = file.ReadText(QStringLiteral("intro.htm"));
    ASSERT_TRUE(intro);
    EXPECT_TRUE(intro->contains(QStringLiteral("Введение в справку"))) << "Windows-1251 by its meta charset";
    // The request differs from the project's license.htm in its letter case and its leading slash,
    // and "intro.htm" above has no slash: both spellings must reach a topic.
    const auto license = file.ReadText(QStringLiteral("/LICENSE.HTM"));
    ASSERT_TRUE(license) << "names ignore letter case";
    EXPECT_TRUE(license->contains(QStringLiteral("Текст соглашения"))) << "UTF-8 by its meta charset";
    const auto page = file.ReadText(QStringLiteral("sub/page.htm"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains(QStringLiteral("Настройка программы"))) << "no charset, not UTF-8: Windows-1251";
}

} // namespace

// ---- the file

TEST(ChmFile, TheFixtureByContentsIndexContextsAndTopics)
{
    QString error;
    const auto file = TChmFile::Open(FixturePath(), &error);
    ASSERT_TRUE(file) << error.toStdString();
    ExpectFixtureStructure(*file);
    EXPECT_EQ(file->ContentsFile(), QStringLiteral("/toc.hhc"));
    EXPECT_EQ(file->IndexFile(), QStringLiteral("/index.hhk"));
    EXPECT_EQ(file->TopicOfContext(2000), QStringLiteral("/license.htm"));
    EXPECT_EQ(file->TopicOfContext(1100), QStringLiteral("/sub/page.htm"));
    // Neither 0 nor 1460 is in the fixture's context map, and the answer is an empty name.
    // QString() compares equal to any empty string, so a null result and an empty one both pass.
    EXPECT_EQ(file->TopicOfContext(0), QString());
    EXPECT_EQ(file->TopicOfContext(1460), QString());
    // A missing picture becomes an empty array through value_or and fails the check instead of
    // dereferencing an empty optional. The escape ends after 89 because P is no hexadecimal digit.
    EXPECT_TRUE(file->Read(QStringLiteral("pic.png")).value_or(QByteArray()).startsWith("\x89PNG"));
    // Names() lists the internal objects too, although Read() refuses to hand them out as topics.
    EXPECT_TRUE(file->Names().contains(QStringLiteral("/#SYSTEM")));
}

TEST(ChmFile, NamesStayInsideTheFile)
{
    // Pairs of a requested name and its normal form, where an empty form means "no topic". In
    // "sub/./../intro.htm" the dot is dropped and ".." takes away "sub", leaving "/intro.htm". At
    // the root ".." has nothing to take away, so "../../../etc/passwd" becomes "/etc/passwd",
    // still a name within the help file. Names beginning with #, $ or ::, with or without a
    // leading slash, give the empty form.
    struct Case {
        const char *name;
        const char *normal;
    } cases[] = {
        {"intro.htm", "/intro.htm"},
        {"/sub/page.htm", "/sub/page.htm"},
        {"sub\\page.htm", "/sub/page.htm"},
        {"sub/./../intro.htm", "/intro.htm"},
        {"../../../etc/passwd", "/etc/passwd"},
        {"", ""},
        {"/", ""},
        {"#SYSTEM", ""},
        {"/$WWKeywordLinks/BTree", ""},
        {"::DataSpace/NameList", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TChmFile::NormalizeTopic(QString::fromUtf8(c.name)), QString::fromUtf8(c.normal)) << c.name;

    const auto file = TChmFile::Open(FixturePath());
    ASSERT_TRUE(file);
    // The name normalizes to "/etc/passwd", which is looked up in the help file, where no such
    // topic exists.
    EXPECT_FALSE(file->Read(QStringLiteral("../../etc/passwd")));
    EXPECT_FALSE(file->Read(QStringLiteral("#SYSTEM"))) << "internal objects are not topics";
    EXPECT_FALSE(file->Contains(QStringLiteral("sub/"))) << "a folder is no topic";
    EXPECT_TRUE(file->Contains(QStringLiteral("sub/../intro.htm")));
}

TEST(ChmFile, AFileThatIsNoHelpFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/broken.chm");
    // ITSF is the signature a CHM file begins with, so this file has the right start and must be
    // refused for what follows it.
    WriteFileBytes(path, QByteArray("ITSF but nothing more"));
    QString error;
    EXPECT_FALSE(TChmFile::Open(path, &error));
    // The message has to name the file, so that the user can tell which one could not be read.
    EXPECT_TRUE(error.contains(path));
    // Called without the error argument: it is optional, and a failed open must cope without it.
    EXPECT_FALSE(TChmFile::Open(dir.path() + QStringLiteral("/missing.chm")));
}

TEST(ChmFile, TheSameProjectCompiledByChmcmd)
{
    const QString chmcmd = QStandardPaths::findExecutable(QStringLiteral("chmcmd"));
    if (chmcmd.isEmpty()) {
        // Elsewhere a missing compiler only skips the test, but under CI it is a failure, so this
        // check cannot silently drop out of the automated runs.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "chmcmd (fp-utils) is not installed";
        GTEST_SKIP() << "chmcmd (fp-utils) is not installed";
    }
    QTemporaryDir dir;
    const QString source = HelpFolderOfTests() + QStringLiteral("/a");
    // The project is compiled in a temporary copy, so the output a.chm lands there and not among
    // the sources. mkpath is needed for sub/page.htm, whose folder does not exist yet.
    for (const QString &name : {QStringLiteral("a.hhp"), QStringLiteral("toc.hhc"), QStringLiteral("index.hhk"),
                                QStringLiteral("intro.htm"), QStringLiteral("license.htm"), QStringLiteral("style.css"),
                                QStringLiteral("pic.png"), QStringLiteral("sub/page.htm")}) {
        QDir().mkpath(QFileInfo(dir.path() + QLatin1Char('/') + name).absolutePath());
        ASSERT_TRUE(QFile::copy(source + QLatin1Char('/') + name, dir.path() + QLatin1Char('/') + name)) << name.toStdString();
    }
    QProcess compiler;
    compiler.setWorkingDirectory(dir.path());
    compiler.start(chmcmd, {QStringLiteral("a.hhp")});
    // Waits up to 60 seconds; false also covers a compiler that did not start. The exit code is
    // not consulted: the presence of a.chm decides, and the compiler's output is printed when it
    // is absent.
    ASSERT_TRUE(compiler.waitForFinished(60000));
    const QString compiled = dir.path() + QStringLiteral("/a.chm");
    ASSERT_TRUE(QFileInfo(compiled).isFile()) << compiler.readAll().toStdString();

    const auto file = TChmFile::Open(compiled);
    ASSERT_TRUE(file);
    ExpectFixtureStructure(*file);
    // chmcmd stores the topics of its context map under the folder it compiled in,
    // which names nothing inside the file: such a context shows the contents.
    EXPECT_FALSE(file->Contains(file->TopicOfContext(2000)));
}

// ---- site maps and texts

TEST(HelpSitemap, NestingEntitiesAndLooseMarkup)
{
    // Mixes tag case, single quotes and unquoted values on purpose. The properties object, the
    // commented item and the item without a name must yield no node, which leaves A, with A.1
    // nested in it, and B at the top level.
    const auto nodes = ParseSitemap(QStringLiteral(
        "<object type=\"text/site properties\"><param name=\"Name\" value=\"ignored\"></object>"
        "<ul><li><OBJECT TYPE='text/sitemap'><PARAM NAME=Name VALUE=\"A &lt;1&gt; &#1046;\"><param name=local value=a.htm></object>"
        "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"A.1\"><param name=\"Local\" value=\"a1.htm#x\"></object></ul>"
        "<!-- <li><object type=\"text/sitemap\"><param name=\"Name\" value=\"commented\"></object> -->"
        "<li><object type=\"text/sitemap\"><param name=\"Local\" value=\"nameless.htm\"></object>"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"B\"><param name=\"Name\" value=\"B title\">"
        "<param name=\"Local\" value=\"b1.htm\"><param name=\"Local\" value=\"b2.htm\"></object></ul>"));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].Name, QStringLiteral("A <1> Ж"));
    EXPECT_EQ(nodes[0].Local(), QStringLiteral("a.htm"));
    ASSERT_EQ(nodes[0].Children.size(), 1u);
    // The fragment stays in Local, so a contents entry can lead to a place within a topic.
    EXPECT_EQ(nodes[0].Children[0].Local(), QStringLiteral("a1.htm#x"));
    // A repeated Name does not replace the first one, while repeated Local values are all kept in
    // their order.
    EXPECT_EQ(nodes[1].Name, QStringLiteral("B"));
    EXPECT_EQ(nodes[1].Locals, (QStringList{QStringLiteral("b1.htm"), QStringLiteral("b2.htm")}));
}

TEST(HelpSitemap, DeepNestingJoinsTheDeepestLevel)
{
    QString text;
    // Each step opens a list and never closes it, so the text asks for 200 levels. Items past the
    // limit become siblings in the deepest level allowed instead of nesting further or being lost.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"n%1\"></object>").arg(i);
    const auto nodes = ParseSitemap(text);
    int depth = 0;
    const std::vector<THelpNode> *level = &nodes;
    while (!level->empty()) {
        ++depth;
        // Goes down through the last node of each level. In the deepest level that is the last
        // item joined there, which has no children, so the count ends at the limit.
        level = &level->back().Children;
    }
    EXPECT_EQ(depth, TChmFile::MaxSitemapDepth);
}

TEST(HelpText, CharsetByMetaThenUtf8ThenWindows1251)
{
    const QString word = QStringLiteral("Справка");
    EXPECT_EQ(DecodeHelpText(word.toUtf8()), word);
    // A leading byte order mark is consumed and must not show up as a character in the text.
    EXPECT_EQ(DecodeHelpText(QByteArray("\xEF\xBB\xBF") + word.toUtf8()), word);
    // These bytes are not valid UTF-8: D1 opens a two-byte sequence, but EF is no continuation
    // byte. That is what sends the text on to Windows-1251 when no charset is declared.
    const QByteArray cp1251("\xD1\xEF\xF0\xE0\xE2\xEA\xE0");
    EXPECT_EQ(DecodeHelpText(cp1251), word);
    EXPECT_EQ(DecodeHelpText(QByteArray("<meta charset=\"windows-1251\">") + cp1251), QStringLiteral("<meta charset=\"windows-1251\">") + word);
    // UTF-8 bytes read as Windows-1251 when the page says so.
    EXPECT_NE(DecodeHelpText(QByteArray("<meta charset=cp1251>") + word.toUtf8()), QStringLiteral("<meta charset=cp1251>") + word);
}

// ---- the window

TEST_F(HelpTest, ByContentsIndexKeywordTopicAndContext)
{
    const QString file = CopyFixtureAs(QStringLiteral("a.chm"));

    ASSERT_TRUE(HtmlHelp(THtmlHelpCommand::DisplayToc, file));
    // The pointer is kept for the whole test, since later calls reuse this window; the last check
    // confirms it.
    TformHtmlHelp *window = HtmlHelpWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Справка агента"));
    EXPECT_EQ(window->tabsNavigation()->currentIndex(), 0);
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/intro.htm")) << "the default topic";
    EXPECT_TRUE(BrowserText(window).contains(QStringLiteral("Введение в справку")));
    ASSERT_TRUE(window->treeContents()->currentItem());
    EXPECT_EQ(window->treeContents()->currentItem()->text(0), QStringLiteral("Введение"));
    EXPECT_EQ(window->treeContents()->topLevelItemCount(), 2);

    // The keyword is matched by its beginning and without regard to case, so "ЛИЦ" finds
    // "лицензия". The edit box keeps the text as it was asked for.
    EXPECT_TRUE(HtmlHelp(THtmlHelpCommand::DisplayIndex, file, QStringLiteral("ЛИЦ")));
    EXPECT_EQ(window->tabsNavigation()->currentIndex(), 1);
    EXPECT_EQ(window->editKeyword()->text(), QStringLiteral("ЛИЦ"));
    EXPECT_EQ(window->listIndex()->currentItem()->text(), QStringLiteral("лицензия"));
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/license.htm"));
    EXPECT_FALSE(HtmlHelp(THtmlHelpCommand::DisplayIndex, file, QStringLiteral("нет такого")));
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/license.htm")) << "an unknown keyword shows nothing new";

    // The file argument is empty here because the text carries both parts, in the form "file
    // ::/topic" that HtmlHelpTopicText builds.
    EXPECT_TRUE(HtmlHelp(THtmlHelpCommand::DisplayTopic, QString(), HtmlHelpTopicText(file, QStringLiteral("intro.htm"))));
    EXPECT_EQ(HtmlHelpTopicText(QStringLiteral("a.chm"), QStringLiteral("intro.htm")), QStringLiteral("a.chm ::/intro.htm"));
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/intro.htm"));
    SaveScreenshot(window, QStringLiteral("help-viewer"));

    EXPECT_TRUE(HtmlHelp(THtmlHelpCommand::HelpContext, file, QString(), 2000));
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/license.htm"));
    EXPECT_TRUE(BrowserText(window).contains(QStringLiteral("Текст соглашения")));
    EXPECT_EQ(window->treeContents()->currentItem()->text(0), QStringLiteral("Лицензионное соглашение")) << "the contents follow";

    // The call returns false although the window changes: the result tells whether the context was
    // found, not whether anything was shown.
    EXPECT_FALSE(HtmlHelp(THtmlHelpCommand::HelpContext, file, QString(), 4242));
    EXPECT_EQ(window->tabsNavigation()->currentIndex(), 0) << "an unknown context shows the contents";

    EXPECT_EQ(HtmlHelpWindow(), window) << "one help window";
}

TEST_F(HelpTest, LinksInsideTheFileOutsideThroughTheRuleAndNothingElse)
{
    const QString file = CopyFixtureAs(QStringLiteral("a.chm"));
    ASSERT_TRUE(HtmlHelp(THtmlHelpCommand::DisplayToc, file));
    TformHtmlHelp *window = HtmlHelpWindow();
    window->resize(760, 400);

    // The link is resolved against the current topic, /intro.htm. The fragment is not part of
    // CurrentTopic and is found only in the browser's source.
    window->FollowLink(QUrl(QStringLiteral("sub/page.htm#part")));
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/sub/page.htm"));
    EXPECT_EQ(window->browserTopic()->source().fragment(), QStringLiteral("part"));
    EXPECT_TRUE(window->btnBack()->isEnabled());

    // Starting from /sub/page.htm, ".." leads to the root of the help file. Resolved from the root
    // instead, a plain "intro.htm" would be needed.
    window->FollowLink(QUrl(QStringLiteral("../intro.htm")));
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/intro.htm"));

    // Moves away from the introduction first; otherwise the next link would lead to the topic
    // already shown and prove nothing.
    window->FollowLink(QUrl(QStringLiteral("license.htm")));
    window->FollowLink(QUrl(QStringLiteral("ms-its:a.chm::/intro.htm")));
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/intro.htm")) << "a topic of this same file";
    // The fixture has a license.htm of its own, so a reader that ignored the file name in the link
    // would move there and fail the check.
    window->FollowLink(QUrl(QStringLiteral("mk:@MSITStore:other.chm::/license.htm")));
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/intro.htm")) << "another file is not opened";

    window->FollowLink(QUrl(QStringLiteral("http://www.norvane.example/")));
    window->FollowLink(QUrl(QStringLiteral("file:///etc/passwd")));
    window->FollowLink(QUrl(QStringLiteral("javascript:alert(1)")));
    // Of the three links only the http one is passed to the desktop; the file and javascript links
    // neither open anything nor change the topic.
    ASSERT_EQ(Desktop.Opened.size(), 1);
    EXPECT_EQ(Desktop.Opened[0], QUrl(QStringLiteral("http://www.norvane.example/")));
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/intro.htm"));

    // The steps before were license.htm and then intro.htm, so one step back gives license.htm.
    // This also shows that the refused links left no entry in the history.
    window->btnBack()->click();
    EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/license.htm")) << "back through the history";

    // Pictures come from the file; a picture from outside loads as nothing, and nothing
    // of the local disk is ever read.
    window->ShowTopic(QStringLiteral("intro.htm"));
    QTextDocument *document = window->browserTopic()->document();
    // Takes the format of the first run of text in the document, which is where the color set by
    // the style sheet has to show.
    const QTextCharFormat heading = document->firstBlock().begin().fragment().charFormat();
    EXPECT_EQ(heading.foreground().color(), QColor(0x80, 0, 0)) << "the style sheet of the file applies";
    // QTextDocument asks the browser that owns it for resources it does not hold yet, so these
    // calls go through the same loading as the pictures of a page.
    const QVariant picture = document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png")));
    EXPECT_TRUE(picture.isValid());
    const QVariant passwd = document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(passwd.toByteArray().isEmpty());
    EXPECT_TRUE(window->browserTopic()->RefusedResources().contains(QStringLiteral("file:///etc/passwd")));
    // Nothing in this test asks for remote.png, so the request comes from the introduction page
    // itself while it is laid out.
    EXPECT_TRUE(window->browserTopic()->RefusedResources().contains(QStringLiteral("http://www.norvane.example/remote.png")));
}

TEST_F(HelpTest, ShowHelpThroughTheRegisteredViewer)
{
    EXPECT_EQ(HelpViewer(), HtmlHelpViewer());
    TSPHelpViewer &viewer = *HtmlHelpViewer();
    // Answered with no help file installed: the string is made from the keyword alone and is no
    // sign that the keyword exists.
    EXPECT_EQ(viewer.GetHelpStrings(QStringLiteral("настройка")), QStringList{QStringLiteral("HtmlHelp: настройка")});
    EXPECT_EQ(viewer.GetHelpFileName(QString()), QString()) << "no help file yet";

    // Without a help file ShowHelp shows its box and no window opens.
    ShowHelp(0);
    ASSERT_EQ(Hooks.Texts(QStringLiteral("information")).size(), 1);
    EXPECT_EQ(Hooks.Texts(QStringLiteral("information"))[0],
              MissingHelpFileMessage(AppFolder + HelpFolder + QLatin1Char('/') + HelpFileBareName));
    EXPECT_EQ(HtmlHelpWindow(), nullptr);

    const QString file = InstallHelpFile();
    EXPECT_EQ(viewer.GetHelpFileName(QString()), file);
    ShowHelp(0);
    ASSERT_TRUE(HtmlHelpWindow());
    EXPECT_EQ(HtmlHelpWindow()->CurrentTopic(), QStringLiteral("/intro.htm"));
    ShowHelp(2000);
    EXPECT_EQ(HtmlHelpWindow()->CurrentTopic(), QStringLiteral("/license.htm"));
    // The second argument is a keyword and is again matched by its beginning: "настр" leads to the
    // settings page.
    ShowHelp(0, QStringLiteral("настр"));
    EXPECT_EQ(HtmlHelpWindow()->CurrentTopic(), QStringLiteral("/sub/page.htm"));
    viewer.DisplayTopic(QStringLiteral("license.htm"));
    EXPECT_EQ(HtmlHelpWindow()->CurrentTopic(), QStringLiteral("/license.htm"));
    viewer.DisplayHelpByContext(1100, QString());
    EXPECT_EQ(HtmlHelpWindow()->CurrentTopic(), QStringLiteral("/sub/page.htm"));
    // Still the one box from the call before the file was installed, so none of the later calls
    // reported a missing file.
    EXPECT_EQ(Hooks.Count(QStringLiteral("information")), 1);

    // At exit every help window closes.
    DoneHtmlHelp();
    EXPECT_EQ(HtmlHelpWindow(), nullptr);
    EXPECT_EQ(HelpViewer(), nullptr);
    // Registers the viewer again, because TearDown calls DoneHtmlHelp once more.
    InitHtmlHelp();
}

TEST_F(HelpTest, F1ShowsTheHelpContextOfTheWindowItIsPressedIn)
{
    InstallHelpFile();
    QWidget withContext;
    // The context is set on the window, not on the edit, so HelpContextOf has to climb from the
    // focused widget through its parents to find it.
    withContext.setProperty("helpContext", 2000);
    auto *layout = new QVBoxLayout(&withContext);
    auto *edit = new QLineEdit(&withContext);
    layout->addWidget(edit);
    withContext.show();
    edit->setFocus();
    EXPECT_EQ(HelpContextOf(edit), 2000);
    QTest::keyClick(edit, Qt::Key_F1);
    ASSERT_TRUE(HtmlHelpWindow());
    EXPECT_EQ(HtmlHelpWindow()->CurrentTopic(), QStringLiteral("/license.htm"));

    // Closes the first help window, so that the window found after the second F1 must have been
    // opened by it and not left over.
    HtmlHelp(THtmlHelpCommand::CloseAll, QString());
    QWidget plain;
    auto *plainEdit = new QLineEdit(&plain);
    plain.show();
    EXPECT_EQ(HelpContextOf(plainEdit), 0) << "no context: 0, the contents";
    QTest::keyClick(plainEdit, Qt::Key_F1);
    ASSERT_TRUE(HtmlHelpWindow());
    EXPECT_EQ(HtmlHelpWindow()->tabsNavigation()->currentIndex(), 0);
    EXPECT_EQ(HtmlHelpWindow()->CurrentTopic(), QStringLiteral("/intro.htm"));
    EXPECT_EQ(Hooks.Count(QStringLiteral("information")), 0);

    // A window's own context does not reach into the windows it owns.
    QWidget child(&withContext, Qt::Window);
    EXPECT_EQ(HelpContextOf(&child), 0);
}

TEST_F(HelpTest, UsableWhileAModalWindowAsksForHelp)
{
    InstallHelpFile();
    QDialog dialog;
    dialog.setProperty("helpContext", 1100);
    auto *edit = new QLineEdit(&dialog);
    // A failed ASSERT inside the lambda returns from the lambda only. The flag, set on its last
    // line and checked after the run, shows that the steps were carried out to the end.
    bool checked = false;
    RunWhileModal(dialog, [&] {
        edit->setFocus();
        KeyThroughWindow(edit, Qt::Key_F1);
        TformHtmlHelp *window = HtmlHelpWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/sub/page.htm"));
        EXPECT_EQ(window->parentWidget(), &dialog) << "a window of the modal one, so it takes input";
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isWindow());
        ClickThroughWindow(window->btnHome());
        EXPECT_EQ(window->CurrentTopic(), QStringLiteral("/intro.htm")) << "its buttons work during the modal run";
        checked = true;
    });
    EXPECT_TRUE(checked);
    ASSERT_TRUE(HtmlHelpWindow());
    // The help window outlives the modal run but stays a child of the dialog. Qt deletes children
    // with their parent, so it goes when the dialog leaves scope, before TearDown calls
    // DoneHtmlHelp.
    EXPECT_EQ(HtmlHelpWindow()->parentWidget(), &dialog);
}
