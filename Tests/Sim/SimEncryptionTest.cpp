// Client-side encryption: the key offered in the status answer, envelopes in
// record bodies and in the access code header, records sealed for the client.

#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

using namespace vlxtest;
using namespace simtest;

namespace {

// Each test gets its own simulator with encryption switched on by the second constructor argument;
// the off test passes false and then sees no key. SetUp signs Alice in, reads the server's public
// key from the status answer and finds the id of the box named "Shared".
class SimEncryption : public ::testing::Test {
protected:
    void SetUp() override {
        // Each ASSERT here ends SetUp, and with it the test, before any request that depends on
        // that step is sent.
        ASSERT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString();
        ASSERT_TRUE(Login(*Alice, "alice", "alice-pw"));
        const QJsonObject status = Alice->Get("public/api/status").Json().object();
        // A signed-in client sees the algorithm name beside the key; the tests below check that a
        // client that is not signed in gets no key.
        ASSERT_EQ(status["ceAlgorithm"].toString(), "NaCL");
        // The key arrives as base64 text and is decoded to raw bytes, which must be 32 long before
        // any value is sealed with it.
        ServerKey = QByteArray::fromBase64(status["cePublicKey"].toString().toLatin1());
        ASSERT_EQ(ServerKey.size(), 32);
        // Shared stays 0 if no box has that name; if several do, the last one listed wins.
        for (const QJsonValue& box : Sim.Store()["boxes"].toArray())
            if (box["name"].toString() == "Shared")
                Shared = box["id"].toInt();
    }

    // The record as the program's encrypted writer makes it: every value an envelope.
    QByteArray SealedAccount(const QString& name) const {
        // The lambda captures this, so each field is sealed with the fixture's own Cipher for
        // ServerKey. Empty strings are sealed too, so description and serverAddress arrive as
        // envelopes rather than as blank values.
        const auto seal = [this](const QString& text) { return Cipher.Seal(text, ServerKey); };
        // Tags go in as one sealed string, "web mail", which the stored record later shows split
        // into the array ["web", "mail"]. The nested attributes object carries its own envelope.
        return JsonBytes({{"template", seal("account")},
                          {"name", seal(name)},
                          {"description", seal("")},
                          {"tags", seal("web mail")},
                          {"note", seal("Zürich\r\nImporter 5.12: Imported")},
                          {"site", seal("https://login.example")},
                          {"password", seal("pässword")},
                          {"passwordRe", seal("pässword")},
                          {"loginName", seal("alice")},
                          {"serverAddress", seal("")},
                          {"attributes", QJsonObject{{"passwordPattern", seal("")}}}});
    }

    // Decrypts a value the server sealed for this client. If opening fails, a non-fatal failure is
    // recorded with the raw envelope text and the test goes on, so the caller's comparison fails
    // as well.
    QString Open(const QJsonValue& value) const {
        QString plain;
        EXPECT_TRUE(Cipher.Open(value.toString(), ServerKey, plain)) << value.toString().toStdString();
        return plain;
    }

    VaultikSim Sim{Config(), true};
    // The session is created with the fixture, before SetUp signs it in.
    std::unique_ptr<SimHttpSession> Alice = Sim.NewSession();
    // A single cipher serves the whole test, so envelopes the server seals for the headers it sent
    // can be opened again by Open.
    ClientCipher Cipher;
    QByteArray ServerKey;
    int Shared = 0;
};

} // namespace

// A plain TEST rather than the fixture, because the fixture's SetUp would fail when no key is
// offered.
TEST(SimEncryptionOff, StatusOffersNoKeyWhenEncryptionIsOff) {
    VaultikSim sim(Config(), false);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    auto session = sim.NewSession();
    ASSERT_TRUE(Login(*session, "alice", "alice-pw"));
    const QJsonObject status = session->Get("public/api/status").Json().object();
    EXPECT_FALSE(status.contains("cePublicKey"));
    EXPECT_FALSE(status.contains("ceAlgorithm"));
}

TEST_F(SimEncryption, KeyIsOfferedOnlyToASignedInClient) {
    // A fresh session that has not signed in asks for the status and must not see the key.
    EXPECT_FALSE(Sim.NewSession()->Get("public/api/status").Json().object().contains("cePublicKey"));
}

