// The exported C functions: argument checks, and every failure turned into an error text.

#include "Kdbx.h"

#include "Kdbx.Database.h"
#include "Kdbx.Text.h"

#include <botan/exceptn.h>

#include <new>

using namespace Kdbx;

namespace {

// "Kind: message" and a line break, the form the loader cuts its message from.
char16_t* NewErrorText(const std::string& kind, const std::string& message) {
    return NewUtf16(kind + ": " + message + "\r\n");
}

int Convert(const char16_t* dbPath, const char16_t* password, const char16_t* keyFilePath, const int* cancel,
            char16_t** xml, char16_t** error) {
    try {
        const TChars path = Utf16ToUtf8(dbPath);
        if (path.empty()) {
            *error = NewErrorText("InvalidArgument", "No database file was given.");
            return 0;
        }
        const TChars keyFile = Utf16ToUtf8(keyFilePath);
        const TChars secret = Utf16ToUtf8(password);
        *xml = ReadDatabaseXml(std::string(path.begin(), path.end()), secret,
                               std::string(keyFile.begin(), keyFile.end()), TCancelFlag(cancel))
                   .Release();
        return 1;
    } catch (const TKdbxError& e) {
        *error = NewErrorText(e.Kind(), e.what());
    } catch (const std::bad_alloc&) {
        *error = NewErrorText("OutOfMemory", "There is not enough memory to open the database.");
    } catch (const Botan::Exception& e) {
        *error = NewErrorText("CryptoError", e.what());
    } catch (const std::exception& e) {
        *error = NewErrorText("InternalError", e.what());
    } catch (...) {
        *error = NewErrorText("InternalError", "Unknown failure.");
    }
    return 0;
}

} // namespace

extern "C" int KdbxToXml(const char16_t* keepassPath, const char16_t* dbPath, const char16_t* password,
                         char16_t** xml, char16_t** error) {
    return KdbxToXmlEx(keepassPath, dbPath, password, nullptr, xml, error);
}

extern "C" int KdbxToXmlEx(const char16_t* keepassPath, const char16_t* dbPath, const char16_t* password,
                           const char16_t* keyFilePath, char16_t** xml, char16_t** error) {
    return KdbxToXmlCancelable(keepassPath, dbPath, password, keyFilePath, nullptr, xml, error);
}

extern "C" int KdbxToXmlCancelable(const char16_t* /*keepassPath*/, const char16_t* dbPath,
                                   const char16_t* password, const char16_t* keyFilePath, const int* cancel,
                                   char16_t** xml, char16_t** error) {
    if (xml)
        *xml = nullptr;
    if (error)
        *error = nullptr;
    if (!xml || !error)
        return 0;
    try {
        return Convert(dbPath, password, keyFilePath, cancel, xml, error);
    } catch (...) {
        // Only the error text itself could not be made: report the failure without it.
        return 0;
    }
}

extern "C" void KdbxFreeText(char16_t* text) {
    FreeUtf16(text);
}
