#include "VLX.RESTsend.h"

#include "Oxa.Wipe.h"
#include "VLX.Classes.h"
#include "VLX.RESTsend.Escape.h"
#include "VLX.Types.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>

namespace VLX {

namespace {

const QString kAcceptJson = QStringLiteral("application/json");
const QString kAcceptBrowser =
    QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8");
const QString kFormType = QStringLiteral("application/x-www-form-urlencoded");
const QString kJsonType = QStringLiteral("application/json");

// How long a wait on the socket may last before the cancel switch and the read timeout
// are looked at again.
constexpr int kPollMs = 50;

// libcurl must be set up once, before any thread uses it.
bool GlobalInit() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

// name, separator (and a space after ":"), value; lines joined by "&".
QByteArray FormBody(const TBodyStringList& form, bool escapeValues) {
    const QChar separator = TBodyStringList::NameValueSeparator();
    QString text;
    for (int i = 0; i < form.Count(); ++i) {
        if (i > 0)
            text += u'&';
        QString value = form.ValueFromIndex(i);
        text += form.Name(i) + separator;
        if (separator == u':')
            text += u' ';
        text += escapeValues ? EscapeFormValue(value) : value;
        Oxa::WipeString(value);
    }
    QByteArray body = text.toUtf8();
    Oxa::WipeString(text);
    return body;
}

// A name inside the quotes of a multipart header: a quote or a line break would end
// the value or the header, so they travel percent-escaped as browsers send them.
QString QuotedPartValue(const QString& value) {
    QString result = value;
    result.replace(u'"', QLatin1String("%22"))
        .replace(u'\r', QLatin1String("%0D"))
        .replace(u'\n', QLatin1String("%0A"));
    return result;
}

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

QString HostOf(const QString& url) {
    const QUrl parsed(url);
    return parsed.host().isEmpty() ? url : parsed.host();
}

// What went wrong at the connection, in words a user can act on.
QString ConnectionFailure(CURLcode result, const QString& url, const char* detail, int connectTimeoutMs) {
    const QString host = HostOf(url);
    const QString why =
        detail && *detail ? QString::fromUtf8(detail) : QString::fromUtf8(curl_easy_strerror(result));
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The server name \"%1\" was not found (%2)").arg(host, why);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("The proxy name was not found (%1)").arg(why);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("The connection to %1 was refused or the server is unreachable (%2)")
            .arg(host, why);
    case CURLE_OPERATION_TIMEDOUT:
        return connectTimeoutMs > 0 ? QStringLiteral("%1 did not answer within %2 s (%3)")
                                          .arg(host)
                                          .arg(connectTimeoutMs / 1000.0)
                                          .arg(why)
                                    : QStringLiteral("%1 did not answer in time (%2)").arg(host, why);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("The secure connection to %1 failed; it may not be an HTTPS port (%2)")
            .arg(host, why);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("%1 gave no valid HTTP answer; it is not a Vaultik server (%2)").arg(host, why);
    default:
        return why;
    }
}

} // namespace

class TRESTsend::TOpenScope {
public:
    explicit TOpenScope(TRESTsend& transport) : FTransport(transport) { FTransport.FOpenRequest = true; }
    ~TOpenScope() { FTransport.FOpenRequest = false; }
    TOpenScope(const TOpenScope&) = delete;
    TOpenScope& operator=(const TOpenScope&) = delete;

private:
    TRESTsend& FTransport;
};

void TRESTsend::TEasyDeleter::operator()(CURL* curl) const {
    curl_easy_cleanup(curl);
}
void TRESTsend::TMultiDeleter::operator()(CURLM* multi) const {
    curl_multi_cleanup(multi);
}

TRESTsend::TRESTsend(TVlxClientBase* owner, const QString& accessCode)
    : FOwner(owner), FAccessCode(accessCode) {
    if (!GlobalInit())
        throw std::runtime_error("libcurl cannot be initialised");
    FMulti.reset(curl_multi_init());
    FCurl.reset(curl_easy_init());
    if (!FMulti || !FCurl)
        throw std::runtime_error("libcurl cannot create a transfer handle");
    CURL* curl = FCurl.get();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // An empty cookie file turns on the in-memory cookie store of this handle.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TRESTsend::WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TRESTsend::WriteHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TRESTsend::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
}

TRESTsend::~TRESTsend() {
    Oxa::WipeString(FAccessCode);
    ClearHeaders();
    Oxa::WipeByteArray(FDocument);
}

