// A KDB reader library that opens no database: OpenDatabase throws, as a faulty
// reader library chosen in Settings might. Everything else does nothing.

#include "KeePass1.h"

#include <stdexcept>

namespace {
KP1_GROUP Group{};
KP1_ENTRY Entry{};
int Manager = 0;
} // namespace

extern "C" {
const char* GetKeePassVersionString(void) {
    return "0.0.0";
}
int InitManager(KP1_MANAGER* manager, int) {
    *manager = reinterpret_cast<KP1_MANAGER>(&Manager);
    return KP1_SUCCESS;
}
void DeleteManager(KP1_MANAGER) {}
int SetMasterKey(KP1_MANAGER, const char*, int, const char*, const void*, int) {
    return KP1_SUCCESS;
}
int OpenDatabase(KP1_MANAGER, const char*, void*) {
    throw std::runtime_error("the reader library broke down");
}
int SaveDatabase(KP1_MANAGER, const char*) {
    return KP1_ERROR_UNSUPPORTED;
}
int NewDatabase(KP1_MANAGER) {
    return KP1_SUCCESS;
}
const char* GetLastErrorMessage(KP1_MANAGER) {
    return "";
}
uint32_t GetNumberOfEntries(KP1_MANAGER) {
    return 0;
}
uint32_t GetNumberOfGroups(KP1_MANAGER) {
    return 0;
}
uint32_t GetNumberOfItemsInGroup(KP1_MANAGER, const char*) {
    return 0;
}
uint32_t GetNumberOfItemsInGroupN(KP1_MANAGER, uint32_t) {
    return 0;
}
KP1_ENTRY* GetEntry(KP1_MANAGER, uint32_t) {
    return &Entry;
}
KP1_ENTRY* GetLastEditedEntry(KP1_MANAGER) {
    return nullptr;
}
void UnlockEntryPassword(KP1_MANAGER, KP1_ENTRY*) {}
void LockEntryPassword(KP1_MANAGER, KP1_ENTRY*) {}
uint32_t PE_GetGroupID(const KP1_ENTRY*) {
    return 0;
}
const char* PE_GetTitle(const KP1_ENTRY*) {
    return "";
}
const char* PE_GetURL(const KP1_ENTRY*) {
    return "";
}
const char* PE_GetUserName(const KP1_ENTRY*) {
    return "";
}
const char* PE_GetNotes(const KP1_ENTRY*) {
    return "";
}
const char* PE_GetPasswordPtr(const KP1_ENTRY*) {
    return "";
}
const char* PE_GetBinaryDesc(const KP1_ENTRY*) {
    return "";
}
const uint8_t* PE_GetBinaryData(const KP1_ENTRY*) {
    return nullptr;
}
uint32_t PE_GetBinaryDataLength(const KP1_ENTRY*) {
    return 0;
}
KP1_GROUP* GetGroup(KP1_MANAGER, uint32_t) {
    return &Group;
}
KP1_GROUP* GetGroupById(KP1_MANAGER, uint32_t) {
    return &Group;
}
const char* PG_GetName(const KP1_GROUP*) {
    return "";
}
uint32_t GetGroupIdByIndex(KP1_MANAGER, uint32_t) {
    return 0xFFFFFFFF;
}
int GetGroupTree(KP1_MANAGER, uint32_t, uint32_t*) {
    return 0;
}
}
