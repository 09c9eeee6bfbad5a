// What the client sends and how it reads single answers, against a recorder that answers
// every request the same way: paths and methods, broken answers, and programming errors.

#include "TransportRecorder.h"

#include "VLX.Clients.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <thread>

#include <stdexcept>

using namespace VLX;

namespace {

// The recording server speaks plain HTTP, which the client here allows.
class ClientRequests : public testing::Test {
protected:
    ClientRequests() { Client.SetAllowPlainHttp(true); }
    TTransportRecorder Recorder;
    TVlxClient Client{Recorder.Url("/"),      QStringLiteral("ann"),    QStringLiteral("pw"),
                      QStringLiteral("1234"), QStringLiteral("SYSTEM"), vlxlngEnglish};

    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const TRecordedRequest& request : Recorder.Requests())
            targets.push_back(request.Method + " " + request.Target);
        return targets;
    }
};

TEST(VlxVersion, ParsesPartsAndEncodesThemInThirtyTwoBits) {
    struct {
        const char* Text;
        qint64 Encoded;
    } const cases[] = {
        {"5.12.3", 5012003},  {"", 1000000},      {"7", 7000000},
        {"5.1x.7b", 5001007}, {"5.x.y", 5000000}, {"3000.0.0", qint32(quint32(3000) * 1000000u)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TVlxVersion::Parse(QString::fromLatin1(c.Text)).Encoded(), c.Encoded) << c.Text;
}

TEST_F(ClientRequests, AddOfAnObjectWithAnIdUpdatesIt) {
    TVlxAccount account(QStringLiteral("a"), QString(), QString(), QString(), QString(), QStringLiteral("p"),
                        QString(), QString(), QString());
    account.SetId(7);
    qint32 id = 0;
    ASSERT_TRUE(Client.Add(3, &account, id, false)) << Client.GetErrorMsg().toStdString();
    EXPECT_EQ(id, 7);
    EXPECT_EQ(Targets(), std::vector<std::string>{"PUT /safe/records/7"});
    EXPECT_EQ(Recorder.Last().Body.find("\"password\""), std::string::npos);
}

TEST_F(ClientRequests, AddChoosesThePathByKindAndTags) {
    Recorder.Body = R"({"id": 41})";
    TVlxAccount untagged(QStringLiteral("a"), QString(), QString(), QString(), QString(), QString(),
                         QString(), QString(), QString());
    TVlxAccount tagged(QStringLiteral("b"), QString(), QStringLiteral("web"), QString(), QString(), QString(),
                       QString(), QString(), QString());
    TVlxSafeBox box(QStringLiteral("box"), QString(), false, 0);
    TVlxSafeBox top(QStringLiteral("top"), QString(), false, 0);
    qint32 id = 0;
    ASSERT_TRUE(Client.Add(3, &untagged, id, false, {}, true));
    ASSERT_TRUE(Client.Add(3, &tagged, id, false, {}, true));
    ASSERT_TRUE(Client.Add(5, &box, id, true));
    ASSERT_TRUE(Client.Add(-2, &top, id, true));
    EXPECT_EQ(Targets(), (std::vector<std::string>{"POST /safe/boxes/3/records",
                                                   "POST /safe/boxes/3/records?forceCreateTags=true",
                                                   "POST /safe/boxes/5", "POST /safe/boxes/0"}));
    EXPECT_EQ(id, 41);
    EXPECT_EQ(top.Id(), 41);
}

TEST_F(ClientRequests, EmptySearchesSendNothing) {
    TSearchResultList results;
    TRecordIdList ids;
    EXPECT_TRUE(Client.Search(QStringLiteral("   "), results, qtStandard));
    EXPECT_TRUE(Client.SearchByNote(QString(), ids));
    EXPECT_TRUE(Recorder.Requests().empty());
}

TEST_F(ClientRequests, UserTextStaysOnePathSegment) {
    Recorder.Body = R"({"recordIds": [], "result": [], "tags": []})";
    TSearchResultList results;
    TRecordIdList ids;
    QStringList tags;
    ASSERT_TRUE(Client.Search(QStringLiteral("a/b?c#d%e f"), results, qtStandard));
    ASSERT_TRUE(Client.SearchByNote(QStringLiteral("Importer x/y"), ids));
    ASSERT_TRUE(Client.GetRecordTags(tags, QStringLiteral("my&domain")));
    EXPECT_EQ(Targets(),
              (std::vector<std::string>{"GET /safe/search/a%2Fb%3Fc%23d%25e%20f?queryType=STANDARD",
                                        "GET /safe/searchIdsByNote/Importer%20x%2Fy",
                                        "GET /safe/tags?domain=my%26domain"}));
}

TEST_F(ClientRequests, RecordIdsMixingNumbersAndObjectsKeepThePositiveOnes) {
    Recorder.Body = R"({"recordIds": [3, {"id": 4, "parentId": 9}, 0, -2, {"id": 0}, "7", {"id": 5}, 1.5]})";
    TRecordIdList ids;
    ASSERT_TRUE(Client.SearchByNote(QStringLiteral("x"), ids)) << Client.GetErrorMsg().toStdString();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0].Id, 3);
    EXPECT_EQ(ids[0].ParentId, -1);
    EXPECT_EQ(ids[1].Id, 4);
    EXPECT_EQ(ids[1].ParentId, 9);
    EXPECT_EQ(ids[2].Id, 5);
}

