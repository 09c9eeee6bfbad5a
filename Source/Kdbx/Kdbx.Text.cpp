#include "Kdbx.Text.h"

#include "Oxa.LargeBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Kdbx {
namespace {

constexpr char32_t Replacement = 0xFFFD;

void AppendUtf8(TChars& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is invalid.
size_t DecodeUtf8(const unsigned char* s, size_t n, size_t i, char32_t& c) {
    const unsigned char b = s[i];
    size_t length;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

// A text handed out carries the size of its block in front, so that it can be given
// back however it was allocated.
constexpr size_t BlockHeaderBytes = alignof(std::max_align_t);

char16_t* AllocateUnits(size_t units) {
    const size_t bytes = BlockHeaderBytes + (units + 1) * sizeof(char16_t);
    auto* block = static_cast<char*>(Oxa::AllocateLarge(bytes));
    std::memcpy(block, &bytes, sizeof bytes);
    return reinterpret_cast<char16_t*>(block + BlockHeaderBytes);
}

void WipeAndFree(char16_t* data, size_t units) {
    if (!data)
        return;
    Botan::secure_scrub_memory(data, units * sizeof(char16_t));
    char* block = reinterpret_cast<char*>(data) - BlockHeaderBytes;
    size_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    Oxa::FreeLarge(block, bytes);
}

bool AllAscii(const unsigned char* s) {
    uint64_t word;
    std::memcpy(&word, s, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

// Widens the ASCII bytes at the start of s into out, many at a time (XML is mostly
// ASCII); returns how many it took.
size_t WidenAscii(const unsigned char* s, size_t n, char16_t* out) {
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i + 8 <= n && AllAscii(s + i); i += 8)
        for (size_t k = 0; k < 8; ++k)
            out[i + k] = s[i + k];
    while (i < n && s[i] < 0x80) {
        out[i] = s[i];
        ++i;
    }
    return i;
}

} // namespace

TChars Utf16ToUtf8(const char16_t* text) {
    TChars out;
    if (!text)
        return out;
    for (size_t i = 0; text[i]; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = Replacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

TUtf16Builder::TUtf16Builder(size_t expectedUnits)
    : FData(AllocateUnits(expectedUnits)), FCapacity(expectedUnits) {}

TUtf16Builder::~TUtf16Builder() {
    WipeAndFree(FData, FSize);
}

TUtf16Builder::TUtf16Builder(TUtf16Builder&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)) {}

void TUtf16Builder::Reserve(size_t units) {
    if (units <= FCapacity)
        return;
    // Moved by hand, not by realloc, so that the old copy is wiped.
    const size_t capacity = std::max(units, FCapacity * 2);
    char16_t* data = AllocateUnits(capacity);
    if (FSize)
        std::memcpy(data, FData, FSize * sizeof(char16_t));
    WipeAndFree(FData, FSize);
    FData = data;
    FCapacity = capacity;
}

void TUtf16Builder::Append(std::string_view utf8) {
    // A UTF-8 byte never yields more than one UTF-16 unit.
    Reserve(FSize + utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    char16_t* out = FData + FSize;
    for (size_t i = 0; i < n;) {
        const size_t ascii = WidenAscii(s + i, n - i, out);
        i += ascii;
        out += ascii;
        if (i >= n)
            break;
        char32_t c;
        const size_t length = DecodeUtf8(s, n, i, c);
        if (length == 0) {
            *out++ = char16_t(Replacement);
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            *out++ = char16_t(0xD800 + (c >> 10));
            *out++ = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            *out++ = char16_t(c);
        }
    }
    FSize = size_t(out - FData);
}

char16_t* TUtf16Builder::Release() {
    FData[FSize] = 0;
    FSize = FCapacity = 0;
    return std::exchange(FData, nullptr);
}

char16_t* NewUtf16(std::string_view utf8) {
    TUtf16Builder text(utf8.size());
    text.Append(utf8);
    return text.Release();
}

void FreeUtf16(char16_t* text) {
    if (!text)
        return;
    size_t length = 0;
    while (text[length])
        ++length;
    WipeAndFree(text, length);
}

} // namespace Kdbx
