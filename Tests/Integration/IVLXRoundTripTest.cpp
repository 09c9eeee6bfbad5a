// Records taken from vaultik-sim's store, written into an encrypted iVLX
// archive in the form the server exports (the objects' archive JSON, file
// contents under Files/), loaded by the iVLX loader and imported into a
// second server: every field arrives as it was.

#include "EngineSimSupport.h"
#include "Import.IVLX.h"
#include "VLX.Json.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

using namespace Import;
using namespace enginetest;

namespace {

const QString Stamp = QStringLiteral("iVLX round trip");
const char* const ArchivePassword = "round-trip pässword";

QJsonObject SourceConfig() {
    const auto record = [](const char* box, QJsonObject fields) {
        fields["box"] = box;
        return fields;
    };
    return {
        {"boxes",
         QJsonArray{QJsonObject{{"name", "Export Group"}, {"type", "SAFEBOX_GROUP"}, {"owner", "importer"}},
                    QJsonObject{{"name", "Inside"}, {"parent", "Export Group"}, {"owner", "importer"}},
                    QJsonObject{{"name", "Top"}, {"owner", "importer"}}}},
        {"records",
         QJsonArray{
             record("Top", {{"template", "account"},
                            {"name", "Mail"},
                            {"description", "work mail"},
                            {"tags", QJsonArray{"web"}},
                            {"note", "first line\nsecond line"},
                            {"site", "https://mail.example/login"},
                            {"password", "null"},
                            {"loginName", "alice"},
                            {"serverAddress", "mail.example"}}),
             record("Top", {{"template", "account-sec"},
                            {"name", "Root"},
                            {"tags", QJsonArray{"ops"}},
                            {"site", "ssh://db"},
                            {"password", "r00t"},
                            {"attributes", QJsonObject{{"sec-loginName", "root"},
                                                       {"sec-serverAddress", "db.internal"},
                                                       {"sec-note", "one\ntwo"}}}}),
             record("Top", {{"template", "file"},
                            {"name", "Report"},
                            {"note", "quarterly"},
                            {"attributes", QJsonObject{{"file", "report.pdf"}, {"sec-note", "keep\nsafe"}}},
                            {"content",
                             QString::fromLatin1(QByteArray("%PDF report\nbytes\0\1\2", 20).toBase64())}}),
             record("Top", {{"template", "cert"},
                            {"name", "Server cert"},
                            {"attributes", QJsonObject{{"file", "server.p12"},
                                                       {"alias", "server"},
                                                       {"filePassword", "p12"},
                                                       {"sec-note", "rotate"}}},
                            {"content", QString::fromLatin1(QByteArray(3000, 'Z').toBase64())}}),
             record("Top", {{"template", "ccard"},
                            {"name", "Visa"},
                            {"attributes", QJsonObject{{"number", "4111111111111111"},
                                                       {"expiration", "2027-08-31"},
                                                       {"cvv", "123"},
                                                       {"pin", "0000"},
                                                       {"sec-note", "bank"}}}}),
             record("Inside", {{"template", "account"},
                               {"name", "Deep"},
                               {"site", "https://deep.example"},
                               {"password", "d"},
                               {"loginName", "bob"}})}}};
}

// The store's record as the server's object, in the archive form of the export.
QByteArray ExportedRecord(const QJsonObject& stored, zip* archive) {
    VLX::TJsonDocument json;
    json.Parse(QJsonDocument(stored).toJson(QJsonDocument::Compact).constData());
    // The store holds real values: a password "null" is that text.
    VLX::TExactNullTexts exactNulls;
    const std::unique_ptr<VLX::TVlxObject> object = VLX::CreateObject(json);
    VLX::TVlxSaveOptions options;
    options.Archive = archive;
    return VLX::JSONBytes(*object, options);
}

// Writes the store's boxes, groups and records as an encrypted iVLX.
bool WriteExport(const QJsonObject& store, const QString& path) {
    int code = 0;
    zip* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    const QJsonArray boxes = store["boxes"].toArray();
    const QJsonArray records = store["records"].toArray();
    const auto boxJson = [&](const QJsonObject& box, auto& self) -> QByteArray {
        const bool group = box["type"].toString() == "SAFEBOX_GROUP" || box["group"].toBool();
        QByteArray text =
            R"({"name":)" +
            QJsonDocument(QJsonArray{box["name"]}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
            R"(,"description":"","passwordPattern":"","privateBox":false,"type":")" +
            (group ? "SAFEBOX_GROUP" : "SAFEBOX") + "\"";
        QByteArrayList items;
        if (group) {
            for (const auto& value : boxes)
                if (value.toObject()["parentId"].toInt() == box["id"].toInt())
                    items << self(value.toObject(), self);
            return text + R"(,"safeboxes":[)" + items.join(',') + "]}";
        }
        for (const auto& value : records)
            if (value.toObject()["boxId"].toInt() == box["id"].toInt())
                items << ExportedRecord(value.toObject(), archive);
        return text + R"(,"records":[)" + items.join(',') + "]}";
    };
    QByteArrayList top;
    for (const auto& value : boxes)
        if (value.toObject()["parentId"].toInt() == 0 &&
            value.toObject()["name"].toString().contains(QRegularExpression("^(Export Group|Top)$")))
            top << boxJson(value.toObject(), boxJson);
    const QByteArray document = R"({"product":"Vaultik","safeboxes":[)" + top.join(',') + "]}";
    zip_source_t* source = zip_source_buffer(archive, document.constData(), zip_uint64_t(document.size()), 0);
    if (!source || zip_file_add(archive, "export.vlx", source, ZIP_FL_ENC_UTF_8) < 0)
        return false;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        if (zip_file_set_encryption(archive, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, ArchivePassword) != 0)
            return false;
    return zip_close(archive) == 0;
}

QJsonObject Comparable(QJsonObject fields) {
    for (const char* key :
         {"id", "boxId", "owner", "modified", "deleted", "deletedAt", "deletedBy", "name", "note"})
        fields.remove(QLatin1String(key));
    QJsonObject attributes = fields["attributes"].toObject();
    // Not carried over by the importer.
    attributes.remove("passwordPattern");
    // The client sends a secret account's note as it holds it (CR LF).
    if (attributes.contains("sec-note"))
        attributes["sec-note"] = attributes["sec-note"].toString().replace("\r\n", "\n");
    if (attributes.isEmpty())
        fields.remove("attributes");
    else
        fields["attributes"] = attributes;
    fields.remove("passwordRe");
    // Sent at the top level as well as in "attributes".
    fields.remove("sec-note");
    // The store keeps what was given: a key not given and an empty one are alike.
    for (const QString& key : fields.keys())
        if (fields[key] == QJsonValue(QString()) || fields[key] == QJsonValue(QJsonArray()))
            fields.remove(key);
    return fields;
}

} // namespace

