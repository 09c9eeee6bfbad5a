// Reading the server objects from their JSON, class level by class level.

#include "VLX.Json.h"

#include "Oxa.LocalTime.h"

namespace VLX {

namespace {

// A secret field's key: when present it is taken and the object counts as
// carrying its secret fields.
template <class TSetter>
void ReadSecret(TVlxObject& object, const TJsonValue* json, const char* key, TSetter set) {
    if (!json)
        return;
    if (auto value = JsonText(*json, key)) {
        set(std::move(*value));
        object.SetSecureFieldsUsed(true);
    }
}

template <class TSetter> void ReadText(const TJsonValue& json, const char* key, TSetter set) {
    if (auto value = JsonText(json, key))
        set(std::move(*value));
}

void ReadObject(TVlxObject& object, const TJsonValue& json) {
    object.SetId(JsonInt(json, "id", object.Id()));
    ReadText(json, "name", [&](QString v) { object.SetName(std::move(v)); });
    if (const auto seconds = JsonRoundedSeconds(json, "modified")) {
        object.SetModifiedUTC(QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC));
        object.SetModified(Oxa::LocalTime(object.ModifiedUTC()));
    }
}

void ReadStation(TVlxStation& station, const TJsonValue& json) {
    ReadText(json, "stationName", [&](QString v) { station.SetName(std::move(v)); });
    ReadText(json, "configName", [&](QString v) { station.SetConfigName(std::move(v)); });
    ReadText(json, "platform", [&](QString v) { station.SetPlatform(std::move(v)); });
    ReadText(json, "userName", [&](QString v) { station.SetUserName(std::move(v)); });
    ReadText(json, "defaultUser", [&](QString v) { station.SetDefaultUser(std::move(v)); });
    ReadText(json, "defaultDomain", [&](QString v) { station.SetDefaultDomain(std::move(v)); });
    ReadText(json, "stationIp", [&](QString v) { station.SetStationIP(std::move(v)); });
    ReadText(json, "timezone", [&](QString v) { station.SetTimeZone(std::move(v)); });
    if (const auto registered = JsonDateTime(json, "registered"))
        station.SetRegistered(*registered);
    if (const auto lastAccess = JsonDateTime(json, "lastAccess"))
        station.SetLastAccess(*lastAccess);
}

void ReadConfiguration(TVlxConfiguration& configuration, const TJsonValue& json) {
    ReadText(json, "seedBase", [&](QString v) { configuration.SetSeedBase(std::move(v)); });
    ReadText(json, "pattern", [&](QString v) { configuration.SetPattern(std::move(v)); });
}

void ReadSafeBox(TVlxSafeBox& box, const TJsonValue& json) {
    ReadText(json, "description", [&](QString v) { box.SetDescription(std::move(v)); });
    ReadText(json, "passwordPattern", [&](QString v) { box.SetPasswordPattern(std::move(v)); });
    ReadText(json, "ownerName", [&](QString v) { box.SetOwnerName(std::move(v)); });
    ReadText(json, "domainName", [&](QString v) { box.SetDomainName(std::move(v)); });
    ReadText(json, "boxACL", [&](QString v) { box.SetBoxACL(std::move(v)); });
    ReadText(json, "externalFilesPath", [&](QString v) { box.SetExternalFilesPath(std::move(v)); });
    box.SetPrivateBox(JsonBool(json, "privateBox", box.PrivateBox()));
    // Values read from the server are not local changes of the watch flags.
    const bool changesModified = box.WatchedChangesModified();
    const bool accessesModified = box.WatchedAccessesModified();
    box.SetWatchedAccesses(JsonBool(json, "watchedAccesses", box.WatchedAccesses()));
    box.SetWatchedChanges(JsonBool(json, "watched", box.WatchedChanges()));
    TVlxWatchedSet unchanged;
    if (!changesModified)
        unchanged.Include(wtChanges);
    if (!accessesModified)
        unchanged.Include(wtAccesses);
    box.ClearWatched(unchanged);
    if (JsonMember(json, "canCreateRecordTags")) {
        box.SetCanCreateRecordTags(JsonBool(json, "canCreateRecordTags", false));
        box.SetCanCreateRecordTagsPresent(true);
    }
    box.SetParentId(JsonInt(json, "parentId", box.ParentId()));
    box.SetOrder(JsonNumber64(json, "order"));
    box.SetRecordsCount(JsonNumber64(json, "recordsCount"));
}

void ReadTags(TVlxRecord& record, const TJsonValue& json, TTagNames* tagNames) {
    const TJsonValue* tags = JsonMember(json, "tags");
    if (!tags)
        return;
    if (tags->IsString()) {
        record.SetTags(JsonString(*tags));
    } else if (tags->IsArray()) {
        TTagList& list = record.TagList();
        list.Clear();
        list.Reserve(tags->Size());
        for (const TJsonValue& tag : tags->GetArray())
            list.Add(tagNames ? tagNames->Text(tag) : JSToStr(JsonValueText(tag)));
    } else {
        throw EVlxError(QStringLiteral("JSON tag mismatch"));
    }
}

void ReadRecord(TVlxRecord& record, const TJsonValue& json, const TJsonValue* attributes,
                TTagNames* tagNames) {
    ReadText(json, "description", [&](QString v) { record.SetDescription(std::move(v)); });
    ReadText(json, "note", [&](QString v) { record.SetNote(std::move(v)); });
    ReadText(json, "site", [&](QString v) { record.SetSite(std::move(v)); });
    ReadTags(record, json, tagNames);
    ReadText(json, "launcher", [&](const QString& v) { record.SetLauncher(VlxLauncherOf(v)); });
    ReadSecret(record, attributes, "sec-note", [&](QString v) { record.SetSecNote(std::move(v)); });
}

void ReadAccountCommon(TVlxAccountCommon& account, const TJsonValue& json, const TJsonValue* attributes) {
    // ReadRecord has read the same first `site` pair into the record's site;
    // sharing that text saves converting it again.
    if (JsonMember(json, "site"))
        account.SetLoginSite(account.Site());
    // Setting the password repeats it; the repetition travels on its own.
    ReadSecret(account, &json, "password", [&](QString v) {
        QString passwordRe = account.PasswordRe();
        account.SetPassword(std::move(v));
        account.SetPasswordRe(std::move(passwordRe));
    });
    const TJsonValue* password = JsonMember(json, "password");
    const TJsonValue* repeated = JsonMember(json, "passwordRe");
    if (password && repeated && password->IsString() && *repeated == *password) {
        // The usual case of the same text: one copy serves both.
        account.SetPasswordRe(account.Password());
        account.SetSecureFieldsUsed(true);
    } else {
        ReadSecret(account, &json, "passwordRe", [&](QString v) { account.SetPasswordRe(std::move(v)); });
    }
    ReadSecret(account, attributes, "passwordPattern",
               [&](QString v) { account.SetPasswordPattern(std::move(v)); });
    if (account.PasswordPattern().trimmed().isEmpty())
        ReadText(json, "passwordPattern", [&](QString v) { account.SetPasswordPattern(std::move(v)); });
}

void ReadFile(TVlxFile& file, const TJsonValue& json, const TJsonValue* attributes) {
    ReadSecret(file, attributes, "file", [&](QString v) { file.SetFilename(std::move(v)); });
    if (const TJsonValue* size = JsonMember(json, "fileSizeApprox")) {
        if (!size->IsInt64())
            throw EVlxError(QStringLiteral("JSON fileSizeApprox mismatch"));
        file.SetFileSizeApprox(size->GetInt64());
    }
    if (file.GetFilename().isEmpty())
        ReadText(json, "fileName", [&](QString v) { file.SetFilename(std::move(v)); });
    QByteArray content;
    if (const TJsonValue* base64 = JsonMember(json, "content"); base64 && base64->IsString())
        content =
            QByteArray::fromBase64(QByteArray::fromRawData(base64->GetString(), base64->GetStringLength()));
    file.SetOwnedStream(std::move(content));
}

void ReadCertificate(TVlxCertificate& certificate, const TJsonValue* attributes) {
    ReadSecret(certificate, attributes, "alias", [&](QString v) { certificate.SetAlias(std::move(v)); });
    ReadSecret(certificate, attributes, "filePassword",
               [&](QString v) { certificate.SetFilePassword(std::move(v)); });
}

void ReadExternalFile(TVlxExternalFile& file, const TJsonValue* attributes) {
    ReadSecret(file, attributes, "efFileName", [&](QString v) { file.SetefOrigFileName(std::move(v)); });
    ReadSecret(file, attributes, "efFilePath", [&](QString v) { file.SetefFilePath(std::move(v)); });
    ReadSecret(file, attributes, "efKey", [&](QString v) { file.SetefKey(std::move(v)); });
    ReadSecret(file, attributes, "efIV", [&](QString v) { file.SetefIV(std::move(v)); });
    ReadSecret(file, attributes, "efAAD", [&](QString v) { file.SetefAAD(std::move(v)); });
    ReadSecret(file, attributes, "fileSize", [&](const QString& v) {
        file.SetFileSizeAsString(v);
        bool ok = false;
        const qint64 size = v.toLongLong(&ok, 10);
        file.SetFileSize(ok ? size : 0);
    });
}

void ReadCreditCard(TVlxCreditCard& card, const TJsonValue* attributes) {
    ReadSecret(card, attributes, "number", [&](QString v) { card.SetNumber(std::move(v)); });
    ReadSecret(card, attributes, "expiration", [&](QString v) { card.SetExpiration(std::move(v)); });
    ReadSecret(card, attributes, "cvv", [&](QString v) { card.SetCvv(std::move(v)); });
    ReadSecret(card, attributes, "pin", [&](QString v) { card.SetPin(std::move(v)); });
}

void ReadRecordKinds(TVlxRecord& record, const TJsonValue& json, TTagNames* tagNames) {
    const TJsonValue* attributes = JsonAttributes(json);
    ReadRecord(record, json, attributes, tagNames);
    // Each type has exactly one class, so the type tells the class.
    switch (record.GetObjType()) {
    case vlxAccount: {
        auto& account = static_cast<TVlxAccount&>(record);
        ReadAccountCommon(account, json, attributes);
        ReadText(json, "loginName", [&](QString v) { account.SetLoginName(std::move(v)); });
        ReadText(json, "serverAddress", [&](QString v) { account.SetServerAddress(std::move(v)); });
        break;
    }
    case vlxAccountSec: {
        auto& secret = static_cast<TVlxSecAccount&>(record);
        ReadAccountCommon(secret, json, attributes);
        ReadSecret(secret, attributes, "sec-loginName",
                   [&](QString v) { secret.SetSecLoginName(std::move(v)); });
        ReadSecret(secret, attributes, "sec-serverAddress",
                   [&](QString v) { secret.SetSecServerAddress(std::move(v)); });
        break;
    }
    case vlxFile:
        ReadFile(static_cast<TVlxFile&>(record), json, attributes);
        break;
    case vlxCertificate: {
        auto& certificate = static_cast<TVlxCertificate&>(record);
        ReadFile(certificate, json, attributes);
        ReadCertificate(certificate, attributes);
        break;
    }
    case vlxExternalFile:
        ReadExternalFile(static_cast<TVlxExternalFile&>(record), attributes);
        break;
    case vlxCreditCard:
        ReadCreditCard(static_cast<TVlxCreditCard&>(record), attributes);
        break;
    case vlxSafeBox:
    case vlxSafeBoxGroup:
    case vlxStation:
    case vlxConfiguration:
        break;
    }
}

// The type whose name a `template` string spells exactly, as the server
// sends it; none for anything else, which takes the full look-up. The names
// are ASCII, so comparing the UTF-8 bytes as Latin-1 is exact.
std::optional<TVlxObjectType> ExactTemplateType(const TJsonValue* value) {
    if (!value || !value->IsString() || value->GetStringLength() == 0)
        return std::nullopt;
    const QLatin1String name(value->GetString(), qsizetype(value->GetStringLength()));
    for (int i = 0; i < VlxObjectTypeCount; ++i)
        if (VlxTypeName(TVlxObjectType(i)) == name)
            return TVlxObjectType(i);
    return std::nullopt;
}

// The type named by `template` or, when that is missing or empty, `type`;
// `encrypted` tells whether the name had to be decrypted first.
TVlxObjectType ObjectTypeOf(const TJsonValue& json, const TTypeNameDecrypter& decrypter, bool& encrypted) {
    const TJsonValue* templateValue = JsonMember(json, "template");
    if (const auto type = ExactTemplateType(templateValue))
        return *type;
    QString typeName = templateValue ? JSToStr(JsonValueText(*templateValue)) : QString();
    const TJsonValue* typeValue = typeName.isEmpty() ? JsonMember(json, "type") : nullptr;
    if (typeValue)
        typeName = JSToStr(JsonValueText(*typeValue));
    else if (!templateValue)
        throw EVlxError(QStringLiteral("VLX object template/type field not found"));
    if (typeName.isEmpty())
        throw EVlxError(QStringLiteral("VLX object type/template is empty"));

    std::optional<TVlxObjectType> type = FindVlxType(typeName);
    if (!type && decrypter) {
        const QString plain = decrypter(typeName);
        // An empty name would pass for the configuration type.
        if (!plain.isEmpty()) {
            typeName = plain;
            type = FindVlxType(typeName);
            encrypted = true;
        }
    }
    // An unknown name raises here.
    return type ? *type : VlxTypeOf(typeName);
}

} // namespace

