// HTTP downloads and the internet check against the HTTP peer (tests/peers/http_peer.py):
// what counts as a complete download, what the progress hooks see, cancel, time-outs, and
// that the local file holds its old content after every failure.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UdmInet.h"
#include "tests/support/NetworkPeers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// A port on 127.0.0.1 where nothing listens.
int UniqueSeed()
{
    // The counter moves on with each call and the process id shifts the start: with pid 1000 the
    // first call gives 13001 % 200 + 1 = 2 and the next gives 3. The result lies in 1..200 and
    // repeats after 200 calls. Tests put it into the query to find their own request in the peer's
    // log.
    static int counter = 0;
    return int((::getpid() * 13 + ++counter) % 200) + 1;
}

// Each test gets a fresh temporary folder with one file that already has content, and a recorder
// for the UI hooks. Since hooks is declared before inet, it exists before the downloader and
// outlives it.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        QUORVINA_REQUIRE_PEER_VARIABLES("QUORVINA_TEST_HTTP");
        base = qEnvironmentVariable("QUORVINA_TEST_HTTP");
        // AppSettings is shared by the whole process and the internet check takes its URL from
        // there, so this copy is put back in TearDown; otherwise one test's URL would reach the
        // next.
        saved = AppSettings;
        inet.ConnectTimeoutMs = 20000; // roomy: the peer shares the machine with the whole suite
        inet.StallTimeoutMs = 20000;
        file = dir.filePath(QStringLiteral("download.bin"));
        WriteFileBytes(file, old);
    }
    void TearDown() override { AppSettings = saved; }

    QString Url(const QString &path) const { return base + path; }
    // Hidden files are listed too, so a leftover temporary with a leading dot is noticed. The
    // comparison is with the complete list, so it also fails when download.bin itself is gone.
    bool FolderHoldsOnlyTheFile() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("download.bin")};
    }

    TAppSettings saved;
    QString base;
    QTemporaryDir dir;
    QString file;
    const QByteArray old = "the old content of the file";
    TUiHooksRecorder hooks;
    TdmInet inet;
};

TEST_F(HttpTest, ProgressWithCaptionAndMaximum)
{
    ASSERT_TRUE(inet.DownloadFile(Url(QStringLiteral("/bytes/50000")), file, true, QStringLiteral("Загрузка каталога"), 77));
    EXPECT_TRUE(inet.DownloadCompleted);
    EXPECT_FALSE(inet.DownloadCancelled);
    EXPECT_EQ(ReadFileBytes(file), PeerPattern(50000));
    ASSERT_FALSE(hooks.Events.empty());
    EXPECT_EQ(hooks.Events.front().Kind, QStringLiteral("progress-begin"));
    EXPECT_EQ(hooks.Events.front().Caption, QStringLiteral("Загрузка каталога"));
    EXPECT_EQ(hooks.Events.front().Value, 77);
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-begin")), 1);
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-end")), 1);
    EXPECT_TRUE(FolderHoldsOnlyTheFile());
}

// An empty caption switches to a built-in text with the local path, and the caller's maximum is
// dropped with it: 55 goes in, but progress-begin carries 0.
TEST_F(HttpTest, ProgressWithoutCaptionNamesTheFile)
{
    std::vector<std::pair<qint64, qint64>> reports;
    inet.OnDownloadProgress = [&](qint64 position, qint64 total) { reports.emplace_back(position, total); };
    ASSERT_TRUE(inet.DownloadFile(Url(QStringLiteral("/bytes/3000")), file, true, QString(), 55));
    EXPECT_EQ(hooks.Events.front().Caption, QStringLiteral("Загружается файл %1...").arg(file));
    EXPECT_EQ(hooks.Events.front().Value, 0);
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-end")), 1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (std::pair<qint64, qint64>(3000, 3000)));
    EXPECT_GE(hooks.Count(QStringLiteral("messages")), 1); // each report lets messages run
}

TEST_F(HttpTest, WithoutProgressTheStatusBarIsLeftAlone)
{
    ASSERT_TRUE(inet.DownloadFile(Url(QStringLiteral("/bytes/3000")), file, false, QStringLiteral("x"), 1));
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-begin")), 0);
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-end")), 0);
}

// Complete only on a 2xx answer with at least one byte and all the announced bytes.
struct TOutcomeCase {
    // Shown in failure messages and used as the suffix of the test name, so it must be unique and
    // consist of letters, digits or underscores.
    const char *Label;
    const char *Path;
    bool Complete;
    qint64 Size; // of the new content when complete
};

void PrintTo(const TOutcomeCase &c, std::ostream *os) { *os << c.Label; }

class HttpOutcome : public HttpTest, public ::testing::WithParamInterface<TOutcomeCase> {};