TEST_F(ClientRequests, PasswordSignInSendsDomainLoginAndClientLines) {
    Recorder.Body = R"({"authenticated": true, "uid": "u1", "SAFEBOX_USER": true, "accessCodeTimeout": 300})";
    ASSERT_TRUE(
        Client.Connect(nullptr, QStringLiteral("VLX Importer"), QStringLiteral("1.2.3"), QString(), true));
    const TRecordedRequest login = Recorder.Last();
    EXPECT_EQ(login.Target, "/api/login");
    EXPECT_EQ(login.Body,
              "username=ann&domain=SYSTEM&login=SYSTEM%5Cann&password=pw&clientName=VLX%20Importer"
              "&clientVersion=1.2.3");
    EXPECT_TRUE(Client.Connected());
    EXPECT_TRUE(Client.SafeBoxUser());
    EXPECT_EQ(Client.AccessCodeValidityTimeoutSec(), 300);
    EXPECT_TRUE(Client.Password().isEmpty());
}

TEST_F(ClientRequests, SignInAnswerThatIsNotAuthenticatedDoesNotSignIn) {
    Recorder.Body = R"({"authenticated": false})";
    EXPECT_FALSE(Client.Connect(nullptr, QString(), QString(), QString(), true));
    EXPECT_FALSE(Client.Connected());
}

TEST_F(ClientRequests, BrokenSignInAnswerFailsWithTheExceptionText) {
    Recorder.Body = R"({"authenticated": true, "uid": "u9", "VLX_USER": null, "locale": "cs"})";
    EXPECT_FALSE(Client.Connect(nullptr, QString(), QString(), QString(), true));
    EXPECT_FALSE(Client.Connected());
    EXPECT_EQ(Client.ErrorCode(), 999);
    EXPECT_EQ(Client.ErrorKey(), QStringLiteral("EVlxError"));
    EXPECT_EQ(Client.GetErrorMsg(), QStringLiteral("Broken answer: \"VLX_USER\" is not a boolean"));
    EXPECT_EQ(Client.Uid(), QStringLiteral("u9")); // read before the broken key
    EXPECT_TRUE(Client.Locale().isEmpty());        // not reached
}

TEST_F(ClientRequests, BrokenUserConfigurationKeepsWhatCameBeforeAndSucceeds) {
    Recorder.Body = R"({"username": "bea", "domain": "ACME", "hasAccessCode": "yes", "lang": "cs"})";
    EXPECT_TRUE(Client.GetUserConfiguration(QString(), true));
    EXPECT_EQ(Client.ErrorCode(), 999);
    EXPECT_EQ(Client.UserName(), QStringLiteral("bea"));
    EXPECT_EQ(Client.Domain(), QStringLiteral("ACME"));
    EXPECT_EQ(Client.Language(), vlxlngEnglish);
}

TEST_F(ClientRequests, StatusAcceptsOnlyTheServersProductNames) {
    Recorder.Body = R"({"product": "Vaultik5", "version": "5.12.0", "gmtTime": 1700000000000})";
    ASSERT_TRUE(Client.Status(true)) << Client.GetErrorMsg().toStdString();
    EXPECT_FALSE(Client.DecryptNaCL());
    EXPECT_EQ(Client.VlxGmtTime(), 1700000000000);
    EXPECT_EQ(Client.VlxVersionEncoded(), 5012000);

    Recorder.Body = R"({"product": "vaultik"})";
    EXPECT_FALSE(Client.Status(true));
    EXPECT_EQ(Client.GetErrorMsg(), "Getting Vaultik server status failed: " + Client.BaseURL() +
                                        " is not a Vaultik server (it names itself \"vaultik\")");
}

