// The help call: the missing help file's information box, and otherwise the registered
// help viewer asked for the contents, a context's topic or a keyword's topic.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "tests/support/TestSupport.h"

#include <QDir>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Runs ShowHelp with two recorders in place of the screen: the hooks take the message boxes and
// this viewer notes each request as one line of text. The fixture points the global AppFolder at
// an empty temporary folder and registers the viewer, so a test decides by creating files whether
// the help is found. A file that is absent must give the box and leave the viewer alone; an
// existing one must do the reverse.
class THelpRecorder : public IHelpViewer {
public:
    QStringList Calls;
    void ShowContents(const QString &file) override { Calls << QStringLiteral("contents ") + file; }
    void ShowTopic(const QString &file, int context) override { Calls << QStringLiteral("topic %1 ").arg(context) + file; }
    void ShowKeyword(const QString &file, const QString &keyword) override
    {
        Calls << QStringLiteral("keyword ") + keyword + QLatin1Char(' ') + file;
    }
};

class Help : public ::testing::Test {
protected:
    TUiHooksRecorder hooks;
    THelpRecorder viewer;
    QTemporaryDir app;
    // Initialised when the fixture is built, before SetUp changes the global, so it holds the
    // value to put back.
    QString savedAppFolder = AppFolder;
    void SetUp() override
    {
        // Paths are made by plain joining, so the folder must end in a slash.
        AppFolder = app.path() + QLatin1Char('/');
        SetHelpViewer(&viewer);
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of the fixture and must be withdrawn before
        // that member is destroyed.
        SetHelpViewer(nullptr);
        AppFolder = savedAppFolder;
    }
};

TEST_F(Help, AMissingHelpFileGivesTheBoxWithBothPaths)
{
    ShowHelp(1315);
    ASSERT_EQ(hooks.Count(QStringLiteral("information")), 1);
    EXPECT_EQ(hooks.Events.back().Caption, QStringLiteral("Информация"));
    const QString file = AppFolder + QStringLiteral("Help/QuorvinaAgentRu.chm");
    EXPECT_EQ(hooks.Texts(QStringLiteral("information")).front(),
              QStringLiteral("Файл справочной системы ") + file
                  + QStringLiteral(" не найден.\rТехническая документация не включается в дистрибутив ПО, \rВы можете "
                                   "загрузить ее с официального интернет-сайта \rкомпании-разработчика ")
                  + kMakerCompanyName + QLatin1Char(' ') + kMakerSiteAddress
                  + QStringLiteral(",\rзагруженный файл распакуйте в каталог \r") + AppFolder + QStringLiteral("Help/."));
    EXPECT_TRUE(viewer.Calls.isEmpty());

    // A folder of that name is no help file either.
    QDir().mkpath(file);
    // Context 0 asks for the contents, and the file is checked for that request too.
    ShowHelp(0);
    EXPECT_EQ(hooks.Count(QStringLiteral("information")), 2);
    EXPECT_TRUE(viewer.Calls.isEmpty());
}

TEST_F(Help, AnExistingFileGoesToTheViewer)
{
    const QString file = AppFolder + QStringLiteral("Help/QuorvinaAgentRu.chm");
    QDir().mkpath(AppFolder + QStringLiteral("Help"));
    WriteFileBytes(file, "ITSF");
    const QString other = AppFolder + QStringLiteral("other.chm");
    WriteFileBytes(other, "ITSF");
    ShowHelp(0);
    ShowHelp(1413);
    ShowHelp(0, QStringLiteral("Пароль"));
    // With both a context and a keyword given, the context decides and the keyword is ignored.
    ShowHelp(1318, QStringLiteral("Пароль"));
    // A third argument takes the place of the standard help file.
    ShowHelp(0, QString(), other);
    EXPECT_EQ(viewer.Calls, (QStringList{QStringLiteral("contents ") + file, QStringLiteral("topic 1413 ") + file,
                                         QStringLiteral("keyword Пароль ") + file, QStringLiteral("topic 1318 ") + file,
                                         QStringLiteral("contents ") + other}));
    EXPECT_EQ(hooks.Count(QStringLiteral("information")), 0);

    SetHelpViewer(nullptr);
    ShowHelp(1413); // no viewer registered yet: nothing
    EXPECT_EQ(hooks.Count(QStringLiteral("information")), 0);
}

} // namespace
