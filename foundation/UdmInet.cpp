/*
 * Checks for an Internet connection, downloads files over HTTP and sends mail over SMTP. RunGet
 * performs a GET in a local event loop with Qt and serves both the check and DownloadFile, which
 * writes to a QSaveFile and commits it only when the body arrived whole. SendMail checks the
 * settings, lets ComposeMailMessage build the complete message in memory and hands it to libcurl
 * through ReadUpload. Because the event loop and the progress events let other code run during a
 * download, the module's flags and its abort_ function carry a cancel into the running transfer
 * and keep a second download out.
 */
#include "foundation/UdmInet.h"

#include "foundation/NVCurl.h"
#include "foundation/NVPath.h"
#include "foundation/NVTestPoints.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UiHooks.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quorvina {

TdmInet dmInet;

QString MailSettingsMessage()
{
    return QStringLiteral("Невозможно отправить сообщение по электронной почте. Проверьте корректность установленных "
                          "параметров работы в Интернет в окне настройки программы (страница \"Интернет\")");
}

QString NoInternetMessage()
{
    return QStringLiteral("Соединение с Интернет не обнаружено.\rПожалуйста, подключитесь и повторите попытку.");
}

// ---------------------------------------------------------------------------------------
// HTTP

namespace {

struct THttpOutcome {
    int Status = 0;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    bool TimedOut = false;
    bool Stopped = false; // the data callback asked to stop
    qint64 Received = 0;  // bytes of a 2xx body handed to the data callback
    qint64 Announced = -1;
};

bool IsHttpUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool IsSuccess(int status) { return status >= 200 && status <= 299; }

// One GET in a local event loop. onData receives each piece of a 2xx body and may stop
// the transfer by returning false; onProgress receives Qt's progress reports. *abort, while
// the GET runs, stops it.
THttpOutcome RunGet(QNetworkRequest request, int connectMs, int stallMs, const std::function<bool(const QByteArray &)> &onData,
                    const std::function<void(qint64, qint64)> &onProgress, std::function<void()> *abort)
{
    THttpOutcome outcome;
    // Bytes arrive as the server sent them, so the announced length is what is counted.
    request.setRawHeader("Accept-Encoding", "identity");
    // A redirect from https down to http is not followed, and a chain of more than ten redirects
    // ends as an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    // Declared after the manager, so the reply is destroyed first, while its manager still exists.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QTimer connectTimer, stallTimer;
    connectTimer.setSingleShot(true);
    stallTimer.setSingleShot(true);
    // A limit of zero or less would end the request at once, so it is replaced by a default.
    connectTimer.setInterval(connectMs > 0 ? connectMs : 30000);
    stallTimer.setInterval(stallMs > 0 ? stallMs : 60000);
    QNetworkReply *r = reply.get();

    auto status = [r] { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    auto drain = [&] {
        const QByteArray piece = r->readAll();
        // After a stop, further bytes are read and thrown away, so the callback is not called
        // again.
        if (piece.isEmpty() || outcome.Stopped)
            return;
        if (!IsSuccess(status()))
            return; // the body of a refusal or of a redirect is not the file
        // Counted before the callback runs, so the piece on which the callback stops is included.
        // CheckInternetConnection relies on this.
        outcome.Received += piece.size();
        if (onData && !onData(piece)) {
            // Set before abort, which can emit signals at once; the handlers must already see the
            // stop.
            outcome.Stopped = true;
            r->abort();
        }
    };
    // The first sign of life ends the connection limit, and each later one restarts the stall
    // limit. A slow transfer may therefore last as long as it likes, provided that no silent gap
    // reaches stallMs.
    auto active = [&] {
        connectTimer.stop();
        stallTimer.start();
    };
    auto timeOut = [&] {
        // Kept separately because after abort the reply reports a cancelled operation, which does
        // not tell a timeout from a stop on request.
        outcome.TimedOut = true;
        r->abort();
    };

    QObject::connect(r, &QNetworkReply::requestSent, &loop, active);
    QObject::connect(r, &QNetworkReply::metaDataChanged, &loop, active);
    QObject::connect(r, &QNetworkReply::readyRead, &loop, [&] {
        active();
        drain();
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, &loop, [&](qint64 position, qint64 total) {
        active();
        if (onProgress && !outcome.Stopped)
            onProgress(position, total);
    });
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, timeOut);
    QObject::connect(&stallTimer, &QTimer::timeout, &loop, timeOut);
    // The function holds a bare pointer to the reply, so it may be called only while this GET
    // runs; it is cleared below before the reply is destroyed.
    if (abort)
        *abort = [r] {
            if (r->isRunning())
                r->abort();
        };

    connectTimer.start();
    // A reply that has already finished will not emit the signal that quits the loop, and waiting
    // for it would last until a timer fired.
    if (!r->isFinished())
        loop.exec();
    connectTimer.stop();
    stallTimer.stop();
    if (abort)
        *abort = nullptr;
    // Picks up bytes that were still in the reply when it finished, so the count is complete
    // before it is compared with the announced length.
    drain();

    outcome.Status = status();
    outcome.Error = r->error();
    bool ok = false;
    const qlonglong length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    // Without a readable length header the size is unknown, shown as -1.
    outcome.Announced = ok ? length : -1;
    return outcome;
}

} // namespace

bool TdmInet::CheckInternetConnection(bool showProgress)
{
    const QString address = AppSettings.InternetCheckURL.trimmed();
    if (address.isEmpty())
        return true; // no check configured: the connection attempt itself reports
    // Held through pointers because they are wanted only with showProgress but must last until the
    // return; each way out then removes them.
    std::unique_ptr<TWaitCursor> cursor;
    std::unique_ptr<TProgressScope> progress;
    if (showProgress) {
        cursor = std::make_unique<TWaitCursor>();
        progress = std::make_unique<TProgressScope>(QStringLiteral("Проверка соединения с Интернет..."), 0);
    }
    const QUrl url(address);
    if (!IsHttpUrl(url))
        return false;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, CheckUserAgent);
    request.setRawHeader("Accept", "text/html, */*");
    // The check file is small: a few bytes are proof enough, and nothing more is kept.
    const THttpOutcome outcome = RunGet(
        request, ConnectTimeoutMs, StallTimeoutMs, [](const QByteArray &) { return false; }, {}, nullptr);
    // The callback stops at the first piece, which leaves the reply with an error, so Stopped
    // excuses that error. A successful status with an empty body is still no proof and gives
    // False.
    return IsSuccess(outcome.Status) && outcome.Received > 0 &&
           (outcome.Error == QNetworkReply::NoError || outcome.Stopped);
}

