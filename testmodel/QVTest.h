#pragma once
// The test object TTest: one whole test in memory, with the reader of ".test" files and
// the writer of the same layout.
//
// A test comes into memory from a test file. The file is a plain prefix of 28 bytes
// (the 12 characters "Norvane Test", the Int64 size of the whole file, the Int32 version,
// the Int32 coding level) and a body: at coding level 0 one section of mode 1 (pass-phrase
// cipher), at level 1 one section of mode 2 (XOR scrambler), at any other level plain
// bytes. Only the low byte of the stored coding level counts (256 is level 0).
//
// The body is described once, in StreamFields, for both directions, so the writer always
// produces exactly what the reader reads. The body is the header fields, the options, the
// texts, the content, the analyses by test kind, then the newer blocks 1 to 5 chained by
// the versioning byte (0 ends the body, anything else announces the next block).
//
// Fields the file carries that the agent does not act on are read and kept (the Kept*
// members, named by their place in the body), so a test written back reads equal.
//
// Errors: LoadFromFile reports the two foreign-file conditions with a warning and the
// result false; everything else that goes wrong while reading (a file that cannot be
// opened, a short read, a count or length beyond the bytes left, a section that cannot be
// deciphered) raises ETestFileError, that is ENVError or one of its subclasses
// (EFileFormatError "Invalid file format", ECipherException, EFileAccessError), from the
// stream; the reader does not catch it. SaveToFile raises EFileAccessError when the file
// cannot be written.

#include "foundation/NVDateTime.h"
#include "foundation/NVErrors.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UCommonValues.h"
#include "testmodel/QVAnalyses.h"
#include "testmodel/QVQuestions.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVSessions.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace quorvina {

class TNVStreamIO;
class TNVFileStream;
class TUser;
class ITestIntroductionViews;

// 0 none, 1 psychological test, 2 multifactor psychological questionnaire, 3 and 4
// knowledge tests, 5 questionnaire, 6 sociometric test.
using TTestKind = std::uint8_t;
// Derived from the test kind, never stored: 1 one analysis scheme, 2 one scheme per
// section with final analyses and a profile text, 3 score system, 4 no evaluation.
using TAnalysisKind = std::uint8_t;
// How the profile text of a sectioned test is built.
using TProfileMode = std::uint8_t;
// 0 rules, 1 adaptive.
using TBranchingKind = std::uint8_t;

// Everything the test reader raises (see above): catch ETestFileError and show Message().
using ETestFileError = ENVError;

// The signature at the start of every test file (12 characters, no length).
inline const QString kTestFileSignature = QStringLiteral("Norvane Test");
inline constexpr int kTestFileSignatureLength = 12;
// The plain prefix: signature, Int64 size, Int32 version, Int32 coding level.
inline constexpr int kTestFilePrefixSize = 28;
// The offset of the Int64 size field.
inline constexpr int kTestFileSizeOffset = 12;
// The versions the reader accepts (same layout); the writer's default.
inline constexpr std::int32_t kTestFileMinVersion = 12;
inline constexpr std::int32_t kTestFileMaxVersion = 13;
// Coding levels (low byte of the stored value).
inline constexpr int kCodingPassPhrase = 0; // section mode 1
inline constexpr int kCodingXor = 1;        // section mode 2
inline constexpr int kCodingPlain = 2;      // any other value: plain body
// The largest test file the reader takes: a test is read whole into memory, so a larger
// file is refused with EFileFormatError before any of its body is read.
inline constexpr qint64 kMaxTestFileSize = qint64(256) << 20;
// The newest block of the body; StreamFields/SaveToFile write blocks up to lastBlock
// (0: the body ends right after the analyses).
inline constexpr int kTestFileLastBlock = 5;

// The identifier placeholder of a test without one.
inline const QString kUndefinedTestId = QStringLiteral("Неопределенный");

// The messages of the reader and of CheckUserRestrictions.
inline const QString kNotATestMessage = QStringLiteral("Данный файл не является тестом Quorvina");
inline const QString kNewerVersionMessage =
    QStringLiteral("Для использования теста требуется загрузить более новую версию программного обеспечения.");
