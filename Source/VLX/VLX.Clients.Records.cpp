// Safe Boxes, records, tags, search and the recycle bin.

#include "VLX.Clients.h"

#include "Oxa.Wipe.h"
#include "VLX.Clients.Answer.h"
#include "VLX.Json.Answer.h"
#include "VLX.NaCL.Objects.h"
#include "VLX.RESTsend.Escape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <curl/curl.h>

#include <stdexcept>

namespace VLX {

namespace {

bool IsBox(const TVlxObject& object) {
    return object.GetObjType() == vlxSafeBox || object.GetObjType() == vlxSafeBoxGroup;
}

// Boxes, stations and configurations always travel in plain form.
bool MayBeSealed(const TVlxObject& object) {
    const TVlxObjectType type = object.GetObjType();
    return !IsBox(object) && type != vlxStation && type != vlxConfiguration;
}

bool IsAccount(const TVlxObject& object) {
    return object.GetObjType() == vlxAccount || object.GetObjType() == vlxAccountSec;
}

// A file or certificate with content to upload after it was created or changed.
TVlxFile* FileWithContent(TVlxObject& object) {
    if (object.GetObjType() != vlxFile && object.GetObjType() != vlxCertificate)
        return nullptr;
    auto* file = static_cast<TVlxFile*>(&object);
    return file->Stream() && !file->Stream()->isEmpty() ? file : nullptr;
}

void Require(const TVlxObject* object) {
    if (!object)
        throw std::invalid_argument("Object is nil");
}

void RequireId(const TVlxObject* object) {
    Require(object);
    if (object->Id() <= 0)
        throw std::invalid_argument("Object.Id = 0");
}

qint32 NewObjectId(const QByteArray& answer) {
    TJsonDocument json;
    ParseAnswer(answer, json);
    const TJsonValue* id = JsonMember(json, "id");
    if (!id || !id->IsInt())
        throw EVlxError(QStringLiteral("Broken answer: \"id\" is not a number"));
    return id->GetInt();
}

const TJsonValue* AnswerArray(const TJsonDocument& json, const char* key) {
    const TJsonValue* value = JsonMember(json, key);
    return value && value->IsArray() ? value : nullptr;
}

void ClearTags(TDomainTagsList& target) {
    target.Clear();
}

void ClearTags(QStringList& target) {
    target.clear();
}

void FillTags(const TJsonValue& tags, TDomainTagsList& target) {
    target.AddJsonObjects(tags);
}

void FillTags(const TJsonValue& tags, QStringList& target) {
    for (const TJsonValue& tag : tags.GetArray())
        if (tag.IsObject())
            target << TDomainTag(tag).Name();
}

QByteArray IdsBody(const QList<qint32>& ids) {
    QJsonArray array;
    for (qint32 id : ids)
        array.append(id);
    return QJsonDocument(QJsonObject{{QStringLiteral("boxes"), array}}).toJson(QJsonDocument::Compact);
}

// Removes the transfer monitor when the request ends, also on exceptions.
class TMonitorScope {
public:
    TMonitorScope(TRESTsend& http, const THookMonitor& monitor) : FHttp(http) { FHttp.SetMonitor(monitor); }
    ~TMonitorScope() { FHttp.SetMonitor({}); }
    TMonitorScope(const TMonitorScope&) = delete;
    TMonitorScope& operator=(const TMonitorScope&) = delete;

private:
    TRESTsend& FHttp;
};

} // namespace

// ---------------------------------------------------------------- encryption of bodies and answers

QByteArray TVlxClient::RecordBody(const TVlxObject& object, bool update) {
    TVlxSaveOptions options;
    options.Update = update;
    TSaltyClientEncryption* cipher = NaCLEncryption();
    if (!cipher || !MayBeSealed(object))
        return JSONBytes(object, options);
    TJsonDocument json;
    if (!SaveEncryptedTo(object, *cipher, VLXServerPublicKeyBytes(), json, options))
        Abort(VlxCryptoErrorCode, QString::fromLatin1(VlxEncryptErrorText),
              QString::fromLatin1(VlxCryptoErrorKey));
    return JsonBytes(json);
}

QString TVlxClient::SealedValue(const QString& plain) {
    TSaltyClientEncryption* cipher = NaCLEncryption();
    if (!cipher)
        return plain;
    const QString envelope = cipher->Encrypt(VLXServerPublicKeyBytes(), plain);
    if (cipher->CryptError() || envelope.isEmpty())
        Abort(VlxCryptoErrorCode, QString::fromLatin1(VlxEncryptErrorText),
              QString::fromLatin1(VlxCryptoErrorKey));
    return EscapePath(envelope);
}

bool TVlxClient::OpenedValue(const QString& value, QString& plain) {
    TSaltyClientEncryption* cipher = NaCLEncryption();
    if (!cipher) {
        plain = value;
        return true;
    }
    plain = cipher->Decrypt(VLXServerPublicKeyBytes(), value);
    if (!cipher->CryptError())
        return true;
    SetError(VlxCryptoErrorCode, QString::fromLatin1(VlxDecryptErrorText),
             QString::fromLatin1(VlxCryptoErrorKey));
    return false;
}

bool TVlxClient::DecryptIfNeeded(TVlxObject& object) {
    TSaltyClientEncryption* cipher = NaCLEncryption();
    if (!cipher || !object.NeedsToBeDecrypted())
        return true;
    if (!DecryptObject(object, *cipher, VLXServerPublicKeyBytes())) {
        SetError(VlxCryptoErrorCode, QString::fromLatin1(VlxDecryptErrorText),
                 QString::fromLatin1(VlxCryptoErrorKey));
        return false;
    }
    // Plain now: taking its fields over must not mark another object as sealed.
    object.SetNeedsToBeDecrypted(false);
    return true;
}

std::unique_ptr<TVlxObject> TVlxClient::ReadObject(const QByteArray& answer, const QString& name,
                                                   TVlxObjectType passwordClass) {
    TSaltyClientEncryption* cipher = NaCLEncryption();
    const TTypeNameDecrypter decrypter =
        cipher ? TypeNameDecrypter(*cipher, VLXServerPublicKeyBytes()) : TTypeNameDecrypter();
    std::unique_ptr<TVlxObject> object = CreateObject(answer, name, passwordClass, decrypter);
    if (!object)
        throw EVlxError(QStringLiteral("VLX object not found"));
    return object;
}

// ---------------------------------------------------------------- Safe Boxes

bool TVlxClient::FetchBoxes(int groupId, bool recordsCount, TVlxList& list) {
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            return http.OpenGet(FBaseURL + GroupBoxesPath(groupId, recordsCount), answer, true);
        },
        [&](const QByteArray& answer) {
            AddObjects(list, answer, QStringLiteral("safeboxes"), false);
            return true;
        });
}