void TdmInet::ProgressEvent(qint64 position, qint64 total)
{
    if (OnDownloadProgress)
        OnDownloadProgress(position, total);
    // Equal numbers mark the end of the transfer. Clearing the flag here keeps the guard in
    // DownloadFile from ending the progress a second time.
    if (position == total && progressOpen_) {
        progressOpen_ = false;
        UiHooks().ProgressEnd();
    }
    // Lets the person's clicks through during the transfer; one of them may call CancelDownload,
    // so callers must look at DownloadCancelled afterwards.
    UiHooks().ProcessMessages();
}

void TdmInet::CancelDownload()
{
    // The flags are set before the abort, since the abort wakes DownloadFile, which reads them.
    // With no download running abort_ is empty and only the flags change; the next DownloadFile
    // resets them.
    DownloadCancelled = true;
    DownloadCompleted = false;
    if (abort_)
        abort_();
}

bool TdmInet::DownloadFile(const QString &url, const QString &localFile, bool showProgress, const QString &caption, int maximum)
{
    // Progress events let messages run, so a second request can arrive in the middle of a
    // download. It is refused before it can reset the flags of the first.
    if (downloading_)
        return false;
    downloading_ = true;
    DownloadCompleted = false;
    DownloadCancelled = false;
    // Runs on each way out: it ends a progress display that is still open, drops the abort
    // function and allows the next download.
    struct TRunning {
        TdmInet *self;
        ~TRunning()
        {
            if (self->progressOpen_) {
                self->progressOpen_ = false;
                UiHooks().ProgressEnd();
            }
            self->abort_ = nullptr;
            self->downloading_ = false;
        }
    } running{this};

    if (showProgress) {
        progressOpen_ = true;
        // The given maximum is used only together with a caption; the built-in caption goes with a
        // maximum of 0.
        if (!caption.isEmpty())
            UiHooks().ProgressBegin(caption, maximum);
        else
            UiHooks().ProgressBegin(QStringLiteral("Загружается файл %1...").arg(localFile), 0);
    }

    const QUrl address(url.trimmed());
    QSaveFile out(LocalPath(localFile));
    // The address is checked first, so a bad one does not create a temporary file.
    if (!IsHttpUrl(address) || !out.open(QIODevice::WriteOnly)) {
        DownloadCancelled = true;
        return false;
    }

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    bool written = false;
    bool lastWasWhole = false;
    qint64 lastPosition = -1, lastTotal = -1;
    const THttpOutcome outcome = RunGet(
        request, ConnectTimeoutMs, StallTimeoutMs,
        [&](const QByteArray &piece) {
            // A short write, for example on a full disk, stops the transfer; Stopped then keeps
            // the file from being committed.
            if (out.write(piece) != piece.size())
                return false;
            if (!written) {
                written = true;
                out.flush();
                TestPoint("http-mid-transfer");
            }
            return true;
        },
        [&](qint64 position, qint64 total) {
            // The last report is remembered so that the closing event below neither repeats it nor
            // goes missing.
            lastPosition = position;
            lastTotal = total;
            lastWasWhole = position == total;
            ProgressEvent(position, total);
        },
        &abort_);

    // Qt reports the end of a transfer of unknown length with the bytes so far; when it did
    // not report the end at all, the last event says where the transfer stopped.
    if (!lastWasWhole && !DownloadCancelled) {
        // The announced length is preferred, else the received bytes serve as the total. If the
        // last event was 400 of 1000 and the transfer broke at 500, one more event tells 500 of
        // 1000; if 500 of 1000 was already reported, nothing is sent.
        const qint64 total = outcome.Announced >= 0 ? outcome.Announced : outcome.Received;
        if (lastPosition != outcome.Received || lastTotal != total)
            ProgressEvent(outcome.Received, total);
    }

    // Evaluated after the last progress event, because that event can still cancel. A broken
    // connection may look like a normal end, so the count must match a known length: 999 bytes of
    // an announced 1000 are refused, and so is an empty body.
    const bool whole = !DownloadCancelled && !outcome.TimedOut && !outcome.Stopped &&
                       outcome.Error == QNetworkReply::NoError && IsSuccess(outcome.Status) && outcome.Received > 0 &&
                       (outcome.Announced < 0 || outcome.Received == outcome.Announced);
    bool completed = false;
    if (whole) {
        TestPoint("http-before-rename");
        // The local file is replaced here; a failed commit leaves it as it was and counts as a
        // failed download.
        completed = out.commit();
    } else {
        out.cancelWriting();
    }
    DownloadCompleted = completed;
    if (!completed)
        DownloadCancelled = true; // as the downloader's error event cancels
    return completed;
}

