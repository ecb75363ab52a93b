// The online catalogue: the list lines (fields, descriptors, sizes, dates, bounded lines,
// the two text encodings), and the window against the loopback HTTP server: the lists
// fetched and shown in their order, a failed list tried once more after a second on the
// injected clock, the headlines loaded once per window, no internet, news links opened
// and remembered across a restart, test packages downloaded with progress, unpacked into
// the tests folder and registered, a failed download left to be tried again, and both
// download actions disabled while one runs.

#include <gtest/gtest.h>

#include "foundation/NVCodec.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmInet.h"
#include "session/UGridViewProcessing.h"
#include "shell/UDecorWidgets.h"
#include "shell/UQuorvinaDirect.h"
#include "shell/fQuorvinaDirect.h"
#include "tests/support/NetworkPeers.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// 15.03.2008 14:30:20 as a packed DOS date and time.
constexpr std::uint32_t kDosStamp = ((std::uint32_t((2008 - 1980) << 9 | 3 << 5 | 15)) << 16) | (14 << 11 | 30 << 5 | 10);

// ---- lines

TEST(DirectLists, FieldsAndNumbers)
{
    // Both the gap between a and b and the end after the last separator are dropped, so two fields
    // remain. The field counts checked in the list line tests below rest on this.
    EXPECT_EQ(ListFields(QStringLiteral("a;;b;")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}))
        << "empty fields are not counted";
    EXPECT_EQ(ListFields(QString()), QStringList());
    // Leading zeros are read as decimal, not octal, and surrounding spaces are accepted.
    EXPECT_EQ(IntegerField(QStringLiteral("007")), 7);
    EXPECT_EQ(IntegerField(QStringLiteral(" -3 ")), -3);
    EXPECT_FALSE(IntegerField(QStringLiteral("1.5")));
    EXPECT_FALSE(IntegerField(QStringLiteral("abc")));
    // The largest signed 32-bit value is 2147483647, so this one has to fail instead of wrapping
    // to a negative number.
    EXPECT_FALSE(IntegerField(QStringLiteral("3000000000"))) << "beyond 32 bits";

    // Bytes are divided by 1000, not 1024, and rounded down, with 1 as the least result: 2500
    // gives 2, 1999999 gives 1999, and both 0 and 999 give 1.
    struct {
        qint64 bytes;
        qint64 kb;
    } sizes[] = {{0, 1}, {999, 1}, {1000, 1}, {2500, 2}, {1999999, 1999}};
    for (const auto &s : sizes)
        EXPECT_EQ(PackageSizeKb(s.bytes), s.kb) << s.bytes;

    // The high 16 bits hold the date with the year counted from 1980, the low 16 bits the time
    // with the seconds halved. The stored 10 therefore comes back as 20 seconds.
    const auto stamp = DosDateTimeToDateTime(kDosStamp);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(DirectDateTimeText(*stamp), QStringLiteral("15.03.2008 14:30:20"));
    EXPECT_FALSE(DosDateTimeToDateTime(0)) << "month 0 is no date";
}

