#pragma once
// The languages the server offers its message tables in.

namespace VLX {

enum TVlxLanguage { vlxlngEnglish, vlxlngCzech, vlxlngGermany, vlxlngFrance };

} // namespace VLX
