// Session tables, the same cases on an SQLite file and on a real MariaDB server: a
// session saved into "Sessions" and its child tables and read back, saves that stop half
// way (no free pooled query, a refused statement, the writer killed at named points),
// and the loader's handling of child rows missing, doubled or out of range.

#include <gtest/gtest.h>

#include "foundation/NVDataSet.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UPeople.h"
#include "foundation/UdmDB.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSessions.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"
#include "tests/testmodel/SessionTablesSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Each test runs on its own scratch database, which SetUp creates and connects through the global
// dmDB. Sessions go in through the shared sessions data set, by SaveNew or SaveOver, and come back
// through LoadRow. TableShape and KeptDifference then compare the tables and the loaded record
// with what was written. HoldSlots and RenameTable make a save or load stop part way.
class SessionTables : public ::testing::TestWithParam<TBackend> {
protected:
    // Declared before db, so it is destroyed after it: members go in reverse order, and the SQLite
    // file's directory must outlast the database object.
    QTemporaryDir dir;
    TUiHooksRecorder hooks;
    TScratchDatabase db;
    // Slots taken by HoldSlots and not yet given back. A load needs pooled queries too, so they
    // are released before a test reads a session back.
    std::vector<int> heldSlots;

    void SetUp() override
    {
        QUORVINA_CREATE_SCRATCH_DATABASE(db, GetParam(), dir.filePath(QStringLiteral("sessions.sqlite")), QStringLiteral("quorvina_sessions"));
        // A fatal failure here makes gtest skip the test body, so no test runs against a database
        // that did not connect. TearDown still runs.
        ASSERT_TRUE(ConnectTo(db.ConnectionString)) << dmDB.DBConnection->LastError.toStdString();
    }

    void TearDown() override
    {
        // The hook and the two caches live outside the fixture. Left set, they would carry over
        // into the next test of the same process.
        SessionSaveTestHook = nullptr;
        FreeDataObjects();
        TestTIDCache.clear();
        TestFileCache.clear();
    }

    // Appends a row to the sessions data set and saves the session into it.
    bool SaveNew(TSessionAccount &s)
    {
        TNVDataSet *ds = OpenSessions();
        if (!ds)
            return false;
        // SaveToDataBase accepts only a data set in insert or edit state, so the row is appended
        // before the call.
        ds->Append();
        return s.SaveToDataBase(ds);
    }

    // Puts a row of the sessions data set in edit state and saves the session into it.
    bool SaveOver(TSessionAccount &s, int row)
    {
        TNVDataSet *ds = OpenSessions();
        // The row is a zero-based position in the data set, not a SessionID. A position that
        // cannot be reached gives false before anything is edited.
        if (!ds || !ds->MoveTo(row))
            return false;
        ds->Edit();
        return s.SaveToDataBase(ds);
    }

    // Leaves only `free` slots of the pool free.
    void HoldSlots(int busy)
    {
        // The argument is the number of slots to take, not the number left. The ASSERT leaves only
        // this helper, not the calling test; slots taken up to then are already in heldSlots, so
        // ReleaseSlots still returns them.
        for (int i = 0; i < busy; ++i) {
            int slot = 0;
            ASSERT_NE(AcquireQuery(slot), nullptr);
            heldSlots.push_back(slot);
        }
    }
    void ReleaseSlots()
    {
        for (int slot : heldSlots)
            ReleaseQuery(slot);
        // Emptying the list keeps a second call from releasing the same slots again.
        heldSlots.clear();
    }

    void Exec(const QString &sql)
    {
        // Runs on the data module's own connection and takes no slot of the query pool. The false
        // tells Qt not to open the connection if it is closed, so a lost connection shows up as a
        // failed statement.
        QSqlQuery query(QSqlDatabase::database(dmDB.DBConnection->Name(), false));
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }

    // Moving a table away makes a statement that names it fail while its rows stay intact, so
    // renaming it back restores the earlier contents. SQLite and MariaDB both accept this form.
    QString RenameTable(const QString &from, const QString &to) { return QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to); }
};

std::unique_ptr<TSessionAccount> Session(char version, int answers)
{
    auto s = std::make_unique<TSessionAccount>();
    FillSession(*s, version, answers);
    return s;
}

} // namespace

// Runs each TEST_P once per backend. The backend's name becomes part of the test name, where gtest
// allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, SessionTables, ::testing::Values(TBackend::SQLite, TBackend::MariaDB),
                         [](const auto &info) { return std::string(BackendName(info.param)); });

