#include "VLX.NaCL.Objects.h"

#include "Oxa.Wipe.h"

#include <cstring>

namespace VLX {

namespace {

// Seals the values of a plain object's JSON; remembers whether any failed.
class TSealer {
public:
    TSealer(const TVlxObject& object, TSaltyClientEncryption& cipher, const QByteArray& serverKey,
            TJsonAllocator& allocator)
        : FObject(object), FCipher(cipher), FServerKey(serverKey), FAllocator(allocator) {}

    bool Failed() const { return FFailed; }

    void SealPairs(const TJsonValue& plain, TJsonValue& sealed, bool topLevel) {
        sealed.SetObject();
        bool siteSeen = false;
        for (const auto& pair : plain.GetObject()) {
            TJsonValue value;
            if (pair.value.IsObject()) {
                SealPairs(pair.value, value, false);
            } else {
                const char* key = pair.name.GetString();
                // Only the first top-level "site" is the record's own; the second is the login address.
                const bool recordSite = topLevel && !siteSeen && std::strcmp(key, "site") == 0;
                siteSeen = siteSeen || recordSite;
                QString text = HeldText(key, pair.value, topLevel, recordSite);
                value = Seal(text);
                Oxa::WipeString(text);
            }
            sealed.AddMember(TJsonValue(pair.name, FAllocator), value, FAllocator);
        }
    }

private:
    // The plain form converts line ends and sizes; the sealed form carries the texts as held.
    QString HeldText(const char* key, const TJsonValue& value, bool topLevel, bool recordSite) const {
        const auto* record = dynamic_cast<const TVlxRecord*>(&FObject);
        if (record && topLevel && std::strcmp(key, "note") == 0)
            return record->Note();
        if (record && recordSite)
            return record->Site();
        if (record && std::strcmp(key, "sec-note") == 0)
            return record->SecNote();
        const auto* external = dynamic_cast<const TVlxExternalFile*>(&FObject);
        if (external && !topLevel && std::strcmp(key, "fileSize") == 0)
            return external->FileSizeAsString();
        return JsonValueText(value);
    }

    TJsonValue Seal(const QString& plain) {
        const QByteArray envelope = FCipher.Encrypt(FServerKey, plain).toLatin1();
        FFailed = FFailed || FCipher.CryptError();
        return TJsonValue(envelope.constData(), rapidjson::SizeType(envelope.size()), FAllocator);
    }

    const TVlxObject& FObject;
    TSaltyClientEncryption& FCipher;
    const QByteArray& FServerKey;
    TJsonAllocator& FAllocator;
    bool FFailed = false;
};

// A box has no sealed form of its own fields: only these pairs travel.
void SaveBoxHeader(const TVlxObject& box, TJsonDocument& json, const TVlxSaveOptions& options) {
    auto& allocator = json.GetAllocator();
    const auto addText = [&](const char* key, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        json.AddMember(rapidjson::StringRef(key),
                       TJsonValue(utf8.constData(), rapidjson::SizeType(utf8.size()), allocator), allocator);
    };
    json.SetObject();
    if (options.Update)
        json.AddMember("id", TJsonValue(box.Id()), allocator);
    addText("template", VlxTypeName(box.GetObjType()));
    addText("name", box.Name());
}

bool IsBox(const TVlxObject& object) {
    return object.GetObjType() == vlxSafeBox || object.GetObjType() == vlxSafeBoxGroup;
}

// Opens fields one by one; the first that does not open ends the walk.
class TOpener {
public:
    TOpener(TSaltyClientEncryption& cipher, const QByteArray& serverKey)
        : FCipher(cipher), FServerKey(serverKey) {}

    template <class TSet> bool Open(const QString& sealed, TSet set) {
        const QString plain = FCipher.Decrypt(FServerKey, sealed);
        if (FCipher.CryptError())
            return false;
        set(plain);
        return true;
    }

