#pragma once
// Small texts used around the client: the language of a code, the current
// time, the program's build date and version.

#include "VLX.Types.Language.h"

#include <QString>

namespace VLX {

// "en", "cs", "de", "fr" (ignoring case); anything else is English.
TVlxLanguage VlxLanguageOfCode(const QString& code);
// Local time as "yyyy-mm-dd hh:nn:ss".
QString NowText();
// The build date as "yyyy-mm-dd", with " hh:nn:ss" when asked.
QString BuildDateText(bool withTime);
// The program version with one, two or three parts joined by ".".
QString ProgramVersionText(int parts);

} // namespace VLX
