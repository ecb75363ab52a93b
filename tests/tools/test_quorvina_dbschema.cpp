// The schema tool's command line: the statements of either kind, and the MariaDB
// password, which never comes from the command line but from QUORVINA_DB_PASSWORD or a
// prompt on the terminal that does not echo it.

#include <gtest/gtest.h>

#include "foundation/NVConnectionString.h"
#include "foundation/NVSchema.h"
#include "foundation/NVSqlConnection.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// The macro must expand to a plain string literal, since QStringLiteral pastes a prefix onto it.
// The value also goes to execl, which searches no PATH, so it has to be a path and not a bare
// command name.
const QString kTool = QStringLiteral(QUORVINA_DBSCHEMA_TOOL);
const QString kPasswordVariable = QStringLiteral("QUORVINA_DB_PASSWORD");

struct TRun {
    // -1 lies outside the 0 to 255 of a normal exit, so a crashed run can't match an expected
    // code.
    int ExitCode = -1;
    QString Out, Err;
};

// Runs the tool without a terminal; password: the variable's value, or unset.
TRun RunTool(const QStringList &arguments, const std::optional<QString> &password = std::nullopt)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a password set in the tester's own shell can't reach the tool. An
    // empty password is still inserted below: set but empty is a different case from unset.
    environment.remove(kPasswordVariable);
    if (password)
        environment.insert(kPasswordVariable, *password);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(kTool, arguments);
    // EXPECT, not ASSERT: the fatal macros return without a value, which a function returning TRun
    // can't do.
    EXPECT_TRUE(process.waitForFinished(60000)) << "the tool did not end";
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// An empty database of its own on the MariaDB peer, dropped at the end.
class EmptyPeerDatabase : public ::testing::Test {
protected:
    // Keeps the database of the given connection string, not the test's own, so OnPeer can connect
    // before that one is created and while it is dropped.
    TConnectionParams peer;
    QString name;

    void SetUp() override
    {
        const QString connection = MariaDbPeerConnection();
        if (connection.isEmpty()) {
            // In CI a missing peer fails the test, so these tests can't drop out of a run there
            // unnoticed; elsewhere they are skipped.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "MariaDB peer not running (QUORVINA_TEST_MARIADB)";
            GTEST_SKIP() << "no MariaDB peer (start tests/peers/mariadb.sh)";
        }
        QString error;
        const auto params = ParseConnectionString(connection, &error);
        ASSERT_TRUE(params.has_value()) << error.toStdString();
        peer = *params;
        // The process id keeps test processes running side by side on one host apart: process 4711
        // uses quorvina_tool_4711.
        name = QStringLiteral("quorvina_tool_%1").arg(QCoreApplication::applicationPid());
        ASSERT_TRUE(OnPeer(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name)));
        ASSERT_TRUE(OnPeer(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(name)));
    }

    void TearDown() override
    {
        // TearDown also runs after a skip or a failure in SetUp; an empty name means that nothing
        // was created.
        if (!name.isEmpty())
            OnPeer(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    }

    // Opens a connection for each call and closes it again. count receives the first column of the
    // first row and is left alone when the statement fails or gives no row.
    bool OnPeer(const QString &sql, int *count = nullptr)
    {
        bool ok = false;
        {
            // The inner block ends the life of db and the query before removeDatabase, which warns
            // of a connection still in use if a copy is left.
            QSqlDatabase db;
            QString error;
            if (OpenSqlConnection(peer, QStringLiteral("tool-peer"), db, &error)) {
                QSqlQuery q(db);
                ok = q.exec(sql);
                if (ok && count && q.next())
                    *count = q.value(0).toInt();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tool-peer"));
        return ok;
    }

    int TablesMade()
    {
        // Stays -1 if the query fails, which equals neither the 0 nor the schema size the tests
        // compare with.
        int count = -1;
        EXPECT_TRUE(OnPeer(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '%1'").arg(name), &count));
        return count;
    }

    // The peer's connection string to the empty database, without its password.
    QString WithoutPassword() const
    {
        return QStringLiteral("Provider=MariaDB;Server=%1;Port=%2;Database=%3;User ID=%4").arg(peer.Server).arg(peer.Port).arg(name, peer.User);
    }
};

} // namespace

TEST(SchemaTool, PrintsTheStatementsOfEitherKind)
{
    for (const QString &kind : {QStringLiteral("sqlite"), QStringLiteral("mariadb")}) {
        SCOPED_TRACE(kind.toStdString());
        const TRun run = RunTool({QStringLiteral("sql"), kind});
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out.count(QStringLiteral("CREATE TABLE")), int(DatabaseSchema().size()));
    }
    // The tests expect 2 where the arguments themselves are refused, and 1 where the password or
    // the login fails.
    EXPECT_EQ(RunTool({QStringLiteral("sql"), QStringLiteral("oracle")}).ExitCode, 2);
}

TEST(SchemaTool, PasswordOnTheCommandLineIsRefused)
{
    // The server is never asked: nothing listens on port 1.
    for (const QString &option : {QStringLiteral("Password=secret"), QStringLiteral("Pwd=secret"), QStringLiteral("password=\"a;b\""),
                                  QStringLiteral("Password=")}) {
        SCOPED_TRACE(option.toStdString());
        // The variable is set as well, so the refusal can't come from a missing password.
        const TRun run = RunTool({QStringLiteral("create"),
                                  QStringLiteral("Provider=MariaDB;Server=127.0.0.1;Port=1;Database=q;User ID=u;") + option},
                                 QStringLiteral("from the environment"));
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("пароль в командной строке не указывается")));
        EXPECT_TRUE(run.Err.contains(kPasswordVariable)) << "says how to give it";
        EXPECT_FALSE(run.Err.contains(QStringLiteral("Не удалось подключиться"))) << run.Err.toStdString();
    }
}