TEST(DirectLists, PackageNamesKeepOnlyTheirBaseName)
{
    // Both kinds of slash separate folders, and only the part after the last one is kept. A name
    // that ends in a slash, consists of dots alone or carries a drive colon gives an empty result,
    // not a shortened name.
    struct {
        const char *name;
        const char *base;
    } cases[] = {{"chem.zip", "chem.zip"},     {"sub/chem.zip", "chem.zip"}, {"..\\..\\evil\\x.zip", "x.zip"},
                 {"/etc/cron.d/job", "job"},   {"..", ""},                   {"pkg/", ""},
                 {"", ""},                     {"c:evil.zip", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(PackageBaseName(QString::fromUtf8(c.name)), QString::fromUtf8(c.base)) << c.name;
}

TEST(DirectLists, TestLinesAndTheirDescriptors)
{
    const QString base = QStringLiteral("http://example.test/pkg/");
    // The fields are the package file, one that never reaches the result, the test name, the
    // progress maximum, the packed date, the size in bytes and a description. The zeros before
    // 5000 are there to show that the number is rewritten.
    const QString line = QStringLiteral("chem.zip;x;Основы химии;0005000;%1;999;Для 9 класса").arg(kDosStamp);
    const auto parsed = ParseTestsListLine(line, base);
    ASSERT_TRUE(parsed);
    // The descriptor begins with the full address, made by putting the base before the file name,
    // and then repeats the bare file name. The second field and the size are left out.
    EXPECT_EQ(parsed->Descriptor,
              QStringLiteral("http://example.test/pkg/chem.zip;chem.zip;5000;%1;Основы химии;Для 9 класса").arg(kDosStamp))
        << "numbers rewritten as plain integers";
    EXPECT_EQ(parsed->Name, QStringLiteral("Основы химии"));
    EXPECT_EQ(parsed->SizeKb, 1);
    // Reading the descriptor back must return what the line gave, because a download works from
    // this string and not from the list line.
    const TDirectDescriptor d = ReadDescriptor(parsed->Descriptor);
    EXPECT_EQ(d.Url, QStringLiteral("http://example.test/pkg/chem.zip"));
    EXPECT_EQ(d.PackageName, QStringLiteral("chem.zip"));
    EXPECT_EQ(d.ProgressMaximum, 5000);
    EXPECT_EQ(d.TestName, QStringLiteral("Основы химии"));

    // The size is no part of the descriptor; the other fields are.
    EXPECT_EQ(ParseTestsListLine(QStringLiteral("chem.zip;x;Основы химии;5000;%1;123456;Для 9 класса").arg(kDosStamp), base)->Descriptor,
              parsed->Descriptor);
    // Each line differs from the first one in a single field (file, name, progress maximum,
    // description), so an equal descriptor would show that this field had been lost.
    for (const QString &other : {QStringLiteral("chem2.zip;x;Основы химии;5000;%1;999;Для 9 класса"),
                                 QStringLiteral("chem.zip;x;Основы химии;5001;%1;999;Для 9 класса"),
                                 QStringLiteral("chem.zip;x;Химия;5000;%1;999;Для 9 класса"),
                                 QStringLiteral("chem.zip;x;Основы химии;5000;%1;999;Для 10 класса")})
        EXPECT_NE(ParseTestsListLine(other.arg(kDosStamp), base)->Descriptor, parsed->Descriptor) << other.toStdString();
    // Adding 2 to the stamp raises the halved seconds from 10 to 12, which is 24 seconds instead
    // of 20. Even so small a change of date gives another descriptor.
    EXPECT_NE(ParseTestsListLine(QStringLiteral("chem.zip;x;Основы химии;5000;%1;999;Для 9 класса").arg(kDosStamp + 2), base)->Descriptor,
              parsed->Descriptor);

    // In turn: a progress maximum that is a word, a date with a fraction, a size that is a word, a
    // line of five fields, and an empty line.
    for (const char *bad : {"chem.zip;x;Имя;abc;1;1", "chem.zip;x;Имя;1;1.5;1", "chem.zip;x;Имя;1;1;big", "chem.zip;x;Имя;1;1", ""})
        EXPECT_FALSE(ParseTestsListLine(QString::fromUtf8(bad), base)) << bad;
    // Six fields are enough, since the description may be missing. The date only has to be a whole
    // number, so 0 passes here although it converts to no date.
    EXPECT_TRUE(ParseTestsListLine(QStringLiteral("a.zip;x;Имя;1;0;5"), base)) << "a date that is none still makes a row";
}

TEST(DirectLists, NewsLinesHaveExactlyFourFields)
{
    // The order is page, kind, caption, text, and the base address is put before the page name.
    const auto news = ParseNewsLine(QStringLiteral("n1.htm;1;Подпись;Текст новости"), QStringLiteral("http://n.test/"));
    ASSERT_TRUE(news);
    EXPECT_EQ(news->Url, QStringLiteral("http://n.test/n1.htm"));
    EXPECT_EQ(news->Kind, 1);
    EXPECT_EQ(news->Caption, QStringLiteral("Подпись"));
    EXPECT_EQ(news->Text, QStringLiteral("Текст новости"));
    EXPECT_FALSE(ParseNewsLine(QStringLiteral("n1.htm;1;Подпись"), QString()));
    EXPECT_FALSE(ParseNewsLine(QStringLiteral("n1.htm;1;Подпись;Текст;Лишнее"), QString()));
    // Five places are written, but the empty second one is dropped before counting, which leaves
    // the four that are required.
    EXPECT_TRUE(ParseNewsLine(QStringLiteral("n1.htm;;1;Подпись;Текст"), QString())) << "an empty field is not counted";
}

TEST(DirectLists, FilesAreReadBoundedInEitherEncoding)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/list.lst");
    QByteArray bytes = ToCp1251(QStringLiteral("первая\r\n"));
    // One byte over the limit is the smallest length that must be skipped. The lines before and
    // after it have to survive, so the reader must find the next line end and go on from there.
    bytes += QByteArray(kDirectMaxLineBytes + 1, 'x') + "\r\n";
    // The blank line must come back as an empty string, and the last line counts although no line
    // end follows it.
    bytes += ToCp1251(QStringLiteral("вторая\r\n\r\nпоследняя"));
    WriteFileBytes(path, bytes);
    auto lines = ReadDirectLines(path);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QStringList{QStringLiteral("первая"), QStringLiteral("вторая"), QString(), QStringLiteral("последняя")}))
        << "Windows-1251, the long line skipped";

    // The mark becomes three bytes in UTF-8 and must not stay in front of the first word. Bare
    // line feeds are accepted too, and the final one adds no empty line.
    WriteFileBytes(path, QStringLiteral("\xFEFFпервая\nвторая\n").toUtf8());
    lines = ReadDirectLines(path);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QStringList{QStringLiteral("первая"), QStringLiteral("вторая")})) << "UTF-8 with its mark";

    // Opening for writing empties the old list, and resizing then gives a file one byte over the
    // limit without building its contents in memory. It is closed before the reader opens it.
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(kDirectMaxListBytes + 1));
    big.close();
    EXPECT_FALSE(ReadDirectLines(path)) << "a file too large is not read";
    EXPECT_FALSE(ReadDirectLines(dir.path() + QStringLiteral("/missing")));

    // The bytes are compared exactly: UTF-8 without a mark, and CR LF after every line including
    // the last.
    ASSERT_TRUE(WriteDirectLines(path, {QStringLiteral("http://a.test/1"), QStringLiteral("дескриптор;1")}));
    EXPECT_EQ(ReadFileBytes(path), QStringLiteral("http://a.test/1\r\nдескриптор;1\r\n").toUtf8());
}

