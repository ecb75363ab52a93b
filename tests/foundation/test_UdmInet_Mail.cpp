// Mail through the SMTP peer (tests/peers/smtp_peer.py): the message as a real mail
// parser reads it, the envelope, STARTTLS before authorisation, the settings warning
// without any connection, and refusals after connecting raised to the caller.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UdmInet.h"
#include "tests/support/NetworkPeers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Builds names such as sender-4711-1 from the process id and a counter that runs on across the
// tests. The spool and the log can hold entries of other tests and runs, so these names are what a
// test searches by.
QString UniqueName(const char *what)
{
    static int counter = 0;
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(what)).arg(::getpid()).arg(++counter);
}

// The message as Python's mail parser reads it.
const char *kParser = R"PY(
import base64, email, json, sys
from email import policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=policy.default)
out = {"subject": str(m["subject"]), "from": str(m["from"]), "to": str(m["to"]),
       "date": m["date"].datetime.isoformat() if m["date"] else "",
       "message_id": str(m["message-id"] or ""), "mime": str(m["mime-version"] or ""),
       "text": "", "attachments": [], "defects": [str(d) for d in m.defects]}
for part in m.walk():
    out["defects"] += [str(d) for d in part.defects]
    if part.is_multipart():
        continue
    if part.get_content_disposition() == "attachment":
        out["attachments"].append({"name": part.get_filename(),
                                   "data": base64.b64encode(part.get_payload(decode=True)).decode()})
    elif part.get_content_type() == "text/plain":
        out["text"] = part.get_content()
print(json.dumps(out))
)PY";

// Each test starts from the same mail settings and its own sender address. Send passes that
// address on, and Find and Spooled look for it in the peer's spool, so a test must not change
// sender between sending and looking.
class MailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        QUORVINA_REQUIRE_PEER_VARIABLES("QUORVINA_TEST_SMTP_PORT", "QUORVINA_TEST_SMTP_PLAIN_PORT", "QUORVINA_TEST_SMTP_CA",
                                        "QUORVINA_TEST_SMTP_SPOOL", "QUORVINA_TEST_SMTP_AUTH_LOG");
        saved = AppSettings;
        AppSettings.EMail_SMTPServer = QStringLiteral("127.0.0.1");
        AppSettings.EMail_SMTPNeedAuthorize = false;
        AppSettings.EMail_SMTPUserName.clear();
        AppSettings.EMail_SMTPPassword.clear();
        AppSettings.EMail_SMTPSuccessMessage.clear();
        AppSettings.EMail_SMTPAllowPlainAuth = false;
        inet.SmtpPort = qEnvironmentVariable("QUORVINA_TEST_SMTP_PORT").toInt();
        inet.SmtpCaFile = qEnvironmentVariable("QUORVINA_TEST_SMTP_CA");
        inet.ConnectTimeoutMs = 20000; // roomy: the peer shares the machine with the whole suite
        inet.StallTimeoutMs = 20000;
        sender = UniqueName("sender") + QStringLiteral("@example.org");
    }
    void TearDown() override { AppSettings = saved; }

    void UsePeerAccount()
    {
        AppSettings.EMail_SMTPNeedAuthorize = true;
        AppSettings.EMail_SMTPUserName = qEnvironmentVariable("QUORVINA_TEST_SMTP_USER");
        AppSettings.EMail_SMTPPassword = qEnvironmentVariable("QUORVINA_TEST_SMTP_PASSWORD");
    }

    // The spooled message of this test's sender: its envelope record and its file.
    bool Find(QJsonObject *record, QString *eml) const
    {
        // Walks the JSON records in name order and stops at the first whose mail_from equals
        // sender. Unreadable JSON gives an empty object, whose mail_from is an empty string and
        // does not match. When nothing matches, both outputs stay untouched.
        const QDir spool(qEnvironmentVariable("QUORVINA_TEST_SMTP_SPOOL"));
        for (const QString &name : spool.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QJsonObject o = QJsonDocument::fromJson(ReadFileBytes(spool.filePath(name))).object();
            // The message lies beside its record under the same base name: chopped(5) removes
            // .json, so m1.json leads to m1.eml.
            if (o.value(QStringLiteral("mail_from")).toString() == sender) {
                *record = o;
                *eml = spool.filePath(name.chopped(5) + QStringLiteral(".eml"));
                return true;
            }
        }
        return false;
    }
    bool Spooled() const
    {
        // A false answer means something only for a sender no other message used, which is why the
        // address is built with UniqueName.
        QJsonObject record;
        QString eml;
        return Find(&record, &eml);
    }
    // With -c, Python puts the path into sys.argv[1]. If the script fails or prints nothing, the
    // result is an empty object: its strings compare as empty, but its defects array is empty too,
    // so a check of defects needs another field checked beside it.
    static QJsonObject Parse(const QString &eml)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kParser), eml});
        python.waitForFinished(30000);
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }
    // SendMail takes pointers; body and recipients are never null here, and the default body lives
    // until the call returns. A null body is tested by calling SendMail directly.
    bool Send(const QString &subject, const QStringList &recipients, const QStringList &body = {QStringLiteral("Текст")},
              const QStringList *attachments = nullptr)
    {
        return inet.SendMail(subject, sender, &body, &recipients, attachments);
    }
    QString AuthLog() const { return QString::fromUtf8(ReadFileBytes(qEnvironmentVariable("QUORVINA_TEST_SMTP_AUTH_LOG"))); }

    TAppSettings saved;
    TUiHooksRecorder hooks;
    TdmInet inet;
    QString sender;
    QTemporaryDir dir;
};

