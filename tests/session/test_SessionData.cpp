// The session data file byte by byte, its backup and a write that fails, its name; the two
// mails as the SMTP peer receives them, and the automatic sending with its retries.

#include "foundation/NVCipher.h"
#include "foundation/NVPath.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmInfo.h"
#include "session/USessionData.h"
#include "tests/session/ResultFixtures.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Runs the writer of the session data file and the mail senders against files and mails that can
// be read back, then compares results with values worked out by hand. SessionDataFileTest sets a
// clock, saves a filled session through SaveSessionDataFile, and reads the bytes at fixed offsets
// and again through the stream class. SessionMailTest builds on that file: it sends it, or lets
// AutoSendSessionData write and send it, and judges the outcome by the mails the peer received and
// the messages the hooks recorded. The expected names, subjects and moments come from the clock
// value in SetUp, so changing it changes many literals below.
std::int32_t Int32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<std::int32_t>(bytes.constData() + at);
}
// Like Int32At, this reads from an offset that need not be aligned and checks no bounds, so the
// caller has to know that eight bytes follow.
double DoubleAt(const QByteArray &bytes, qsizetype at) { return qFromLittleEndian<double>(bytes.constData() + at); }

// The record's stream form written on its own, as the data file carries it.
QByteArray StreamForm(const TSessionAccount &record, const QString &besideFile)
{
    // The record comes in as const, so a copy is streamed and the caller's session is only read.
    TSessionAccount copy;
    copy.Assign(&record);
    TNVFileStream stream(besideFile, TOpenMode::Create);
    stream.FileName = besideFile;
    // The section is opened but not ended: the record's bytes are taken straight from the section
    // buffer, still plain, which is why they can be compared with a deciphered section.
    stream.BeginSection();
    copy.SaveToStream(&stream);
    return stream.SectionBuffer.Data();
}

class SessionDataFileTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so agent is there before the
    // clock, the hooks and the session, and outlives them.
    TAgentScope agent;
    TScriptedClock clock;
    TUiHooksRecorder hooks;
    TSessionAccount session;

    void SetUp() override
    {
        // The 400 milliseconds matter: the file name carries whole seconds only, while the moment
        // stored in the file keeps the full value.
        clock.NowValue = TDateTime::EncodeDateTime(2024, 3, 5, 14, 30, 15, 400);
        FillFinishedSession(session);
    }
};

