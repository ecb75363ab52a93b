/*
 * Makes and drops throwaway databases for tests on either engine, and runs a loopback relay that
 * hides a MariaDB server's TLS support. Database work goes through short-lived named connections:
 * a string is parsed, opened, handed to a callback, then closed and unregistered. Creation records
 * the MariaDB name, which the destructor later uses to drop that database through the server's own
 * connection string. The relay's listening thread serves one client at a time, edits the server's
 * first packet and then copies bytes in both directions. An atomic stop flag, checked between
 * short polls, lets the destructor end that thread.
 */
#include "tests/support/TestDatabases.h"

#include "foundation/NVConnectionString.h"
#include "foundation/NVSqlConnection.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace quorvina::testkit {
namespace {

// Qt replaces an existing connection registered under the same name, so each use takes a new
// number; the atomic counter keeps names distinct across threads, starting at quorvina-scratch-1.
QString NextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("quorvina-scratch-%1").arg(++counter);
}

// Rewrites the value of an option already present, matching its name without regard to case:
// "Server=h;database=a" with Database and t_12 gives "Server=h;Database=t_12". An absent option is
// not added, and empty parts are dropped.
QString ReplaceOption(const QString &connection, const QString &name, const QString &value)
{
    QStringList parts = connection.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &p : parts)
        if (p.section(QLatin1Char('='), 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            p = name + QLatin1Char('=') + value;
    return parts.join(QLatin1Char(';'));
}

// Runs work on a connection of its own to the given string; false with the reason.
template <class F> bool WithConnection(const QString &connection, QString *error, F work)
{
    const auto params = ParseConnectionString(connection, error);
    if (!params)
        return false;
    const QString name = NextConnectionName();
    bool ok = false;
    {
        // The handle lives in an inner block because removeDatabase expects no QSqlDatabase copy
        // to remain; Qt warns about a connection still in use otherwise.
        QSqlDatabase db;
        // The callback runs only after a successful open, so it can use db without checking it.
        ok = OpenSqlConnection(*params, name, db, error) && work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

TScratchDatabase::TState TScratchDatabase::Create(TBackend backend, const QString &sqliteFile, const QString &mariaDbPrefix,
                                                  QString *message)
{
    Backend = backend;
    if (backend == TBackend::SQLite) {
        Dialect = TSqlDialect::SQLite;
        // Starts from no file, so tables left by an earlier run cannot clash with the schema; a
        // file that does not exist is no error here.
        QFile::remove(sqliteFile);
        const QString name = NextConnectionName();
        bool ok = false;
        {
            QSqlDatabase db;
            ok = CreateSqliteFile(sqliteFile, name, db, message) && CreateDatabaseSchema(db, Dialect, message);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        ConnectionString = QStringLiteral("Provider=SQLite;Data Source=") + sqliteFile;
        return ok ? TState::Ready : TState::Failed;
    }

    Dialect = TSqlDialect::MariaDB;
    const QString server = qEnvironmentVariable("QUORVINA_TEST_MARIADB");
    if (server.isEmpty()) {
        *message = QStringLiteral("no MariaDB peer (QUORVINA_TEST_MARIADB is not set)");
        return TState::NoPeer;
    }
    // The process id keeps test processes running side by side on one peer apart: prefix "sess" in
    // process 4321 gives sess_4321.
    const QString database = QStringLiteral("%1_%2").arg(mariaDbPrefix).arg(::getpid());
    const bool made = WithConnection(server, message, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // Process ids get reused, so a database left by a killed run may already have this name.
        // The result is ignored because CREATE reports what matters.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
        if (!q.exec(QStringLiteral("CREATE DATABASE `%1`").arg(database))) {
            *message = q.lastError().text();
            return false;
        }
        return true;
    });
    if (!made)
        return TState::Failed;
    // Set once the database exists but before the schema is built, so the destructor also drops it
    // when the schema fails, and drops nothing when creation failed.
    mariaDbName_ = database;
    ConnectionString = ReplaceOption(server, QStringLiteral("Database"), database);
    return WithConnection(ConnectionString, message, [&](QSqlDatabase &db) { return CreateDatabaseSchema(db, Dialect, message); })
               ? TState::Ready
               : TState::Failed;
}

bool TScratchDatabase::Exec(const QString &sql, QString *error)
{
    // Gives the code below a place to write the reason when the caller passed none.
    QString dummy;
    if (!error)
        error = &dummy;
    return WithConnection(ConnectionString, error, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (q.exec(sql))
            return true;
        *error = q.lastError().text();
        return false;
    });
}

TScratchDatabase::~TScratchDatabase()
{
    // The name is empty for SQLite, whose file stays for its owner to remove.
    if (mariaDbName_.isEmpty())
        return;
    QString error;
    WithConnection(qEnvironmentVariable("QUORVINA_TEST_MARIADB"), &error, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(mariaDbName_));
    });
}

