#include "VLX.Types.HttpStatusText.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace VLX {

namespace {

struct TStatusText {
    int Code;
    const char* English;
    const char* Czech;
};

// Sorted by code. The texts are the ones users have always seen, misspellings included.
constexpr std::array<TStatusText, 49> StatusTexts{{
    {100, "Continued", "Pokračování"},
    {101, "Switching protocols", "Změna protokolu"},
    {102, "Processing", "Není odpověď"},
    {104, "Reset by peer", "Reset spojení"},
    {200, "OK", "OK"},
    {201, "New object", "Nový objekt"},
    {202, "Accepted", "Nedokončeno"},
    {203, "Other source", "Jiný zdroj"},
    {204, "No contrent", "Žádná data"},
    {205, "Reset content", "Reset dat"},
    {206, "Partial content", "Částečný obsah"},
    {207, "More codes", "Více kódů"},
    {300, "More choises", "Více možností"},
    {301, "Moved", "Přesunuto"},
    {302, "Temporarily moved", "Dočasně přesunuto"},
    {303, "Use other request", "Použijte jiný požadavek"},
    {304, "Not modified", "Nezměněno"},
    {305, "Use proxy", "Použijte proxy"},
    {307, "Temporary redirected", "Dočasně mimo"},
    {400, "Bad request", "Nesprávný požadavek"},
    {401, "Unauthorized", "Neznámé jméno nebo nesprávné heslo"},
    {402, "Payment required", "Požadována platba"},
    {403, "Forbidden", "Odmítnuto"},
    {404, "Not found", "Nenalezeno"},
    {405, "Not allowed", "Nepodporováno"},
    {406, "Not acceptable", "Neakceptováno"},
    {407, "Unauthoriuzed proxy", "Proxy neautorizoval"},
    {408, "Timeout", "Vypršel čas"},
    {409, "Conflict", "Konflikt"},
    {410, "Gone", "Nedostupné"},
    {411, "Length required", "Nedefinovaná délka"},
    {412, "Failed", "Chybné přednastavení"},
    {413, "Too large", "Příliš velký požadavek"},
    {414, "Too large URI", "Příliš dlouhé URI"},
    {415, "Unsupported media type", "Nepodoporované médium"},
    {416, "Not satisfiable", "Nevyhovující rozsah"},
    {417, "Expectation failed", "Selhalo očekávání"},
    {422, "Unprocessable", "Nezpracovatelné"},
    {423, "Locked", "Uzamčeno"},
    {424, "Failed dependency", "Neúspěch"},
    {500, "Internal server error", "Chyba serveru"},
    {501, "Not implemented", "Neimplementováno"},
    {502, "Bad gateway", "Chyba proxy"},
    {503, "Service unavailable", "Nedostupná služba"},
    {504, "Gateway timeout", "Vypršel čas proxy"},
    {505, "Version not supported", "Nepodporovaný protokol"},
    {506, "Variant also varies", "Jiná configurace"},
    {507, "Insufficient storage", "Nedostatek místa"},
    {510, "Not extended", "Chybí rozšíření"},
}};

static_assert(std::is_sorted(StatusTexts.begin(), StatusTexts.end(),
                             [](const TStatusText& a, const TStatusText& b) { return a.Code < b.Code; }));

} // namespace

bool HttpStatusText(int status, TVlxLanguage language, QString& text) {
    const auto found = std::lower_bound(StatusTexts.begin(), StatusTexts.end(), status,
                                        [](const TStatusText& entry, int code) { return entry.Code < code; });
    if (found == StatusTexts.end() || found->Code != status)
        return false;
    const char* name = language == vlxlngCzech ? found->Czech : found->English;
    text = QStringLiteral("%1 %2 ").arg(status).arg(QString::fromUtf8(name));
    return true;
}

} // namespace VLX
