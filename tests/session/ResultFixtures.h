#pragma once
// What the suites of the session data file, the mails, the report and the result window
// share: an application folder of their own, the mail settings pointed at the SMTP peer,
// and finished sessions made with the session records and the evaluation of the test
// model (a small knowledge test built here, and the demo tests as the build made them).

#include "foundation/UCommonDefs.h"
#include "foundation/UdmInet.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVScoring.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"
#include "tests/support/NetworkPeers.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorvina::testkit {

// The application folder, the identifiers, the settings and the caches of the run, put
// back when the scope ends; the application folder is a fresh temporary one.
class TAgentScope {
public:
    TAgentScope()
        : savedFolder_(AppFolder), savedInstallation_(InstallationId), savedMember_(ProductMemberId),
          savedSettings_(AppSettings), savedUserPIDs_(UserPIDCache), savedUserNames_(UserNameCache),
          savedTIDs_(TestTIDCache), savedNames_(TestNameCache), savedFiles_(TestFileCache), savedTypes_(TestTypeCache)
    {
        AppFolder = Dir.path() + QLatin1Char('/');
        InstallationId = QStringLiteral("A1B2C3D4E5F6");
        ProductMemberId = QStringLiteral("M0N1P2Q3R4S5");
    }
    ~TAgentScope()
    {
        AppFolder = savedFolder_;
        InstallationId = savedInstallation_;
        ProductMemberId = savedMember_;
        AppSettings = savedSettings_;
        UserPIDCache = savedUserPIDs_;
        UserNameCache = savedUserNames_;
        TestTIDCache = savedTIDs_;
        TestNameCache = savedNames_;
        TestFileCache = savedFiles_;
        TestTypeCache = savedTypes_;
    }
    TAgentScope(const TAgentScope &) = delete;
    TAgentScope &operator=(const TAgentScope &) = delete;

    QTemporaryDir Dir;
    QString Path(const QString &relative) const { return AppFolder + relative; }

private:
    QString savedFolder_, savedInstallation_, savedMember_;
    TAppSettings savedSettings_;
    QStringList savedUserPIDs_, savedUserNames_, savedTIDs_, savedNames_, savedFiles_, savedTypes_;
};

// The mail settings and dmInet pointed at the SMTP peer (plain SMTP with STARTTLS, no
// log-in), each test with a sender address of its own; put back when the scope ends.
class TMailPeerScope {
public:
    // False (with the reason) when the peer does not run.
    bool Start(QString *why)
    {
        for (const char *name : {"QUORVINA_TEST_SMTP_PORT", "QUORVINA_TEST_SMTP_CA", "QUORVINA_TEST_SMTP_SPOOL"})
            if (PeerVariable(name, why).isEmpty())
                return false;
        Port = qEnvironmentVariable("QUORVINA_TEST_SMTP_PORT").toInt();
        AppSettings.EMail_SMTPServer = QStringLiteral("127.0.0.1");
        AppSettings.EMail_SMTPNeedAuthorize = false;
        AppSettings.EMail_SMTPUserName.clear();
        AppSettings.EMail_SMTPPassword.clear();
        AppSettings.EMail_SMTPSuccessMessage.clear();
        static int counter = 0;
        Sender = QStringLiteral("agent-%1-%2@example.org").arg(::getpid()).arg(++counter);
        AppSettings.EMail_SMTPFromAddress = Sender;
        dmInet.SmtpPort = Port;
        dmInet.SmtpCaFile = qEnvironmentVariable("QUORVINA_TEST_SMTP_CA");
        dmInet.ConnectTimeoutMs = 20000; // roomy: the peer shares the machine with the whole suite
        dmInet.StallTimeoutMs = 20000;
        return true;
    }
    ~TMailPeerScope()
    {
        dmInet.SmtpPort = savedPort_;
        dmInet.SmtpCaFile = savedCa_;
        dmInet.ConnectTimeoutMs = savedConnect_;
        dmInet.StallTimeoutMs = savedStall_;
    }

