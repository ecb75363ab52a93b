// Session records: answers, section and test results and the session, in their stream
// forms old and new, with their comparison rules.

#include <gtest/gtest.h>

#include "foundation/NVCodec.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UPeople.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSessions.h"
#include "tests/support/StreamFixture.h"
#include "tests/support/TestSupport.h"

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Gives the digits 240305140709 (year to second, two digits each) in the session identifier, so
// the golden bytes and the SID checks depend on this moment.
const TDateTime kCreated = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);

// Leaves ExpertPoints and Demo alone, so a test sees the record's own initial values there unless
// it sets them. The values feed golden bytes, so changing one here means renewing those too.
void FillAnswer(TUserAnswer &a, TAnswerState state)
{
    a.IsChoosen = true;
    a.TimeLimit = 60;
    a.State = state;
    a.AnswerTime = 12.5;
    a.TimeLeft = 47.5;
    a.QuestionType = 6;
    a.AnswerID = 2;
    for (auto [v1, v2] : {std::pair{0, 3}, std::pair{1, 2}}) {
        TDuplexInteger *p = a.AnswerPairs->Add();
        p->Value1 = v1;
        p->Value2 = v2;
    }
    a.AnswerText = QStringLiteral("слово;другое");
    a.UsedTips = QStringLiteral("0;2");
    a.Comments = QStringLiteral("комментарий");
}

// The two answers differ only in state, 2 and 3, which lets the percentage check tell them apart.
// TestFileName stays unset because the reader finds it from TID. The lengths of the texts are also
// counted by hand in OlderSessionForms.
void FillSession(TSessionAccount &s)
{
    s.SID = QStringLiteral("0-240305140709-000000000000");
    s.SessionState = 1;
    s.SessionDuration = 300;
    s.TID = QStringLiteral("1-TEST");
    s.TestCRC = QStringLiteral("CRC");
    s.PID = QStringLiteral("0-PERSON");
    s.Result->SectionName = QStringLiteral("Итог");
    s.Result->IsResultDetermined = true;
    s.Result->IntermediatePoint = 7;
    s.Result->MaxPossiblePoint = 10;
    s.Result->ResultEstimation = 70;
    s.Result->ResultFormulation = QStringLiteral("Хорошо");
    s.Result->CertRes = true;
    TSectionResult *section = s.Result->SectionResults->Add();
    section->SectionName = QStringLiteral("Раздел 1");
    section->IntermediatePoint = 3;
    section->CertRes = true;
    FillAnswer(*s.UserAnswers->Add(), 2);
    FillAnswer(*s.UserAnswers->Add(), 3);
    s.RealUsedQuestions = QStringLiteral("1;0");
    s.NeedExpertQuestionIDs = QStringLiteral("4");
    s.SessionCompleteness = 50;
    s.ComputerName = QStringLiteral("host");
    s.ComputerUser = QStringLiteral("user");
    s.ComputerIP = QStringLiteral("127.0.0.1");
}

} // namespace

TEST(SessionRecords, AnswerRoundTripAgainstGoldenBytes)
{
    TStreamFiles files;
    TUserAnswer answer;
    FillAnswer(answer, 3);
    answer.Demo = true;
    const QByteArray bytes = files.Write([&](auto &s) { answer.SaveToStream(&s); });
    EXPECT_TRUE(MatchesGolden(QStringLiteral("session-answer"), bytes));
    // State comes after the expert's points, then the newer block with Demo.
    EXPECT_EQ(bytes.right(8 + 4 + 3), FromHex("00000000 0088c3c0 03000000 01 01 00"));

    auto back = files.ReadRecord<TUserAnswer>(bytes);
    EXPECT_TRUE(back->IsEqual(&answer));
    EXPECT_EQ(back->State, 3);
    EXPECT_EQ(back->ExpertPoints, kNotRatedByExpert);
    EXPECT_TRUE(back->Demo);
    ASSERT_EQ(back->AnswerPairs->Count(), 2);
    EXPECT_EQ(back->AnswerPairs->Items(0)->Value2, 3);

    back->ExpertPoints = 5;
    back->Demo = false;
    EXPECT_TRUE(back->IsEqual(&answer)) << "expert points and Demo are not compared";
    back->AnswerPairs->Items(1)->Value1 = 9;
    EXPECT_FALSE(back->IsEqual(&answer));
}