TEST_F(MailTest, ThreeRecipientsGiveThreeRcptCommands)
{
    // Four entries go in, three come out: the blanks round the second are trimmed and the empty
    // one is dropped, in the envelope and in the To header alike.
    const QStringList to{QStringLiteral("first@example.org"), QStringLiteral("  second@example.org  "), QString(),
                         QStringLiteral("third@example.net")};
    ASSERT_TRUE(Send(QStringLiteral("Three"), to));
    QJsonObject record;
    QString eml;
    ASSERT_TRUE(Find(&record, &eml));
    EXPECT_EQ(record.value(QStringLiteral("rcpt_tos")).toArray(),
              (QJsonArray{QStringLiteral("first@example.org"), QStringLiteral("second@example.org"),
                          QStringLiteral("third@example.net")}));
    int rcpt = 0;
    for (const QJsonValue &verb : record.value(QStringLiteral("transcript")).toArray())
        rcpt += verb.toString() == QLatin1String("RCPT");
    EXPECT_EQ(rcpt, 3);
    // STARTTLS is used whenever the server offers it.
    EXPECT_TRUE(record.value(QStringLiteral("tls")).toBool());
    const QJsonObject parsed = Parse(eml);
    EXPECT_EQ(parsed.value(QStringLiteral("to")).toString(),
              QStringLiteral("first@example.org, second@example.org, third@example.net"));
    EXPECT_EQ(hooks.Count(QStringLiteral("warning")), 0);
}

