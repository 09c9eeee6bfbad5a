#include "VLX.Clients.Answer.h"

#include "Oxa.Wipe.h"
#include "VLX.Classes.h"
#include "VLX.Json.Answer.h"

#include <cxxabi.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <typeinfo>

namespace VLX {

namespace {

[[noreturn]] void Broken(const char* key, const char* kind) {
    throw EVlxError(QStringLiteral("Broken answer: \"%1\" is not a %2")
                        .arg(QString::fromUtf8(key), QString::fromLatin1(kind)));
}

const TJsonValue* Present(const TJsonValue& json, const char* key) {
    return JsonMember(json, key);
}

} // namespace

bool ReadTypedBool(const TJsonValue& json, const char* key) {
    const TJsonValue* value = Present(json, key);
    if (!value)
        return false;
    if (!value->IsBool())
        Broken(key, "boolean");
    return value->GetBool();
}

void ReadTypedText(const TJsonValue& json, const char* key, QString& field) {
    const TJsonValue* value = Present(json, key);
    if (!value)
        return;
    if (!value->IsString() && !value->IsNumber())
        Broken(key, "text");
    field = JsonValueText(*value);
}

void ReadTypedInt(const TJsonValue& json, const char* key, qint32& field) {
    qint64 wide = field;
    ReadTypedInt64(json, key, wide);
    if (wide < std::numeric_limits<qint32>::min() || wide > std::numeric_limits<qint32>::max())
        Broken(key, "32-bit number");
    field = qint32(wide);
}

void ReadTypedInt64(const TJsonValue& json, const char* key, qint64& field) {
    const TJsonValue* value = Present(json, key);
    if (!value)
        return;
    if (value->IsInt64())
        field = value->GetInt64();
    else if (value->IsNumber()) {
        const std::optional<qint64> whole = DoubleToInt64(value->GetDouble());
        if (!whole)
            Broken(key, "64-bit number");
        field = *whole;
    } else
        Broken(key, "number");
}

void ReadTypedDouble(const TJsonValue& json, const char* key, double& field) {
    const TJsonValue* value = Present(json, key);
    if (!value)
        return;
    if (!value->IsNumber())
        Broken(key, "number");
    field = value->GetDouble();
}

const TJsonValue* ReadTypedObject(const TJsonValue& json, const char* key) {
    const TJsonValue* value = Present(json, key);
    if (value && !value->IsObject())
        Broken(key, "JSON object");
    return value;
}

QString AnswerText(const QByteArray& body, const char* key) {
    TJsonDocument json;
    ParseAnswer(body, json);
    const TJsonValue* value = JsonMember(json, key);
    if (!value || !(value->IsString() || value->IsNumber()))
        return QString();
    return JsonValueText(*value);
}

QByteArray JsonTextObject(std::initializer_list<std::pair<const char*, QString>> pairs) {
    TJsonDocument json;
    json.SetObject();
    auto& allocator = json.GetAllocator();
    for (const auto& [key, text] : pairs) {
        QByteArray utf8 = text.toUtf8();
        json.AddMember(TJsonValue(key, allocator),
                       TJsonValue(utf8.constData(), rapidjson::SizeType(utf8.size()), allocator), allocator);
        Oxa::WipeByteArray(utf8);
    }
    return JsonBytes(json);
}

QString ExceptionClassName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope >= 0 ? name.mid(scope + 2) : name;
}

} // namespace VLX
