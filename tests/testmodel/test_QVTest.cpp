// The test object: its defaults, the test kind, the structure signature, the participant
// restrictions, and the test file. The file tests build their bytes with the stream's own
// primitives in the order the file carries its fields, independently of TTest's reader
// and writer, then check what the reader makes of them and that the writer gives the
// same bytes back.

#include <gtest/gtest.h>

#include "foundation/NVStream.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UPeople.h"
#include "testmodel/QVTest.h"
#include "tests/support/StreamFixture.h"
#include "tests/support/TestSupport.h"

#include <QtEndian>

#include <functional>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Warning expected when the signature or the size field of the prefix does not fit. The tests
// compare the complete list of warnings with it, so a second message would fail them as well as a
// different one.
const QString kNotATest = QStringLiteral("Данный файл не является тестом Quorvina");
// Warning expected for a version number outside 12 and 13. It is also the answer to version 11,
// although the text speaks of a newer program.
const QString kNewer =
    QStringLiteral("Для использования теста требуется загрузить более новую версию программного обеспечения.");

// ---------------------------------------------------------------------------------------
// A test file built field by field

struct TBodyOptions {
    // Stored as a full 32-bit integer, while the reader goes by its low byte: 0x0104 is read as
    // kind 4. WriteBody masks it the same way before it chooses the analyses.
    std::int32_t Kind = 4;
    bool GlobalFeedback = false;
    bool GlobalResult = false;
    // Written for kinds 3 and 4 alone. Zero means that the test's own score system follows in the
    // file; any other value means that nothing follows.
    std::uint8_t GlobalScoreSystem = 0;
    // The blocks form a chain: each one up to the fourth ends in a byte that tells whether the
    // next follows, so a body can stop after a block but cannot skip one. 5 writes the whole body.
    int LastBlock = 5;    // 0: the body ends after the analyses
    // The noisy form shows that the reader ignores what it should ignore, the canonical form is
    // needed wherever the writer's output is compared byte for byte with the built file.
    bool Canonical = false; // true: every value as the writer writes it (plain low bytes, end byte 0)
    bool Blocked = false;
};

// Fixed moments used by the built body.
const double kCreated = 43831.0;
// The fraction is the time of day, here three quarters of a day, so a reader that kept only the
// date would be noticed.
const double kModified = 43832.75;
// This date and the two of the period differ from day 45000, which a new test takes from the
// fixture's clock. A value read from the file can therefore be told from a default left in place.
const double kIntroDate = 44000.0;
const double kPeriodFrom = 44100.0;
const double kPeriodTo = 44200.0;

void WriteRecord(TNVFileStream &s, TNorvaneCollectionItem &record) { record.SaveToStream(&s); }

// The body of a test in the order of the file. Records are written by their own stream
// forms; the test's own fields by the stream primitives.
void WriteBody(TNVFileStream &s, const TBodyOptions &o)
{
    // Puts noise into the second byte of integers whose low byte alone counts. 2 becomes 0x7702,
    // or 30466, so a reader that took the whole integer would fail the check for 2. In canonical
    // form 2 stays 2, as the writer stores it.
    const auto lowByte = [&](std::int32_t plain) { return o.Canonical ? plain : plain | 0x7700; };
    s.WriteByte(1);                         // 1 IsValid
    s.WriteDateTime(TDateTime(kCreated));   // 2
    s.WriteDateTime(TDateTime(kModified));  // 3
    s.WriteInteger(o.Kind);                 // 4
    // From here on neighbouring fields of the same type mostly get different values, such as 7 and
    // 9 here, so that two fields read in the wrong order show up in EveryFieldReadFromItsPlace.
    s.WriteInteger(7);                      // 5 TestQuestionCount
    s.WriteInteger(9);                      // 6 TestRating
    s.WriteString(QStringLiteral("Тест памяти"), 1); // 7
    s.WriteString(QStringLiteral("alt"), 1);         // 8
    s.WriteString(QStringLiteral("T-1"), 1);         // 9
    s.WriteString(QStringLiteral("Категория"), 1);   // 10
    s.WriteString(QStringLiteral("Sub"), 1);         // 11
    s.WriteInteger(1212);                   // 12
    s.WriteByte(1);                         // 13 HasTimeLimit
    s.WriteDateTime(TDateTime(0.25));       // 14
    s.WriteByte(1);                         // 15 IsSexLimit
    s.WriteInteger(lowByte(2));             // 16 Sex
    s.WriteByte(1);                         // 17 IsAgeLimit
    // 7.5 and 18 have exact binary forms, so the test can compare the ages with plain equality
    // after the trip through the file.
    s.WriteFloat(7.5);                      // 18
    s.WriteFloat(18);
    s.WriteString(QStringLiteral("k19a"), 1); // 19
    s.WriteString(QStringLiteral("k19b"), 1);
    s.WriteInteger(lowByte(5));             // 20 HeaderCode
    s.WriteByte(21);                        // 21
    s.WriteByte(22);                        // 22
    s.WriteString(QStringLiteral("k22"), 1);
    // Three pairs of a code and a text, each carrying its index. The last is 32 with "p23-2",
    // which the test looks up at index 2 to see that the array was filled in order and to its end.
    for (int i = 0; i < 3; ++i) {           // 23
        s.WriteInteger(lowByte(30 + i));
        s.WriteString(QStringLiteral("p23-%1").arg(i), 2);
    }
    s.WriteByte(0x41);                      // 24
    // A new test has AllowedInAgent on, so the zero shows that the flag was read. The distinct
    // bytes 0x41 and 0x43 on both sides of it would expose a shift by one byte.
    s.WriteByte(0);                         //    AllowedInAgent
    s.WriteByte(0x43);
    s.WriteByte(1);                         //    HasRegistrationPassword
    s.WriteString(QStringLiteral("reg"), 1); // 25
    for (int i = 0; i < 2; ++i) {           // 26
        s.WriteInteger(lowByte(40 + i));
        s.WriteString(QStringLiteral("p26-%1").arg(i), 2);
    }
    s.WriteByte(1);                         // 27 HasTestingPassword
    s.WriteString(QStringLiteral("run"), 1); // 28
    // A set flag makes LoadFromFile return false, but only after the rest of the body has been
    // read, so the fields that follow are needed in a blocked file too.
    s.WriteByte(o.Blocked ? 1 : 0);         // 29 IsBlocked
    s.WriteByte(1);                         //    NotificationRequired
    // Eight single bytes, 50 to 57, one for each element of KeptField29; the test looks at the
    // last one.
    for (int i = 0; i < 8; ++i)
        s.WriteByte(std::uint8_t(50 + i));
    for (int i = 0; i < 10; ++i)            // 30
        s.WriteString(QStringLiteral("s%1").arg(i), 1);
    for (int i = 0; i < 5; ++i)             // 31
        s.WriteString(QStringLiteral("long%1").arg(i), 2);
    // Negative numbers from -100 to -109 check that the sign survives as well as the position.
    for (int i = 0; i < 10; ++i)            // 32
        s.WriteInteger(-100 - i);
    for (int i = 0; i < 5; ++i)             // 33
        s.WriteFloat(0.5 + i);
    for (int i = 0; i < 5; ++i)             // 34
        s.WriteDateTime(TDateTime(40000.0 + i));
    // When this flag is 1, fields 36 to 51 are left out of the file altogether and the reader goes
    // straight to field 52. Writing them anyway would shift everything behind them.
    s.WriteByte(o.GlobalFeedback ? 1 : 0);  // 35
    if (!o.GlobalFeedback) {
        // In file order: AnswerRefusalEnabled, TipsEnabled, ShowQuestionAnswerResult,
        // ShowAnswerCorrectionInfo, ShowGettingPointsInfo, ShowMaxAvailablePointsInfo and
        // ShowRightAnswerMessage. The first and the third are on in a new test, so their zeros
        // cannot be mistaken for defaults.
        for (int b : {0, 0, 0, 0, 1, 1, 0}) // 36 to 42
            s.WriteByte(std::uint8_t(b));
        s.WriteString(QStringLiteral("Верно"), 1);   // 43
        s.WriteByte(0);                              // 44
        s.WriteString(QStringLiteral("Неверно"), 1); // 45
        s.WriteByte(1);                              // 46
        s.WriteString(QStringLiteral("r.wav"), 1);   // 47
        s.WriteByte(1);                              // 48
        s.WriteString(QStringLiteral("w.wav"), 1);   // 49
        s.WriteByte(0);                              // 50 LetFeedBack
        s.WriteByte(1);                              // 51 BackActionDisabled
    }
    // Works like flag 35: 1 leaves out fields 53 to 58, and the loaded test keeps its defaults for
    // them, for example a ResendEMailCount of 3 instead of the 8 written here.
    s.WriteByte(o.GlobalResult ? 1 : 0);    // 52
    if (!o.GlobalResult) {
        for (int i = 0; i < 8; ++i)         // 53
            s.WriteByte(0);
        s.WriteString(QStringLiteral("boss@example.org"), 1); // 54
        s.WriteByte(1);                     // 55
        s.WriteInteger(8);                  // 56
        s.WriteByte(1);                     // 57
        s.WriteByte(1);                     // 58
    }
    // The three texts of the body use three text types: 0 here, 2 for the instruction, which gets
    // it from SetDocument, and 1 for the legal text.
    TNorvaneTextData purpose;               // 59
    purpose.TextType = 0;
    purpose.Text = QStringLiteral("Назначение");
    WriteRecord(s, purpose);
    TNorvaneTextData instruction;           // 60
    instruction.SetDocument(QStringLiteral("<p>Инструкция</p>"));
    WriteRecord(s, instruction);
    TDeveloper developer;                   // 61
    developer.Name = QStringLiteral("Разработчик");
    developer.CopyrightText = QStringLiteral("(c) 2020");
    WriteRecord(s, developer);
    s.WriteByte(0x62);                      // 62
    TNorvaneTextData legal;                 // 63
    legal.TextType = 1;
    legal.Text = QStringLiteral("Право");
    WriteRecord(s, legal);
    s.WriteByte(1);                         // 64 ShuffleQuestions
    s.WriteByte(1);                         // 65 ShuffleAnswers
    TLanguageItem language;                 // 66
    language.Name = QStringLiteral("English");
    WriteRecord(s, language);
    // Exactly one translation, so the collection's count is 1. HostileCountsFailWithinBounds finds
    // that count by comparing with a file that holds two.
    TNVCollection<TTranslationItem> translations; // 67
    translations.Add()->Strings = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    s.WriteCollection(&translations);
    TNVDataUnit splash;                     // 68
    splash.ItemType = 1;
    splash.ItemName = QStringLiteral("splash.png");
    WriteRecord(s, splash);
    // The collections of questions, answers and sections are built as local objects and written by
    // the stream, so no TTest takes part in making the bytes.
    TNVCollection<TQuestion> questions;     // 69
    TQuestion *q = questions.Add();
    q->Text = QStringLiteral("Вопрос");
    q->AnswerList = QStringLiteral("0;1");
    s.WriteCollection(&questions);
    TNVCollection<TAnswer> answers;         // 70
    answers.Add()->Text = QStringLiteral("Да");
    answers.Add()->Text = QStringLiteral("Нет");
    s.WriteCollection(&answers);
    TNVCollection<TSection> sections;       // 71
    sections.Add()->Name = QStringLiteral("Раздел");
    s.WriteCollection(&sections);
    // The same mask as in the reader, so that a kind such as 0x0302 gets the analyses of kind 2
    // behind it.
    const int kind = o.Kind & 0xFF;
    // Kind 3 has no field 72, although it shares its analysis form with kind 4. These four bytes
    // must be written for exactly the kinds the reader expects, or the analyses would be read from
    // the wrong place.
    if (kind == 2 || kind == 4)
        s.WriteInteger(7272);               // 72
    // Kind 1 carries one scheme, kind 2 two collections, kinds 3 and 4 a flag byte and perhaps a
    // score system. Other kinds, such as 0, 5, 6 or 9, carry nothing, and the byte for block 1
    // follows at once.
    switch (kind) {                         // 73
    case 1: {
        TAnalyseScheme scheme;
        scheme.SchemeKind = 3;
        scheme.AnalyseItems.Add()->ResultFormulation = QStringLiteral("итог");
        WriteRecord(s, scheme);
        break;
    }
    case 2: {
        TNVCollection<TAnalyseScheme> schemes;
        schemes.Add()->SchemeKind = 3;
        s.WriteCollection(&schemes);
        TNVCollection<TFinalAnalyse> finals;
        finals.Add()->ResultFormulation = QStringLiteral("общий итог");
        s.WriteCollection(&finals);
        break;
    }
    case 3:
    case 4:
        s.WriteByte(o.GlobalScoreSystem);
        // The pass level 55 differs from the 70 of a new test, which tells a score system read
        // from the file from an untouched one.
        if (o.GlobalScoreSystem == 0) {
            TPredeterminedAnalyse own;
            own.pa_PassLevel = 55;
            own.SaveToStream(&s);
        }
        break;
    default: break;
    }
    // This byte is written in every case. With LastBlock 0 it is a zero and the last byte of the
    // body, which the reader accepts as a regular end.
    s.WriteByte(o.LastBlock >= 1 ? 1 : 0);  // 74
    if (o.LastBlock < 1)
        return;
    // A new test saves session data, so the zero is visible after the load as a changed value.
    s.WriteByte(0);                         // block 1: SaveSessionData
    TNorvaneTextData intro;
    // The introduction text of a new test has type 2; type 0 shows that the record was read.
    intro.TextType = 0;
    intro.Text = QStringLiteral("Добро пожаловать");
    WriteRecord(s, intro);
    s.WriteByte(1);                         // HasIntro
    s.WriteByte(1);                         // IntroUntilDate
    s.WriteDateTime(TDateTime(kIntroDate));
    s.WriteByte(1);                         // IntroAutoClose
    // A time span stored as a fraction of a day: 0.0001 is 8.64 seconds.
    s.WriteDateTime(TDateTime(0.0001));
    s.WriteInteger(lowByte(2));             // ProfileMode
    s.WriteInteger(4);                      // ProfileCount
    s.WriteInteger(lowByte(1));             // ProfileValueKind
    s.WriteByte(o.LastBlock >= 2 ? 1 : 0);
    if (o.LastBlock < 2)
        return;
    s.WriteString(QStringLiteral("1;3"), 2); // block 2: BackDisabledList
    s.WriteByte(o.LastBlock >= 3 ? 1 : 0);
    if (o.LastBlock < 3)
        return;
    // The mere presence of this block makes the reader switch off the three flags for global
    // feedback, result and score settings, whatever fields 35, 52 and 73 said. Tests that look at
    // those flags end the body earlier.
    s.WriteInteger(lowByte(1));             // block 3: TestSessionView
    s.WriteByte(1);                         // SaveUncompletedSessions
    s.WriteByte(1);                         // SaveSessionAfterEachAnswer
    s.WriteByte(o.LastBlock >= 4 ? 1 : 0);
    if (o.LastBlock < 4)
        return;
    s.WriteByte(1);                         // block 4: BranchingOn
    s.WriteInteger(lowByte(1));             // BranchingKind
    TNVCollection<TBranchingItem> rules;
    rules.Add()->RightTarget = 3;
    s.WriteCollection(&rules);
    // A single record, not a collection: it has no count in front and must follow the branching
    // rules directly.
    TPreliminaryEstimate estimate;
    estimate.PreliminarySection = 2;
    WriteRecord(s, estimate);
    s.WriteByte(o.LastBlock >= 5 ? 1 : 0);
    if (o.LastBlock < 5)
        return;
    s.WriteString(QStringLiteral("b5"), 1); // block 5
    s.WriteInteger(55);
    s.WriteByte(1);                         // RunLimitOn
    s.WriteInteger(9);                      // MaxRuns
    s.WriteByte(1);                         // PeriodLimitOn
    s.WriteDateTime(TDateTime(kPeriodFrom));
    s.WriteDateTime(TDateTime(kPeriodTo));
    // This byte and 0x5B enclose AgentBan, so a flag read one place too early or too late would
    // change three checked values at once.
    s.WriteByte(0x5A);
    s.WriteByte(1);                         // AgentBan
    s.WriteByte(0x5B);
    s.WriteString(QStringLiteral("L1"), 2);
    s.WriteString(QStringLiteral("L2"), 2);
    // It stands where the earlier blocks have the byte announcing a next block. The reader accepts
    // 0x77 here without looking for more data, while the writer puts 0.
    s.WriteByte(o.Canonical ? 0 : 0x77);    // the final byte
}