// ---- Saving and loading ----------------------------------------------------------------

TEST_P(SessionTables, ReadBackEqualsTheWrittenSessionInEveryKeptColumn)
{
    auto a = Session('A', 12), b = Session('B', 17), other = Session('B', 6);
    // It is filled from the same version as b, so it needs its own SID; the lookup by b->SID
    // further down must find a single row.
    other->SID = QStringLiteral("0-OTHER");
    ASSERT_TRUE(SaveNew(*a));
    EXPECT_EQ(TableShape(), ShapeOf(*a));
    // KeptDifference gives an empty string when the two records agree, so a failure prints what
    // differs.
    EXPECT_EQ(KeptDifference(*a, *LoadRow(0)), QString());

    // A second session, then the first saved again with other contents: only the first
    // session's child rows are replaced, and exactly once.
    ASSERT_TRUE(SaveNew(*other));
    // Row 0 held a. After this the table holds b and other, and a's 12 answers must be gone.
    ASSERT_TRUE(SaveOver(*b, 0));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM Sessions")), 2);
    const int session = CountRows(QStringLiteral("SELECT SessionID FROM Sessions WHERE SID = ?"), {b->SID});
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM SectionResults WHERE SessionID = ?"), {session}), 2);
    // Exactly b's 17: leftovers of a would give 29, and other's 6 belong to another SessionID.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM UserAnswers WHERE SessionID = ?"), {session}), 17);
    // Pairs are tied to a session only through their answer, hence the join. The expected number
    // is the fourth part of the shape string, since section counts from zero.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM UserMultiAnswers m JOIN UserAnswers a ON a.UserAnswerID = m.UserAnswerID "
                                       "WHERE a.SessionID = ?"),
                        {session}),
              ShapeOf(*b).section(QLatin1Char('/'), 3).toInt());
    // The join above cannot see a pair whose answer row was deleted, so such pairs are looked for
    // separately.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM UserMultiAnswers m WHERE NOT EXISTS "
                                       "(SELECT 1 FROM UserAnswers a WHERE a.UserAnswerID = m.UserAnswerID)")),
              0)
        << "pairs of the replaced answers were left behind";
    EXPECT_EQ(KeptDifference(*b, *LoadRow(0)), QString());
    EXPECT_EQ(KeptDifference(*other, *LoadRow(1)), QString());
}

TEST_P(SessionTables, RowIdsBecomeSessionIdAndUserAnswerId)
{
    auto s = Session('A', 8);
    ASSERT_TRUE(SaveNew(*s));
    TNVDataSet *ds = dmDB.SessionsDataSet.get();
    // A successful save also ends the insert: the data set is back in browse state with the new
    // row's values readable.
    EXPECT_EQ(ds->State(), TNVDataSet::TState::Browse);
    EXPECT_GT(GetFieldInteger(ds, QStringLiteral("id"), 0), 0);
    EXPECT_EQ(GetFieldInteger(ds, QStringLiteral("SessionID"), 0), GetFieldInteger(ds, QStringLiteral("id"), 0))
        << "the caller's data set shows the SessionID";
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM Sessions WHERE SessionID = id")), 1);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM UserAnswers WHERE UserAnswerID = id")), 8);
    // The join counts only section rows whose SessionID matches a stored session, so a section
    // saved with a wrong or missing SessionID would lower the 3.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM SectionResults r JOIN Sessions s ON s.SessionID = r.SessionID")), 3);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM UserMultiAnswers m JOIN UserAnswers a ON a.UserAnswerID = m.UserAnswerID")),
              ShapeOf(*s).section(QLatin1Char('/'), 3).toInt());
    // Positions and the date key.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT MAX(QuestionID) FROM UserAnswers")), 7);
    // Positions count from zero: three sections give a highest SectionID of 2, as eight answers
    // give a highest QuestionID of 7.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT MAX(SectionID) FROM SectionResults")), 2);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT SessionStartedI FROM Sessions")), DateToIntStamp(false, s->SessionStarted));
}

