#pragma once
// UTF-16 texts of the C interface to and from UTF-8.

#include "Kdbx.Bytes.h"

#include <string_view>

namespace Kdbx {

// Null gives an empty text; a lone surrogate becomes U+FFFD.
TChars Utf16ToUtf8(const char16_t* text);

// Builds a zero-terminated UTF-16 text from UTF-8 pieces straight in the malloc'ed
// buffer the C interface hands out, so a large text is converted once and never
// copied. Invalid UTF-8 bytes become U+FFFD; a piece must not end inside a sequence.
// Whatever is dropped unreleased is wiped.
class TUtf16Builder {
public:
    explicit TUtf16Builder(size_t expectedUnits);
    ~TUtf16Builder();
    TUtf16Builder(const TUtf16Builder&) = delete;
    TUtf16Builder& operator=(const TUtf16Builder&) = delete;
    TUtf16Builder(TUtf16Builder&& other) noexcept;
    TUtf16Builder& operator=(TUtf16Builder&&) = delete;

    void Append(std::string_view utf8);

    // The text, to be freed with FreeUtf16; the builder is empty afterwards.
    char16_t* Release();

private:
    void Reserve(size_t units);

    char16_t* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0; // without the terminating zero
};

// A malloc'ed, zero-terminated copy; invalid UTF-8 bytes become U+FFFD.
char16_t* NewUtf16(std::string_view utf8);

// Zeroes the text, then frees it.
void FreeUtf16(char16_t* text);

} // namespace Kdbx