bool TVlxClient::GetSafeBoxes(int boxId, TVlxList* list, bool expandAll, bool includeGroupBoxes,
                              bool recordsCount) {
    if (!list)
        return false;
    boxId = std::max(boxId, 0);
    list->Clear();
    if (!FetchBoxes(boxId, recordsCount, *list))
        return false;
    // Groups met on the way have their boxes appended, so nested groups are walked too.
    // Each object is kept once: a group that (through others) contains itself
    // would otherwise be listed and walked without end.
    QSet<int> seen{boxId};
    for (int i = 0; i < list->Count();) {
        const TVlxObject* item = list->At(i);
        if (seen.contains(item->Id())) {
            list->Delete(i);
            continue;
        }
        seen.insert(item->Id());
        if (item->GetObjType() == vlxSafeBoxGroup) {
            if (expandAll) {
                if (!FetchBoxes(item->Id(), recordsCount, *list))
                    return false;
            } else if (!includeGroupBoxes) {
                list->Delete(i);
                continue;
            }
        }
        ++i;
    }
    return true;
}

std::unique_ptr<TVlxObject> TVlxClient::GetSafeBox(int boxId) {
    std::unique_ptr<TVlxObject> box;
    Run(
        [&](TRESTsend& http, QByteArray* answer) {
            return http.OpenGet(FBaseURL + ReadBoxPath(std::max(boxId, 0)), answer, true);
        },
        [&](const QByteArray& answer) {
            box = ReadObject(answer, QStringLiteral("safebox"));
            return true;
        });
    return box;
}

// ---------------------------------------------------------------- records