// Each row runs as a test of its own with a fresh fixture. A failing row must leave the old
// content even when part of the body arrived: after /stall/100000/2000 the file is still compared
// with old.
TEST_P(HttpOutcome, CompleteOrTheOldFileStays)
{
    const TOutcomeCase &c = GetParam();
    // A short stall limit for the cases that stall; the others keep the roomy one, so a
    // busy machine cannot turn a slow answer into a stall.
    if (QByteArray(c.Path).startsWith("/stall"))
        inet.StallTimeoutMs = 800;
    QElapsedTimer clock;
    clock.start();
    const bool result = inet.DownloadFile(Url(QString::fromLatin1(c.Path)), file, true, QStringLiteral("c"), 0);
    // The bound lies between the two stall limits, 800 ms for the /stall paths and 20000 ms for
    // the rest. A row that ends only through the long limit therefore fails here.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(result, c.Complete);
    EXPECT_EQ(inet.DownloadCompleted, c.Complete);
    EXPECT_EQ(ReadFileBytes(file), c.Complete ? PeerPattern(c.Size) : old);
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-end")), 1);
    EXPECT_TRUE(FolderHoldsOnlyTheFile()) << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HttpOutcome,
    ::testing::Values(TOutcomeCase{"Announced", "/bytes/70000", true, 70000},
                      TOutcomeCase{"Chunked", "/chunked/25000", true, 25000},
                      TOutcomeCase{"Redirected", "/redirect/3/bytes/4000", true, 4000},
                      TOutcomeCase{"RedirectedChunked", "/redirect/1/chunked/1500", true, 1500},
                      TOutcomeCase{"NotFoundOfAnnouncedLength", "/status/404/2000", false, 0},
                      TOutcomeCase{"ServerError", "/status/500/10", false, 0},
                      TOutcomeCase{"EmptyOk", "/empty", false, 0},
                      TOutcomeCase{"ShortOfTheAnnouncedLength", "/short/10000/4000", false, 0},
                      TOutcomeCase{"StallMidBody", "/stall/100000/2000", false, 0},
                      TOutcomeCase{"StallBeforeHeaders", "/stall-headers", false, 0}),
    [](const ::testing::TestParamInfo<TOutcomeCase> &info) { return std::string(info.param.Label); });

// An empty body still gives a report, and its total is zero, so a handler that computes a
// percentage must guard the division. The download counts as failed and the old file stays.
TEST_F(HttpTest, PositionZeroOfZeroEndsTheProgressUncompleted)
{
    std::vector<std::pair<qint64, qint64>> reports;
    inet.OnDownloadProgress = [&](qint64 position, qint64 total) { reports.emplace_back(position, total); };
    EXPECT_FALSE(inet.DownloadFile(Url(QStringLiteral("/empty")), file, true, QStringLiteral("пусто"), 0));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), (std::pair<qint64, qint64>(0, 0)));
    EXPECT_FALSE(inet.DownloadCompleted);
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-end")), 1);
    EXPECT_EQ(ReadFileBytes(file), old);
}

