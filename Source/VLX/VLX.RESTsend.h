#pragma once
// The REST transport: one HTTP(S) request at a time to the server, over one
// kept connection with its cookies, with the headers the server expects.

#include "VLX.RESTsend.VlxOpenSSL.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <curl/curl.h>

namespace VLX {

class TBodyStringList;
class TVlxClientBase;

// Sees every block of a transfer: sent (writing) or received, with its bytes.
using TTransferMonitor = std::function<void(bool writing, const char* buffer, qsizetype length)>;

class TRESTsend {
public:
    // The owner (may be null) is asked for the encryption headers while it has a cipher.
    TRESTsend(TVlxClientBase* owner, const QString& accessCode);
    TRESTsend(const TRESTsend&) = delete;
    TRESTsend& operator=(const TRESTsend&) = delete;
    ~TRESTsend();

    TVlxClientBase* Owner() const { return FOwner; }
    const QString& AccessCode() const { return FAccessCode; }
    void SetAccessCode(const QString& accessCode);
    // A one-shot request for a plain-text answer: the next request accepts "text/plain".
    bool TextResponse() const { return FTextResponse; }
    void SetTextResponse(bool value) { FTextResponse = value; }
    bool ProxyEnabled() const { return FProxyEnabled; }
    const QString& ProxyOverride() const { return FProxyOverride; }
    const QString& AutoConfigURL() const { return FAutoConfigURL; }

    // Requests. Each returns true when an answer arrived, whatever its status. A given
    // response is emptied first and receives the answer body.
    bool Get(const QString& url, QByteArray* response, bool useAccessCode);
    bool GetPage(const QString& url);
    bool GetFile(const QString& url, const TBodyStringList& form, QByteArray* response);
    bool Post(const QString& url, const QByteArray& body, QByteArray* response);
    bool Post(const QString& url, const TBodyStringList& form, QByteArray* response);
    bool PostCert(const QString& url, const TBodyStringList& form, QByteArray* response);
    bool PostFile(const QString& url, const QString& fieldName, const QString& fileName,
                  const QByteArray& data, QByteArray* response, bool useAccessCode);
    bool Put(const QString& url, const QByteArray& body, QByteArray* response, bool useAccessCode);
    bool Delete(const QString& url, QByteArray* response);
    bool Delete(const QString& url, const QByteArray& body, QByteArray* response);
    bool Options(const QString& url, const TBodyStringList& form, QByteArray* response, bool asForm);

    // The same requests without client-side encryption: the plain access code header
    // instead of the encryption headers.
    bool OpenGet(const QString& url, QByteArray* response, bool useAccessCode);
    bool OpenGetPage(const QString& url);
    bool OpenPost(const QString& url, const QByteArray& body, QByteArray* response);
    bool OpenPost(const QString& url, const TBodyStringList& form, QByteArray* response);
    bool OpenPut(const QString& url, const QByteArray& body, QByteArray* response, bool useAccessCode);
    bool OpenDelete(const QString& url, QByteArray* response);
    bool OpenDelete(const QString& url, const QByteArray& body, QByteArray* response);
    bool OpenOptions(const QString& url, const TBodyStringList& form, QByteArray* response, bool asForm);

    // Plain http:// sends the password, access code and records readable by anyone on
    // the way: it is refused unless the caller has explicitly allowed it. Addresses
    // without a scheme mean https.
    bool AllowPlainHttp() const { return FAllowPlainHttp; }
    void SetAllowPlainHttp(bool allow) { FAllowPlainHttp = allow; }
    // The largest answer body taken; a server (or proxy) that sends more is cut off.
    qint64 MaxAnswerSize() const { return FMaxAnswerSize; }
    void SetMaxAnswerSize(qint64 bytes) { FMaxAnswerSize = bytes; }
    static constexpr qint64 DefaultMaxAnswerSize = qint64(256) << 20;

    // The URL as it will be sent: with "https://" when it names no scheme. Empty, with
    // the reason in error, when its scheme is not https (or http while allowed).
    static QString CheckedUrl(const QString& url, bool allowPlainHttp, QString& error);

    // The cookies this connection holds (libcurl's cookie lines): the sign-in lives in
    // them, so another connection given them works in the same session. The lines carry
    // the session token; callers wipe their copies.
    QList<QByteArray> Cookies() const;
    // Replaces the cookies of this connection.
    void SetCookies(const QList<QByteArray>& lines);

