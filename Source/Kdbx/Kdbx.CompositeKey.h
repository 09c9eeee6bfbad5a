#pragma once
// The composite key: SHA-256 over the hashes of the password and of the key file.

#include "Kdbx.Bytes.h"

namespace Kdbx {

// The 32-byte key of a key file: XML version 1 or 2, 32 raw bytes, 64 hex digits,
// or the SHA-256 of any other file.
TBytes ReadKeyFile(const std::string& path);

// An empty password with a key file adds no password part; without a key file it is
// the empty password.
TBytes MakeCompositeKey(const TChars& passwordUtf8, const std::string& keyFilePath);

} // namespace Kdbx
