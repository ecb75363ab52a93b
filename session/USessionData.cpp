/*
 * Writes a session to a data file and mails it, or a short notification, to the supervisor.
 * AutoSendSessionData joins the steps: it saves the session in the exchange folder, then mails
 * that file, repeating failed attempts. Both kinds of mail go through SendSessionMail, which
 * raises the shared g_mailSending flag so that a second mail is refused meanwhile. GlobalScope
 * decides whether the supervisor's address and the resend count come from the program's settings
 * or from the test.
 */
#include "session/USessionData.h"

#include "foundation/NVClock.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/NVPath.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmInet.h"
#include "foundation/UdmInfo.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace quorvina {

namespace {

bool g_mailSending = false;

// Marks a mail as being sent for its lifetime.
class TMailSendingScope {
public:
    // The destructor clears the flag instead of restoring it, so scopes must not nest; both
    // senders check the flag before they get here.
    TMailSendingScope() { g_mailSending = true; }
    ~TMailSendingScope() { g_mailSending = false; }
    TMailSendingScope(const TMailSendingScope &) = delete;
    TMailSendingScope &operator=(const TMailSendingScope &) = delete;
};

bool GlobalScope() { return AppSettings.edu_SystemSettingsScope == 1; }

// An identifier as a mail may carry it: no line breaks, which would end a header line.
QString WithoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QString Quoted(const QString &text) { return QLatin1Char('"') + WithoutLineBreaks(text) + QLatin1Char('"'); }

// SendMail, with a refusal by the server (raised after connecting) shown to the person
// as a failed attempt.
bool SendSessionMail(const QString &subject, const QStringList &body, const QString &recipient,
                     const QStringList *attachments)
{
    // Lives until the function returns, so the flag is still up while the warning below is open,
    // and a mail tried from there is refused.
    TMailSendingScope sending;
    TWaitCursor wait;
    const QStringList recipients{recipient};
    try {
        return dmInet.SendMail(subject, AppSettings.EMail_SMTPFromAddress, &body, &recipients, attachments);
    } catch (const EMailError &e) {
        ShowWarning(e.Message());
        return false;
    }
}

} // namespace

