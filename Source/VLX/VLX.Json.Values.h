#pragma once
// The server's JSON values read by the rules that every object and result
// record shares: texts through JSToStr, decimal 32-bit integers, lenient
// booleans and times as milliseconds since 1970-01-01 UTC.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include <cstddef>
#include <optional>

namespace VLX {

// Answers and request bodies carry passwords: every block the JSON reader and
// writer release is overwritten first.
class TWipingAllocator {
public:
    static const bool kNeedFree = true;
    void* Malloc(std::size_t size);
    void* Realloc(void* originalPtr, std::size_t originalSize, std::size_t newSize);
    static void Free(void* ptr);
};

using TJsonAllocator = rapidjson::MemoryPoolAllocator<TWipingAllocator>;
using TJsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, TJsonAllocator>;
using TJsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, TJsonAllocator, TWipingAllocator>;
using TJsonBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, TWipingAllocator>;

// The first pair of that exact key (a key may occur twice), or none. `json`
// that is not an object has no pairs.
const TJsonValue* JsonMember(const TJsonValue& json, const char* key);
// `attributes` when it is a JSON object, else none.
const TJsonValue* JsonAttributes(const TJsonValue& json);

// A string's content, "null" for null, the literal of a number or a boolean;
// empty for arrays and objects.
QString JsonValueText(const TJsonValue& value);
QString JsonString(const TJsonValue& value);

// A text field: the value's text through JSToStr; none when the key is missing.
// Under a TExactNullTexts scope only a JSON null is empty.
std::optional<QString> JsonText(const TJsonValue& json, const char* key);
// The same rule for a value at hand.
QString JsonValueStr(const TJsonValue& value);

// While one lives on the calling thread, texts read by JsonText keep the
// string "null" and only a JSON null reads as empty. Answers follow the
// server's rule (both empty); export files carry user texts in which "null"
// is a real value (a password, say).
class TExactNullTexts {
public:
    TExactNullTexts();
    ~TExactNullTexts();
    TExactNullTexts(const TExactNullTexts&) = delete;
    TExactNullTexts& operator=(const TExactNullTexts&) = delete;

private:
    bool FOuter;
};
// The text as a decimal 32-bit number; 0 when it is not one, `missing` when
// the key is missing.
qint32 JsonInt(const TJsonValue& json, const char* key, qint32 missing);
qint32 JsonValueInt(const TJsonValue& value);
// "true"/"false" in any case or a number (0 is false); anything else is false.
bool JsonBool(const TJsonValue& json, const char* key, bool missing);
// The value only when it is a JSON integer, else 0.
qint64 JsonNumber64(const TJsonValue& json, const char* key);
// A decimal 64-bit number in text or number form; none when the key is missing
// or the text is not a number.
std::optional<qint64> JsonInt64(const TJsonValue& json, const char* key);
// The double rounded to a whole number when it fits into 64 bits; none for a
// value out of that range, infinity or NaN (converting those is undefined).
std::optional<qint64> DoubleToInt64(double value);
// Milliseconds since 1970-01-01 UTC as a UTC date-time; none when missing or
// not a number.
std::optional<QDateTime> JsonDateTime(const TJsonValue& json, const char* key);
// Milliseconds to whole seconds, halves to the even second; none when missing
// or not a number.
std::optional<qint64> JsonRoundedSeconds(const TJsonValue& json, const char* key);

// Tag names recur across the records of one answer: each distinct name is
// converted once, and every record that carries it shares that text.
class TTagNames {
public:
    // The tag's text through JSToStr.
    QString Text(const TJsonValue& tag);

private:
    QHash<QByteArray, QString> FTexts;
};

} // namespace VLX
