// Safe Boxes, records, tags, search, recycle bin and access codes, driven by
// plain requests and checked against the server's store.

#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace vlxtest;
using namespace simtest;

namespace {

// Every test gets a fresh server built from Config() and a session already logged in. Sim is
// declared before Alice, so the server exists before the session is created from it and outlives
// the session when the fixture is destroyed.
class SimData : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString();
        ASSERT_TRUE(Login(*Alice, "alice", "alice-pw"));
    }

    // The name is looked up in the server's store instead of through the API. It returns 0 when no
    // box has the name, which one test uses to prove a purge.
    int BoxId(const QString& name) {
        for (const QJsonValue& box : Sim.Store()["boxes"].toArray())
            if (box["name"].toString() == name)
                return box["id"].toInt();
        return 0;
    }

    // Returns an empty object when the store holds no record with that id, including after a
    // purge.
    QJsonObject StoredRecord(int id) {
        for (const QJsonValue& record : Sim.Store()["records"].toArray())
            if (record["id"].toInt() == id)
                return record.toObject();
        return {};
    }

    // The query is appended right after "records", so it must begin with "?".
    HttpReply CreateRecord(int boxId, const QJsonObject& record, const QString& query = {}) {
        return Alice->Post(QString("safe/boxes/%1/records%2").arg(boxId).arg(query), JsonBytes(record),
                           CodeHeader("1234"));
    }

    // An account as the program sends it: two "site" pairs, the second the login address.
    static QByteArray AccountBody(const QString& name, const QString& tags = "web") {
        // The body is built as text because it holds the key "site" twice, which a QJsonObject
        // cannot represent, since its keys are unique. The tags are one space-separated string.
        return "{\"template\":\"account\",\"name\":\"" + name.toUtf8() +
               "\",\"description\":\"d\",\"tags\":\"" + tags.toUtf8() +
               "\",\"note\":\"line 1\\nImporter 5.12: Imported 2024 Mar 05  14:03:07\",\"site\":\"\","
               "\"site\":\"https://login.example\",\"password\":\"s3cret\",\"passwordRe\":\"s3cret\","
               "\"loginName\":\"alice@example\",\"serverAddress\":\"srv\",\"attributes\":{"
               "\"passwordPattern\":\"\"}}";
    }

    // Returns 0 on any answer other than 200, so callers check for an id above 0.
    int AddAccount(const QString& name, int boxId) {
        const HttpReply reply =
            Alice->Post(QString("safe/boxes/%1/records").arg(boxId), AccountBody(name), CodeHeader("1234"));
        return reply.Status == 200 ? reply.Json().object()["id"].toInt() : 0;
    }

    VaultikSim Sim{Config()};
    std::unique_ptr<SimHttpSession> Alice = Sim.NewSession();
};

} // namespace