// ---------------------------------------------------------------------------------------
// Mail

namespace {

bool IsPlainHeaderText(const QString &text)
{
    // Only printable ASCII passes, so a tab or a line break sends the text to EncodedWords. Empty
    // text counts as plain.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// RFC 2047 encoded words (UTF-8, base64) of 64 characters at most, folded with CRLF SP,
// so that even the first line with its "Subject: " stays within 78 characters.
QByteArray EncodedWords(const QString &text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // Both halves of a surrogate pair are taken together, because half a pair has no valid
        // UTF-8 form and each encoded word must be readable on its own.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        // 39 bytes give 52 base64 characters, and the 12 characters around them make 64. With
        // Cyrillic letters of two bytes, 19 letters fill 38 bytes and the twentieth starts a new
        // word.
        if (chunk.size() + bytes.size() > 39) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
        i += n;
    }
    // Empty text still gives one word, an empty one, rather than nothing.
    if (!chunk.isEmpty() || words.isEmpty())
        words.append(chunk);
    QByteArray out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += "\r\n ";
        out += "=?UTF-8?B?" + words[i].toBase64() + "?=";
    }
    return out;
}

QByteArray HeaderText(const QString &text) { return IsPlainHeaderText(text) ? text.toLatin1() : EncodedWords(text); }

QByteArray Base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Room for the text and a CRLF per line. 100 bytes encode to 136 characters, written as lines
    // of 76 and 60, and 140 bytes are reserved, which is exactly what is used.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        out += encoded.mid(at, 76);
        out += "\r\n";
    }
    return out;
}

QByteArray RandomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // bounded(256) gives 0 to 255, so each byte takes two hexadecimal digits and 12 bytes give 24.
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