QString TRESTsend::CheckedUrl(const QString& url, bool allowPlainHttp, QString& error) {
    error.clear();
    std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
    if (!parsed)
        throw std::bad_alloc();
    const QByteArray text = url.toUtf8();
    // Only a scheme that libcurl knows is taken as one; "host:port" has none.
    if (curl_url_set(parsed.get(), CURLUPART_URL, text.constData(),
                     CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK) {
        error = QStringLiteral("\"%1\" is no valid server address").arg(url);
        return QString();
    }
    char* scheme = nullptr;
    char* full = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parsed.get(), CURLUPART_URL, &full, 0);
    const QString schemeText = QString::fromUtf8(scheme ? scheme : "").toLower();
    const QString result = QString::fromUtf8(full ? full : "");
    curl_free(scheme);
    curl_free(full);
    if (schemeText == u"https")
        return result;
    if (schemeText == u"http") {
        if (allowPlainHttp)
            return result;
        error = QStringLiteral("\"%1\" uses plain http://, which sends the password, access code and records "
                               "unencrypted; it is refused unless allowed explicitly")
                    .arg(url);
        return QString();
    }
    error =
        QStringLiteral("\"%1\": only https:// (and, when allowed, http://) addresses are accepted, not %2://")
            .arg(url, schemeText);
    return QString();
}

void TRESTsend::SetAccessCode(const QString& accessCode) {
    Oxa::WipeString(FAccessCode);
    FAccessCode = accessCode;
}

void TRESTsend::ClearHeaders() {
    for (QString& line : FHeaders)
        Oxa::WipeString(line);
    FHeaders.clear();
}

// ---------------------------------------------------------------- requests

bool TRESTsend::Get(const QString& url, QByteArray* response, bool useAccessCode) {
    return PrepareRequest(url, true, useAccessCode, kAcceptJson, response) &&
           Send("GET", url, std::nullopt, QString(), response);
}

bool TRESTsend::GetPage(const QString& url) {
    return PrepareRequest(url, true, true, kAcceptJson, nullptr) &&
           Send("GET", url, std::nullopt, QString(), nullptr);
}

bool TRESTsend::GetFile(const QString& url, const TBodyStringList& form, QByteArray* response) {
    return PrepareRequest(url, false, false, kAcceptBrowser, response) &&
           Send("POST", url, FormBody(form, false), kFormType, response);
}

bool TRESTsend::Post(const QString& url, const QByteArray& body, QByteArray* response) {
    return PrepareRequest(url, true, true, kAcceptJson, response) &&
           Send("POST", url, body, kJsonType, response);
}

bool TRESTsend::Post(const QString& url, const TBodyStringList& form, QByteArray* response) {
    return PrepareRequest(url, true, true, kAcceptJson, response) &&
           Send("POST", url, FormBody(form, true), kFormType, response);
}

bool TRESTsend::PostCert(const QString& url, const TBodyStringList& form, QByteArray* response) {
    if (!PrepareRequest(url, false, false, kAcceptJson, response))
        return false;
    FHeaders << QStringLiteral("Content-Type:") + QStringLiteral(" application/x-www-form-urlencoded");
    return Send("POST", url, FormBody(form, true), kFormType, response);
}

bool TRESTsend::PostFile(const QString& url, const QString& fieldName, const QString& fileName,
                         const QByteArray& data, QByteArray* response, bool useAccessCode) {
    if (!PrepareRequest(url, true, useAccessCode, kAcceptJson, response))
        return false;
    const QString boundary =
        QStringLiteral("%1")
            .arg(QRandomGenerator::global()->bounded(2147483646), 8, 16, QLatin1Char('0'))
            .toUpper() +
        QStringLiteral("_Synapse_boundary");
    QByteArray body;
    body.reserve(data.size() + 256);
    body += ("--" + boundary + "\r\n").toUtf8();
    body += (QStringLiteral("content-disposition: form-data; name=\"") + QuotedPartValue(fieldName) + "\";")
                .toUtf8();
    body += (QStringLiteral(" filename=\"") + QuotedPartValue(fileName) + "\"\r\n").toUtf8();
    body += "Content-Type: Application/octet-string\r\n\r\n";
    body += data;
    body += ("\r\n--" + boundary + "--\r\n").toUtf8();
    FMimeType = QStringLiteral("multipart/form-data; boundary=") + boundary;
    return Send("POST", url, body, FMimeType, response);
}

bool TRESTsend::Put(const QString& url, const QByteArray& body, QByteArray* response, bool useAccessCode) {
    return PrepareRequest(url, true, useAccessCode, kAcceptJson, response) &&
           Send("PUT", url, body, kJsonType, response);
}