bool TVlxClient::GetRecords(int boxId, TVlxList* list, bool fileSizes) {
    if (!list)
        return false;
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            const QString path = fileSizes ? BoxRecordsFileInfoPath(boxId) : BoxRecordsPath(boxId);
            return http.Get(FBaseURL + path, answer, false);
        },
        [&](const QByteArray& answer) {
            TSaltyClientEncryption* cipher = NaCLEncryption();
            // Sealed records keep NeedsToBeDecrypted; callers open the ones they use.
            AddObjects(*list, answer, QStringLiteral("records"), true, vlxAccount,
                       cipher ? TypeNameDecrypter(*cipher, VLXServerPublicKeyBytes()) : TTypeNameDecrypter());
            return true;
        });
}

std::unique_ptr<TVlxObject> TVlxClient::GetRecord(int recordId, bool includeSecretFields, bool download,
                                                  const THookMonitor& monitor) {
    std::unique_ptr<TVlxObject> record;
    const bool read =
        Run([&](TRESTsend& http,
                QByteArray* answer) { return http.Get(FBaseURL + RecordPath(recordId), answer, false); },
            [&](const QByteArray& answer) {
                record = ReadObject(answer, QStringLiteral("record"));
                return true;
            });
    if (!read)
        return nullptr;
    const bool sealed = record->NeedsToBeDecrypted();
    // A record that does not open is still handed over, with error 997 set.
    DecryptIfNeeded(*record);
    if ((download || includeSecretFields) && !ReadSecretFields(*record, download, sealed, monitor))
        return nullptr;
    return record;
}

bool TVlxClient::ReadSecretFields(TVlxObject& object, bool download, bool toBeDecrypted,
                                  const THookMonitor& monitor) {
    if (FAccessCode.isEmpty()) {
        if (!FOnGetAccessCode) {
            QString text;
            ErrorMessages().GetErrorText(QStringLiteral("AccessCodeValidator.invalid.password"), {}, text);
            SetError(500, text, FError.ErrorKey);
            return false;
        }
        if (!AskAccessCode(false))
            return false;
    }
    switch (object.GetObjType()) {
    case vlxAccount:
        return ReadRecordPasswords(object, toBeDecrypted);
    case vlxAccountSec:
    case vlxFile:
    case vlxCertificate:
    case vlxCreditCard:
    case vlxExternalFile:
        break;
    default:
        return false;
    }
    std::unique_ptr<TVlxObject> full;
    const bool read =
        Run([&](TRESTsend& http,
                QByteArray* answer) { return http.Get(FBaseURL + RecordPath(object.Id()), answer, true); },
            [&](const QByteArray& answer) {
                full = ReadObject(answer, QStringLiteral("record"));
                return true;
            });
    if (!read || !DecryptIfNeeded(*full))
        return false;
    object.GetSecureFieldsFrom(*full);
    if (object.GetObjType() == vlxAccountSec)
        return ReadRecordPasswords(object, toBeDecrypted);
    auto* file = dynamic_cast<TVlxFile*>(&object);
    if (download && file && object.GetObjType() != vlxExternalFile && !file->GetFilename().isEmpty()) {
        QByteArray content;
        if (!DownloadFile(file, &content, monitor))
            return false;
        file->SetOwnedStream(std::move(content));
    }
    return true;
}

bool TVlxClient::ReadRecordPasswords(TVlxObject& object, bool toBeDecrypted) {
    std::unique_ptr<TVlxObject> passwords;
    const bool read = Run(
        [&](TRESTsend& http, QByteArray* answer) {
            return http.Get(FBaseURL + RecordPasswordsPath(object.Id()), answer, true);
        },
        [&](const QByteArray& answer) {
            passwords = ReadObject(answer, QStringLiteral("password"), object.GetObjType());
            return true;
        });
    if (!read)
        return false;
    passwords->SetNeedsToBeDecrypted(toBeDecrypted);
    if (!DecryptIfNeeded(*passwords))
        return false;
    object.GetSecureFieldsFrom(*passwords);
    return true;
}