// Overwrites eight bytes in place and does not make the array longer, so at + 8 must not exceed
// its size. In the prefix the size field starts at 12, behind the signature. The caller's array is
// changed, not a copy.
void PutInt64(QByteArray &bytes, qsizetype at, std::int64_t value) { qToLittleEndian<std::int64_t>(value, bytes.data() + at); }
// The four-byte form, with the same condition on the size. In the prefix it is used at 20 for the
// version and at 24 for the coding level; in the body it overwrites a collection count.
void PutInt32(QByteArray &bytes, qsizetype at, std::int32_t value) { qToLittleEndian<std::int32_t>(value, bytes.data() + at); }

// Shared by the file tests. The helpers go from options to bytes (BuildFile), from bytes to a path
// the loader can open (Put), and from a test object back to bytes (Saved), so that a test can
// alter the bytes between any two steps.
class TestFileTest : public ::testing::Test {
protected:
    // Collects the warnings, cursor changes and message pumping of the loads. It gathers over the
    // whole test, so in a loop the counts are sums over all rounds.
    TUiHooksRecorder Ui;
    // Keeps the day fixed for objects made in the tests. Defaults such as IntroDate and PeriodFrom
    // are then 45000.0, which TestFileEarlyEnd relies on.
    TScriptedClock TestClock;
    TStreamFiles Files;

    // A whole test file: the prefix with the matching size, the body in the coding level's form.
    QByteArray BuildFile(const TBodyOptions &o = {}, std::int32_t version = 13, std::int32_t codingLevel = 2)
    {
        // The body goes through a file of its own first, because levels 0 and 1 need it as one
        // finished run of bytes to put into a section.
        const QByteArray body = Files.Write([&](TNVFileStream &s) { WriteBody(s, o); }, QStringLiteral("body.dat"));
        const QByteArray file = Files.Write(
            [&](TNVFileStream &s) {
                s.WriteBuffer("Norvane Test", 12);
                // Holds the place of the file size, which is not known until everything is
                // written. The prefix is 12 bytes of signature, 8 of size, 4 of version and 4 of
                // coding level, 28 in all.
                s.WriteInt64(0);
                s.WriteInteger(version);
                s.WriteInteger(codingLevel);
                // The full integer is stored in the prefix, but the form of the body follows its
                // low byte: 256 gives the form of level 0 and 257 that of level 1.
                const int level = codingLevel & 0xFF;
                if (level == 0 || level == 1) {
                    // BeginSection and EndSection must enclose the body, since EndSection gives
                    // the section the form named by its argument: the pass phrase for level 0 and
                    // the XOR mask for level 1.
                    s.BeginSection();
                    s.WriteStringBytes(body, 4);
                    s.EndSection(level == 0 ? smPassPhrase1 : smXorMaskA);
                } else {
                    // For the other levels the body follows the prefix as it is, with nothing in
                    // front of it. Offsets found in such a file can thus be used to patch single
                    // fields.
                    s.WriteBuffer(body.constData(), body.size());
                }
            },
            QStringLiteral("built.test"));
        QByteArray patched = file;
        // The size counts the whole file, prefix included, in its final enciphered form. The
        // reader compares it with the real length, so it has to be set last.
        PutInt64(patched, 12, patched.size());
        return patched;
    }

    // Calls with the default name write to the same path, so each one replaces the file of the
    // call before. A loop has to load its file before the next Put.
    QString Put(const QByteArray &bytes, const QString &name = QStringLiteral("in.test"))
    {
        const QString path = Files.Path(name);
        WriteFileBytes(path, bytes);
        return path;
    }

    // The coding level comes from the caller and not from the test object, so a test loaded from
    // an enciphered file can still be written plain for a comparison. The bytes are returned in
    // memory, and a later call that rewrites the file leaves earlier results as they were.
    QByteArray Saved(TTest &test, std::int32_t level, int lastBlock = kTestFileLastBlock)
    {
        const QString path = Files.Path(QStringLiteral("saved.test"));
        test.SaveToFile(path, level, lastBlock);
        return ReadFileBytes(path);
    }
};

// ---------------------------------------------------------------------------------------
// Creation, test kind, signature

