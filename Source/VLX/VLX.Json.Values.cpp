#include "VLX.Json.Values.h"

#include "Oxa.Wipe.h"
#include "VLX.Classes.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace VLX {

namespace {

// A double's shortest literal, as the server wrote it.
QString DoubleText(double value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.Double(value);
    return QString::fromLatin1(buffer.GetString(), qsizetype(buffer.GetSize()));
}

std::optional<qint64> Int64Of(const TJsonValue& value) {
    if (value.IsInt64())
        return value.GetInt64();
    if (value.IsString()) {
        bool ok = false;
        const qint64 number = JsonString(value).toLongLong(&ok, 10);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// Whole seconds of a millisecond count, halves to the even second.
qint64 RoundToSeconds(qint64 milliseconds) {
    qint64 seconds = milliseconds / 1000;
    qint64 rest = milliseconds % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    if (rest > 500 || (rest == 500 && seconds % 2 != 0))
        ++seconds;
    return seconds;
}

} // namespace

std::optional<qint64> DoubleToInt64(double value) {
    // 2^63 is exact as a double; every double below it converts.
    constexpr double Limit = 9223372036854775808.0;
    if (!(value >= -Limit && value < Limit))
        return std::nullopt;
    return qint64(value);
}

void* TWipingAllocator::Malloc(std::size_t size) {
    return size ? std::malloc(size) : nullptr;
}

void* TWipingAllocator::Realloc(void* originalPtr, std::size_t originalSize, std::size_t newSize) {
    if (newSize == 0) {
        Free(originalPtr);
        return nullptr;
    }
    void* moved = std::malloc(newSize);
    if (moved && originalPtr)
        std::memcpy(moved, originalPtr, std::min(originalSize, newSize));
    if (moved)
        Free(originalPtr);
    return moved;
}

void TWipingAllocator::Free(void* ptr) {
    if (!ptr)
        return;
    Oxa::WipeBytes(ptr, malloc_usable_size(ptr));
    std::free(ptr);
}

const TJsonValue* JsonMember(const TJsonValue& json, const char* key) {
    if (!json.IsObject())
        return nullptr;
    const auto length = rapidjson::SizeType(std::strlen(key));
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it)
        if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), key, length) == 0)
            return &it->value;
    return nullptr;
}

const TJsonValue* JsonAttributes(const TJsonValue& json) {
    const TJsonValue* attributes = JsonMember(json, "attributes");
    return attributes && attributes->IsObject() ? attributes : nullptr;
}

QString JsonString(const TJsonValue& value) {
    return QString::fromUtf8(value.GetString(), qsizetype(value.GetStringLength()));
}

QString JsonValueText(const TJsonValue& value) {
    switch (value.GetType()) {
    case rapidjson::kStringType:
        return JsonString(value);
    case rapidjson::kNullType:
        return QStringLiteral("null");
    case rapidjson::kTrueType:
        return QStringLiteral("true");
    case rapidjson::kFalseType:
        return QStringLiteral("false");
    case rapidjson::kNumberType:
        if (value.IsInt64())
            return QString::number(value.GetInt64());
        if (value.IsUint64())
            return QString::number(value.GetUint64());
        return DoubleText(value.GetDouble());
    default:
        return QString();
    }
}

namespace {
thread_local bool ExactNullTexts = false;
} // namespace

TExactNullTexts::TExactNullTexts() : FOuter(ExactNullTexts) {
    ExactNullTexts = true;
}

TExactNullTexts::~TExactNullTexts() {
    ExactNullTexts = FOuter;
}

QString JsonValueStr(const TJsonValue& value) {
    if (ExactNullTexts) {
        if (value.IsNull())
            return QString();
        // "null" has no line break to convert.
        if (value.IsString() && value.GetStringLength() == 4 &&
            std::memcmp(value.GetString(), "null", 4) == 0)
            return QStringLiteral("null");
    }
    return JSToStr(JsonValueText(value));
}

std::optional<QString> JsonText(const TJsonValue& json, const char* key) {
    const TJsonValue* value = JsonMember(json, key);
    if (!value)
        return std::nullopt;
    return JsonValueStr(*value);
}

qint32 JsonValueInt(const TJsonValue& value) {
    if (value.IsInt())
        return value.GetInt();
    if (value.IsString()) {
        bool ok = false;
        const qint32 number = JsonString(value).toInt(&ok, 10);
        return ok ? number : 0;
    }
    return 0;
}

qint32 JsonInt(const TJsonValue& json, const char* key, qint32 missing) {
    const TJsonValue* value = JsonMember(json, key);
    return value ? JsonValueInt(*value) : missing;
}

bool JsonBool(const TJsonValue& json, const char* key, bool missing) {
    const TJsonValue* value = JsonMember(json, key);
    if (!value)
        return missing;
    if (value->IsBool())
        return value->GetBool();
    if (value->IsNumber())
        return value->GetDouble() != 0;
    if (!value->IsString())
        return false;
    const QString text = JsonString(*value);
    if (text.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && number != 0;
}

qint64 JsonNumber64(const TJsonValue& json, const char* key) {
    const TJsonValue* value = JsonMember(json, key);
    return value && value->IsInt64() ? value->GetInt64() : 0;
}

std::optional<qint64> JsonInt64(const TJsonValue& json, const char* key) {
    const TJsonValue* value = JsonMember(json, key);
    return value ? Int64Of(*value) : std::nullopt;
}

std::optional<QDateTime> JsonDateTime(const TJsonValue& json, const char* key) {
    const TJsonValue* value = JsonMember(json, key);
    if (!value)
        return std::nullopt;
    if (value->IsDouble()) {
        const auto milliseconds = DoubleToInt64(std::round(value->GetDouble()));
        return milliseconds ? std::optional(VlxMillisecondsToDateTime(*milliseconds)) : std::nullopt;
    }
    if (const auto milliseconds = Int64Of(*value))
        return VlxMillisecondsToDateTime(*milliseconds);
    return std::nullopt;
}

std::optional<qint64> JsonRoundedSeconds(const TJsonValue& json, const char* key) {
    const TJsonValue* value = JsonMember(json, key);
    if (!value)
        return std::nullopt;
    if (value->IsDouble())
        return DoubleToInt64(std::nearbyint(value->GetDouble() / 1000.0));
    if (const auto milliseconds = Int64Of(*value))
        return RoundToSeconds(*milliseconds);
    return std::nullopt;
}

QString TTagNames::Text(const TJsonValue& tag) {
    if (!tag.IsString())
        return JSToStr(JsonValueText(tag));
    const QByteArray bytes = QByteArray::fromRawData(tag.GetString(), qsizetype(tag.GetStringLength()));
    auto known = FTexts.constFind(bytes);
    if (known == FTexts.constEnd())
        known = FTexts.insert(QByteArray(bytes.constData(), bytes.size()), JSToStr(JsonString(tag)));
    return *known;
}

} // namespace VLX
