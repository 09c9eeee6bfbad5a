#pragma once
// The text fields of each record kind, one table per kind: the field's JSON key
// and where it travels, whether it is secret, and the member that holds it.
// Copying, wiping, the diagnostic list, sealing and opening for the server's
// encryption, and masking for display all walk these tables, so whether a field
// is secret is said here and nowhere else.

#include "VLX.Classes.h"
#include "VLX.Json.Values.h"

#include <span>

namespace VLX {

struct TVlxField {
    // Where the field's pair travels in the plain JSON: at the top level, inside
    // `attributes`, both (the secret note), or not at all for that kind.
    enum TWhere : quint8 { wNone = 0, wTop = 1, wAttributes = 2, wBoth = wTop | wAttributes };

    const char* Key; // its JSON key, also its name in the diagnostic list
    TWhere Where;
    bool Secret;
    QString TVlxRecord::*Member; // only valid on objects of the table's kind

    bool TravelsAt(TWhere where) const { return (Where & where) != 0; }
};

// The text fields of a record kind, in the order they are opened after an
// encrypted answer. Boxes, stations and configurations have none.
std::span<const TVlxField> VlxFields(TVlxObjectType type);

// The field behind a pair of the object's plain JSON: the `occurrence`-th
// (0-based) top-level pair of that key, or the pair of that key inside
// `attributes`. None for pairs that are no text field (id, template, name, tags,
// launcher, content).
const TVlxField* VlxFieldOfPair(TVlxObjectType type, const char* key, bool inAttributes, int occurrence = 0);

// Replaces every non-empty secret value in the plain JSON of an object of that
// kind (as SaveTo writes it) by `mask`, at the top level and inside `attributes`.
// An empty secret stays empty, so one can still see that it is not set. The
// JSON refers to `mask` without copying it.
void MaskSecretFields(TJsonValue& json, TVlxObjectType type, const char* mask = "***");

} // namespace VLX