TEST_P(SessionTables, StateOneIsStoredAsTwo)
{
    struct Case {
        std::uint8_t state, stored, loaded;
    };
    // For these two states the column holds the state plus one and the loader takes the one off
    // again: 1 is stored as 2 and loads as 1, 0 is stored as 1 and loads as 0.
    for (const Case c : {Case{1, 2, 1}, Case{0, 1, 0}}) {
        SCOPED_TRACE(int(c.state));
        auto s = Session('A', 5);
        // The tables are not emptied between the cases, so each session needs its own SID for the
        // lookup of its stored state.
        s->SID = QStringLiteral("0-STATE-%1").arg(c.state);
        s->SessionState = c.state;
        ASSERT_TRUE(SaveNew(*s));
        EXPECT_EQ(CountRows(QStringLiteral("SELECT SessionState FROM Sessions WHERE SID = ?"), {s->SID}), c.stored);
        // The session just saved is the last row: position 0 in the first pass, 1 in the second.
        auto loaded = LoadRow(dmDB.SessionsDataSet->RecordCount() - 1);
        EXPECT_EQ(loaded->SID, s->SID);
        EXPECT_EQ(loaded->SessionState, c.loaded);
    }
}

TEST_P(SessionTables, PlaceholderSidGetsItsIdentifierInRowAndRecord)
{
    auto s = Session('A', 5);
    s->SID = kUndefinedId;
    ASSERT_TRUE(SaveNew(*s));
    // The identifier follows from the start time alone, so it can be computed again here and
    // compared with what the save put into both the record and the row.
    const QString id = RecordIdFromDateTime(s->SessionStarted);
    EXPECT_EQ(s->SID, id);
    EXPECT_EQ(LoadRow(0)->SID, id);
}

TEST_P(SessionTables, EssayAndTypedAnswersUseTheirOwnColumns)
{
    auto s = Session('A', 5); // answer 3 typed words, answer 4 an essay
    ASSERT_TRUE(SaveNew(*s));
    // Reads the column directly instead of through the loader, because the loader gives both kinds
    // of text as AnswerText and would hide which column was filled and which is NULL.
    auto column = [](const char *name, int position) {
        TNVDataSet raw(dmDB.DBConnection->Name());
        raw.Open(QStringLiteral("SELECT %1 FROM UserAnswers WHERE QuestionID = ?").arg(QLatin1String(name)), {position});
        return raw.Value(QLatin1String(name));
    };
    EXPECT_EQ(column("FreeAnswer", 3).toString(), s->UserAnswers->Items(3)->AnswerText);
    EXPECT_TRUE(column("Essay", 3).isNull());
    EXPECT_EQ(column("Essay", 4).toString(), s->UserAnswers->Items(4)->AnswerText);
    EXPECT_TRUE(column("FreeAnswer", 4).isNull());
    auto loaded = LoadRow(0);
    EXPECT_EQ(loaded->UserAnswers->Items(3)->AnswerText, s->UserAnswers->Items(3)->AnswerText);
    EXPECT_EQ(loaded->UserAnswers->Items(4)->AnswerText, s->UserAnswers->Items(4)->AnswerText);
}

TEST_P(SessionTables, OnlyAnswersWithoutAChosenOptionLoadPairs)
{
    auto s = Session('A', 5);
    TUserAnswer *chosen = s->UserAnswers->Items(0);
    ASSERT_GE(chosen->AnswerID, 0);
    // Gives an answer that already has a chosen option the pairs (4,5) and (5,6). The save writes
    // both, but the loader reads pairs only for answers whose AnswerID is -1, so they do not come
    // back.
    for (int v : {4, 5}) {
        TDuplexInteger *pair = chosen->AnswerPairs->Add();
        pair->Value1 = v;
        pair->Value2 = v + 1;
    }
    ASSERT_TRUE(SaveNew(*s));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM UserMultiAnswers m JOIN UserAnswers a ON a.UserAnswerID = m.UserAnswerID "
                                       "WHERE a.QuestionID = 0")),
              2)
        << "the pairs are written";
    auto loaded = LoadRow(0);
    EXPECT_EQ(loaded->UserAnswers->Items(0)->AnswerPairs->Count(), 0);
    EXPECT_EQ(loaded->UserAnswers->Items(1)->AnswerPairs->Count(), s->UserAnswers->Items(1)->AnswerPairs->Count());
    // Without this the comparison above would also pass if neither side had pairs.
    EXPECT_GT(loaded->UserAnswers->Items(1)->AnswerPairs->Count(), 0);
}