TEST_F(MailTest, SubjectBodyDotLineAndAttachmentArriveIntact)
{
    QByteArray binary;
    // The bytes run 7, 38, 69 and so on; 31 is odd, so each stretch of 256 holds each value once,
    // NUL, CR and LF included.
    for (int i = 0; i < 70000; ++i)
        binary.append(char((i * 31 + 7) % 256));
    const QString attachment = dir.filePath(QStringLiteral("Сессия №1.tsf"));
    WriteFileBytes(attachment, binary);
    const QString plain = dir.filePath(QStringLiteral("report.txt"));
    // A dot alone on a line ends the message in SMTP, so this attachment would cut the transfer
    // short if it went out as it is.
    WriteFileBytes(plain, "\r\n.\r\n");
    // Too long for one encoded word, so the subject is split into several, and a split inside a
    // UTF-8 character would spoil the text.
    const QString subject =
        QStringLiteral("Результаты тестирования: Иванов Пётр Сергеевич — «Проверка знаний» (длинная тема письма, "
                       "которая не помещается в одно закодированное слово)");
    // The lines with one and two dots need the extra leading dot that SMTP adds in transit and the
    // server removes. The empty first and last lines would be lost if the text were trimmed.
    const QStringList body{QString(), QStringLiteral("Testing Notification: "), QStringLiteral("."), QStringLiteral(".."),
                           QStringLiteral("Строка с ёлкой"), QString()};
    const QStringList attachments{attachment, plain};
    AppSettings.EMail_SMTPSuccessMessage = QStringLiteral("Сообщение отправлено");
    ASSERT_TRUE(Send(subject, {QStringLiteral("supervisor@example.org")}, body, &attachments));
    EXPECT_EQ(hooks.Texts(QStringLiteral("information")), QStringList{QStringLiteral("Сообщение отправлено")});

    QJsonObject record;
    QString eml;
    ASSERT_TRUE(Find(&record, &eml));
    const QJsonObject parsed = Parse(eml);
    EXPECT_TRUE(parsed.value(QStringLiteral("defects")).toArray().isEmpty())
        << QJsonDocument(parsed.value(QStringLiteral("defects")).toArray()).toJson().toStdString();
    EXPECT_EQ(parsed.value(QStringLiteral("subject")).toString(), subject);
    EXPECT_EQ(parsed.value(QStringLiteral("from")).toString(), sender);
    EXPECT_FALSE(parsed.value(QStringLiteral("date")).toString().isEmpty());
    EXPECT_TRUE(parsed.value(QStringLiteral("message_id")).toString().startsWith(QLatin1Char('<')));
    EXPECT_EQ(parsed.value(QStringLiteral("mime")).toString(), QStringLiteral("1.0"));
    // Six lines match only if exactly five CRLF pairs lie between them; a break added at the end
    // would give a seventh, empty element.
    EXPECT_EQ(parsed.value(QStringLiteral("text")).toString().split(QStringLiteral("\r\n")), body);
    const QJsonArray parts = parsed.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Сессия №1.tsf"));
    // This base64 is the parser script's own, used to carry bytes through JSON; the script has
    // already undone the encoding of the mail.
    EXPECT_EQ(QByteArray::fromBase64(parts[0].toObject().value(QStringLiteral("data")).toString().toLatin1()), binary);
    EXPECT_EQ(parts[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("report.txt"));
    EXPECT_EQ(QByteArray::fromBase64(parts[1].toObject().value(QStringLiteral("data")).toString().toLatin1()),
              QByteArray("\r\n.\r\n"));
}

TEST(MailMessage, ComposedMessageHasShortCrlfLines)
{
    TMailMessage m;
    // Each Ж takes two bytes in UTF-8, so the subject is 600 bytes and has to be folded over
    // several lines. The body is one word of 5000 letters with no place to break, so it fits only
    // with an encoding that wraps.
    m.Subject = QString(300, QChar(0x0416)); // a long subject of Ж
    m.From = QStringLiteral("a@example.org");
    m.Recipients = {QStringLiteral("b@example.org")};
    m.Body = {QString(5000, QLatin1Char('x'))};
    const QByteArray bytes = ComposeMailMessage(m);
    EXPECT_FALSE(bytes.contains("\n\n"));
    for (const QByteArray &line : bytes.split('\n')) {
        // The split takes away the LF but leaves the CR, so 78 counts the CR and allows 77
        // characters of text. With two LF in a row ruled out above, the only empty piece is the
        // one after the last LF.
        EXPECT_LE(line.size(), 78);
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
        }
    }
}

// The settings warning, with the server pointed at a closed port: a connection attempt
// would show the no-internet warning instead.
TEST_F(MailTest, IncompleteSettingsOrLineBreaksWarnWithoutConnecting)
{
    inet.SmtpPort = ClosedPort();
    struct TCase {
        const char *Label;
        std::function<void(TAppSettings &, QString &subject, QString &from, QStringList &to)> Change;
    };
    const TCase cases[] = {
        {"authorisation without password", [](TAppSettings &s, QString &, QString &, QStringList &) {
             s.EMail_SMTPNeedAuthorize = true;
             s.EMail_SMTPUserName = QStringLiteral("user");
         }},
        {"authorisation without user", [](TAppSettings &s, QString &, QString &, QStringList &) {
             s.EMail_SMTPNeedAuthorize = true;
             s.EMail_SMTPPassword = QStringLiteral("secret");
         }},
        {"no server", [](TAppSettings &s, QString &, QString &, QStringList &) { s.EMail_SMTPServer.clear(); }},
        {"no sender", [](TAppSettings &, QString &, QString &from, QStringList &) { from.clear(); }},
        {"no recipient", [](TAppSettings &, QString &, QString &, QStringList &to) { to = {QStringLiteral("  ")}; }},
        {"CR in the subject", [](TAppSettings &, QString &subject, QString &, QStringList &) {
             // A line break would end a header or an SMTP command early and turn the rest into a
             // line of its own. CR alone, LF alone and the pair are each refused, here spread over
             // subject, sender, recipient and server.
             subject = QStringLiteral("Тема\rBcc: victim@example.org");
         }},
        {"LF in the sender", [](TAppSettings &, QString &, QString &from, QStringList &) {
             from = QStringLiteral("a@example.org\nRCPT TO:<victim@example.org>");
         }},
        {"CR LF in a recipient", [](TAppSettings &, QString &, QString &, QStringList &to) {
             to.append(QStringLiteral("b@example.org\r\nDATA"));
         }},
        {"LF in the server", [](TAppSettings &s, QString &, QString &, QStringList &) {
             s.EMail_SMTPServer = QStringLiteral("127.0.0.1\nx");
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        // Restored at the end of the round; otherwise the changes would pile up and a later case
        // could warn because of an earlier one.
        const TAppSettings before = AppSettings;
        QString subject = QStringLiteral("Тема");
        QString from = sender;
        QStringList to{QStringLiteral("a@example.org")};
        c.Change(AppSettings, subject, from, to);
        const QStringList body{QStringLiteral("text")};
        hooks.Events.clear();
        EXPECT_FALSE(inet.SendMail(subject, from, &body, &to, nullptr));
        EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{MailSettingsMessage()});
        AppSettings = before;
    }
    const QStringList to{QStringLiteral("a@example.org")};
    hooks.Events.clear();
    EXPECT_FALSE(inet.SendMail(QStringLiteral("x"), sender, nullptr, &to, nullptr));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{MailSettingsMessage()});
    EXPECT_FALSE(Spooled());
}

