#include "Import.Sources.h"

#include "Import.CSV.LastPassFiles.h"
#include "Import.Csv.Files.h"
#include "Import.IVLX.h"
#include "Import.KeeDb.h"
#include "Import.KeePassLib.h"
#include "Import.OnePassword.h"
#include "Oxa.Wipe.h"

namespace Import {

TSourceOpening::~TSourceOpening() {
    Oxa::WipeString(Secret);
}

namespace {

std::vector<TSourceKind> MakeKinds() {
    std::vector<TSourceKind> kinds;

    TSourceKind csv;
    csv.Id = QStringLiteral("csv");
    csv.Page = 0;
    csv.Caption = QStringLiteral("CSV");
    csv.FileFilter = QStringLiteral("CSV files (*.csv)");
    csv.Needs = snFieldMap;
    csv.MakeLoader = [](const TSourceOpening& opening) -> std::unique_ptr<TCommonLoader> {
        std::optional<TCsvParamRec> map;
        if (opening.FieldMap)
            map = *opening.FieldMap;
        return std::make_unique<TCsvLoader>(opening.Filename, std::move(map), opening.SecretAccounts,
                                            opening.ExtraTags);
    };
    kinds.push_back(std::move(csv));

    TSourceKind kdbx;
    kdbx.Id = QStringLiteral("kdbx");
    kdbx.Page = 1;
    kdbx.Caption = QStringLiteral("KDBX");
    kdbx.FileFilter = QStringLiteral("KDBX files (*.kdbx)");
    kdbx.Needs = snMasterPassword | snKeyFile | snReaderLibrary;
    kdbx.ChoosesFolders = true;
    kdbx.MissingLibraryText =
        QStringLiteral("Cannot find libkdbx.so library. Use Settings dialog to set path to it (bottom left");
    kdbx.LibraryOption = QStringLiteral("kdbx-library");
    kdbx.DefaultLibrary = [] { return FindKeePassFile(true); };
    kdbx.MakeLoader = [](const TSourceOpening& opening) -> std::unique_ptr<TCommonLoader> {
        return std::make_unique<TKdbxLoader>(opening.Library, QString(), opening.Secret, opening.Filename,
                                             opening.KeyFile);
    };
    kinds.push_back(std::move(kdbx));

    TSourceKind kdb;
    kdb.Id = QStringLiteral("kdb");
    kdb.Page = 2;
    kdb.Caption = QStringLiteral("KDB");
    kdb.FileFilter = QStringLiteral("KDB files (*.kdb)");
    kdb.Needs = snMasterPassword | snKeyFile | snReaderLibrary;
    kdb.ChoosesFolders = true;
    kdb.MissingLibraryText =
        QStringLiteral("Cannot find libkeepass1.so library. Use Settings dialog to set path to it (bottom left)");
    kdb.LibraryOption = QStringLiteral("keepass1-library");
    kdb.DefaultLibrary = [] { return FindKeePassFile(false); };
    kdb.MakeLoader = [](const TSourceOpening& opening) -> std::unique_ptr<TCommonLoader> {
        return std::make_unique<TKdbLoader>(opening.Library, opening.Secret, opening.Filename, opening.KeyFile);
    };
    kinds.push_back(std::move(kdb));

    TSourceKind xml;
    xml.Id = QStringLiteral("xml");
    xml.Page = 3;
    xml.Caption = QStringLiteral("XML");
    xml.FileFilter = QStringLiteral("XML files (*.xml)");
    xml.ChoosesFolders = true;
    xml.MakeLoader = [](const TSourceOpening& opening) -> std::unique_ptr<TCommonLoader> {
        return std::make_unique<TXmlLoader>(opening.Filename);
    };
    kinds.push_back(std::move(xml));

    TSourceKind lastPass;
    lastPass.Id = QStringLiteral("lastpass");
    lastPass.Page = 4;
    lastPass.Caption = QStringLiteral("LastPass");
    lastPass.FileFilter = QStringLiteral("CSV files (*.csv)");
    lastPass.Needs = snPassPhrase;
    lastPass.ChoosesFolders = true;
    lastPass.MakeLoader = [](const TSourceOpening& opening) -> std::unique_ptr<TCommonLoader> {
        return std::make_unique<TLastPassLoader>(
            opening.Filename, opening.Secret,
            opening.Iterations > 0 ? opening.Iterations : LastPassDefaultIterations);
    };
    kinds.push_back(std::move(lastPass));

    TSourceKind onePassword;
    onePassword.Id = QStringLiteral("1pux");
    onePassword.Page = 5;
    onePassword.Caption = QStringLiteral("1Password");
    onePassword.FileFilter = QStringLiteral("1PUX files (*.1pux)");
    onePassword.ChoosesFolders = true;
    onePassword.MakeLoader = [](const TSourceOpening& opening) -> std::unique_ptr<TCommonLoader> {
        return std::make_unique<T1PUXLoader>(opening.Filename);
    };
    kinds.push_back(std::move(onePassword));

    TSourceKind ivlx;
    ivlx.Id = QStringLiteral("ivlx");
    ivlx.Page = 6;
    ivlx.Caption = QStringLiteral("iVLX");
    ivlx.FileFilter = QStringLiteral("iVLX files (*.ivlx)");
    ivlx.Needs = snArchivePassword;
    ivlx.SecretNeededToImport = true;
    ivlx.ChoosesFolders = true;
    ivlx.MakeLoader = [](const TSourceOpening& opening) -> std::unique_ptr<TCommonLoader> {
        auto loader = std::make_unique<TiVLXLoader>(opening.Filename);
        loader->SetPassword(opening.Secret);
        return loader;
    };
    kinds.push_back(std::move(ivlx));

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

} // namespace Import