TEST_P(SessionTables, ShortTextsAreCutToFitAndIndexListsKeptWhole)
{
    auto s = Session('A', 6);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units, one character
    // The limit is 255 characters, not bytes: each of these letters takes two bytes in UTF-8, and
    // still 255 of the 300 are kept.
    s->ComputerName = QString(300, QChar(0x0416));
    // 254 letters and the emoji make 255 characters but 256 UTF-16 units. A cut at 255 units would
    // leave half a surrogate pair; the right cut keeps the emoji and drops "bc".
    s->Result->ResultFormulation = QString(254, QLatin1Char('a')) + emoji + QStringLiteral("bc");
    s->Result->SectionResults->Items(0)->SectionName = QString(254, QLatin1Char('s')) + QStringLiteral("xyz");
    QStringList tips;
    // The numbers 0 to 119 joined by semicolons give 250 digits and 119 separators, 369
    // characters, well over the limit for short texts.
    for (int i = 0; i < 120; ++i)
        tips << QString::number(i);
    s->UserAnswers->Items(1)->UsedTips = tips.join(QLatin1Char(';'));
    ASSERT_GT(s->RealUsedQuestions.size(), 0);
    s->RealUsedQuestions = s->RealUsedQuestions + QLatin1Char(';') + tips.join(QLatin1Char(';'));
    // A precondition of the test: a list of 255 characters or fewer would come back whole even if
    // it were cut like the short texts.
    ASSERT_GT(s->NeedExpertQuestionIDs.size(), 255);
    ASSERT_TRUE(SaveNew(*s));

    auto loaded = LoadRow(0);
    EXPECT_EQ(loaded->ComputerName, QString(255, QChar(0x0416)));
    EXPECT_EQ(loaded->Result->ResultFormulation, QString(254, QLatin1Char('a')) + emoji) << "a character is never split";
    EXPECT_EQ(loaded->Result->SectionResults->Items(0)->SectionName, QString(254, QLatin1Char('s')) + QLatin1Char('x'));
    EXPECT_EQ(loaded->UserAnswers->Items(1)->UsedTips, s->UserAnswers->Items(1)->UsedTips);
    EXPECT_EQ(loaded->RealUsedQuestions, s->RealUsedQuestions);
    EXPECT_EQ(loaded->NeedExpertQuestionIDs, s->NeedExpertQuestionIDs);
    EXPECT_EQ(loaded->TestCRC, s->TestCRC);
}

TEST_P(SessionTables, MessagesRunOnceBeforeTheSaveAndNeverInside)
{
    auto a = Session('A', 6), b = Session('B', 9);
    ASSERT_TRUE(SaveNew(*a));
    hooks.Events.clear();
    QString shapeWhenMessagesRan;
    // Messages run twice, at opening and just before the save, and each run overwrites the shape,
    // so the variable ends with the later one. It must still describe a, with nothing of b
    // written.
    hooks.OnMessages = [&] { shapeWhenMessagesRan = TableShape(); };
    ASSERT_TRUE(SaveOver(*b, 0));
    // The handler refers to a local variable, so it is taken off before the test ends and later
    // messages could reach it.
    hooks.OnMessages = nullptr;
    EXPECT_EQ(shapeWhenMessagesRan, ShapeOf(*a)) << "the messages ran after the save had begun";
    EXPECT_EQ(hooks.Count(QStringLiteral("messages")), 2) << "one when the data set was opened, one before the save";
    // Each busy cursor that is set must also be taken back, or the user would be left with it
    // after the save.
    EXPECT_EQ(hooks.Count(QStringLiteral("cursor+")), hooks.Count(QStringLiteral("cursor-")));
    EXPECT_GE(hooks.Count(QStringLiteral("cursor+")), 1);
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
}

TEST_P(SessionTables, NothingHappensWithoutADataSetInInsertOrEditState)
{
    auto a = Session('A', 5), b = Session('B', 6);
    ASSERT_TRUE(SaveNew(*a));
    EXPECT_FALSE(b->SaveToDataBase(nullptr));
    TNVDataSet *ds = OpenSessions();
    ASSERT_TRUE(ds->MoveTo(0));
    EXPECT_FALSE(b->SaveToDataBase(ds)) << "browsing, not editing";
    EXPECT_EQ(TableShape(), ShapeOf(*a));
    // A refused load must leave the record as constructed, which the unchanged placeholder SID
    // shows.
    TSessionAccount untouched;
    EXPECT_FALSE(untouched.LoadFromDataBase(nullptr));
    EXPECT_EQ(untouched.SID, kUndefinedId);
}

