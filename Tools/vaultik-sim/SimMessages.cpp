/*
 * Builds the error bodies and the per-language message tables. ErrorBody writes a refusal as one
 * ERROR entry whose message is "m:" plus the key, followed by a bracketed comma list when there
 * are parameters. MessageTable maps every key of kTexts to its text in one of four languages,
 * chosen by an exact code. The texts carry {0} marks where a parameter belongs.
 */
#include "SimMessages.h"

namespace vsim {

namespace {

// A text parameter travels in double quotes (inner quotes doubled) with its
// backslashes and commas escaped, so the client splits the list correctly.
std::string QuoteParam(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == ',')
            out += "\\,";
        else if (c == '"')
            out += "\"\"";
        else
            out += c;
    }
    return out + "\"";
}

bool IsNumber(const std::string& text) {
    // A parameter made only of digits and minus signs, such as "-12", goes out bare. An empty one
    // fails the test and is quoted as "".
    return !text.empty() && text.find_first_not_of("-0123456789") == std::string::npos;
}

// One row per message key with its text in English, Czech, German and French; MessageTable picks a
// column through a member pointer.
struct Texts {
    const char* Key;
    const char* En;
    const char* Cs;
    const char* De;
    const char* Fr;
};

const Texts kTexts[] = {
    {keys::LoginFailed, "Login failed: unknown user name or bad password",
     "Přihlášení selhalo: neznámé jméno nebo chybné heslo",
     "Anmeldung fehlgeschlagen: unbekannter Benutzer oder falsches Passwort",
     "Échec de la connexion : utilisateur inconnu ou mot de passe incorrect"},
    {keys::SecondFactorInvalid, "Invalid security code", "Neplatný bezpečnostní kód",
     "Ungültiger Sicherheitscode", "Code de sécurité non valide"},
    {keys::AccessCodeMissing, "Access code is missing", "Chybí přístupový kód", "Zugangscode fehlt",
     "Le code d'accès est manquant"},
    {keys::AccessCodeInvalid, "Invalid access code", "Neplatný přístupový kód", "Ungültiger Zugangscode",
     "Code d'accès non valide"},
    {keys::AccessCodeBanned, "Access code is blocked after too many failed attempts",
     "Přístupový kód je zablokován po příliš mnoha neúspěšných pokusech",
     "Zugangscode nach zu vielen Fehlversuchen gesperrt", "Code d'accès bloqué après trop de tentatives"},
    {keys::AccountDuplicate, "Record {0} already exists in this Safe Box",
     "Záznam {0} již v tomto trezoru existuje", "Eintrag {0} existiert in diesem Safe bereits",
     "L'enregistrement {0} existe déjà dans ce coffre"},
    {keys::SafeBoxDuplicate, "Safe Box {0} already exists", "Trezor {0} již existuje",
     "Safe {0} existiert bereits", "Le coffre {0} existe déjà"},
    {keys::SafeBoxNameExists, "A Safe Box or Safe Box Group named {0} already exists here",
     "Trezor nebo skupina trezorů {0} zde již existuje",
     "Ein Safe oder eine Safe-Gruppe {0} existiert hier bereits",
     "Un coffre ou groupe de coffres {0} existe déjà ici"},
    {keys::SafeBoxNotEmpty, "Safe Box {0} is not empty", "Trezor {0} není prázdný", "Safe {0} ist nicht leer",
     "Le coffre {0} n'est pas vide"},
    {keys::NotFound, "Object {0} not found", "Objekt {0} nenalezen", "Objekt {0} nicht gefunden",
     "Objet {0} introuvable"},
    {keys::AccessDenied, "You do not have permission for this operation", "K této operaci nemáte oprávnění",
     "Sie haben keine Berechtigung für diesen Vorgang",
     "Vous n'avez pas l'autorisation pour cette opération"},
    {keys::Invalid, "Invalid content: {0}", "Neplatný obsah: {0}", "Ungültiger Inhalt: {0}",
     "Contenu non valide : {0}"},
    {keys::TagNotExists, "Tag {0} does not exist in the tag repository",
     "Štítek {0} v úložišti štítků neexistuje", "Tag {0} existiert nicht im Tag-Verzeichnis",
     "L'étiquette {0} n'existe pas dans le référentiel"},
    {keys::TagCreateForbidden, "You may not create the tag {0}", "Štítek {0} nemůžete vytvořit",
     "Sie dürfen den Tag {0} nicht anlegen", "Vous ne pouvez pas créer l'étiquette {0}"},
    {keys::StringTooLong, "The text of {0} is too long", "Text {0} je příliš dlouhý",
     "Der Text von {0} ist zu lang", "Le texte de {0} est trop long"},
    {keys::DecryptFailed, "An encrypted value could not be decrypted",
     "Zašifrovanou hodnotu nelze dešifrovat", "Ein verschlüsselter Wert konnte nicht entschlüsselt werden",
     "Une valeur chiffrée n'a pas pu être déchiffrée"},
    {keys::FileTooLarge, "The file is larger than the limit of {0} bytes",
     "Soubor je větší než limit {0} bajtů", "Die Datei ist größer als die Grenze von {0} Bytes",
     "Le fichier dépasse la limite de {0} octets"},
};

} // namespace

std::string ErrorBody(const Refusal& refusal) {
    // Trace: key K with the parameters "42" and "a,b" gives m:K[42,"a\,b"]. With no parameters the
    // message is just m:K, without brackets.
    std::string message = "m:" + refusal.Key;
    if (!refusal.Params.empty()) {
        message += "[";
        for (std::size_t i = 0; i < refusal.Params.size(); ++i) {
            if (i > 0)
                message += ",";
            message += IsNumber(refusal.Params[i]) ? refusal.Params[i] : QuoteParam(refusal.Params[i]);
        }
        message += "]";
    }
    // recordId is JSON null unless the refusal names a positive record id.
    nlohmann::json entry = {{"severity", "ERROR"},
                            {"message", message},
                            {"translationKey", ""},
                            {"recordId", refusal.RecordId > 0 ? nlohmann::json(refusal.RecordId) : nullptr}};
    // The body is always {"msg": [entry]}, an array holding exactly one entry.
    return nlohmann::json{{"msg", nlohmann::json::array({entry})}}.dump();
}

std::optional<nlohmann::json> MessageTable(const std::string& language) {
    // The member pointer lets one loop fill the table for whichever language was chosen. Codes
    // match exactly, so "EN" or "en-US" yields none rather than a fallback table.
    const char* Texts::*column = nullptr;
    if (language == "en")
        column = &Texts::En;
    else if (language == "cs")
        column = &Texts::Cs;
    else if (language == "de")
        column = &Texts::De;
    else if (language == "fr")
        column = &Texts::Fr;
    else
        return std::nullopt;
    nlohmann::json table = nlohmann::json::object();
    for (const Texts& texts : kTexts)
        table[texts.Key] = texts.*column;
    return table;
}

} // namespace vsim