QString MariaDbPeerConnection() { return qEnvironmentVariable("QUORVINA_TEST_MARIADB"); }
QString MariaDbPeerCa() { return qEnvironmentVariable("QUORVINA_TEST_MARIADB_CA"); }

// ---------------------------------------------------------------------------------------
// The relay

namespace {

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Collects exactly size bytes, however TCP splits them; a peer that closes early gives false, and
// a size of zero succeeds without reading.
bool ReceiveAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The CLIENT_SSL bit of the capability flags in a server greeting (protocol 10: the
// version byte, the server's version text and its NUL, a 4-byte thread id, 8 bytes of
// scramble, a filler byte, then the lower two capability bytes).
bool ClearTlsCapability(std::vector<char> &greeting)
{
    if (greeting.empty() || greeting[0] != 10)
        return false;
    const auto nul = std::find(greeting.begin() + 1, greeting.end(), '\0');
    // With the version text "8.0" the NUL is at index 4, so the flags start at 4 + 14 = 18 and the
    // byte changed below is 19.
    const size_t flags = size_t(nul - greeting.begin()) + 1 + 4 + 8 + 1;
    if (nul == greeting.end() || flags + 2 > greeting.size())
        return false;
    // The flags are little-endian, so bit 0x0800 is bit 0x08 of the second byte. Changing it in
    // place keeps the packet length, and the header stays valid.
    greeting[flags + 1] = char(greeting[flags + 1] & ~0x08); // 0x0800
    return true;
}

} // namespace

bool TTlsWithholdingRelay::Start(int serverPort, QString *error)
{
    serverPort_ = serverPort;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back into address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the thread reads listener_ and serverPort_ without a lock.
    thread_ = std::thread([this] { Run(); });
    return true;
}

TTlsWithholdingRelay::~TTlsWithholdingRelay()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    // Closed only after the join, so the thread cannot poll or accept on a descriptor that is
    // gone.
    if (listener_ >= 0)
        ::close(listener_);
}

void TTlsWithholdingRelay::Run()
{
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit brings the loop back to stop_ even when no client connects.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        Relay(client);
        ::close(client);
    }
}

// Serves one client until either end closes or the relay stops. It closes the server socket
// itself; Run closes the client's.
void TTlsWithholdingRelay::Relay(int client)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(serverPort_));
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        if (server >= 0)
            ::close(server);
        return;
    }
    // The greeting: a 4-byte header (3-byte length, sequence number) and its payload.
    char header[4];
    std::vector<char> greeting;
    bool ok = ReceiveAll(server, header, 4);
    if (ok) {
        // The length is little-endian: bytes 0x5A, 0x01, 0x00 give 90 + 256 = 346. The unsigned
        // casts keep bytes above 127 from being sign-extended.
        const size_t size = size_t(std::uint8_t(header[0])) | size_t(std::uint8_t(header[1])) << 8 | size_t(std::uint8_t(header[2])) << 16;
        greeting.resize(size);
        ok = ReceiveAll(server, greeting.data(), size);
    }
    if (ok && ClearTlsCapability(greeting))
        ++withheld_;
    ok = ok && SendAll(client, header, 4) && SendAll(client, greeting.data(), greeting.size());
    char buffer[16384];
    while (ok && !stop_) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(ends, 2, 50) <= 0)
            continue;
        for (int i = 0; i < 2 && ok; ++i) {
            // Hang-ups and errors count as readable too, so that recv reports them and ends the
            // loop instead of poll returning at once forever.
            if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(ends[i].fd, buffer, sizeof(buffer), 0);
            // Index 1 - i is the opposite end. A recv of zero or less, or a failed send, ends the
            // relay for both directions.
            ok = n > 0 && SendAll(ends[1 - i].fd, buffer, size_t(n));
        }
    }
    ::close(server);
}

} // namespace quorvina::testkit