TEST_P(SessionTables, RecordWithoutSectionsOrAnswersLeavesThoseRows)
{
    auto a = Session('A', 6);
    ASSERT_TRUE(SaveNew(*a));
    auto empty = Session('B', 6);
    empty->Result->SectionResults->Clear();
    empty->UserAnswers->Clear();
    // With an empty list the save does not delete the child rows already stored for the session.
    // The loader ignores them because the counts in the session row are now zero.
    ASSERT_TRUE(SaveOver(*empty, 0));
    EXPECT_EQ(TableShape(), ShapeOf(*a)) << "the child rows stay";
    auto loaded = LoadRow(0);
    EXPECT_EQ(KeptDifference(*empty, *loaded), QString()) << "the counts in the row say there are none";
}

// ---- Saves that stop ---------------------------------------------------------------------

TEST_P(SessionTables, SaveWithoutItsThirdPooledQueryLeavesThePreviousSaveWhole)
{
    auto a = Session('A', 10), b = Session('B', 14);
    struct Case {
        int busy;
        bool saved;
    };
    // Seven busy: the section step takes the last slot and gives it back, the answer step
    // takes it and the pairs of the old answers find none.
    for (const Case c : {Case{8, false}, Case{7, false}, Case{6, true}}) {
        // With eight busy no query is left for the first child step. Six busy leave two, enough
        // because the answers and their pairs are the only steps that hold a query at the same
        // time.
        SCOPED_TRACE(c.busy);
        ASSERT_TRUE(SaveNew(*a));
        const QString before = TableShape();
        hooks.Events.clear();
        // Opened and put in edit state before the slots are taken, so that the shortage can hit
        // only the save.
        TNVDataSet *ds = OpenSessions();
        ASSERT_TRUE(ds->MoveTo(0));
        ds->Edit();
        HoldSlots(c.busy);
        const bool saved = b->SaveToDataBase(ds);
        ReleaseSlots();
        EXPECT_EQ(saved, c.saved);
        if (c.saved) {
            EXPECT_EQ(KeptDifference(*b, *LoadRow(0)), QString());
        } else {
            // The caller's data set is as it was handed over: still editing its row, with
            // the row's old values.
            EXPECT_EQ(ds->State(), TNVDataSet::TState::Edit);
            EXPECT_EQ(ds->RecNo(), 0);
            EXPECT_EQ(ds->RecordCount(), 1);
            EXPECT_EQ(ds->Value(QStringLiteral("SID")).toString(), a->SID);
            EXPECT_EQ(ds->Value(QStringLiteral("UserAnswerCount")).toInt(), 10);
            // Exactly one warning, with the overload text: a save that finds no free query tells
            // the user once.
            EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{DatabaseOverloadMessage()});
            EXPECT_EQ(TableShape(), before);
            EXPECT_EQ(KeptDifference(*a, *LoadRow(0)), QString()) << "the previous save is whole";
            // A retry with free queries stores the new session.
            EXPECT_TRUE(b->SaveToDataBase(ds));
            // The retry used the same data set without a new Edit call, which works only because
            // the failed save left it in edit state.
            EXPECT_EQ(KeptDifference(*b, *LoadRow(0)), QString());
        }
        // Emptied so that the next case's SaveNew again puts its session at position 0, the row
        // the case then edits.
        Exec(QStringLiteral("DELETE FROM Sessions"));
        Exec(QStringLiteral("DELETE FROM SectionResults"));
        Exec(QStringLiteral("DELETE FROM UserAnswers"));
        Exec(QStringLiteral("DELETE FROM UserMultiAnswers"));
    }
}

TEST_P(SessionTables, InsertThatStopsAddsNoRowAndKeepsTheDataSetInserting)
{
    auto a = Session('A', 5), b = Session('B', 7);
    ASSERT_TRUE(SaveNew(*a));
    TNVDataSet *ds = OpenSessions();
    ds->Append();
    // One slot stays free, so the save gets past the sections and stops only when the answers and
    // their pairs need two at once.
    HoldSlots(7);
    EXPECT_FALSE(b->SaveToDataBase(ds));
    ReleaseSlots();
    EXPECT_EQ(ds->State(), TNVDataSet::TState::Insert);
    // RecordCount leaves out the row still being inserted: 1 is a's row alone.
    EXPECT_EQ(ds->RecordCount(), 1) << "the new row is not in the data set";
    EXPECT_EQ(TableShape(), ShapeOf(*a));
    EXPECT_TRUE(b->SaveToDataBase(ds));
    // The retry needed no second Append. The row pending since the first attempt is stored once,
    // giving 2 and not 3.
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(KeptDifference(*b, *LoadRow(1)), QString());
}