    struct TMail {
        QStringList Recipients;
        QString Subject;
        QString Text;
        QJsonArray Attachments; // {name, data (base64)}
        QJsonArray Defects;
    };
    // The mails of this scope's sender that the peer spooled, in the order they arrived.
    std::vector<TMail> Mails() const
    {
        std::vector<TMail> mails;
        const QDir spool(qEnvironmentVariable("QUORVINA_TEST_SMTP_SPOOL"));
        for (const QString &name : spool.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QJsonObject o = QJsonDocument::fromJson(ReadFileBytes(spool.filePath(name))).object();
            if (o.value(QStringLiteral("mail_from")).toString() != Sender)
                continue;
            const QJsonObject parsed = Parse(spool.filePath(name.chopped(5) + QStringLiteral(".eml")));
            TMail m;
            for (const QJsonValue &r : o.value(QStringLiteral("rcpt_tos")).toArray())
                m.Recipients << r.toString();
            m.Subject = parsed.value(QStringLiteral("subject")).toString();
            m.Text = parsed.value(QStringLiteral("text")).toString();
            m.Attachments = parsed.value(QStringLiteral("attachments")).toArray();
            m.Defects = parsed.value(QStringLiteral("defects")).toArray();
            mails.push_back(m);
        }
        return mails;
    }

    int Port = 0;
    QString Sender;

private:
    // The message as Python's mail parser reads it.
    static QJsonObject Parse(const QString &eml)
    {
        static const char *parser = R"PY(
import base64, email, json, sys
from email import policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=policy.default)
out = {"subject": str(m["subject"]), "text": "", "attachments": [], "defects": [str(d) for d in m.defects]}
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
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(parser), eml});
        python.waitForFinished(30000);
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    int savedPort_ = dmInet.SmtpPort;
    QString savedCa_ = dmInet.SmtpCaFile;
    int savedConnect_ = dmInet.ConnectTimeoutMs;
    int savedStall_ = dmInet.StallTimeoutMs;
};

// In a test: starts the mail scope `var`, skipping the test when the peer does not run
// (failing under CI=true, where it must).
#define QUORVINA_MAIL_PEER(var)                                                                   \
    ::quorvina::testkit::TMailPeerScope var;                                                      \
    do {                                                                                          \
        QString mailWhy;                                                                          \
        if (!var.Start(&mailWhy)) {                                                               \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                              \
                FAIL() << mailWhy.toStdString();                                                  \
            GTEST_SKIP() << mailWhy.toStdString();                                                \
        }                                                                                         \
    } while (false)

// A finished session of a small record: identifiers, the computer, two answers and a
// result with one section result.
inline void FillFinishedSession(TSessionAccount &s)
{
    s.SID = QStringLiteral("0-240305140709-A1B2C3D4E5F6");
    s.SessionState = 0;
    s.SessionStarted = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
    s.SessionDuration = 3725;
    s.TID = QStringLiteral("DEMO-GEO-01");
    s.PID = QStringLiteral("0-240101090000-A1B2C3D4E5F6");
    s.RealUsedQuestions = QStringLiteral("1;0");
    s.SessionCompleteness = 100;
    s.ComputerName = QStringLiteral("класс-3");
    s.ComputerUser = QStringLiteral("ученик");
    s.ComputerIP = QStringLiteral("192.168.10.23");
    for (int k = 0; k < 2; ++k) {
        TUserAnswer *a = s.UserAnswers->Add();
        a->IsChoosen = true;
        a->QuestionType = 1;
        a->AnswerID = k;
        a->State = k == 0 ? kAnswerRight : kAnswerWrong;
        a->AnswerTime = 12.5 + k;
    }
    TTestResult &r = *s.Result;
    r.IsResultDetermined = true;
    r.IntermediatePoint = 16.75;
    r.MaxPossiblePoint = 23;
    r.ResultEstimation = 4;
    r.ResultFormulation = QStringLiteral("Хорошо");
    r.ResultDescription->TextType = 0;
    r.ResultDescription->Text = QStringLiteral("Хорошее знание географии, есть отдельные ошибки.");
    r.CertRes = true;
    TSectionResult *section = r.SectionResults->Add();
    section->SectionName = QStringLiteral("Задания");
    section->IsResultDetermined = true;
    section->IntermediatePoint = 12;
    section->MaxPossiblePoint = 15;
}

// The built demo test of that name.
inline QString DemoTestFile(const QString &name)
{
    return QDir(QStringLiteral(QUORVINA_DEMO_TESTS_DIR)).filePath(name + QStringLiteral(".test"));
}

} // namespace quorvina::testkit
