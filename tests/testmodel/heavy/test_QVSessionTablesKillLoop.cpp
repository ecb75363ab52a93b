// A writer of the session tables killed at random instants of a run of saves, on an
// SQLite file: the tables always hold the session of the last save that returned or of
// the one after it, whole. A heavy trial (a child process per instant): label "heavy".

#include <gtest/gtest.h>

#include "foundation/UdmDB.h"
#include "testmodel/QVSessions.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"
#include "tests/testmodel/SessionTablesSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <random>
#include <thread>

using namespace quorvina;
using namespace quorvina::testkit;

TEST(SessionTablesLoopWriter, Saves) { RunSessionWriter(); }

TEST(SessionTablesKillLoop, WriterKilledAtRandomInstantsLeavesTheOldOrTheNewRows)
{
    QTemporaryDir dir;
    TUiHooksRecorder hooks;
    TScratchDatabase db;
    const QString file = dir.filePath(QStringLiteral("sessions.sqlite"));
    QUORVINA_CREATE_SCRATCH_DATABASE(db, TBackend::SQLite, file, QString());
    ASSERT_TRUE(ConnectTo(db.ConnectionString)) << dmDB.DBConnection->LastError.toStdString();
    std::map<char, std::unique_ptr<TSessionAccount>> versions;
    for (char v : {'A', 'B', 'C'}) {
        versions[v] = std::make_unique<TSessionAccount>();
        FillVersion(*versions[v], v);
    }
    {
        TNVDataSet *ds = OpenSessions();
        ASSERT_TRUE(ds);
        ds->Append();
        ASSERT_TRUE(versions['A']->SaveToDataBase(ds));
    }

    std::mt19937 random(std::random_device{}());
    int interrupted = 0; // kills that left a transaction to roll back
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Each round begins from version A.
        TNVDataSet *ds = OpenSessions();
        ASSERT_TRUE(ds && ds->MoveTo(0));
        ds->Edit();
        ASSERT_TRUE(versions['A']->SaveToDataBase(ds));

        auto child = StartSessionWriter(QStringLiteral("loop"), db.ConnectionString, QStringLiteral("SessionTablesLoopWriter.Saves"));
        ASSERT_TRUE(child->waitForStarted(30000));
        QByteArray output;
        while (SavedCount(output) < 1 && child->waitForReadyRead(60000))
            output += child->readAllStandardOutput();
        ASSERT_GE(SavedCount(output), 1) << child->readAllStandardError().toStdString();
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
        child->kill();
        ASSERT_TRUE(child->waitForFinished(30000));
        output += child->readAllStandardOutput();
        ASSERT_EQ(child->exitStatus(), QProcess::CrashExit) << child->readAllStandardError().toStdString();
        const int saved = SavedCount(output);
        if (QFileInfo(file + QStringLiteral("-journal")).size() > 0)
            ++interrupted;

        // The last save that returned, or the one it was busy with.
        const char old = LoopVersion(saved), next = LoopVersion(saved + 1);
        const auto loaded = LoadRow(0);
        const TSessionAccount &expected = loaded->SID == versions[next]->SID ? *versions[next] : *versions[old];
        EXPECT_TRUE(loaded->SID == versions[old]->SID || loaded->SID == versions[next]->SID)
            << "after " << saved << " saves the row holds " << loaded->SID.toStdString();
        EXPECT_EQ(KeptDifference(expected, *loaded), QString());
        EXPECT_EQ(TableShape(), ShapeOf(expected));
    }
    std::printf("kills inside a transaction: %d of 10\n", interrupted);
    FreeDataObjects();
}