QByteArray MessageIdDomain(const QString &from)
{
    const QString domain = from.section(QLatin1Char('@'), -1).trimmed();
    // Without an "@" the section above is the whole text, hence the second test. A sender that
    // ends in ">" or has a non-ASCII domain fails the character test and gets the fixed domain.
    bool ok = !domain.isEmpty() && from.contains(QLatin1Char('@'));
    for (const QChar c : domain)
        ok = ok && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-')) && c.unicode() < 0x80;
    return ok ? domain.toLatin1() : QByteArrayLiteral("quorvina.local");
}

QByteArray AttachmentHeaders(const QString &name)
{
    // A quote or a backslash would need escaping inside the quoted name, so such names take the
    // encoded form as well.
    const bool plain = IsPlainHeaderText(name) && !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\\'));
    QByteArray h = "Content-Type: application/octet-stream; name=\"" + (plain ? name.toLatin1() : EncodedWords(name)) + "\"\r\n";
    h += "Content-Transfer-Encoding: base64\r\n";
    h += "Content-Disposition: attachment";
    if (plain)
        h += "; filename=\"" + name.toLatin1() + "\"";
    else
        h += ";\r\n filename*=UTF-8''" + QUrl::toPercentEncoding(name);
    h += "\r\n";
    return h;
}

} // namespace

QByteArray ComposeMailMessage(const TMailMessage &message)
{
    QByteArray head;
    // Sender and recipients go into the header as given, without encoding, so the caller must have
    // refused line breaks in them, as SendMail does.
    head += "From: " + message.From.toUtf8() + "\r\n";
    head += "To: " + message.Recipients.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    head += "Subject: " + HeaderText(message.Subject) + "\r\n";
    head += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    head += "Message-ID: <" + RandomHex(12) + "." + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "@" +
            MessageIdDomain(message.From) + ">\r\n";
    head += "MIME-Version: 1.0\r\n";

    // In base64 the body's long lines, non-ASCII letters and lines that begin with a dot need no
    // further treatment for SMTP.
    const QByteArray text = Base64Lines(message.Body.join(QStringLiteral("\r\n")).toUtf8());
    const QByteArray textHeaders = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n";
    // Without attachments the message is a single text part, with no boundary.
    if (message.Attachments.isEmpty())
        return head + textHeaders + "\r\n" + text;

    // The base64 lines of the parts contain neither "-" nor "_", so none of them can be taken for
    // a boundary line.
    const QByteArray boundary = "=_Quorvina_" + RandomHex(12);
    QByteArray out = head + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n";
    out += "--" + boundary + "\r\n" + textHeaders + "\r\n" + text;
    for (const QString &fileName : message.Attachments) {
        QFile file(LocalPath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            throw EMailError(QStringLiteral("Не удалось прочитать вложение \"%1\": %2").arg(fileName, file.errorString()));
        const QByteArray data = file.readAll();
        // readAll gives back what it got even when reading broke off, so the error is checked
        // before a shortened attachment can be sent.
        if (file.error() != QFileDevice::NoError)
            throw EMailError(QStringLiteral("Не удалось прочитать вложение \"%1\": %2").arg(fileName, file.errorString()));
        out += "--" + boundary + "\r\n" + AttachmentHeaders(BareName(fileName)) + "\r\n" + Base64Lines(data);
    }
    // The two dashes after the boundary mark the end of the last part.
    out += "--" + boundary + "--\r\n";
    return out;
}

namespace {

struct TUpload {
    const QByteArray *Data;
    qsizetype At = 0;
};

size_t ReadUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<TUpload *>(user);
    // At most one buffer is copied and the position moves on. For 100000 bytes and a buffer of
    // 65536 the calls give 65536, then 34464, then 0 for the end.
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), upload->Data->size() - upload->At);
    if (n <= 0)
        return 0;
    memcpy(buffer, upload->Data->constData() + upload->At, size_t(n));
    upload->At += n;
    return size_t(n);
}

// For these codes SendMail shows libcurl's own text, because the server's last reply does not
// explain a failed handshake or certificate check.
bool IsTlsFailure(CURLcode code)
{
    return code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
           code == CURLE_SSL_CERTPROBLEM || code == CURLE_SSL_CIPHER || code == CURLE_SSL_ISSUER_ERROR;
}

} // namespace