// Failing to connect gives false and a warning, whereas a refusal once connected throws
// EMailError. The cursor counts must agree, or the busy cursor would stay after the failure.
TEST_F(MailTest, ServerDownGivesTheNoInternetWarning)
{
    inet.SmtpPort = ClosedPort();
    EXPECT_FALSE(Send(QStringLiteral("down"), {QStringLiteral("a@example.org")}));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{NoInternetMessage()});
    EXPECT_EQ(hooks.Count(QStringLiteral("cursor+")), hooks.Count(QStringLiteral("cursor-")));
}

TEST_F(MailTest, AuthorisationOnlyAfterStartTls)
{
    UsePeerAccount();
    ASSERT_TRUE(Send(QStringLiteral("auth"), {QStringLiteral("a@example.org")}));
    QJsonObject record;
    QString eml;
    ASSERT_TRUE(Find(&record, &eml));
    EXPECT_TRUE(record.value(QStringLiteral("authenticated")).toBool());
    QStringList verbs;
    for (const QJsonValue &v : record.value(QStringLiteral("transcript")).toArray())
        verbs.append(v.toString());
    // Asserted before the comparison because indexOf gives -1 for a missing verb, and -1 would
    // count as earlier than AUTH.
    ASSERT_TRUE(verbs.contains(QStringLiteral("STARTTLS"))) << verbs.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(verbs.contains(QStringLiteral("AUTH")));
    EXPECT_LT(verbs.indexOf(QStringLiteral("STARTTLS")), verbs.indexOf(QStringLiteral("AUTH")));
}

TEST_F(MailTest, AServerWithoutStartTlsGetsNoPasswordUnlessPlainAuthIsAllowed)
{
    inet.SmtpPort = qEnvironmentVariable("QUORVINA_TEST_SMTP_PLAIN_PORT").toInt();
    AppSettings.EMail_SMTPNeedAuthorize = true;
    AppSettings.EMail_SMTPUserName = UniqueName("probe");
    AppSettings.EMail_SMTPPassword = QStringLiteral("not-the-password");
    // The space at the end keeps probe-4711-1 from matching inside a line for probe-4711-10.
    const QString logged = QStringLiteral("plain login=%1 ").arg(AppSettings.EMail_SMTPUserName);

    // Authorisation is wanted but would go unencrypted, so the send stops with the settings
    // warning and the login does not reach the log.
    EXPECT_FALSE(Send(QStringLiteral("no tls"), {QStringLiteral("a@example.org")}));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{MailSettingsMessage()});
    EXPECT_FALSE(AuthLog().contains(logged));

    // Allowed in the clear, the same account does reach the server (and is refused there).
    AppSettings.EMail_SMTPAllowPlainAuth = true;
    // The password is wrong, so the exception and the log line together show that the login was
    // tried.
    EXPECT_THROW(Send(QStringLiteral("plain allowed"), {QStringLiteral("a@example.org")}), EMailError);
    EXPECT_TRUE(AuthLog().contains(logged));
    EXPECT_FALSE(Spooled());

    // And without authorisation a server without STARTTLS takes the mail as it is.
    AppSettings.EMail_SMTPNeedAuthorize = false;
    // Nothing was spooled under this sender before, so the record found below can only be this
    // mail.
    EXPECT_TRUE(Send(QStringLiteral("plain"), {QStringLiteral("a@example.org")}));
    QJsonObject record;
    QString eml;
    ASSERT_TRUE(Find(&record, &eml));
    EXPECT_FALSE(record.value(QStringLiteral("tls")).toBool());
}