QString SessionDateTimeText(TDateTime moment)
{
    // The C locale keeps the text the same whatever the system's language.
    return QLocale::c().toString(moment.ToQDateTime(), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString MakeSessionFileName() { return DateStamp(Clock().Now()) + QLatin1Char('_') + ProductMemberId + kSessionDataExt; }

QString ExchangeFilePath(const QString &fileName)
{
    const QString folder = AppPath(ExchangeFolder);
    QDir().mkpath(folder); // a fresh installation has none; a failure shows when writing
    return folder + QLatin1Char('/') + fileName;
}

bool SaveSessionDataFile(const QString &fileName, const TSessionAccount *account)
{
    if (fileName.isEmpty() || !account)
        return false;
    const QString path = LocalPath(fileName);
    // Done before the stream is created, so a file already there is not written over when its
    // backup failed.
    if (!BackupBeforeWrite(path, kSessionDataBackupExt))
        return false;

    // Writing stores the record's attachments beside the file and names them bare there;
    // the session in memory keeps its own names.
    TSessionAccount copy;
    copy.Assign(account);

    TWaitCursor wait;
    TNVFileStream stream(path, TOpenMode::Create);
    stream.FileName = path;
    // A reader has to take the fields in exactly this order. Signature and format number stand
    // before the section; all the rest lies between BeginSection and EndSection.
    stream.WriteString(kSessionDataSignature, 3);
    stream.WriteInteger(kFileFormatNumber);
    stream.BeginSection();
    stream.WriteDateTime(Clock().Now());
    stream.WriteString(InstallationId, 1);
    stream.WriteString(ProductMemberId, 1);
    stream.WriteInteger(1);
    stream.WriteByte(0);
    copy.SaveToStream(&stream);
    stream.WriteByte(0);
    stream.EndSection(smXorMaskB);
    // Reached only when all the writes went through; an exception before it leaves without a
    // commit, and true is returned only after it.
    stream.Commit();
    return true;
}

QString SupervisorAddress(const TTest *test)
{
    if (GlobalScope())
        return AppSettings.SupervisorEMail;
    // Without a test the address is empty, which the senders treat as a missing one. Under the
    // global scope the test is not looked at.
    return test ? test->SupervisorEMail : QString();
}

bool SendTestingNotification(const QString &TID, const QString &PID, const TTest *test)
{
    // Refused without a message, unlike the missing addresses below.
    if (g_mailSending)
        return false;
    if (AppSettings.EMail_SMTPFromAddress.isEmpty()) {
        ShowWarning(kNoSenderAddressMessage);
        return false;
    }
    if (!test)
        return false;
    const QString recipient = SupervisorAddress(test);
    if (recipient.isEmpty()) {
        ShowWarning(kNoSupervisorAddressMessage);
        return false;
    }
    // For A1 and B2 this reads TID = "A1", PID = "B2", and it serves both the subject and the
    // body.
    const QString ids = QStringLiteral("TID = ") + Quoted(TID) + QStringLiteral(", PID = ") + Quoted(PID);
    const QString caption = QStringLiteral("Testing Notification: ");
    const QString subject = caption + SessionDateTimeText(Clock().Now()) + QStringLiteral(" [") + ids + QLatin1Char(']');
    const QStringList body{QString(),
                           caption,
                           QString(),
                           SessionDateTimeText(Clock().Now()),
                           ids,
                           dmInfo.IPAddress() + QStringLiteral(", ") + dmInfo.ComputerName() + QStringLiteral(", ")
                               + dmInfo.UserName(),
                           QString()};
    return SendSessionMail(subject, body, recipient, nullptr);
}

bool SendSessionDataByEMail(const QString &fileName, const TTest *test, const TSessionAccount *account)
{
    if (g_mailSending)
        return false;
    if (AppSettings.EMail_SMTPFromAddress.isEmpty()) {
        ShowWarning(kNoSenderAddressMessage);
        return false;
    }
    const QString path = LocalPath(fileName);
    // What is sent is the file as it stands on disk; the account only supplies the identifiers and
    // start time for subject and body. The session must therefore have been saved before this
    // call.
    if (fileName.isEmpty() || !QFileInfo(path).isFile() || !test || !account)
        return false;
    const QString recipient = SupervisorAddress(test);
    if (recipient.isEmpty()) {
        ShowWarning(kNoSupervisorAddressMessage);
        return false;
    }
    const QString sid = WithoutLineBreaks(account->SID);
    // With SID S1, TID T1 and PID P1 the subject becomes "Test Session S1 [T1, P1, start time]",
    // and the body repeats its two parts as separate lines.
    const QString details = QLatin1Char('[') + WithoutLineBreaks(account->TID) + QStringLiteral(", ")
                            + WithoutLineBreaks(account->PID) + QStringLiteral(", ")
                            + SessionDateTimeText(account->SessionStarted) + QLatin1Char(']');
    const QString title = QStringLiteral("Test Session ") + sid;
    const QStringList attachments{path};
    return SendSessionMail(title + QLatin1Char(' ') + details, {title, details}, recipient, &attachments);
}

// Returns the number of attempts, not whether one succeeded; 0 means that no mail was tried.
int AutoSendSessionData(const TTest *test, const TSessionAccount *account)
{
    if (!test || !account)
        return 0;
    // Under the global scope only the program's setting counts; otherwise either the test's or the
    // program's is enough.
    const bool wanted = (!GlobalScope() && test->AutoSendSessionDataByEMail) || AppSettings.AutoSendSessionDataByEMail;
    if (!wanted)
        return 0;
    int attempts = 0;
    try {
        const QString path = ExchangeFilePath(MakeSessionFileName());
        if (!SaveSessionDataFile(path, account))
            return 0;
        const std::int32_t resends = GlobalScope() ? AppSettings.ResendEMailCount : test->ResendEMailCount;
        // With a resend count of 2, attempts 1 and 2 are each followed by the warning if they
        // fail, and the third ends the loop because 3 > 2. A count of 0 or less gives one attempt.
        // The 64-bit counter can pass even the largest 32-bit count without overflow.
        for (std::int64_t i = 1;; ++i) {
            // Counted before sending, so an attempt that throws is still in the returned number.
            ++attempts;
            if (SendSessionDataByEMail(path, test, account))
                break;
            if (i > resends)
                break;
            ShowWarning(kResendMailMessage);
        }
    } catch (const std::exception &) {
        // The result window opens whatever happened here.
    }
    return attempts;
}

bool SessionMailSending() { return g_mailSending; }

} // namespace quorvina
