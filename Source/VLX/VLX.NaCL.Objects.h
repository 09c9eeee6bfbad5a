#pragma once
// The client-encrypted JSON of the server objects and their decryption in place.

#include "VLX.Json.h"
#include "VLX.NaCL.h"

#include <QByteArray>

namespace VLX {

// The error state a client leaves when a record cannot be sealed or opened.
inline constexpr int VlxCryptoErrorCode = 997;
inline constexpr char VlxCryptoErrorKey[] = "CRYPTO_ERR";
inline constexpr char VlxDecryptErrorText[] = "NaCL Decrypt Error";
inline constexpr char VlxEncryptErrorText[] =
    "NaCL Encrypt Error: a field of the record could not be encrypted, so the record was not sent";

// The pairs SaveTo writes for the update and file-content options (never an archive), each
// value replaced by a string holding its envelope for the server's key. Multi-line texts are
// sealed as held (CR LF), an external file's size as its text; a box writes only id, template
// and name. False, with `json` made null, when any value fails to encrypt: a body with an empty
// value in place of a secret must never be sent.
bool SaveEncryptedTo(const TVlxObject& object, TSaltyClientEncryption& cipher, const QByteArray& serverKey,
                     TJsonDocument& json, const TVlxSaveOptions& options = {});

// Opens the object's fields in place: the name, a record's tags, then the text fields of its
// kind in the order of its field table (VLX.Fields). False at the first field that does not
// open, leaving the fields before it in plain text.
bool DecryptObject(TVlxObject& object, TSaltyClientEncryption& cipher, const QByteArray& serverKey);

// What CreateObject needs to read a type name the server sent encrypted.
TTypeNameDecrypter TypeNameDecrypter(TSaltyClientEncryption& cipher, const QByteArray& serverKey);

} // namespace VLX
