#include "Import.KeePassLib.h"

#include "Import.InstallLayout.h"

#include <QFileInfo>
#include <QLibrary>

#include <memory>

namespace Import {

namespace {

// The binding lasts until the program ends (or another path is bound).
struct TBinding {
    std::unique_ptr<QLibrary> Library;
    QString Path;
    TKeePassLib Functions;
};

TBinding& Binding() {
    static TBinding binding;
    return binding;
}

// Every entry point of the KeePass 1 library interface; a library lacking one is
// not the KDB reader.
const char* const EntryPoints[] = {
    "GetKeePassVersionString",
    "InitManager",
    "DeleteManager",
    "SetMasterKey",
    "GetNumberOfEntries",
    "GetNumberOfGroups",
    "GetNumberOfItemsInGroup",
    "GetNumberOfItemsInGroupN",
    "NewDatabase",
    "OpenDatabase",
    "SaveDatabase",
    "GetEntry",
    "GetLastEditedEntry",
    "UnlockEntryPassword",
    "PE_GetGroupID",
    "PE_GetURL",
    "PE_GetTitle",
    "PE_GetUserName",
    "PE_GetPasswordPtr",
    "PE_GetNotes",
    "GetGroup",
    "GetGroupById",
    "PG_GetName",
    "GetGroupIdByIndex",
    "GetGroupTree",
    "PE_GetBinaryDesc",
    "PE_GetBinaryData",
    "PE_GetBinaryDataLength",
};

template <typename F> void Resolve(QLibrary& library, F& function, const char* name) {
    function = reinterpret_cast<F>(library.resolve(name));
}

void Unbind(TBinding& binding) {
    binding.Functions = TKeePassLib();
    binding.Path.clear();
    if (binding.Library && binding.Library->isLoaded())
        binding.Library->unload();
    binding.Library.reset();
}

} // namespace

QString FindKeePassFile(bool forProgram) {
    const QString wanted = forProgram ? QStringLiteral("libkdbx.so") : QStringLiteral("libkeepass1.so");
    for (const QString& folder : InstalledFolders(ipReaderLibraries)) {
        const QString path = folder + u'/' + wanted;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

bool BindKeePassLib(const QString& path, QString& message) {
    TBinding& binding = Binding();
    if (binding.Library && binding.Path == path)
        return true;
    Unbind(binding);

    auto library = std::make_unique<QLibrary>(path);
    if (path.isEmpty() || !library->load()) {
        // The loader's own reason (not found, wrong architecture, missing symbol, ...).
        message = QStringLiteral("Cannot load %1").arg(path) +
                  (path.isEmpty() ? QString() : QStringLiteral("\r\n") + library->errorString());
        return false;
    }
    for (const char* name : EntryPoints) {
        if (!library->resolve(name)) {
            library->unload();
            message = QStringLiteral("File \"%1\" is not valid libkeepass1.so").arg(path);
            return false;
        }
    }
    TKeePassLib& f = binding.Functions;
    Resolve(*library, f.InitManager, "InitManager");
    Resolve(*library, f.DeleteManager, "DeleteManager");
    Resolve(*library, f.SetMasterKey, "SetMasterKey");
    Resolve(*library, f.OpenDatabase, "OpenDatabase");
    Resolve(*library, f.GetNumberOfEntries, "GetNumberOfEntries");
    Resolve(*library, f.GetNumberOfGroups, "GetNumberOfGroups");
    Resolve(*library, f.GetEntry, "GetEntry");
    Resolve(*library, f.UnlockEntryPassword, "UnlockEntryPassword");
    Resolve(*library, f.PE_GetGroupID, "PE_GetGroupID");
    Resolve(*library, f.PE_GetURL, "PE_GetURL");
    Resolve(*library, f.PE_GetTitle, "PE_GetTitle");
    Resolve(*library, f.PE_GetUserName, "PE_GetUserName");
    Resolve(*library, f.PE_GetPasswordPtr, "PE_GetPasswordPtr");
    Resolve(*library, f.PE_GetNotes, "PE_GetNotes");
    Resolve(*library, f.GetGroupById, "GetGroupById");
    Resolve(*library, f.PG_GetName, "PG_GetName");
    Resolve(*library, f.GetGroupIdByIndex, "GetGroupIdByIndex");
    Resolve(*library, f.GetGroupTree, "GetGroupTree");
    Resolve(*library, f.PE_GetBinaryDesc, "PE_GetBinaryDesc");
    Resolve(*library, f.PE_GetBinaryData, "PE_GetBinaryData");
    Resolve(*library, f.PE_GetBinaryDataLength, "PE_GetBinaryDataLength");
    Resolve(*library, f.LockEntryPassword, "LockEntryPassword");
    Resolve(*library, f.GetLastErrorMessage, "GetLastErrorMessage");
    binding.Library = std::move(library);
    binding.Path = path;
    return true;
}

const TKeePassLib* BoundKeePassLib() {
    return Binding().Library ? &Binding().Functions : nullptr;
}

} // namespace Import
