#pragma once
// The Windows ANSI code page that a user of the locale's language would have
// used, and texts converted into it. Files made on Windows (archive passwords,
// exports) carry their texts in that code page.

#include <QByteArray>
#include <QString>

namespace Oxa {

// 1250 for cs, pl, hu, sk, sl, hr, ro; 1251 for ru, uk, bg, sr, mk, be; 1253
// for el; 1254 for tr; 1255 for he; 1256 for ar, fa; 1257 for lt, lv, et;
// 1258 for vi; 1252 for every other language. `language` is an ISO 639 code,
// a locale name ("cs_CZ") works too.
int AnsiCodePageOfLanguage(const QString& language);
// The code page of the language of the default locale (QLocale()).
int AnsiCodePageOfLocale();

// The text in that single-byte code page; *ok is false (and the result empty)
// when a character has no byte there or the code page is unknown.
QByteArray ToAnsiCodePage(const QString& text, int codePage, bool* ok);

} // namespace Oxa
