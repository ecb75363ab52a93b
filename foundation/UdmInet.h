#pragma once
// The internet data module: the internet check, HTTP downloads with progress and the
// SMTP mail of the agent.
//
// HTTP runs through QNetworkAccessManager in a local event loop, so the caller waits
// while the windows keep running (a QCoreApplication must exist); SMTP runs through
// libcurl in a local loop of its own. Every routine is called on the user-interface thread.
//
// A download is written under a temporary name beside the local file and renamed over it
// only when it arrived whole, so the local file always holds the old or the new content.

#include "foundation/NVErrors.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace quorvina {

// A mail the server refused after the connection was made (sender, recipient,
// authentication or message data), with the server's reply.
class EMailError : public ENVError {
public:
    using ENVError::ENVError;
};

// "Невозможно отправить сообщение по электронной почте. Проверьте корректность ..."
QString MailSettingsMessage();
// "Соединение с Интернет не обнаружено.\rПожалуйста, подключитесь и повторите попытку."
QString NoInternetMessage();

// What a message is made of; ComposeMailMessage turns it into the bytes sent.
struct TMailMessage {
    QString Subject;
    QString From;
    QStringList Recipients;  // addresses
    QStringList Body;        // lines
    QStringList Attachments; // file names
};

// The message in Internet form: From, To, Subject (RFC 2047 when not ASCII), Date,
// Message-ID, MIME-Version; a UTF-8 text part and one base64 part per attachment with
// its encoded name. Raises EMailError when an attachment cannot be read.
QByteArray ComposeMailMessage(const TMailMessage &message);

class TdmInet {
public:
    TdmInet() = default;
    TdmInet(const TdmInet &) = delete;
    TdmInet &operator=(const TdmInet &) = delete;

    // ---- settings of the components (tests shorten the time-outs)
    int ConnectTimeoutMs = 30000; // HTTP and SMTP: reaching the server
    int StallTimeoutMs = 60000;   // HTTP and SMTP: the server sending nothing
    int SmtpPort = 25;
    // The CA bundle that the SMTP server's certificate must chain to, in place of the
    // system's bundle; empty: the system's bundle.
    QString SmtpCaFile;
    // The internet check's user agent.
    QString CheckUserAgent = QStringLiteral("Mozilla/3.0 (compatible; Indy Library)");

    // ---- state of the last download
    bool DownloadCompleted = false;
    bool DownloadCancelled = false;
    // Called with the bytes received so far and the total the server announced (-1 when
    // it announced none) while a download runs.
    std::function<void(qint64 position, qint64 total)> OnDownloadProgress;

    // True when the check file (the setting InternetCheckURL) could be fetched and is not
    // empty; True at once, without a request, when the setting is empty. With progress:
    // the hourglass and the caption "Проверка соединения с Интернет..." meanwhile.
    bool CheckInternetConnection(bool showProgress);

    // The downloader's user agent ("Quorvina" until changed).
    void SetUserAgent(const QString &userAgent) { userAgent_ = userAgent; }
    const QString &UserAgent() const { return userAgent_; }

    // Downloads an http or https URL into the local file and returns DownloadCompleted:
    // True only for a 2xx answer of at least one byte that holds all the bytes announced.
    // Otherwise (an error, a time-out, a cancel) the local file stays as it was. With
    // progress: the caption (with its maximum) or "Загружается файл %s..." with 0. A
    // download asked for while one runs gives False at once and changes nothing.
    bool DownloadFile(const QString &url, const QString &localFile, bool showProgress, const QString &caption, int maximum);
    // Stops the running download (it then ends as not completed).
    void CancelDownload();
    bool DownloadRunning() const { return downloading_; }

    // Sends a mail through the server of the settings (EMail_SMTPServer on SmtpPort).
    // False with the settings warning when a part is missing, the settings are incomplete,
    // a subject, sender or recipient holds a line break, or authorisation would have to go
    // without TLS (EMail_SMTPAllowPlainAuth off and no STARTTLS); False with the
    // no-internet warning when the server cannot be reached. True once the server has
    // accepted the message (then EMail_SMTPSuccessMessage is shown when set). A refusal
    // after connecting raises EMailError with the server's reply.
    bool SendMail(const QString &subject, const QString &from, const QStringList *body, const QStringList *recipients,
                  const QStringList *attachments);

private:
    void ProgressEvent(qint64 position, qint64 total);

    QString userAgent_ = QStringLiteral("Quorvina");
    bool downloading_ = false;
    bool progressOpen_ = false;
    std::function<void()> abort_;
};

extern TdmInet dmInet;

} // namespace quorvina