TEST(SchemaTool, WithoutTheVariableAndATerminalThereIsNoPassword)
{
    const TRun run = RunTool({QStringLiteral("create"), QStringLiteral("Provider=MariaDB;Server=127.0.0.1;Port=1;Database=q;User ID=u")});
    EXPECT_EQ(run.ExitCode, 1);
    // Compared whole, with the line end, so any further output on standard error fails the test
    // too.
    EXPECT_EQ(run.Err, QStringLiteral("quorvina-dbschema: нет терминала, чтобы запросить пароль: задайте его переменной окружения "
                                      "QUORVINA_DB_PASSWORD (пустое значение — вход без пароля).\n"));
}

TEST_F(EmptyPeerDatabase, PasswordFromTheEnvironment)
{
    // The added x makes the password differ from the real one whatever that is, even if it is
    // empty.
    const TRun wrong = RunTool({QStringLiteral("create"), WithoutPassword()}, peer.Password + QStringLiteral("x"));
    EXPECT_EQ(wrong.ExitCode, 1);
    EXPECT_TRUE(wrong.Err.contains(QStringLiteral("Не удалось подключиться"))) << wrong.Err.toStdString();
    // Shows that the tables counted after the second run were made by that run.
    EXPECT_EQ(TablesMade(), 0);

    const TRun run = RunTool({QStringLiteral("create"), WithoutPassword()}, peer.Password);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(TablesMade(), int(DatabaseSchema().size()));
    EXPECT_FALSE((run.Out + run.Err).contains(peer.Password));
}

TEST_F(EmptyPeerDatabase, PasswordTypedAtAPromptIsNotEchoed)
{
    int terminal = -1;
    // Both byte arrays are built before the fork, so the child has only to call execl and
    // allocates nothing.
    const QByteArray tool = kTool.toLocal8Bit();
    const QByteArray connection = WithoutPassword().toUtf8();
    qunsetenv("QUORVINA_DB_PASSWORD"); // the child inherits the environment
    // The child gets the new terminal as its controlling terminal and standard streams; prompt,
    // output and any echo all arrive at this one descriptor.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    // execl returns only on failure. _exit then ends the copy of the test process without running
    // its exit handlers, and 127 shows up in the status check below.
    if (child == 0) {
        ::execl(tool.constData(), tool.constData(), "create", connection.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }

    // Everything the terminal shows, until the tool ends; the password is typed once the
    // prompt is there.
    QByteArray shown;
    bool typed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{terminal, POLLIN, 0};
        // Waits 100 ms at most, so the deadline is checked even while the tool is silent.
        if (::poll(&p, 1, 100) > 0) {
            char buffer[512];
            const ssize_t n = ::read(terminal, buffer, sizeof(buffer));
            // On Linux, reading the master side fails with EIO once the other side is closed, so
            // an error counts as the end just as 0 does.
            if (n <= 0)
                break; // the tool has ended and closed the terminal
            shown.append(buffer, n);
        }
        // Searches all the text so far, because the prompt may arrive split over several reads.
        if (!typed && QString::fromUtf8(shown).contains(QStringLiteral("Пароль пользователя %1").arg(peer.User))) {
            const QByteArray line = peer.Password.toUtf8() + '\n';
            ASSERT_EQ(::write(terminal, line.constData(), size_t(line.size())), line.size());
            typed = true;
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(terminal);
    EXPECT_TRUE(typed) << "no prompt: " << shown.toStdString();
    // Fatal, because WEXITSTATUS means something only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown.toStdString();
    EXPECT_FALSE(shown.contains(peer.Password.toUtf8())) << "the password was echoed";
    EXPECT_EQ(TablesMade(), int(DatabaseSchema().size()));
}
