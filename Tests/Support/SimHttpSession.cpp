#include "SimHttpSession.h"

#include <curl/curl.h>

#include <mutex>

namespace vlxtest {

namespace {

size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

CURL* Handle(void* curl) {
    return static_cast<CURL*>(curl);
}

} // namespace

SimHttpSession::SimHttpSession(QString baseUrl, QString caFile) : FBaseUrl(std::move(baseUrl)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    FCurl = curl_easy_init();
    curl_easy_setopt(Handle(FCurl), CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read
    curl_easy_setopt(Handle(FCurl), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(Handle(FCurl), CURLOPT_TIMEOUT, 30L);
    if (!caFile.isEmpty())
        curl_easy_setopt(Handle(FCurl), CURLOPT_CAINFO, caFile.toLocal8Bit().constData());
}

SimHttpSession::~SimHttpSession() {
    curl_easy_cleanup(Handle(FCurl));
}

HttpReply SimHttpSession::Send(const QByteArray& method, const QString& path, const QByteArray& body,
                               const HeaderList& headers) {
    CURL* curl = Handle(FCurl);
    HttpReply reply;
    const QByteArray url = (FBaseUrl + path).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    const bool hasBody = method != "GET";
    curl_easy_setopt(curl, CURLOPT_HTTPGET, hasBody ? 0L : 1L);
    if (hasBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : headers)
        list = curl_slist_append(list, (name + ": " + value).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.Body);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(list);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.Status);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    reply.ContentType = type ? QByteArray(type) : QByteArray();
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    FConnections += connects;
    reply.Completed = result == CURLE_OK;
    if (!reply.Completed)
        reply.Error = QString::fromUtf8(curl_easy_strerror(result));
    return reply;
}

} // namespace vlxtest
