#include "Import.KeeDb.KdbLoader.h"

#include "Import.KeePassLib.h"
#include "Oxa.AnsiCodePage.h"
#include "Oxa.Wipe.h"

#include <QFile>

#include <memory>
#include <unordered_map>
#include <vector>

namespace Import {

// One open database for the length of a pass: the manager is released at the end,
// whatever happened.
class TKdbSession {
public:
    explicit TKdbSession(const TKeePassLib& lib) : F(lib) { F.InitManager(&FManager, 0); }
    ~TKdbSession() {
        if (FManager)
            F.DeleteManager(FManager);
    }
    TKdbSession(const TKdbSession&) = delete;
    TKdbSession& operator=(const TKdbSession&) = delete;

    KP1_MANAGER Manager() const { return FManager; }
    const TKeePassLib& Lib() const { return F; }

    // Binds the library and opens the database with the loader's key; null with the
    // message to show.
    static std::unique_ptr<TKdbSession> OpenFor(const QString& dllFilename, const QString& dbFilename,
                                                const QString& password, const QString& keyFilename,
                                                int codePage, QString& message, bool& keyRejected) {
        if (!BindKeePassLib(dllFilename, message))
            return nullptr;
        auto session = std::make_unique<TKdbSession>(*BoundKeePassLib());
        if (!session->Open(dbFilename, password, keyFilename, codePage, message, keyRejected))
            return nullptr;
        return session;
    }

    // Sets the key and opens the file; false with the message to show. The password
    // is tried as UTF-8 and then in the Windows code page, as KeePass 1 wrote keys
    // made from either. keyRejected tells a wrong key from a damaged or foreign file.
    bool Open(const QString& dbFilename, const QString& password, const QString& keyFilename, int codePage,
              QString& message, bool& keyRejected) {
        if (!FManager) {
            message = QStringLiteral("Error setting password (#%1)").arg(KP1_ERROR_NO_MEMORY);
            return false;
        }
        Oxa::WipedBytes utf8(password.toUtf8());
        int result = Try(dbFilename, utf8.Bytes(), keyFilename, message);
        if (result != KP1_ERROR_INVALID_KEY)
            return result == KP1_SUCCESS;
        Oxa::WipedBytes ansi;
        keyRejected = true;
        if (!Oxa::EncodeToCodePage(password, codePage, ansi.Bytes()) || ansi.Bytes() == utf8.Bytes())
            return false;
        QString ansiMessage;
        result = Try(dbFilename, ansi.Bytes(), keyFilename, ansiMessage);
        keyRejected = result == KP1_ERROR_INVALID_KEY;
        // A failure of the second form is reported as the first one was.
        return result == KP1_SUCCESS;
    }

private:
    int Try(const QString& dbFilename, const QByteArray& password, const QString& keyFilename,
            QString& message) {
        const QByteArray keyFile = QFile::encodeName(keyFilename);
        int result = keyFilename.isEmpty()
                         ? F.SetMasterKey(FManager, password.constData(), 0, nullptr, nullptr, 0)
                         : F.SetMasterKey(FManager, keyFile.constData(), 1, password.constData(), nullptr, 0);
        if (result != KP1_SUCCESS) {
            message = WithDetails(QStringLiteral("Error setting password (#%1)").arg(result));
            return result;
        }
        result = F.OpenDatabase(FManager, QFile::encodeName(dbFilename).constData(), nullptr);
        if (result != KP1_SUCCESS)
            message = WithDetails(QStringLiteral("Error opening database (#%1)").arg(result));
        return result;
    }

    // The library's own words on a second line, when it has them.
    QString WithDetails(const QString& message) const {
        const char* details = F.GetLastErrorMessage ? F.GetLastErrorMessage(FManager) : nullptr;
        return details && *details ? message + QStringLiteral("\r\n") + QString::fromUtf8(details) : message;
    }

    const TKeePassLib& F;
    KP1_MANAGER FManager = nullptr;
};

namespace {

// The folder of each group id, found once per pass.
class TGroupFolders {
public:
    TGroupFolders(const TKeePassLib& lib, KP1_MANAGER manager, TDirectory* root)
        : F(lib), FManager(manager), FRoot(root) {}