// The file is checked twice, first by offsets worked out by hand, then by reading the fields in
// sequence. The offsets catch a changed layout that a matching change in writer and reader would
// hide.
TEST_F(SessionDataFileTest, FieldsInOrderWithTheCountBeforeTheByteInASectionOfMode101)
{
    // Supplementary material named with a folder part goes into the companion folder.
    const QString material = agent.Path(QStringLiteral("Материалы/Карта мира.pdf"));
    QDir().mkpath(QFileInfo(material).path());
    WriteFileBytes(material, QByteArray("%PDF-1.4 map\n", 13));
    session.Result->ResultLookAt->ItemType = 4;
    session.Result->ResultLookAt->ItemName = material;

    const QString path = ExchangeFilePath(MakeSessionFileName());
    // The name is the clock value as two-digit year, month, day, hour, minute and second, so
    // 2024-03-05 14:30:15 gives 240305143015, followed by an underscore and the member identifier.
    EXPECT_EQ(path, agent.Path(QStringLiteral("Data/Exchange/240305143015_M0N1P2Q3R4S5.tsf")));
    EXPECT_TRUE(QFileInfo(agent.Path(QStringLiteral("Data/Exchange"))).isDir()) << "made on a fresh installation";
    ASSERT_TRUE(SaveSessionDataFile(path, &session));
    // Only the stored copy gets the bare material name. If the save changed the session itself, a
    // second save would no longer find the file.
    EXPECT_EQ(session.Result->ResultLookAt->ItemName, material) << "the session in memory keeps its names";

    const QByteArray bytes = ReadFileBytes(path);
    // 1, 2: the signature without a length, the format number.
    ASSERT_GT(bytes.size(), 34);
    // The signature fills bytes 0 to 25 with no length in front, so the format number starts at
    // 26, the section length at 30 and the section at 34.
    EXPECT_EQ(bytes.left(26), QByteArray("Quorvina Test Session Data"));
    EXPECT_EQ(Int32At(bytes, 26), 1);
    // 3: one section, a long string of the whole rest.
    const std::int32_t length = Int32At(bytes, 30);
    // Fatal on purpose: the offsets below make sense only if the section runs exactly to the end
    // of the file, with nothing after it.
    ASSERT_EQ(34 + qsizetype(length), bytes.size());
    // From here on offsets count from the start of the deciphered section, not from the start of
    // the file.
    const QByteArray section = XorTextWithMask(bytes.mid(34), 2); // the mode-101 cipher
    // 4: the moment of writing; 5, 6: the two identifiers as short strings.
    EXPECT_EQ(DoubleAt(section, 0), clock.NowValue.Value);
    // A short string is one length byte and its characters: 0x0c is 12, so each identifier takes
    // 13 bytes, 8 to 20 and 21 to 33. The literal is split because A is a hex digit and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(section.mid(8, 13), QByteArray("\x0c" "A1B2C3D4E5F6"));
    EXPECT_EQ(section.mid(21, 13), QByteArray("\x0c" "M0N1P2Q3R4S5"));
    // 7 before 8: the count 1 as Int32, then the byte 0.
    EXPECT_EQ(section.mid(34, 5), QByteArray("\x01\x00\x00\x00\x00", 5));
    // 9: the record in its own stream form (its material stored bare), 10: the byte 0.
    TSessionAccount stored;
    // The expected record is a second copy with the bare material name, because comparing with the
    // session itself would fail on the full path it keeps.
    stored.Assign(&session);
    stored.Result->ResultLookAt->ItemName = QStringLiteral("Карта мира.pdf");
    const QByteArray record = StreamForm(stored, agent.Path(QStringLiteral("reference.tsf")));
    EXPECT_EQ(section.mid(39, record.size()), record);
    // The fixed fields take 39 bytes (8 + 13 + 13 + 4 + 1), then comes the record and one closing
    // byte, so the size leaves no room for anything unexpected.
    EXPECT_EQ(section.size(), 39 + record.size() + 1);
    EXPECT_EQ(section.right(1), QByteArray(1, '\0'));

    // The companion folder holds the material, byte for byte.
    EXPECT_EQ(ReadFileBytes(agent.Path(QStringLiteral("Data/Exchange/240305143015_M0N1P2Q3R4S5.files/Карта мира.pdf"))),
              ReadFileBytes(material));

    // Read back through the stream as a reader of such files would.
    TNVFileStream in(path, TOpenMode::OpenRead);
    QString signature;
    // The signature has no length of its own, so a reader must already know that it is 26
    // characters long.
    in.ReadFixedString(26, signature);
    EXPECT_EQ(signature, kSessionDataSignature);
    EXPECT_EQ(in.ReadInteger(), 1);
    // The fields must be read in the order in which they were written: the section has no names or
    // tags to find them by.
    in.BeginReadSection(smXorMaskB);
    EXPECT_EQ(in.ReadDateTime(), clock.NowValue);
    EXPECT_EQ(in.ReadShortString(), InstallationId);
    EXPECT_EQ(in.ReadShortString(), ProductMemberId);
    EXPECT_EQ(in.ReadInteger(), 1);
    EXPECT_EQ(in.ReadByte(), 0);
    TSessionAccount back;
    back.LoadFromStream(&in);
    EXPECT_EQ(in.ReadByte(), 0);
    // Asked before the section is ended, this shows that the reader used up exactly what the
    // writer put in, with no bytes of the record left over.
    EXPECT_EQ(in.BytesLeft(), 0);
    in.EndReadSection();
    // Compared with the copy that holds the bare name, since that is what the file contains.
    EXPECT_TRUE(back.IsEqual(&stored));
    EXPECT_EQ(back.Result->SectionResults->Count(), 1);
    // Each change of the cursor has to be undone; the test asks for equal numbers, not for a
    // particular one.
    EXPECT_EQ(hooks.Count(QStringLiteral("cursor+")), hooks.Count(QStringLiteral("cursor-")));
}

