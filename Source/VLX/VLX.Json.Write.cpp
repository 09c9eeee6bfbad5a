// Writing the server objects as JSON. Each class writes its parent's pairs
// first; the order of the pairs is the server's.

#include "VLX.Json.h"

#include "Oxa.Wipe.h"

#include <QUuid>

#include <rapidjson/writer.h>

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace VLX {

namespace {

// Appends pairs to one JSON object; a key may be appended twice.
class TPairs {
public:
    TPairs(TJsonValue& object, TJsonAllocator& allocator) : FObject(object), FAllocator(allocator) {
        FObject.SetObject();
    }

    void Text(const char* key, const QString& value) {
        QByteArray utf8 = value.toUtf8();
        Add(key, TJsonValue(utf8.constData(), rapidjson::SizeType(utf8.size()), FAllocator));
        Oxa::WipeByteArray(utf8);
    }
    void Number(const char* key, qint64 value) { Add(key, TJsonValue(int64_t(value))); }
    void Bool(const char* key, bool value) { Add(key, TJsonValue(value)); }
    void Add(const char* key, TJsonValue&& value) {
        FObject.AddMember(rapidjson::StringRef(key), value, FAllocator);
    }
    TJsonAllocator& Allocator() const { return FAllocator; }

    // Appends a nested object whose pairs `fill` writes.
    template <class TFill> void Object(const char* key, TFill fill) {
        TJsonValue object;
        TPairs inner(object, FAllocator);
        fill(inner);
        Add(key, std::move(object));
    }

private:
    TJsonValue& FObject;
    TJsonAllocator& FAllocator;
};

bool IsFileOrCertificate(TVlxObjectType type) {
    return type == vlxFile || type == vlxCertificate;
}

// Types that send their secret note at the top level as well.
bool SendsSecNote(TVlxObjectType type) {
    return type == vlxAccountSec || type == vlxFile || type == vlxCertificate || type == vlxCreditCard;
}

// Stores the content as a deflated archive entry.
void AddArchiveEntry(zip* archive, const QString& entryName, const QByteArray& content) {
    // libzip reads the source when the archive is closed, possibly after this
    // object is gone, so it gets a copy it frees itself.
    void* copy = std::malloc(std::size_t(content.size()));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, content.constData(), std::size_t(content.size()));
    zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(content.size()), 1);
    if (!source) {
        std::free(copy);
        throw EVlxError(QStringLiteral("Cannot add %1 to the archive").arg(entryName));
    }
    const zip_int64_t index = zip_file_add(archive, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw EVlxError(QStringLiteral("Cannot add %1 to the archive").arg(entryName));
    }
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
}

void WriteObject(const TVlxObject& object, TPairs& pairs, const TVlxSaveOptions& options) {
    if (options.Update)
        pairs.Number("id", object.Id());
    const TVlxObjectType type = object.GetObjType();
    if (type != vlxSafeBox && type != vlxSafeBoxGroup)
        pairs.Text("template", VlxTypeName(type));
    pairs.Text("name", object.Name());
}

void WriteSafeBox(const TVlxSafeBox& box, TPairs& pairs, const TVlxSaveOptions& options) {
    pairs.Text("description", box.Description());
    pairs.Text("passwordPattern", box.PasswordPattern());
    pairs.Bool("privateBox", box.PrivateBox());
    if (!options.Archive)
        pairs.Number("parentId", box.ParentId());
    pairs.Text("type", VlxTypeName(box.GetObjType()));
    if (!box.OwnerName().isEmpty())
        pairs.Text("ownerName", box.OwnerName());
    if (!options.Archive)
        pairs.Text("externalFilesPath", box.ExternalFilesPath());
}

void WriteRecord(const TVlxRecord& record, TPairs& pairs) {
    const TVlxObjectType type = record.GetObjType();
    pairs.Text("description", record.Description());
    pairs.Text("tags", record.Tags());
    pairs.Text("note", TextToJS(record.Note()));
    pairs.Text("site", TextToJS(record.Site()));
    if ((type == vlxAccount || type == vlxAccountSec) && record.Launcher() != vlxLauncherNone)
        pairs.Text("launcher", VlxLauncherName(record.Launcher()));
    if (SendsSecNote(type) && record.SecureFieldsUsed())
        pairs.Text("sec-note", TextToJS(record.SecNote()));
}

void WriteAccountCommon(const TVlxAccountCommon& account, TPairs& pairs, const TVlxSaveOptions& options) {
    pairs.Text("site", account.LoginSite());
    if (account.SecureFieldsUsed() && !options.Update) {
        pairs.Text("password", account.Password());
        pairs.Text("passwordRe", account.PasswordRe());
    }
    if (auto* plain = dynamic_cast<const TVlxAccount*>(&account)) {
        pairs.Text("loginName", plain->LoginName());
        pairs.Text("serverAddress", plain->ServerAddress());
        pairs.Object("attributes", [&](TPairs& a) { a.Text("passwordPattern", account.PasswordPattern()); });
    } else if (auto* secret = dynamic_cast<const TVlxSecAccount*>(&account);
               secret && account.SecureFieldsUsed()) {
        pairs.Object("attributes", [&](TPairs& a) {
            a.Text("passwordPattern", account.PasswordPattern());
            a.Text("sec-serverAddress", secret->SecServerAddress());
            a.Text("sec-loginName", secret->SecLoginName());
            a.Text("sec-note", TextToJS(secret->SecNote()));
        });
    }
}