TEST_P(SessionTables, RefusedStatementRollsTheSaveBack)
{
    auto a = Session('A', 8), b = Session('B', 11);
    ASSERT_TRUE(SaveNew(*a));
    const QString before = TableShape();
    // The save writes the tables in this order, so each pass is refused at a later step, with more
    // work to roll back.
    for (const QString &table : {QStringLiteral("SectionResults"), QStringLiteral("UserAnswers"), QStringLiteral("UserMultiAnswers")}) {
        SCOPED_TRACE(table.toStdString());
        hooks.Events.clear();
        Exec(RenameTable(table, QStringLiteral("Away")));
        EXPECT_FALSE(SaveOver(*b, 0));
        // Put back before the checks, because TableShape and LoadRow read the renamed table too.
        Exec(RenameTable(QStringLiteral("Away"), table));
        // The overload warning belongs to a shortage of queries; a refused statement is reported
        // only through the false result.
        EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
        EXPECT_EQ(TableShape(), before);
        EXPECT_EQ(KeptDifference(*a, *LoadRow(0)), QString());
    }
}

// ---- Loading -------------------------------------------------------------------------------

TEST_P(SessionTables, LoadThatStopsGivesFalse)
{
    auto a = Session('A', 8);
    ASSERT_TRUE(SaveNew(*a));
    struct Case {
        int busy;
        const char *missingTable;
        bool loaded;
        bool overload;
    };
    // Loading has the same need as saving: two free slots are enough, one is not. A missing table
    // also makes the load fail, but without the overload warning.
    for (const Case c : {Case{8, nullptr, false, true}, Case{7, nullptr, false, true}, Case{6, nullptr, true, false},
                         Case{0, "SectionResults", false, false}, Case{0, "UserAnswers", false, false},
                         Case{0, "UserMultiAnswers", false, false}}) {
        SCOPED_TRACE(testing::Message() << c.busy << " " << (c.missingTable ? c.missingTable : ""));
        TNVDataSet *ds = OpenSessions();
        ASSERT_TRUE(ds->MoveTo(0));
        if (c.missingTable)
            Exec(RenameTable(QLatin1String(c.missingTable), QStringLiteral("Away")));
        hooks.Events.clear();
        HoldSlots(c.busy);
        // Loaded directly and not through LoadRow, so that only this one call runs while the slots
        // are held or the table is away.
        TSessionAccount s;
        const bool loaded = s.LoadFromDataBase(ds);
        ReleaseSlots();
        if (c.missingTable)
            Exec(RenameTable(QStringLiteral("Away"), QLatin1String(c.missingTable)));
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(hooks.Count(QStringLiteral("warning")), c.overload ? 1 : 0);
        if (loaded) {
            EXPECT_EQ(KeptDifference(*a, s), QString());
        }
    }
}