TEST_F(ClientRequests, GroupsThatContainThemselvesAreListedOnce) {
    // Every listing answers the same: group 5 holds itself, group 7 and box 6; group 7
    // holds group 5 again.
    Recorder.Body =
        R"({"safeboxes":[{"id":5,"name":"G","type":"SAFEBOX_GROUP"},{"id":6,"name":"B","type":"SAFEBOX"},)"
        R"({"id":7,"name":"H","type":"SAFEBOX_GROUP"}]})";
    TVlxList boxes;
    ASSERT_TRUE(Client.GetSafeBoxes(0, &boxes, true, true, false)) << Client.GetErrorMsg().toStdString();
    ASSERT_EQ(boxes.Count(), 3);
    EXPECT_EQ(boxes[0]->Id(), 5);
    EXPECT_EQ(boxes[1]->Id(), 6);
    EXPECT_EQ(boxes[2]->Id(), 7);
    EXPECT_EQ(Recorder.Requests().size(), 3u); // the top level and each group once
}

TEST_F(ClientRequests, CancelFromAnotherThreadWhileTheTransportIsReplaced) {
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done.load())
            Client.CancelTraffic();
    });
    int rounds = 0;
    for (QElapsedTimer timer; rounds == 0 || !timer.hasExpired(300); ++rounds) {
        if (rounds == 0)
            timer.start();
        Client.Disconnect(false); // frees the transport; the next request makes a new one
        EXPECT_FALSE(Client.Status(true));
        // Either the request ran (and the recorder is no Vaultik server) or the cancel hit it.
        EXPECT_TRUE(Client.ErrorCode() == CURLE_ABORTED_BY_CALLBACK ||
                    Client.GetErrorMsg().contains(QLatin1String("is not a Vaultik server")))
            << Client.ErrorCode() << " " << Client.GetErrorMsg().toStdString();
    }
    done = true;
    canceller.join();
    EXPECT_GT(rounds, 1);
}

TEST_F(ClientRequests, RefusalsAreReadFromTheBodyOrTheStatus) {
    TVlxList boxes;
    Recorder.Status = 500;
    Recorder.Reason = "Internal Server Error";
    Recorder.Body = "oops";
    EXPECT_FALSE(Client.GetSafeBoxes(0, &boxes, true, false, false));
    EXPECT_EQ(Client.ErrorCode(), 500);
    EXPECT_EQ(Client.ErrorKey(), QStringLiteral("internal.server.Error"));
    EXPECT_EQ(Client.GetErrorMsg(), QStringLiteral("500 Internal server error "));

    Recorder.Status = 403;
    Recorder.Body = R"({"msg":[{"severity":"ERROR","message":"m:AccessCode.banned","recordId":null}]})";
    EXPECT_FALSE(Client.GetSafeBoxes(0, &boxes, true, false, false));
    EXPECT_EQ(Client.ErrorKey(), QStringLiteral("http.Error"));
    EXPECT_EQ(Client.ErrorCode(), 403);
    EXPECT_EQ(Client.GetErrorMsg(), QStringLiteral("403 Forbidden  (AccessCode banned)"));
}

TEST_F(ClientRequests, InvitationOfAnotherServerIsRefusedBeforeSending) {
    EXPECT_FALSE(Client.GetUserConfiguration(
        QStringLiteral("https://elsewhere.example/static/inituser.page?code=x"), true));
    EXPECT_EQ(Client.ErrorCode(), -1);
    EXPECT_TRUE(Recorder.Requests().empty());
}

TEST_F(ClientRequests, TicketPasswordNeedsAnOkAnswer) {
    QString password;
    Recorder.Body = "OK,pw123";
    ASSERT_TRUE(Client.GetTicketPassword(QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("p"),
                                         QStringLiteral("u"), password));
    EXPECT_EQ(password, QStringLiteral("pw123"));
    EXPECT_EQ(Recorder.Last().Header("Accept"), "text/plain");

    Recorder.Body = "ERR,nothing";
    EXPECT_FALSE(Client.GetTicketPassword(QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("p"),
                                          QStringLiteral("u"), password));
    EXPECT_EQ(Client.ErrorCode(), 999);
    EXPECT_EQ(Client.GetErrorMsg(), QStringLiteral("Invalid parameters"));
}