// True means that the server took the message. False follows a warning about the settings or the
// connection, while a refusal by the server or an unreadable attachment raises EMailError, so
// callers must handle both.
bool TdmInet::SendMail(const QString &subject, const QString &from, const QStringList *body, const QStringList *recipients,
                       const QStringList *attachments)
{
    const TAppSettings &s = AppSettings;
    QStringList addresses;
    bool safe = IsSafeProtocolText(subject) && IsSafeProtocolText(from) && IsSafeProtocolText(s.EMail_SMTPServer);
    if (recipients)
        for (const QString &line : *recipients) {
            // Blank lines are dropped as recipients, yet they too are checked before that.
            safe = safe && IsSafeProtocolText(line);
            if (!line.trimmed().isEmpty())
                addresses.append(line.trimmed());
        }
    const bool authorize = s.EMail_SMTPNeedAuthorize;
    QUrl server;
    server.setScheme(QStringLiteral("smtp"));
    server.setHost(s.EMail_SMTPServer.trimmed());
    server.setPort(SmtpPort);
    // Everything is checked before any work starts. A missing body is refused, but an empty one is
    // allowed; the user name and password are looked at only when authorisation is on.
    if (!safe || from.trimmed().isEmpty() || !body || addresses.isEmpty() || s.EMail_SMTPServer.trimmed().isEmpty() ||
        !server.isValid() || server.host().isEmpty() ||
        (authorize && (s.EMail_SMTPUserName.isEmpty() || s.EMail_SMTPPassword.isEmpty())) ||
        (authorize && !(IsSafeProtocolText(s.EMail_SMTPUserName) && IsSafeProtocolText(s.EMail_SMTPPassword)))) {
        ShowWarning(MailSettingsMessage());
        return false;
    }

    TWaitCursor cursor;
    TMailMessage message;
    message.Subject = subject;
    message.From = from.trimmed();
    message.Recipients = addresses;
    message.Body = *body;
    if (attachments)
        message.Attachments = *attachments;
    // Composed before the connection is made, so an unreadable attachment raises its error without
    // the server being contacted.
    const QByteArray data = ComposeMailMessage(message);

    TCurlTransfer transfer;
    if (!transfer.Valid()) {
        ShowWarning(NoInternetMessage());
        return false;
    }
    CURL *h = transfer.Handle();
    const QByteArray url = server.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray mailFrom = "<" + message.From.toUtf8() + ">";
    struct curl_slist *rcpt = nullptr;
    for (const QString &a : addresses)
        rcpt = curl_slist_append(rcpt, ("<" + a.toUtf8() + ">").constData());
    // libcurl does not copy the recipient list, so it must live until Run has returned; the owner
    // then frees it on each way out, including the exception.
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> rcptOwner(rcpt, curl_slist_free_all);
    // The upload points into data, and libcurl points to the upload; both must stay in place
    // during Run.
    TUpload upload{&data};
    const QByteArray caFile = SmtpCaFile.toLocal8Bit();
    const QByteArray user = s.EMail_SMTPUserName.toUtf8();
    const QByteArray password = s.EMail_SMTPPassword.toUtf8();

    transfer.SetTimeouts(ConnectTimeoutMs, StallTimeoutMs);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    // The size is known beforehand because the whole message is in memory.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    // STARTTLS whenever the server offers it; required when a password would be sent,
    // unless the settings allow authorisation in the clear.
    const bool tlsRequired = authorize && !s.EMail_SMTPAllowPlainAuth;
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (authorize) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }

    const CURLcode code = transfer.Run();
    if (code == CURLE_OK) {
        if (!s.EMail_SMTPSuccessMessage.isEmpty())
            ShowInformation(s.EMail_SMTPSuccessMessage);
        return true;
    }
    // Possible only when encryption was required; a mail without authorisation uses the optional
    // mode and goes on unencrypted.
    if (code == CURLE_USE_SSL_FAILED && tlsRequired) {
        // The server offers no STARTTLS: the password is not sent in the clear.
        ShowWarning(MailSettingsMessage());
        return false;
    }
    // With no answer at all the fault is taken to be the connection, so the person gets a warning
    // instead of an exception about the server.
    if (!transfer.ServerAnswered()) {
        ShowWarning(NoInternetMessage());
        return false;
    }
    const QString reply = transfer.LastServerRefusal();
    const bool refusal = !reply.isEmpty();
    // The server's reply is preferred, except for encryption failures, where it would be an
    // earlier reply with another subject.
    const QString reason = !IsTlsFailure(code) && refusal ? reply : transfer.ErrorText(code);
    throw EMailError(QStringLiteral("Сервер электронной почты не принял сообщение: %1").arg(reason));
}

} // namespace quorvina