// ---- the window against the HTTP server

class DirectWindowTest : public ::testing::Test {
protected:
    // Stands in for the application folder, so whatever a test downloads or unpacks disappears
    // with the fixture. As the first member it is destroyed after the others.
    QTemporaryDir App;
    TTempRegistry Registry;
    // Keeps the warnings and progress events in the order they came. Its OnMessages callback runs
    // at each pump of messages and lets a test act while the window is busy.
    TUiHooksRecorder Hooks;
    // Time moves only when a callback adds to MonotonicValue, so the wait before a second try
    // needs no real second. At 500 a pump, two pumps are enough.
    TScriptedClock ClockScript;
    TDesktopRecorder Desktop;
    QString savedFolder_;
    // The root address of the server. What lies in files_ is served under its /files/ path, and
    // log_ is the file in which it notes the requests.
    QString http_;
    QString files_;
    QString log_;
    QString unique_;
    // One entry for each call of the window's callback, holding the test files of one
    // registration, so its size also tells how many times the window registered anything.
    QList<QStringList> Registered;

    void SetUp() override
    {
        ASSERT_TRUE(App.isValid());
        savedFolder_ = AppFolder;
        // The slash at the end is needed because paths are made by plain joining, as in AppFolder
        // + "evil.zip". The old value is saved first and put back in TearDown.
        AppFolder = App.path() + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(TestsFolder()));
        ResetSettingsToDefaults();
        // The process id keeps parallel runs apart and the counter keeps the tests of one run
        // apart. Each test so gets its own folder on the shared server, and its request counts
        // start at zero.
        static int counter = 0;
        unique_ = QStringLiteral("direct-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        // Every pump of pending messages moves the clock on half a second.
        Hooks.OnMessages = [this] { ClockScript.MonotonicValue += 500; };
    }
    // The window goes first, while the settings and the folder it worked with are still in place
    // and the fixture its callback points to still exists. This also runs after a skipped test,
    // when no window was opened.
    void TearDown() override
    {
        FreeDirectWindow();
        ResetSettingsToDefaults();
        AppFolder = savedFolder_;
    }
    // Reads the peers' variables; false (the test skipped or failed) without them.
    bool Peers()
    {
        QString why;
        http_ = PeerVariable("QUORVINA_TEST_HTTP", &why);
        files_ = PeerVariable("QUORVINA_TEST_HTTP_FILES", &why);
        log_ = PeerVariable("QUORVINA_TEST_HTTP_LOG", &why);
        if (http_.isEmpty() || files_.isEmpty() || log_.isEmpty()) {
            // On a build server a missing peer counts as a failure, so these tests cannot drop out
            // unnoticed. Elsewhere the test is only skipped.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                ADD_FAILURE() << why.toStdString();
            return false;
        }
        dmInet.ConnectTimeoutMs = 10000;
        dmInet.StallTimeoutMs = 10000;
        // The addresses are built from http_, so they can be set only after the variables have
        // been read, and they must be set before Open(), which starts loading at once. TearDown
        // resets the settings.
        AppSettings.InternetCheckURL = http_ + QStringLiteral("/check.txt");
        AppSettings.DirectTestsListURL = Url(kDirectTestsListName);
        AppSettings.DirectLatestVersionURL = Url(kDirectLatestVersionName);
        AppSettings.DirectNewsListURL = Url(kDirectNewsListName);
        AppSettings.DirectNewsBaseURL = Url(QStringLiteral("news/"));
        AppSettings.DirectPackagesBaseURL = Url(QStringLiteral("pkg/"));
        AppSettings.DirectHomePageURL = QStringLiteral("https://www.norvane.example/");
        return true;
    }
    // The path after /files/ matches the one Serve() writes to, so a name passed to both means the
    // same file.
    QString Url(const QString &name) const { return http_ + QStringLiteral("/files/") + unique_ + QLatin1Char('/') + name; }
    // Missing folders are made on the way, so names such as pkg/chem.zip work. A test may call
    // this while the window is open to make a file appear later.
    void Serve(const QString &name, const QByteArray &bytes)
    {
        const QString path = files_ + QLatin1Char('/') + unique_ + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteFileBytes(path, bytes);
    }
    int Requests(const QString &name) const
    {
        // The space at the end closes the path, so a longer name that merely begins with this one
        // is not counted.
        const QByteArray wanted = ("GET /files/" + unique_ + QLatin1Char('/') + name + QLatin1Char(' ')).toUtf8();
        int n = 0;
        for (const QByteArray &line : ReadFileBytes(log_).split('\n'))
            n += line.startsWith(wanted);
        return n;
    }
    // Selects lines as Requests() does but returns them whole, for checks on the rest of the line
    // such as the ua= part.
    QStringList RequestLines(const QString &name) const
    {
        const QByteArray wanted = ("GET /files/" + unique_ + QLatin1Char('/') + name + QLatin1Char(' ')).toUtf8();
        QStringList lines;
        for (const QByteArray &line : ReadFileBytes(log_).split('\n'))
            if (line.startsWith(wanted))
                lines.append(QString::fromUtf8(line));
        return lines;
    }
    void ServeLists()
    {
        // One arg() call fills the stamp into all four lines. The third has a word as its progress
        // maximum and is dropped, so three rows are expected. The second has no description, so
        // its descriptor ends with a separator.
        Serve(kDirectTestsListName, ToCp1251(QStringLiteral("chem.zip;x;Основы химии;5000;%1;999;Для 9 класса\r\n"
                                                            "bio.zip;x;Биология;7000;%1;2500;\r\n"
                                                            "bad.zip;x;Плохая строка;abc;%1;1;\r\n"
                                                            "geo.zip;x;География;100;%1;0;Атлас\r\n")
                                                 .arg(kDosStamp)));
        // Sent without a mark, yet the Cyrillic lines are expected to show correctly, so the
        // reader must recognise UTF-8 by its bytes as well.
        Serve(kDirectLatestVersionName, QStringLiteral("Quorvina Agent 2.1\nНовый редактор\nИсправления\n").toUtf8());
        // Three of the six lines must not appear: n3 has three fields, n4 has five, and n6 is well
        // formed but its kind is neither 0 nor 1. The kind-0 line stands second here so that
        // sorting by kind can be seen.
        Serve(kDirectNewsListName, ToCp1251(QStringLiteral("n1.htm;1;Первая новость;Текст первой\r\n"
                                                           "n2.htm;0;Вторая новость;Текст второй\r\n"
                                                           "n3.htm;1;Лишь три поля\r\n"
                                                           "n4.htm;1;Пять;полей;здесь\r\n"
                                                           "n5.htm;1;Третья новость;Текст третьей\r\n"
                                                           "n6.htm;2;Другая группа;Не показывается\r\n")));
    }
    // Two tests, one of them in a subfolder, and a text file. Only the .test entries are expected
    // in Registered.
    QByteArray Package(const QString &testName)
    {
        return BuildZip({ZipFile(testName + QStringLiteral(".test"), "test " + testName.toUtf8()),
                         ZipFile(QStringLiteral("sub/") + testName + QStringLiteral("-2.test"), "second"),
                         ZipFile(QStringLiteral("readme.txt"), "read me")});
    }
    // With the box checked, the lists are fetched before ShowDirectWindow() returns, so a test can
    // check the result right away. Peers() and the Serve() calls have to come first.
    TformQuorvinaDirect *Open()
    {
        OpenDirectWindow([this](const QStringList &files) { Registered.append(files); });
        ShowDirectWindow();
        return DirectWindow();
    }
    static QStringList HeadlineTexts(TformQuorvinaDirect *window)
    {
        QStringList texts;
        for (QLabel *label : window->HeadlineLabels())
            texts.append(label->text());
        return texts;
    }
    // The cast leaves out the plain text labels, so a caption shown without a link gives null.
    // Callers assert the result before using it.
    static TLinkLabel *Link(TformQuorvinaDirect *window, const QString &caption)
    {
        for (QLabel *label : window->HeadlineLabels())
            if (auto *link = qobject_cast<TLinkLabel *>(label); link && link->text() == caption)
                return link;
        return nullptr;
    }
    // Column 3 holds the test name. The result is -1 when no row has it.
    static int RowOf(TformQuorvinaDirect *window, const QString &name)
    {
        for (int row = 0; row < window->gridTests()->rowCount(); ++row)
            if (window->gridTests()->item(row, 3)->text() == name)
                return row;
        return -1;
    }
};

