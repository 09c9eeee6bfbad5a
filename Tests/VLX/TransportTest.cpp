// What the transport sends and how it ends requests, against a recording server
// on loopback.

#include "TransportRecorder.h"

#include "VLX.Classes.h"
#include "VLX.NaCL.h"
#include "VLX.RESTsend.h"
#include "VLX.Types.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <regex>
#include <thread>

using namespace VLX;

namespace {

const char* const kBrowserAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8";

// The recording server speaks plain HTTP, which each transport here allows.
class Transport : public testing::Test {
protected:
    Transport() { Http.SetAllowPlainHttp(true); }
    TTransportRecorder Server;
    TRESTsend Http{nullptr, QStringLiteral("12 34")};
    QByteArray Response;
};

TEST_F(Transport, EachRequestKindSendsItsMethodAcceptBodyAndAccessCode) {
    TBodyStringList form;
    form.Add(QStringLiteral("login"), QStringLiteral("a b&c=d"));
    form.Add(QStringLiteral("x"), QStringLiteral("é/"));
    const std::string escapedForm = "login=a%20b%26c%3Dd&x=%C3%A9%2F";
    const QString url = Server.Url(QStringLiteral("/api/x"));

    struct Case {
        const char* name;
        std::function<bool()> send;
        const char* method;
        const char* accept;
        std::string body;
        const char* contentType;
        const char* accessCode;
    };
    const Case cases[] = {
        {"Get with code", [&] { return Http.Get(url, &Response, true); }, "GET", "application/json", "",
         "<none>", "12%2034"},
        {"Get without code", [&] { return Http.Get(url, &Response, false); }, "GET", "application/json", "",
         "<none>", "<none>"},
        {"GetPage", [&] { return Http.GetPage(url); }, "GET", "application/json", "", "<none>", "12%2034"},
        {"GetFile", [&] { return Http.GetFile(url, form, &Response); }, "POST", kBrowserAccept,
         "login=a b&c=d&x=é/", "application/x-www-form-urlencoded", "<none>"},
        {"Post bytes", [&] { return Http.Post(url, QByteArray("{\"a\":1}"), &Response); }, "POST",
         "application/json", "{\"a\":1}", "application/json", "12%2034"},
        {"Post form", [&] { return Http.Post(url, form, &Response); }, "POST", "application/json",
         escapedForm, "application/x-www-form-urlencoded", "12%2034"},
        {"PostCert", [&] { return Http.PostCert(url, form, &Response); }, "POST", "application/json",
         escapedForm, "application/x-www-form-urlencoded", "<none>"},
        {"Put", [&] { return Http.Put(url, QByteArray("[1]"), &Response, false); }, "PUT", "application/json",
         "[1]", "application/json", "<none>"},
        {"Delete", [&] { return Http.Delete(url, &Response); }, "DELETE", "application/json", "", "<none>",
         "12%2034"},
        {"Delete body", [&] { return Http.Delete(url, QByteArray("[2]"), &Response); }, "DELETE",
         "application/json", "[2]", "application/json", "12%2034"},
        {"Options form", [&] { return Http.Options(url, form, &Response, true); }, "OPTIONS",
         "application/json", escapedForm, "application/x-www-form-urlencoded", "12%2034"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.send()) << c.name << ": " << Http.SockLastErrorDesc().toStdString();
        const TRecordedRequest got = Server.Last();
        EXPECT_EQ(got.Method, c.method) << c.name;
        EXPECT_EQ(got.Target, "/api/x") << c.name;
        EXPECT_EQ(got.Header("Accept"), c.accept) << c.name;
        EXPECT_EQ(got.Body, c.body) << c.name;
        EXPECT_EQ(got.Header("Content-Type"), c.contentType) << c.name;
        EXPECT_EQ(got.Header("VLX-Access-Code"), c.accessCode) << c.name;
        EXPECT_EQ(got.Header("User-Agent"), "<none>") << c.name;
    }
}

TEST_F(Transport, OptionsWithoutFormFlagKeepsTheLastAnswersContentType) {
    TBodyStringList form;
    form.Add(QStringLiteral("type"), QStringLiteral("login"));
    ASSERT_TRUE(Http.Get(Server.Url(QStringLiteral("/a")), &Response, false));
    ASSERT_TRUE(Http.Options(Server.Url(QStringLiteral("/b")), form, &Response, false));
    EXPECT_EQ(Server.Last().Header("Content-Type"), "application/json");
    EXPECT_EQ(Server.Last().Body, "type=login");
}

TEST_F(Transport, UrlIsEscapedBeforeSending) {
    ASSERT_TRUE(Http.Get(Server.Url(QStringLiteral("/safe/search/a b?x=é&y=1")), &Response, false));
    EXPECT_EQ(Server.Last().Target, "/safe/search/a%20b?x=%C3%A9&y=1");
}

TEST_F(Transport, AnswerOfAnyStatusArrives) {
    Server.Status = 404;
    Server.Reason = "Not Found";
    Server.Body = "{\"msg\":[]}";
    Response = "stale";
    ASSERT_TRUE(Http.Get(Server.Url(QStringLiteral("/missing")), &Response, false));
    EXPECT_EQ(Http.ResultCode(), 404);
    EXPECT_EQ(Http.ResultString(), QStringLiteral("Not Found"));
    EXPECT_EQ(Response, QByteArray("{\"msg\":[]}"));
    EXPECT_EQ(Http.MimeType(), QStringLiteral("application/json"));
}

TEST_F(Transport, TextResponseAffectsExactlyOneRequest) {
    Http.SetTextResponse(true);
    ASSERT_TRUE(Http.Post(Server.Url(QStringLiteral("/a")), QByteArray("{}"), &Response));
    EXPECT_EQ(Server.Last().Header("Accept"), "text/plain");
    EXPECT_FALSE(Http.TextResponse());
    ASSERT_TRUE(Http.Post(Server.Url(QStringLiteral("/a")), QByteArray("{}"), &Response));
    EXPECT_EQ(Server.Last().Header("Accept"), "application/json");
}

TEST_F(Transport, PostFileSendsOneMultipartPart) {
    const QByteArray data("\x00\x01zip\xff", 6);
    ASSERT_TRUE(Http.PostFile(Server.Url(QStringLiteral("/safe/records/4/upload/file")),
                              QStringLiteral("file"), QStringLiteral("a ü.bin"), data, &Response, false));
    const TRecordedRequest got = Server.Last();
    std::smatch match;
    const std::string contentType = got.Header("Content-Type");
    ASSERT_TRUE(std::regex_match(contentType, match,
                                 std::regex("multipart/form-data; boundary=([0-9A-F]{8}_Synapse_boundary)")))
        << contentType;
    const std::string boundary = match[1];
    const std::string expected = "--" + boundary +
                                 "\r\ncontent-disposition: form-data; name=\"file\"; filename=\"a ü.bin\"\r\n"
                                 "Content-Type: Application/octet-string\r\n\r\n" +
                                 data.toStdString() + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(got.Body, expected);
    EXPECT_EQ(got.Header("VLX-Access-Code"), "<none>");
}

TEST_F(Transport, CookiesAndConnectionAreKeptBetweenRequests) {
    Server.SetCookie = "session=abc; Path=/";
    ASSERT_TRUE(Http.Get(Server.Url(QStringLiteral("/public/api/status")), &Response, false));
    EXPECT_EQ(Http.NumConnects(), 1);
    Server.SetCookie.clear();
    ASSERT_TRUE(Http.Get(Server.Url(QStringLiteral("/safe/boxes")), &Response, false));
    EXPECT_EQ(Http.NumConnects(), 0);
    EXPECT_EQ(Server.Last().Header("Cookie"), "session=abc");
    EXPECT_EQ(Server.Requests().front().Header("Cookie"), "<none>");
}

// ---------------------------------------------------------------- client-side encryption headers

class EncryptedTransport : public Transport {
protected:
    void SetUp() override {
        TSaltyClientEncryption::GetKeyPair(ServerPublic, ServerSecret);
        Owner.SetVLXServerPublicKeyBytes(QByteArray(reinterpret_cast<const char*>(ServerPublic.data()), 32));
        Owner.SetNaCLEncryption(std::make_unique<TSaltyClientEncryption>());
        Encrypted.SetAllowPlainHttp(true);
    }
    TNaClKey ServerPublic{};
    TNaClKey ServerSecret{};
    TVlxClientBase Owner;
    TRESTsend Encrypted{&Owner, QStringLiteral("12 34")};
};

TEST_F(EncryptedTransport, RequestsCarryTheEncryptedAccessCodeAndPublicKey) {
    // The encrypted access code goes out whatever the request's own access code flag says.
    ASSERT_TRUE(
        Encrypted.Put(Server.Url(QStringLiteral("/safe/records/1")), QByteArray("{}"), &Response, false));
    const TRecordedRequest got = Server.Last();
    EXPECT_EQ(got.Header("VLX-Encryption"), "record");
    const std::string publicKey = got.Header("VLX-PublicKey");
    EXPECT_EQ(publicKey.find_first_of("+/="), std::string::npos) << publicKey;
    EXPECT_EQ(QByteArray::fromPercentEncoding(QByteArray::fromStdString(publicKey)),
              Owner.NaCLEncryption()->ClientPublicKeyAsBase64().toLatin1());

    const QString envelope = QString::fromLatin1(
        QByteArray::fromPercentEncoding(QByteArray::fromStdString(got.Header("VLX-Access-Code"))));
    const TEncryptedData sealed = TEncryptedData::FromText(envelope);
    TCurve25519XSalsa20Poly1305 box(Owner.NaCLEncryption()->GetClientPublicKey(), ServerSecret);
    QByteArray plain;
    ASSERT_TRUE(box.TryDecrypt(sealed.Data(), plain, sealed.Iv()));
    EXPECT_EQ(plain, QByteArray("12 34"));
}

TEST_F(EncryptedTransport, OpenRequestsNeverCarryEncryptionHeaders) {
    TSaltyClientEncryption* const cipher = Owner.NaCLEncryption();
    TBodyStringList form;
    form.Add(QStringLiteral("a"), QStringLiteral("1"));
    const QString url = Server.Url(QStringLiteral("/public/api/status"));
    const std::function<bool()> openRequests[] = {
        [&] { return Encrypted.OpenGet(url, &Response, true); },
        [&] { return Encrypted.OpenGetPage(url); },
        [&] { return Encrypted.OpenPost(url, QByteArray("{}"), &Response); },
        [&] { return Encrypted.OpenPost(url, form, &Response); },
        [&] { return Encrypted.OpenPut(url, QByteArray("{}"), &Response, true); },
        [&] { return Encrypted.OpenDelete(url, &Response); },
        [&] { return Encrypted.OpenOptions(url, form, &Response, true); },
    };
    for (const auto& send : openRequests) {
        ASSERT_TRUE(send());
        const TRecordedRequest got = Server.Last();
        EXPECT_EQ(got.Header("VLX-Encryption"), "<none>") << got.Method;
        EXPECT_EQ(got.Header("VLX-PublicKey"), "<none>") << got.Method;
        EXPECT_EQ(got.Header("VLX-Access-Code"), "12%2034") << got.Method;
        EXPECT_EQ(Owner.NaCLEncryption(), cipher);
    }
    // And the cipher is in use again for the next ordinary request.
    ASSERT_TRUE(Encrypted.Get(url, &Response, false));
    EXPECT_EQ(Server.Last().Header("VLX-Encryption"), "record");
}

TEST_F(EncryptedTransport, OpenRequestGivesTheCipherBackAfterAFailure) {
    TRESTsend unreachable(&Owner, QString());
    unreachable.SetAllowPlainHttp(true);
    QString url;
    {
        TTransportRecorder gone;
        url = gone.Url(QStringLiteral("/x"));
    }
    EXPECT_FALSE(unreachable.OpenGet(url, &Response, true));
    ASSERT_TRUE(unreachable.Get(Server.Url(QStringLiteral("/y")), &Response, false));
    EXPECT_EQ(Server.Last().Header("VLX-Encryption"), "record");
}

// ---------------------------------------------------------------- failures and the cancel switch

TEST_F(Transport, RefusedConnectionFailsWithTheSocketError) {
    QString url;
    {
        TTransportRecorder gone;
        url = gone.Url(QStringLiteral("/x"));
    }
    EXPECT_FALSE(Http.Get(url, &Response, false));
    EXPECT_EQ(Http.SockLastError(), CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(Http.SockLastErrorDesc().isEmpty());
}

TEST_F(Transport, CancelFailsEveryRequestUntilRestore) {
    const int timeout = Http.Timeout();
    Http.RestoreTraffic(); // without a cancel: nothing changes
    EXPECT_EQ(Http.Timeout(), timeout);

    Http.CancelTraffic();
    EXPECT_EQ(Http.Timeout(), 0);
    EXPECT_FALSE(Http.Get(Server.Url(QStringLiteral("/a")), &Response, false));
    EXPECT_FALSE(Http.Post(Server.Url(QStringLiteral("/b")), QByteArray("{}"), &Response));
    Http.CancelTraffic(); // a second cancel keeps the saved timeout
    EXPECT_TRUE(Server.Requests().empty());
    EXPECT_EQ(Http.SockLastError(), CURLE_ABORTED_BY_CALLBACK);

    Http.RestoreTraffic();
    EXPECT_EQ(Http.Timeout(), timeout);
    EXPECT_TRUE(Http.Get(Server.Url(QStringLiteral("/c")), &Response, false));
    EXPECT_EQ(Server.Requests().size(), 1u);
}

// Ends the request from another thread after a pause; returns how long the request took.
qint64 CancelWhileWaiting(TRESTsend& http, const std::function<bool()>& request) {
    std::thread canceller([&http] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        http.CancelTraffic();
    });
    QElapsedTimer timer;
    timer.start();
    const bool answered = request();
    const qint64 elapsed = timer.elapsed();
    canceller.join();
    EXPECT_FALSE(answered);
    EXPECT_EQ(http.SockLastError(), CURLE_ABORTED_BY_CALLBACK);
    return elapsed;
}

TEST_F(Transport, CancelFromAnotherThreadEndsAWaitingRequest) {
    Server.DelayMs = 10000;
    const qint64 elapsed = CancelWhileWaiting(
        Http, [&] { return Http.Get(Server.Url(QStringLiteral("/slow")), &Response, false); });
    // Far below the server's delay: the wait itself was cut short.
    EXPECT_LT(elapsed, 3000);
    RecordProperty("cancel_ms", int(elapsed));
}

TEST_F(Transport, CancelEndsAStalledTlsHandshake) {
    // A listening socket that never answers: the TLS handshake waits for the server.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString url = QStringLiteral("https://127.0.0.1:%1/public/api/status").arg(ntohs(address.sin_port));

    Http.SetConnectTimeout(20000);
    const qint64 elapsed = CancelWhileWaiting(Http, [&] { return Http.Get(url, &Response, false); });
    EXPECT_LT(elapsed, 3000);
    close(listener);
}

TEST_F(Transport, ReadTimeoutEndsASilentServer) {
    Server.DelayMs = 10000;
    Http.SetTimeout(300);
    EXPECT_FALSE(Http.Get(Server.Url(QStringLiteral("/slow")), &Response, false));
    EXPECT_EQ(Http.SockLastError(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(Http.SockLastErrorDesc(), QStringLiteral("127.0.0.1 did not answer within 0.3 s"));
}

TEST_F(Transport, AnswerBeyondTheCapIsCutOff) {
    Server.Body = std::string(100000, 'x');
    Http.SetMaxAnswerSize(65536);
    EXPECT_FALSE(Http.Get(Server.Url(QStringLiteral("/big")), &Response, false));
    EXPECT_EQ(Http.SockLastError(), CURLE_FILESIZE_EXCEEDED);
    EXPECT_EQ(Http.SockLastErrorDesc(),
              QStringLiteral("The answer of 127.0.0.1 exceeds 0.0625 MiB; the transfer was stopped"));
    EXPECT_TRUE(Http.Document().isEmpty());
    EXPECT_TRUE(Response.isEmpty());

    Http.SetMaxAnswerSize(100000); // exactly the size: taken
    EXPECT_TRUE(Http.Get(Server.Url(QStringLiteral("/big")), &Response, false));
    EXPECT_EQ(Response.size(), 100000);
}

TEST(TransportUrls, SchemeLessMeansHttpsAndOnlyHttpsOrAllowedHttpGoOut) {
    const struct {
        const char* url;
        bool allowHttp;
        const char* sent;  // empty: refused
        const char* error; // start of the reason
    } cases[] = {
        {"vault.example:8443/public/api/status", false, "https://vault.example:8443/public/api/status", ""},
        {"127.0.0.1:8843/", false, "https://127.0.0.1:8843/", ""},
        {"HTTPS://Vault.Example/a/../b?x=1&y", false, "https://Vault.Example/a/../b?x=1&y", ""},
        {"http://vault.example/", false, "", "\"http://vault.example/\" uses plain http://"},
        {"http://vault.example/", true, "http://vault.example/", ""},
        {"ftp://vault.example/", true, "",
         "\"ftp://vault.example/\": only https:// (and, when allowed, http://)"},
        {"file:///etc/passwd", true, "", "\"file:///etc/passwd\": only https://"},
        {"gopher://vault.example/", true, "", "\"gopher://vault.example/\": only https://"},
        {"https://", false, "", "\"https://\" is no valid server address"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(TRESTsend::CheckedUrl(QString::fromLatin1(c.url), c.allowHttp, error),
                  QString::fromLatin1(c.sent))
            << c.url;
        if (*c.error)
            EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << c.url << ": " << error.toStdString();
        else
            EXPECT_TRUE(error.isEmpty()) << c.url << ": " << error.toStdString();
    }
}

TEST_F(Transport, RefusedSchemeSendsNothing) {
    Http.SetAllowPlainHttp(false);
    EXPECT_FALSE(Http.Get(Server.Url(QStringLiteral("/x")), &Response, true));
    EXPECT_EQ(Http.SockLastError(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(Transport, FileNameCannotBreakTheMultipartHeader) {
    ASSERT_TRUE(Http.PostFile(Server.Url(QStringLiteral("/file")), QStringLiteral("fi\"le"),
                              QStringLiteral("a\"b\r\nX-Injected: 1\r\n.txt"), QByteArray("data"), &Response,
                              true));
    const std::string body = Server.Last().Body;
    EXPECT_NE(body.find("name=\"fi%22le\"; filename=\"a%22b%0D%0AX-Injected: 1%0D%0A.txt\"\r\n"),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos) << body;
}

TEST(TlsLibrary, IsLinkedAndUsedByLibcurl) {
    EXPECT_TRUE(TRESTsend::CheckSSL());
    QString path;
    EXPECT_EQ(TRESTsend::CheckSSLLib(1, path), 0);
    EXPECT_TRUE(path.contains(QStringLiteral("libcrypto"))) << path.toStdString();
    EXPECT_EQ(TRESTsend::CheckSSLLib(2, path), 0);
    EXPECT_TRUE(path.contains(QStringLiteral("libssl"))) << path.toStdString();
}

} // namespace