TEST_F(SessionDataFileTest, TwoWritesInOneSecondKeepThePreviousFileAsTheBackup)
{
    const QString first = ExchangeFilePath(MakeSessionFileName());
    // Half a second later but still within second 15, so the name comes out the same and the
    // second save has to deal with an existing file.
    clock.NowValue = TDateTime::EncodeDateTime(2024, 3, 5, 14, 30, 15, 900); // the same second
    const QString second = ExchangeFilePath(MakeSessionFileName());
    ASSERT_EQ(first, second);
    const QString backup = agent.Path(QStringLiteral("Data/Exchange/240305143015_M0N1P2Q3R4S5.~ts"));

    // A different duration before each save makes the three files differ, so the comparisons below
    // can tell which version ended up under which name.
    session.SessionDuration = 1;
    ASSERT_TRUE(SaveSessionDataFile(first, &session));
    const QByteArray one = ReadFileBytes(first);
    EXPECT_FALSE(QFileInfo::exists(backup)) << "no backup of a file that was not there";

    session.SessionDuration = 2;
    ASSERT_TRUE(SaveSessionDataFile(second, &session));
    const QByteArray two = ReadFileBytes(second);
    EXPECT_NE(one, two);
    EXPECT_EQ(ReadFileBytes(backup), one);

    session.SessionDuration = 3;
    ASSERT_TRUE(SaveSessionDataFile(second, &session));
    EXPECT_EQ(ReadFileBytes(backup), two) << "the older backup is gone";
    // Three saves leave two files, the newest data file and one backup. Folders are not counted by
    // this filter.
    EXPECT_EQ(QDir(agent.Path(QStringLiteral("Data/Exchange"))).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(hooks.Count(QStringLiteral("information")) + hooks.Count(QStringLiteral("warning")), 0);
}

TEST_F(SessionDataFileTest, AWriteThatFailsLeavesThePreviousFileUnderItsName)
{
    // The first save runs without a limit and gives the previous version that has to survive the
    // failed one.
    const QString path = ExchangeFilePath(MakeSessionFileName());
    ASSERT_TRUE(SaveSessionDataFile(path, &session));
    const QByteArray previous = ReadFileBytes(path);

    // A bigger record than the file size limit lets through: the backup copy (as small as
    // the previous file) is made, the new file cannot be.
    for (int k = 0; k < 400; ++k)
        session.UserAnswers->Add()->AnswerText = QString(40, QLatin1Char('x'));
    // The limit holds for the whole process, so the old value is kept and put back before any
    // result is checked.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write return an error, which the code under test can turn into an exception.
    auto *savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The backup
    // needs previous.size() bytes and fits, while 400 answers of 40 characters add at least 16000
    // characters, far beyond the spare 512 bytes.
    limited.rlim_cur = rlim_t(previous.size() + 512);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool raised = false;
    // The outcome goes into a flag, so that nothing is checked or reported while the file size
    // limit is still in force.
    try {
        SaveSessionDataFile(path, &session);
    } catch (const EFileAccessError &) {
        raised = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadFileBytes(path), previous);
    // The backup is made before the new file is written, so after the failure the same old content
    // is found under both names.
    EXPECT_EQ(ReadFileBytes(ChangeFileExt(path, kSessionDataBackupExt)), previous);
    EXPECT_EQ(QDir(agent.Path(QStringLiteral("Data/Exchange"))).entryList(QDir::Files).size(), 2)
        << "no half-written file is left beside them";
}

TEST_F(SessionDataFileTest, ABackupThatCannotBeMadeWritesNothingAndSaysSo)
{
    const QString path = ExchangeFilePath(QStringLiteral("held.tsf"));
    WriteFileBytes(path, "previous");
    // A folder under the backup name stops the backup from being made. The data file itself could
    // still be written, so its unchanged content shows that the save gives up before touching it.
    QDir().mkpath(ChangeFileExt(path, kSessionDataBackupExt)); // the backup name is taken by a folder
    EXPECT_FALSE(SaveSessionDataFile(path, &session));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("previous"));
    // The whole list is compared, so exactly one message is allowed, and it has to name the data
    // file, not the backup.
    EXPECT_EQ(hooks.Texts(QStringLiteral("information")),
              QStringList{QStringLiteral("Доступ к файлу %1 запрещен. Возможно он создан более привилегированным "
                                         "пользователем или в текущий момент используется другим процессом. Сохраните "
                                         "файл под другим именем или согласуйте перемещение имеющегося файла с его "
                                         "владельцем.")
                              .arg(path)});

    // Nothing, without a message, for no name or no record.
    hooks.Events.clear();
    // A missing name or record gives a plain false, whereas the unusable folder below gives an
    // exception: a caller has to handle both ways of failing.
    EXPECT_FALSE(SaveSessionDataFile(QString(), &session));
    EXPECT_FALSE(SaveSessionDataFile(path, nullptr));
    EXPECT_TRUE(hooks.Events.empty());

    // A folder that does not exist: raised to the caller.
    EXPECT_THROW(SaveSessionDataFile(agent.Path(QStringLiteral("нет/такой/папки/x.tsf")), &session), EFileAccessError);
}