bool TVlxClient::Add(int boxId, TVlxObject* object, qint32& id, bool forceAdd, const THookMonitor& monitor,
                     bool forceCreateTag) {
    Require(object);
    id = object->Id();
    if (!forceAdd && object->Id() > 0)
        return Update(object, false);
    object->SetId(0);
    boxId = std::max(boxId, 0);
    QString path = BoxRecordsPath(boxId);
    if (IsBox(*object))
        path = BoxPath(boxId);
    else if (const auto* record = dynamic_cast<const TVlxRecord*>(object);
             forceCreateTag && record && !record->TagList().IsEmpty())
        path = BoxRecordsForceTagsPath(boxId);
    const bool created = Run(
        [&](TRESTsend& http, QByteArray* answer) {
            // Made again for every attempt: a new sign-in may have brought a new key pair.
            Oxa::WipedBytes body(RecordBody(*object, false));
            return http.Post(FBaseURL + path, body.Bytes(), answer);
        },
        [&](const QByteArray& answer) {
            id = NewObjectId(answer);
            object->SetId(id);
            return true;
        });
    if (!created)
        return false;
    if (TVlxFile* file = FileWithContent(*object))
        return UploadFile(file, nullptr, monitor);
    return true;
}

bool TVlxClient::Update(TVlxObject* object, bool uploadFileOrChangePasswords) {
    RequireId(object);
    const TVlxObjectType type = object->GetObjType();
    if (type == vlxStation || type == vlxConfiguration)
        return false;
    const QString path = IsBox(*object) ? BoxPath(object->Id()) : RecordPath(object->Id());
    const bool updated = Run([&](TRESTsend& http, QByteArray* answer) {
        Oxa::WipedBytes body(RecordBody(*object, true));
        return http.Put(FBaseURL + path, body.Bytes(), answer, object->SecureFieldsUsed());
    });
    if (!updated || !uploadFileOrChangePasswords)
        return updated;
    if (IsAccount(*object))
        return UpdatePassword(object);
    if (TVlxFile* file = FileWithContent(*object))
        return UploadFile(file, nullptr);
    return true;
}

bool TVlxClient::UpdatePassword(TVlxObject* object) {
    auto* account = dynamic_cast<TVlxAccountCommon*>(object);
    if (!account)
        throw std::invalid_argument("Object must be Account or Secret Account");
    return Run([&](TRESTsend& http, QByteArray* answer) {
        Oxa::WipedBytes body(JsonTextObject({{"password", SealedValue(account->Password())},
                                             {"passwordRe", SealedValue(account->PasswordRe())}}));
        return http.Post(FBaseURL + RecordPasswordsPath(account->Id()), body.Bytes(), answer);
    });
}

bool TVlxClient::UploadFile(TVlxFile* file, const QByteArray* stream, const THookMonitor& monitor) {
    Require(file);
    const QByteArray* content = file->Stream() ? file->Stream() : stream;
    if (!content)
        throw std::invalid_argument("Stream not assigned");
    return Run([&](TRESTsend& http, QByteArray* answer) {
        TMonitorScope scope(http, monitor);
        return http.PostFile(FBaseURL + RecordUploadPath(file->Id()), QStringLiteral("file"),
                             file->GetFilename(), *content, answer, true);
    });
}

bool TVlxClient::DownloadFile(TVlxFile* file, QByteArray* stream, const THookMonitor& monitor) {
    Require(file);
    if (!stream)
        throw std::invalid_argument("Stream not assigned");
    TBodyStringList form;
    // The form goes out as it is; the code is escaped here so "&" or "%" in it survive.
    form.Add(QStringLiteral("VLX-Access-Code"), EscapeFormValue(FAccessCode));
    const bool read = Run(
        [&](TRESTsend& http, QByteArray* answer) {
            TMonitorScope scope(http, monitor);
            return http.GetFile(FBaseURL + RecordDownloadPath(file->Id()), form, answer);
        },
        [&](const QByteArray& answer) {
            *stream = answer;
            return true;
        });
    if (!read && FError.ErrorCode == CURLE_PARTIAL_FILE)
        SetError(500, QStringLiteral("Data error"), QStringLiteral("data.error"));
    return read;
}

bool TVlxClient::Delete(TVlxObject* object) {
    RequireId(object);
    const QString path = IsBox(*object) ? BoxPath(object->Id()) : RecordPath(object->Id());
    return Run([&](TRESTsend& http, QByteArray* answer) { return http.Delete(FBaseURL + path, answer); });
}