    TDirectory* Of(const KP1_ENTRY* entry) {
        const KP1_GROUP* group = F.GetGroupById(FManager, F.PE_GetGroupID(entry));
        if (!group)
            return nullptr;
        const auto [it, added] = FFolders.try_emplace(group->uGroupId, nullptr);
        if (added)
            it->second = FRoot->GetTreeDir(TUUID::FromInteger(group->uGroupId));
        return it->second;
    }

private:
    const TKeePassLib& F;
    KP1_MANAGER FManager;
    TDirectory* FRoot;
    std::unordered_map<std::uint32_t, TDirectory*> FFolders;
};

QString Text(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

std::unique_ptr<TImportedRecord> TKdbImportedRecord::Clone(int index) const {
    return std::unique_ptr<TImportedRecord>(new TKdbImportedRecord(*this, index));
}

TKdbLoader::TKdbLoader(const QString& dllFilename, const QString& password, const QString& dbFilename,
                       const QString& keyFilename)
    : TKeePassLoader(dbFilename), FDllFilename(dllFilename.isEmpty() ? FindKeePassFile(false) : dllFilename),
      FPassword(password), FKeyFilename(keyFilename), FAnsiCodePage(Oxa::SystemAnsiCodePage()) {}

TKdbLoader::~TKdbLoader() {
    Oxa::WipeString(FPassword);
}

void TKdbLoader::SetPassword(const QString& value) {
    Oxa::WipeString(FPassword);
    FPassword = value;
}

std::unique_ptr<TKdbSession> TKdbLoader::OpenDatabase() {
    QString message;
    bool keyRejected = false;
    auto session = TKdbSession::OpenFor(FDllFilename, DBFilename(), FPassword, FKeyFilename, FAnsiCodePage,
                                        message, keyRejected);
    SetKeyRejected(keyRejected);
    if (!session)
        ShowError(message);
    return session;
}

bool TKdbLoader::LoadTree() {
    TPassState state(*this, lsLoadGroups);
    const auto session = OpenDatabase();
    if (!session)
        return false;
    const TKeePassLib& f = session->Lib();
    const KP1_MANAGER manager = session->Manager();
    std::vector<std::uint32_t> path;
    const std::uint32_t count = f.GetNumberOfGroups(manager);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = f.GetGroupIdByIndex(manager, i);
        const KP1_GROUP* group = f.GetGroupById(manager, id);
        if (!group)
            continue;
        // The whole level word: the library fills that many path entries.
        const std::size_t level = group->usLevel;
        if (path.size() < level + 1)
            path.resize(level + 1);
        if ((f.GetGroupTree(manager, id, path.data()) & 0xFF) == 0)
            continue;
        TDirectory* folder = RootDir();
        for (std::size_t j = 0; j <= level && folder; ++j) {
            const KP1_GROUP* step = f.GetGroupById(manager, f.GetGroupIdByIndex(manager, path[j]));
            if (!step) {
                folder = nullptr;
                break;
            }
            const TUUID uuid = TUUID::FromInteger(step->uGroupId);
            TDirectory* next = folder->GetDirByUUId(uuid, true);
            folder = next ? next : folder->AddSubDir(Text(f.PG_GetName(step)), uuid);
        }
    }
    return true;
}

bool TKdbLoader::EnumEntries() {
    // Without the library there is nothing to count; the other passes say why.
    if (QString message; !BindKeePassLib(FDllFilename, message))
        return true;
    const auto session = OpenDatabase();
    if (!session)
        return false;
    const TKeePassLib& f = session->Lib();
    const KP1_MANAGER manager = session->Manager();
    TGroupFolders folders(f, manager, RootDir());
    const std::uint32_t count = f.GetNumberOfEntries(manager);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const KP1_ENTRY* entry = f.GetEntry(manager, i))
            if (TDirectory* folder = folders.Of(entry))
                folder->AddRecord(nullptr);
    return true;
}

bool TKdbLoader::Load(QThread*) {
    MarkAllowedDirs();
    ClearLoadedRecords();
    // No record refers to the attachments of an earlier pass any more.
    for (QByteArray& content : BinList())
        Oxa::WipeByteArray(content);
    BinList().clear();

    TPassState state(*this, lsLoadEntries);
    const auto session = OpenDatabase();
    if (!session)
        return false;
    const TKeePassLib& f = session->Lib();
    const KP1_MANAGER manager = session->Manager();
    TGroupFolders folders(f, manager, RootDir());
    const std::uint32_t count = f.GetNumberOfEntries(manager);
    for (std::uint32_t i = 0; i < count; ++i) {
        KP1_ENTRY* entry = f.GetEntry(manager, i);
        if (!entry)
            continue;
        // Entries outside the chosen folders are not read at all.
        TDirectory* folder = folders.Of(entry);
        if (!folder || !BelongsToAllowed(folder))
            continue;
        auto record = std::make_unique<TKdbImportedRecord>(this, &BinList(), nullptr);
        record->SetUUId(TUUID::FromBytes(QByteArray(reinterpret_cast<const char*>(entry->uuid), 16)));
        record->SetTitle(Text(f.PE_GetTitle(entry)));
        record->SetURL(Text(f.PE_GetURL(entry)));
        record->SetUserName(Text(f.PE_GetUserName(entry)));
        f.UnlockEntryPassword(manager, entry);
        record->SetPassword(Text(f.PE_GetPasswordPtr(entry)));
        if (f.LockEntryPassword)
            f.LockEntryPassword(manager, entry);
        record->SetNotes(Text(f.PE_GetNotes(entry)));
        if (const std::uint32_t length = f.PE_GetBinaryDataLength(entry)) {
            BinList().append(
                QByteArray(reinterpret_cast<const char*>(f.PE_GetBinaryData(entry)), qsizetype(length)));
            record->AddFile(Text(f.PE_GetBinaryDesc(entry)), std::int32_t(BinList().size() - 1));
        }
        folder->AddRecord(std::move(record));
        NotifyRecordRead();
    }
    return true;
}

} // namespace Import