// ---------------------------------------------------------------------------------------
// Mails

class SessionMailTest : public ::testing::Test {
protected:
    TAgentScope agent;
    TScriptedClock clock;
    TSessionAccount session;
    TTest test;

    // Records the boxes; the resend box can run a step (the participant connecting).
    class THooks : public TUiHooksRecorder {
    public:
        // Empty unless a test sets it, and checked before the call because calling an empty
        // std::function throws.
        std::function<void()> OnResend;
        void ShowMessage(TMessageKind kind, const QString &caption, const QString &text) override
        {
            // The message is recorded first, so the list of warnings stays complete whatever the
            // step does.
            TUiHooksRecorder::ShowMessage(kind, caption, text);
            if (text == kResendMailMessage && OnResend)
                OnResend();
        }
    } hooks;

    void SetUp() override
    {
        EnsureCoreApplication();
        clock.NowValue = TDateTime::EncodeDateTime(2024, 3, 5, 14, 30, 15);
        FillFinishedSession(session);
        test.TID = session.TID;
        // The two addresses differ so that the recipient of a mail tells which of the settings was
        // used.
        test.SupervisorEMail = QStringLiteral("own-supervisor@example.org");
        AppSettings.SupervisorEMail = QStringLiteral("global-supervisor@example.org");
        // Scope 0 takes address and count from the test, scope 1 from the global settings; the
        // tests on scope below rely on this starting point.
        AppSettings.edu_SystemSettingsScope = 0;
        AppSettings.AutoSendSessionDataByEMail = false;
        test.AutoSendSessionDataByEMail = true;
    }

    QString DataFile()
    {
        // EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value; after a failed save the path is still returned.
        const QString path = ExchangeFilePath(MakeSessionFileName());
        EXPECT_TRUE(SaveSessionDataFile(path, &session));
        return path;
    }
    // The texts of the warnings, the resend one as "resend", the no-connection one as "offline".
    QStringList Warnings() const
    {
        // A text that is neither of the two known ones is passed on unchanged, so an unexpected
        // warning shows up in full when a comparison fails.
        QStringList out;
        for (const QString &t : hooks.Texts(QStringLiteral("warning")))
            out << (t == kResendMailMessage ? QStringLiteral("resend") : t == NoInternetMessage() ? QStringLiteral("offline") : t);
        return out;
    }
};