std::unique_ptr<TVlxObject> NewVlxObject(TVlxObjectType type) {
    switch (type) {
    case vlxSafeBox:
        return std::make_unique<TVlxSafeBox>();
    case vlxSafeBoxGroup:
        return std::make_unique<TVlxSafeBoxGroup>();
    case vlxAccount:
        return std::make_unique<TVlxAccount>();
    case vlxAccountSec:
        return std::make_unique<TVlxSecAccount>();
    case vlxFile:
        return std::make_unique<TVlxFile>();
    case vlxCertificate:
        return std::make_unique<TVlxCertificate>();
    case vlxCreditCard:
        return std::make_unique<TVlxCreditCard>();
    case vlxStation:
        return std::make_unique<TVlxStation>();
    case vlxConfiguration:
        return std::make_unique<TVlxConfiguration>();
    case vlxExternalFile:
        return std::make_unique<TVlxExternalFile>();
    }
    throw std::invalid_argument("NewVlxObject: no such object type");
}

void LoadFromJson(TVlxObject& object, const TJsonValue& json, TTagNames* tagNames) {
    ReadObject(object, json);
    switch (object.GetObjType()) {
    case vlxSafeBox:
    case vlxSafeBoxGroup:
        ReadSafeBox(static_cast<TVlxSafeBox&>(object), json);
        break;
    case vlxStation:
        ReadStation(static_cast<TVlxStation&>(object), json);
        break;
    case vlxConfiguration:
        ReadConfiguration(static_cast<TVlxConfiguration&>(object), json);
        break;
    case vlxAccount:
    case vlxAccountSec:
    case vlxFile:
    case vlxCertificate:
    case vlxCreditCard:
    case vlxExternalFile:
        ReadRecordKinds(static_cast<TVlxRecord&>(object), json, tagNames);
        break;
    }
}

std::unique_ptr<TVlxObject> CreateObject(const TJsonValue& json, const TTypeNameDecrypter& decrypter,
                                         TTagNames* tagNames) {
    bool encrypted = false;
    std::unique_ptr<TVlxObject> object = NewVlxObject(ObjectTypeOf(json, decrypter, encrypted));
    object->SetNeedsToBeDecrypted(encrypted);
    LoadFromJson(*object, json, tagNames);
    return object;
}

} // namespace VLX