void WriteFile(const TVlxFile& file, TPairs& pairs, const TVlxSaveOptions& options) {
    if (file.SecureFieldsUsed() && file.GetObjType() != vlxCertificate) {
        pairs.Object("attributes", [&](TPairs& a) {
            a.Text("file", file.GetFilename());
            a.Text("sec-note", TextToJS(file.SecNote()));
        });
    }
    const QByteArray* stream = file.Stream();
    if (!stream)
        return;
    if (options.FileContent) {
        const QByteArray base64 = stream->toBase64();
        pairs.Add("content",
                  TJsonValue(base64.constData(), rapidjson::SizeType(base64.size()), pairs.Allocator()));
    } else if (options.Archive && !file.GetFilename().isEmpty() && !stream->isEmpty()) {
        const QString fileId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        pairs.Text("fileId", fileId);
        pairs.Number("fileSize", stream->size());
        AddArchiveEntry(options.Archive,
                        QStringLiteral("Files/") + fileId + QStringLiteral("__") + file.GetFilename(),
                        *stream);
    }
}

void WriteCertificate(const TVlxCertificate& certificate, TPairs& pairs) {
    if (!certificate.SecureFieldsUsed())
        return;
    pairs.Object("attributes", [&](TPairs& a) {
        a.Text("alias", certificate.Alias());
        a.Text("file", certificate.GetFilename());
        a.Text("filePassword", certificate.FilePassword());
        a.Text("sec-note", TextToJS(certificate.SecNote()));
    });
}

void WriteExternalFile(const TVlxExternalFile& file, TPairs& pairs) {
    if (!file.SecureFieldsUsed())
        return;
    pairs.Object("attributes", [&](TPairs& a) {
        a.Text("efFileName", file.efOrigFileName());
        a.Text("efFilePath", file.efFilePath());
        a.Text("efKey", file.efKey());
        a.Text("efIV", file.efIV());
        a.Text("efAAD", file.efAAD());
        a.Number("fileSize", file.FileSize());
    });
}

void WriteCreditCard(const TVlxCreditCard& card, TPairs& pairs) {
    if (!card.SecureFieldsUsed())
        return;
    pairs.Object("attributes", [&](TPairs& a) {
        a.Text("number", card.Number());
        a.Text("expiration", card.Expiration());
        a.Text("cvv", card.Cvv());
        a.Text("pin", card.Pin());
        a.Text("sec-note", TextToJS(card.SecNote()));
    });
}

void WriteRecordKinds(const TVlxRecord& record, TPairs& pairs, const TVlxSaveOptions& options) {
    WriteRecord(record, pairs);
    if (auto* account = dynamic_cast<const TVlxAccountCommon*>(&record)) {
        WriteAccountCommon(*account, pairs, options);
    } else if (auto* file = dynamic_cast<const TVlxFile*>(&record)) {
        if (IsFileOrCertificate(file->GetObjType()))
            WriteFile(*file, pairs, options);
        if (auto* certificate = dynamic_cast<const TVlxCertificate*>(file))
            WriteCertificate(*certificate, pairs);
        else if (auto* external = dynamic_cast<const TVlxExternalFile*>(file))
            WriteExternalFile(*external, pairs);
    } else if (auto* card = dynamic_cast<const TVlxCreditCard*>(&record)) {
        WriteCreditCard(*card, pairs);
    }
}

} // namespace

bool SaveTo(const TVlxObject& object, TJsonDocument& json, const TVlxSaveOptions& options) {
    if (options.Archive && object.GetObjType() == vlxExternalFile) {
        json.SetNull();
        return false;
    }
    TPairs pairs(json, json.GetAllocator());
    WriteObject(object, pairs, options);
    if (auto* record = dynamic_cast<const TVlxRecord*>(&object))
        WriteRecordKinds(*record, pairs, options);
    else if (auto* box = dynamic_cast<const TVlxSafeBox*>(&object))
        WriteSafeBox(*box, pairs, options);
    return true;
}

QByteArray JsonBytes(const TJsonValue& json) {
    TJsonBuffer buffer;
    rapidjson::Writer<TJsonBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, TWipingAllocator> writer(buffer);
    json.Accept(writer);
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

QByteArray JSONBytes(const TVlxObject& object, const TVlxSaveOptions& options) {
    TJsonDocument json;
    return SaveTo(object, json, options) ? JsonBytes(json) : QByteArray();
}

QString JSONStr(const TVlxObject& object) {
    QByteArray bytes = JSONBytes(object);
    const QString text = QString::fromUtf8(bytes);
    Oxa::WipeByteArray(bytes);
    return text;
}

std::unique_ptr<TJsonDocument> JSONObj(const TVlxObject& object) {
    auto json = std::make_unique<TJsonDocument>();
    SaveTo(object, *json);
    return json;
}

qsizetype JSONSize(const TVlxObject& object) {
    TVlxSaveOptions options;
    options.Update = true;
    QByteArray bytes = JSONBytes(object, options);
    const qsizetype size = QString::fromUtf8(bytes).size();
    Oxa::WipeByteArray(bytes);
    return size;
}

} // namespace VLX