TEST_F(SessionMailTest, SessionMailCarriesItsSubjectBodyAndTheFileByteForByte)
{
    QUORVINA_MAIL_PEER(peer);
    // The subject is one header line, and a line break inside it would end it early. The breaks
    // have to be dropped without a replacement: the identifier arrives as DEMOGEO-01.
    session.TID = QStringLiteral("DEMO\r\nGEO-01"); // line breaks in an identifier
    session.SID = QStringLiteral("0-240305140709-\nA1B2C3D4E5F6");
    // Saved after the identifiers were changed, so the file and the mail are made from the same
    // record.
    const QString path = DataFile();
    ASSERT_TRUE(SendSessionDataByEMail(path, &test, &session));
    const auto mails = peer.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const auto &m = mails[0];
    EXPECT_EQ(m.Recipients, QStringList{QStringLiteral("own-supervisor@example.org")});
    // The moment in brackets is the start of the session, 14:07:09, not the time of sending, which
    // the clock puts at 14:30:15.
    EXPECT_EQ(m.Subject, QStringLiteral("Test Session 0-240305140709-A1B2C3D4E5F6 [DEMOGEO-01, "
                                        "0-240101090000-A1B2C3D4E5F6, 05.03.2024 14:07:09]"));
    // Splitting accepts both kinds of line end, so the check is about the two lines themselves; a
    // trailing empty line would still fail it.
    EXPECT_EQ(m.Text.split(QRegularExpression(QStringLiteral("\r?\n"))),
              (QStringList{QStringLiteral("Test Session 0-240305140709-A1B2C3D4E5F6"),
                           QStringLiteral("[DEMOGEO-01, 0-240101090000-A1B2C3D4E5F6, 05.03.2024 14:07:09]")}));
    ASSERT_EQ(m.Attachments.size(), 1);
    EXPECT_EQ(m.Attachments[0].toObject().value(QStringLiteral("name")).toString(), QFileInfo(path).fileName());
    // The peer hands the attachment over in base64, so it is decoded before being compared with
    // the file on disk.
    EXPECT_EQ(QByteArray::fromBase64(m.Attachments[0].toObject().value(QStringLiteral("data")).toString().toLatin1()),
              ReadFileBytes(path));
    EXPECT_TRUE(m.Defects.isEmpty());
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty());
}

TEST_F(SessionMailTest, NotificationHasExactlySevenBodyLines)
{
    QUORVINA_MAIL_PEER(peer);
    // No session is passed here, so the moment in the subject and body is the clock's, 14:30:15.
    ASSERT_TRUE(SendTestingNotification(QStringLiteral("DEMO-\r\nGEO"), QStringLiteral("PID-1"), &test));
    const auto mails = peer.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Subject,
              QStringLiteral("Testing Notification: 05.03.2024 14:30:15 [TID = \"DEMO-GEO\", PID = \"PID-1\"]"));
    QString text = mails[0].Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The first, third and last of the seven lines are empty. Address, computer and user differ
    // between machines, so the expected line is built from dmInfo itself.
    EXPECT_EQ(lines, (QStringList{QString(), QStringLiteral("Testing Notification: "), QString(),
                                  QStringLiteral("05.03.2024 14:30:15"), QStringLiteral("TID = \"DEMO-GEO\", PID = \"PID-1\""),
                                  dmInfo.IPAddress() + QStringLiteral(", ") + dmInfo.ComputerName() + QStringLiteral(", ")
                                      + dmInfo.UserName(),
                                  QString()}));
    EXPECT_TRUE(mails[0].Attachments.isEmpty());
}