TEST_F(DirectWindowTest, ListsShownInTheirOrder)
{
    if (!Peers())
        GTEST_SKIP() << "network peers not running";
    ServeLists();
    TformQuorvinaDirect *window = Open();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), kDirectCaption);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_GE(window->minimumWidth(), 359);
    EXPECT_GE(window->minimumHeight(), 409);
    // The default settings leave the box checked, which is why Open() alone has filled the window.
    // The button is shown only when the box is unchecked.
    EXPECT_TRUE(window->cbAutoLoadHeadlines()->isChecked());
    EXPECT_FALSE(window->btnLoadHeadlines()->isVisible());

    // Every line with whole numbers is a row: 999 bytes are 1 Kb, 2500 are 2 Kb, 0 is 1.
    QTableWidget *grid = window->gridTests();
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Основы химии"));
    EXPECT_EQ(grid->item(0, 4)->text(), QStringLiteral("1 Kb"));
    EXPECT_EQ(grid->item(1, 4)->text(), QStringLiteral("2 Kb"));
    EXPECT_EQ(grid->item(2, 3)->text(), QStringLiteral("География"));
    EXPECT_EQ(grid->item(2, 4)->text(), QStringLiteral("1 Kb"));
    EXPECT_EQ(grid->item(0, 5)->text(), QStringLiteral("15.03.2008 14:30:20"));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(window->RowPicture(row), 1) << "new";
    // The row's binding gives the index into the descriptors, so the lookup does not assume that
    // grid rows and descriptors share an order.
    EXPECT_EQ(window->Catalogue().TestDescriptors.at(GridRowBinding(grid, 1)),
              Url(QStringLiteral("pkg/bio.zip;bio.zip;7000;%1;Биология;").arg(kDosStamp)));

    // The kind-0 news, the kind-1 news (each link above its text), then the latest version.
    EXPECT_EQ(HeadlineTexts(window),
              (QStringList{QStringLiteral("Вторая новость"), QStringLiteral("Текст второй"), QStringLiteral("Первая новость"),
                           QStringLiteral("Текст первой"), QStringLiteral("Третья новость"), QStringLiteral("Текст третьей"),
                           kDirectLatestVersionHeader, QStringLiteral("Quorvina Agent 2.1"), kDirectChangesCaption,
                           QStringLiteral("Новый редактор"), QStringLiteral("Исправления")}));
    TLinkLabel *first = Link(window, QStringLiteral("Первая новость"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->toolTip(), Url(QStringLiteral("news/n1.htm")));
    EXPECT_EQ(first->fontColor(), QColor(Qt::red)) << "a new link is red";
    EXPECT_EQ(first->font().pointSize(), 7);

    // One fetch of each list, as the catalogue, with the progress of three steps.
    EXPECT_EQ(Requests(kDirectTestsListName), 1);
    EXPECT_EQ(Requests(kDirectNewsListName), 1);
    ASSERT_EQ(RequestLines(kDirectTestsListName).size(), 1);
    EXPECT_TRUE(RequestLines(kDirectTestsListName)[0].contains(QStringLiteral("ua=QuorvinaDirect")));
    EXPECT_EQ(Hooks.Count(QStringLiteral("progress-step")), 3);
    EXPECT_TRUE(QFileInfo::exists(DirectFolderPath() + kDirectNewsListName)) << "the lists are kept in Direct";
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 0);

    // Headlines load once per window: closing and showing again fetches nothing.
    window->close();
    ShowDirectWindow();
    EXPECT_EQ(DirectWindow(), window);
    EXPECT_EQ(Requests(kDirectTestsListName), 1);
    EXPECT_EQ(HeadlineTexts(window).size(), 11);

    window->resize(440, 600);
    SaveScreenshot(window, QStringLiteral("catalogue-window"));
}

