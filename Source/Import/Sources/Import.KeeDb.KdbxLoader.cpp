#include "Import.KeeDb.KdbxLoader.h"

#include "Import.KeePassLib.h"
#include "Kdbx.h"
#include "Oxa.Wipe.h"

#include <QFile>
#include <QLibrary>
#include <QStringEncoder>

#include <atomic>
#include <cstring>
#include <utility>

namespace Import {

namespace {

// A zero-terminated view of the text; a null text gives an empty one.
const char16_t* Utf16(const QString& text) {
    return text.isEmpty() ? u"" : reinterpret_cast<const char16_t*>(text.utf16());
}

qsizetype TextLength(const char16_t* text) {
    qsizetype length = 0;
    while (text[length])
        ++length;
    return length;
}

// Takes a text the library returned: copies it out, then wipes and frees the original.
class TLibraryTexts {
public:
    explicit TLibraryTexts(TKdbxFreeTextFunc freeText) : FFreeText(freeText) {}
    ~TLibraryTexts() {
        Release(FXml);
        Release(FError);
    }
    TLibraryTexts(const TLibraryTexts&) = delete;
    TLibraryTexts& operator=(const TLibraryTexts&) = delete;

    char16_t** Xml() { return &FXml; }
    char16_t** Error() { return &FError; }

    // The XML as UTF-8; the library's copy is gone afterwards.
    Oxa::WipedLargeBytes TakeXml() {
        const QStringView xml(FXml, TextLength(FXml));
        QStringEncoder toUtf8(QStringEncoder::Utf8);
        Oxa::WipedLargeBytes utf8(std::size_t(toUtf8.requiredSpace(xml.size())));
        utf8.Resize(std::size_t(toUtf8.appendToBuffer(utf8.Data(), xml) - utf8.Data()));
        Release(FXml);
        return utf8;
    }
    QString ErrorText() const { return FError ? QString::fromUtf16(FError, TextLength(FError)) : QString(); }

private:
    void Release(char16_t*& text) {
        if (!text)
            return;
        Oxa::WipeBytes(text, std::size_t(TextLength(text)) * sizeof(char16_t));
        FFreeText(text);
        text = nullptr;
    }

    TKdbxFreeTextFunc FFreeText;
    char16_t* FXml = nullptr;
    char16_t* FError = nullptr;
};

// Unloads the library when the call is over.
class TLoadedLibrary {
public:
    explicit TLoadedLibrary(const QString& path) : FLibrary(path) {}
    ~TLoadedLibrary() {
        if (FLibrary.isLoaded())
            FLibrary.unload();
    }
    TLoadedLibrary(const TLoadedLibrary&) = delete;
    TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;