// The top level lists two entries, the first a group with rights "CDM". A new box takes its parent
// from the URL, not from the body's parentId of 0, and is listed second under the group. A second
// box with the same name under the same parent is refused with the existing id, but the same name
// under parent 0 is accepted. A box with a record in it, or a group with a box in it, cannot be
// deleted.
TEST_F(SimData, BoxesAndGroupsAreListedCreatedUpdatedAndDeleted) {
    const int team = BoxId("Team");
    const QJsonArray top = Alice->Get("safe/boxes").Json().object()["safeboxes"].toArray();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]["type"].toString(), "SAFEBOX_GROUP");
    EXPECT_EQ(top[0]["boxACL"].toString(), "CDM");

    const HttpReply created = Alice->Post(
        QString("safe/boxes/%1").arg(team),
        R"({"name":"Mail","description":"","passwordPattern":"","privateBox":false,"parentId":0,"type":"SAFEBOX"})",
        CodeHeader("1234"));
    ASSERT_EQ(created.Status, 200) << created.Body.toStdString();
    const int mail = created.Json().object()["id"].toInt();
    const QJsonArray inTeam = Alice->Get(QString("safe/boxes/%1/boxes?getRecordsCount=true").arg(team))
                                  .Json()
                                  .object()["safeboxes"]
                                  .toArray();
    ASSERT_EQ(inTeam.size(), 2);
    EXPECT_EQ(inTeam[1]["name"].toString(), "Mail");
    EXPECT_EQ(inTeam[1]["parentId"].toInt(), team);
    EXPECT_EQ(inTeam[1]["recordsCount"].toInt(), 0);
    const QJsonObject read = Alice->Get(QString("safe/boxes/%1?getExternalFilesPath=true").arg(mail))
                                 .Json()
                                 .object()["safebox"]
                                 .toObject();
    EXPECT_EQ(read["ownerName"].toString(), "alice");
    EXPECT_TRUE(read.contains("externalFilesPath"));

    // The same name under the same parent is refused, naming the box found.
    const HttpReply again = Alice->Post(QString("safe/boxes/%1").arg(team),
                                        R"({"name":"Mail","type":"SAFEBOX"})", CodeHeader("1234"));
    EXPECT_EQ(again.Status, 422);
    EXPECT_EQ(ErrorKey(again), "safebox.name.exists");
    EXPECT_EQ(ErrorRecordId(again), mail);
    EXPECT_EQ(Alice->Post("safe/boxes/0", R"({"name":"Mail","type":"SAFEBOX"})", CodeHeader("1234")).Status,
              200)
        << "another parent";

    EXPECT_EQ(Alice
                  ->Send("PUT", QString("safe/boxes/%1").arg(mail),
                         R"({"id":1,"name":"Post","type":"SAFEBOX"})", CodeHeader("1234"))
                  .Status,
              200);
    ASSERT_GT(AddAccount("a", mail), 0);
    const HttpReply notEmpty =
        Alice->Send("DELETE", QString("safe/boxes/%1").arg(mail), {}, CodeHeader("1234"));
    EXPECT_EQ(notEmpty.Status, 422);
    EXPECT_EQ(ErrorKey(notEmpty), "safebox.not.empty");
    EXPECT_EQ(Alice->Send("DELETE", QString("safe/boxes/%1").arg(team), {}, CodeHeader("1234")).Status, 422);
    EXPECT_EQ(Alice->Get("safe/boxes/9999").Status, 404);
}

// A user without a manager role cannot create a top-level box, and this user sends no access code.
// The private box answers 404 to that user, yet its name is still reserved: the refusal uses a
// different key, safebox.duplicate, and still returns the hidden box's id.
TEST_F(SimData, BoxRefusalsForRightsPrivacyAndContent) {
    auto bob = Sim.NewSession();
    ASSERT_TRUE(Login(*bob, "bob", "bob-pw"));
    const HttpReply topLevel = bob->Post("safe/boxes/0", R"({"name":"Bobs","type":"SAFEBOX"})");
    EXPECT_EQ(topLevel.Status, 403) << "top-level boxes need a manager role";
    EXPECT_EQ(ErrorKey(topLevel), "access.denied");

    // Alice's private box is invisible to Bob, yet its name is taken.
    const HttpReply privateBox = Alice->Post("safe/boxes/" + QString::number(BoxId("Team")),
                                             R"({"name":"Hidden","privateBox":true})", CodeHeader("1234"));
    ASSERT_EQ(privateBox.Status, 200);
    const int hidden = privateBox.Json().object()["id"].toInt();
    EXPECT_EQ(bob->Get(QString("safe/boxes/%1").arg(hidden)).Status, 404);
    const HttpReply taken = bob->Post("safe/boxes/" + QString::number(BoxId("Team")), R"({"name":"Hidden"})");
    EXPECT_EQ(ErrorKey(taken), "safebox.duplicate");
    EXPECT_EQ(ErrorRecordId(taken), hidden);

    // A blank name, an unknown type and unparsable text are all refused with 422. A 300-character
    // name gets its own error key.
    for (const QByteArray& body : {QByteArray(R"({"name":"  "})"),
                                   QByteArray(R"({"name":"x","type":"FOLDER"})"), QByteArray("not json")})
        EXPECT_EQ(Alice->Post("safe/boxes/0", body, CodeHeader("1234")).Status, 422) << body.toStdString();
    const HttpReply tooLong =
        Alice->Post("safe/boxes/0", JsonBytes({{"name", QString(300, 'x')}}), CodeHeader("1234"));
    EXPECT_EQ(ErrorKey(tooLong), "cfg.err.stringtoolong");
}

