#pragma once
// Scratch databases for the tests that run on both engines: an SQLite file, or a
// database of its own on the MariaDB peer that the test command starts (dropped again
// when the scratch database goes). Each is made with the program's schema.

#include "foundation/NVSchema.h"

#include <QString>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace quorvina::testkit {

enum class TBackend { SQLite, MariaDB };

inline const char *BackendName(TBackend backend) { return backend == TBackend::SQLite ? "SQLite" : "MariaDB"; }

class TScratchDatabase {
public:
    enum class TState { Ready, NoPeer, Failed };

    TScratchDatabase() = default;
    ~TScratchDatabase();
    TScratchDatabase(const TScratchDatabase &) = delete;
    TScratchDatabase &operator=(const TScratchDatabase &) = delete;

    // SQLite: the file (made anew); MariaDB: a database named after the prefix and the
    // process on the peer of $QUORVINA_TEST_MARIADB. NoPeer when that is not set.
    TState Create(TBackend backend, const QString &sqliteFile, const QString &mariaDbPrefix, QString *message);

    // Runs a statement on a connection of its own; false with the database's reason.
    bool Exec(const QString &sql, QString *error = nullptr);

    TBackend Backend = TBackend::SQLite;
    TSqlDialect Dialect = TSqlDialect::SQLite;
    QString ConnectionString;

private:
    QString mariaDbName_;
};

// The connection string of the MariaDB peer ($QUORVINA_TEST_MARIADB) and the CA file
// its TLS certificate verifies with ($QUORVINA_TEST_MARIADB_CA); empty when not set.
QString MariaDbPeerConnection();
QString MariaDbPeerCa();

// A server that does not offer TLS, made from the peer: a loopback relay that forwards
// every byte both ways, but clears the TLS capability in the server's greeting, so a
// client sees a server without TLS. One connection at a time.
class TTlsWithholdingRelay {
public:
    TTlsWithholdingRelay() = default;
    ~TTlsWithholdingRelay();
    TTlsWithholdingRelay(const TTlsWithholdingRelay &) = delete;
    TTlsWithholdingRelay &operator=(const TTlsWithholdingRelay &) = delete;

    // Listens on 127.0.0.1 at a free port for connections to 127.0.0.1:serverPort.
    bool Start(int serverPort, QString *error);
    int Port() const { return port_; }
    // Greetings relayed with the TLS capability taken out.
    int Withheld() const { return withheld_; }

private:
    void Run();
    void Relay(int client);

    int listener_ = -1;
    int port_ = 0;
    int serverPort_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> withheld_{0};
    std::thread thread_;
};

// In a fixture's SetUp: makes the scratch database, skips the test when there is no
// MariaDB peer (fails under CI=true, where the peer must run), fails on any other error.
#define QUORVINA_CREATE_SCRATCH_DATABASE(db, backend, sqliteFile, prefix)                                     \
    do {                                                                                                       \
        QString scratchMessage;                                                                                \
        switch ((db).Create((backend), (sqliteFile), (prefix), &scratchMessage)) {                             \
        case ::quorvina::testkit::TScratchDatabase::TState::Ready:                                             \
            break;                                                                                             \
        case ::quorvina::testkit::TScratchDatabase::TState::NoPeer:                                            \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                           \
                FAIL() << "MariaDB peer not running: " << scratchMessage.toStdString();                       \
            GTEST_SKIP() << scratchMessage.toStdString();                                                      \
        case ::quorvina::testkit::TScratchDatabase::TState::Failed:                                            \
            FAIL() << scratchMessage.toStdString();                                                            \
        }                                                                                                      \
    } while (false)

} // namespace quorvina::testkit
