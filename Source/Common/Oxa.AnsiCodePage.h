#pragma once
// The Windows ANSI code page that goes with a locale's language, and conversions to
// and from it. Older Windows programs wrote texts and keys in that code page; the
// readers of their files need to know which one.

#include <QByteArray>
#include <QString>

namespace Oxa {

// Windows code page numbers of the Unicode forms the decoder takes too.
constexpr int CodePageUtf8 = 65001;
constexpr int CodePageUtf16Le = 1200;
constexpr int CodePageUtf16Be = 1201;

// 1250 for cs, pl, hu, sk, sl, hr, ro; 1251 for ru, uk, bg, sr, mk, be; 1253 el;
// 1254 tr; 1255 he; 1256 ar, fa; 1257 lt, lv, et; 1258 vi; 1252 for every other
// language. The name may be "cs", "cs_CZ", "cs-CZ" or "cs_CZ.UTF-8".
int AnsiCodePageOfLocale(const QString& localeName);
// The code page of the user's locale: the program's default locale when it set one,
// else the C library's order for character types (LC_ALL, LC_CTYPE, LANG).
int SystemAnsiCodePage();

// The text as bytes of the code page; false when a character has no byte there or
// the code page is unknown. bytes holds the result only on success.
bool EncodeToCodePage(const QString& text, int codePage, QByteArray& bytes);
// The bytes read in the code page; bytes it leaves undefined become U+FFFD. An
// unknown code page gives a null text.
QString DecodeFromCodePage(const QByteArray& bytes, int codePage);

struct TDecodeResult {
    QString Text;
    bool Ok = true;
    // When not Ok: offset of the first byte that is not valid in the code page.
    qsizetype ErrorOffset = -1;
};

// Decodes the bytes strictly (no byte order mark is looked for): a byte sequence
// that is not valid in the code page stops the decoding, nothing is replaced.
TDecodeResult DecodeCodePage(const QByteArray& bytes, int codePage);

// "code page 1250", "UTF-8", "UTF-16": how messages name it.
QString CodePageDisplayName(int codePage);

} // namespace Oxa
