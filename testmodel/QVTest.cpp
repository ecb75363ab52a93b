/*
 * Builds a new test with its defaults, moves a test between memory and its file, and answers two
 * questions about a loaded test: its structural signature and whether a given user may take it.
 * One routine, StreamFields, describes the body for both directions, so a field read in one order
 * is written in the same order. LoadFromFile and SaveToFile wrap it with an uncoded header
 * (signature, size, version, coding level) and, for two coding levels, a coded section around the
 * body. Flags and the test kind read early in the body decide which later fields exist, so the
 * order of the calls is the file format itself.
 */
#include "testmodel/QVTest.h"

#include "foundation/NVClock.h"
#include "foundation/NVStream.h"
#include "foundation/NVStreamIO.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "foundation/UPeople.h"

#include <QByteArray>

#include <optional>

namespace quorvina {

namespace {

// A record's stream form in the direction of io: the record's own LoadFromStream (which
// may reset fields before reading) or SaveToStream.
void Record(TNVStreamIO &io, TNorvaneCollectionItem &record)
{
    // These two methods are used rather than the record's StreamFields because the record may do
    // more around its fields, such as resetting them first.
    if (io.Writing())
        record.SaveToStream(io.Stream());
    else
        record.LoadFromStream(io.Stream());
}

void Pair(TNVStreamIO &io, TTestKeptPair &pair)
{
    io.ByteAsInteger(pair.Code);
    io.Long(pair.Text);
}

// The byte that ends the body (0) or announces the given block. Writing announces it
// while it is within lastBlock.
bool BlockFollows(TNVStreamIO &io, int block, int lastBlock)
{
    // With lastBlock 2 the writer puts 1 before block 1, 1 before block 2 and 0 where block 3
    // would start. The block number itself is not stored: a reader ignores both arguments, takes
    // any non-zero byte as "the next block follows" and knows the blocks by their position alone.
    if (io.Writing()) {
        const bool more = block <= lastBlock;
        io.Stream()->WriteByte(more ? 1 : 0);
        return more;
    }
    return io.Stream()->ReadByte() != 0;
}

// Replaces the first "%s" of a message.
QString FillFirst(QString text, const QString &value)
{
    // Just one marker is replaced per call, so nested calls fill a message from left to right: the
    // inner call takes the first "%s", the outer one the next. A text without a marker comes back
    // unchanged.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, value);
    return text;
}

// The shortest decimal form of a number (7.5, 18, 0.25).
QString ShortestNumber(double value) { return FormatNumber(value, 400); }

int WordCount(const QString &list) { return int(IndexWordCount(list)); }

} // namespace

// ---------------------------------------------------------------------------------------
// Creation

TTest::TTest()
{
    // A freshly made settings object holds the built-in values, not the user's current ones; those
    // are in AppSettings.
    const TAppSettings builtIn;
    // The clock is read once, so that Created, Modified and the other dates cannot fall on
    // different days when a test is made around midnight.
    const TDateTime now = Clock().Now();
    // Built from the whole day number, so the time of day is dropped; Modified alone keeps it.
    const TDateTime today(double(now.DayNumber()));

    // Unlike the options further down, this one follows the live setting. Only the low byte is
    // kept, as LoadFromFile does with the level in a file.
    CodingLevel = std::uint8_t(AppSettings.DefaultNewTestCryptoLevel & 0xFF);
    Created = today;
    Modified = now;
    PeriodFrom = today;
    PeriodTo = today;
    IntroDate = today;

    Purpose = std::make_unique<TNorvaneTextData>();
    Purpose->TextType = 0;
    Instruction = std::make_unique<TNorvaneTextData>();
    Instruction->TextType = 0;
    LegalInfo = std::make_unique<TNorvaneTextData>();
    LegalInfo->TextType = 0;
    Developer = std::make_unique<TDeveloper>();
    Language = std::make_unique<TLanguageItem>();
    Translations = std::make_unique<TNVCollection<TTranslationItem>>();
    Splash = std::make_unique<TNVDataUnit>();
    IntroText = std::make_unique<TNorvaneTextData>();
    IntroText->TextType = 2;

    Questions = std::make_unique<TNVCollection<TQuestion>>();
    Answers = std::make_unique<TNVCollection<TAnswer>>();
    Sections = std::make_unique<TNVCollection<TSection>>();
    Scheme = std::make_unique<TAnalyseScheme>();
    // A plain pointer back to this object. It is set once here and loading reads into the same
    // Scheme object, so code that replaces Scheme has to set it again.
    Scheme->OwnerTest = this;
    SectionSchemes = std::make_unique<TNVCollection<TAnalyseScheme>>();
    FinalAnalyses = std::make_unique<TNVCollection<TFinalAnalyse>>();
    ScoreSystem = std::make_unique<TPredeterminedAnalyse>();
    Result = std::make_unique<TTestResult>();
    BranchingRules = std::make_unique<TNVCollection<TBranchingItem>>();
    PreliminaryEstimate = std::make_unique<TPreliminaryEstimate>();

    // The result and session options start at the built-in defaults of their settings.
    ShowSessionResult = builtIn.ShowSessionResult;
    ShowSessionResultOutcomePage = builtIn.ShowSessionResultOutcomePage;
    ShowSessionResultAnswersPage = builtIn.ShowSessionResultAnswersPage;
    ShowSessionResultChartPage = builtIn.ShowSessionResultChartPage;
    AllowCopySessionResult = builtIn.AllowCopySessionResult;
    AllowSaveSessionResult = builtIn.AllowSaveSessionResult;
    AllowPreviewSessionReport = builtIn.AllowPreviewSessionReport;
    AllowPrintSessionReport = builtIn.AllowPrintSessionReport;
    SaveSessionData = builtIn.SaveSessionData;
    AutoSendSessionDataByEMail = builtIn.AutoSendSessionDataByEMail;
    SupervisorEMail = builtIn.SupervisorEMail;
    ResendEMailCount = builtIn.ResendEMailCount;
    AllowSendSessionDataByEMail = builtIn.AllowSendSessionDataByEMail;
    AllowUnloadSessionData = builtIn.AllowUnloadSessionData;
    TestSessionView = std::uint8_t(builtIn.TestSessionView & 0xFF);
    SaveUncompletedSessions = builtIn.SaveUncompletedSessions;
    SaveSessionAfterEachAnswer = builtIn.SaveSessionAfterEachAnswer;

    // Goes through the setter so that AnalysisKind is set along with the kind; kind 0 gives
    // analysis kind 4.
    SetTestKind(0);
}

TTest::~TTest() = default;

// Keeps AnalysisKind in step with TestKind, so the kind should be changed through here and not by
// assigning TestKind. For example, kind 4 gives analysis kind 3, while kind 9 is stored as it is
// and leaves AnalysisKind at its previous value.
void TTest::SetTestKind(std::uint8_t kind)
{
    TestKind = kind;
    switch (kind) {
    case 0:
    case 5:
    case 6: AnalysisKind = 4; break;
    case 1: AnalysisKind = 1; break;
    case 2: AnalysisKind = 2; break;
    case 3:
    case 4: AnalysisKind = 3; break;
    default: break; // unknown kinds keep the analysis kind
    }
}

// ---------------------------------------------------------------------------------------
// The body, both directions

void TTest::StreamFields(TNVStreamIO &io, int lastBlock)
{
    // The fields carry no names or tags: inserting, removing or swapping a call here, or changing
    // the call used for a field, makes existing files unreadable from that point on. New data
    // belongs in a further block after the last one. The numbers at the right count the positions
    // in the body.
    io.Boolean(IsValid);                                 // 1
    io.DateTime(Created);                                // 2
    io.DateTime(Modified);                               // 3
    // A copy is streamed so that a kind that was read reaches the object through SetTestKind,
    // which also derives AnalysisKind. This has to happen here, since TestKind decides further
    // down whether field 72 and which analysis data follow.
    std::uint8_t kind = TestKind;                        // 4
    io.ByteAsInteger(kind);
    if (io.Reading())
        SetTestKind(kind);
    io.Integer(TestQuestionCount);                       // 5
    io.Integer(TestRating);                              // 6
    io.Short(TestName);                                  // 7
    io.Short(AltName);                                   // 8
    io.Short(TID);                                       // 9
    io.Short(Category);                                  // 10
    io.Short(SubCategory);                               // 11
    io.Integer(KeptField12);                             // 12
    io.Boolean(HasTimeLimit);                            // 13
    // The flag has just been read or written, so both directions take the same branch. When it is
    // false the file has no value at all, and a load leaves TimeLimit as it was; the sex and age
    // limits below work the same way.
    if (HasTimeLimit)
        io.DateTime(TimeLimit);                          // 14
    io.Boolean(IsSexLimit);                              // 15
    if (IsSexLimit)
        io.ByteAsInteger(Sex);                           // 16
    io.Boolean(IsAgeLimit);                              // 17
    if (IsAgeLimit) {
        io.Float(AgeMin);                                // 18
        io.Float(AgeMax);
    }
    // No element count goes into the stream for this loop or the similar ones below. Both
    // directions rely on the length of the member, so changing that length shifts everything after
    // it.
    for (QString &s : KeptField19)                       // 19
        io.Short(s);
    io.ByteAsInteger(HeaderCode);                        // 20
    io.Byte(KeptField21);                                // 21
    io.Byte(KeptField22Byte);                            // 22
    io.Short(KeptField22Text);
    for (TTestKeptPair &p : KeptField23)                 // 23
        Pair(io, p);
    io.Byte(KeptField24First);                           // 24
    io.Boolean(AllowedInAgent);
    io.Byte(KeptField24Third);
    io.Boolean(HasRegistrationPassword);
    io.Short(RegistrationPassword);                      // 25
    for (TTestKeptPair &p : KeptField26)                 // 26
        Pair(io, p);
    io.Boolean(HasTestingPassword);                      // 27
    io.Short(TestingPassword);                           // 28
    io.Boolean(IsBlocked);                               // 29
    io.Boolean(NotificationRequired);
    for (std::uint8_t &b : KeptField29)
        io.Byte(b);
    for (QString &s : KeptShortStrings)                  // 30
        io.Short(s);
    for (QString &s : KeptLongStrings)                   // 31
        io.Long(s);
    for (std::int32_t &v : KeptIntegers)                 // 32
        io.Integer(v);
    for (double &v : KeptFloats)                         // 33
        io.Float(v);
    for (TDateTime &v : KeptDateTimes)                   // 34
        io.DateTime(v);

    io.Boolean(UseGlobalFeedbackSettings);               // 35
    // The whole group is absent when the flag is true. The test must use the flag as it stands in
    // the file, which is why block 3 changes it only after this part has been read.
    if (!UseGlobalFeedbackSettings) {
        io.Boolean(AnswerRefusalEnabled);                // 36 to 42
        io.Boolean(TipsEnabled);
        io.Boolean(ShowQuestionAnswerResult);
        io.Boolean(ShowAnswerCorrectionInfo);
        io.Boolean(ShowGettingPointsInfo);
        io.Boolean(ShowMaxAvailablePointsInfo);
        io.Boolean(ShowRightAnswerMessage);
        io.Short(RightAnswerMessage);                    // 43
        io.Boolean(ShowWrongAnswerMessage);              // 44
        io.Short(WrongAnswerMessage);                    // 45
        io.Boolean(PlayRightAnswerSound);                // 46
        io.Short(RightAnswerSoundFileName);              // 47
        io.Boolean(PlayWrongAnswerSound);                // 48
        io.Short(WrongAnswerSoundFileName);              // 49
        io.Boolean(LetFeedBack);                         // 50
        io.Boolean(BackActionDisabled);                  // 51
    }

    io.Boolean(UseGlobalResultSettings);                 // 52
    if (!UseGlobalResultSettings) {
        io.Boolean(ShowSessionResult);                   // 53
        io.Boolean(ShowSessionResultOutcomePage);
        io.Boolean(ShowSessionResultAnswersPage);
        io.Boolean(ShowSessionResultChartPage);
        io.Boolean(AllowCopySessionResult);
        io.Boolean(AllowSaveSessionResult);
        io.Boolean(AllowPreviewSessionReport);
        io.Boolean(AllowPrintSessionReport);
        io.Short(SupervisorEMail);                       // 54
        io.Boolean(AutoSendSessionDataByEMail);          // 55
        io.Integer(ResendEMailCount);                    // 56
        io.Boolean(AllowSendSessionDataByEMail);         // 57
        io.Boolean(AllowUnloadSessionData);              // 58
    }

    Record(io, *Purpose);                                // 59
    Record(io, *Instruction);                            // 60
    Record(io, *Developer);                              // 61
    io.Byte(KeptField62);                                // 62
    Record(io, *LegalInfo);                              // 63
    io.Boolean(ShuffleQuestions);                        // 64
    io.Boolean(ShuffleAnswers);                          // 65
    Record(io, *Language);                               // 66
    io.Collection(Translations.get());                   // 67
    Record(io, *Splash);                                 // 68
    io.Collection(Questions.get());                      // 69
    io.Collection(Answers.get());                        // 70
    io.Collection(Sections.get());                       // 71
    // Has to name the same kinds in both directions: a file of kind 2 or 4 has one more integer
    // here, and reading it under another kind would take that integer for the start of the
    // analysis data.
    if (TestKind == 2 || TestKind == 4)
        io.Integer(KeptField72);                         // 72

    // Only the data of the test's own kind is stored. Kinds 0, 5 and 6 store nothing here, and a
    // load leaves the objects of the other kinds untouched.
    switch (TestKind) {                                  // 73
    case 1: Record(io, *Scheme); break;
    case 2:
        io.Collection(SectionSchemes.get());
        io.Collection(FinalAnalyses.get());
        break;
    case 3:
    case 4:
        io.Boolean(UseGlobalScoreSystem);
        // A test on the global score system stores just the flag; its own ScoreSystem is then
        // neither written nor read.
        if (!UseGlobalScoreSystem) {
            if (io.Writing())
                ScoreSystem->SaveToStream(io.Stream());
            else
                ScoreSystem->LoadFromStream(io.Stream());
        }
        break;
    default: break;
    }

    // From here on the body may end before any block. A load that stops early returns normally,
    // and the fields of the blocks that did not come keep the values they had, which for a new
    // TTest are its initial ones.
    if (!BlockFollows(io, 1, lastBlock))                 // 74
        return;

    // Block 1
    io.Boolean(SaveSessionData);
    Record(io, *IntroText);
    io.Boolean(HasIntro);
    io.Boolean(IntroUntilDate);
    io.DateTime(IntroDate);
    io.Boolean(IntroAutoClose);
    io.DateTime(IntroAutoCloseTime);
    io.ByteAsInteger(ProfileMode);
    io.Integer(ProfileCount);
    io.ByteAsInteger(ProfileValueKind);
    if (!BlockFollows(io, 2, lastBlock))
        return;

    // Block 2
    io.Long(BackDisabledList);
    if (!BlockFollows(io, 3, lastBlock))
        return;

    // Block 3; a file that has it uses its own score system, feedback and result options.
    io.ByteAsInteger(TestSessionView);
    io.Boolean(SaveUncompletedSessions);
    io.Boolean(SaveSessionAfterEachAnswer);
    if (io.Reading()) {
        // The three flags have already done their work of telling which groups the body holds, so
        // clearing them now does not disturb the reading. A group that was left out keeps the
        // values the object had before the load. If such a test is saved again, the flags go out
        // as false and the groups are written in full.
        UseGlobalScoreSystem = false;
        UseGlobalFeedbackSettings = false;
        UseGlobalResultSettings = false;
    }
    if (!BlockFollows(io, 4, lastBlock))
        return;

    // Block 4
    io.Boolean(BranchingOn);
    io.ByteAsInteger(BranchingKind);
    io.Collection(BranchingRules.get());
    Record(io, *PreliminaryEstimate);
    if (!BlockFollows(io, 5, lastBlock))
        return;

    // Block 5
    io.Short(KeptBlock5Text);
    io.Integer(KeptBlock5Integer);
    io.Boolean(RunLimitOn);
    io.Integer(MaxRuns);
    io.Boolean(PeriodLimitOn);
    io.DateTime(PeriodFrom);
    io.DateTime(PeriodTo);
    io.Byte(KeptBlock5AfterPeriod);
    io.Boolean(AgentBan);
    io.Byte(KeptBlock5Byte);
    io.Long(KeptBlock5Long[0]);
    io.Long(KeptBlock5Long[1]);
    // Reached only when all five blocks are present; a body that ends earlier leaves through one
    // of the returns above.
    io.End();
}

// ---------------------------------------------------------------------------------------
// Reading and writing the file

bool TTest::LoadFromFile(const QString &fileName)
{
    TWaitCursor wait;
    FileName = fileName;

    // Held in an optional so that the stream can be destroyed before a warning is shown or the
    // function returns. The reference s is dead after each reset and must not be used there. If an
    // exception leaves the function, the optional destroys the stream as well.
    std::optional<TNVFileStream> stream(std::in_place, fileName, TOpenMode::OpenRead);
    TNVFileStream &s = *stream;
    s.FileName = fileName;
    s.Seek(0);

    const auto notATest = [&stream] {
        stream.reset();
        ShowWarning(kNotATestMessage);
        return false;
    };

    // The header checks run from the cheapest mark of a foreign file to the finer ones, all before
    // the body is touched. A wrong signature or size gives a warning and false, while a file over
    // the size limit throws, so callers have to handle both.
    if (s.ReadFixedStringBytes(kTestFileSignatureLength) != kTestFileSignature.toLatin1())
        return notATest();
    if (s.Size() > kMaxTestFileSize)
        throw EFileFormatError();
    // SaveToFile stores the full length of the finished file here, so a file that was cut short or
    // had bytes appended is turned away before its fields are read.
    if (s.ReadInt64() != s.Size())
        return notATest();
    // Assigned before it is checked: after a refusal because of the version, the object already
    // holds the refused number.
    Version = s.ReadInteger();
    if (Version < kTestFileMinVersion || Version > kTestFileMaxVersion) {
        stream.reset();
        ShowWarning(kNewerVersionMessage);
        return false;
    }
    // The level stands outside the coded section because it tells how the section has to be read.
    // Only the low byte counts, so a stored 258 is level 2. Levels other than the two named here
    // mean that the body follows directly.
    CodingLevel = std::uint8_t(s.ReadInteger() & 0xFF);
    const bool inSection = CodingLevel == kCodingPassPhrase || CodingLevel == kCodingXor;
    if (inSection)
        s.BeginReadSection(CodingLevel == kCodingPassPhrase ? smPassPhrase1 : smXorMaskA);

    // A named object, not a temporary, so that it still exists while StreamFields reads the
    // questions.
    const TQuestionDayScope today(Clock().Now());
    TNVStreamIO io(&s, false);
    StreamFields(io);
    UiHooks().ProcessMessages();
    // A blocked test is read completely and still gives false. So false does not mean that the
    // object is empty, and no warning is shown here for this case.
    const bool usable = !IsBlocked;

    if (inSection)
        s.EndReadSection();
    stream.reset();
    return usable;
}

// The coding comes from the codingLevel argument; the CodingLevel member is neither used nor
// changed. lastBlock is the last optional block to write, and 0 writes the body without any.
void TTest::SaveToFile(const QString &fileName, std::int32_t codingLevel, int lastBlock)
{
    TNVFileStream s(fileName, TOpenMode::Create);
    s.FileName = fileName;
    const QByteArray signature = kTestFileSignature.toLatin1();
    s.WriteBuffer(signature.constData(), signature.size());
    // Holds the place of the size, which is not known until the body and the end of its section
    // have been written.
    s.WriteInt64(0); // patched below
    s.WriteInteger(Version);
    s.WriteInteger(codingLevel);

    // The header got the whole value, but the choice of section uses the low byte, just as
    // LoadFromFile does; the two must agree or the body cannot be read back.
    const int level = codingLevel & 0xFF;
    const bool inSection = level == kCodingPassPhrase || level == kCodingXor;
    if (inSection)
        s.BeginSection();
    TNVStreamIO io(&s, true);
    StreamFields(io, lastBlock);
    if (inSection)
        s.EndSection(level == kCodingPassPhrase ? smPassPhrase1 : smXorMaskA);

    // Taken after EndSection, so that whatever the section adds is counted: LoadFromFile compares
    // this number with the size of the whole file.
    const qint64 size = s.Position();
    s.Seek(kTestFileSizeOffset);
    s.WriteInt64(size);
    // Back to the end of the data after the patch. Commit comes last, so an exception in any
    // earlier step leaves the function without it.
    s.Seek(size);
    s.Commit();
}

// ---------------------------------------------------------------------------------------
// Signature and restrictions

void TTest::GetTestCRC(QString &signature) const
{
    // The signature describes the shape of the test, not its contents: one part per question, in
    // question order, made of word counts. A kind 7 question with three answer words followed by a
    // question with two left items and four answer words gives "3;2-4". Rewording a question or
    // picking other answers of the same number leaves it unchanged; adding, removing or reordering
    // questions can change it. A test without questions gives an empty text.
    QStringList parts;
    for (int i = 0; i < Questions->Count(); ++i) {
        const TQuestion *q = Questions->Items(i);
        if (q->Kind == 7)
            parts.append(QString::number(WordCount(q->AnswerList)));
        else
            parts.append(QStringLiteral("%1-%2").arg(WordCount(q->LeftItems)).arg(WordCount(q->AnswerList)));
    }
    signature = parts.join(QLatin1Char(';'));
}

QString TTest::GetTestCRC() const
{
    QString signature;
    GetTestCRC(signature);
    return signature;
}

bool TTest::CheckUserRestrictions(const TUser *user) const
{
    // No user means no permission, without a message. The user's own exemption comes next and
    // skips both limits.
    if (!user)
        return false;
    if (user->SkipRestrictionChecks)
        return true;

    bool result = true;
    // A Sex of 0 restricts nobody even with the limit switched on. The word put into the message
    // is chosen by the user's SexID and not by the test's Sex; a user whose SexID is neither 1 nor
    // 2 is refused without a message.
    if (IsSexLimit && Sex != 0 && user->SexID != Sex) {
        result = false;
        if (user->SexID == 1)
            ShowWarning(FillFirst(kSexRestrictionMessage, kSexRestrictionWomen));
        else if (user->SexID == 2)
            ShowWarning(FillFirst(kSexRestrictionMessage, kSexRestrictionMen));
    }
    // Checked even when the sex limit has already failed, so one call can show both warnings.
    if (IsAgeLimit) {
        const double age = user->GetAge();
        // Both ends belong to the range: with limits 7.5 and 18, an age of 18 passes and 18.5 does
        // not. Written as a negated "inside" test, so that an age that is not a number is refused
        // too.
        if (!(AgeMin <= age && age <= AgeMax)) {
            // The inner call fills the lower limit and the outer one the upper, so the message has
            // to name them in that order.
            ShowWarning(FillFirst(FillFirst(kAgeRestrictionMessage, ShortestNumber(AgeMin)), ShortestNumber(AgeMax)));
            result = false;
        }
    }
    return result;
}

} // namespace quorvina
