#include "Import.Sources.h"

#include "Import.CSV.LastPassFiles.h"
#include "Import.Csv.Files.h"
#include "Import.IVLX.h"
#include "Import.KeeDb.h"
#include "Import.KeePassLib.h"
#include "Import.OnePassword.h"
#include "Oxa.Wipe.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Import {

TSourceOpening::~TSourceOpening() {
    Oxa::WipeString(Secret);
}

namespace {

// Each loader made for one file; it reads nothing yet.
template <class TLoader, class... TArgs> std::unique_ptr<TCommonLoader> Make(TArgs&&... args) {
    return std::make_unique<TLoader>(std::forward<TArgs>(args)...);
}

// A database announces its kind in its first bytes; a text file or another
// format is refused before its master password is asked for.
std::function<QString(const QString&)> Signature(QByteArray signature, QString kind) {
    return [signature = std::move(signature), kind = std::move(kind)](const QString& filename) {
        QFile file(filename);
        if (file.open(QIODevice::ReadOnly) && file.read(signature.size()) == signature)
            return QString();
        return QStringLiteral("File \"%1\" is not a valid %2 file.").arg(filename, kind);
    };
}

std::vector<TSourceKind> MakeKinds() {
    std::vector<TSourceKind> kinds;
    kinds.push_back({.Id = QStringLiteral("csv"),
                     .Page = 0,
                     .Caption = QStringLiteral("CSV"),
                     .FileFilter = QStringLiteral("CSV files (*.csv)"),
                     .Needs = snFieldMap,
                     .MakeLoader = [](const TSourceOpening& opening) {
                         std::optional<TCsvParamRec> map;
                         if (opening.FieldMap)
                             map = *opening.FieldMap;
                         return Make<TCsvLoader>(opening.Filename, std::move(map), opening.SecretAccounts,
                                                 opening.ExtraTags);
                     }});
    kinds.push_back(
        {.Id = QStringLiteral("kdbx"),
         .Page = 1,
         .Caption = QStringLiteral("KDBX"),
         .FileFilter = QStringLiteral("KDBX files (*.kdbx)"),
         .Needs = snMasterPassword | snKeyFile | snReaderLibrary,
         .ChoosesFolders = true,
         .MissingLibraryText = QStringLiteral("Cannot find libkdbx.so library. Use Settings dialog to "
                                              "set path to it (bottom left"),
         .LibraryOption = QStringLiteral("kdbx-library"),
         .DefaultLibrary = [] { return FindKeePassFile(true); },
         .CheckFile =
             Signature(QByteArrayLiteral("\x03\xD9\xA2\x9A\x67\xFB\x4B\xB5"), QStringLiteral("KDBX")),
         .MakeLoader =
             [](const TSourceOpening& opening) {
                 return Make<TKdbxLoader>(opening.Library, QString(), opening.Secret, opening.Filename,
                                          opening.KeyFile);
             }});
    kinds.push_back(
        {.Id = QStringLiteral("kdb"),
         .Page = 2,
         .Caption = QStringLiteral("KDB"),
         .FileFilter = QStringLiteral("KDB files (*.kdb)"),
         .Needs = snMasterPassword | snKeyFile | snReaderLibrary,
         .ChoosesFolders = true,
         .MissingLibraryText = QStringLiteral("Cannot find libkeepass1.so library. Use Settings dialog "
                                              "to set path to it (bottom left)"),
         .LibraryOption = QStringLiteral("keepass1-library"),
         .DefaultLibrary = [] { return FindKeePassFile(false); },
         .CheckFile = Signature(QByteArrayLiteral("\x03\xD9\xA2\x9A\x65\xFB\x4B\xB5"), QStringLiteral("KDB")),
         .MakeLoader =
             [](const TSourceOpening& opening) {
                 return Make<TKdbLoader>(opening.Library, opening.Secret, opening.Filename, opening.KeyFile);
             }});
    kinds.push_back(
        {.Id = QStringLiteral("xml"),
         .Page = 3,
         .Caption = QStringLiteral("XML"),
         .FileFilter = QStringLiteral("XML files (*.xml)"),
         .ChoosesFolders = true,
         .MakeLoader = [](const TSourceOpening& opening) { return Make<TXmlLoader>(opening.Filename); }});
    kinds.push_back({.Id = QStringLiteral("lastpass"),
                     .Page = 4,
                     .Caption = QStringLiteral("LastPass"),
                     .FileFilter = QStringLiteral("CSV files (*.csv)"),
                     .Needs = snPassPhrase,
                     .ChoosesFolders = true,
                     .MakeLoader = [](const TSourceOpening& opening) {
                         return Make<TLastPassLoader>(opening.Filename, opening.Secret,
                                                      opening.Iterations > 0 ? opening.Iterations
                                                                             : LastPassDefaultIterations);
                     }});
    kinds.push_back(
        {.Id = QStringLiteral("1pux"),
         .Page = 5,
         .Caption = QStringLiteral("1Password"),
         .FileFilter = QStringLiteral("1PUX files (*.1pux)"),
         .ChoosesFolders = true,
         .MakeLoader = [](const TSourceOpening& opening) { return Make<T1PUXLoader>(opening.Filename); }});
    kinds.push_back({.Id = QStringLiteral("ivlx"),
                     .Page = 6,
                     .Caption = QStringLiteral("iVLX"),
                     .FileFilter = QStringLiteral("iVLX files (*.ivlx)"),
                     .Needs = snArchivePassword,
                     .ChoosesFolders = true,
                     .SecretNeededToImport = true,
                     .MakeLoader = [](const TSourceOpening& opening) {
                         auto loader = std::make_unique<TiVLXLoader>(opening.Filename);
                         loader->SetPassword(opening.Secret);
                         return std::unique_ptr<TCommonLoader>(std::move(loader));
                     }});
    return kinds;
}

} // namespace

const std::vector<TSourceKind>& SourceKinds() {
    static const std::vector<TSourceKind> kinds = MakeKinds();
    return kinds;
}

const TSourceKind* FindSourceKind(const QString& id) {
    for (const TSourceKind& kind : SourceKinds())
        if (kind.Id.compare(id, Qt::CaseInsensitive) == 0)
            return &kind;
    return nullptr;
}

const TSourceKind* SourceKindOfPage(int page) {
    for (const TSourceKind& kind : SourceKinds())
        if (kind.Page == page)
            return &kind;
    return nullptr;
}

const TSourceKind* SourceKindOfFile(const QString& filename) {
    const QString suffix = QFileInfo(filename).suffix();
    if (suffix.isEmpty())
        return nullptr;
    const QString pattern = QStringLiteral("*.") + suffix;
    static const QRegularExpression Patterns(QStringLiteral("\\*\\.[^ )]+"));
    for (const TSourceKind& kind : SourceKinds())
        for (const QRegularExpressionMatch& match : Patterns.globalMatch(kind.FileFilter))
            if (match.captured().compare(pattern, Qt::CaseInsensitive) == 0)
                return &kind;
    return nullptr;
}

} // namespace Import
