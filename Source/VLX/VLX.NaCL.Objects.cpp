#include "VLX.NaCL.Objects.h"

#include "Oxa.Wipe.h"
#include "VLX.Fields.h"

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
        for (auto pair = plain.MemberBegin(); pair != plain.MemberEnd(); ++pair) {
            TJsonValue value;
            if (pair->value.IsObject()) {
                SealPairs(pair->value, value, false);
            } else {
                QString text = HeldText(plain, pair, topLevel);
                value = Seal(text);
                Oxa::WipeString(text);
            }
            sealed.AddMember(TJsonValue(pair->name, FAllocator), value, FAllocator);
        }
    }

private:
    // The plain form converts line ends and sizes; the sealed form carries a text field as held.
    QString HeldText(const TJsonValue& plain, TJsonValue::ConstMemberIterator pair, bool topLevel) const {
        const char* key = pair->name.GetString();
        // A key may come twice (the record's site, then the login address): the n-th pair is
        // the n-th field of that key.
        int occurrence = 0;
        for (auto before = plain.MemberBegin(); before != pair; ++before)
            occurrence += std::strcmp(before->name.GetString(), key) == 0;
        if (const TVlxField* field = VlxFieldOfPair(FObject.GetObjType(), key, !topLevel, occurrence))
            return static_cast<const TVlxRecord&>(FObject).*field->Member;
        return JsonValueText(pair->value);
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

// The text fields in the order of the kind's table.
bool OpenFields(TVlxRecord& record, TOpener& o) {
    for (const TVlxField& field : VlxFields(record.GetObjType())) {
        QString& text = record.*field.Member;
        // The external-file path setter turned "/" into "\", which an envelope never holds.
        const QString sealed = QString(text).replace(u'\\', u'/');
        if (!o.Open(sealed, [&](const QString& v) { text = v; }))
            return false;
    }
    // External-file paths are kept with "\" for "/".
    if (auto* external = dynamic_cast<TVlxExternalFile*>(&record))
        external->SetefFilePath(external->efFilePath());
    return true;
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
    return !record || (opener.OpenTags(record->TagList()) && OpenFields(*record, opener));
}

TTypeNameDecrypter TypeNameDecrypter(TSaltyClientEncryption& cipher, const QByteArray& serverKey) {
    return [&cipher, serverKey](const QString& typeName) { return cipher.Decrypt(serverKey, typeName); };
}

} // namespace VLX
