/*
 * Fetches one file over FTP with libcurl and puts it in place of a local file only when the whole
 * transfer succeeded. DownloadFileByFTP checks its parameters, builds the address with FtpUrl and
 * runs the transfer, while WriteSink passes the received bytes to a QSaveFile. Failures leave as
 * EFTPError, and the unfinished temporary file is dropped on the way. The running and cancelled
 * flags of the module allow one fetch at a time and let CancelDownload stop it.
 */
#include "foundation/UdmFTP.h"

#include "foundation/NVCurl.h"
#include "foundation/NVPath.h"
#include "foundation/NVTestPoints.h"
#include "foundation/UiHooks.h"

#include <QSaveFile>
#include <QUrl>

namespace quorvina {

TdmFTP dmFTP;

QByteArray FtpUrl(const QString &host, int port, const QString &remoteFile)
{
    QUrl server;
    server.setScheme(QStringLiteral("ftp"));
    server.setHost(host.trimmed());
    // A port of 0 or less is left out of the address, so the protocol's default applies.
    if (port > 0)
        server.setPort(port);
    if (!server.isValid() || server.host().isEmpty())
        return {};
    QByteArray path;
    QString rest = remoteFile;
    if (rest.startsWith(QLatin1Char('/'))) {
        path = "%2F"; // from the root, not from the log-in folder
        rest.remove(0, 1);
    }
    // Split before encoding, so the slashes between folders stay separators. "/tests/a b.zip"
    // becomes "%2Ftests/a%20b.zip", and "tests/a b.zip" becomes "tests/a%20b.zip".
    const QStringList parts = rest.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += '/';
        path += QUrl::toPercentEncoding(parts[i]);
    }
    return server.toString(QUrl::FullyEncoded).toUtf8() + "/" + path;
}

namespace {

struct TSink {
    QSaveFile *File;
    bool Written = false;
};

size_t WriteSink(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<TSink *>(user);
    const qint64 n = qint64(size * count);
    if (sink->File->write(data, n) != n)
        return 0; // curl ends the transfer with a write error
    // The first piece is flushed so that the temporary file really holds bytes when the test point
    // is reached.
    if (!sink->Written && n > 0) {
        sink->Written = true;
        sink->File->flush();
        TestPoint("ftp-mid-transfer");
    }
    return size * count;
}

const QString kWaitCaption =
    QStringLiteral("Пожалуйста, ждите. Производится выгрузка файлов тестов на вэб-сервер центра тестирования...");

} // namespace

bool TdmFTP::DownloadFileByFTP(const QString &remoteFile, const QString &localFile, const QString &host, bool anonymous,
                               const QString &userName, const QString &password, int port)
{
    // A second call is turned away before it can touch the flags or the file of the running fetch.
    if (running_)
        return false;
    const QString user = anonymous ? QStringLiteral("anonymous") : userName;
    const QString pass = anonymous ? QStringLiteral("anonymous") : password;
    if (!IsSafeProtocolText(host) || !IsSafeProtocolText(user) || !IsSafeProtocolText(pass) || !IsSafeProtocolText(remoteFile))
        throw EFTPError(QStringLiteral("Недопустимые символы в параметрах соединения с FTP-сервером"));
    const QByteArray url = FtpUrl(host, port, remoteFile);
    if (url.isEmpty() || remoteFile.trimmed().isEmpty() || remoteFile.endsWith(QLatin1Char('/')))
        throw EFTPError(QStringLiteral("Неверно задан адрес файла на FTP-сервере: %1").arg(host));

    running_ = true;
    cancelled_ = false;
    // Resets the flag on each way out, including the exceptions below; a flag left set would
    // refuse all later fetches.
    struct TRunning {
        bool &flag;
        ~TRunning() { flag = false; }
    } guard{running_};

    // Until commit the bytes go to a temporary file, which QSaveFile discards when it is destroyed
    // uncommitted.
    QSaveFile out(LocalPath(localFile));
    if (!out.open(QIODevice::WriteOnly))
        throw EFTPError(QStringLiteral("Не удалось создать файл \"%1\": %2").arg(localFile, out.errorString()));

    TProgressScope progress(kWaitCaption, 1);
    TCurlTransfer transfer;
    if (!transfer.Valid())
        throw EFTPError(QStringLiteral("Не удалось начать загрузку по FTP"));
    CURL *h = transfer.Handle();
    const QByteArray u = user.toUtf8(), p = pass.toUtf8();
    // libcurl keeps only the address of the sink, so the sink and the file must outlive Run.
    TSink sink{&out};
    transfer.SetTimeouts(ConnectTimeoutMs, StallTimeoutMs);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, u.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, p.constData());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // Data connections go to the server's own address, whatever its passive reply names.
    curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);

    // CancelDownload only sets the flag; the transfer stops when this function is next asked, and
    // ends with the aborted code handled below.
    const CURLcode code = transfer.Run([this] { return cancelled_; });
    if (code != CURLE_OK) {
        out.cancelWriting();
        if (code == CURLE_ABORTED_BY_CALLBACK)
            throw EFTPError(QStringLiteral("Загрузка файла \"%1\" по FTP прервана").arg(remoteFile));
        // The server's own reply, when there is one, explains more than libcurl's general text for
        // the code.
        const QString reply = transfer.LastServerRefusal();
        const bool refusal = !reply.isEmpty();
        throw EFTPError(QStringLiteral("Не удалось загрузить файл \"%1\" с FTP-сервера %2: %3")
                            .arg(remoteFile, host, refusal ? reply : transfer.ErrorText(code)));
    }
    TestPoint("ftp-before-rename");
    if (!out.commit())
        throw EFTPError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(localFile, out.errorString()));
    UiHooks().ProgressStep();
    return true;
}

} // namespace quorvina
