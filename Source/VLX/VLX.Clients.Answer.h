#pragma once
// Reading the client's sign-in and status answers, where every key has one JSON kind:
// a key present with another kind (null included) makes the answer broken.

#include "VLX.Json.Values.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <initializer_list>
#include <utility>

namespace VLX {

// Missing: false. Raises EVlxError when present and not a boolean.
bool ReadTypedBool(const TJsonValue& json, const char* key);
// Missing: the field stays. A number is taken by its literal.
void ReadTypedText(const TJsonValue& json, const char* key, QString& field);
// Missing: the field stays.
void ReadTypedInt(const TJsonValue& json, const char* key, qint32& field);
void ReadTypedInt64(const TJsonValue& json, const char* key, qint64& field);
void ReadTypedDouble(const TJsonValue& json, const char* key, double& field);
// None when missing; raises when present and not an object.
const TJsonValue* ReadTypedObject(const TJsonValue& json, const char* key);

// The text of a pair outside objects (a string's content, a number's literal); empty
// when missing or of another kind.
QString AnswerText(const QByteArray& body, const char* key);

// A JSON object of text pairs, for request bodies that carry secrets.
QByteArray JsonTextObject(std::initializer_list<std::pair<const char*, QString>> pairs);

// The class name of an exception without its namespace ("EVlxError").
QString ExceptionClassName(const std::exception& error);

} // namespace VLX