TEST_P(SessionTables, ChildRowsMissingOrOutOfPlaceKeepTheOthersInTheirPositions)
{
    // Answers at positions 0..5, sections at 0..2; each case changes the child rows and
    // names which written answer (or -1: a default one) each loaded position holds.
    struct Case {
        const char *name;
        QStringList statements;
        std::vector<int> answers;
        std::vector<int> sections;
    };
    // A loaded list ends at the highest valid position found, and gaps before it hold default
    // items. With answers 0, 3 and 5 deleted, positions 0 and 3 are defaults and the list ends at
    // 4, so five items, not the six the session row counts. Of two rows at one position the first
    // wins, positions below zero or past the count are dropped, and a huge count adds no items.
    const std::vector<Case> cases = {
        {"a gap", {QStringLiteral("DELETE FROM UserAnswers WHERE QuestionID = 2"), QStringLiteral("DELETE FROM SectionResults WHERE SectionID = 1")},
         {0, 1, -1, 3, 4, 5}, {0, -1, 2}},
        {"the last missing", {QStringLiteral("DELETE FROM UserAnswers WHERE QuestionID = 5"), QStringLiteral("DELETE FROM SectionResults WHERE SectionID = 2")},
         {0, 1, 2, 3, 4}, {0, 1}},
        {"gaps and the last", {QStringLiteral("DELETE FROM UserAnswers WHERE QuestionID IN (0, 3, 5)")}, {-1, 1, 2, -1, 4}, {0, 1, 2}},
        {"a position twice: the first row",
         {QStringLiteral("UPDATE UserAnswers SET QuestionID = 1 WHERE QuestionID = 2"), QStringLiteral("UPDATE SectionResults SET SectionID = 0 WHERE SectionID = 1")},
         {0, 1, -1, 3, 4, 5}, {0, -1, 2}},
        {"positions past the count", {QStringLiteral("UPDATE UserAnswers SET QuestionID = 99 WHERE QuestionID = 5"), QStringLiteral("UPDATE SectionResults SET SectionID = -1 WHERE SectionID = 2")},
         {0, 1, 2, 3, 4}, {0, 1}},
        {"a count far above the rows", {QStringLiteral("UPDATE Sessions SET UserAnswerCount = 2147483647, SectionResultCount = 2147483647")},
         {0, 1, 2, 3, 4, 5}, {0, 1, 2}},
        {"no rows", {QStringLiteral("DELETE FROM UserAnswers"), QStringLiteral("DELETE FROM SectionResults")}, {}, {}},
    };
    auto written = Session('A', 6);
    const TUserAnswer defaultAnswer;
    const TSectionResult defaultSection;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Child rows changed by the previous case must not mix with the fresh save.
        for (const char *table : {"Sessions", "SectionResults", "UserAnswers", "UserMultiAnswers"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        ASSERT_TRUE(SaveNew(*written));
        for (const QString &sql : c.statements)
            Exec(sql);
        bool loaded = false;
        auto s = LoadRow(0, &loaded);
        // Missing or misplaced child rows are no reason for the load to fail; only the affected
        // positions change.
        ASSERT_TRUE(loaded);
        // Fatal, because the loop below indexes the loaded list by the expected size.
        ASSERT_EQ(s->UserAnswers->Count(), int(c.answers.size()));
        for (size_t i = 0; i < c.answers.size(); ++i) {
            const TUserAnswer &e = c.answers[i] < 0 ? defaultAnswer : *written->UserAnswers->Items(c.answers[i]);
            const TUserAnswer &g = *s->UserAnswers->Items(int(i));
            EXPECT_EQ(g.AnswerTime, e.AnswerTime) << "position " << i;
            EXPECT_EQ(g.State, e.State) << "position " << i;
            EXPECT_EQ(g.AnswerID, e.AnswerID) << "position " << i;
            EXPECT_EQ(g.ExpertPoints, e.ExpertPoints) << "position " << i;
            // Pairs are expected only where no option was chosen; for any other answer the loader
            // leaves the list empty, whatever was written.
            EXPECT_EQ(g.AnswerPairs->Count(), e.AnswerID == -1 ? e.AnswerPairs->Count() : 0) << "position " << i;
        }
        ASSERT_EQ(s->Result->SectionResults->Count(), int(c.sections.size()));
        for (size_t i = 0; i < c.sections.size(); ++i) {
            const TSectionResult &e = c.sections[i] < 0 ? defaultSection : *written->Result->SectionResults->Items(c.sections[i]);
            EXPECT_EQ(s->Result->SectionResults->Items(int(i))->SectionName, e.SectionName) << "position " << i;
            EXPECT_EQ(s->Result->SectionResults->Items(int(i))->CertRes, e.CertRes) << "position " << i;
        }
    }
}

TEST_P(SessionTables, LoadingFillsTheTestFileAndCompletesOldRows)
{
    auto a = Session('A', 5);
    a->ComputerName.clear();
    a->ComputerUser.clear();
    a->ComputerIP.clear();
    // With all three computer values empty, the loader is to replace this 30 by 100.
    a->SessionCompleteness = 30;
    ASSERT_TRUE(SaveNew(*a));
    // The two caches are parallel lists: the TID found at index 1 selects the file name at index
    // 1. The unmatched first entry would expose a lookup that just takes the first file.
    TestTIDCache = {QStringLiteral("1-OTHER"), QStringLiteral("1-test-a")};
    TestFileCache = {QStringLiteral("other.test"), QStringLiteral("Sub/a.test")};
    auto loaded = LoadRow(0);
    EXPECT_EQ(loaded->TestFileName, QStringLiteral("Sub/a.test")) << "looked up by TID, letter case ignored";
    EXPECT_EQ(loaded->SessionCompleteness, 100) << "a row without computer values counts as finished";

    // A reused record: its earlier answers and sections do not survive the load.
    auto reused = Session('B', 9);
    TNVDataSet *ds = OpenSessions();
    ASSERT_TRUE(ds->MoveTo(0));
    Exec(QStringLiteral("UPDATE Sessions SET UserAnswerCount = 0, SectionResultCount = 0"));
    // Opened again after the update, so the row handed to the loader carries the zero counts.
    ds = OpenSessions();
    ASSERT_TRUE(ds->MoveTo(0));
    ASSERT_TRUE(reused->LoadFromDataBase(ds));
    // The five answer rows are still in the table and the record held nine of its own; zero shows
    // that neither got into the result.
    EXPECT_EQ(reused->UserAnswers->Count(), 0);
    EXPECT_EQ(reused->Result->SectionResults->Count(), 0);
}

TEST_P(SessionTables, NullColumnsGiveTheFieldDefaults)
{
    auto a = Session('A', 5);
    ASSERT_TRUE(SaveNew(*a));
    Exec(QStringLiteral("UPDATE UserAnswers SET AnswerID = NULL, ExpertPoints = NULL, State = NULL WHERE QuestionID = 0"));
    Exec(QStringLiteral("UPDATE Sessions SET SessionStarted = NULL, CertRes = NULL"));
    TSessionAccount s;
    // Taken before the load, since a NULL start time must leave the value the record was
    // constructed with.
    const TDateTime created = s.SessionStarted;
    TNVDataSet *ds = OpenSessions();
    ASSERT_TRUE(ds->MoveTo(0));
    ASSERT_TRUE(s.LoadFromDataBase(ds));
    EXPECT_EQ(s.UserAnswers->Items(0)->AnswerID, -1);
    // NULL must read as "not rated" and not as zero points, just as a NULL AnswerID must give -1
    // and not option 0.
    EXPECT_EQ(s.UserAnswers->Items(0)->ExpertPoints, kNotRatedByExpert);
    EXPECT_EQ(s.UserAnswers->Items(0)->State, 0);
    EXPECT_EQ(s.SessionStarted, created);
    EXPECT_FALSE(s.Result->CertRes);
}

// ---- A writer killed during a save ---------------------------------------------------------

TEST(SessionTablesWriter, Saves) { RunSessionWriter(); }

// A child process saves over a's row and is killed at a named point; this process then reads the
// tables through its own connection. Since the save is one transaction, it must find either the
// old session whole or the new one whole, never a mixture.
TEST_P(SessionTables, WriterKilledAtANamedPointLeavesTheOldOrTheNewRows)
{
    auto a = std::make_unique<TSessionAccount>(), b = std::make_unique<TSessionAccount>();
    FillVersion(*a, 'A');
    FillVersion(*b, 'B');
    struct Case {
        const char *point;
        bool newRows;
    };
    // Only a kill after the commit leaves the new rows. Even at "before-commit", with the
    // statements done, the old session must come back.
    for (const Case c : {Case{"session-row", false}, Case{"section-rows", false}, Case{"old-answers-deleted", false},
                         Case{"half-answers", false}, Case{"before-commit", false}, Case{"committed", true}}) {
        SCOPED_TRACE(c.point);
        for (const char *table : {"Sessions", "SectionResults", "UserAnswers", "UserMultiAnswers"})
            Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Completed before the child starts, so there is a whole earlier session to fall back to.
        ASSERT_TRUE(SaveNew(*a));
        // The child is this test program running only the test named here, so renaming that test
        // means changing this string too.
        auto child = StartSessionWriter(QStringLiteral("point ") + QLatin1String(c.point), db.ConnectionString,
                                        QStringLiteral("SessionTablesWriter.Saves"));
        ASSERT_TRUE(child->waitForFinished(120000));
        // A normal exit would mean that the writer never stopped at the point, and the comparison
        // of rows below would then say nothing about an interrupted save.
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit)
            << "the writer was not stopped: " << child->readAllStandardOutput().toStdString()
            << child->readAllStandardError().toStdString();
        // In this process b is never saved; it serves only as the picture of what the child should
        // have written.
        const TSessionAccount &expected = c.newRows ? *b : *a;
        EXPECT_EQ(TableShape(), ShapeOf(expected));
        EXPECT_EQ(KeptDifference(expected, *LoadRow(0)), QString());
    }
}
