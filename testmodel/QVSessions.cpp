/*
 * Copies, compares and streams the records of a test session. A session holds one test result and
 * a collection of answers; the test result is a section result that also holds the results of the
 * sections, and an answer holds its pairs. One StreamFields per record serves both reading and
 * writing, so the order of its calls is the stored layout and must stay the same. Streaming a
 * session descends into its result and answers. A test's file name is not streamed but looked up
 * in shared caches once the test's identifier is known.
 */
#include "testmodel/QVSessions.h"

#include "foundation/NVClock.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UPeople.h"
#include "testmodel/QVDef.h"

namespace quorvina {

// Shortens a ";" list to at most 255 characters without splitting an index, since half an index
// would read as a different question.
QString IndexListForShortString(const QString &list)
{
    if (list.size() <= 255) // the lists hold digits and ";": one byte a character
        return list;
    // A separator right after the cut means the first 255 characters end with a whole index. 64
    // three-digit indices take 64 x 4 - 1 = 255 characters, so all 64 stay.
    if (list[255] == QLatin1Char(';'))
        return list.left(255);
    const QString head = list.left(255);
    // Otherwise the cut may fall inside an index, so the list ends before the last separator in
    // the head. With two-digit indices that separator is at position 254, which leaves 85 whole
    // indices; a head without a separator gives an empty list.
    const qsizetype lastSeparator = head.lastIndexOf(QLatin1Char(';'));
    return lastSeparator < 0 ? QString() : head.left(lastSeparator);
}

namespace {

// A short-string index list: the full list in memory, the cut one in the file.
void IndexList(TNVStreamIO &io, QString &list)
{
    if (io.Writing()) {
        // The cut goes into a copy, so writing a record does not shorten the list the running
        // session still uses.
        QString cut = IndexListForShortString(list);
        io.Short(cut);
    } else {
        io.Short(list);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Answer

TUserAnswer::TUserAnswer(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

// A null source or one of another type leaves the answer as it was. The pairs are copied into this
// answer's own collection.
void TUserAnswer::Assign(const TNorvaneCollectionItem *source)
{
    const auto *a = dynamic_cast<const TUserAnswer *>(source);
    if (!a)
        return;
    IsChoosen = a->IsChoosen;
    IsRefused = a->IsRefused;
    TimeLimit = a->TimeLimit;
    State = a->State;
    AnswerTime = a->AnswerTime;
    TimeLeft = a->TimeLeft;
    IsTimeOut = a->IsTimeOut;
    QuestionType = a->QuestionType;
    AnswerID = a->AnswerID;
    AnswerPairs->Assign(*a->AnswerPairs);
    AnswerText = a->AnswerText;
    UsedTips = a->UsedTips;
    Comments = a->Comments;
    ExpertPoints = a->ExpertPoints;
    Demo = a->Demo;
}

// ExpertPoints and Demo are not compared: two answers that differ just in the expert's rating are
// equal.
bool TUserAnswer::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *a = dynamic_cast<const TUserAnswer *>(other);
    return a && a->IsChoosen == IsChoosen && a->Comments == Comments && a->IsRefused == IsRefused && a->State == State
        && a->UsedTips == UsedTips && a->TimeLimit == TimeLimit && a->AnswerTime == AnswerTime && a->TimeLeft == TimeLeft
        && a->IsTimeOut == IsTimeOut && a->QuestionType == QuestionType && a->AnswerID == AnswerID
        && CompareCollections(a->AnswerPairs.get(), AnswerPairs.get()) && a->AnswerText == AnswerText;
}

void TUserAnswer::StreamFields(TNVStreamIO &io)
{
    io.Boolean(IsChoosen);
    io.Boolean(IsRefused);
    io.Float(TimeLimit);
    io.Float(AnswerTime);
    io.Float(TimeLeft);
    io.Boolean(IsTimeOut);
    io.ByteAsInteger(QuestionType);
    io.Integer(AnswerID);
    io.Collection(AnswerPairs.get());
    io.Long(AnswerText);
    IndexList(io, UsedTips);
    io.Long(Comments);
    io.Float(ExpertPoints);
    io.ByteAsInteger(State); // after the expert's points
    // When there is no further block, Demo keeps the value it had before the call.
    if (io.NextBlock()) {
        io.Boolean(Demo);
        io.End();
    }
}

// ---------------------------------------------------------------------------------------
// Section and test results

TSectionResult::TSectionResult(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection) {}

void TSectionResult::Assign(const TNorvaneCollectionItem *source)
{
    const auto *r = dynamic_cast<const TSectionResult *>(source);
    if (!r)
        return;
    SectionName = r->SectionName;
    IsResultDetermined = r->IsResultDetermined;
    IntermediatePoint = r->IntermediatePoint;
    MaxPossiblePoint = r->MaxPossiblePoint;
    ResultEstimation = r->ResultEstimation;
    ResultFormulation = r->ResultFormulation;
    ResultDescription->Assign(r->ResultDescription.get());
    IsResultSignificant = r->IsResultSignificant;
    ResultLookAt->Assign(r->ResultLookAt.get());
    Demo = r->Demo;
    CertRes = r->CertRes;
}

// Demo and CertRes take no part in the comparison, though Assign copies both.
bool TSectionResult::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *r = dynamic_cast<const TSectionResult *>(other);
    return r && r->SectionName == SectionName && r->IsResultDetermined == IsResultDetermined
        && r->IntermediatePoint == IntermediatePoint && r->MaxPossiblePoint == MaxPossiblePoint
        && r->ResultEstimation == ResultEstimation && r->ResultFormulation == ResultFormulation
        && ResultDescription->IsEqual(r->ResultDescription.get()) && r->IsResultSignificant == IsResultSignificant
        && ResultLookAt->IsEqual(r->ResultLookAt.get());
}

void TSectionResult::StreamFields(TNVStreamIO &io)
{
    io.Short(SectionName);
    io.Boolean(IsResultDetermined);
    io.Float(IntermediatePoint);
    io.Float(MaxPossiblePoint);
    io.Float(ResultEstimation);
    io.Short(ResultFormulation);
    io.Part(*ResultDescription);
    io.Boolean(IsResultSignificant);
    io.Part(*ResultLookAt);
    if (io.NextBlock()) {
        io.Boolean(Demo);
        if (io.NextBlock()) {
            // Goes through a local integer in both directions; on reading, any value other than 0
            // counts as passed.
            std::int32_t passed = CertRes ? 1 : 0; // a Boolean stored as an integer
            io.Integer(passed);
            CertRes = passed != 0;
            io.End();
        }
    }
}

// A plain section result as source fills the common fields and leaves SectionResults untouched.
void TTestResult::Assign(const TNorvaneCollectionItem *source)
{
    TSectionResult::Assign(source);
    if (const auto *r = dynamic_cast<const TTestResult *>(source))
        SectionResults->Assign(*r->SectionResults);
}

bool TTestResult::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *r = dynamic_cast<const TTestResult *>(other);
    return r && TSectionResult::IsEqual(other) && CompareCollections(r->SectionResults.get(), SectionResults.get());
}

// The inherited fields come first, with their own optional blocks, so the section results follow
// the whole base part in the stream.
void TTestResult::StreamFields(TNVStreamIO &io)
{
    TSectionResult::StreamFields(io);
    io.Collection(SectionResults.get());
    io.End();
}

// ---------------------------------------------------------------------------------------
// Session

TSessionAccount::TSessionAccount(TNorvaneCollection *collection) : TNorvaneCollectionItem(collection), SID(kUndefinedId)
{
    // Also the moment from which a placeholder SID is later made, so it must be set before the
    // record is first streamed.
    SessionStarted = Clock().Now();
}

// States 1 to 3 count as answered and state 2 as right; other states are left out of both numbers.
// States 2, 1, 3, 0 give 1 x 100.0 / 3, about 33.3. Without counted answers the result is 0, which
// avoids a division by zero.
double TSessionAccount::GetRightAnswerPercent() const
{
    int right = 0, counted = 0;
    for (int i = 0; i < UserAnswers->Count(); ++i) {
        const TAnswerState state = UserAnswers->Items(i)->State;
        if (state >= 1 && state <= 3)
            ++counted;
        if (state == 2)
            ++right;
    }
    return counted == 0 ? 0.0 : right * 100.0 / counted;
}

// The two caches are parallel lists: the same position holds a test's identifier and its file. The
// loop stops at the shorter one, and the first match wins, ignoring case. Without a match
// TestFileName keeps its earlier value.
void TSessionAccount::LookUpTestFileName()
{
    for (qsizetype at = 0; at < TestTIDCache.size() && at < TestFileCache.size(); ++at)
        if (TestTIDCache[at].compare(TID, Qt::CaseInsensitive) == 0) {
            TestFileName = TestFileCache[at];
            return;
        }
}

void TSessionAccount::Assign(const TNorvaneCollectionItem *source)
{
    const auto *s = dynamic_cast<const TSessionAccount *>(source);
    if (!s)
        return;
    SID = s->SID;
    SessionState = s->SessionState;
    SessionStarted = s->SessionStarted;
    SessionDuration = s->SessionDuration;
    TID = s->TID;
    TestFileName = s->TestFileName;
    TestCRC = s->TestCRC;
    PID = s->PID;
    Result->Assign(s->Result.get());
    RealUsedQuestions = s->RealUsedQuestions;
    UserAnswers->Assign(*s->UserAnswers);
    NeedExpertQuestionIDs = s->NeedExpertQuestionIDs;
    Demo = s->Demo;
    SessionCompleteness = s->SessionCompleteness;
    ComputerName = s->ComputerName;
    ComputerUser = s->ComputerUser;
    ComputerIP = s->ComputerIP;
}

// Sessions are matched by their three identifiers alone, case-sensitively; results and answers may
// differ. Two new sessions that both still have the placeholder SID are equal when TID and PID
// agree.
bool TSessionAccount::IsEqual(const TNorvaneCollectionItem *other) const
{
    const auto *s = dynamic_cast<const TSessionAccount *>(other);
    return s && s->SID == SID && s->TID == TID && s->PID == PID;
}

void TSessionAccount::StreamFields(TNVStreamIO &io)
{
    // A placeholder identifier becomes one made of the moment this record was created:
    // on writing before it is stored, on reading before the stored moment replaces it.
    if (io.Writing() && SID == kUndefinedId)
        SID = RecordIdFromDateTime(SessionStarted);
    io.Short(SID);
    if (io.Reading() && SID == kUndefinedId)
        SID = RecordIdFromDateTime(SessionStarted);
    io.ByteAsInteger(SessionState);
    io.DateTime(SessionStarted);
    io.Integer(SessionDuration);
    io.Short(TID);
    // Must follow the reading of TID, which is the key of the lookup.
    if (io.Reading())
        LookUpTestFileName();
    io.Short(PID);
    io.Part(*Result);
    io.Collection(UserAnswers.get());
    IndexList(io, NeedExpertQuestionIDs);
    // The blocks are nested, so a later one is reached only through the earlier ones; fields of a
    // block that is not reached keep their values.
    if (io.NextBlock()) {
        // Stored as a long text, so unlike NeedExpertQuestionIDs the question order is not cut to
        // 255 characters.
        io.Long(RealUsedQuestions);
        if (io.NextBlock()) {
            io.Long(TestCRC);
            io.Boolean(Demo);
            if (io.NextBlock()) {
                io.Integer(SessionCompleteness);
                io.Short(ComputerName);
                io.Short(ComputerUser);
                io.Short(ComputerIP);
                // Sessions stored before the computer fields existed count as finished.
                if (io.Reading() && ComputerName.isEmpty() && ComputerUser.isEmpty() && ComputerIP.isEmpty())
                    SessionCompleteness = 100;
                io.End();
            }
        }
    }
}

} // namespace quorvina