// When "site" appears twice, the stored record keeps the second value, and the tag string is
// stored as an array. Reading without the code leaves out attributes and password, while the
// passwords route returns the password. The same name in the same box is refused with the existing
// id, but another box accepts it.
TEST_F(SimData, AccountArrivesWhole) {
    const int shared = BoxId("Shared");
    const int id = AddAccount("Mail", shared);
    ASSERT_GT(id, 0);
    const QJsonObject stored = StoredRecord(id);
    EXPECT_EQ(stored["template"].toString(), "account");
    EXPECT_EQ(stored["site"].toString(), "https://login.example")
        << "the second site pair is the login address";
    EXPECT_EQ(stored["password"].toString(), "s3cret");
    EXPECT_EQ(stored["note"].toString(), "line 1\nImporter 5.12: Imported 2024 Mar 05  14:03:07");
    EXPECT_EQ(stored["tags"].toArray(), QJsonArray{"web"});
    EXPECT_EQ(stored["owner"].toString(), "alice");

    // Without an access code the record comes without its secret fields.
    const QJsonObject plain =
        Alice->Get(QString("safe/records/%1").arg(id)).Json().object()["record"].toObject();
    EXPECT_EQ(plain["name"].toString(), "Mail");
    EXPECT_EQ(plain["loginName"].toString(), "alice@example");
    EXPECT_FALSE(plain.contains("attributes"));
    EXPECT_FALSE(plain.contains("password"));
    const QJsonObject full = Alice->Get(QString("safe/records/%1").arg(id), CodeHeader("1234"))
                                 .Json()
                                 .object()["record"]
                                 .toObject();
    EXPECT_TRUE(full["attributes"].toObject().contains("passwordPattern"));
    EXPECT_EQ(Alice->Get(QString("safe/records/%1/passwords").arg(id), CodeHeader("1234"))
                  .Json()
                  .object()["password"],
              "s3cret");

    const HttpReply duplicate =
        Alice->Post(QString("safe/boxes/%1/records").arg(shared), AccountBody("Mail"), CodeHeader("1234"));
    EXPECT_EQ(duplicate.Status, 422);
    EXPECT_EQ(ErrorKey(duplicate), "account.duplicate");
    EXPECT_EQ(ErrorRecordId(duplicate), id);
    EXPECT_EQ(AddAccount("Mail", BoxId("Solo")) > 0, true) << "names are unique per box only";
}

// The update body carries a password and attributes. Without the code it fails with 400. With the
// code it passes and the attributes change, but the stored password stays the same. Only the
// passwords route changes it, and it requires the two entries to match.
TEST_F(SimData, UpdateKeepsThePasswordWhichChangesThroughItsOwnRequest) {
    const int id = AddAccount("Mail", BoxId("Shared"));
    ASSERT_GT(id, 0);
    const QByteArray update = QString(R"({"id":%1,"template":"account","name":"Mail","description":"new",)"
                                      R"("password":"ignored","attributes":{"passwordPattern":"aA9"}})")
                                  .arg(id)
                                  .toUtf8();
    // A body with secret fields needs the code, one without does not.
    EXPECT_EQ(Alice->Send("PUT", QString("safe/records/%1").arg(id), R"({"description":"plain"})").Status,
              200);
    EXPECT_EQ(Alice->Send("PUT", QString("safe/records/%1").arg(id), update).Status, 400);
    EXPECT_EQ(Alice->Send("PUT", QString("safe/records/%1").arg(id), update, CodeHeader("1234")).Status, 200);
    QJsonObject stored = StoredRecord(id);
    EXPECT_EQ(stored["description"].toString(), "new");
    EXPECT_EQ(stored["password"].toString(), "s3cret");
    EXPECT_EQ(stored["attributes"].toObject()["passwordPattern"].toString(), "aA9");

    EXPECT_EQ(Alice
                  ->Post(QString("safe/records/%1/passwords").arg(id), R"({"password":"n","passwordRe":"m"})",
                         CodeHeader("1234"))
                  .Status,
              422);
    EXPECT_EQ(Alice
                  ->Post(QString("safe/records/%1/passwords").arg(id),
                         R"({"password":"n3w","passwordRe":"n3w"})", CodeHeader("1234"))
                  .Status,
              200);
    EXPECT_EQ(StoredRecord(id)["password"].toString(), "n3w");
}