    QLibrary& Library() { return FLibrary; }

private:
    QLibrary FLibrary;
};

// The library's words for a wrong master password or key file.
bool WrongKey(const QString& errorText) {
    return errorText.contains(QLatin1String("composite key"), Qt::CaseInsensitive);
}

} // namespace

QString KdbxErrorMessage(QString errorText) {
    // "Kind: message" + line break + details: keep the message.
    const qsizetype colon = errorText.indexOf(u':');
    if (colon >= 0)
        errorText.remove(0, colon + 2);
    const qsizetype lineEnd = errorText.indexOf(u'\r');
    if (lineEnd >= 0)
        errorText.truncate(lineEnd);
    if (WrongKey(errorText))
        errorText = QStringLiteral("Failed to load the file. Master password is invalid.");
    return QStringLiteral("KDBX: ") + errorText;
}

TKdbxLoader::TKdbxLoader(const QString& dllFilename, const QString& keePassExe, const QString& password,
                         const QString& dbFilename, const QString& keyFilename)
    : TXmlLoader(dbFilename), FDllFilename(dllFilename.isEmpty() ? FindKeePassFile(true) : dllFilename),
      FKeePassExe(keePassExe), FPassword(password), FKeyFilename(keyFilename) {}

TKdbxLoader::~TKdbxLoader() {
    Oxa::WipeString(FPassword);
}

void TKdbxLoader::SetPassword(const QString& value) {
    Oxa::WipeString(FPassword);
    FPassword = value;
}

void TKdbxLoader::Cancel() {
    std::atomic_ref<int>(FCancel).store(1);
    // A pass that holds the XML in its own hands drops it when it sees the flag.
    const std::lock_guard lock(FHeldLock);
    FHeldXml = Oxa::WipedLargeBytes();
}

bool TKdbxLoader::Canceled() const {
    return std::atomic_ref<int>(FCancel).load() != 0;
}

void TKdbxLoader::HoldXml(Oxa::WipedLargeBytes xml) {
    const std::lock_guard lock(FHeldLock);
    if (!Canceled())
        FHeldXml = std::move(xml);
}

Oxa::WipedLargeBytes TKdbxLoader::TakeHeldXml() {
    const std::lock_guard lock(FHeldLock);
    return std::move(FHeldXml);
}

bool TKdbxLoader::LoadTree() {
    TakeHeldXml(); // a new groups pass decrypts the database anew
    Oxa::WipedLargeBytes xml;
    if (!ReadDatabase(xml))
        return false;
    {
        // The groups pass changes the text it parses; the entries pass gets the original.
        Oxa::WipedLargeBytes groups(xml.Size());
        std::memcpy(groups.Data(), xml.Data(), xml.Size());
        groups.Resize(xml.Size());
        if (!LoadGroupsFromStream(groups))
            return false;
    }
    HoldXml(std::move(xml));
    return !Canceled();
}

bool TKdbxLoader::Load(QThread*) {
    MarkAllowedDirs();
    Oxa::WipedLargeBytes xml = TakeHeldXml();
    if (Canceled())
        return false;
    if (xml.Size() == 0 && !ReadDatabase(xml))
        return false;
    return LoadEntriesFromStream(xml);
}

bool TKdbxLoader::ReadDatabase(Oxa::WipedLargeBytes& xml) {
    if (Canceled())
        return false;
    if (!QFile::exists(DBFilename())) {
        ShowError(FileNotFoundText(DBFilename()));
        return false;
    }
    TLoadedLibrary loaded(FDllFilename);
    QLibrary& library = loaded.Library();
    if (!library.load()) {
        // The loader's own reason (not found, wrong architecture, missing symbol, ...).
        ShowError(QStringLiteral("Cannot load \"%1\"\r\n%2").arg(FDllFilename, library.errorString()));
        return false;
    }
    // A library without the cancelable call still reads; Cancel then waits for the call to end.
    const auto toXmlCancelable =
        reinterpret_cast<TKdbxToXmlCancelableFunc>(library.resolve("KdbxToXmlCancelable"));
    const auto toXml = reinterpret_cast<TKdbxToXmlExFunc>(library.resolve("KdbxToXmlEx"));
    const auto freeText = reinterpret_cast<TKdbxFreeTextFunc>(library.resolve("KdbxFreeText"));
    if (!(toXmlCancelable || toXml) || !freeText) {
        ShowError(QStringLiteral("Function \"%1\" does not exist")
                      .arg(QLatin1String(toXmlCancelable || toXml ? "KdbxFreeText" : "KdbxToXmlEx")));
        return false;
    }

    TLibraryTexts texts(freeText);
    const char16_t* keyFile = FKeyFilename.isEmpty() ? nullptr : Utf16(FKeyFilename);
    const int result = toXmlCancelable
                           ? toXmlCancelable(Utf16(FKeePassExe), Utf16(DBFilename()), Utf16(FPassword),
                                             keyFile, &FCancel, texts.Xml(), texts.Error())
                           : toXml(Utf16(FKeePassExe), Utf16(DBFilename()), Utf16(FPassword), keyFile,
                                   texts.Xml(), texts.Error());
    if (Canceled())
        return false; // the user asked for it: nothing to report
    if ((result & 0xFF) == 0 || !*texts.Xml()) {
        SetKeyRejected(WrongKey(texts.ErrorText()));
        ShowError(KdbxErrorMessage(texts.ErrorText()));
        return false;
    }
    // Its many small blocks are free again before the XML is converted.
    ReleaseFreedMemory();
    xml = texts.TakeXml();
    return true;
}

} // namespace Import