    // Installed for file transfers; an empty one removes it.
    void SetMonitor(TTransferMonitor monitor) { FMonitor = std::move(monitor); }

    // May be called from another thread while a request waits: that request and every
    // later one fail at once until RestoreTraffic.
    void CancelTraffic();
    void RestoreTraffic();

    // The state of the last request.
    int ResultCode() const { return FResultCode; }
    const QString& ResultString() const { return FResultString; }
    const QStringList& Headers() const { return FHeaders; }
    const QStringList& ResponseHeaders() const { return FResponseHeaders; }
    const QByteArray& Document() const { return FDocument; }
    const QString& MimeType() const { return FMimeType; }
    int SockLastError() const { return FSockLastError; }
    const QString& SockLastErrorDesc() const { return FSockLastErrorDesc; }
    // New connections the last request had to open (0 when it reused the kept one).
    long NumConnects() const { return FNumConnects; }

    // Milliseconds; 0 keeps libcurl's default.
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int milliseconds) { FConnectTimeout = milliseconds; }
    // Longest wait for data in milliseconds; 0 while traffic is cancelled.
    int Timeout() const { return FTimeout.load(); }
    void SetTimeout(int milliseconds) { FTimeout.store(milliseconds); }

    TVlxOpenSSL& SSL() { return FSSL; }
    const TVlxOpenSSL& SSL() const { return FSSL; }

    // Whether TLS is usable: OpenSSL initialises and libcurl runs on it.
    static bool CheckSSL();
    // The file of the linked crypto library (which = 1) or TLS library (any other value);
    // 0 when found, else an error code.
    static int CheckSSLLib(int which, QString& libraryPath);

private:
    struct TEasyDeleter {
        void operator()(CURL* curl) const;
    };
    struct TMultiDeleter {
        void operator()(CURLM* multi) const;
    };
    class TOpenScope;

    enum class TAbort { None, Cancelled, TimedOut, TooLarge };

    // Accept, access code and encryption headers of a request kind.
    bool PrepareRequest(const QString& url, bool withAccessHeaders, bool useAccessCode, const QString& accept,
                        QByteArray* response);
    // A body of nullopt sends none; its content type is used only with a body.
    bool Send(const char* method, const QString& url, std::optional<QByteArray> body,
              const QString& contentType, QByteArray* response);
    bool Perform(const QString& url);
    void Fail(int code, const QString& text);
    void ClearHeaders();

    static size_t WriteBody(char* data, size_t size, size_t count, void* self);
    static size_t WriteHeader(char* data, size_t size, size_t count, void* self);
    static int Progress(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                        curl_off_t uploaded);
    bool ShouldStop();

    TVlxClientBase* FOwner;
    QString FAccessCode;
    QString FProxyOverride;
    QString FAutoConfigURL;
    bool FProxyEnabled = false;
    bool FTextResponse = false;
    bool FAllowPlainHttp = false;
    qint64 FMaxAnswerSize = DefaultMaxAnswerSize;
    std::atomic<int> FStoreTimeout{0};

    std::atomic<int> FTimeout{90000};
    int FConnectTimeout = 0;
    bool FOpenRequest = false;
    TTransferMonitor FMonitor;
    // The body under way, for the monitor of a sending transfer.
    const QByteArray* FSendingBody = nullptr;
    QStringList FHeaders;
    QStringList FResponseHeaders;
    QByteArray FDocument;
    QString FMimeType = QStringLiteral("text/html");
    int FResultCode = 0;
    QString FResultString;
    int FSockLastError = 0;
    QString FSockLastErrorDesc;
    long FNumConnects = 0;

    // Progress of the transfer under way, for the read timeout.
    TAbort FAbort = TAbort::None;
    curl_off_t FLastDownloaded = 0;
    curl_off_t FLastUploaded = 0;
    qint64 FLastActivityMs = 0;

    TVlxOpenSSL FSSL;
    // The multi handle drives the one easy handle so that a cancel can wake its wait;
    // it also keeps the connection between requests.
    std::unique_ptr<CURLM, TMultiDeleter> FMulti;
    std::unique_ptr<CURL, TEasyDeleter> FCurl;
    char FErrorBuffer[CURL_ERROR_SIZE] = {};
};

} // namespace VLX