bool TRESTsend::Delete(const QString& url, QByteArray* response) {
    return PrepareRequest(url, true, true, kAcceptJson, response) &&
           Send("DELETE", url, std::nullopt, QString(), response);
}

bool TRESTsend::Delete(const QString& url, const QByteArray& body, QByteArray* response) {
    return PrepareRequest(url, true, true, kAcceptJson, response) &&
           Send("DELETE", url, body, kJsonType, response);
}

bool TRESTsend::Options(const QString& url, const TBodyStringList& form, QByteArray* response, bool asForm) {
    if (!PrepareRequest(url, true, true, kAcceptJson, response))
        return false;
    // Without the form flag the body goes out with whatever content type the client holds.
    if (asForm)
        FMimeType = kFormType;
    return Send("OPTIONS", url, FormBody(form, true), FMimeType, response);
}

bool TRESTsend::OpenGet(const QString& url, QByteArray* response, bool useAccessCode) {
    TOpenScope open(*this);
    return Get(url, response, useAccessCode);
}

bool TRESTsend::OpenGetPage(const QString& url) {
    TOpenScope open(*this);
    return GetPage(url);
}

bool TRESTsend::OpenPost(const QString& url, const QByteArray& body, QByteArray* response) {
    TOpenScope open(*this);
    return Post(url, body, response);
}

bool TRESTsend::OpenPost(const QString& url, const TBodyStringList& form, QByteArray* response) {
    TOpenScope open(*this);
    return Post(url, form, response);
}

bool TRESTsend::OpenPut(const QString& url, const QByteArray& body, QByteArray* response,
                        bool useAccessCode) {
    TOpenScope open(*this);
    return Put(url, body, response, useAccessCode);
}

bool TRESTsend::OpenDelete(const QString& url, QByteArray* response) {
    TOpenScope open(*this);
    return Delete(url, response);
}

bool TRESTsend::OpenDelete(const QString& url, const QByteArray& body, QByteArray* response) {
    TOpenScope open(*this);
    return Delete(url, body, response);
}

bool TRESTsend::OpenOptions(const QString& url, const TBodyStringList& form, QByteArray* response,
                            bool asForm) {
    TOpenScope open(*this);
    return Options(url, form, response, asForm);
}

// ---------------------------------------------------------------- preparing and sending

bool TRESTsend::PrepareRequest(const QString& url, bool withAccessHeaders, bool useAccessCode,
                               const QString& accept, QByteArray* response) {
    Oxa::WipeByteArray(FDocument);
    ClearHeaders();
    FHeaders << QStringLiteral("Accept: ") + (FTextResponse ? QStringLiteral("text/plain") : accept);
    FTextResponse = false;
    if (response)
        response->clear();
    if (!withAccessHeaders)
        return true;
    if (FOwner && FOwner->NaCLEncryption() && !FOpenRequest) {
        if (FOwner->SetNaCLProperties(FHeaders, FAccessCode))
            return true;
        Fail(CURLE_ABORTED_BY_CALLBACK,
             QStringLiteral("The access code cannot be encrypted for %1").arg(url));
        return false;
    }
    if (useAccessCode && !FAccessCode.isEmpty()) {
        QString escaped = EscapeFormValue(FAccessCode);
        FHeaders << QStringLiteral("VLX-Access-Code: ") + escaped;
        Oxa::WipeString(escaped);
    }
    return true;
}