// Refusals after connecting reach the caller with the server's reply and are never a
// sent mail.
TEST_F(MailTest, RefusalsAfterConnectingRaiseTheServersReply)
{
    struct TCase {
        const char *Label;
        // Empty stands for a fresh unique sender; a fixed address is used where the peer is to
        // refuse the sender.
        QString From;
        QStringList To;
        QString Subject;
        bool WrongPassword;
        const char *Reply;
    };
    const QString ok = QStringLiteral("a@example.org");
    const TCase cases[] = {
        {"recipient", QString(), {ok, QStringLiteral("refused-1@example.org"), ok}, QStringLiteral("r"), false, "550 5.1.1"},
        {"sender", QStringLiteral("refused@example.org"), {ok}, QStringLiteral("s"), false, "550 5.7.1"},
        {"data", QString(), {ok}, QStringLiteral("[refuse-data] d"), false, "554 5.6.0"},
        {"authentication", QString(), {ok}, QStringLiteral("a"), true, "535"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        // Each round starts from the original settings, which also undoes SetUp's values, so the
        // server and the authorisation flag have to be set again.
        AppSettings = saved;
        AppSettings.EMail_SMTPServer = QStringLiteral("127.0.0.1");
        // With a text set, a success message shown after a refusal would be counted below.
        AppSettings.EMail_SMTPSuccessMessage = QStringLiteral("отправлено");
        if (c.WrongPassword) {
            UsePeerAccount();
            AppSettings.EMail_SMTPPassword = QStringLiteral("wrong-password-%1").arg(::getpid());
        } else {
            AppSettings.EMail_SMTPNeedAuthorize = false;
        }
        sender = c.From.isEmpty() ? UniqueName("sender") + QStringLiteral("@example.org") : c.From;
        hooks.Events.clear();
        QString message;
        try {
            Send(c.Subject, c.To);
            ADD_FAILURE() << "no error raised";
        } catch (const EMailError &e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.contains(QLatin1String(c.Reply))) << message.toStdString();
        // The error text may repeat the server's reply but not the password. The second condition
        // is needed as contains gives true for an empty string.
        EXPECT_FALSE(message.contains(AppSettings.EMail_SMTPPassword) && !AppSettings.EMail_SMTPPassword.isEmpty());
        EXPECT_EQ(hooks.Count(QStringLiteral("information")), 0);
        EXPECT_EQ(hooks.Count(QStringLiteral("cursor+")), hooks.Count(QStringLiteral("cursor-")));
        // The fixed sender is the same in each run, so a search for it could not tell this mail
        // from another.
        if (c.From.isEmpty()) {
            EXPECT_FALSE(Spooled());
        }
    }
}

TEST_F(MailTest, AnUntrustedCertificateIsAnError)
{
    inet.SmtpCaFile = dir.filePath(QStringLiteral("other-ca.pem"));
    WriteFileBytes(inet.SmtpCaFile, ReadFileBytes(QStringLiteral("/etc/ssl/certs/ca-certificates.crt")));
    if (ReadFileBytes(inet.SmtpCaFile).isEmpty())
        GTEST_SKIP() << "no system CA bundle to stand for a foreign one";
    // The failed certificate check must not lead to sending unencrypted: the error is raised and
    // the spool has no mail from this sender.
    EXPECT_THROW(Send(QStringLiteral("tls"), {QStringLiteral("a@example.org")}), EMailError);
    EXPECT_FALSE(Spooled());
}

TEST_F(MailTest, AnUnreadableAttachmentIsAnErrorBeforeConnecting)
{
    // Nothing creates this file. The port is the peer's own, so the error comes from the
    // attachment, and the mail does not go out without it.
    const QStringList attachments{dir.filePath(QStringLiteral("missing.tsf"))};
    EXPECT_THROW(Send(QStringLiteral("att"), {QStringLiteral("a@example.org")}, {QStringLiteral("x")}, &attachments),
                 EMailError);
    EXPECT_FALSE(Spooled());
}

} // namespace
