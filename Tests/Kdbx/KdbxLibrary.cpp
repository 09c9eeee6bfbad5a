#include "KdbxLibrary.h"

#include <QString>

#include <dlfcn.h>

namespace {

char16_t* const Stale = reinterpret_cast<char16_t*>(0x1);

const char16_t* Utf16(const std::optional<QString>& text) {
    return text ? reinterpret_cast<const char16_t*>(text->utf16()) : nullptr;
}

std::optional<QString> ToQString(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

} // namespace

TKdbxLibrary::TKdbxLibrary() {
    FHandle = dlopen(KDBX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!FHandle)
        return;
    FToXmlEx = reinterpret_cast<TKdbxToXmlExFunc>(dlsym(FHandle, "KdbxToXmlEx"));
    FToXml = reinterpret_cast<TKdbxToXmlFunc>(dlsym(FHandle, "KdbxToXml"));
    FToXmlCancelable = reinterpret_cast<TKdbxToXmlCancelableFunc>(dlsym(FHandle, "KdbxToXmlCancelable"));
    FFree = reinterpret_cast<TKdbxFreeTextFunc>(dlsym(FHandle, "KdbxFreeText"));
}

TKdbxLibrary::~TKdbxLibrary() {
    if (FHandle)
        dlclose(FHandle);
}

TKdbxResult TKdbxLibrary::Collect(int result, char16_t* xml, char16_t* error) const {
    TKdbxResult r;
    r.FResult = result;
    r.FStaleKept = xml == Stale || error == Stale;
    if (r.FStaleKept)
        return r;
    r.FXmlSet = xml != nullptr;
    r.FErrorSet = error != nullptr;
    if (xml)
        r.FXml = QString::fromUtf16(xml).toStdString();
    if (error)
        r.FError = QString::fromUtf16(error).toStdString();
    FFree(xml);
    FFree(error);
    return r;
}

TKdbxResult TKdbxLibrary::ToXmlEx(const std::string& dbPath, const std::optional<std::string>& password,
                                  const std::optional<std::string>& keyFile) const {
    char16_t* xml = Stale;
    char16_t* error = Stale;
    const auto path = ToQString(dbPath), pw = ToQString(password), key = ToQString(keyFile);
    const int result =
        FToXmlEx(u"/nonexistent/KeePass.exe", Utf16(path), Utf16(pw), Utf16(key), &xml, &error);
    return Collect(result, xml, error);
}

TKdbxResult TKdbxLibrary::ToXml(const std::string& dbPath, const std::string& password) const {
    char16_t* xml = Stale;
    char16_t* error = Stale;
    const auto path = ToQString(dbPath), pw = ToQString(password);
    const int result = FToXml(nullptr, Utf16(path), Utf16(pw), &xml, &error);
    return Collect(result, xml, error);
}

TKdbxResult TKdbxLibrary::ToXmlCancelable(const std::string& dbPath, const std::string& password,
                                          const int* cancel) const {
    char16_t* xml = Stale;
    char16_t* error = Stale;
    const auto path = ToQString(dbPath), pw = ToQString(password);
    const int result = FToXmlCancelable(nullptr, Utf16(path), Utf16(pw), nullptr, cancel, &xml, &error);
    return Collect(result, xml, error);
}