TEST(TestObjectCreation, DefaultsFromTheClockAndTheSettings)
{
    // Must exist before the test object, whose constructor takes its dates from the clock.
    TScriptedClock clock;
    clock.NowValue = TDateTime(45000.75);
    const std::int32_t saved = AppSettings.DefaultNewTestCryptoLevel;
    // The setting is global to the program. It is changed only for the time of the constructor and
    // put back before the first expectation, so a failure below cannot carry the changed value
    // into other tests.
    AppSettings.DefaultNewTestCryptoLevel = 0;
    TTest t;
    AppSettings.DefaultNewTestCryptoLevel = saved;

    EXPECT_EQ(t.CodingLevel, 0);
    // From the moment 45000.75 Created keeps only the day, while Modified keeps the time too. The
    // period and the introduction date are whole days as well.
    EXPECT_EQ(t.Created, TDateTime(45000.0));
    EXPECT_EQ(t.Modified, TDateTime(45000.75));
    EXPECT_EQ(t.PeriodFrom, TDateTime(45000.0));
    EXPECT_EQ(t.PeriodTo, TDateTime(45000.0));
    EXPECT_EQ(t.IntroDate, TDateTime(45000.0));
    EXPECT_EQ(t.AnalysisKind, 4);
    EXPECT_EQ(t.TID, QStringLiteral("Неопределенный"));
    EXPECT_EQ(t.Purpose->TextType, 0);
    EXPECT_EQ(t.Instruction->TextType, 0);
    EXPECT_EQ(t.LegalInfo->TextType, 0);
    // The introduction starts with type 2, the type SetDocument gives, unlike the three texts
    // above, which start with 0.
    EXPECT_EQ(t.IntroText->TextType, 2);
    EXPECT_EQ(t.Scheme->OwnerTest, &t);
    EXPECT_EQ(t.Scheme->SchemeKind, 0);
    EXPECT_EQ(t.ProfileCount, 1);
    EXPECT_EQ(t.MaxRuns, 3);
    EXPECT_EQ(t.ResendEMailCount, 3);
    EXPECT_EQ(t.RightAnswerMessage, QStringLiteral("Правильный ответ"));
    EXPECT_EQ(t.WrongAnswerMessage, QStringLiteral("Неправильный ответ"));
    EXPECT_TRUE(t.ShowQuestionAnswerResult);
    EXPECT_TRUE(t.AllowedInAgent);
    // The global score system is in use by default, yet the test has an object of its own with the
    // pass level 70. Code can read ScoreSystem without a null check on a new test.
    EXPECT_TRUE(t.UseGlobalScoreSystem);
    EXPECT_EQ(t.ScoreSystem->pa_PassLevel, 70);
}

struct TKindCase {
    // A list rather than one number, because an unknown kind keeps the analysis set before it, and
    // that needs a first call with a known kind. It must not be empty: the test reads its last
    // element.
    std::vector<int> Kinds; // set in this order
    int AnalysisKind;
};

class TestKindToAnalysis : public ::testing::TestWithParam<TKindCase> {};

// SetTestKind stores whatever byte it gets, but changes AnalysisKind only for the kinds 0 to 6.
// That is why the two are checked separately.
TEST_P(TestKindToAnalysis, Derived)
{
    TTest t;
    for (int k : GetParam().Kinds)
        t.SetTestKind(std::uint8_t(k));
    EXPECT_EQ(t.TestKind, GetParam().Kinds.back());
    EXPECT_EQ(t.AnalysisKind, GetParam().AnalysisKind);
}

// Kinds 1, 2 and 3 map to themselves, 4 to 3, and 0, 5 and 6 to 4. For {1, 9} TestKind becomes 9
// while AnalysisKind stays 1. For {7} on a new test it stays 4, the starting value.
INSTANTIATE_TEST_SUITE_P(Kinds, TestKindToAnalysis,
                         ::testing::Values(TKindCase{{0}, 4}, TKindCase{{1}, 1}, TKindCase{{2}, 2}, TKindCase{{3}, 3},
                                           TKindCase{{4}, 3}, TKindCase{{5}, 4}, TKindCase{{6}, 4},
                                           TKindCase{{1, 9}, 1}, TKindCase{{3, 255}, 3}, TKindCase{{2, 7}, 2},
                                           TKindCase{{7}, 4}));

// The lists are written as in the file, as words separated by semicolons. They are read as
// Latin-1, so the cases must stay within that character set.
struct TCrcQuestion {
    int Kind;
    const char *LeftItems;
    const char *AnswerList;
};
struct TCrcCase {
    const char *Name;
    std::vector<TCrcQuestion> Questions;
    // The parts of the questions in their order, joined by semicolons; empty for a test without
    // questions.
    const char *Signature;
};

class TestStructureSignature : public ::testing::TestWithParam<TCrcCase> {};

// A question gives its number of left items, a hyphen and its number of answers. Kind 7 gives the
// number of answers alone: three left items and five answers make "5", not "3-5".
TEST_P(TestStructureSignature, Parts)
{
    TTest t;
    for (const TCrcQuestion &q : GetParam().Questions) {
        TQuestion *question = t.Questions->Add();
        question->Kind = std::uint8_t(q.Kind);
        question->LeftItems = QString::fromLatin1(q.LeftItems);
        question->AnswerList = QString::fromLatin1(q.AnswerList);
    }
    EXPECT_EQ(t.GetTestCRC(), QString::fromLatin1(GetParam().Signature));
    // The second form writes into the caller's string. Starting from "old" shows that it replaces
    // the contents and does not append to them.
    QString out = QStringLiteral("old");
    t.GetTestCRC(out);
    EXPECT_EQ(out, QString::fromLatin1(GetParam().Signature));
}