TEST_F(ClientRequests, SecondFactorRegistrationNamesTheAccount) {
    Recorder.Body = R"({"secretKeyUri": "otpauth://totp/x"})";
    QString uri;
    ASSERT_TRUE(Client.RegisterSecondFactor(uri, QStringLiteral("KEY"), QString()));
    EXPECT_EQ(uri, QStringLiteral("otpauth://totp/x"));
    EXPECT_EQ(Recorder.Last().Method, "POST");
    EXPECT_EQ(Recorder.Last().Body, "issuer=&account=ann%20(SYSTEM)&key=KEY");
    ASSERT_TRUE(Client.RegisterSecondFactor(uri, QStringLiteral("KEY"), QStringLiteral("Acme"),
                                            QStringLiteral("bob")));
    EXPECT_EQ(Recorder.Last().Method, "OPTIONS");
    EXPECT_EQ(Recorder.Last().Body, "issuer=Acme&account=bob&key=KEY");
}

TEST_F(ClientRequests, WatchingPostsBothKindsAndClearsTheChangeFlags) {
    TVlxSafeBox box(QStringLiteral("b"), QString(), false, 0);
    box.SetId(6);
    box.SetWatchedChanges(true);
    ASSERT_TRUE(Client.SetWatched(&box, true));
    EXPECT_EQ(Targets(), (std::vector<std::string>{"POST /safe/watch/6/enableChangesAll",
                                                   "POST /safe/watch/6/disableAccessesAll"}));
    EXPECT_FALSE(box.WatchedModified());
}

TEST_F(ClientRequests, ExternalFilePathsUseBackslashes) {
    Recorder.Body = R"({"filePath": "a/b/c.bin", "key": "k", "iv": "i", "aad": "d"})";
    QString key, iv, aad, path;
    ASSERT_TRUE(Client.GetExternalFileParams(2, key, iv, aad, path));
    EXPECT_EQ(path, QStringLiteral("a\\b\\c.bin"));
    EXPECT_EQ(key + iv + aad, QStringLiteral("kid"));
}

TEST_F(ClientRequests, ARecordThatDoesNotSealIsNotSent) {
    Client.SetNaCLEncryption(std::make_unique<TSaltyClientEncryption>());
    Client.SetVLXServerPublicKeyBytes(QByteArray("not a key")); // crypto_box refuses a short key
    TVlxAccount account(QStringLiteral("a"), QString(), QString(), QString(), QString(), QStringLiteral("p"),
                        QString(), QString(), QString());
    qint32 id = 0;
    EXPECT_FALSE(Client.Add(3, &account, id, false));
    EXPECT_EQ(Client.ErrorCode(), 997);
    EXPECT_EQ(Client.ErrorKey(), QStringLiteral("CRYPTO_ERR"));
    EXPECT_TRUE(Client.GetErrorMsg().startsWith(QStringLiteral("NaCL Encrypt Error")));
    EXPECT_TRUE(Recorder.Requests().empty());
}

TEST_F(ClientRequests, ProgrammingErrorsRaise) {
    TVlxCreditCard card;
    TVlxFile file;
    file.SetId(4);
    qint32 id = 0;
    EXPECT_THROW(Client.Add(1, nullptr, id, false), std::invalid_argument);
    EXPECT_THROW(Client.Update(&card, false), std::invalid_argument);
    EXPECT_THROW(Client.Delete(nullptr), std::invalid_argument);
    EXPECT_THROW(Client.UpdatePassword(&card), std::invalid_argument);
    EXPECT_THROW(Client.UploadFile(&file, nullptr), std::invalid_argument);
    EXPECT_TRUE(Recorder.Requests().empty());
}

TEST_F(ClientRequests, SigningOutWipesTheCredentialsAndSendsNothing) {
    Recorder.Body = R"({"product": "Vaultik"})";
    ASSERT_TRUE(Client.Status(true));
    Client.Disconnect(true);
    EXPECT_TRUE(Client.Password().isEmpty());
    EXPECT_TRUE(Client.AccessCode().isEmpty());
    EXPECT_EQ(Recorder.Requests().size(), 2u); // the status and its message table
}

} // namespace
