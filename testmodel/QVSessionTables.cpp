// The session tables of the database storage modes: a session record in one row of
// "Sessions", its section results in "SectionResults", its answers in "UserAnswers" and
// the answers' pairs in "UserMultiAnswers".
//
// A save is one transaction: the session row and every child row are written whole or not
// at all, so a save that stops half-way (no free pooled query, a statement the database
// refuses, the program killed) leaves the rows of the previous save. No window message
// runs inside it: a handler started by one could write to the same connection and have
// its rows committed or rolled back with ours. Loading reads every value it needs from a
// row before it lets messages run for the next selection.

#include "testmodel/QVSessions.h"

#include "foundation/NVDataSet.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/NVSchema.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UPeople.h"
#include "foundation/UdmDB.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVDef.h"

#include <QSqlDatabase>

#include <map>

namespace quorvina {

void (*SessionSaveTestHook)(const char *point) = nullptr;

namespace {

const QString kSectionResultsTable = QStringLiteral("SectionResults");
const QString kUserAnswersTable = QStringLiteral("UserAnswers");
const QString kUserMultiAnswersTable = QStringLiteral("UserMultiAnswers");
constexpr std::uint8_t kEssayKind = 11;
constexpr int kShortTextLength = 255; // characters of a short-text column

// Thrown by a save step that cannot go on; the save is then rolled back.
struct TSaveStopped {};

void Reached(const char *point)
{
    if (SessionSaveTestHook)
        SessionSaveTestHook(point);
}

QString Col(const char *name) { return QString::fromLatin1(name); }

// The first 255 characters (code points, as the database counts them) of a longer text,
// never half of a surrogate pair: where a short string of the record's stream form is cut.
QString CutToShortText(const QString &text)
{
    if (text.size() <= kShortTextLength)
        return text;
    qsizetype at = 0;
    for (int taken = 0; at < text.size() && taken < kShortTextLength; ++taken)
        at += (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(at);
}

bool IsShortTextColumn(const QString &table, const QString &column)
{
    const TTableDef *def = FindTableDef(table);
    if (!def)
        return false;
    for (const TColumnDef &c : def->Columns)
        if (c.Name.compare(column, Qt::CaseInsensitive) == 0)
            return c.Type == TColumnType::ShortText;
    return false;
}

// A text column (an empty text as NULL), cut to fit when the schema makes it short text.
void SetText(TNVDataSet *ds, const QString &table, const char *column, const QString &text)
{
    const QString name = Col(column);
    SetFieldString(ds, name, IsShortTextColumn(table, name) ? CutToShortText(text) : text);
}

// Selects the rows of a table whose column equals an id, for a save: a refused selection
// stops the save.
void SelectForSave(TNVDataSet *q, const QString &table, const char *column, std::int32_t id)
{
    q->OpenWhere(table, Col(column), id);
}

void DeleteAllRows(TNVDataSet *q)
{
    while (!q->IsEmpty()) {
        q->First();
        q->Delete();
    }
}

// A pooled query for a save step; none free stops the save (the overload message has been
// shown).
TNVDataSet *Required(const TPooledQuery &pooled)
{
    if (!pooled.Query())
        throw TSaveStopped{};
    return pooled.Query();
}

// Selects for loading; False when no query was free or the selection failed.
bool SelectForLoad(TNVDataSet *q, const QString &table, const char *column, std::int32_t id)
{
    if (!q)
        return false;
    return OpenQuery(q, QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY id").arg(table, Col(column)), {id}, table);
}

// Indexes the rows of a selection by the position column once: the first row of each
// position in [0, count), in table order.
std::map<std::int32_t, int> RowsByPosition(TNVDataSet *q, const char *positionColumn, std::int32_t count)
{
    std::map<std::int32_t, int> rows;
    const QString column = Col(positionColumn);
    for (int row = 0; row < q->RecordCount(); ++row) {
        q->MoveTo(row);
        const std::int32_t position = ColumnInteger(q, column, -1);
        if (position >= 0 && position < count)
            rows.emplace(position, row); // keeps the first
    }
    return rows;
}

void WriteResultColumns(TNVDataSet *ds, const QString &table, const TSectionResult &r)
{
    SetFieldBoolean(ds, Col("IsResultDetermined"), r.IsResultDetermined);
    SetFieldFloat(ds, Col("IntermediatePoint"), r.IntermediatePoint);
    SetFieldFloat(ds, Col("MaxPossiblePoint"), r.MaxPossiblePoint);
    SetFieldFloat(ds, Col("ResultEstimation"), r.ResultEstimation);
    SetText(ds, table, "ResultFormulation", r.ResultFormulation);
    SetText(ds, table, "ResultDescription", r.ResultDescription->Text);
    SetFieldBoolean(ds, Col("IsResultSignificant"), r.IsResultSignificant);
    SetText(ds, table, "ResultLookAt", r.ResultLookAt->ItemName);
    SetFieldInteger(ds, Col("CertRes"), r.CertRes ? 1 : 0);
}

void WriteSectionRow(TNVDataSet *q, const TSectionResult &r, int position, std::int32_t sessionId)
{
    q->Append();
    SetFieldInteger(q, Col("SessionID"), sessionId);
    SetFieldInteger(q, Col("SectionID"), position);
    SetText(q, kSectionResultsTable, "SectionName", r.SectionName);
    WriteResultColumns(q, kSectionResultsTable, r);
    SetFieldBoolean(q, Col("Demo"), r.Demo);
    q->Post();
}

// Appends the answer's row; its "id" becomes its UserAnswerID, which is returned.
std::int32_t WriteAnswerRow(TNVDataSet *q, const TUserAnswer &a, int position, std::int32_t sessionId)
{
    const QString &table = kUserAnswersTable;
    q->Append();
    SetFieldInteger(q, Col("SessionID"), sessionId);
    SetFieldInteger(q, Col("State"), a.State);
    SetFieldInteger(q, Col("IsChoosen"), a.IsChoosen ? 1 : 0);
    SetFieldFloat(q, Col("AnswerTime"), a.AnswerTime);
    SetFieldInteger(q, Col("QuestionType"), a.QuestionType);
    SetFieldInteger(q, Col("QuestionID"), position);
    SetFieldInteger(q, Col("AnswerID"), a.AnswerID);
    SetText(q, table, a.QuestionType == kEssayKind ? "Essay" : "FreeAnswer", a.AnswerText);
    SetText(q, table, "Comments", a.Comments);
    SetFieldBoolean(q, Col("IsRefused"), a.IsRefused);
    SetText(q, table, "UsedTips", a.UsedTips);
    SetFieldFloat(q, Col("ExpertPoints"), a.ExpertPoints);
    SetFieldBoolean(q, Col("Demo"), a.Demo);
    q->Post();
    const std::int32_t id = ColumnInteger(q, QString::fromLatin1(KeyColumnName), 0);
    if (id <= 0)
        throw TSaveStopped{};
    q->Edit();
    SetFieldInteger(q, Col("UserAnswerID"), id);
    q->Post();
    return id;
}

void WritePairs(TNVDataSet *q, const TUserAnswer &a, std::int32_t userAnswerId)
{
    for (int i = 0; i < a.AnswerPairs->Count(); ++i) {
        const TDuplexInteger *pair = a.AnswerPairs->Items(i);
        q->Append();
        SetFieldInteger(q, Col("UserAnswerID"), userAnswerId);
        SetFieldInteger(q, Col("Value1"), pair->Value1);
        SetFieldInteger(q, Col("Value2"), pair->Value2);
        SetFieldBoolean(q, Col("Demo"), pair->Demo);
        q->Post();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Saving

bool TSessionAccount::SaveToDataBase(TNVDataSet *ds)
{
    auto editing = [ds] { return ds && (ds->State() == TNVDataSet::TState::Insert || ds->State() == TNVDataSet::TState::Edit); };
    if (!editing())
        return false;
    UiHooks().ProcessMessages();
    // The messages may have closed the data set or the connection. The child rows go
    // through the pool, so the data set must be on the pool's connection for the one
    // transaction to hold them all.
    if (!editing() || !dmDB.DataObjectsCreated || !dmDB.DBConnection || ds->ConnectionName() != dmDB.DBConnection->Name())
        return false;
    TWaitCursor wait;
    QSqlDatabase db = QSqlDatabase::database(ds->ConnectionName(), false);
    if (!db.isValid() || !db.isOpen() || !db.transaction())
        return false;

    const TNVDataSet handedOver = *ds;
    const bool inserting = ds->State() == TNVDataSet::TState::Insert;
    auto undo = [&] {
        db.rollback();
        *ds = handedOver;
    };
    try {
        if (SID == kUndefinedId)
            SID = RecordIdFromDateTime(SessionStarted);

        // The session row.
        const QString &table = SessionsTableName;
        SetText(ds, table, "SID", SID);
        SetFieldInteger(ds, Col("SessionState"), SessionState == 1 ? 2 : 1);
        SetFieldFloat(ds, Col("SessionStarted"), SessionStarted.Value);
        SetFieldInteger(ds, Col("SessionStartedI"), DateToIntStamp(false, SessionStarted));
        SetFieldInteger(ds, Col("SessionDuration"), SessionDuration);
        SetText(ds, table, "TID", TID);
        SetText(ds, table, "TestCRC", TestCRC);
        SetText(ds, table, "PID", PID);
        WriteResultColumns(ds, table, *Result);
        SetFieldInteger(ds, Col("SectionResultCount"), Result->SectionResults->Count());
        SetFieldInteger(ds, Col("UserAnswerCount"), UserAnswers->Count());
        SetText(ds, table, "NeedExpertQuestionIDs", NeedExpertQuestionIDs);
        SetText(ds, table, "RealUsedQuestions", RealUsedQuestions);
        SetFieldBoolean(ds, Col("Demo"), Demo);
        SetFieldInteger(ds, Col("SessionCompleteness"), SessionCompleteness);
        SetText(ds, table, "ComputerName", ComputerName);
        SetText(ds, table, "ComputerUser", ComputerUser);
        SetText(ds, table, "ComputerIP", ComputerIP);
        ds->Post();

        // A new row takes its "id" as its SessionID; an edited row keeps the one it has
        // (a row that has none gets its "id" too).
        const QString sessionIdColumn = Col("SessionID");
        std::int32_t sessionId = inserting ? 0 : ColumnInteger(ds, sessionIdColumn, 0);
        if (sessionId <= 0) {
            sessionId = ColumnInteger(ds, QString::fromLatin1(KeyColumnName), 0);
            if (sessionId > 0 && ds->HasField(sessionIdColumn)) {
                ds->Edit();
                SetFieldInteger(ds, sessionIdColumn, sessionId);
                ds->Post();
            }
        }
        if (sessionId <= 0)
            throw TSaveStopped{};
        Reached("session-row");

        // The section results replace the session's earlier ones.
        if (Result->SectionResults->Count() > 0) {
            TPooledQuery pooled;
            TNVDataSet *q = Required(pooled);
            SelectForSave(q, kSectionResultsTable, "SessionID", sessionId);
            DeleteAllRows(q);
            for (int i = 0; i < Result->SectionResults->Count(); ++i)
                WriteSectionRow(q, *Result->SectionResults->Items(i), i, sessionId);
        }
        Reached("section-rows");

        // The answers and their pairs replace the session's earlier ones.
        const int answers = UserAnswers->Count();
        if (answers > 0) {
            TPooledQuery pooled;
            TNVDataSet *q = Required(pooled);
            SelectForSave(q, kUserAnswersTable, "SessionID", sessionId);
            if (!q->IsEmpty()) {
                TPooledQuery pairsPooled;
                TNVDataSet *pairs = Required(pairsPooled);
                while (!q->IsEmpty()) {
                    q->First();
                    const std::int32_t oldId = ColumnInteger(q, Col("UserAnswerID"), 0);
                    if (oldId > 0) {
                        SelectForSave(pairs, kUserMultiAnswersTable, "UserAnswerID", oldId);
                        DeleteAllRows(pairs);
                    }
                    q->Delete();
                }
            }
            Reached("old-answers-deleted");
            const int half = answers > 1 ? answers / 2 : 1;
            for (int i = 0; i < answers; ++i) {
                const TUserAnswer &answer = *UserAnswers->Items(i);
                const std::int32_t userAnswerId = WriteAnswerRow(q, answer, i, sessionId);
                TPooledQuery pairsPooled;
                TNVDataSet *pairs = Required(pairsPooled);
                SelectForSave(pairs, kUserMultiAnswersTable, "UserAnswerID", userAnswerId);
                DeleteAllRows(pairs);
                WritePairs(pairs, answer, userAnswerId);
                if (i + 1 == half)
                    Reached("half-answers");
            }
        }

        Reached("before-commit");
        if (!db.commit())
            throw TSaveStopped{};
    } catch (const TSaveStopped &) {
        undo();
        return false;
    } catch (const ENVError &) {
        undo();
        return false;
    } catch (...) {
        undo();
        throw;
    }
    Reached("committed");
    return true;
}

// ---------------------------------------------------------------------------------------
// Loading

bool TSectionResult::LoadFromQuery(const TNVDataSet *q)
{
    SectionName = ColumnString(q, Col("SectionName"));
    IsResultDetermined = ColumnBoolean(q, Col("IsResultDetermined"), false);
    IntermediatePoint = ColumnFloat(q, Col("IntermediatePoint"), 0);
    MaxPossiblePoint = ColumnFloat(q, Col("MaxPossiblePoint"), 0);
    ResultEstimation = ColumnFloat(q, Col("ResultEstimation"), 0);
    ResultFormulation = ColumnString(q, Col("ResultFormulation"));
    // The table keeps the description's plain text only: it comes back as a plain text.
    TNorvaneTextData description;
    description.TextType = 0;
    description.Text = ColumnString(q, Col("ResultDescription"));
    ResultDescription->Assign(&description);
    if (ResultDescription->Data)
        ResultDescription->Data->Clear();
    IsResultSignificant = ColumnBoolean(q, Col("IsResultSignificant"), false);
    TNVDataUnit lookAt;
    lookAt.ItemName = ColumnString(q, Col("ResultLookAt"));
    ResultLookAt->Assign(&lookAt);
    Demo = ColumnBoolean(q, Col("Demo"), false);
    CertRes = ColumnBoolean(q, Col("CertRes"), false);
    return true;
}

bool TTestResult::LoadFromQuery(const TNVDataSet *row)
{
    TSectionResult::LoadFromQuery(row); // the session row has no SectionName: it stays empty
    SectionResults->Clear();
    const std::int32_t sessionId = ColumnInteger(row, Col("SessionID"), 0);
    const std::int32_t count = ColumnInteger(row, Col("SectionResultCount"), 0);
    if (sessionId <= 0 || count <= 0)
        return true;
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!SelectForLoad(q, kSectionResultsTable, "SessionID", sessionId))
        return false;
    const std::map<std::int32_t, int> rows = RowsByPosition(q, "SectionID", count);
    if (rows.empty())
        return true;
    // Up to the highest position found; a position without a row keeps the defaults.
    const std::int32_t last = rows.rbegin()->first;
    TCollectionUpdate update(*SectionResults);
    for (std::int32_t position = 0; position <= last; ++position) {
        TSectionResult *section = SectionResults->Add();
        const auto found = rows.find(position);
        if (found != rows.end() && q->MoveTo(found->second))
            section->LoadFromQuery(q);
    }
    return true;
}

bool TSessionAccount::LoadFromDataBase(const TNVDataSet *ds)
{
    if (!ds || !ds->Active() || (ds->State() == TNVDataSet::TState::Browse && ds->Eof()))
        return false;
    TWaitCursor wait;

    // Everything the steps need comes from the row before any message can run.
    SID = ColumnString(ds, Col("SID"));
    if (ColumnInteger(ds, Col("SessionState"), 0) == 2)
        SessionState = 1;
    SessionStarted = TDateTime(ColumnFloat(ds, Col("SessionStarted"), SessionStarted.Value));
    SessionDuration = ColumnInteger(ds, Col("SessionDuration"), 0);
    TID = ColumnString(ds, Col("TID"));
    LookUpTestFileName();
    TestCRC = ColumnString(ds, Col("TestCRC"));
    PID = ColumnString(ds, Col("PID"));
    NeedExpertQuestionIDs = ColumnString(ds, Col("NeedExpertQuestionIDs"));
    RealUsedQuestions = ColumnString(ds, Col("RealUsedQuestions"));
    Demo = ColumnBoolean(ds, Col("Demo"), false);
    SessionCompleteness = ColumnInteger(ds, Col("SessionCompleteness"), 0);
    ComputerName = ColumnString(ds, Col("ComputerName"));
    ComputerUser = ColumnString(ds, Col("ComputerUser"));
    ComputerIP = ColumnString(ds, Col("ComputerIP"));
    if (ComputerName.isEmpty() && ComputerUser.isEmpty() && ComputerIP.isEmpty())
        SessionCompleteness = 100; // stored before these columns were filled: finished
    const std::int32_t sessionId = ColumnInteger(ds, Col("SessionID"), 0);
    const std::int32_t answerCount = ColumnInteger(ds, Col("UserAnswerCount"), 0);

    if (!Result->LoadFromQuery(ds))
        return false;

    UserAnswers->Clear();
    if (sessionId <= 0 || answerCount <= 0)
        return true;
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!SelectForLoad(q, kUserAnswersTable, "SessionID", sessionId))
        return false;
    const std::map<std::int32_t, int> rows = RowsByPosition(q, "QuestionID", answerCount);
    if (rows.empty())
        return true;

    // Every answer up to the highest position found, so each keeps its position; a gap
    // gets a default answer. The answers whose pairs are to be read remember their rows'
    // UserAnswerID, read before the next selection lets messages run.
    std::vector<std::pair<TUserAnswer *, std::int32_t>> withPairs;
    const std::int32_t last = rows.rbegin()->first;
    {
        TCollectionUpdate update(*UserAnswers);
        for (std::int32_t position = 0; position <= last; ++position) {
            TUserAnswer *a = UserAnswers->Add();
            const auto found = rows.find(position);
            if (found == rows.end() || !q->MoveTo(found->second))
                continue;
            a->State = TAnswerState(ColumnInteger(q, Col("State"), 0));
            a->IsChoosen = ColumnInteger(q, Col("IsChoosen"), 0) == 1;
            a->AnswerTime = ColumnFloat(q, Col("AnswerTime"), 0);
            a->QuestionType = std::uint8_t(ColumnInteger(q, Col("QuestionType"), 0));
            a->AnswerID = ColumnInteger(q, Col("AnswerID"), -1);
            a->AnswerText = ColumnString(q, Col(a->QuestionType == kEssayKind ? "Essay" : "FreeAnswer"));
            a->Comments = ColumnString(q, Col("Comments"));
            a->IsRefused = ColumnBoolean(q, Col("IsRefused"), false);
            a->UsedTips = ColumnString(q, Col("UsedTips"));
            a->ExpertPoints = ColumnFloat(q, Col("ExpertPoints"), kNotRatedByExpert);
            a->Demo = ColumnBoolean(q, Col("Demo"), false);
            if (a->AnswerID == -1)
                withPairs.emplace_back(a, ColumnInteger(q, Col("UserAnswerID"), 0));
        }
    }

    for (const auto &[answer, userAnswerId] : withPairs) {
        if (userAnswerId <= 0)
            continue;
        TPooledQuery pairsPooled;
        TNVDataSet *pairs = pairsPooled.Query();
        if (!SelectForLoad(pairs, kUserMultiAnswersTable, "UserAnswerID", userAnswerId))
            return false;
        TCollectionUpdate update(*answer->AnswerPairs);
        for (pairs->First(); !pairs->Eof(); pairs->Next()) {
            TDuplexInteger *pair = answer->AnswerPairs->Add();
            pair->Value1 = ColumnInteger(pairs, Col("Value1"), -1);
            pair->Value2 = ColumnInteger(pairs, Col("Value2"), -1);
            pair->Demo = ColumnBoolean(pairs, Col("Demo"), false);
        }
    }
    return true;
}

} // namespace quorvina
