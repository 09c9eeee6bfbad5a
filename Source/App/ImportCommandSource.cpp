#include "ImportCommandSource.h"

#include "Import.KeeDb.h"

namespace ImportCommand {

using namespace Import;

namespace {

// The chosen folder names that name no top-level folder.
QStringList UnknownFolders(const TDirectory& root, const QStringList& names) {
    QStringList unknown;
    for (const QString& name : names) {
        const auto& known = root.SubNames();
        if (std::none_of(known.begin(), known.end(),
                         [&](const TSubName& entry) { return entry.Name == name; }))
            unknown << name;
    }
    return unknown;
}

} // namespace

std::unique_ptr<TCommonLoader> LoadSource(const TOptions& options, const QString& sourcePassword,
                                          QString& error) {
    std::unique_ptr<TCommonLoader> loader;
    if (options.SourceKind == skKdbx)
        loader = std::make_unique<TKdbxLoader>(options.KdbxLibrary, QString(), sourcePassword,
                                               options.SourceFile, options.KeyFile);
    else
        loader = std::make_unique<TXmlLoader>(options.SourceFile);
    QString shown;
    loader->OnError = [&shown](const QString& message) { shown = message; };
    const auto failed = [&](const QString& fallback) {
        error = shown.isEmpty() ? fallback : shown.simplified();
        return nullptr;
    };
    if (!loader->LoadTree() || !loader->EnumEntries())
        return failed(QStringLiteral("cannot read %1").arg(options.SourceFile));
    loader->RootDir()->CreateUniqueSubdirNames();
    // An unknown name would otherwise choose no folder, which means all of them.
    if (const QStringList unknown = UnknownFolders(*loader->RootDir(), options.Folders); !unknown.isEmpty()) {
        error = QStringLiteral("no top-level folder named %1").arg(unknown.join(QStringLiteral(", ")));
        return nullptr;
    }
    loader->AddAllowedDirs(options.Folders);
    if (!loader->Load(nullptr))
        return failed(QStringLiteral("cannot read the records of %1").arg(options.SourceFile));
    loader->AdjustRecords();
    loader->SortRecords();
    loader->OnError = nullptr;
    return loader;
}

} // namespace ImportCommand