// Only words between semicolons count, not the semicolons: ";;1;;" holds one word and ";2;;3;"
// two, which makes "1-2". A question of kind 7 with no answers still gives its "0".
INSTANTIATE_TEST_SUITE_P(
    Tests, TestStructureSignature,
    ::testing::Values(TCrcCase{"NoQuestions", {}, ""}, TCrcCase{"Essay", {{11, "", ""}}, "0-0"},
                      TCrcCase{"ChoiceAndMatching", {{0, "", "0;1;2;3"}, {7, "5;6;7", "0;1;2;3;4"}}, "0-4;5"},
                      TCrcCase{"EmptyRunsAreNoWords", {{5, ";;1;;", ";2;;3;"}}, "1-2"},
                      TCrcCase{"OrderKeepsLeftItems", {{6, "1;2", "3"}, {7, "", ""}}, "2-1;0"}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------
// Participant restrictions

struct TRestrictionCase {
    const char *Name;
    bool IsSexLimit;
    // Whom the test is meant for: 1 men, 2 women, 0 no restriction even when the limit is on.
    int Sex;
    // The participant's sex in the same coding. 0 and 3 stand for values that match neither.
    int SexID;
    bool IsAgeLimit;
    double AgeMin, AgeMax; // the participant is 7.5
    bool Allowed;
    // Expected messages in the order they appear. An empty list together with Allowed false means
    // a refusal without any message.
    std::vector<const char *> Warnings;
};

class TestUserRestrictions : public ::testing::TestWithParam<TRestrictionCase> {};

TEST_P(TestUserRestrictions, ResultAndWarnings)
{
    const TRestrictionCase &c = GetParam();
    TScriptedClock clock;
    clock.NowValue = TDateTime(45000.5);
    TUiHooksRecorder ui;
    TUser user;
    // 2740 days are slightly more than seven and a half years of 365.25 days (2739.4), so the age
    // is exactly 7.5 only when it is counted in whole months.
    user.Birthday = TDateTime(45000.5 - 2740); // 90 whole months
    // An assertion and not an expectation, since the cases at the age limits have no meaning
    // unless the age is exactly 7.5.
    ASSERT_DOUBLE_EQ(user.GetAge(), 7.5);
    user.SexID = std::uint8_t(c.SexID);

    TTest t;
    t.IsSexLimit = c.IsSexLimit;
    t.Sex = std::uint8_t(c.Sex);
    t.IsAgeLimit = c.IsAgeLimit;
    t.AgeMin = c.AgeMin;
    t.AgeMax = c.AgeMax;

    EXPECT_EQ(t.CheckUserRestrictions(&user), c.Allowed);
    QStringList expected;
    // The messages contain Cyrillic text, so they are converted from UTF-8 here, unlike the
    // Latin-1 strings of the signature cases.
    for (const char *w : c.Warnings)
        expected.append(QString::fromUtf8(w));
    EXPECT_EQ(ui.Texts(QStringLiteral("warning")), expected);
}

// Shown to a man when the test is for women, that is, Sex 2 against SexID 1.
const char *kForWomen = "Данный тест предназначен исключительно для женщин!";
// The reverse case, Sex 1 against SexID 2.
const char *kForMen = "Данный тест предназначен исключительно для мужчин!";

INSTANTIATE_TEST_SUITE_P(
    Cases, TestUserRestrictions,
    ::testing::Values(
        TRestrictionCase{"NoLimits", false, 0, 1, false, 0, 0, true, {}},
        TRestrictionCase{"ManForWomen", true, 2, 1, false, 0, 0, false, {kForWomen}},
        TRestrictionCase{"WomanForMen", true, 1, 2, false, 0, 0, false, {kForMen}},
        TRestrictionCase{"UnknownSexForWomenSilent", true, 2, 0, false, 0, 0, false, {}},
        TRestrictionCase{"OtherSexCodeSilent", true, 2, 3, false, 0, 0, false, {}},
        TRestrictionCase{"WomanForWomen", true, 2, 2, false, 0, 0, true, {}},
        TRestrictionCase{"SexZeroIsNoRestriction", true, 0, 1, false, 0, 0, true, {}},
        TRestrictionCase{"SexLimitOff", false, 2, 1, false, 0, 0, true, {}},
        TRestrictionCase{"AgeAtMinimum", false, 0, 1, true, 7.5, 18, true, {}},
        TRestrictionCase{"AgeAtMaximum", false, 0, 1, true, 3, 7.5, true, {}},
        TRestrictionCase{"AgeBelowMinimum", false, 0, 1, true, 7.6, 18, false,
                         {"Данный тест предназначен исключительно для лиц в возрасте от 7.6 до 18 лет!"}},
        TRestrictionCase{"AgeAboveMaximum", false, 0, 1, true, 3, 7.4, false,
                         {"Данный тест предназначен исключительно для лиц в возрасте от 3 до 7.4 лет!"}},
        TRestrictionCase{"AgeLimitOff", false, 0, 1, false, 10, 18, true, {}},
        TRestrictionCase{"SexAndAgeBothWarn", true, 1, 2, true, 10, 16.25, false,
                         {kForMen, "Данный тест предназначен исключительно для лиц в возрасте от 10 до 16.25 лет!"}}),
    [](const auto &info) { return std::string(info.param.Name); });

// A null user is a valid argument and means a refusal, not a crash and not a message.
TEST(TestUserRestrictionsWhole, NoUserIsRefusedSilently)
{
    TUiHooksRecorder ui;
    TTest t;
    EXPECT_FALSE(t.CheckUserRestrictions(nullptr));
    EXPECT_TRUE(ui.Events.empty());
}

TEST(TestUserRestrictionsWhole, SkipFlagPassesWithoutChecks)
{
    TUiHooksRecorder ui;
    TTest t;
    t.IsSexLimit = true;
    t.Sex = 2;
    t.IsAgeLimit = true;
    t.AgeMin = 100;
    t.AgeMax = 120;
    TUser user;
    user.SexID = 1;
    // The limits above would refuse this user on both counts. The flag makes the check return true
    // before any of them is looked at.
    user.SkipRestrictionChecks = true;
    EXPECT_TRUE(t.CheckUserRestrictions(&user));
    EXPECT_TRUE(ui.Events.empty());
    user.SkipRestrictionChecks = false; // a stand-alone person is checked
    EXPECT_FALSE(t.CheckUserRestrictions(&user));
    // One warning for the sex and one for the age. The recorder was empty up to here, so both come
    // from the second call.
    EXPECT_EQ(ui.Count(QStringLiteral("warning")), 2);
}

// ---------------------------------------------------------------------------------------
// The file prefix

enum class TOutcome { Usable, NotATest, Newer, FormatError };

// Each case derives its file from one valid file, so a single property differs and the outcome can
// be put down to it.
struct THeaderCase {
    const char *Name;
    // Takes the valid bytes by constant reference and returns a new array. A case is free to
    // ignore them, as the one for the empty file does.
    std::function<QByteArray(const QByteArray &valid)> Make; // from a valid plain file
    TOutcome Outcome;
};

// Exchanges exactly as many bytes as the new text has, so the length stays the same and the size
// field still fits. The array is a copy, which leaves the valid file unchanged for its caller.
QByteArray Replace(QByteArray bytes, qsizetype at, const char *with)
{
    bytes.replace(at, qsizetype(strlen(with)), with);
    return bytes;
}
QByteArray WithInt32(QByteArray bytes, qsizetype at, std::int32_t value)
{
    PutInt32(bytes, at, value);
    return bytes;
}
// The first n bytes of the valid file, with the size field (when the file holds it) set
// to n (matching) or to n + delta.
QByteArray Short(const QByteArray &valid, int n, int delta = 0)
{
    // The size field fills bytes 12 to 19, so it can be set only when at least 20 bytes are left.
    // For 27 bytes a delta of 0 stores 27, a delta of 1 for 20 bytes stores 21, and -27 for 27
    // bytes stores 0.
    QByteArray bytes = valid.left(n);
    if (n >= 20)
        PutInt64(bytes, 12, n + delta);
    return bytes;
}

// The fixture is already a gtest test class, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in the test base class a second time.
class TestFileHeader : public TestFileTest, public ::testing::WithParamInterface<THeaderCase> {};

TEST_P(TestFileHeader, Outcome)
{
    const QByteArray valid = BuildFile();
    const QString path = Put(GetParam().Make(valid));
    TTest t;
    switch (GetParam().Outcome) {
    case TOutcome::Usable:
        // The name lies in the body, so its check shows that the load went beyond the prefix.
        EXPECT_TRUE(t.LoadFromFile(path));
        EXPECT_EQ(t.TestName, QStringLiteral("Тест памяти"));
        EXPECT_TRUE(Ui.Texts(QStringLiteral("warning")).isEmpty());
        break;
    case TOutcome::NotATest:
        EXPECT_FALSE(t.LoadFromFile(path));
        EXPECT_EQ(Ui.Texts(QStringLiteral("warning")), QStringList{kNotATest});
        break;
    case TOutcome::Newer:
        EXPECT_FALSE(t.LoadFromFile(path));
        EXPECT_EQ(Ui.Texts(QStringLiteral("warning")), QStringList{kNewer});
        break;
    case TOutcome::FormatError:
        // A file that begins correctly and then ends too soon raises an exception instead of a
        // warning. Callers have to deal with both ways of failing.
        EXPECT_THROW(t.LoadFromFile(path), EFileFormatError);
        EXPECT_TRUE(Ui.Texts(QStringLiteral("warning")).isEmpty());
        break;
    }
    // The path is stored in the object even when the file is refused or the load throws, so a set
    // FileName does not mean that a test was loaded.
    EXPECT_EQ(t.FileName, path);
    EXPECT_EQ(Ui.Count(QStringLiteral("cursor+")), 1);
    EXPECT_EQ(Ui.Count(QStringLiteral("cursor-")), 1) << "the cursor is restored on every path";
}

using M = std::function<QByteArray(const QByteArray &)>;

// The cases fix the order of the checks: signature, size, version. Below 12 bytes the signature is
// incomplete, so it is not a test; from 12 to 19 it fits but the size field is cut, a format
// error. From 20 bytes the size is compared first: a wrong one means not a test, a right one lets
// the reader run into the end of the file. Version 14 with a wrong size is therefore reported as
// not a test.
INSTANTIATE_TEST_SUITE_P(
    Prefix, TestFileHeader,
    ::testing::Values(
        THeaderCase{"Valid", M([](const QByteArray &v) { return v; }), TOutcome::Usable},
        THeaderCase{"SignatureFirstLetterLower", M([](const QByteArray &v) { return Replace(v, 0, "n"); }), TOutcome::NotATest},
        THeaderCase{"SignatureSecondWordLower", M([](const QByteArray &v) { return Replace(v, 8, "t"); }), TOutcome::NotATest},
        THeaderCase{"SignatureOtherProgram", M([](const QByteArray &v) { return Replace(v, 0, "Quorvina Tst"); }), TOutcome::NotATest},
        THeaderCase{"OneByteAppended", M([](const QByteArray &v) { return v + QByteArray(1, '\0'); }), TOutcome::NotATest},
        THeaderCase{"SizeFieldOneLess", M([](const QByteArray &v) { QByteArray b = v; PutInt64(b, 12, v.size() - 1); return b; }), TOutcome::NotATest},
        THeaderCase{"SizeFieldHuge", M([](const QByteArray &v) { QByteArray b = v; PutInt64(b, 12, std::int64_t(1) << 40); return b; }), TOutcome::NotATest},
        THeaderCase{"Version11", M([](const QByteArray &v) { return WithInt32(v, 20, 11); }), TOutcome::Newer},
        THeaderCase{"Version12", M([](const QByteArray &v) { return WithInt32(v, 20, 12); }), TOutcome::Usable},
        THeaderCase{"Version13", M([](const QByteArray &v) { return WithInt32(v, 20, 13); }), TOutcome::Usable},
        THeaderCase{"Version14", M([](const QByteArray &v) { return WithInt32(v, 20, 14); }), TOutcome::Newer},
        THeaderCase{"Version14WithWrongSizeIsNotATest", M([](const QByteArray &v) { QByteArray b = WithInt32(v, 20, 14); PutInt64(b, 12, 1); return b; }), TOutcome::NotATest},
        THeaderCase{"Empty", M([](const QByteArray &) { return QByteArray(); }), TOutcome::NotATest},
        THeaderCase{"FiveBytes", M([](const QByteArray &v) { return v.left(5); }), TOutcome::NotATest},
        THeaderCase{"ElevenBytes", M([](const QByteArray &v) { return v.left(11); }), TOutcome::NotATest},
        THeaderCase{"TwelveBytes", M([](const QByteArray &v) { return v.left(12); }), TOutcome::FormatError},
        THeaderCase{"NineteenBytes", M([](const QByteArray &v) { return v.left(19); }), TOutcome::FormatError},
        THeaderCase{"TwentyBytesMatchingSize", M([](const QByteArray &v) { return Short(v, 20); }), TOutcome::FormatError},
        THeaderCase{"TwentyFourBytesMatchingSize", M([](const QByteArray &v) { return Short(v, 24); }), TOutcome::FormatError},
        THeaderCase{"TwentySevenBytesMatchingSize", M([](const QByteArray &v) { return Short(v, 27); }), TOutcome::FormatError},
        THeaderCase{"TwentyBytesDifferingSize", M([](const QByteArray &v) { return Short(v, 20, 1); }), TOutcome::NotATest},
        THeaderCase{"TwentySevenBytesDifferingSize", M([](const QByteArray &v) { return Short(v, 27, -27); }), TOutcome::NotATest},
        THeaderCase{"ShortWithWrongSignature", M([](const QByteArray &v) { return Replace(v.left(16), 0, "XXXXXXX"); }), TOutcome::NotATest},
        THeaderCase{"PrefixOnlyMatchingSize", M([](const QByteArray &v) { return Short(v, 28); }), TOutcome::FormatError}),
    [](const auto &info) { return std::string(info.param.Name); });

// Coding levels: the low byte of the stored value chooses the body's form.
struct TLevelCase {
    const char *Name;
    // The integer in the prefix, of which the loader keeps just the low byte.
    std::int32_t Stored;
    std::uint8_t Level;
};

class TestFileCodingLevel : public TestFileTest, public ::testing::WithParamInterface<TLevelCase> {};

// The test name stands near the start of the body and the last long string near its end, so
// together they show that the whole body was read in the right form.
TEST_P(TestFileCodingLevel, BodyReadInItsForm)
{
    const QString path = Put(BuildFile({}, 13, GetParam().Stored));
    TTest t;
    ASSERT_TRUE(t.LoadFromFile(path));
    EXPECT_EQ(t.CodingLevel, GetParam().Level);
    EXPECT_EQ(t.TestName, QStringLiteral("Тест памяти"));
    EXPECT_EQ(t.KeptBlock5Long[1], QStringLiteral("L2"));
}

// Stored 256 has the low byte 0 and loads as the pass phrase form, 257 as the XOR form. 255 is
// kept as 255 and read as plain, like 2.
INSTANTIATE_TEST_SUITE_P(Levels, TestFileCodingLevel,
                         ::testing::Values(TLevelCase{"PassPhrase", 0, 0}, TLevelCase{"Xor", 1, 1},
                                           TLevelCase{"Plain", 2, 2}, TLevelCase{"Level256IsPassPhrase", 256, 0},
                                           TLevelCase{"Level257IsXor", 257, 1}, TLevelCase{"Level255IsPlain", 255, 255}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(TestFileTest, PlainBodyUnderLevelZeroIsNotDeciphered)
{
    // A plain body announced as level 0 (or 256): the reader deciphers it and fails.
    for (std::int32_t level : {0, 256}) {
        QByteArray bytes = BuildFile({}, 13, 2);
        // Only the level at offset 24 changes. Signature, size and version still fit, so the
        // prefix is accepted and the error comes from reading the body.
        PutInt32(bytes, 24, level);
        TTest t;
        EXPECT_THROW(t.LoadFromFile(Put(bytes)), ENVError) << level;
    }
}

TEST_F(TestFileTest, MissingFileRaisesAccessError)
{
    TTest t;
    EXPECT_THROW(t.LoadFromFile(Files.Path(QStringLiteral("absent.test"))), EFileAccessError);
    // Compares the two counts with each other instead of with 1, so the test holds whether or not
    // the cursor is changed before the file is opened.
    EXPECT_EQ(Ui.Count(QStringLiteral("cursor-")), Ui.Count(QStringLiteral("cursor+")));
}

// ---------------------------------------------------------------------------------------
// The body

TEST_F(TestFileTest, EveryFieldReadFromItsPlace)
{
    TBodyOptions o;
    // The number 260, which is no kind by itself. It is loaded as TestKind 4, and AnalysisKind
    // becomes 3, as SetTestKind would derive it.
    o.Kind = 0x0104; // low byte 4
    TTest t;
    // Built in the noisy form, so the checks of Sex, HeaderCode, the pair codes, ProfileMode and
    // similar fields also check that the upper bytes are dropped.
    ASSERT_TRUE(t.LoadFromFile(Put(BuildFile(o))));

    EXPECT_TRUE(t.IsValid);
    EXPECT_EQ(t.Created, TDateTime(kCreated));
    EXPECT_EQ(t.Modified, TDateTime(kModified));
    EXPECT_EQ(t.TestKind, 4);
    EXPECT_EQ(t.AnalysisKind, 3);
    EXPECT_EQ(t.TestQuestionCount, 7);
    EXPECT_EQ(t.TestRating, 9);
    EXPECT_EQ(t.TestName, QStringLiteral("Тест памяти"));
    EXPECT_EQ(t.AltName, QStringLiteral("alt"));
    EXPECT_EQ(t.TID, QStringLiteral("T-1"));
    EXPECT_EQ(t.Category, QStringLiteral("Категория"));
    EXPECT_EQ(t.SubCategory, QStringLiteral("Sub"));
    EXPECT_EQ(t.KeptField12, 1212);
    EXPECT_TRUE(t.HasTimeLimit);
    EXPECT_EQ(t.TimeLimit, TDateTime(0.25));
    EXPECT_TRUE(t.IsSexLimit);
    EXPECT_EQ(t.Sex, 2);
    EXPECT_TRUE(t.IsAgeLimit);
    EXPECT_EQ(t.AgeMin, 7.5);
    EXPECT_EQ(t.AgeMax, 18);
    EXPECT_EQ(t.KeptField19[1], QStringLiteral("k19b"));
    // The file holds 0x7705 here.
    EXPECT_EQ(t.HeaderCode, 5);
    EXPECT_EQ(t.KeptField21, 21);
    EXPECT_EQ(t.KeptField22Byte, 22);
    EXPECT_EQ(t.KeptField22Text, QStringLiteral("k22"));
    EXPECT_EQ(t.KeptField23[2].Code, 32);
    EXPECT_EQ(t.KeptField23[2].Text, QStringLiteral("p23-2"));
    EXPECT_EQ(t.KeptField24First, 0x41);
    EXPECT_FALSE(t.AllowedInAgent);
    EXPECT_EQ(t.KeptField24Third, 0x43);
    EXPECT_TRUE(t.HasRegistrationPassword);
    EXPECT_EQ(t.RegistrationPassword, QStringLiteral("reg"));
    EXPECT_EQ(t.KeptField26[1].Code, 41);
    EXPECT_TRUE(t.HasTestingPassword);
    EXPECT_EQ(t.TestingPassword, QStringLiteral("run"));
    EXPECT_FALSE(t.IsBlocked);
    EXPECT_TRUE(t.NotificationRequired);
    EXPECT_EQ(t.KeptField29[7], 57);
    EXPECT_EQ(t.KeptShortStrings[9], QStringLiteral("s9"));
    EXPECT_EQ(t.KeptLongStrings[4], QStringLiteral("long4"));
    EXPECT_EQ(t.KeptIntegers[9], -109);
    EXPECT_EQ(t.KeptFloats[4], 4.5);
    EXPECT_EQ(t.KeptDateTimes[4], TDateTime(40004.0));
    // feedback options
    EXPECT_FALSE(t.AnswerRefusalEnabled);
    EXPECT_FALSE(t.TipsEnabled);
    EXPECT_FALSE(t.ShowQuestionAnswerResult);
    EXPECT_FALSE(t.ShowAnswerCorrectionInfo);
    EXPECT_TRUE(t.ShowGettingPointsInfo);
    EXPECT_TRUE(t.ShowMaxAvailablePointsInfo);
    EXPECT_FALSE(t.ShowRightAnswerMessage);
    EXPECT_EQ(t.RightAnswerMessage, QStringLiteral("Верно"));
    EXPECT_FALSE(t.ShowWrongAnswerMessage);
    EXPECT_EQ(t.WrongAnswerMessage, QStringLiteral("Неверно"));
    EXPECT_TRUE(t.PlayRightAnswerSound);
    EXPECT_EQ(t.RightAnswerSoundFileName, QStringLiteral("r.wav"));
    EXPECT_TRUE(t.PlayWrongAnswerSound);
    EXPECT_EQ(t.WrongAnswerSoundFileName, QStringLiteral("w.wav"));
    EXPECT_FALSE(t.LetFeedBack);
    EXPECT_TRUE(t.BackActionDisabled);
    // result options
    EXPECT_FALSE(t.ShowSessionResult);
    EXPECT_FALSE(t.ShowSessionResultOutcomePage);
    EXPECT_FALSE(t.AllowPrintSessionReport);
    EXPECT_EQ(t.SupervisorEMail, QStringLiteral("boss@example.org"));
    EXPECT_TRUE(t.AutoSendSessionDataByEMail);
    EXPECT_EQ(t.ResendEMailCount, 8);
    EXPECT_TRUE(t.AllowSendSessionDataByEMail);
    EXPECT_TRUE(t.AllowUnloadSessionData);
    // texts and content
    EXPECT_EQ(t.Purpose->Text, QStringLiteral("Назначение"));
    EXPECT_EQ(t.Instruction->TextType, 2);
    EXPECT_EQ(t.Instruction->Document()->Html, QStringLiteral("<p>Инструкция</p>"));
    EXPECT_EQ(t.Developer->CopyrightText, QStringLiteral("(c) 2020"));
    EXPECT_EQ(t.KeptField62, 0x62);
    EXPECT_EQ(t.LegalInfo->TextType, 1);
    EXPECT_EQ(t.LegalInfo->Text, QStringLiteral("Право"));
    EXPECT_TRUE(t.ShuffleQuestions);
    EXPECT_TRUE(t.ShuffleAnswers);
    EXPECT_EQ(t.Language->Name, QStringLiteral("English"));
    ASSERT_EQ(t.Translations->Count(), 1);
    EXPECT_EQ(t.Translations->Items(0)->Strings, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(t.Splash->ItemName, QStringLiteral("splash.png"));
    ASSERT_EQ(t.Questions->Count(), 1);
    EXPECT_EQ(t.Questions->Items(0)->Text, QStringLiteral("Вопрос"));
    ASSERT_EQ(t.Answers->Count(), 2);
    EXPECT_EQ(t.Answers->Items(1)->Text, QStringLiteral("Нет"));
    ASSERT_EQ(t.Sections->Count(), 1);
    EXPECT_EQ(t.Sections->Items(0)->Name, QStringLiteral("Раздел"));
    // Present because the low byte of the kind is 4.
    EXPECT_EQ(t.KeptField72, 7272);
    // 55 comes from the file's own score system, which is there because the flag before it is 0.
    EXPECT_EQ(t.ScoreSystem->pa_PassLevel, 55);
    // block 1
    EXPECT_FALSE(t.SaveSessionData);
    EXPECT_EQ(t.IntroText->Text, QStringLiteral("Добро пожаловать"));
    EXPECT_TRUE(t.HasIntro);
    EXPECT_TRUE(t.IntroUntilDate);
    EXPECT_EQ(t.IntroDate, TDateTime(kIntroDate));
    EXPECT_TRUE(t.IntroAutoClose);
    EXPECT_EQ(t.IntroAutoCloseTime, TDateTime(0.0001));
    EXPECT_EQ(t.ProfileMode, 2);
    EXPECT_EQ(t.ProfileCount, 4);
    EXPECT_EQ(t.ProfileValueKind, 1);
    // blocks 2 to 5
    EXPECT_EQ(t.BackDisabledList, QStringLiteral("1;3"));
    EXPECT_EQ(t.TestSessionView, 1);
    EXPECT_TRUE(t.SaveUncompletedSessions);
    EXPECT_TRUE(t.SaveSessionAfterEachAnswer);
    EXPECT_TRUE(t.BranchingOn);
    EXPECT_EQ(t.BranchingKind, 1);
    ASSERT_EQ(t.BranchingRules->Count(), 1);
    EXPECT_EQ(t.BranchingRules->Items(0)->RightTarget, 3);
    EXPECT_EQ(t.PreliminaryEstimate->PreliminarySection, 2);
    EXPECT_EQ(t.KeptBlock5Text, QStringLiteral("b5"));
    EXPECT_EQ(t.KeptBlock5Integer, 55);
    EXPECT_TRUE(t.RunLimitOn);
    EXPECT_EQ(t.MaxRuns, 9);
    EXPECT_TRUE(t.PeriodLimitOn);
    EXPECT_EQ(t.PeriodFrom, TDateTime(kPeriodFrom));
    EXPECT_EQ(t.PeriodTo, TDateTime(kPeriodTo));
    EXPECT_EQ(t.KeptBlock5AfterPeriod, 0x5A);
    EXPECT_TRUE(t.AgentBan);
    EXPECT_EQ(t.KeptBlock5Byte, 0x5B);
    EXPECT_EQ(t.KeptBlock5Long[0], QStringLiteral("L1"));
    // messages pumped per collection item and once more at the end
    EXPECT_GE(Ui.Count(QStringLiteral("messages")), 1);
    // The cursor is restored as the very last step, after the final pumping of messages. The check
    // of the message count above makes sure that the list has the two entries read here.
    EXPECT_EQ(Ui.Events.back().Kind, QStringLiteral("cursor-"));
    EXPECT_EQ(Ui.Events[Ui.Events.size() - 2].Kind, QStringLiteral("messages"));
}

// The analyses follow the test kind's low byte; field 72 only for kinds 2 and 4.
struct TAnalysesCase {
    const char *Name;
    std::int32_t Kind;
    // Used for kinds 3 and 4; for the others WriteBody leaves it out and the value has no effect.
    std::uint8_t GlobalScoreSystem;
};

class TestFileAnalyses : public TestFileTest, public ::testing::WithParamInterface<TAnalysesCase> {};

TEST_P(TestFileAnalyses, ReadByKind)
{
    TBodyOptions o;
    o.Kind = GetParam().Kind;
    o.GlobalScoreSystem = GetParam().GlobalScoreSystem;
    o.LastBlock = 2; // before block 3, which would force UseGlobalScoreSystem off
    TTest t;
    ASSERT_TRUE(t.LoadFromFile(Put(BuildFile(o))));
    const int kind = GetParam().Kind & 0xFF;
    EXPECT_EQ(t.TestKind, kind);
    // For a kind without field 72 the member keeps the 0 of a new object, since the reader skips
    // the field instead of reading a zero.
    EXPECT_EQ(t.KeptField72, (kind == 2 || kind == 4) ? 7272 : 0);
    EXPECT_EQ(t.Scheme->SchemeKind, kind == 1 ? 3 : 0);
    EXPECT_EQ(t.Scheme->AnalyseItems.Count(), kind == 1 ? 1 : 0);
    EXPECT_EQ(t.SectionSchemes->Count(), kind == 2 ? 1 : 0);
    EXPECT_EQ(t.FinalAnalyses->Count(), kind == 2 ? 1 : 0);
    // The only combination in which a score system is in the file. In each other case the object
    // keeps its pass level 70 and UseGlobalScoreSystem stays on, also for kinds that have no score
    // system in the file at all.
    const bool ownScoreSystem = (kind == 3 || kind == 4) && GetParam().GlobalScoreSystem == 0;
    EXPECT_EQ(t.ScoreSystem->pa_PassLevel, ownScoreSystem ? 55 : 70);
    EXPECT_EQ(t.UseGlobalScoreSystem, !ownScoreSystem);
    EXPECT_EQ(t.BackDisabledList, QStringLiteral("1;3")) << "the blocks after the analyses are in place";
}

// Knowledge4Global stores 2 to show that any value other than zero counts as global. 0x0302 and
// 0x7F01 must behave like kinds 2 and 1, and kind 9 like a kind without analyses.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TestFileAnalyses,
    ::testing::Values(TAnalysesCase{"None", 0, 0}, TAnalysesCase{"Scheme", 1, 0}, TAnalysesCase{"SectionSchemes", 2, 0},
                      TAnalysesCase{"KnowledgeOwnScoreSystem", 3, 0}, TAnalysesCase{"KnowledgeGlobal", 3, 1},
                      TAnalysesCase{"Knowledge4Own", 4, 0}, TAnalysesCase{"Knowledge4Global", 4, 2},
                      TAnalysesCase{"Questionnaire", 5, 0}, TAnalysesCase{"Sociometric", 6, 0},
                      TAnalysesCase{"UnknownKind", 9, 0}, TAnalysesCase{"LowByteTwo", 0x0302, 0},
                      TAnalysesCase{"LowByteOne", 0x7F01, 0}),
    [](const auto &info) { return std::string(info.param.Name); });

// A body that ends early keeps the defaults of what it does not reach.
class TestFileEarlyEnd : public TestFileTest, public ::testing::WithParamInterface<int> {};

// Each expectation switches at the block that carries its field. With the parameter 2, for
// instance, BackDisabledList is "1;3", while TestSessionView still has its default 0.
TEST_P(TestFileEarlyEnd, MissingBlocksKeepDefaults)
{
    const int last = GetParam();
    TBodyOptions o;
    o.Kind = 4;
    // The three flags are stored as on, so the file leaves out the options behind them. Only then
    // can the test show that block 3 switches the flags off without touching the options.
    o.GlobalFeedback = true;
    o.GlobalResult = true;
    o.GlobalScoreSystem = 1;
    o.LastBlock = last;
    TTest t;
    // Version 12 is used so that the load has to keep the number found in the file, as the next
    // check requires, and not replace it by 13.
    ASSERT_TRUE(t.LoadFromFile(Put(BuildFile(o, 12))));
    EXPECT_EQ(t.Version, 12);

    // block 1
    EXPECT_EQ(t.SaveSessionData, last < 1);
    EXPECT_EQ(t.HasIntro, last >= 1);
    EXPECT_EQ(t.IntroDate, last >= 1 ? TDateTime(kIntroDate) : TDateTime(45000.0));
    EXPECT_EQ(t.ProfileMode, last >= 1 ? 2 : 0);
    EXPECT_EQ(t.ProfileCount, last >= 1 ? 4 : 1);
    EXPECT_EQ(t.IntroText->TextType, last >= 1 ? 0 : 2);
    // block 2
    EXPECT_EQ(t.BackDisabledList, last >= 2 ? QStringLiteral("1;3") : QString());
    // block 3 and the three flags it turns off
    EXPECT_EQ(t.TestSessionView, last >= 3 ? 1 : 0);
    EXPECT_EQ(t.SaveUncompletedSessions, last >= 3);
    // The file said on, and it stays so up to block 2. From block 3 on the reader turns it off,
    // like the two flags below.
    EXPECT_EQ(t.UseGlobalScoreSystem, last < 3);
    EXPECT_EQ(t.UseGlobalFeedbackSettings, last < 3);
    EXPECT_EQ(t.UseGlobalResultSettings, last < 3);
    // the options absent from the file keep their defaults even when the flags go off
    EXPECT_TRUE(t.AnswerRefusalEnabled);
    EXPECT_EQ(t.RightAnswerMessage, QStringLiteral("Правильный ответ"));
    EXPECT_EQ(t.ResendEMailCount, 3);
    EXPECT_EQ(t.ScoreSystem->pa_PassLevel, 70);
    // block 4
    EXPECT_EQ(t.BranchingOn, last >= 4);
    EXPECT_EQ(t.BranchingRules->Count(), last >= 4 ? 1 : 0);
    EXPECT_EQ(t.PreliminaryEstimate->PreliminarySection, last >= 4 ? 2 : 0);
    // block 5
    EXPECT_EQ(t.RunLimitOn, last >= 5);
    EXPECT_EQ(t.MaxRuns, last >= 5 ? 9 : 3);
    EXPECT_EQ(t.PeriodLimitOn, last >= 5);
    EXPECT_EQ(t.PeriodFrom, last >= 5 ? TDateTime(kPeriodFrom) : TDateTime(45000.0));
    EXPECT_EQ(t.AgentBan, last >= 5);
}

INSTANTIATE_TEST_SUITE_P(Blocks, TestFileEarlyEnd, ::testing::Values(0, 1, 2, 3, 4, 5),
                         [](const auto &info) { return "AfterBlock" + std::to_string(info.param); });

TEST_F(TestFileTest, BlockedTestIsRefusedWithoutMessage)
{
    TBodyOptions o;
    o.Blocked = true;
    TTest t;
    // The same false as for a file that is not a test, but the object has been filled. IsBlocked
    // is what tells the two apart.
    EXPECT_FALSE(t.LoadFromFile(Put(BuildFile(o))));
    EXPECT_TRUE(t.IsBlocked);
    EXPECT_EQ(t.MaxRuns, 9) << "the whole body is read";
    EXPECT_TRUE(Ui.Texts(QStringLiteral("warning")).isEmpty());
}

// Every cut of a valid body (with the size field made to match) raises the stream's error.
class TestFileTruncated : public TestFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(TestFileTruncated, RaisesFormatError)
{
    // The parameter is the coding level. An enciphered body is cut in its enciphered form, so
    // there the error has to come up while the section is read.
    const QByteArray valid = BuildFile({}, 13, GetParam());
    int cuts = 0;
    // Starts with the bare prefix and moves on by 3 bytes in a plain file and by 97 in an
    // enciphered one, stopping before the full length, which would load without an error.
    for (qsizetype n = kTestFilePrefixSize; n < valid.size(); n += (GetParam() == 2 ? 3 : 97)) {
        QByteArray bytes = valid.left(n);
        // Without a fitting size the prefix check would refuse the file with a warning, and the
        // body would not be reached.
        PutInt64(bytes, 12, n);
        TTest t;
        EXPECT_THROW(t.LoadFromFile(Put(bytes)), EFileFormatError) << "cut at " << n;
        ++cuts;
    }
    // Keeps the test from passing with hardly any cuts. At steps of 97 the file must be longer
    // than the prefix and 485 bytes more to get six of them.
    EXPECT_GT(cuts, 5);
    EXPECT_EQ(Ui.Count(QStringLiteral("cursor+")), Ui.Count(QStringLiteral("cursor-")));
    EXPECT_TRUE(Ui.Texts(QStringLiteral("warning")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Levels, TestFileTruncated, ::testing::Values(0, 1, 2),
                         [](const auto &info) { return "Level" + std::to_string(info.param); });

// A load reads the clock once, however many questions it makes; every question without
// an introduction of its own takes that day. Outside a load a question reads the clock.
TEST(TestFileLoad, ReadsTheClockOnceForAllItsQuestions)
{
    // Counts the readings and passes on the scripted moment, so the dates stay predictable while
    // the number of calls is watched.
    class TCountingClock : public TScriptedClock {
    public:
        int NowReadings = 0;
        TDateTime Now() override
        {
            ++NowReadings;
            return TScriptedClock::Now();
        }
    };
    TUiHooksRecorder ui;
    TStreamFiles files;
    TCountingClock clock;
    clock.NowValue = TDateTime(45100.25);
    TTest source;
    // These questions have no introduction of their own, so their date is not taken from the file
    // but set anew at the load. The one added after them carries a date that has to be kept.
    for (int i = 0; i < 50; ++i)
        source.Questions->Add();
    TQuestion *introduced = source.Questions->Add();
    introduced->HasIntro = true;
    introduced->IntroDate = TDateTime(44000.0);
    const QString path = files.Path(QStringLiteral("questions.test"));
    source.SaveToFile(path, kCodingPlain);

    // The clock moves on between saving and loading. The questions were made on day 45100; finding
    // 45200 afterwards shows that the date comes from the load.
    clock.NowValue = TDateTime(45200.75);
    TTest t;
    // Set back after the object was made, since its constructor reads the clock too and would
    // otherwise be counted.
    clock.NowReadings = 0;
    ASSERT_TRUE(t.LoadFromFile(path));
    // One reading for 51 questions. If each question made during the load asked the clock itself,
    // the count would grow with the number of questions.
    EXPECT_EQ(clock.NowReadings, 1);
    ASSERT_EQ(t.Questions->Count(), 51);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(t.Questions->Items(i)->IntroDate, TDateTime(45200.0)) << i;
    EXPECT_EQ(t.Questions->Items(50)->IntroDate, TDateTime(44000.0));

    clock.NowValue = TDateTime(45300.5);
    const TQuestion alone;
    EXPECT_EQ(alone.IntroDate, TDateTime(45300.0));
    // The one reading of the load and one for the single question made after it.
    EXPECT_EQ(clock.NowReadings, 2);
}

TEST_F(TestFileTest, HostileCountsFailWithinBounds)
{
    // The translation count (field 67) replaced by a huge value; the stream refuses it
    // before allocating.
    TBodyOptions o;
    // The offset found below comes from the writer's output and is used in the built file, so the
    // two must be equal byte for byte. The noisy form would break that.
    o.Canonical = true;
    const QByteArray valid = BuildFile(o);
    TTest probe;
    ASSERT_TRUE(probe.LoadFromFile(Put(valid)));
    const QByteArray saved = Saved(probe, 2, kTestFileLastBlock);
    // If this fails, the offset search has no basis, so the test stops here.
    ASSERT_EQ(saved, valid);
    // Find the translation collection by writing a variant with two translations.
    probe.Translations->Add();
    // Differs from the valid file in the size field and, from the translation count on, in the
    // body. The search therefore starts behind the prefix.
    const QByteArray two = Saved(probe, 2);
    qsizetype at = kTestFilePrefixSize; // after the size field, which differs too
    // The file with two translations is the longer one, so the bound on the valid file covers both
    // arrays.
    while (at < valid.size() && valid[at] == two[at])
        ++at;
    ASSERT_GT(at, kTestFilePrefixSize);
    // The first differing byte is the low byte of the count (1 against 2).
    QByteArray bytes = valid;
    // Turns the count 1 into 2147483647 and leaves the length of the file as it was, so the prefix
    // is accepted and the failure comes from the count.
    PutInt32(bytes, at, 0x7FFFFFFF);
    TTest t;
    EXPECT_THROW(t.LoadFromFile(Put(bytes)), EFileFormatError);
}

// ---------------------------------------------------------------------------------------
// The writer

TEST_F(TestFileTest, WriterGivesBackTheBytesItRead)
{
    for (std::int32_t kind : {0, 1, 2, 3, 4, 5}) {
        for (int last = 0; last <= 5; ++last) {
            TBodyOptions o;
            o.Kind = kind;
            o.Canonical = true;
            o.LastBlock = last;
            // The two flags together run through their four combinations: both on for kind 0, both
            // off for 1 and 5, feedback alone for 2 and 4, result alone for 3.
            o.GlobalFeedback = kind % 2 == 0;
            o.GlobalResult = kind % 3 == 0;
            // Built with version 12. The comparison at the end also requires that the writer
            // stores the version it has read and not 13, the number a new test gets.
            const QByteArray built = BuildFile(o, 12, 2);
            TTest t;
            ASSERT_TRUE(t.LoadFromFile(Put(built)));
            if (last >= 3) { // block 3 turned the flags off; the writer writes what it holds
                // For kind 0 the built file has both flags on and no options behind them. After a
                // load with block 3 the flags are off, and the writer would store zeros followed
                // by the option fields, which is a different file.
                t.UseGlobalFeedbackSettings = o.GlobalFeedback;
                t.UseGlobalResultSettings = o.GlobalResult;
                t.UseGlobalScoreSystem = false;
            }
            // The last block is passed to the writer, which would otherwise write all five and
            // make the file longer than the built one.
            EXPECT_EQ(Saved(t, 2, last), built) << "kind " << kind << ", blocks up to " << last;
        }
    }
}

TEST_F(TestFileTest, SizeFieldIsTheWrittenLength)
{
    // 256 is stored whole in the prefix but enciphers like level 0, which the checks of the level
    // field and of the plain name cover between them.
    for (std::int32_t level : {0, 1, 2, 256}) {
        TTest t;
        t.TestName = QStringLiteral("Размер");
        // The name is the only value set here, so a nearly empty test must give a complete prefix
        // and a body as well.
        const QByteArray bytes = Saved(t, level);
        ASSERT_GE(bytes.size(), kTestFilePrefixSize);
        EXPECT_EQ(bytes.left(12), QByteArray("Norvane Test"));
        EXPECT_EQ(qFromLittleEndian<std::int64_t>(bytes.constData() + 12), bytes.size()) << level;
        EXPECT_EQ(qFromLittleEndian<std::int32_t>(bytes.constData() + 20), 13);
        EXPECT_EQ(qFromLittleEndian<std::int32_t>(bytes.constData() + 24), level);
        const bool plainName = bytes.contains(QByteArray::fromHex("d0e0e7ece5f0")); // "Размер" in 1251
        EXPECT_EQ(plainName, (level & 0xFF) > 1) << "levels 0 and 1 encipher the body";
    }
}

TEST_F(TestFileTest, PlainFileMatchesGolden)
{
    TBodyOptions o;
    o.Canonical = true;
    TTest t;
    // The golden file is made from a loaded test and not from a new one, so the dates are the
    // fixed ones of WriteBody and every block has content.
    ASSERT_TRUE(t.LoadFromFile(Put(BuildFile(o))));
    EXPECT_TRUE(MatchesGolden(QStringLiteral("test-file-plain"), Saved(t, 2)));
}

// A test with content in every record kind, for the round trip.
void FillRich(TTest &t, int kind)
{
    // Sets TestKind and with it AnalysisKind, on which the writer's choice of analyses depends. A
    // field added to the test needs a value here that differs from its default; otherwise the
    // round trip cannot notice when it is lost.
    t.SetTestKind(std::uint8_t(kind));
    t.IsValid = true;
    t.Created = TDateTime(44000);
    t.Modified = TDateTime(44001.25);
    t.TestQuestionCount = 3;
    t.TestRating = 5;
    t.TestName = QStringLiteral("Полный тест");
    t.AltName = QStringLiteral("Full");
    t.TID = QStringLiteral("T-77");
    t.Category = QStringLiteral("Память");
    t.SubCategory = QStringLiteral("Зрительная");
    t.KeptField12 = -5;
    t.HasTimeLimit = true;
    t.TimeLimit = TDateTime(0.5);
    t.IsSexLimit = true;
    t.Sex = 2;
    t.IsAgeLimit = true;
    t.AgeMin = 7.5;
    t.AgeMax = 99.25;
    t.KeptField19 = {QStringLiteral("a"), QStringLiteral("b")};
    // Above 127, so a byte treated as signed anywhere on the way would come back as a negative
    // number.
    t.HeaderCode = 200;
    t.KeptField21 = 3;
    t.KeptField22Byte = 4;
    t.KeptField22Text = QStringLiteral("k");
    t.KeptField23[1] = {9, QStringLiteral("pair")};
    t.KeptField24First = 1;
    t.AllowedInAgent = false;
    t.KeptField24Third = 2;
    t.HasRegistrationPassword = true;
    t.RegistrationPassword = QStringLiteral("r");
    t.KeptField26[0] = {1, QStringLiteral("x")};
    t.HasTestingPassword = true;
    t.TestingPassword = QStringLiteral("t");
    t.NotificationRequired = true;
    t.KeptField29[3] = 33;
    t.KeptShortStrings[5] = QStringLiteral("short");
    // Longer than 255 characters, more than a length of one byte can count. This is what sets the
    // long strings apart from the short ones.
    t.KeptLongStrings[2] = QString(300, QLatin1Char('l'));
    t.KeptIntegers[6] = 66;
    t.KeptFloats[1] = -1.5;
    t.KeptDateTimes[0] = TDateTime(1.5);
    // With the flag on, the feedback options would be left out of the file and the values below
    // would not come back. The same goes for the result flag further down.
    t.UseGlobalFeedbackSettings = false;
    t.TipsEnabled = false;
    t.RightAnswerMessage = QStringLiteral("Да!");
    t.WrongAnswerSoundFileName = QStringLiteral("no.wav");
    t.BackActionDisabled = true;
    t.UseGlobalResultSettings = false;
    t.AllowCopySessionResult = false;
    t.SupervisorEMail = QStringLiteral("s@x");
    t.ResendEMailCount = 1;
    t.Purpose->Text = QStringLiteral("Цель");
    // The length 5 is given explicitly for the picture's binary data, which contains bytes outside
    // printable text.
    t.Instruction->SetDocument(QStringLiteral("<p><b>Инструкция</b></p>"), {{QStringLiteral("p.png"), QByteArray("PNG\x01\x02", 5)}});
    t.LegalInfo->Text = QStringLiteral("Права");
    t.Developer->Name = QStringLiteral("Dev");
    t.Developer->CopyrightText = QStringLiteral("(c)");
    t.KeptField62 = 7;
    t.ShuffleQuestions = true;
    t.Language->Name = QStringLiteral("English");
    t.Language->Ext = QStringLiteral("ENG");
    TTranslationItem *tr = t.Translations->Add();
    tr->Language->Name = QStringLiteral("Deutsch");
    tr->Strings = {QStringLiteral("eins"), QStringLiteral("zwei")};
    t.Splash->ItemType = 1;
    t.Splash->ItemName = QStringLiteral("splash.png");
    t.Splash->Caption = QStringLiteral("Заставка");

    // Five answers, enough for the indexes 0 to 4 that the lists of the questions name. Only the
    // first gets a data unit, so answers with and without one are covered.
    for (int i = 0; i < 5; ++i) {
        TAnswer *a = t.Answers->Add();
        a->Text = QStringLiteral("Ответ %1").arg(i);
        a->Value = i;
        if (i == 0) {
            TNVDataUnit *u = a->DataUnits->Add();
            u->ItemType = 2;
            u->ItemName = QStringLiteral("a.wav");
        }
    }
    // The three questions use different kinds and key kinds, so different members of the key hold
    // content. Together they give the signature "0-4;5;0-0" that the round trip checks.
    TQuestion *q0 = t.Questions->Add();
    q0->Text = QStringLiteral("Выберите");
    q0->Kind = 0;
    q0->AnswerList = QStringLiteral("0;1;2;3");
    q0->Key->KeyKind = 1;
    q0->Key->AnswerIndex = 2;
    q0->Tips->Add()->Text = QStringLiteral("Подсказка");
    q0->Feedback->Text = QStringLiteral("Неверно");
    q0->HasIntro = true;
    q0->Intro->SetDocument(QStringLiteral("<p>Введение</p>"));
    q0->HasTimeLimit = true;
    q0->TimeLimit = 30;
    TQuestion *q1 = t.Questions->Add();
    q1->Kind = 7;
    q1->LeftItems = QStringLiteral("0;1;2");
    q1->AnswerList = QStringLiteral("0;1;2;3;4");
    q1->Key->KeyKind = 2;
    TDuplexInteger *p = q1->Key->Pairs->Add();
    p->Value1 = 0;
    p->Value2 = 4;
    TQuestion *q2 = t.Questions->Add();
    q2->Kind = 9;
    q2->Key->KeyKind = 12;
    q2->Key->Limit->Text = QStringLiteral("слово");
    q2->Key->Limit->Synonyms->Add()->Text = QStringLiteral("синоним");
    q2->Key->Limits->Add()->Text = QStringLiteral("второе");
    TSection *sec = t.Sections->Add();
    sec->Name = QStringLiteral("Раздел");
    sec->QuestionList = QStringLiteral("0;1;2");
    sec->UseAll = false;
    sec->DrawCount = 2;

    // Set for every kind, although the file carries it only for 2 and 4. For kinds 1 and 3 the
    // loaded test therefore has 0 here, which the comparison through written bytes does not see.
    t.KeptField72 = 72;
    // Each branch below has to point this at an item of its own analysis, because it is used
    // without a check after the switch. A new branch must do the same.
    TAnalyseItem *outcome = nullptr;
    switch (kind) {
    case 1:
        t.Scheme->SchemeKind = 1;
        t.Scheme->SubItems.Add()->Weight = 2.5;
        outcome = t.Scheme->AnalyseItems.Add();
        t.Scheme->ModifierKind = 3;
        t.Scheme->ModifierValue = 2;
        break;
    case 2: {
        TAnalyseScheme *s = t.SectionSchemes->Add();
        s->SchemeKind = 2;
        s->SubItems.Add()->QuestionIndex = 1;
        outcome = s->AnalyseItems.Add();
        TFinalAnalyse *f = t.FinalAnalyses->Add();
        f->FinalKind = 1;
        f->ResultFormulation = QStringLiteral("Итог");
        TFinalAnalyseCombItem *c = f->CombItems.Add();
        c->SectionIndex = 0;
        c->MaxValue = 10;
        c->ValueKind = 2;
        break;
    }
    // Serves kinds 3 and 4. The global flag has to be off for the score system to be written at
    // all.
    default:
        t.UseGlobalScoreSystem = false;
        t.ScoreSystem->pa_PassLevel = 60;
        t.ScoreSystem->pa_TipUsingPoints = -1;
        t.ScoreSystem->ss_ScoreSystemType = TScoreSystemType::AnswerKindValues;
        outcome = t.ScoreSystem->pa_AnalyseItems.Add();
        break;
    }
    outcome->IsAgeLimit = true;
    outcome->AgeMin = 10;
    outcome->IntervalMax = 50;
    outcome->ResultFormulation = QStringLiteral("Хорошо");
    outcome->ResultDescription->Text = QStringLiteral("Описание");
    outcome->ResultLookAt->ItemType = 1;
    outcome->ResultLookAt->ItemName = QStringLiteral("look.png");

    t.SaveSessionData = false;
    t.IntroText->SetDocument(QStringLiteral("<p>Привет</p>"));
    t.HasIntro = true;
    t.IntroAutoClose = true;
    // 0.001 of a day, that is 86.4 seconds.
    t.IntroAutoCloseTime = TDateTime(0.001);
    t.ProfileMode = 3;
    t.ProfileCount = 2;
    t.ProfileValueKind = 2;
    t.BackDisabledList = QStringLiteral("2;4");
    t.TestSessionView = 1;
    t.SaveSessionAfterEachAnswer = true;
    t.BranchingOn = true;
    t.BranchingKind = 1;
    TBranchingItem *rule = t.BranchingRules->Add();
    rule->QuestionIndex = 1;
    rule->WrongTarget = 1;
    t.PreliminaryEstimate->PreliminarySection = 1;
    t.PreliminaryEstimate->Basis = 1;
    t.PreliminaryEstimate->Branches.Add()->Sections = QStringLiteral("0;1");
    t.KeptBlock5Text = QStringLiteral("five");
    t.KeptBlock5Integer = 5;
    t.RunLimitOn = true;
    t.MaxRuns = 10;
    t.PeriodLimitOn = true;
    t.PeriodFrom = TDateTime(44000);
    t.PeriodTo = TDateTime(44365);
    t.KeptBlock5AfterPeriod = 1;
    t.AgentBan = true;
    t.KeptBlock5Byte = 2;
    t.KeptBlock5Long = {QStringLiteral("x"), QStringLiteral("y")};
    // A file with block 3 always reads these as off.
    t.UseGlobalScoreSystem = false;
}

struct TRoundTripCase {
    int Level;
    int Kind;
};

class TestFileRoundTrip : public TestFileTest, public ::testing::WithParamInterface<TRoundTripCase> {};

TEST_P(TestFileRoundTrip, WrittenTestReadsBackEqual)
{
    TTest original;
    FillRich(original, GetParam().Kind);
    const QString path = Files.Path(QStringLiteral("rich.test"));
    // Written at the tested level and with all blocks, since no last block is given.
    original.SaveToFile(path, GetParam().Level);

    TTest back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.CodingLevel, GetParam().Level);
    EXPECT_TRUE(Ui.Texts(QStringLiteral("warning")).isEmpty());

    // The same plain bytes from both: every field the file carries came back.
    EXPECT_EQ(Saved(back, 2), Saved(original, 2));

    // And the records compare equal by their own comparison.
    EXPECT_TRUE(CompareTestItemCollections(back.Questions.get(), original.Questions.get()));
    EXPECT_TRUE(CompareTestItemCollections(back.Answers.get(), original.Answers.get()));
    EXPECT_TRUE(CompareTestItemCollections(back.Sections.get(), original.Sections.get()));
    EXPECT_TRUE(CompareCollections(back.Translations.get(), original.Translations.get()));
    EXPECT_TRUE(CompareCollections(back.BranchingRules.get(), original.BranchingRules.get()));
    EXPECT_TRUE(back.PreliminaryEstimate->IsEqual(original.PreliminaryEstimate.get()));
    EXPECT_TRUE(back.Instruction->IsEqual(original.Instruction.get()));
    EXPECT_TRUE(back.IntroText->IsEqual(original.IntroText.get()));
    EXPECT_TRUE(back.Developer->IsEqual(original.Developer.get()));
    EXPECT_TRUE(back.Splash->IsEqual(original.Splash.get()));
    // Only the analysis that belongs to the kind is in the file, so only that one can be compared;
    // the others are at their defaults after the load.
    switch (GetParam().Kind) {
    case 1: EXPECT_TRUE(back.Scheme->IsEqual(original.Scheme.get())); break;
    case 2:
        EXPECT_TRUE(CompareCollections(back.SectionSchemes.get(), original.SectionSchemes.get()));
        EXPECT_TRUE(CompareCollections(back.FinalAnalyses.get(), original.FinalAnalyses.get()));
        break;
    default:
        EXPECT_EQ(back.ScoreSystem->pa_PassLevel, 60);
        EXPECT_EQ(back.ScoreSystem->ss_ScoreSystemType, TScoreSystemType::AnswerKindValues);
        EXPECT_TRUE(CompareCollections(&back.ScoreSystem->pa_AnalyseItems, &original.ScoreSystem->pa_AnalyseItems));
        break;
    }
    // The first question has no left items and four answers, "0-4"; the second is of kind 7 and
    // gives its five answers alone; the third has neither, "0-0".
    EXPECT_EQ(back.GetTestCRC(), QStringLiteral("0-4;5;0-0"));
    EXPECT_EQ(back.KeptLongStrings[2], original.KeptLongStrings[2]);
    EXPECT_EQ(back.HeaderCode, 200);
    EXPECT_EQ(back.MaxRuns, 10);
    EXPECT_EQ(back.AgeMax, 99.25);
}

// The three levels are combined with an analysis of each form. Level 2 takes kind 3 instead of 4,
// which also covers a score system without field 72 in front of it.
INSTANTIATE_TEST_SUITE_P(LevelsAndKinds, TestFileRoundTrip,
                         ::testing::Values(TRoundTripCase{0, 1}, TRoundTripCase{0, 2}, TRoundTripCase{0, 4},
                                           TRoundTripCase{1, 1}, TRoundTripCase{1, 2}, TRoundTripCase{1, 4},
                                           TRoundTripCase{2, 1}, TRoundTripCase{2, 2}, TRoundTripCase{2, 3}),
                         [](const auto &info) {
                             return "Level" + std::to_string(info.param.Level) + "Kind" + std::to_string(info.param.Kind);
                         });

} // namespace
