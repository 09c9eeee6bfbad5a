#include "VLX.Json.Answer.h"

#include "Oxa.Wipe.h"
#include "VLX.Json.Bounded.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace VLX {

namespace {

qsizetype Utf8BomLength(const QByteArray& body) {
    static constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
    return body.startsWith(Utf8Bom) ? 3 : 0;
}

// A body that does not parse, or holds no object, reads as an empty object; one
// nested too deeply is refused.
void KeepObjectOnly(TJsonDocument& json, TJsonParse parsed) {
    if (parsed == TJsonParse::TooDeep)
        throw EVlxError(
            QStringLiteral("The server's answer is nested deeper than %1 levels").arg(MaxJsonDepth));
    if (parsed != TJsonParse::Ok || !json.IsObject())
        json.SetObject();
}

// The answer parsed in place in a copy of the body, so that the document's
// texts point into the copy instead of being copied once more. The copy holds
// the answer's secrets and is wiped with the document.
class TAnswerDocument {
public:
    explicit TAnswerDocument(const QByteArray& body)
        : FText(body.constData() + Utf8BomLength(body), body.size() - Utf8BomLength(body)) {
        const TJsonParse parsed = ParseJsonBoundedInsitu(FJson, FText.data());
        if (parsed != TJsonParse::Ok)
            Oxa::WipeByteArray(FText); // the destructor does not run when this throws
        KeepObjectOnly(FJson, parsed);
    }
    ~TAnswerDocument() { Oxa::WipeByteArray(FText); }
    TAnswerDocument(const TAnswerDocument&) = delete;
    TAnswerDocument& operator=(const TAnswerDocument&) = delete;

    const TJsonDocument& Json() const { return FJson; }

private:
    QByteArray FText;
    TJsonDocument FJson;
};

enum class TKind { None, Array, Object, Password };

bool Fits(const TJsonValue& value, TKind kind) {
    switch (kind) {
    case TKind::Array:
        return value.IsArray();
    case TKind::Object:
        return value.IsObject();
    case TKind::Password:
        return value.IsString() || value.IsNull();
    case TKind::None:
        break;
    }
    return false;
}

TKind KindOfName(const QString& name) {
    if (name == u"safeboxes" || name == u"records" || name == u"stations" || name == u"configs")
        return TKind::Array;
    if (name == u"safebox" || name == u"record")
        return TKind::Object;
    if (name == u"password")
        return TKind::Password;
    return TKind::None;
}

struct TFound {
    QString Key;
    const TJsonValue* Value = nullptr;
};

// The pair that holds the answer's objects.
TFound FindObjects(const TJsonValue& json, const QString& objectName) {
    if (!objectName.isEmpty()) {
        const QByteArray key = objectName.toUtf8();
        const TJsonValue* value = JsonMember(json, key.constData());
        if (value && Fits(*value, KindOfName(objectName)))
            return {objectName, value};
    }
    struct TCandidate {
        const char* Key;
        TKind Kind;
    };
    static constexpr TCandidate SearchOrder[] = {
        {"safeboxes", TKind::Array},   {"safebox", TKind::Object}, {"records", TKind::Array},
        {"record", TKind::Object},     {"stations", TKind::Array}, {"configs", TKind::Array},
        {"password", TKind::Password},
    };
    for (const TCandidate& candidate : SearchOrder) {
        const char* key = candidate.Key;
        const TJsonValue* value = JsonMember(json, key);
        if (!value && std::strcmp(key, "record") == 0) {
            key = "defaults";
            value = JsonMember(json, key);
        }
        if (value && Fits(*value, candidate.Kind))
            return {QString::fromLatin1(key), value};
    }
    throw EVlxError(QStringLiteral("VLX object not found"));
}

std::unique_ptr<TVlxObject> ObjectOfFixedClass(TVlxObjectType type, const TJsonValue& json) {
    std::unique_ptr<TVlxObject> object = NewVlxObject(type);
    LoadFromJson(*object, json);
    return object;
}

std::unique_ptr<TVlxObject> PasswordObject(const TJsonValue& value, TVlxObjectType passwordClass) {
    std::unique_ptr<TVlxObject> object = NewVlxObject(passwordClass);
    auto* account = dynamic_cast<TVlxAccountCommon*>(object.get());
    if (!account)
        throw std::invalid_argument("A password answer needs an account class");
    account->SetPassword(JSToStr(JsonValueText(value)));
    return object;
}

// Hands each object of the answer to `take` while it returns true.
void ReadAnswer(const QByteArray& body, const QString& objectName, TVlxObjectType passwordClass,
                const TTypeNameDecrypter& decrypter,
                const std::function<bool(std::unique_ptr<TVlxObject>)>& take) {
    const TAnswerDocument answer(body);
    const TFound found = FindObjects(answer.Json(), objectName);
    const TJsonValue& value = *found.Value;
    if (value.IsArray()) {
        TTagNames tagNames;
        for (const TJsonValue& element : value.GetArray()) {
            if (!element.IsObject())
                continue;
            std::unique_ptr<TVlxObject> object;
            if (found.Key == u"stations")
                object = ObjectOfFixedClass(vlxStation, element);
            else if (found.Key == u"configs")
                object = ObjectOfFixedClass(vlxConfiguration, element);
            else
                object = CreateObject(element, decrypter, &tagNames);
            if (!take(std::move(object)))
                return;
        }
    } else if (value.IsObject()) {
        take(CreateObject(value, decrypter));
    } else {
        take(PasswordObject(value, passwordClass));
    }
}

} // namespace

void ParseAnswer(const QByteArray& body, TJsonDocument& json) {
    const qsizetype skip = Utf8BomLength(body);
    KeepObjectOnly(json, ParseJsonBounded(json, body.constData() + skip, std::size_t(body.size() - skip)));
}

std::unique_ptr<TVlxObject> CreateObject(const QByteArray& body, const QString& objectName,
                                         TVlxObjectType passwordClass, const TTypeNameDecrypter& decrypter) {
    std::unique_ptr<TVlxObject> first;
    ReadAnswer(body, objectName, passwordClass, decrypter, [&](std::unique_ptr<TVlxObject> object) {
        first = std::move(object);
        return false;
    });
    return first;
}

void AddObjects(TVlxList& list, const QByteArray& body, const QString& objectName, bool clearList,
                TVlxObjectType passwordClass, const TTypeNameDecrypter& decrypter) {
    if (clearList)
        list.Clear();
    ReadAnswer(body, objectName, passwordClass, decrypter, [&](std::unique_ptr<TVlxObject> object) {
        list.Add(std::move(object));
        return true;
    });
}

} // namespace VLX
