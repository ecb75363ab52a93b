#pragma once
// Scratch databases for the tests that run on both engines: an SQLite file, or a
// database of its own on the MariaDB peer that the test command starts (dropped again
// when the scratch database goes). Each is made with the program's schema.

#include "foundation/NVSchema.h"

#include <QString>

#include <gtest/gtest.h>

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