// A tag that is not yet in the repository refuses the record. With forceCreateTags, the manager's
// request creates the missing tag, and the system list then shows the existing tags first and the
// new tag last.
TEST_F(SimData, TagsMissingFromTheRepository) {
    const int shared = BoxId("Shared");
    const HttpReply refused = Alice->Post(QString("safe/boxes/%1/records").arg(shared),
                                          AccountBody("A", "web new-tag"), CodeHeader("1234"));
    EXPECT_EQ(refused.Status, 422);
    EXPECT_EQ(ErrorKey(refused), "tag.notExists");

    // A Safe Box manager may have them made.
    EXPECT_EQ(Alice
                  ->Post(QString("safe/boxes/%1/records?forceCreateTags=true").arg(shared),
                         AccountBody("A", "web new-tag"), CodeHeader("1234"))
                  .Status,
              200);
    QStringList names;
    for (const QJsonValue& tag : Alice->Get("safe/tags?domain=SYSTEM").Json().object()["tags"].toArray())
        names << tag["name"].toString();
    EXPECT_EQ(names, (QStringList{"web", "mail", "new-tag"}));
    const QJsonObject tag = Alice->Get(QString("safe/tags?boxId=%1").arg(shared))
                                .Json()
                                .object()["tags"]
                                .toArray()
                                .first()
                                .toObject();
    EXPECT_TRUE(tag.contains("id") && tag.contains("domainId") && tag.contains("description"));

    // Others only where the box allows it.
    const QByteArray config =
        Config({{"boxes", QJsonArray{QJsonObject{{"name", "Open"}, {"canCreateRecordTags", true}},
                                     QJsonObject{{"name", "Closed"}}}}});
    // A second server runs beside the fixture's own, with a store of its own. It has one box that
    // allows tag creation and one that does not.
    VaultikSim sim(config);
    auto bob = sim.NewSession();
    ASSERT_TRUE(Login(*bob, "bob", "bob-pw"));
    const QJsonArray boxes = bob->Get("safe/boxes").Json().object()["safeboxes"].toArray();
    // The record is posted to the second box in the listing, the one without canCreateRecordTags.
    // The tag is refused there with 403 and tag.create.forbidden, while the first box accepts the
    // same request.
    const HttpReply closed =
        bob->Post(QString("safe/boxes/%1/records?forceCreateTags=true").arg(boxes[1]["id"].toInt()),
                  AccountBody("B", "x"));
    EXPECT_EQ(closed.Status, 403);
    EXPECT_EQ(ErrorKey(closed), "tag.create.forbidden");
    EXPECT_TRUE(boxes[0]["canCreateRecordTags"].toBool());
    EXPECT_EQ(bob->Post(QString("safe/boxes/%1/records?forceCreateTags=true").arg(boxes[0]["id"].toInt()),
                        AccountBody("B", "x"))
                  .Status,
              200);
}

// Every body is posted with a valid code to a box that holds records, so the failure comes from
// validation alone. A 256-character record name gets the length key; every other failure gets
// record.invalid.
TEST_F(SimData, InvalidRecordsAreRefusedWith422) {
    const int shared = BoxId("Shared");
    const struct {
        QByteArray Body;
        const char* Key;
    } cases[] = {
        {R"({"template":"folder","name":"x"})", "record.invalid"},
        {R"({"template":"account","name":" "})", "record.invalid"},
        {R"({"template":"account","name":"x","tags":5})", "record.invalid"},
        {R"({"template":"account","name":"x","password":"a","passwordRe":"b"})", "record.invalid"},
        {"[1,2]", "record.invalid"},
        {"{broken", "record.invalid"},
        {JsonBytes({{"template", "account"}, {"name", QString(256, 'n')}}), "cfg.err.stringtoolong"},
    };
    for (const auto& c : cases) {
        const HttpReply reply =
            Alice->Post(QString("safe/boxes/%1/records").arg(shared), c.Body, CodeHeader("1234"));
        EXPECT_EQ(reply.Status, 422) << c.Body.toStdString();
        EXPECT_EQ(ErrorKey(reply), c.Key) << c.Body.toStdString();
    }
    // A group refuses records with 422, a box id that does not exist gives 404, and so does a
    // route the server does not know.
    EXPECT_EQ(
        Alice->Post(QString("safe/boxes/%1/records").arg(BoxId("Team")), AccountBody("x"), CodeHeader("1234"))
            .Status,
        422)
        << "a group holds no records";
    EXPECT_EQ(Alice->Post("safe/boxes/9999/records", AccountBody("x"), CodeHeader("1234")).Status, 404);
    EXPECT_EQ(Alice->Get("safe/records/9999").Status, 404);
    EXPECT_EQ(Alice->Get("safe/nothing/here").Status, 404);
}