TEST_F(SessionMailTest, SenderIsCheckedBeforeTheRecipientAndEachMissingPartStopsTheMail)
{
    const QString path = DataFile();
    // Sender and recipient are both missing at first, so a warning about the sender alone shows
    // which check comes first.
    AppSettings.EMail_SMTPFromAddress.clear();
    AppSettings.EMail_SMTPServer = QStringLiteral("127.0.0.1");
    // With a closed port a mail that slipped past the checks would end in the connection warning,
    // which the lists below would show.
    dmInet.SmtpPort = ClosedPort();
    test.SupervisorEMail.clear();
    EXPECT_FALSE(SendSessionDataByEMail(path, &test, &session));
    EXPECT_FALSE(SendTestingNotification(QStringLiteral("T"), QStringLiteral("P"), &test));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), (QStringList{kNoSenderAddressMessage, kNoSenderAddressMessage}));

    hooks.Events.clear();
    AppSettings.EMail_SMTPFromAddress = QStringLiteral("agent@example.org");
    EXPECT_FALSE(SendSessionDataByEMail(path, &test, &session));
    EXPECT_FALSE(SendTestingNotification(QStringLiteral("T"), QStringLiteral("P"), &test));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), (QStringList{kNoSupervisorAddressMessage, kNoSupervisorAddressMessage}));

    // No file, no test, no record: false without a message.
    hooks.Events.clear();
    // The recipient is still empty here, yet no warning appears: the missing file is noticed
    // before the addresses are looked at.
    EXPECT_FALSE(SendSessionDataByEMail(agent.Path(QStringLiteral("missing.tsf")), &test, &session));
    EXPECT_FALSE(SendSessionDataByEMail(path, nullptr, &session));
    EXPECT_FALSE(SendSessionDataByEMail(path, &test, nullptr));
    EXPECT_FALSE(SendTestingNotification(QStringLiteral("T"), QStringLiteral("P"), nullptr));
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty());
}

TEST_F(SessionMailTest, AutomaticSendingRetriesAsManyTimesAsTheCountSays)
{
    // One case holds the count from the settings, the number of attempts expected and the warnings
    // in their order.
    struct TCase {
        std::int32_t Count;
        int Attempts;
        QStringList Warnings;
    };
    const QString off = QStringLiteral("offline"), again = QStringLiteral("resend");
    // The first attempt is not a retry, so count 3 gives 4 attempts. Each failure warns, and the
    // resend message appears only between attempts: 4 + 3 = 7 warnings. A negative count acts like
    // 0.
    const TCase cases[] = {
        {3, 4, {off, again, off, again, off, again, off}},
        {0, 1, {off}},
        {-2, 1, {off}},
        {1, 2, {off, again, off}},
    };
    AppSettings.EMail_SMTPServer = QStringLiteral("127.0.0.1");
    AppSettings.EMail_SMTPFromAddress = QStringLiteral("agent@example.org");
    const int savedPort = dmInet.SmtpPort;
    dmInet.SmtpPort = ClosedPort();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Count);
        // Cleared for each case, otherwise the warnings of earlier cases would be counted again.
        hooks.Events.clear();
        test.ResendEMailCount = c.Count;
        EXPECT_EQ(AutoSendSessionData(&test, &session), c.Attempts);
        EXPECT_EQ(Warnings(), c.Warnings);
        EXPECT_EQ(hooks.Count(QStringLiteral("beep")), 0);
    }
    dmInet.SmtpPort = savedPort;
}