TEST_F(DirectWindowTest, AFailedListIsTriedOnceMoreAfterASecond)
{
    if (!Peers())
        GTEST_SKIP() << "network peers not running";
    // The test list appears only once a second has passed on the injected clock; the
    // latest-version file never does.
    Serve(kDirectNewsListName, QByteArray("n1.htm;1;Новость;Текст\n"));
    // Replaces the fixture's callback with smaller steps, so that four pumps make up the second. A
    // retry made too early would still find no list and leave the grid empty. The check for the
    // file makes sure it is written only once.
    Hooks.OnMessages = [this] {
        ClockScript.MonotonicValue += 250;
        if (ClockScript.MonotonicValue >= 1000 && !QFileInfo::exists(files_ + QLatin1Char('/') + unique_ + QLatin1Char('/') + kDirectTestsListName))
            Serve(kDirectTestsListName, QStringLiteral("a.zip;x;Тест;1;%1;10;\n").arg(kDosStamp).toUtf8());
    };
    TformQuorvinaDirect *window = Open();
    ASSERT_TRUE(window);
    EXPECT_EQ(Requests(kDirectTestsListName), 2);
    EXPECT_EQ(window->gridTests()->rowCount(), 1) << "the second try brought the list";
    EXPECT_EQ(Requests(kDirectLatestVersionName), 2) << "tried twice, then left out";
    EXPECT_FALSE(HeadlineTexts(window).contains(kDirectLatestVersionHeader));
    EXPECT_EQ(HeadlineTexts(window), (QStringList{QStringLiteral("Новость"), QStringLiteral("Текст")}));
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 0) << "a list that cannot be fetched shows no message";
}

