#pragma once
// The FTP data module: fetching one file from an FTP server (test packages of a
// web-testing centre), through libcurl in a local loop on the calling thread.
//
// The file is written under a temporary name beside the local file and renamed over it
// only when the transfer finished, so a failed, cancelled or killed fetch leaves the local
// file as it was.

#include "foundation/NVErrors.h"

#include <QString>

namespace quorvina {

// A fetch that failed: refused parameters, no connection, a refused log-in or path, a
// broken transfer. The text names the reason.
class EFTPError : public ENVError {
public:
    using ENVError::ENVError;
};

class TdmFTP {
public:
    TdmFTP() = default;
    TdmFTP(const TdmFTP &) = delete;
    TdmFTP &operator=(const TdmFTP &) = delete;

    int ConnectTimeoutMs = 30000;
    int StallTimeoutMs = 60000;

    // Fetches the remote file (a path on the server, "/" separating folders, percent-
    // encoded here) into the local file, replacing it. Anonymous: user and password
    // "anonymous". True only when the transfer finished and the local file was replaced.
    // A CR, LF or NUL in the host, user, password or path is refused before connecting.
    // Failures raise EFTPError; a fetch asked for while one runs gives False at once.
    // Progress: "Пожалуйста, ждите. Производится выгрузка файлов тестов на вэб-сервер
    // центра тестирования..." with maximum 1, one step when done, then the end.
    bool DownloadFileByFTP(const QString &remoteFile, const QString &localFile, const QString &host, bool anonymous,
                           const QString &userName, const QString &password, int port);

    // Stops the running fetch (it then raises as cancelled).
    void CancelDownload() { cancelled_ = true; }
    bool DownloadRunning() const { return running_; }

private:
    bool running_ = false;
    bool cancelled_ = false;
};

extern TdmFTP dmFTP;

// The part's routine on the global module.
inline bool DownloadFileByFTP(const QString &remoteFile, const QString &localFile, const QString &host, bool anonymous,
                              const QString &userName, const QString &password, int port)
{
    return dmFTP.DownloadFileByFTP(remoteFile, localFile, host, anonymous, userName, password, port);
}

// The URL of a remote file: "ftp://host:port/" and the path with each folder name
// percent-encoded (UTF-8); a path beginning with "/" is taken from the server's root.
QByteArray FtpUrl(const QString &host, int port, const QString &remoteFile);

} // namespace quorvina