inline const QString kSexRestrictionMessage = QStringLiteral("Данный тест предназначен исключительно для %s!");
inline const QString kSexRestrictionWomen = QStringLiteral("женщин");
inline const QString kSexRestrictionMen = QStringLiteral("мужчин");
inline const QString kAgeRestrictionMessage =
    QStringLiteral("Данный тест предназначен исключительно для лиц в возрасте от %s до %s лет!");

// A kept pair of the body: an Int32 of which the low byte is kept, and a long string.
struct TTestKeptPair {
    std::uint8_t Code = 0;
    QString Text;

    friend bool operator==(const TTestKeptPair &, const TTestKeptPair &) = default;
};

class TTest {
public:
    // A test with the defaults below; creates every owned object and collection and sets
    // TestKind 0 through SetTestKind. Dates come from the injected clock.
    TTest();
    ~TTest();
    TTest(const TTest &) = delete;
    TTest &operator=(const TTest &) = delete;

    // ---- identity and header
    QString FileName;               // the file last given to LoadFromFile
    std::int32_t Version = 13;      // format version of the file read (12 or 13)
    std::uint8_t CodingLevel = 1;   // AppSettings.DefaultNewTestCryptoLevel when created
    bool IsValid = false;
    TDateTime Created;              // today
    TDateTime Modified;             // now
    TTestKind TestKind = 0;         // set only through SetTestKind
    TAnalysisKind AnalysisKind = 4; // derived by SetTestKind
    std::int32_t TestQuestionCount = 0;
    std::int32_t TestRating = 0;
    QString TestName;
    QString AltName;                // not interpreted
    QString TID = kUndefinedTestId;
    QString Category;
    QString SubCategory;

    // ---- limits and restrictions
    bool HasTimeLimit = false;
    TDateTime TimeLimit;            // 0; only its time of day counts
    bool IsSexLimit = false;
    std::uint8_t Sex = 0;           // 1 male, 2 female; 0 no restriction
    bool IsAgeLimit = false;
    double AgeMin = 0;
    double AgeMax = 0;
    bool AllowedInAgent = true;
    bool HasRegistrationPassword = false;
    QString RegistrationPassword;
    bool HasTestingPassword = false;
    QString TestingPassword;
    bool IsBlocked = false;         // loading fails without a message
    bool NotificationRequired = false;
    bool RunLimitOn = false;
    std::int32_t MaxRuns = 3;
    bool PeriodLimitOn = false;
    TDateTime PeriodFrom;           // today
    TDateTime PeriodTo;             // today
    bool AgentBan = false;
    std::uint8_t HeaderCode = 0;    // field 20 (low byte); copied into the catalogue entry

    // ---- texts and media
    std::unique_ptr<TNorvaneTextData> Purpose;     // text type 0
    std::unique_ptr<TNorvaneTextData> Instruction; // text type 0
    std::unique_ptr<TNorvaneTextData> LegalInfo;   // text type 0
    std::unique_ptr<TDeveloper> Developer;
    std::unique_ptr<TLanguageItem> Language;
    std::unique_ptr<TNVCollection<TTranslationItem>> Translations;
    std::unique_ptr<TNVDataUnit> Splash;
    bool HasIntro = false;
    std::unique_ptr<TNorvaneTextData> IntroText;   // text type 2
    bool IntroUntilDate = false;
    TDateTime IntroDate;            // today
    bool IntroAutoClose = false;
    TDateTime IntroAutoCloseTime;   // 0; its time of day gives the seconds

