#pragma once
// Parsing a whole answer body into one server object or a list of them.

#include "VLX.Json.h"
#include "VLX.VlxList.h"

namespace VLX {

// The body's one object (a body that does not parse gives an empty object).
// A leading UTF-8 byte-order mark is skipped.
void ParseAnswer(const QByteArray& body, TJsonDocument& json);

// The first object of the answer: the pair named `objectName` when it has the
// kind that name calls for, else the first fitting one of `safeboxes`,
// `safebox`, `records`, `record` (or `defaults`), `stations`, `configs`,
// `password`. A `password` answer gives an object of `passwordClass`, which
// must be vlxAccount or vlxAccountSec. None for an empty array. Raises
// EVlxError "VLX object not found" when nothing fits, and the errors of
// CreateObject.
std::unique_ptr<TVlxObject> CreateObject(const QByteArray& body, const QString& objectName,
                                         TVlxObjectType passwordClass = vlxAccount,
                                         const TTypeNameDecrypter& decrypter = {});

// As CreateObject, but appends every object of the answer to the list, after
// clearing it when asked.
void AddObjects(TVlxList& list, const QByteArray& body, const QString& objectName, bool clearList,
                TVlxObjectType passwordClass = vlxAccount, const TTypeNameDecrypter& decrypter = {});

} // namespace VLX