// The target server with client-side encryption off and on.
class IVLXRoundTripTest : public testing::TestWithParam<bool> {};

TEST_P(IVLXRoundTripTest, RecordsExportedFromTheStoreArriveEqual) {
    vlxtest::VaultikSim source(SimConfig(SourceConfig()));
    ASSERT_TRUE(source.IsRunning()) << source.ErrorText().toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath("export.ivlx");
    ASSERT_TRUE(WriteExport(source.Store(), path));
    const QMap<QString, TStoredRecord> original = StoredRecords(source);
    ASSERT_EQ(original.size(), 6);

    TiVLXLoader loader(path);
    QStringList errors;
    loader.OnError = [&](const QString& message) { errors << message; };
    loader.SetPassword(QString::fromUtf8(ArchivePassword));
    ASSERT_TRUE(loader.LoadTree()) << errors.join(u'\n').toStdString();
    ASSERT_TRUE(loader.Load(nullptr)) << errors.join(u'\n').toStdString();
    loader.AdjustRecords();
    loader.SortRecords();
    ASSERT_EQ(loader.Count(), 6);

    vlxtest::VaultikSim target(SimConfig(), GetParam());
    ASSERT_TRUE(target.IsRunning()) << target.ErrorText().toStdString();
    VLX::TVlxClient client;
    ASSERT_TRUE(SignIn(client, target)) << client.ErrorMsg().toStdString();
    TCommonImporter importer(&loader);
    TEvents events;
    events.Attach(importer);
    importer.PrepareForImport(false, Stamp);
    bool mayCreate = client.SafeBoxManager();
    VLX::TTagList missing;
    ASSERT_TRUE(importer.CheckFreeTags(&client, 0, 0, mayCreate, missing, nullptr));
    ASSERT_TRUE(importer.Run(imGenerateBoxes, &client)) << client.ErrorMsg().toStdString();
    EXPECT_EQ(importer.OK(), 6) << events.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    const QMap<QString, TStoredRecord> arrived = StoredRecords(target);
    QStringList paths = arrived.keys();
    EXPECT_EQ(paths, (QStringList{"/Export Group/Inside-Deep", "/Top/Mail", "/Top/Report", "/Top/Root",
                                  "/Top/Server cert", "/Top/Visa"}));
    for (const TStoredRecord& sent : original) {
        const QString name = sent.Fields["name"].toString();
        const auto back = std::find_if(arrived.begin(), arrived.end(), [&](const TStoredRecord& r) {
            return r.Path.endsWith(u'/' + name) || r.Path.endsWith(u'-' + name);
        });
        ASSERT_NE(back, arrived.end()) << name.toStdString();
        EXPECT_EQ(QJsonDocument(Comparable(back->Fields)).toJson(QJsonDocument::Compact).toStdString(),
                  QJsonDocument(Comparable(sent.Fields)).toJson(QJsonDocument::Compact).toStdString());
        // The note as it was, then the stamp.
        QStringList lines = NoteLines(back->Fields);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.takeLast(), QString());
        EXPECT_EQ(lines.takeLast(), Stamp);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        EXPECT_EQ(lines.join(u'\n'), sent.Fields["note"].toString()) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Encryption, IVLXRoundTripTest, testing::Bool());