    // ---- content and analyses
    std::unique_ptr<TNVCollection<TQuestion>> Questions;
    std::unique_ptr<TNVCollection<TAnswer>> Answers;
    std::unique_ptr<TNVCollection<TSection>> Sections;
    bool ShuffleQuestions = false;
    bool ShuffleAnswers = false;
    std::unique_ptr<TAnalyseScheme> Scheme;        // OwnerTest is this test; kind 0
    std::unique_ptr<TNVCollection<TAnalyseScheme>> SectionSchemes;
    std::unique_ptr<TNVCollection<TFinalAnalyse>> FinalAnalyses;
    TProfileMode ProfileMode = 0;
    std::int32_t ProfileCount = 1;
    std::uint8_t ProfileValueKind = 0; // 0 points / maximum, 1 points, 2 estimation
    bool UseGlobalScoreSystem = true;
    std::unique_ptr<TPredeterminedAnalyse> ScoreSystem;
    std::unique_ptr<TTestResult> Result;
    bool BranchingOn = false;
    TBranchingKind BranchingKind = 0;
    std::unique_ptr<TNVCollection<TBranchingItem>> BranchingRules;
    std::unique_ptr<TPreliminaryEstimate> PreliminaryEstimate;

    // ---- feedback options (names as GetOption uses them)
    bool UseGlobalFeedbackSettings = true; // when true in the file, the next sixteen are absent
    bool AnswerRefusalEnabled = true;
    bool TipsEnabled = true;
    bool ShowQuestionAnswerResult = true;
    bool ShowAnswerCorrectionInfo = true;
    bool ShowGettingPointsInfo = false;
    bool ShowMaxAvailablePointsInfo = false;
    bool ShowRightAnswerMessage = true;
    QString RightAnswerMessage = QStringLiteral("Правильный ответ");
    bool ShowWrongAnswerMessage = true;
    QString WrongAnswerMessage = QStringLiteral("Неправильный ответ");
    bool PlayRightAnswerSound = false;
    QString RightAnswerSoundFileName;
    bool PlayWrongAnswerSound = false;
    QString WrongAnswerSoundFileName;
    bool LetFeedBack = true;
    bool BackActionDisabled = false;
    QString BackDisabledList;       // 1-based question numbers joined by ";"

    // ---- result and session options (built-in defaults of the settings of these names)
    bool UseGlobalResultSettings = true; // when true in the file, the thirteen values are absent
    bool ShowSessionResult = true;       // not interpreted
    bool ShowSessionResultOutcomePage = true;
    bool ShowSessionResultAnswersPage = true;
    bool ShowSessionResultChartPage = true;
    bool AllowCopySessionResult = true;
    bool AllowSaveSessionResult = true;
    bool AllowPreviewSessionReport = true;
    bool AllowPrintSessionReport = true;
    bool SaveSessionData = true;
    bool AutoSendSessionDataByEMail = false;
    QString SupervisorEMail;
    std::int32_t ResendEMailCount = 3;
    bool AllowSendSessionDataByEMail = false; // not interpreted
    bool AllowUnloadSessionData = false;      // not interpreted
    std::uint8_t TestSessionView = 0;         // 0 classic page, 1 compact page
    bool SaveUncompletedSessions = false;
    bool SaveSessionAfterEachAnswer = false;

    // ---- fields kept but not interpreted, by their place in the body
    std::int32_t KeptField12 = 0;                  // 12: Int32
    std::array<QString, 2> KeptField19;            // 19: two short strings
    std::uint8_t KeptField21 = 0;                  // 21: byte
    std::uint8_t KeptField22Byte = 0;              // 22: byte ...
    QString KeptField22Text;                       //     ... then a short string
    std::array<TTestKeptPair, 3> KeptField23;      // 23: three pairs
    std::uint8_t KeptField24First = 0;             // 24: first of four bytes
    std::uint8_t KeptField24Third = 0;             // 24: third of four bytes
    std::array<TTestKeptPair, 2> KeptField26;      // 26: two pairs
    std::array<std::uint8_t, 8> KeptField29{};     // 29: the last eight of ten bytes
    std::array<QString, 10> KeptShortStrings;      // 30: ten short strings
    std::array<QString, 5> KeptLongStrings;        // 31: five long strings
    std::array<std::int32_t, 10> KeptIntegers{};   // 32: ten Int32
    std::array<double, 5> KeptFloats{};            // 33: five floats
    std::array<TDateTime, 5> KeptDateTimes{};      // 34: five date-times
    std::uint8_t KeptField62 = 0;                  // 62: byte after the developer card
    std::int32_t KeptField72 = 0;                  // 72: Int32, test kinds 2 and 4 only
    QString KeptBlock5Text;                        // block 5: short string ...
    std::int32_t KeptBlock5Integer = 0;            //          ... and Int32 at its start
    std::uint8_t KeptBlock5AfterPeriod = 0;        // block 5: byte after PeriodTo
    std::uint8_t KeptBlock5Byte = 0;               // block 5: byte after AgentBan ...
    std::array<QString, 2> KeptBlock5Long;         //          ... and two long strings

