/*
 * Drives a curl transfer to its end on the calling thread while window messages are still served.
 * Run steps a multi handle made for that call; curl's callbacks note when the server was last
 * active, and the loop measures the silence since then. The callbacks and the loop share their
 * state through the object's fields.
 */
#include "foundation/NVCurl.h"

#include "foundation/UiHooks.h"

#include <mutex>

namespace quorvina {
namespace {

void GlobalInit()
{
    // curl_global_init has to finish before any handle is made; call_once makes other threads wait
    // for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr long kPollMs = 50;

} // namespace

bool IsSafeProtocolText(const QString &text)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    return true;
}

TCurlTransfer::TCurlTransfer()
{
    GlobalInit();
    easy_ = curl_easy_init();
    if (!easy_)
        return;
    // curl keeps the pointers to error_ and to this object, so the object must stay at its address
    // while the handle lives.
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // No proxy from the environment: the transfers go straight to the server named.
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &TCurlTransfer::Debug);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
    // curl calls the debug function only while VERBOSE is on, and the progress function only while
    // NOPROGRESS is 0.
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::Progress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    SetTimeouts(30000, 60000);
}

TCurlTransfer::~TCurlTransfer()
{
    if (easy_)
        curl_easy_cleanup(easy_);
}

void TCurlTransfer::SetTimeouts(int connectMs, int stallMs)
{
    // Zero or a negative time selects the default, here and for the connect time below.
    stallMs_ = stallMs > 0 ? stallMs : 60000;
    if (!easy_)
        return;
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs > 0 ? connectMs : 30000));
    // The loop below ends a silent transfer to the millisecond; curl's own reply time-out
    // (whole seconds) stays a little longer as a second guard.
    curl_easy_setopt(easy_, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(stallMs_ / 1000 + 2));
}

void TCurlTransfer::Touch() { lastActivity_ = clock_.elapsed(); }

int TCurlTransfer::Debug(CURL *, curl_infotype type, char *data, size_t size, void *self)
{
    // Only what the server says is looked at; the program's own lines (HEADER_OUT, DATA_OUT,
    // which carry the log-in) are ignored.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *t = static_cast<TCurlTransfer *>(self);
    t->serverAnswered_ = true;
    t->Touch();
    // A reply can arrive in pieces, so bytes are gathered and only whole lines are examined.
    t->partialReply_.append(data, qsizetype(size));
    for (qsizetype end = t->partialReply_.indexOf('\n'); end >= 0; end = t->partialReply_.indexOf('\n')) {
        QByteArray line = t->partialReply_.left(end);
        t->partialReply_.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('4') || line.startsWith('5'))
            t->lastRefusal_ = QString::fromUtf8(line.left(512));
    }
    // Bounds the memory used when a server sends no line end.
    if (t->partialReply_.size() > 4096)
        t->partialReply_.clear();
    return 0;
}

int TCurlTransfer::Progress(void *self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<TCurlTransfer *>(self);
    // curl also calls this when nothing has moved; counting such calls as activity would keep the
    // stall limit from being reached.
    if (dlnow != t->lastDown_ || ulnow != t->lastUp_) {
        t->lastDown_ = dlnow;
        t->lastUp_ = ulnow;
        t->Touch();
    }
    return 0;
}

CURLcode TCurlTransfer::Run(const std::function<bool()> &cancelled)
{
    if (!easy_)
        return CURLE_FAILED_INIT;
    CURLM *multi = curl_multi_init();
    if (!multi)
        return CURLE_FAILED_INIT;
    curl_multi_add_handle(multi, easy_);
    clock_.start();
    lastActivity_ = 0;
    stalled_ = false;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                result = message->data.result;
                done = true;
            }
        // Tested before cancel and stall, so a transfer that finished in this step keeps its own
        // result.
        if (done)
            break;
        if (running == 0) { // ended without a message: treat as a failed transfer
            result = CURLE_RECV_ERROR;
            break;
        }
        if (cancelled && cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (clock_.elapsed() - lastActivity_ > stallMs_) {
            stalled_ = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Waits for socket activity, but at most 50 ms, so the cancel test and window messages get
        // their turn on a silent connection.
        curl_multi_poll(multi, nullptr, 0, int(kPollMs), nullptr);
        UiHooks().ProcessMessages();
    }
    // The easy handle must leave the multi handle before either is freed; it stays with this
    // object.
    curl_multi_remove_handle(multi, easy_);
    curl_multi_cleanup(multi);
    return result;
}

QString TCurlTransfer::ErrorText(CURLcode code) const
{
    // A stall is found by the loop and not by curl, so it is tested first.
    if (stalled_)
        return QStringLiteral("сервер не отвечает");
    if (error_[0])
        return QString::fromUtf8(error_);
    return QString::fromUtf8(curl_easy_strerror(code));
}

} // namespace quorvina