TEST(SessionRecords, SessionRoundTripAgainstGoldenBytes)
{
    TScriptedClock clock;
    clock.NowValue = kCreated;
    TStreamFiles files;
    TSessionAccount session;
    FillSession(session);
    const QByteArray bytes = files.Write([&](auto &s) { session.SaveToStream(&s); });
    EXPECT_TRUE(MatchesGolden(QStringLiteral("session-whole"), bytes));

    // The two caches are parallel: the TID found at index 1 selects the file name at index 1. The
    // extra entry at index 0 proves that the position is really used. Both are global, so they are
    // emptied straight after the read.
    TestTIDCache = {QStringLiteral("1-OTHER"), QStringLiteral("1-test")};
    TestFileCache = {QStringLiteral("other.test"), QStringLiteral("Demo/test.test")};
    auto back = files.ReadRecord<TSessionAccount>(bytes);
    TestTIDCache.clear();
    TestFileCache.clear();
    EXPECT_TRUE(back->IsEqual(&session));
    EXPECT_EQ(back->TestFileName, QStringLiteral("Demo/test.test")) << "looked up by TID, letter case ignored";
    EXPECT_EQ(back->SessionDuration, 300);
    EXPECT_EQ(back->RealUsedQuestions, QStringLiteral("1;0"));
    EXPECT_EQ(back->TestCRC, QStringLiteral("CRC"));
    EXPECT_EQ(back->SessionCompleteness, 50);
    EXPECT_EQ(back->ComputerIP, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(back->Result->IsEqual(session.Result.get()));
    EXPECT_TRUE(back->Result->CertRes);
    ASSERT_EQ(back->Result->SectionResults->Count(), 1);
    EXPECT_TRUE(back->Result->SectionResults->Items(0)->CertRes);
    ASSERT_EQ(back->UserAnswers->Count(), 2);
    EXPECT_TRUE(back->UserAnswers->Items(1)->IsEqual(session.UserAnswers->Items(1)));
    // The answer in state 2 counts as right and the one in state 3 does not: 1 of 2 gives 50.
    EXPECT_DOUBLE_EQ(back->GetRightAnswerPercent(), 50.0);
}

TEST(SessionRecords, OlderSessionForms)
{
    TScriptedClock clock;
    clock.NowValue = kCreated;
    TStreamFiles files;
    TSessionAccount session;
    FillSession(session);
    const QByteArray full = files.Write([&](auto &s) { session.SaveToStream(&s); });
    const qsizetype computer = 1 + 4 + 1 + 4 + 1 + 4 + 1 + 9 + 1;  // B1, completeness, three short strings, B0
    const qsizetype crcBlock = 1 + 4 + 3 + 1;                        // B1, TestCRC, Demo
    const qsizetype realUsed = 1 + 4 + 3;                            // B1, RealUsedQuestions

    struct Case {
        const char *name;
        QByteArray bytes;
        QString realUsed, crc;
        std::int32_t completeness;
    };
    // The cut takes the closing 00 away as well, so each shortened form must append its own 00 to
    // say that no further block follows.
    const QByteArray noComputer = full.left(full.size() - computer);
    // The stored completeness is 50 (hexadecimal 32), yet 100 is expected: when all three computer
    // texts are empty, the reader does not keep the stored figure.
    QByteArray emptyComputer = noComputer + FromHex("01 32000000 00 00 00 00");
    const std::vector<Case> cases = {
        {"ends after the expert list", noComputer.left(noComputer.size() - crcBlock - realUsed) + FromHex("00"), QString(), QString(), 0},
        {"ends after the CRC block", noComputer + FromHex("00"), QStringLiteral("1;0"), QStringLiteral("CRC"), 0},
        {"computer fields empty", emptyComputer, QStringLiteral("1;0"), QStringLiteral("CRC"), 100},
        {"the present form", full, QStringLiteral("1;0"), QStringLiteral("CRC"), 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto back = files.ReadRecord<TSessionAccount>(c.bytes);
        EXPECT_EQ(back->RealUsedQuestions, c.realUsed);
        EXPECT_EQ(back->TestCRC, c.crc);
        EXPECT_EQ(back->SessionCompleteness, c.completeness);
        EXPECT_EQ(back->UserAnswers->Count(), 2);
    }
}

TEST(SessionRecords, PlaceholderIdentifierComesFromTheMomentOfCreation)
{
    TScriptedClock clock;
    InstallationId = QStringLiteral("000000000000");
    clock.NowValue = kCreated;
    TSessionAccount session; // created now
    // Two days pass between construction and saving. The SID still carries the first moment, so it
    // is fixed when the record is made, not when it is written.
    clock.NowValue = TDateTime(kCreated.Value + 2);
    TStreamFiles files;
    const QByteArray bytes = files.Write([&](auto &s) { session.SaveToStream(&s); });
    EXPECT_EQ(session.SID, QStringLiteral("0-240305140709-000000000000"));

    // A stored placeholder is replaced by the reading record's own creation moment.
    TSessionAccount withPlaceholder;
    withPlaceholder.SID = kUndefinedId;
    QByteArray stored = bytes;
    const QByteArray id = session.SID.toLatin1();
    const QByteArray placeholder = ToCp1251(kUndefinedId);
    // SID is the first field, a short string with its length in byte 0 and its text from byte 1.
    // The length byte is set afterwards because the placeholder may be shorter or longer than the
    // identifier it replaces.
    stored.replace(1, id.size(), placeholder);
    stored[0] = char(placeholder.size());
    clock.NowValue = TDateTime::EncodeDateTime(2025, 1, 2, 3, 4, 5);
    auto back = files.ReadRecord<TSessionAccount>(stored);
    EXPECT_EQ(back->SID, QStringLiteral("0-250102030405-000000000000"));
}

TEST(SessionRecords, IndexListsAreCutAtWholeWords)
{
    QString longList;
    // Each entry takes four characters with its separator, so the loop stops at 75 entries and 300
    // characters, 299 after the chop. That is beyond the 255 a short string can hold; 64 whole
    // entries would fit exactly.
    for (int i = 0; longList.size() < 300; ++i)
        longList += QString::number(100 + i) + QLatin1Char(';');
    longList.chop(1);
    const QString cut = IndexListForShortString(longList);
    EXPECT_LE(cut.size(), 255);
    // A separator must follow the cut in the full list. A cut inside a number would be followed by
    // a digit, and an empty result would fail too.
    EXPECT_TRUE(longList.startsWith(cut + QLatin1Char(';')));
    EXPECT_FALSE(cut.endsWith(QLatin1Char(';')));
    EXPECT_EQ(IndexListForShortString(QStringLiteral("1;2")), QStringLiteral("1;2"));

    TStreamFiles files;
    TUserAnswer answer;
    answer.UsedTips = longList;
    const QByteArray bytes = files.Write([&](auto &s) { answer.SaveToStream(&s); });
    EXPECT_EQ(answer.UsedTips, longList) << "memory keeps the full list";
    EXPECT_EQ(files.ReadRecord<TUserAnswer>(bytes)->UsedTips, cut);
}

TEST(SessionRecords, RightAnswerPercent)
{
    TSessionAccount session;
    // A session without answers gives 0 and not a division by zero.
    EXPECT_EQ(session.GetRightAnswerPercent(), 0.0);
    // Two of the five answers are in state 2, but the result is 50 and not 40, so it is not a
    // plain share of state 2 among all answers.
    for (TAnswerState state : {2, 2, 3, 0, 1})
        session.UserAnswers->Add()->State = state;
    EXPECT_DOUBLE_EQ(session.GetRightAnswerPercent(), 50.0);

    TSessionAccount copy;
    copy.Assign(&session);
    EXPECT_EQ(copy.UserAnswers->Count(), 5);
    EXPECT_TRUE(copy.IsEqual(&session));
    copy.PID = QStringLiteral("other");
    EXPECT_FALSE(copy.IsEqual(&session));
}