TEST_F(DirectWindowTest, NoInternetUnchecksTheBoxAndWarns)
{
    if (!Peers())
        GTEST_SKIP() << "network peers not running";
    ServeLists();
    // The server answers this address with status 404, which the window must take as no internet
    // although the lists themselves could be fetched.
    AppSettings.InternetCheckURL = http_ + QStringLiteral("/status/404/0");
    TformQuorvinaDirect *window = Open();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->cbAutoLoadHeadlines()->isChecked());
    EXPECT_TRUE(window->btnLoadHeadlines()->isVisible());
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{NoInternetMessage()});
    // The connection is checked before any list is asked for, so the server sees no request at
    // all.
    EXPECT_EQ(Requests(kDirectTestsListName), 0);
    EXPECT_EQ(window->gridTests()->rowCount(), 0);
    EXPECT_TRUE(HeadlineTexts(window).isEmpty());

    // "Загрузить" checks again (and warns again) but loads in any case.
    window->btnLoadHeadlines()->click();
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 2);
    EXPECT_EQ(window->gridTests()->rowCount(), 3);

    // The unchecked box is kept for the next window.
    FreeDirectWindow();
    // The check can succeed again, so an empty grid in the new window can come only from the
    // remembered box.
    AppSettings.InternetCheckURL = http_ + QStringLiteral("/check.txt");
    window = Open();
    EXPECT_FALSE(window->cbAutoLoadHeadlines()->isChecked());
    EXPECT_EQ(window->gridTests()->rowCount(), 0) << "nothing loads by itself";
}

TEST_F(DirectWindowTest, ANewsClickOpensItsAddressAndIsRememberedAcrossARestart)
{
    if (!Peers())
        GTEST_SKIP() << "network peers not running";
    ServeLists();
    TformQuorvinaDirect *window = Open();
    TLinkLabel *link = Link(window, QStringLiteral("Вторая новость"));
    ASSERT_TRUE(link);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(Desktop.Opened.size(), 1);
    EXPECT_EQ(Desktop.Opened[0], QUrl(Url(QStringLiteral("news/n2.htm"))));
    EXPECT_EQ(link->fontColor(), QColor(Qt::blue)) << "clicked now: blue";
    const QString usedFile = DirectFolderPath() + kDirectUsedLinksName;
    // The used file holds the full address, not the caption.
    EXPECT_EQ(ReadDirectLines(usedFile).value_or(QStringList()), QStringList{Url(QStringLiteral("news/n2.htm"))});
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(Desktop.Opened.size(), 2);
    EXPECT_EQ(ReadDirectLines(usedFile).value_or(QStringList()).size(), 1) << "kept once";

    // A new window (as after a restart) shows it used, the others still new.
    FreeDirectWindow();
    // The new window knows the link only from the file. The colours tell three states apart: red
    // for never opened, blue for clicked in this window, navy for used in an earlier one.
    window = Open();
    ASSERT_TRUE(Link(window, QStringLiteral("Вторая новость")));
    EXPECT_EQ(Link(window, QStringLiteral("Вторая новость"))->fontColor(), QColor(0, 0, 0x80)) << "used: navy";
    EXPECT_EQ(Link(window, QStringLiteral("Первая новость"))->fontColor(), QColor(Qt::red));

    // A news address that is no web address is not opened.
    window->Catalogue().LinkURLs.append(QStringLiteral("file:///etc/passwd"));
    window->Catalogue().OpenLink(int(window->Catalogue().LinkURLs.size()) - 1);
    EXPECT_EQ(Desktop.Opened.size(), 2);

    // The site label opens the home page.
    QTest::mouseClick(window->labelSite(), Qt::LeftButton);
    ASSERT_EQ(Desktop.Opened.size(), 3);
    EXPECT_EQ(Desktop.Opened[2], QUrl(QStringLiteral("https://www.norvane.example/")));
}

