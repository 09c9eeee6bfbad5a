// The exported C functions: argument checks, and every failure turned into a result
// code with a message.

#include "KeePass1.h"

#include "KeePass1.Database.h"
#include "KeePass1.Error.h"

#include <botan/exceptn.h>

#include <cstring>
#include <memory>
#include <new>

using namespace Kp1;

struct KP1_MANAGER_S {
    TBytes RawKey;
    std::unique_ptr<TDatabase> Database;
    std::string LastError;
};

namespace {

const char Empty[] = "";

template <typename F> int Guarded(KP1_MANAGER manager, F&& work) {
    if (!manager)
        return KP1_ERROR_INVALID_PARAM;
    try {
        manager->LastError.clear();
        work();
        return KP1_SUCCESS;
    } catch (const TKp1Error& e) {
        manager->LastError = e.what();
        return e.Code();
    } catch (const std::bad_alloc&) {
        manager->LastError = "There is not enough memory to open the database.";
        return KP1_ERROR_NO_MEMORY;
    } catch (const std::exception& e) {
        // Botan's own failures, and anything else unforeseen.
        try {
            manager->LastError = e.what();
        } catch (...) {
        }
        return KP1_ERROR_UNKNOWN;
    } catch (...) {
        return KP1_ERROR_UNKNOWN;
    }
}

uint32_t Count(size_t size) {
    return uint32_t(size);
}

TEntry* Of(KP1_ENTRY* entry) {
    // KP1_ENTRY is the first member of TEntry.
    return reinterpret_cast<TEntry*>(entry);
}

const TEntry* Of(const KP1_ENTRY* entry) {
    return reinterpret_cast<const TEntry*>(entry);
}

bool Holds(KP1_MANAGER manager, const KP1_ENTRY* entry) {
    if (!manager || !manager->Database || !entry)
        return false;
    const auto& entries = manager->Database->Entries();
    const TEntry* e = Of(entry);
    return !entries.empty() && e >= entries.data() && e < entries.data() + entries.size();
}

bool Later(const KP1_TIME& a, const KP1_TIME& b) {
    const auto key = [](const KP1_TIME& t) {
        return uint64_t(t.shYear) << 40 | uint64_t(t.btMonth) << 32 | uint64_t(t.btDay) << 24 |
               uint64_t(t.btHour) << 16 | uint64_t(t.btMinute) << 8 | t.btSecond;
    };
    return key(a) > key(b);
}

} // namespace