TEST_F(HttpTest, UnreachableServerAndForeignSchemesFail)
{
    for (const QString &url : {QStringLiteral("http://127.0.0.1:%1/bytes/10").arg(ClosedPort()),
                               QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://127.0.0.1/x"),
                               QStringLiteral("not a url")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(inet.DownloadFile(url, file, true, QStringLiteral("x"), 0));
        EXPECT_FALSE(inet.DownloadCompleted);
        EXPECT_EQ(ReadFileBytes(file), old);
    }
    // Whether such a URL gets as far as opening the progress is left open; only the balance is
    // required.
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-begin")), hooks.Count(QStringLiteral("progress-end")));
}

TEST_F(HttpTest, CancelStopsTheDownloadAndKeepsTheOldFile)
{
    int reports = 0;
    inet.OnDownloadProgress = [&](qint64 position, qint64) {
        // Reports at position 0 are not counted, because && stops before the increment. The cancel
        // thus goes out once, from inside the running download, at the first report with data.
        if (position > 0 && ++reports == 1)
            inet.CancelDownload();
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(inet.DownloadFile(Url(QStringLiteral("/slow/400000/4000/20")), file, true, QStringLiteral("x"), 0));
    // 400000 bytes in pieces of 4000 make 100 pieces, at 20 ms each 2 seconds; finishing below
    // 1500 ms shows that the rest was not awaited.
    EXPECT_LT(clock.elapsed(), 1500); // the whole transfer would take two seconds
    EXPECT_TRUE(inet.DownloadCancelled);
    EXPECT_FALSE(inet.DownloadCompleted);
    EXPECT_EQ(ReadFileBytes(file), old);
    EXPECT_TRUE(FolderHoldsOnlyTheFile());
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-end")), 1);
}

// The second call comes from the progress handler of the first, so the downloader is entered again
// on the same thread while its first call has not yet returned.
TEST_F(HttpTest, ASecondDownloadWhileOneRunsGivesFalseAtOnce)
{
    const QString other = dir.filePath(QStringLiteral("other.bin"));
    int nested = 0;
    inet.OnDownloadProgress = [&](qint64, qint64) {
        if (nested++ == 0) {
            EXPECT_TRUE(inet.DownloadRunning());
            EXPECT_FALSE(inet.DownloadFile(Url(QStringLiteral("/bytes/10")), other, true, QStringLiteral("y"), 0));
        }
    };
    EXPECT_TRUE(inet.DownloadFile(Url(QStringLiteral("/slow/20000/5000/10")), file, false, QString(), 0));
    EXPECT_GE(nested, 1);
    EXPECT_TRUE(inet.DownloadCompleted); // the running one was not disturbed
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(inet.DownloadRunning());
    // The refused call asked for progress and the running one did not, so a count of 0 shows that
    // the refusal came before any progress was opened.
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-begin")), 0);
}

TEST_F(HttpTest, UserAgentIsTheDownloadersAndCanBeChanged)
{
    // The seed does two jobs: it changes the pattern the peer returns and marks the request line
    // in the log, which may hold requests of other tests.
    const int seed = UniqueSeed();
    EXPECT_EQ(inet.UserAgent(), QStringLiteral("Quorvina"));
    inet.SetUserAgent(QStringLiteral("QuorvinaDirect"));
    ASSERT_TRUE(inet.DownloadFile(Url(QStringLiteral("/bytes/17?seed=%1").arg(seed)), file, false, QString(), 0));
    EXPECT_EQ(ReadFileBytes(file), PeerPattern(17, seed));
    const QString log = QString::fromUtf8(ReadFileBytes(qEnvironmentVariable("QUORVINA_TEST_HTTP_LOG")));
    // The space after the agent name closes the match, so a longer name such as QuorvinaDirect2
    // would not pass. On failure the last 400 characters of the log are printed.
    EXPECT_TRUE(log.contains(QStringLiteral("GET /bytes/17?seed=%1 ua=QuorvinaDirect ").arg(seed))) << log.right(400).toStdString();
}

// The internet check: no URL means no check; otherwise a non-empty 2xx answer is needed.
TEST_F(HttpTest, InternetCheckUpDownEmptyAndNoUrl)
{
    struct TCase {
        QString Url;
        bool Result;
    };
    const TCase cases[] = {
        {Url(QStringLiteral("/check.txt")), true},
        {QStringLiteral("http://127.0.0.1:%1/check.txt").arg(ClosedPort()), false},
        {Url(QStringLiteral("/empty")), false},
        {Url(QStringLiteral("/status/404/30")), false},
        {Url(QStringLiteral("/stall-headers")), false},
    };
    const int roomy = inet.StallTimeoutMs;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        // A short stall limit only where the peer stalls.
        inet.StallTimeoutMs = c.Url.endsWith(QStringLiteral("/stall-headers")) ? 800 : roomy;
        AppSettings.InternetCheckURL = c.Url;
        hooks.Events.clear();
        EXPECT_EQ(inet.CheckInternetConnection(true), c.Result);
        // The order matters as well as the number: the cursor change encloses the progress. The
        // size is asserted first because the lines below index up to 3.
        ASSERT_EQ(hooks.Events.size(), 4u);
        EXPECT_EQ(hooks.Events[0].Kind, QStringLiteral("cursor+"));
        EXPECT_EQ(hooks.Events[1].Kind, QStringLiteral("progress-begin"));
        EXPECT_EQ(hooks.Events[1].Caption, QStringLiteral("Проверка соединения с Интернет..."));
        EXPECT_EQ(hooks.Events[1].Value, 0);
        EXPECT_EQ(hooks.Events[2].Kind, QStringLiteral("progress-end"));
        EXPECT_EQ(hooks.Events[3].Kind, QStringLiteral("cursor-"));

        hooks.Events.clear();
        EXPECT_EQ(inet.CheckInternetConnection(false), c.Result);
        EXPECT_TRUE(hooks.Events.empty());
    }

    const int seed = UniqueSeed();
    AppSettings.InternetCheckURL.clear();
    hooks.Events.clear();
    // An empty URL answers true even with the flag set, and shows nothing, so a missing setting
    // counts as being online.
    EXPECT_TRUE(inet.CheckInternetConnection(true));
    EXPECT_TRUE(hooks.Events.empty());

    // The check speaks as its own client.
    AppSettings.InternetCheckURL = Url(QStringLiteral("/check.txt?seed=%1").arg(seed));
    // The log must show the check's own agent and Accept header, not the agent name used for
    // downloads.
    EXPECT_TRUE(inet.CheckInternetConnection(false));
    const QString log = QString::fromUtf8(ReadFileBytes(qEnvironmentVariable("QUORVINA_TEST_HTTP_LOG")));
    EXPECT_TRUE(log.contains(QStringLiteral("GET /check.txt?seed=%1 ua=Mozilla/3.0 (compatible; Indy Library) accept=text/html, */* ")
                                 .arg(seed)));
}

} // namespace
