#pragma once
// The Windows ANSI code page that files written on the user's kind of system
// most likely use, and decoding bytes of such a code page (through iconv).

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace Oxa {

// Windows code page numbers of the two Unicode forms the decoder takes too.
constexpr int CodePageUtf8 = 65001;
constexpr int CodePageUtf16Le = 1200;
constexpr int CodePageUtf16Be = 1201;

// The ANSI code page of a language ("cs", "ru", ... as in a locale name):
// 1250 for central European, 1251 Cyrillic, 1253 Greek, 1254 Turkish, 1255
// Hebrew, 1256 Arabic, 1257 Baltic, 1258 Vietnamese, else 1252.
int AnsiCodePageOfLanguage(QStringView language);
// The same for the user's locale (LC_ALL, else LC_CTYPE, else LANG).
int AnsiCodePageOfLocale();

struct TDecodeResult {
    QString Text;
    bool Ok = true;
    // When not Ok: offset of the first byte that is not valid in the code page.
    qsizetype ErrorOffset = -1;
};

// Decodes the bytes (no byte order mark is looked for). A byte sequence that
// is not valid in the code page stops the decoding: nothing is replaced.
TDecodeResult DecodeCodePage(const QByteArray& bytes, int codePage);

// "code page 1250", "UTF-8", "UTF-16": how messages name it.
QString CodePageDisplayName(int codePage);

} // namespace Oxa