// ---------------------------------------------------------------- tags and search

template <class TTarget> bool TVlxClient::FetchTags(const QString& path, TTarget& target) {
    ClearTags(target);
    return Run(
        [&](TRESTsend& http, QByteArray* answer) { return http.OpenGet(FBaseURL + path, answer, true); },
        [&](const QByteArray& answer) {
            TJsonDocument json;
            ParseAnswer(answer, json);
            if (const TJsonValue* tags = AnswerArray(json, "tags"))
                FillTags(*tags, target);
            return true;
        });
}

bool TVlxClient::GetRecordTags(int boxId, TDomainTagsList& tags) {
    return FetchTags(BoxTagsPath(std::max(boxId, 0)), tags);
}

bool TVlxClient::GetRecordTags(int boxId, QStringList& tags) {
    return FetchTags(BoxTagsPath(std::max(boxId, 0)), tags);
}

bool TVlxClient::GetRecordTags(TDomainTagsList& tags, const QString& domain) {
    return FetchTags(DomainTagsPath(domain.isEmpty() ? QStringLiteral("SYSTEM") : domain), tags);
}

bool TVlxClient::GetRecordTags(QStringList& tags, const QString& domain) {
    return FetchTags(DomainTagsPath(domain.isEmpty() ? QStringLiteral("SYSTEM") : domain), tags);
}

bool TVlxClient::SearchByNote(const QString& pattern, TRecordIdList& ids) {
    ids.clear();
    if (pattern.isEmpty())
        return true;
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            return http.OpenGet(FBaseURL + SearchIdsByNotePath(pattern), answer, true);
        },
        [&](const QByteArray& answer) {
            TJsonDocument json;
            ParseAnswer(answer, json);
            const TJsonValue* recordIds = AnswerArray(json, "recordIds");
            if (!recordIds)
                return true;
            for (const TJsonValue& element : recordIds->GetArray()) {
                TRecordIdPair pair;
                if (element.IsObject()) {
                    pair.Id = JsonInt(element, "id", 0);
                    pair.ParentId = JsonInt(element, "parentId", -1);
                } else if (element.IsNumber()) {
                    bool isNumber = false;
                    pair.Id = JsonValueText(element).toInt(&isNumber);
                    if (!isNumber)
                        pair.Id = -1;
                } else {
                    continue;
                }
                if (pair.Id > 0)
                    ids << pair;
            }
            return true;
        });
}

bool TVlxClient::Search(const QString& expression, TSearchResultList& results, TQueryType queryType) {
    results.Clear();
    if (expression.trimmed().isEmpty())
        return true;
    static const char* const suffixes[] = {"", "?queryType=DEFAULT", "?queryType=STANDARD"};
    const QString path = SearchPath(expression) + QLatin1String(suffixes[queryType]);
    return Run(
        [&](TRESTsend& http, QByteArray* answer) { return http.OpenGet(FBaseURL + path, answer, true); },
        [&](const QByteArray& answer) {
            TJsonDocument json;
            ParseAnswer(answer, json);
            if (const TJsonValue* found = AnswerArray(json, "result"))
                results.AddJsonObjects(*found);
            return true;
        });
}

// ---------------------------------------------------------------- recycle bin

bool TVlxClient::SendDeletedIds(const QList<qint32>& ids, bool restore) {
    const QByteArray body = IdsBody(ids);
    return Run([&](TRESTsend& http, QByteArray* answer) {
        const QString url = FBaseURL + DeletedPath();
        return restore ? http.OpenPut(url, body, answer, true) : http.OpenDelete(url, body, answer);
    });
}

bool TVlxClient::RemoveDeletedRecords(const QList<qint32>& ids) {
    return SendDeletedIds(ids, false);
}

bool TVlxClient::RestoreDeletedRecords(const QList<qint32>& ids) {
    return SendDeletedIds(ids, true);
}

bool TVlxClient::GetDeletedRecords(TDeletedItemList& items) {
    items.Clear();
    return Run([&](TRESTsend& http,
                   QByteArray* answer) { return http.OpenGet(FBaseURL + DeletedPath(), answer, true); },
               [&](const QByteArray& answer) {
                   TJsonDocument json;
                   ParseAnswer(answer, json);
                   if (const TJsonValue* found = AnswerArray(json, "items"))
                       items.AddJsonObjects(*found);
                   return true;
               });
}

