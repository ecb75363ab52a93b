#pragma once
// One libcurl transfer run in a local loop on the calling thread: curl's multi interface
// is polled in short steps and pending window messages run between them, so the windows
// stay responsive while the caller waits.
//
// The transfer stops when the caller's cancel test says so, or when the server has sent
// nothing (no reply, no data) for the stall time. Only the server's replies are kept (the
// last refusal, for messages); what the program sends (log-ins included) is never recorded.

#include <QElapsedTimer>
#include <QString>

#include <curl/curl.h>

#include <functional>

namespace quorvina {

class TCurlTransfer {
public:
    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer &) = delete;
    TCurlTransfer &operator=(const TCurlTransfer &) = delete;

    CURL *Handle() const { return easy_; }
    // False when libcurl could not make a handle.
    bool Valid() const { return easy_ != nullptr; }

    // Connect time-out (TCP and TLS handshake) and stall time-out, in milliseconds.
    void SetTimeouts(int connectMs, int stallMs);

    // Runs the transfer to its end. cancelled, when given, is asked between steps.
    CURLcode Run(const std::function<bool()> &cancelled = {});

    // True once the server has sent anything (its greeting at least).
    bool ServerAnswered() const { return serverAnswered_; }
    // True when the run ended because the server went silent.
    bool Stalled() const { return stalled_; }
    // The last refusal (a 4xx or 5xx reply) the server sent on the control connection,
    // without line ends; "" when it refused nothing.
    const QString &LastServerRefusal() const { return lastRefusal_; }
    // curl's own text for the result of the run.
    QString ErrorText(CURLcode code) const;

private:
    static int Debug(CURL *, curl_infotype type, char *data, size_t size, void *self);
    static int Progress(void *self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
    void Touch();

    CURL *easy_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
    QElapsedTimer clock_;
    qint64 lastActivity_ = 0;
    curl_off_t lastDown_ = 0, lastUp_ = 0;
    int stallMs_ = 60000;
    bool serverAnswered_ = false;
    bool stalled_ = false;
    QByteArray partialReply_;
    QString lastRefusal_;
};

// Text that may be sent to a server (a host, a name, a password, a path) holds no CR, LF
// or NUL, so it cannot end a command early or start another.
bool IsSafeProtocolText(const QString &text);

} // namespace quorvina