TEST_F(DirectWindowTest, DownloadsUnpackIntoTheTestsFolderAndRegisterAFailedOneCanBeTriedAgain)
{
    if (!Peers())
        GTEST_SKIP() << "network peers not running";
    ServeLists();
    // The geo package is not served yet, so its download fails in the group below.
    Serve(QStringLiteral("pkg/chem.zip"), Package(QStringLiteral("chem")));
    Serve(QStringLiteral("pkg/bio.zip"), Package(QStringLiteral("bio")));
    TformQuorvinaDirect *window = Open();
    QTableWidget *grid = window->gridTests();
    ASSERT_EQ(grid->rowCount(), 3);

    // One test: with its caption and progress, unpacked, registered, marked used.
    grid->selectRow(RowOf(window, QStringLiteral("Основы химии")));
    EXPECT_TRUE(window->actDownloadTest()->isEnabled());
    // The trigger returns only when the package has been fetched, unpacked and registered, so the
    // checks can follow directly.
    window->actDownloadTest()->trigger();
    ASSERT_EQ(Registered.size(), 1);
    // The names are relative to the tests folder and keep their subfolder. The text file of the
    // package is not among them.
    EXPECT_EQ(Registered[0], (QStringList{QStringLiteral("chem.test"), QStringLiteral("sub/chem-2.test")}));
    EXPECT_EQ(ReadFileBytes(TestsFolder() + QStringLiteral("chem.test")), QByteArray("test chem"));
    EXPECT_TRUE(QFileInfo::exists(TestsFolder() + QStringLiteral("sub/chem-2.test")));
    EXPECT_TRUE(QFileInfo::exists(DirectFilesFolderPath() + QStringLiteral("chem.zip")));
    const int chem = RowOf(window, QStringLiteral("Основы химии"));
    EXPECT_EQ(window->RowPicture(chem), 0);
    EXPECT_FALSE(window->actDownloadTest()->isEnabled()) << "a downloaded row cannot be downloaded again";
    bool sawCaption = false;
    // The 5000 is the progress maximum from the list line, not the real length of the small
    // package served here.
    for (const auto &e : Hooks.Events)
        sawCaption |= e.Kind == QLatin1String("progress-begin") && e.Caption == DirectTestDownloadCaption(QStringLiteral("Основы химии")) && e.Value == 5000;
    EXPECT_TRUE(sawCaption);
    EXPECT_GT(Hooks.Count(QStringLiteral("progress-position")), 0) << "the download's progress reaches the display";
    const QString chemDescriptor = window->Catalogue().TestDescriptors.at(GridRowBinding(grid, chem));
    EXPECT_TRUE(ReadDirectLines(DirectFolderPath() + kDirectUsedLinksName).value_or(QStringList()).contains(chemDescriptor));

    // A group: geo's package is missing on the server, so it fails and stays as it was.
    window->SetRowChecked(RowOf(window, QStringLiteral("Биология")), true);
    window->SetRowChecked(RowOf(window, QStringLiteral("География")), true);
    window->SetRowChecked(chem, true);
    EXPECT_FALSE(window->RowChecked(chem)) << "a downloaded row has no check box to set";
    window->actDownloadGroup()->trigger();
    // The group adds one entry, for bio. The failed geo calls no registration.
    ASSERT_EQ(Registered.size(), 2);
    EXPECT_EQ(Registered[1], (QStringList{QStringLiteral("bio.test"), QStringLiteral("sub/bio-2.test")}));
    const int bio = RowOf(window, QStringLiteral("Биология"));
    const int geo = RowOf(window, QStringLiteral("География"));
    EXPECT_EQ(window->RowPicture(bio), 0);
    EXPECT_FALSE(window->RowChecked(bio));
    EXPECT_EQ(window->RowPicture(geo), 1) << "a failed download leaves the row as it was";
    // The check mark stays, so the second group download further down needs no new selection.
    EXPECT_TRUE(window->RowChecked(geo));
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{DirectDownloadFailedMessage(QStringLiteral("География"))});
    const QString geoDescriptor = window->Catalogue().TestDescriptors.at(GridRowBinding(grid, geo));
    EXPECT_FALSE(window->Catalogue().IsUsed(geoDescriptor));
    EXPECT_FALSE(ReadDirectLines(DirectFolderPath() + kDirectUsedLinksName).value_or(QStringList()).contains(geoDescriptor));

    // Once the package is there, the same row downloads.
    Serve(QStringLiteral("pkg/geo.zip"), Package(QStringLiteral("geo")));
    window->actDownloadGroup()->trigger();
    ASSERT_EQ(Registered.size(), 3);
    EXPECT_EQ(Registered[2].front(), QStringLiteral("geo.test"));
    EXPECT_EQ(window->RowPicture(geo), 0);
    EXPECT_TRUE(window->Catalogue().IsUsed(geoDescriptor));

    // The list again in a new window: the downloaded tests show as already downloaded.
    FreeDirectWindow();
    window = Open();
    // The marks come from the used file, where all three descriptors were written in the first
    // window.
    for (int row = 0; row < window->gridTests()->rowCount(); ++row)
        EXPECT_EQ(window->RowPicture(row), 0) << row;
}