// The file bytes include a zero byte, 0xFF and a CR LF pair, so any text handling or line-ending
// change on the way would make the comparison fail. The store keeps the content base64-encoded.
TEST_F(SimData, FileContentGoesUpAsTheProgramSendsItAndComesBack) {
    const HttpReply created =
        CreateRecord(BoxId("Shared"), {{"template", "file"},
                                       {"name", "Key file"},
                                       {"attributes", QJsonObject{{"file", "id.key"}, {"sec-note", ""}}}});
    ASSERT_EQ(created.Status, 200);
    const int id = created.Json().object()["id"].toInt();
    const QByteArray data = QByteArray::fromHex("0001") + "binary" + QByteArray::fromHex("ff0d0a");
    // The multipart body of the program's transport, byte for byte.
    const QByteArray boundary = "0A1B2C3D_Synapse_boundary";
    const QByteArray body =
        "--" + boundary + "\r\ncontent-disposition: form-data; name=\"file\"; filename=\"id.key\"\r\n" +
        "Content-Type: Application/octet-string\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
    HeaderList headers = CodeHeader("1234");
    headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary});
    const HttpReply upload = Alice->Post(QString("safe/records/%1/upload/file").arg(id), body, headers);
    ASSERT_EQ(upload.Status, 200) << upload.Body.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(StoredRecord(id)["content"].toString().toLatin1()), data);

    // With fileInfo, the listing reports the size and the file name, and the size matches the
    // uploaded bytes exactly.
    const QJsonObject listed = Alice->Get(QString("safe/boxes/%1/records?fileInfo=true").arg(BoxId("Shared")))
                                   .Json()
                                   .object()["records"]
                                   .toArray()
                                   .first()
                                   .toObject();
    EXPECT_EQ(listed["fileSizeApprox"].toInt(), data.size());
    EXPECT_EQ(listed["fileName"].toString(), "id.key");

    // The download is a POST whose form body carries the code, and it returns the raw bytes. An
    // empty body gives 400. The limit is reported in bytes: 10 × 1024 × 1024 = 10485760.
    EXPECT_EQ(Alice->Post(QString("safe/records/%1/download/file").arg(id), "VLX-Access-Code=1234").Body,
              data);
    EXPECT_EQ(Alice->Post(QString("safe/records/%1/download/file").arg(id), "").Status, 400);
    EXPECT_EQ(Alice->Get("safe/fileSizeLimit").Json().object()["fileSizeLimit"].toInt(), 10 * 1024 * 1024);
}

// A missing code gives 400, and a wrong code gives an invalid-password key. A correct code resets
// the count of failures, so three wrong codes in a row are needed to ban. After that, even the
// correct code gets 403, and the first user in the store is marked as banned, while listing, which
// needs no code, still works.
TEST_F(SimData, AccessCodeMissingInvalidAndBanned) {
    const int shared = BoxId("Shared");
    const QString path = QString("safe/boxes/%1/records").arg(shared);
    const HttpReply missing = Alice->Post(path, AccountBody("A"));
    EXPECT_EQ(missing.Status, 400);
    EXPECT_EQ(ErrorKey(missing), "AccessCodeValidator.missing");
    EXPECT_EQ(ErrorKey(Alice->Post(path, AccountBody("A"), CodeHeader("0000"))),
              "AccessCodeValidator.invalid.password");
    EXPECT_EQ(Alice->Post(path, AccountBody("A"), CodeHeader("1234")).Status, 200)
        << "a good code resets the count";
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(ErrorKey(Alice->Post(path, AccountBody("B"), CodeHeader("9999"))),
                  "AccessCodeValidator.invalid.password");
    const HttpReply banned = Alice->Post(path, AccountBody("B"), CodeHeader("1234"));
    EXPECT_EQ(banned.Status, 403);
    EXPECT_EQ(ErrorKey(banned), "AccessCode.banned");
    EXPECT_TRUE(Sim.Store()["users"].toArray().first()["accessCodeBanned"].toBool());
    EXPECT_EQ(Alice->Get(path).Status, 200) << "listing needs no code";
}