    // ---- operations

    // TestKind := kind; AnalysisKind := 4 for kinds 0, 5 and 6, 1 for 1, 2 for 2, 3 for 3
    // and 4; kinds 7 to 255 leave AnalysisKind as it is.
    void SetTestKind(std::uint8_t kind);

    // Reads a whole test file into this (fresh) object. True when the test may be used;
    // false for a foreign file (warning kNotATestMessage), a version other than 12 and 13
    // (warning kNewerVersionMessage) or a blocked test (no message). Other failures raise
    // ETestFileError (see the top of this file); a file with the signature that is larger
    // than kMaxTestFileSize raises EFileFormatError before its body is read. The clock is
    // read once for the whole load (the day new questions take).
    bool LoadFromFile(const QString &fileName);

    // Writes this test as a test file: the prefix with Version and codingLevel (stored as
    // the full Int32; its low byte chooses 0 pass-phrase section, 1 XOR section, other
    // plain), then the body with the blocks up to lastBlock (0 to 5). The Int64 size field
    // is patched once the body is written; the file is put in place in one rename.
    // Raises EFileAccessError when the file cannot be written.
    void SaveToFile(const QString &fileName, std::int32_t codingLevel, int lastBlock = kTestFileLastBlock);
    // Writes with the test's own CodingLevel.
    void SaveToFile(const QString &fileName) { SaveToFile(fileName, CodingLevel); }

    // The body in both directions (everything after the 28-byte prefix, inside the
    // section for levels 0 and 1). Writing stops after lastBlock; reading follows the file.
    void StreamFields(TNVStreamIO &io, int lastBlock = kTestFileLastBlock);

    // The structure signature: empty without questions; else per question "L-A" (numbers
    // of words of LeftItems and of AnswerList), for a matching question (kind 7) only "A",
    // joined by ";".
    void GetTestCRC(QString &signature) const;
    QString GetTestCRC() const;
    // The questions of a session (see QVSelection.h): indices joined by ";".
    void SelectQuestions(const QString &excluded, double percent, QString &out) const;
    // Scores one answer of a session under a score system (see QVScoring.h).
    void ScoreAnswer(const TQuestion *question, const TPredeterminedAnalyse *scoreSystem, TAnswerState &state,
                     double &maximum, double &points, const TUserAnswer *answer) const;
    // Evaluates a finished session into Result (see QVEvaluation.h); true when a result
    // was determined.
    bool Evaluate(TNVCollection<TUserAnswer> *answers, const TUser *person, const QString &usedQuestions);

    // The runs of this test recorded on this computer, by TID, in the options key of the
    // registry (see QVRunCounter.h); 0 when none or unreadable. IncRunCount stores one
    // more; failures are ignored.
    std::int32_t GetRunCount() const;
    void IncRunCount() const;
    // Shows the splash medium and the introductory windows before a session (see
    // QVIntroduction.h); the splash name is confined to the test's folders, a document
    // splash goes through the opening rule. Today's date comes from the injected clock.
    void ShowIntroduction(ITestIntroductionViews &views) const;

    // True when the person may take the test; shows its own refusal. No user: false,
    // without a message. A user with SkipRestrictionChecks: true, no check.
    bool CheckUserRestrictions(const TUser *user) const;
};

} // namespace quorvina
