/*
 * Builds session records in memory from nothing but the session and answer indexes, so each run
 * works on identical data, and copies such a collection into a new database file. The two steps
 * are independent: the filler only appends to the caller's collection, and the writer takes
 * whatever collection it is given and numbers the rows itself. In the writer a single success flag
 * carries through schema, rows, indexes and commit, so the first failure skips the remaining SQL
 * while the clean-up still runs.
 */
#pragma once
// The stored sessions of a busy testing room, for the benchmarks that read or write them:
// 100,000 finished sessions of 20 answers each (one test, 500 persons), as records of the
// local mode's sessions file and as rows of the session tables of the project's schema
// (Sessions, UserAnswers, UserMultiAnswers), written through SQLite's C API.

#include "foundation/NVSchema.h"
#include "testmodel/QVSessions.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>

namespace quorvina::bench {

// At the default count this makes 100,000 x 20 = 2,000,000 answers, each with one answer pair.
inline constexpr int kRoomSessions = 100000;
inline constexpr int kRoomAnswers = 20;

// The index is padded with zeros to eight digits, which keeps the length constant: i = 42 gives
// 0-240300000042-A1B2C3D4E5F6.
inline QString RoomSID(int i) { return QStringLiteral("0-2403%1-A1B2C3D4E5F6").arg(i, 8, 10, QLatin1Char('0')); }
inline const QString kRoomTID = QStringLiteral("1-240101090000-A1B2C3D4E5F6");
// Persons repeat every 500 sessions: i = 1234 gives number 234, the same person as i = 234 and i =
// 734.
inline QString RoomPID(int i) { return QStringLiteral("0-2301%1-A1B2C3D4E5F6").arg(i % 500, 8, 10, QLatin1Char('0')); }
inline QString RoomAnswerText(int a) { return QStringLiteral("ответ %1;вариант").arg(a); }

// Appends `count` finished sessions of kRoomAnswers answers each.
inline void FillRoomSessions(TNVCollection<TSessionAccount> &sessions, int count = kRoomSessions)
{
    QStringList order;
    for (int a = 0; a < kRoomAnswers; ++a)
        order.append(QString::number(a));
    // Holds "0;1;...;19", built once before the loop because the text is the same for every
    // session.
    const QString used = order.join(QLatin1Char(';'));
    // Numbering starts at 0 on every call, so filling one collection twice repeats the SIDs.
    for (int i = 0; i < count; ++i) {
        TSessionAccount *s = sessions.Add();
        s->SID = RoomSID(i);
        // Start values rise by 0.001 per session, so i = 2500 gives 45002.5 and the collection is
        // in order of start.
        s->SessionStarted = TDateTime(45000.0 + i / 1000.0);
        s->SessionDuration = 900 + i % 600;
        s->TID = kRoomTID;
        s->TestCRC = QStringLiteral("1-4;1-4;1-4;1-4;1-4;1-4;1-4;1-4;1-4;1-4");
        s->PID = RoomPID(i);
        s->Result->IsResultDetermined = true;
        // Runs from 0 to 20, so the points never exceed the maximum of 20 set below.
        s->Result->IntermediatePoint = i % 21;
        s->Result->MaxPossiblePoint = 20;
        s->Result->ResultEstimation = 4;
        s->Result->ResultFormulation = QStringLiteral("Хорошо");
        s->RealUsedQuestions = used;
        s->SessionCompleteness = 100;
        s->ComputerName = QStringLiteral("КЛАСС-3-ПК12");
        s->ComputerUser = QStringLiteral("student");
        s->ComputerIP = QStringLiteral("192.168.1.12");
        for (int a = 0; a < kRoomAnswers; ++a) {
            TUserAnswer *u = s->UserAnswers->Add();
            u->IsChoosen = true;
            u->TimeLimit = -1;
            // Alternates between 2 and 3 by the parity of i + a: session 0 begins with 2, session
            // 1 with 3, and each session holds ten answers of either state.
            u->State = std::uint8_t(2 + (i + a) % 2);
            u->AnswerTime = 12.5 + a;
            u->TimeLeft = -1;
            u->QuestionType = std::uint8_t(a % 8);
            u->AnswerID = a % 4;
            TDuplexInteger *pair = u->AnswerPairs->Add();
            pair->Value1 = a % 4;
            pair->Value2 = 1;
            u->AnswerText = RoomAnswerText(a);
        }
    }
}

inline bool ExecSqlite(sqlite3 *db, const char *sql)
{
    // SQLite allocates the message, so it has to be released with sqlite3_free, which accepts
    // null.
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

inline void BindSqliteText(sqlite3_stmt *st, int at, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy during the call; without it the statement
    // would point into utf8, which is destroyed on return. The length is in bytes, not characters,
    // and the two differ for Cyrillic text.
    sqlite3_bind_text(st, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// A new SQLite file of the whole schema holding the sessions as rows of the session
// tables, SessionID i + 1 for the i-th; the indexes are built after the rows, which is
// quicker than keeping them up to date row by row.
inline bool WriteRoomSqlite(const QString &file, const TNVCollection<TSessionAccount> &sessions)
{
    // The tables are created from scratch, so a file left by an earlier run would make CREATE
    // TABLE fail.
    QFile::remove(file);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = ExecSqlite(db, "PRAGMA journal_mode=OFF") && ExecSqlite(db, "PRAGMA synchronous=OFF") && ExecSqlite(db, "BEGIN");
    QStringList indexes;
    for (const QString &statement : CreateSchemaStatements(TSqlDialect::SQLite)) {
        // Whatever does not begin with exactly this text is kept for after the rows, in its
        // original order.
        if (statement.startsWith(QLatin1String("CREATE TABLE")))
            ok = ok && ExecSqlite(db, statement.toUtf8().constData());
        else
            indexes.append(statement);
    }
    // Null at first so that the finalize calls below are harmless when a failure keeps a statement
    // from being prepared.
    sqlite3_stmt *session = nullptr, *answer = nullptr, *pair = nullptr;
    ok = ok
      && sqlite3_prepare_v2(db,
                            "INSERT INTO Sessions (SessionID, SID, SessionState, SessionStarted, SessionDuration, TID, TestCRC,"
                            " PID, IsResultDetermined, IntermediatePoint, MaxPossiblePoint, ResultEstimation,"
                            " ResultFormulation, UserAnswerCount, RealUsedQuestions, Demo, CertRes, SessionCompleteness,"
                            " ComputerName, ComputerUser, ComputerIP) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                            -1, &session, nullptr) == SQLITE_OK
      && sqlite3_prepare_v2(db,
                            "INSERT INTO UserAnswers (UserAnswerID, SessionID, State, IsChoosen, AnswerTime, QuestionType,"
                            " QuestionID, AnswerID, FreeAnswer, IsRefused, ExpertPoints, Demo)"
                            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                            -1, &answer, nullptr) == SQLITE_OK
      && sqlite3_prepare_v2(db, "INSERT INTO UserMultiAnswers (UserAnswerID, Value1, Value2, Demo) VALUES (?,?,?,?)", -1,
                            &pair, nullptr) == SQLITE_OK;
    // Runs on across sessions instead of restarting, as it links UserMultiAnswers to UserAnswers.
    // With 20 answers each, session i = 2 and answer a = 5 get 46.
    int answerId = 0;
    for (int i = 0; ok && i < sessions.Count(); ++i) {
        const TSessionAccount *s = sessions.Items(i);
        // A statement that has been stepped must be reset before it takes new values. Reset keeps
        // the old bindings, so every parameter has to be bound again for each row.
        sqlite3_reset(session);
        // Parameters count from 1, and the order of the binds below must match the column list of
        // the INSERT; a new column needs its name, its placeholder and its bind in the same
        // position.
        int c = 1;
        sqlite3_bind_int(session, c++, i + 1);
        BindSqliteText(session, c++, s->SID);
        sqlite3_bind_int(session, c++, s->SessionState);
        sqlite3_bind_double(session, c++, s->SessionStarted.Value);
        sqlite3_bind_int(session, c++, s->SessionDuration);
        BindSqliteText(session, c++, s->TID);
        BindSqliteText(session, c++, s->TestCRC);
        BindSqliteText(session, c++, s->PID);
        sqlite3_bind_int(session, c++, s->Result->IsResultDetermined);
        sqlite3_bind_double(session, c++, s->Result->IntermediatePoint);
        sqlite3_bind_double(session, c++, s->Result->MaxPossiblePoint);
        sqlite3_bind_double(session, c++, s->Result->ResultEstimation);
        BindSqliteText(session, c++, s->Result->ResultFormulation);
        sqlite3_bind_int(session, c++, s->UserAnswers->Count());
        BindSqliteText(session, c++, s->RealUsedQuestions);
        sqlite3_bind_int(session, c++, s->Demo);
        sqlite3_bind_int(session, c++, s->Result->CertRes);
        sqlite3_bind_int(session, c++, s->SessionCompleteness);
        BindSqliteText(session, c++, s->ComputerName);
        BindSqliteText(session, c++, s->ComputerUser);
        BindSqliteText(session, c++, s->ComputerIP);
        // An INSERT returns no rows, so success is SQLITE_DONE; any other result ends all the
        // loops through ok.
        ok = sqlite3_step(session) == SQLITE_DONE;
        for (int a = 0; ok && a < s->UserAnswers->Count(); ++a) {
            const TUserAnswer *u = s->UserAnswers->Items(a);
            ++answerId;
            sqlite3_reset(answer);
            c = 1;
            sqlite3_bind_int(answer, c++, answerId);
            sqlite3_bind_int(answer, c++, i + 1);
            sqlite3_bind_int(answer, c++, u->State);
            sqlite3_bind_int(answer, c++, u->IsChoosen);
            sqlite3_bind_double(answer, c++, u->AnswerTime);
            sqlite3_bind_int(answer, c++, u->QuestionType);
            // QuestionID is the answer's position within its session, counted from 0.
            sqlite3_bind_int(answer, c++, a);
            sqlite3_bind_int(answer, c++, u->AnswerID);
            BindSqliteText(answer, c++, u->AnswerText);
            sqlite3_bind_int(answer, c++, u->IsRefused);
            sqlite3_bind_double(answer, c++, u->ExpertPoints);
            sqlite3_bind_int(answer, c++, u->Demo);
            ok = sqlite3_step(answer) == SQLITE_DONE;
            for (int p = 0; ok && p < u->AnswerPairs->Count(); ++p) {
                sqlite3_reset(pair);
                sqlite3_bind_int(pair, 1, answerId);
                sqlite3_bind_int(pair, 2, u->AnswerPairs->Items(p)->Value1);
                sqlite3_bind_int(pair, 3, u->AnswerPairs->Items(p)->Value2);
                // Demo is a constant 0 for pairs, while the other two tables take it from the
                // record.
                sqlite3_bind_int(pair, 4, 0);
                ok = sqlite3_step(pair) == SQLITE_DONE;
            }
        }
    }
    // Statements are finalized before the close, because sqlite3_close refuses a connection that
    // still has some open.
    sqlite3_finalize(session);
    sqlite3_finalize(answer);
    sqlite3_finalize(pair);
    for (const QString &statement : indexes)
        ok = ok && ExecSqlite(db, statement.toUtf8().constData());
    // The indexes belong to the same transaction as the rows, so COMMIT is reached only when
    // everything before it succeeded.
    ok = ok && ExecSqlite(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

} // namespace quorvina::bench