TEST_F(DirectWindowTest, AHostilePackageIsRefusedAndNotMarked)
{
    if (!Peers())
        GTEST_SKIP() << "network peers not running";
    Serve(kDirectTestsListName, QStringLiteral("evil.zip;x;Злой;1;%1;10;\n").arg(kDosStamp).toUtf8());
    TformQuorvinaDirect *window = Open();
    ASSERT_EQ(window->gridTests()->rowCount(), 1);
    // The package is stored under its base name inside Direct/Files, and an archive whose
    // names leave the tests folder is refused whole.
    Serve(QStringLiteral("pkg/evil.zip"), BuildZip({ZipFile(QStringLiteral("../outside.test"), "x")}));
    // The address and the name to store under are separate fields of the descriptor, so the name
    // can point outside the folder while the address stays valid. The descriptor is changed after
    // loading because a list line gives no separate stored name.
    window->Catalogue().TestDescriptors[0] = Url(QStringLiteral("pkg/evil.zip;../../evil.zip;1;1;Злой;"));
    window->gridTests()->selectRow(0);
    window->actDownloadTest()->trigger();
    EXPECT_TRUE(QFileInfo::exists(DirectFilesFolderPath() + QStringLiteral("evil.zip")));
    EXPECT_FALSE(QFileInfo::exists(AppFolder + QStringLiteral("evil.zip")));
    EXPECT_FALSE(QFileInfo::exists(AppFolder + QStringLiteral("Data/outside.test")));
    EXPECT_TRUE(Registered.isEmpty());
    EXPECT_EQ(window->RowPicture(0), 1);
    // The download itself succeeded and only the unpacking was refused, so no second message about
    // a failed download may follow.
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 1) << "the archive module's warning";
}

TEST_F(DirectWindowTest, BothDownloadActionsAreDisabledWhileOneRuns)
{
    if (!Peers())
        GTEST_SKIP() << "network peers not running";
    // A package that arrives slowly (20 KB in 1 KB pieces every 30 ms).
    Serve(kDirectTestsListName, QStringLiteral("slow.zip;x;Медленный;20000;%1;20000;\n").arg(kDosStamp).toUtf8());
    TformQuorvinaDirect *window = Open();
    ASSERT_EQ(window->gridTests()->rowCount(), 1);
    // Twenty pieces at 30 ms make about 600 ms, long enough for a probe every 10 ms to fire many
    // times while the download runs.
    window->Catalogue().TestDescriptors[0] = http_ + QStringLiteral("/slow/20000/1000/30;slow.zip;20000;1;Медленный;");
    window->gridTests()->selectRow(0);
    int seen = 0;
    int enabledWhileRunning = 0;
    QTimer probe;
    probe.setInterval(10);
    // The timer can fire only if the download lets events through while trigger() is still on the
    // stack. Samples taken outside a download are ignored, so seen counts only moments when the
    // actions must be off.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!window->IsDownloading())
            return;
        ++seen;
        // Each enabled control adds one, so a single slip at any sample makes the total differ
        // from zero.
        enabledWhileRunning += window->actDownloadTest()->isEnabled() + window->actDownloadGroup()->isEnabled() +
                               window->btnLoadHeadlines()->isEnabled();
        // A second trigger meanwhile starts nothing.
        window->actDownloadGroup()->trigger();
    });
    probe.start();
    window->actDownloadTest()->trigger();
    probe.stop();
    EXPECT_GT(seen, 3) << "the windows ran during the download";
    EXPECT_EQ(enabledWhileRunning, 0);
    EXPECT_FALSE(window->IsDownloading());
    EXPECT_TRUE(window->actDownloadGroup()->isEnabled()) << "enabled again afterwards";
    // The bytes arrive complete but form no archive. One warning also shows that the triggers sent
    // by the probe started no further downloads.
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 1) << "not a zip: the archive module's warning, once";
}

} // namespace