extern "C" {

const char* GetKeePassVersionString(void) {
    return "1.0.0";
}

int InitManager(KP1_MANAGER* manager, int /*firstInstance*/) {
    if (!manager)
        return KP1_ERROR_INVALID_PARAM;
    *manager = new (std::nothrow) KP1_MANAGER_S;
    return *manager ? KP1_SUCCESS : KP1_ERROR_NO_MEMORY;
}

void DeleteManager(KP1_MANAGER manager) {
    delete manager;
}

int SetMasterKey(KP1_MANAGER manager, const char* masterKey, int diskDrive, const char* secondKey,
                 const void* /*random*/, int /*overwrite*/) {
    return Guarded(manager, [&] {
        manager->RawKey.clear();
        if (!masterKey)
            Fail(KP1_ERROR_INVALID_PARAM, "No master key was given.");
        if (diskDrive) {
            if (!*masterKey)
                Fail(KP1_ERROR_INVALID_PARAM, "No key file was given.");
            manager->RawKey = MakeRawKey(secondKey ? secondKey : "", masterKey);
        } else {
            manager->RawKey = MakeRawKey(masterKey, "");
        }
    });
}

int OpenDatabase(KP1_MANAGER manager, const char* path, void* /*reserved*/) {
    return Guarded(manager, [&] {
        if (!path || !*path)
            Fail(KP1_ERROR_INVALID_PARAM, "No database file was given.");
        if (manager->RawKey.empty())
            Fail(KP1_ERROR_NO_MASTER_KEY, "No master key has been set.");
        // The old database goes first, so two are never held at once.
        manager->Database.reset();
        manager->Database = std::make_unique<TDatabase>(path, manager->RawKey);
    });
}

int SaveDatabase(KP1_MANAGER manager, const char* /*path*/) {
    return Guarded(manager, [] { Fail(KP1_ERROR_UNSUPPORTED, "This library only reads databases."); });
}

int NewDatabase(KP1_MANAGER manager) {
    return Guarded(manager, [&] { manager->Database.reset(); });
}

const char* GetLastErrorMessage(KP1_MANAGER manager) {
    return manager ? manager->LastError.c_str() : Empty;
}

uint32_t GetNumberOfEntries(KP1_MANAGER manager) {
    return manager && manager->Database ? Count(manager->Database->Entries().size()) : 0;
}

uint32_t GetNumberOfGroups(KP1_MANAGER manager) {
    return manager && manager->Database ? Count(manager->Database->Groups().size()) : 0;
}

uint32_t GetNumberOfItemsInGroupN(KP1_MANAGER manager, uint32_t groupId) {
    if (!manager || !manager->Database)
        return 0;
    uint32_t count = 0;
    for (const TEntry& entry : manager->Database->Entries())
        count += entry.Public.uGroupId == groupId;
    return count;
}

uint32_t GetNumberOfItemsInGroup(KP1_MANAGER manager, const char* groupName) {
    if (!manager || !manager->Database || !groupName)
        return 0;
    for (const KP1_GROUP& group : manager->Database->Groups())
        if (std::strcmp(group.pszGroupName, groupName) == 0)
            return GetNumberOfItemsInGroupN(manager, group.uGroupId);
    return 0;
}

KP1_ENTRY* GetEntry(KP1_MANAGER manager, uint32_t index) {
    if (!manager || !manager->Database || index >= manager->Database->Entries().size())
        return nullptr;
    return &manager->Database->Entries()[index].Public;
}

KP1_ENTRY* GetLastEditedEntry(KP1_MANAGER manager) {
    if (!manager || !manager->Database)
        return nullptr;
    KP1_ENTRY* last = nullptr;
    for (TEntry& entry : manager->Database->Entries())
        if (!last || Later(entry.Public.tLastMod, last->tLastMod))
            last = &entry.Public;
    return last;
}

void UnlockEntryPassword(KP1_MANAGER manager, KP1_ENTRY* entry) {
    if (Holds(manager, entry))
        manager->Database->SetLocked(*Of(entry), false);
}

void LockEntryPassword(KP1_MANAGER manager, KP1_ENTRY* entry) {
    if (Holds(manager, entry))
        manager->Database->SetLocked(*Of(entry), true);
}

uint32_t PE_GetGroupID(const KP1_ENTRY* entry) {
    return entry ? entry->uGroupId : 0;
}

const char* PE_GetTitle(const KP1_ENTRY* entry) {
    return entry ? entry->pszTitle : Empty;
}

const char* PE_GetURL(const KP1_ENTRY* entry) {
    return entry ? entry->pszURL : Empty;
}

const char* PE_GetUserName(const KP1_ENTRY* entry) {
    return entry ? entry->pszUserName : Empty;
}

const char* PE_GetNotes(const KP1_ENTRY* entry) {
    return entry ? entry->pszAdditional : Empty;
}

const char* PE_GetPasswordPtr(const KP1_ENTRY* entry) {
    return entry && !Of(entry)->Locked ? entry->pszPassword : Empty;
}

const char* PE_GetBinaryDesc(const KP1_ENTRY* entry) {
    return entry ? entry->pszBinaryDesc : Empty;
}

const uint8_t* PE_GetBinaryData(const KP1_ENTRY* entry) {
    return entry ? entry->pBinaryData : nullptr;
}

uint32_t PE_GetBinaryDataLength(const KP1_ENTRY* entry) {
    return entry && entry->pBinaryData ? entry->uBinaryDataLen : 0;
}

KP1_GROUP* GetGroup(KP1_MANAGER manager, uint32_t index) {
    if (!manager || !manager->Database || index >= manager->Database->Groups().size())
        return nullptr;
    return &manager->Database->Groups()[index];
}

KP1_GROUP* GetGroupById(KP1_MANAGER manager, uint32_t groupId) {
    if (!manager || !manager->Database)
        return nullptr;
    const int64_t index = manager->Database->GroupIndex(groupId);
    return index < 0 ? nullptr : &manager->Database->Groups()[size_t(index)];
}

const char* PG_GetName(const KP1_GROUP* group) {
    return group ? group->pszGroupName : Empty;
}

uint32_t GetGroupIdByIndex(KP1_MANAGER manager, uint32_t index) {
    const KP1_GROUP* group = GetGroup(manager, index);
    return group ? group->uGroupId : 0xFFFFFFFF;
}

int GetGroupTree(KP1_MANAGER manager, uint32_t groupId, uint32_t* indexes) {
    if (!manager || !manager->Database || !indexes)
        return 0;
    return manager->Database->GroupPath(groupId, indexes) ? 1 : 0;
}

} // extern "C"
