#include "VLX.RESTsend.h"

#include "Oxa.Wipe.h"
#include "VLX.Classes.h"
#include "VLX.RESTsend.Escape.h"
#include "VLX.Types.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <cerrno>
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

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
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
    body += (QStringLiteral("content-disposition: form-data; name=\"") + fieldName + "\";").toUtf8();
    body += (QStringLiteral(" filename=\"") + fileName + "\"\r\n").toUtf8();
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
    if (useAccessCode && !FAccessCode.isEmpty())
        FHeaders << QStringLiteral("VLX-Access-Code: ") + EscapeFormValue(FAccessCode);
    return true;
}

bool TRESTsend::Send(const char* method, const QString& url, std::optional<QByteArray> body,
                     const QString& contentType, QByteArray* response) {
    CURL* curl = FCurl.get();
    const QByteArray escapedUrl = EscapeUrl(url).toLatin1();
    curl_easy_setopt(curl, CURLOPT_URL, escapedUrl.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeout));
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    const bool standardMethod = qstrcmp(method, body ? "POST" : "GET") == 0;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, standardMethod ? nullptr : method);

    std::unique_ptr<curl_slist, SlistFree> headerList;
    const auto appendHeader = [&headerList](const QString& line) {
        curl_slist* list = curl_slist_append(headerList.get(), line.toUtf8().constData());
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
    const bool answered = Perform();
    FSendingBody = nullptr;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    if (body)
        Oxa::WipeByteArray(*body);
    if (answered && response)
        *response = FDocument;
    return answered;
}

bool TRESTsend::Perform() {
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
        Fail(CURLE_OPERATION_TIMEDOUT, QStringLiteral("The server did not answer in time"));
        return false;
    }
    if (!done) {
        Fail(CURLE_FAILED_INIT, QStringLiteral("The request could not be started"));
        return false;
    }
    if (result != CURLE_OK) {
        const TVlxCertificateInfo& peer = FSSL.PeerCertificate();
        if (!FSSL.Rejection().isEmpty())
            Fail(CURLE_PEER_FAILED_VERIFICATION,
                 QStringLiteral("%1: %2, SHA-256 %3")
                     .arg(FSSL.Rejection(), peer.Subject, TVlxCertificateInfo::Fingerprint(peer.Sha256)));
        else
            Fail(result, FErrorBuffer[0] ? QString::fromUtf8(FErrorBuffer)
                                         : QString::fromUtf8(curl_easy_strerror(result)));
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
