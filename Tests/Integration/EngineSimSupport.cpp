#include "EngineSimSupport.h"

#include "Import.KeeDb.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace enginetest {

using namespace Import;

QByteArray SimConfig(const QJsonObject& extra) {
    const auto user = [](const char* name, QJsonArray roles) {
        return QJsonObject{{"domain", "SYSTEM"},   {"name", name},   {"password", "pw"},
                           {"accessCode", "1234"}, {"roles", roles}, {"locale", "en"}};
    };
    QJsonObject config{
        {"encryption", false},
        {"users", QJsonArray{user("importer", {"VLX_USER", "SAFEBOX_USER", "SAFEBOX_MANAGER"}),
                             user("plain", {"VLX_USER", "SAFEBOX_USER"})}},
        {"tags", QJsonArray{QJsonObject{{"name", "web"}}, QJsonObject{{"name", "ops"}}}},
        {"boxes", QJsonArray{QJsonObject{{"name", "Team"}, {"type", "SAFEBOX_GROUP"}, {"owner", "importer"}},
                             QJsonObject{{"name", "Existing"}, {"parent", "Team"}, {"owner", "importer"}},
                             QJsonObject{{"name", "Locked"},
                                         {"owner", "importer"},
                                         {"acl", QJsonObject{{"importer", "CDM"}, {"plain", "CDM"}}},
                                         {"canCreateRecordTags", false}}}},
    };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        config[it.key()] = it.value();
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

QString FixturePath(const QString& name) {
    return QStringLiteral(VLX_ENGINE_FIXTURES "/") + name;
}

std::unique_ptr<TCommonLoader> LoadFixture(const QString& file) {
    return LoadXmlFile(FixturePath(file));
}

std::unique_ptr<TCommonLoader> LoadXmlFile(const QString& path) {
    auto loader = std::make_unique<TXmlLoader>(path);
    if (!loader->LoadTree() || !loader->EnumEntries())
        return nullptr;
    loader->RootDir()->CreateUniqueSubdirNames();
    if (!loader->Load(nullptr))
        return nullptr;
    loader->AdjustRecords();
    loader->SortRecords();
    return loader;
}

bool SignIn(VLX::TVlxClient& client, vlxtest::VaultikSim& sim, const QString& user) {
    client.SetBaseURL(sim.BaseUrl());
    VLX::TVlxTlsSettings tls;
    tls.TrustedCertificates[VLX::TVlxOpenSSL::ServerAddress(client.BaseURL())].insert(
        sim.CertificateSha256());
    client.SetTlsSettings(tls);
    client.SetDomain(QStringLiteral("SYSTEM"));
    client.SetUserName(user);
    client.SetPassword(QStringLiteral("pw"));
    client.SetAccessCode(QStringLiteral("1234"));
    bool authenticated = false;
    return client.Status(false) && client.Connect(nullptr, QStringLiteral("VLX Importer"), {}, {}, true) &&
           client.LoginStatus(authenticated, true) && authenticated;
}

namespace {

QMap<int, QJsonObject> LiveBoxes(const QJsonObject& store) {
    QMap<int, QJsonObject> boxes;
    for (const auto& value : store["boxes"].toArray()) {
        const QJsonObject box = value.toObject();
        if (!box["deleted"].toBool())
            boxes.insert(box["id"].toInt(), box);
    }
    return boxes;
}

QList<TStoredRecord> LiveRecords(vlxtest::VaultikSim& sim) {
    const QJsonObject store = sim.Store();
    const QMap<int, QJsonObject> boxes = LiveBoxes(store);
    QList<TStoredRecord> records;
    for (const auto& value : store["records"].toArray()) {
        const QJsonObject record = value.toObject();
        if (record["deleted"].toBool())
            continue;
        const QJsonObject box = boxes.value(record["boxId"].toInt());
        const QJsonObject group = boxes.value(box["parentId"].toInt());
        records.append({record, group["name"].toString() + u'/' + box["name"].toString() + u'/' +
                                    record["name"].toString()});
    }
    return records;
}

} // namespace

QMap<QString, TStoredRecord> StoredRecords(vlxtest::VaultikSim& sim) {
    QMap<QString, TStoredRecord> byPath;
    for (const TStoredRecord& record : LiveRecords(sim))
        byPath.insert(record.Path, record);
    return byPath;
}

QMap<QString, int> StoredPathCounts(vlxtest::VaultikSim& sim) {
    QMap<QString, int> counts;
    for (const TStoredRecord& record : LiveRecords(sim))
        ++counts[record.Path];
    return counts;
}

int BoxId(vlxtest::VaultikSim& sim, const QString& name) {
    for (const QJsonObject& box : LiveBoxes(sim.Store()))
        if (box["name"].toString() == name)
            return box["id"].toInt();
    return 0;
}

QStringList NoteLines(const QJsonObject& fields) {
    return fields["note"].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
}

void TEvents::Attach(TCommonImporter& importer) {
    importer.OnReportError = [this](const QString& name, int code, const QString& message) {
        Errors << name + u'|' + QString::number(code) + u'|' + message;
    };
    importer.OnReportBoxError = [this](const QString& name, const QString& prefix, const QString& postfix) {
        BoxErrors << prefix + name + postfix;
    };
    importer.OnUpdateGrid = [this](int, bool mark) {
        if (!mark)
            ++Unmarked;
    };
}

std::unique_ptr<TCommonImporter> ImportIntoGroup(TCommonLoader& loader, vlxtest::VaultikSim& sim,
                                                 const QString& group, const QString& stamp,
                                                 TEvents& events) {
    VLX::TVlxClient client;
    if (!SignIn(client, sim)) {
        ADD_FAILURE() << "sign-in: " << client.ErrorMsg().toStdString();
        return nullptr;
    }
    auto importer = std::make_unique<TCommonImporter>(&loader);
    events.Attach(*importer);
    importer->PrepareForImport(false, stamp);
    const int groupId = BoxId(sim, group);
    importer->SetSpecifiedGroupName(group);
    importer->SetSpecifiedGroupId(groupId);
    bool mayCreate = client.SafeBoxManager();
    VLX::TTagList missing;
    if (!importer->CheckFreeTags(&client, groupId, 0, mayCreate, missing, nullptr) ||
        !importer->Run(imSpecifyGroup, &client)) {
        ADD_FAILURE() << "run: " << client.ErrorMsg().toStdString();
        return nullptr;
    }
    return importer;
}

} // namespace enginetest
