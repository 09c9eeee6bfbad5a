#include "Import.Sources.h"

#include "Import.KeeDb.h"
#include "Import.KeePassLib.h"
#include "Oxa.Wipe.h"

namespace Import {

TSourceOpening::~TSourceOpening() {
    Oxa::WipeString(Secret);
}

namespace {

std::vector<TSourceKind> MakeKinds() {
    std::vector<TSourceKind> kinds;

    TSourceKind kdbx;
    kdbx.Id = QStringLiteral("kdbx");
    kdbx.Page = 1;
    kdbx.Caption = QStringLiteral("KDBX");
    kdbx.FileFilter = QStringLiteral("KDBX files (*.kdbx)");
    kdbx.Needs = snMasterPassword | snKeyFile | snReaderLibrary;
    kdbx.ChoosesFolders = true;
    kdbx.MissingLibraryText =
        QStringLiteral("Cannot find libkdbx.so library. Use Settings dialog to set path to it (bottom left");
    kdbx.DefaultLibrary = [] { return FindKeePassFile(true); };
    kdbx.MakeLoader = [](const TSourceOpening& opening) -> std::unique_ptr<TCommonLoader> {
        return std::make_unique<TKdbxLoader>(opening.Library, QString(), opening.Secret, opening.Filename,
                                             opening.KeyFile);
    };
    kinds.push_back(std::move(kdbx));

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
