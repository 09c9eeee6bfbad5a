#pragma once
// The plain JSON of the server objects: reading an object from an answer's
// JSON object, making the object of a type name, and writing an object into a
// request body. Pair order and the doubled `site` of accounts are part of the
// server's format.

#include "VLX.Classes.h"
#include "VLX.Json.Values.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct zip;

namespace VLX {

// Turns a type name that the server sent encrypted back into plain text; an
// empty result means it could not. Given only while the server encrypts.
using TTypeNameDecrypter = std::function<QString(const QString& typeName)>;

// A new, empty object of the class of that type.
std::unique_ptr<TVlxObject> NewVlxObject(TVlxObjectType type);

// Fills the object's fields from the keys present in `json`; missing keys
// leave the fields as they are. A broken `tags` or `fileSizeApprox` raises.
// `tagNames`, when given, shares tag texts with the other objects read with it.
void LoadFromJson(TVlxObject& object, const TJsonValue& json, TTagNames* tagNames = nullptr);

// Makes the object named by `template` (or, when that is missing or empty,
// `type`) and fills it. An unknown name is first given to the decrypter when
// there is one; the object is then marked NeedsToBeDecrypted. Raises
// EVlxError for a missing, empty or unknown type name.
std::unique_ptr<TVlxObject> CreateObject(const TJsonValue& json, const TTypeNameDecrypter& decrypter = {},
                                         TTagNames* tagNames = nullptr);

struct TVlxSaveOptions {
    // Adds the id and leaves the passwords out.
    bool Update = false;
    // Adds a file's content in Base64.
    bool FileContent = false;
    // Export archive: file contents become entries of it instead.
    zip* Archive = nullptr;
};

// Writes the object's pairs into `json` (made an object). False when the
// object has no form for the options (an external file with an archive).
// Raises EVlxError when an archive entry cannot be added.
bool SaveTo(const TVlxObject& object, TJsonDocument& json, const TVlxSaveOptions& options = {});

// The compact text of a JSON value, as UTF-8 bytes.
QByteArray JsonBytes(const TJsonValue& json);
// The object's JSON as a request body; empty when SaveTo writes nothing.
QByteArray JSONBytes(const TVlxObject& object, const TVlxSaveOptions& options = {});
QString JSONStr(const TVlxObject& object);
std::unique_ptr<TJsonDocument> JSONObj(const TVlxObject& object);
// Characters of the update form (id included, passwords left out).
qsizetype JSONSize(const TVlxObject& object);

} // namespace VLX