// ---------------------------------------------------------------- the rest

bool TVlxClient::GetExternalFileParams(int boxId, QString& key, QString& iv, QString& aad,
                                       QString& filePath) {
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            return http.Get(FBaseURL + ExternalFileParamsPath(boxId), answer, true);
        },
        [&](const QByteArray& answer) {
            TJsonDocument json;
            ParseAnswer(answer, json);
            const auto open = [&](const char* name, QString& field) {
                return OpenedValue(JsonText(json, name).value_or(QString()), field);
            };
            if (!open("filePath", filePath) || !open("key", key) || !open("iv", iv) || !open("aad", aad))
                return false;
            filePath.replace(u'/', u'\\');
            return true;
        });
}

qint64 TVlxClient::FileSizeLimit() {
    qint64 limit = -1;
    Run([&](TRESTsend& http,
            QByteArray* answer) { return http.OpenGet(FBaseURL + FileSizeLimitPath(), answer, true); },
        [&](const QByteArray& answer) {
            TJsonDocument json;
            ParseAnswer(answer, json);
            ReadTypedInt64(json, "fileSizeLimit", limit);
            return true;
        });
    return limit;
}

bool TVlxClient::SetWatched(TVlxSafeBox* box, bool withRecords) {
    Require(box);
    const auto watch = [&](TWatchKind kind) {
        return Run([&](TRESTsend& http, QByteArray* answer) {
            return http.OpenPost(FBaseURL + WatchPath(box->Id(), kind, withRecords), QByteArray(), answer);
        });
    };
    if (!watch(box->WatchedChanges() ? wkEnableChanges : wkDisableChanges) ||
        !watch(box->WatchedAccesses() ? wkEnableAccesses : wkDisableAccesses))
        return false;
    box->ClearWatched({wtChanges, wtAccesses});
    return true;
}

bool TVlxClient::GetStations(TVlxList* list, const QString& configName) {
    if (!list)
        throw std::invalid_argument("List = nil");
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            return http.OpenGet(FBaseURL + AgentStationsPath(configName), answer, true);
        },
        [&](const QByteArray& answer) {
            AddObjects(*list, answer, QStringLiteral("stations"), true);
            return true;
        });
}

bool TVlxClient::GetConfigurations(TVlxList* list) {
    if (!list)
        throw std::invalid_argument("List = nil");
    TBodyStringList form;
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            return http.OpenOptions(FBaseURL + AgentConfigsPath(), form, answer, false);
        },
        [&](const QByteArray& answer) {
            AddObjects(*list, answer, QStringLiteral("configs"), true);
            return true;
        });
}

bool TVlxClient::FetchPassword(const QString& path, QString& password) {
    return Run([&](TRESTsend& http, QByteArray* answer) { return http.Get(FBaseURL + path, answer, true); },
               [&](const QByteArray& answer) {
                   password = AnswerText(answer, "password");
                   return true;
               });
}

bool TVlxClient::GetAgentPassword(const QString& stationName, const QString& configName,
                                  const QString& platform, const QString& userName, const QDate& date,
                                  QString& password) {
    return FetchPassword(AgentPasswordPath(configName, platform, stationName, userName, date), password);
}

bool TVlxClient::GetStationPassword(const QString& stationName, const QString& configName,
                                    const QString& platform, const QString& userName, const QDate& date,
                                    QString& password) {
    return FetchPassword(StationPasswordPath(configName, platform, stationName, userName, date), password);
}

bool TVlxClient::GetTicketPassword(const QString& ticket, const QString& station, const QString& platform,
                                   const QString& user, QString& password) {
    return Run(
        [&](TRESTsend& http, QByteArray* answer) {
            http.SetTextResponse(true);
            return http.Get(FBaseURL + TicketPasswordPath(ticket, station, platform, user), answer, true);
        },
        [&](const QByteArray& answer) {
            QString text = QString::fromUtf8(answer);
            const QStringList items = text.split(u',');
            Oxa::WipeString(text);
            if (items.value(0).trimmed() != u"OK")
                throw EVlxError(QStringLiteral("Invalid parameters"));
            password = items.value(1);
            return true;
        });
}

} // namespace VLX
