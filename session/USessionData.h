#pragma once
// A finished session leaving the agent: the session data file (".tsf") that a supervisor
// collects or receives by mail, its name in the exchange folder, the two mails of the
// agent (the testing notification when a test starts, the session mail carrying a data
// file) and the automatic sending the result window performs before it opens.
//
// The session data file is a structured stream file:
//   1  "Quorvina Test Session Data"   26 bytes, no length
//   2  format number 1                Int32
//   3  one section of mode 101 holding:
//   4    the moment of writing        date-time
//   5    InstallationId               short string
//   6    ProductMemberId              short string
//   7    number of sessions, 1        Int32   (the count comes before the byte here,
//   8    0                            byte     unlike the local data files)
//   9    the session record           its stream form
//  10    0                            byte
// Files the record names with a folder part (the supplementary material of its results)
// are copied into the companion folder "<name>.files" beside the data file and written
// bare. The agent writes session data files but never reads them.
//
// Mails go out through dmInet.SendMail; the TID, PID and SID in their subjects and bodies
// are taken without carriage returns and line feeds, and every date in them reads
// "dd.MM.yyyy hh:mm:ss".

#include "foundation/NVDateTime.h"

#include <QString>

namespace quorvina {

class TSessionAccount;
class TTest;

inline const QString kSessionDataSignature = QStringLiteral("Quorvina Test Session Data");
inline const QString kSessionDataExt = QStringLiteral(".tsf");

// "dd.MM.yyyy hh:mm:ss": the date-time text of the mails, the result texts and the window.
QString SessionDateTimeText(TDateTime moment);

// DateStamp(now) + "_" + ProductMemberId + ".tsf" (twelve digits: year, month, day, hour,
// minute, second, two each).
QString MakeSessionFileName();
// AppFolder + "Data/Exchange/" + name; the exchange folder is created when missing.
QString ExchangeFilePath(const QString &fileName);

// Writes the session data file. False, writing nothing, for an empty name or no record.
// An existing file is first copied to its ".~ts" name (replacing an older copy); when
// that fails, the access message and false. The new file is put in place whole, so the
// file's name holds the previous or the new file at every moment. The record itself is
// not changed (a copy is written). Raises EFileAccessError when the file cannot be
// created or written (a missing folder, no room); the previous file then stays.
bool SaveSessionDataFile(const QString &fileName, const TSessionAccount *account);

// The supervisor's address: the global SupervisorEMail when edu_SystemSettingsScope is 1,
// else the test's own.
QString SupervisorAddress(const TTest *test);

// The testing notification (seven body lines, no attachment). False with the sender
// warning when EMail_SMTPFromAddress is empty (checked first), false without a message
// for no test, false with "Адрес электронной почты куратора не указан" for no recipient;
// else the result of SendMail (a refusal by the server is shown and gives false).
bool SendTestingNotification(const QString &TID, const QString &PID, const TTest *test);

// The session mail with the data file attached (two body lines). The sender warning
// first; false without a message when the file does not exist or the test or record is
// missing; then the recipient warning; else the result of SendMail.
bool SendSessionDataByEMail(const QString &fileName, const TTest *test, const TSessionAccount *account);

// When the test or the settings ask for it (AutoSendSessionDataByEMail), writes a fresh
// data file into the exchange folder and mails it, trying again up to ResendEMailCount
// times (global under scope 1, else the test's own; at least one attempt); after each
// failed attempt but the last the participant is asked to connect. Errors are
// swallowed. Returns the number of attempts made (0 when nothing was to be sent or the
// file could not be written).
int AutoSendSessionData(const TTest *test, const TSessionAccount *account);

// True while one of the mails above is being sent. A mail asked for meanwhile (from a
// window message run by the transfer's local loop) is refused at once: false, no message.
bool SessionMailSending();

inline const QString kNoSenderAddressMessage = QStringLiteral(
    "Не указан адрес электронной почты, используемый при отправке сообщений в Quorvina в качестве адреса отправителя");
inline const QString kNoSupervisorAddressMessage = QStringLiteral("Адрес электронной почты куратора не указан");
inline const QString kResendMailMessage = QStringLiteral(
    "Согласно установленным правилам тестирования Вы должны позволить системе автоматически отправить уведомление "
    "или результат сеанса тестирования куратору по электронной почте. Пожалуйста, подключитесь к Интернет и нажмите "
    "кнопку OK.");

} // namespace quorvina