TEST_F(SessionMailTest, SuccessOnTheSecondAttemptGivesOneWarningAndNoFurtherAttempt)
{
    QUORVINA_MAIL_PEER(peer);
    dmInet.SmtpPort = ClosedPort();
    // The step runs inside the resend message, between two attempts, so the first attempt meets
    // the closed port and the second the listening peer.
    hooks.OnResend = [&] { dmInet.SmtpPort = peer.Port; }; // the participant connects
    test.ResendEMailCount = 3;
    // Count 3 would allow 4 attempts; the result 2 shows that the loop stops at the first success.
    EXPECT_EQ(AutoSendSessionData(&test, &session), 2);
    EXPECT_EQ(Warnings(), (QStringList{QStringLiteral("offline"), QStringLiteral("resend")}));
    const auto mails = peer.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Recipients, QStringList{QStringLiteral("own-supervisor@example.org")});
    ASSERT_EQ(mails[0].Attachments.size(), 1);
    const QString name = mails[0].Attachments[0].toObject().value(QStringLiteral("name")).toString();
    EXPECT_EQ(name, QStringLiteral("240305143015_M0N1P2Q3R4S5.tsf"));
    EXPECT_EQ(QByteArray::fromBase64(mails[0].Attachments[0].toObject().value(QStringLiteral("data")).toString().toLatin1()),
              ReadFileBytes(agent.Path(QStringLiteral("Data/Exchange/") + name)))
        << "the file stays where it was written";
}

TEST_F(SessionMailTest, ScopeOneTakesTheGlobalFlagAddressAndCount)
{
    QUORVINA_MAIL_PEER(peer);
    AppSettings.edu_SystemSettingsScope = 1;
    // The test's own flag is on, the global one off: nothing is sent.
    test.AutoSendSessionDataByEMail = true;
    AppSettings.AutoSendSessionDataByEMail = false;
    // The result is the number of attempts, so 0 means that sending was not even tried.
    EXPECT_EQ(AutoSendSessionData(&test, &session), 0);
    EXPECT_TRUE(peer.Mails().empty());

    // The global flag on, the test's own off: sent to the global address.
    test.AutoSendSessionDataByEMail = false;
    AppSettings.AutoSendSessionDataByEMail = true;
    EXPECT_EQ(AutoSendSessionData(&test, &session), 1);
    const auto mails = peer.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Recipients, QStringList{QStringLiteral("global-supervisor@example.org")});

    // The global count, not the test's own.
    test.ResendEMailCount = 5;
    // With count 1 there are 2 attempts and 3 warnings: offline, resend, offline. The test's own
    // count of 5 would give 6 attempts and 11 warnings.
    AppSettings.ResendEMailCount = 1;
    dmInet.SmtpPort = ClosedPort();
    hooks.Events.clear();
    EXPECT_EQ(AutoSendSessionData(&test, &session), 2);
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 3);
}

TEST_F(SessionMailTest, TheGlobalFlagSendsForEveryTestUnderTheTestsOwnScope)
{
    QUORVINA_MAIL_PEER(peer);
    AppSettings.edu_SystemSettingsScope = 0;
    // Under scope 0 either flag is enough. Both are turned off first, so the mail that follows can
    // only come from the global one.
    test.AutoSendSessionDataByEMail = false;
    AppSettings.AutoSendSessionDataByEMail = false;
    EXPECT_EQ(AutoSendSessionData(&test, &session), 0);
    EXPECT_TRUE(peer.Mails().empty());

    AppSettings.AutoSendSessionDataByEMail = true;
    EXPECT_EQ(AutoSendSessionData(&test, &session), 1);
    const auto mails = peer.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Recipients, QStringList{QStringLiteral("own-supervisor@example.org")})
        << "the test's own address under its own scope";
}

TEST_F(SessionMailTest, AutomaticSendingSwallowsAFileThatCannotBeWritten)
{
    AppSettings.AutoSendSessionDataByEMail = true;
    // A plain file named Data keeps the folder Data/Exchange from being made, so the data file has
    // nowhere to go. The failure has to end as 0 attempts, with no exception reaching the caller.
    WriteFileBytes(agent.Path(QStringLiteral("Data")), "a file where the folder should be");
    EXPECT_EQ(AutoSendSessionData(&test, &session), 0);
    EXPECT_EQ(AutoSendSessionData(nullptr, &session), 0);
    EXPECT_EQ(AutoSendSessionData(&test, nullptr), 0);
}

} // namespace
