#pragma once
// UTF-16 texts of the C interface to and from UTF-8.

#include "Kdbx.Bytes.h"

#include <string_view>

namespace Kdbx {

// Null gives an empty text; a lone surrogate becomes U+FFFD.
TChars Utf16ToUtf8(const char16_t* text);

// A malloc'ed, zero-terminated copy; invalid UTF-8 bytes become U+FFFD.
char16_t* NewUtf16(std::string_view utf8);

// Zeroes the text, then frees it.
void FreeUtf16(char16_t* text);

} // namespace Kdbx