TEST_F(SimEncryption, SealedRecordIsStoredPlainAndSentBackSealedForTheClient) {
    // The headers announce this client's encryption and carry the access code "1234", sealed for
    // the server's key.
    const HttpReply created = Alice->Post(QString("safe/boxes/%1/records").arg(Shared), SealedAccount("Mail"),
                                          Cipher.Headers(ServerKey, "1234"));
    ASSERT_EQ(created.Status, 200) << created.Body.toStdString();
    const int id = created.Json().object()["id"].toInt();
    EXPECT_GT(id, 0) << "the id comes back as a plain number";

    // Reading the simulator's store directly shows that the server decrypted each envelope before
    // saving it.
    QJsonObject stored;
    for (const QJsonValue& record : Sim.Store()["records"].toArray())
        if (record["id"].toInt() == id)
            stored = record.toObject();
    EXPECT_EQ(stored["name"].toString(), "Mail");
    EXPECT_EQ(stored["password"].toString(), "pässword");
    EXPECT_EQ(stored["note"].toString(), "Zürich\r\nImporter 5.12: Imported");
    // The single sealed "web mail" string has been stored as two tags.
    EXPECT_EQ(stored["tags"].toArray(), (QJsonArray{"web", "mail"}));

    // A read that carries the encryption headers is answered with every value sealed for this
    // client.
    const QJsonObject sealed =
        Alice->Get(QString("safe/records/%1").arg(id), Cipher.Headers(ServerKey, "1234"))
            .Json()
            .object()["record"]
            .toObject();
    EXPECT_EQ(sealed["id"].toInt(), id);
    EXPECT_NE(sealed["template"].toString(), "account") << "an unknown template tells the client to decrypt";
    EXPECT_EQ(Open(sealed["template"]), "account");
    EXPECT_EQ(Open(sealed["name"]), "Mail");
    EXPECT_EQ(Open(sealed["note"]), "Zürich\r\nImporter 5.12: Imported");
    EXPECT_EQ(Open(sealed["tags"].toArray()[1]), "mail") << "each tag sealed on its own";
    EXPECT_EQ(Open(sealed["loginName"]), "alice");
    // The modification time is not sealed and stays a JSON number.
    EXPECT_TRUE(sealed["modified"].isDouble());

    // The password endpoint seals its answer in the same way.
    const QJsonObject password =
        Alice->Get(QString("safe/records/%1/passwords").arg(id), Cipher.Headers(ServerKey, "1234"))
            .Json()
            .object();
    EXPECT_EQ(Open(password["password"]), "pässword");

    // The "Open" requests carry no encryption headers and get plain answers.
    EXPECT_EQ(Alice->Get(QString("safe/records/%1").arg(id))
                  .Json()
                  .object()["record"]
                  .toObject()["name"]
                  .toString(),
              "Mail");
    // The listing sends the encryption headers without an access code and still gets sealed names
    // back.
    const QJsonArray listed =
        Alice->Get(QString("safe/boxes/%1/records").arg(Shared), Cipher.Headers(ServerKey))
            .Json()
            .object()["records"]
            .toArray();
    // Exactly one record, the one this test created, since every test starts from a fresh
    // simulator.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(Open(listed[0].toObject()["name"]), "Mail");
}

TEST_F(SimEncryption, PasswordChangeAndUpdateTakeEnvelopes) {
    const HttpReply created = Alice->Post(QString("safe/boxes/%1/records").arg(Shared), SealedAccount("Mail"),
                                          Cipher.Headers(ServerKey, "1234"));
    const int id = created.Json().object()["id"].toInt();
    ASSERT_GT(id, 0);
    // Sealing "n3w" twice gives two separate envelopes; the server must open both the password and
    // its repetition.
    const QString fresh = Cipher.Seal("n3w", ServerKey);
    EXPECT_EQ(Alice
                  ->Post(QString("safe/records/%1/passwords").arg(id),
                         JsonBytes({{"password", fresh}, {"passwordRe", Cipher.Seal("n3w", ServerKey)}}),
                         Cipher.Headers(ServerKey, "1234"))
                  .Status,
              200);
    // An update may seal even the id. Only template and description are sent, and the stored
    // password from the previous step must survive.
    EXPECT_EQ(Alice
                  ->Send("PUT", QString("safe/records/%1").arg(id),
                         JsonBytes({{"id", Cipher.Seal(QString::number(id), ServerKey)},
                                    {"template", Cipher.Seal("account", ServerKey)},
                                    {"description", Cipher.Seal("changed", ServerKey)}}),
                         Cipher.Headers(ServerKey, "1234"))
                  .Status,
              200);
    // Takes the first stored record, which this test expects to be the one it just created.
    const QJsonObject stored = Sim.Store()["records"].toArray().first().toObject();
    EXPECT_EQ(stored["password"].toString(), "n3w");
    EXPECT_EQ(stored["description"].toString(), "changed");
}

TEST_F(SimEncryption, BrokenEnvelopesAndKeysAreRefused) {
    const QString path = QString("safe/boxes/%1/records").arg(Shared);
    // A value that is not an envelope for the server's key.
    QJsonObject record = QJsonDocument::fromJson(SealedAccount("X")).object();
    // A second ClientCipher seals with a key pair of its own, while the headers still announce
    // Cipher's key, so the server cannot open the value.
    record["name"] = ClientCipher().Seal("X", ServerKey);
    const HttpReply foreign = Alice->Post(path, JsonBytes(record), Cipher.Headers(ServerKey, "1234"));
    EXPECT_EQ(foreign.Status, 422);
    EXPECT_EQ(ErrorKey(foreign), "crypto.decrypt.failed");

    QString tampered = Cipher.Seal("X", ServerKey);
    // Choosing 'B' when the character is 'A', and 'A' otherwise, makes sure the envelope text
    // really changes.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    record["name"] = tampered;
    EXPECT_EQ(ErrorKey(Alice->Post(path, JsonBytes(record), Cipher.Headers(ServerKey, "1234"))),
              "crypto.decrypt.failed");

    // An access code sealed for the wrong key counts as a wrong code.
    HeaderList headers = Cipher.Headers(ServerKey);
    // The access code is percent-encoded for the header. A code the server cannot open is reported
    // as a wrong access code, not as a decryption error.
    headers.append({"VLX-Access-Code", QUrl::toPercentEncoding(ClientCipher().Seal("1234", ServerKey))});
    EXPECT_EQ(ErrorKey(Alice->Post(path, SealedAccount("Y"), headers)),
              "AccessCodeValidator.invalid.password");

    // A public-key header that holds no usable key is rejected with 400, unlike the 422 given for
    // a bad envelope.
    const HttpReply badKey = Alice->Post(path, SealedAccount("Z"),
                                         {{"VLX-Encryption", "record"}, {"VLX-PublicKey", "c2hvcnQ%3D"}});
    EXPECT_EQ(badKey.Status, 400);
    EXPECT_EQ(ErrorKey(badKey), "crypto.decrypt.failed");
}