bool TRESTsend::Send(const char* method, const QString& url, std::optional<QByteArray> body,
                     const QString& contentType, QByteArray* response) {
    CURL* curl = FCurl.get();
    QString refusal;
    const QString checkedUrl = CheckedUrl(EscapeUrl(url), FAllowPlainHttp, refusal);
    if (checkedUrl.isEmpty()) {
        Fail(CURLE_UNSUPPORTED_PROTOCOL, refusal);
        if (body)
            Oxa::WipeByteArray(*body);
        return false;
    }
    const QByteArray escapedUrl = checkedUrl.toLatin1();
    curl_easy_setopt(curl, CURLOPT_URL, escapedUrl.constData());
    // Also binds libcurl itself to the schemes checked above (redirects included).
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, FAllowPlainHttp ? "https,http" : "https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeout));
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    const bool standardMethod = qstrcmp(method, body ? "POST" : "GET") == 0;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, standardMethod ? nullptr : method);

    // The lines may carry the access code: libcurl's copies are wiped before they go.
    const auto wipeAndFree = [](curl_slist* list) {
        for (curl_slist* item = list; item; item = item->next)
            Oxa::WipeBytes(item->data, std::strlen(item->data));
        curl_slist_free_all(list);
    };
    std::unique_ptr<curl_slist, decltype(wipeAndFree)> headerList(nullptr, wipeAndFree);
    const auto appendHeader = [&headerList](const QString& line) {
        QByteArray bytes = line.toUtf8();
        curl_slist* list = curl_slist_append(headerList.get(), bytes.constData());
        Oxa::WipeByteArray(bytes);
        if (!list)
            throw std::bad_alloc();
        (void)headerList.release();
        headerList.reset(list);
    };
    bool hasContentType = false;
    for (const QString& line : FHeaders) {
        appendHeader(line);
        hasContentType =
            hasContentType || line.startsWith(QLatin1String("Content-Type:"), Qt::CaseInsensitive);
    }
    if (body && !hasContentType && !contentType.isEmpty())
        appendHeader(QStringLiteral("Content-Type: ") + contentType);
    // No "Expect: 100-continue" round trip before larger bodies.
    appendHeader(QStringLiteral("Expect:"));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    FSSL.PrepareRequest(curl, url);

    FSendingBody = body ? &*body : nullptr;
    const bool answered = Perform(checkedUrl);
    FSendingBody = nullptr;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    if (body)
        Oxa::WipeByteArray(*body);
    if (answered && response)
        *response = FDocument;
    return answered;
}

bool TRESTsend::Perform(const QString& url) {
    FResultCode = 0;
    FResultString.clear();
    FResponseHeaders.clear();
    FSockLastError = 0;
    FSockLastErrorDesc.clear();
    FNumConnects = 0;
    FErrorBuffer[0] = '\0';
    FAbort = TAbort::None;
    FLastDownloaded = 0;
    FLastUploaded = 0;
    FLastActivityMs = NowMs();

    CURL* curl = FCurl.get();
    CURLM* multi = FMulti.get();
    CURLcode result = CURLE_OK;
    bool done = false;
    if (!ShouldStop() && curl_multi_add_handle(multi, curl) == CURLM_OK) {
        while (!done) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                    result = message->data.result;
                    done = true;
                }
            }
            // libcurl calls no progress callback in some phases (connecting, TLS handshake).
            if (done || running == 0 || ShouldStop())
                break;
            curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
        }
        curl_multi_remove_handle(multi, curl);
    }
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &FNumConnects);

    if (FAbort == TAbort::Cancelled) {
        Fail(CURLE_ABORTED_BY_CALLBACK, QStringLiteral("The request was cancelled"));
        return false;
    }
    if (FAbort == TAbort::TimedOut) {
        Fail(CURLE_OPERATION_TIMEDOUT,
             QStringLiteral("%1 did not answer within %2 s").arg(HostOf(url)).arg(FTimeout.load() / 1000.0));
        return false;
    }
    if (FAbort == TAbort::TooLarge) {
        Oxa::WipeByteArray(FDocument);
        Fail(CURLE_FILESIZE_EXCEEDED,
             QStringLiteral("The answer of %1 exceeds %2 MiB; the transfer was stopped")
                 .arg(HostOf(url))
                 .arg(FMaxAnswerSize / 1048576.0));
        return false;
    }
    if (!done) {
        Fail(CURLE_FAILED_INIT, QStringLiteral("The request could not be started"));
        return false;
    }
    if (result != CURLE_OK) {
        const TVlxCertificateInfo& peer = FSSL.PeerCertificate();
        if (!FSSL.Rejection().isEmpty()) {
            QString text =
                QStringLiteral("%1: %2, SHA-256 %3")
                    .arg(FSSL.Rejection(), peer.Subject, TVlxCertificateInfo::Fingerprint(peer.Sha256));
            for (const QByteArray& before : peer.TrustedBefore)
                text += QStringLiteral("; trusted before: SHA-256 %1")
                            .arg(TVlxCertificateInfo::Fingerprint(before));
            Fail(CURLE_PEER_FAILED_VERIFICATION, text);
        } else {
            // A connect timeout (TCP or TLS handshake) is a connection that could not be
            // made, like a refused one: nothing went out, which callers may rely on to send
            // the request again.
            curl_off_t transferStarted = 0;
            curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &transferStarted);
            const bool notConnected = result == CURLE_OPERATION_TIMEDOUT && transferStarted == 0;
            Fail(notConnected ? CURLE_COULDNT_CONNECT : result,
                 ConnectionFailure(result, url, FErrorBuffer, FConnectTimeout));
        }
        return false;
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    FResultCode = int(status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        FMimeType = QString::fromUtf8(contentType);
    return true;
}