    bool OpenTags(TTagList& tags) {
        QStringList plain;
        for (const QString& tag : tags.Tags())
            if (!Open(tag, [&](const QString& v) { plain.append(v); }))
                return false;
        tags.Clear();
        for (const QString& tag : plain)
            tags.Add(tag);
        return true;
    }

private:
    TSaltyClientEncryption& FCipher;
    const QByteArray& FServerKey;
};

bool OpenRecord(TVlxRecord& r, TOpener& o) {
    return o.Open(r.Description(), [&](const QString& v) { r.SetDescription(v); }) &&
           o.Open(r.Note(), [&](const QString& v) { r.SetNote(v); }) && o.OpenTags(r.TagList()) &&
           o.Open(r.Site(), [&](const QString& v) { r.SetSite(v); }) &&
           o.Open(r.SecNote(), [&](const QString& v) { r.SetSecNote(v); });
}

bool OpenAccount(TVlxAccountCommon& a, TOpener& o) {
    // SetPassword sets the repetition too; it keeps its sealed value until its own turn.
    const QString sealedRe = a.PasswordRe();
    const auto setPassword = [&](const QString& v) {
        a.SetPassword(v);
        a.SetPasswordRe(sealedRe);
    };
    if (!(o.Open(a.LoginSite(), [&](const QString& v) { a.SetLoginSite(v); }) &&
          o.Open(a.PasswordPattern(), [&](const QString& v) { a.SetPasswordPattern(v); }) &&
          o.Open(a.Password(), setPassword) &&
          o.Open(sealedRe, [&](const QString& v) { a.SetPasswordRe(v); })))
        return false;
    if (auto* plain = dynamic_cast<TVlxAccount*>(&a))
        return o.Open(plain->LoginName(), [&](const QString& v) { plain->SetLoginName(v); }) &&
               o.Open(plain->ServerAddress(), [&](const QString& v) { plain->SetServerAddress(v); });
    if (auto* secret = dynamic_cast<TVlxSecAccount*>(&a))
        return o.Open(secret->SecLoginName(), [&](const QString& v) { secret->SetSecLoginName(v); }) &&
               o.Open(secret->SecServerAddress(), [&](const QString& v) { secret->SetSecServerAddress(v); });
    return true;
}

bool OpenFile(TVlxFile& f, TOpener& o) {
    if (!o.Open(f.GetFilename(), [&](const QString& v) { f.SetFilename(v); }))
        return false;
    if (auto* c = dynamic_cast<TVlxCertificate*>(&f))
        return o.Open(c->Alias(), [&](const QString& v) { c->SetAlias(v); }) &&
               o.Open(c->FilePassword(), [&](const QString& v) { c->SetFilePassword(v); });
    if (auto* e = dynamic_cast<TVlxExternalFile*>(&f)) {
        // The path setter turned the "/" of the sealed Base64 into "\", which Base64 never holds.
        const QString sealedPath = QString(e->efFilePath()).replace(u'\\', u'/');
        return o.Open(e->efOrigFileName(), [&](const QString& v) { e->SetefOrigFileName(v); }) &&
               o.Open(sealedPath, [&](const QString& v) { e->SetefFilePath(v); }) &&
               o.Open(e->efKey(), [&](const QString& v) { e->SetefKey(v); }) &&
               o.Open(e->efIV(), [&](const QString& v) { e->SetefIV(v); }) &&
               o.Open(e->efAAD(), [&](const QString& v) { e->SetefAAD(v); }) &&
               o.Open(e->FileSizeAsString(), [&](const QString& v) { e->SetFileSizeAsString(v); });
    }
    return true;
}

bool OpenCreditCard(TVlxCreditCard& c, TOpener& o) {
    return o.Open(c.Number(), [&](const QString& v) { c.SetNumber(v); }) &&
           o.Open(c.Expiration(), [&](const QString& v) { c.SetExpiration(v); }) &&
           o.Open(c.Cvv(), [&](const QString& v) { c.SetCvv(v); }) &&
           o.Open(c.Pin(), [&](const QString& v) { c.SetPin(v); });
}

} // namespace

bool SaveEncryptedTo(const TVlxObject& object, TSaltyClientEncryption& cipher, const QByteArray& serverKey,
                     TJsonDocument& json, const TVlxSaveOptions& options) {
    TJsonDocument plain;
    if (IsBox(object)) {
        SaveBoxHeader(object, plain, options);
    } else {
        TVlxSaveOptions withoutArchive = options;
        withoutArchive.Archive = nullptr;
        SaveTo(object, plain, withoutArchive);
    }
    TSealer sealer(object, cipher, serverKey, json.GetAllocator());
    sealer.SealPairs(plain, json, true);
    if (!sealer.Failed())
        return true;
    json.SetNull();
    return false;
}

bool DecryptObject(TVlxObject& object, TSaltyClientEncryption& cipher, const QByteArray& serverKey) {
    TOpener opener(cipher, serverKey);
    if (!opener.Open(object.Name(), [&](const QString& v) { object.SetName(v); }))
        return false;
    auto* record = dynamic_cast<TVlxRecord*>(&object);
    if (!record)
        return true;
    if (!OpenRecord(*record, opener))
        return false;
    if (auto* account = dynamic_cast<TVlxAccountCommon*>(record))
        return OpenAccount(*account, opener);
    if (auto* file = dynamic_cast<TVlxFile*>(record))
        return OpenFile(*file, opener);
    if (auto* card = dynamic_cast<TVlxCreditCard*>(record))
        return OpenCreditCard(*card, opener);
    return true;
}

TTypeNameDecrypter TypeNameDecrypter(TSaltyClientEncryption& cipher, const QByteArray& serverKey) {
    return [&cipher, serverKey](const QString& typeName) { return cipher.Decrypt(serverKey, typeName); };
}

} // namespace VLX