// The note search ignores case: "importer 5.12" finds the imported note in both accounts, each in
// its own box, and not the record with the other note. The first hit is the first account created,
// reported with its box as parentId. The name search finds only the matching account and reports
// its box by name, and a box group can be a hit too.
TEST_F(SimData, SearchesFindRecordsByNameAndNote) {
    const int shared = BoxId("Shared");
    const int first = AddAccount("Mail one", shared);
    const int second = AddAccount("Bank", BoxId("Solo"));
    ASSERT_TRUE(first > 0 && second > 0);
    ASSERT_EQ(
        CreateRecord(shared, {{"template", "account"}, {"name", "Other"}, {"note", "a/b stamp"}}).Status,
        200);

    const QJsonArray hits =
        Alice->Get("safe/searchIdsByNote/importer%205.12").Json().object()["recordIds"].toArray();
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0]["id"].toInt(), first);
    EXPECT_EQ(hits[0]["parentId"].toInt(), shared);
    EXPECT_EQ(Alice->Get("safe/searchIdsByNote/a%2Fb").Json().object()["recordIds"].toArray().size(), 1)
        << "an escaped slash stays in the pattern";

    const QJsonArray found =
        Alice->Get("safe/search/mail?queryType=DEFAULT").Json().object()["result"].toArray();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]["type"].toString(), "account");
    EXPECT_EQ(found[0]["parent"].toString(), "Shared");
    EXPECT_EQ(
        Alice->Get("safe/search/team").Json().object()["result"].toArray()[0].toObject()["type"].toString(),
        "SAFEBOX_GROUP");
}

// A deleted record answers 404 and drops out of the note search. It appears in the bin with its
// type, template and box. Restoring and purging both take ids under the key "boxes", even for
// records. A purged record is gone from the store, and a non-array value is refused with 422.
TEST_F(SimData, RecycleBinListsRestoresAndPurges) {
    const int shared = BoxId("Shared");
    const int kept = AddAccount("Kept", shared);
    const int gone = AddAccount("Gone", shared);
    ASSERT_TRUE(kept > 0 && gone > 0);
    EXPECT_EQ(Alice->Send("DELETE", QString("safe/records/%1").arg(kept), {}, CodeHeader("1234")).Status,
              200);
    EXPECT_EQ(Alice->Send("DELETE", QString("safe/records/%1").arg(gone), {}, CodeHeader("1234")).Status,
              200);
    EXPECT_EQ(Alice->Get(QString("safe/records/%1").arg(gone)).Status, 404);
    EXPECT_TRUE(Alice->Get("safe/searchIdsByNote/Importer").Json().object()["recordIds"].toArray().isEmpty());

    const QJsonArray items = Alice->Get("safe/deleted").Json().object()["items"].toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]["type"].toString(), "account");
    EXPECT_EQ(items[0]["template"].toString(), "account");
    EXPECT_EQ(items[0]["parent"].toString(), "Shared");
    EXPECT_FALSE(items[0]["deletedParent"].toBool());
    EXPECT_GT(items[0]["date"].toDouble(), 0);

    const QByteArray keptBody = QString(R"({"boxes":[%1]})").arg(kept).toUtf8();
    const QByteArray goneBody = QString(R"({"boxes":[%1]})").arg(gone).toUtf8();
    EXPECT_EQ(Alice->Send("PUT", "safe/deleted", keptBody, CodeHeader("1234")).Status, 200);
    EXPECT_EQ(Alice->Get(QString("safe/records/%1").arg(kept)).Status, 200);
    EXPECT_EQ(Alice->Send("DELETE", "safe/deleted", goneBody, CodeHeader("1234")).Status, 200);
    EXPECT_TRUE(StoredRecord(gone).isEmpty());
    EXPECT_TRUE(Alice->Get("safe/deleted").Json().object()["items"].toArray().isEmpty());
    EXPECT_EQ(Alice->Send("DELETE", "safe/deleted", R"({"boxes":"x"})", CodeHeader("1234")).Status, 422);
}

// The store survives the restart with a new certificate. A session opened after the restart gets
// 401 when it lists the boxes.
TEST_F(SimData, DataOutlivesARestart) {
    const int id = AddAccount("Durable", BoxId("Shared"));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(Sim.RestartWithNewCertificate());
    EXPECT_EQ(StoredRecord(id)["name"].toString(), "Durable");
    EXPECT_EQ(Sim.NewSession()->Get("safe/boxes").Status, 401) << "sessions end with the server";
}