void TRESTsend::Fail(int code, const QString& text) {
    FSockLastError = code;
    FSockLastErrorDesc = text;
}

// ---------------------------------------------------------------- cookies

QList<QByteArray> TRESTsend::Cookies() const {
    curl_slist* list = nullptr;
    QList<QByteArray> lines;
    if (curl_easy_getinfo(FCurl.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return lines;
    for (curl_slist* item = list; item; item = item->next) {
        lines << QByteArray(item->data);
        Oxa::WipeBytes(item->data, std::strlen(item->data));
    }
    curl_slist_free_all(list);
    return lines;
}

void TRESTsend::SetCookies(const QList<QByteArray>& lines) {
    CURL* curl = FCurl.get();
    curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    for (const QByteArray& line : lines)
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.constData());
}

// ---------------------------------------------------------------- cancel switch

void TRESTsend::CancelTraffic() {
    const int previous = FTimeout.exchange(0);
    if (previous > 0)
        FStoreTimeout.store(previous);
    curl_multi_wakeup(FMulti.get());
}

void TRESTsend::RestoreTraffic() {
    const int saved = FStoreTimeout.exchange(0);
    if (saved > 0)
        FTimeout.store(saved);
}

bool TRESTsend::ShouldStop() {
    if (FAbort != TAbort::None)
        return true;
    const int timeout = FTimeout.load();
    if (timeout == 0)
        FAbort = TAbort::Cancelled;
    else if (NowMs() - FLastActivityMs > timeout)
        FAbort = TAbort::TimedOut;
    return FAbort != TAbort::None;
}

// ---------------------------------------------------------------- libcurl callbacks

size_t TRESTsend::WriteBody(char* data, size_t size, size_t count, void* self) {
    try {
        auto* transport = static_cast<TRESTsend*>(self);
        if (transport->FDocument.size() + qint64(size * count) > transport->FMaxAnswerSize) {
            transport->FAbort = TAbort::TooLarge;
            return 0; // libcurl ends the transfer
        }
        transport->FDocument.append(data, qsizetype(size * count));
        if (transport->FMonitor)
            transport->FMonitor(false, data, qsizetype(size * count));
        return size * count;
    } catch (...) {
        return 0;
    }
}

size_t TRESTsend::WriteHeader(char* data, size_t size, size_t count, void* self) {
    try {
        auto* transport = static_cast<TRESTsend*>(self);
        const QString line = QString::fromUtf8(data, qsizetype(size * count)).trimmed();
        if (line.startsWith(QLatin1String("HTTP/"))) {
            // A new status line (after "100 Continue") starts the headers over.
            transport->FResponseHeaders.clear();
            transport->FResultString = line.section(u' ', 2);
        } else if (!line.isEmpty()) {
            transport->FResponseHeaders << line;
        }
        return size * count;
    } catch (...) {
        return 0;
    }
}

int TRESTsend::Progress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* transport = static_cast<TRESTsend*>(self);
    if (uploaded > transport->FLastUploaded && transport->FMonitor && transport->FSendingBody &&
        uploaded <= transport->FSendingBody->size()) {
        try {
            transport->FMonitor(true, transport->FSendingBody->constData() + transport->FLastUploaded,
                                qsizetype(uploaded - transport->FLastUploaded));
        } catch (...) {
            return 1;
        }
    }
    if (downloaded != transport->FLastDownloaded || uploaded != transport->FLastUploaded) {
        transport->FLastDownloaded = downloaded;
        transport->FLastUploaded = uploaded;
        transport->FLastActivityMs = NowMs();
    }
    return transport->ShouldStop() ? 1 : 0;
}

// ---------------------------------------------------------------- TLS library check

bool TRESTsend::CheckSSL() {
    if (OPENSSL_init_ssl(0, nullptr) != 1 || !GlobalInit())
        return false;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version && qstrncmp(info->ssl_version, "OpenSSL", 7) == 0;
}

int TRESTsend::CheckSSLLib(int which, QString& libraryPath) {
    // A function of the library in question tells which file it was loaded from.
    const void* symbol = which == 1 ? reinterpret_cast<const void*>(&OpenSSL_version)
                                    : reinterpret_cast<const void*>(&SSL_CTX_new);
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || !info.dli_fname) {
        libraryPath = which == 1 ? QStringLiteral("libcrypto") : QStringLiteral("libssl");
        return ENOENT;
    }
    libraryPath = QString::fromLocal8Bit(info.dli_fname);
    return 0;
}

} // namespace VLX