// Rights are letters per box. An empty rights value grants nothing, while a map gives only the
// named user the listed letters. Creating, updating and deleting in the locked box are all
// refused, creating in the box with "C" is allowed, and a user who is not in the map is refused
// there.
TEST(SimDataRights, BoxRightsLettersGuardRecordChanges) {
    VaultikSim sim(Config(
        {{"boxes", QJsonArray{QJsonObject{{"name", "Locked"}, {"acl", ""}},
                              QJsonObject{{"name", "AliceOnly"}, {"acl", QJsonObject{{"alice", "C"}}}}}},
         {"records", QJsonArray{QJsonObject{{"box", "Locked"}, {"template", "account"}, {"name", "Old"}}}}}));
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    auto alice = sim.NewSession();
    ASSERT_TRUE(Login(*alice, "alice", "alice-pw"));
    const QJsonArray boxes = alice->Get("safe/boxes").Json().object()["safeboxes"].toArray();
    ASSERT_EQ(boxes.size(), 2);
    const int locked = boxes[0].toObject()["id"].toInt();
    const int aliceOnly = boxes[1].toObject()["id"].toInt();
    EXPECT_EQ(boxes[0].toObject()["boxACL"].toString(), "");
    EXPECT_EQ(boxes[1].toObject()["boxACL"].toString(), "C");
    // The seeded record's id is read through the listing, which succeeds in the locked box even
    // though that box grants no letters.
    const int old = alice->Get(QString("safe/boxes/%1/records").arg(locked))
                        .Json()
                        .object()["records"]
                        .toArray()[0]
                        .toObject()["id"]
                        .toInt();
    const QByteArray record = R"({"template":"account","name":"New"})";

    const HttpReply create =
        alice->Post(QString("safe/boxes/%1/records").arg(locked), record, CodeHeader("1234"));
    EXPECT_EQ(create.Status, 403);
    EXPECT_EQ(ErrorKey(create), "access.denied");
    EXPECT_EQ(alice->Send("PUT", QString("safe/records/%1").arg(old), R"({"description":"x"})").Status, 403);
    EXPECT_EQ(alice->Send("DELETE", QString("safe/records/%1").arg(old), {}, CodeHeader("1234")).Status, 403);
    EXPECT_EQ(alice->Post(QString("safe/boxes/%1/records").arg(aliceOnly), record, CodeHeader("1234")).Status,
              200);

    auto bob = sim.NewSession();
    ASSERT_TRUE(Login(*bob, "bob", "bob-pw"));
    EXPECT_EQ(
        bob->Post(QString("safe/boxes/%1/records").arg(aliceOnly), R"({"template":"account","name":"B"})")
            .Status,
        403);
}

// An empty box can be deleted. It then answers 404 and appears in the bin as type SAFEBOX.
// Restoring it uses the same "boxes" body as records, and after a second delete, purging removes
// it from the store.
TEST_F(SimData, EmptyBoxGoesToTheRecycleBinAndComesBack) {
    const int solo = BoxId("Solo");
    EXPECT_EQ(Alice->Send("DELETE", QString("safe/boxes/%1").arg(solo), {}, CodeHeader("1234")).Status, 200);
    EXPECT_EQ(Alice->Get(QString("safe/boxes/%1").arg(solo)).Status, 404);
    const QJsonArray items = Alice->Get("safe/deleted").Json().object()["items"].toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject()["type"].toString(), "SAFEBOX");
    EXPECT_EQ(items[0].toObject()["name"].toString(), "Solo");

    const QByteArray ids = QString(R"({"boxes":[%1]})").arg(solo).toUtf8();
    EXPECT_EQ(Alice->Send("PUT", "safe/deleted", ids, CodeHeader("1234")).Status, 200);
    EXPECT_EQ(Alice->Get(QString("safe/boxes/%1").arg(solo)).Status, 200);
    EXPECT_EQ(Alice->Send("DELETE", QString("safe/boxes/%1").arg(solo), {}, CodeHeader("1234")).Status, 200);
    EXPECT_EQ(Alice->Send("DELETE", "safe/deleted", ids, CodeHeader("1234")).Status, 200);
    EXPECT_EQ(BoxId("Solo"), 0) << "purged for good";
}
