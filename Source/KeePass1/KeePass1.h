#pragma once
// C interface of libkeepass1.so: reads KeePass 1.x databases (KDB).
//
// A manager holds one master key and one open database. Texts are zero-terminated
// UTF-8, as KDB stores them. Functions returning int give KP1_SUCCESS (1) or one of
// the KP1_ERROR codes below; GetLastErrorMessage then tells what went wrong.
// Pointers to groups, entries and their texts stay valid until the manager opens
// another database or is deleted. Nothing here throws.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KP1_API __attribute__((visibility("default")))

#define KP1_SUCCESS 1
#define KP1_ERROR_UNKNOWN 0
#define KP1_ERROR_INVALID_PARAM 2
#define KP1_ERROR_NO_MEMORY 3
// Wrong master password or key file, or the encrypted contents are damaged.
#define KP1_ERROR_INVALID_KEY 4
#define KP1_ERROR_NO_FILE_ACCESS_READ 5
#define KP1_ERROR_FILE_ERROR_READ 6
// Too short for a header, or contents that are not whole cipher blocks (truncated).
#define KP1_ERROR_INVALID_FILESIZE 7
#define KP1_ERROR_INVALID_FILESIGNATURE 8
#define KP1_ERROR_INVALID_FILEHEADER 9
// The decrypted contents do not hold the groups and entries the header announces.
#define KP1_ERROR_INVALID_FILESTRUCTURE 10
// Another format version, the ArcFour cipher, or saving.
#define KP1_ERROR_UNSUPPORTED 11
// More key rounds or a larger file than the library accepts.
#define KP1_ERROR_RESOURCE_LIMIT 12
#define KP1_ERROR_INVALID_KEYFILE 13
// OpenDatabase before SetMasterKey.
#define KP1_ERROR_NO_MASTER_KEY 14

// Limits for damaged or hostile files.
#define KP1_MAX_KEY_ROUNDS 1000000000u
#define KP1_MAX_FILE_SIZE (1024u * 1024u * 1024u)
// Groups nested deeper than this have no path (GetGroupTree answers 0).
#define KP1_MAX_GROUP_LEVEL 255

typedef struct KP1_MANAGER_S* KP1_MANAGER;

typedef struct KP1_TIME {
    uint16_t shYear;
    uint8_t btMonth;
    uint8_t btDay;
    uint8_t btHour;
    uint8_t btMinute;
    uint8_t btSecond;
    uint8_t btReserved;
} KP1_TIME;

// The group id is the first 32-bit word and the nesting level (0 for a top-level
// group) starts at offset 40; callers rely on both.
typedef struct KP1_GROUP {
    uint32_t uGroupId;
    uint32_t uImageId;
    const char* pszGroupName;
    KP1_TIME tCreation;
    KP1_TIME tLastMod;
    KP1_TIME tLastAccess;
    uint16_t usLevel;
    uint16_t usReserved;
    uint32_t dwFlags;
    KP1_TIME tExpire;
} KP1_GROUP;

// The entry begins with its 16-byte UUID; callers rely on that.
typedef struct KP1_ENTRY {
    uint8_t uuid[16];
    uint32_t uGroupId;
    uint32_t uImageId;
    const char* pszTitle;
    const char* pszURL;
    const char* pszUserName;
    // Kept encrypted in memory until UnlockEntryPassword.
    char* pszPassword;
    uint32_t uPasswordLen;
    uint32_t uReserved;
    const char* pszAdditional;
    KP1_TIME tCreation;
    KP1_TIME tLastMod;
    KP1_TIME tLastAccess;
    KP1_TIME tExpire;
    const char* pszBinaryDesc;
    const uint8_t* pBinaryData;
    uint32_t uBinaryDataLen;
} KP1_ENTRY;

// The library's own version, e.g. "1.0.0".
KP1_API const char* GetKeePassVersionString(void);

// Makes a manager with no key and an empty database; *manager is NULL on failure.
// firstInstance is accepted for compatibility and not used.
KP1_API int InitManager(KP1_MANAGER* manager, int firstInstance);
// Wipes the key and every decrypted byte, then frees the manager; NULL is allowed.
KP1_API void DeleteManager(KP1_MANAGER manager);

// diskDrive 0: masterKey is the password (bytes hashed as given). diskDrive non-zero:
// masterKey is the path of a key file and secondKey, when not NULL or empty, the
// password that goes with it. Key files of 32 bytes are the key, 64 hex digits are
// decoded, anything else is hashed with SHA-256. random and overwrite are not used.
KP1_API int SetMasterKey(KP1_MANAGER manager, const char* masterKey, int diskDrive, const char* secondKey,
                         const void* random, int overwrite);

// Replaces the manager's database with the file's (AES or Twofish); the content
// hash is checked. reserved must be NULL or is ignored.
KP1_API int OpenDatabase(KP1_MANAGER manager, const char* path, void* reserved);
// Writing KDB files is not offered: always KP1_ERROR_UNSUPPORTED.
KP1_API int SaveDatabase(KP1_MANAGER manager, const char* path);
// Forgets the open database (the key stays).
KP1_API int NewDatabase(KP1_MANAGER manager);

// What the last failing call of this manager reported; "" after a success.
KP1_API const char* GetLastErrorMessage(KP1_MANAGER manager);

// Entries without the meta-stream entries that hold client state.
KP1_API uint32_t GetNumberOfEntries(KP1_MANAGER manager);
KP1_API uint32_t GetNumberOfGroups(KP1_MANAGER manager);
// Entries of the first group with that name, or of the group with that id.
KP1_API uint32_t GetNumberOfItemsInGroup(KP1_MANAGER manager, const char* groupName);
KP1_API uint32_t GetNumberOfItemsInGroupN(KP1_MANAGER manager, uint32_t groupId);

// NULL when the index is out of range.
KP1_API KP1_ENTRY* GetEntry(KP1_MANAGER manager, uint32_t index);
// The entry changed last, or NULL when there is none.
KP1_API KP1_ENTRY* GetLastEditedEntry(KP1_MANAGER manager);
// Decrypts the entry's password in place; LockEntryPassword encrypts it again.
KP1_API void UnlockEntryPassword(KP1_MANAGER manager, KP1_ENTRY* entry);
KP1_API void LockEntryPassword(KP1_MANAGER manager, KP1_ENTRY* entry);

KP1_API uint32_t PE_GetGroupID(const KP1_ENTRY* entry);
KP1_API const char* PE_GetTitle(const KP1_ENTRY* entry);
KP1_API const char* PE_GetURL(const KP1_ENTRY* entry);
KP1_API const char* PE_GetUserName(const KP1_ENTRY* entry);
KP1_API const char* PE_GetNotes(const KP1_ENTRY* entry);
// The password while unlocked, "" while locked.
KP1_API const char* PE_GetPasswordPtr(const KP1_ENTRY* entry);
KP1_API const char* PE_GetBinaryDesc(const KP1_ENTRY* entry);
KP1_API const uint8_t* PE_GetBinaryData(const KP1_ENTRY* entry);
// 0 when the entry has no attachment.
KP1_API uint32_t PE_GetBinaryDataLength(const KP1_ENTRY* entry);

// Groups in file order, which is tree order: a group's sub-groups follow it.
KP1_API KP1_GROUP* GetGroup(KP1_MANAGER manager, uint32_t index);
// The first group with that id, or NULL.
KP1_API KP1_GROUP* GetGroupById(KP1_MANAGER manager, uint32_t groupId);
KP1_API const char* PG_GetName(const KP1_GROUP* group);
// 0xFFFFFFFF when the index is out of range.
KP1_API uint32_t GetGroupIdByIndex(KP1_MANAGER manager, uint32_t index);
// Fills indexes[0..level] with the group indexes of the path from the top-level
// group down to the group itself and returns non-zero. Returns 0 without writing
// when the group is unknown, nested deeper than KP1_MAX_GROUP_LEVEL, or its levels
// do not lead up to a top-level group.
KP1_API int GetGroupTree(KP1_MANAGER manager, uint32_t groupId, uint32_t* indexes);

// The types of the functions the loader binds.
typedef const char* (*TKp1GetVersionString)(void);
typedef int (*TKp1InitManager)(KP1_MANAGER*, int);
typedef void (*TKp1DeleteManager)(KP1_MANAGER);
typedef int (*TKp1SetMasterKey)(KP1_MANAGER, const char*, int, const char*, const void*, int);
typedef int (*TKp1OpenDatabase)(KP1_MANAGER, const char*, void*);
typedef int (*TKp1SaveDatabase)(KP1_MANAGER, const char*);
typedef int (*TKp1NewDatabase)(KP1_MANAGER);
typedef const char* (*TKp1GetLastErrorMessage)(KP1_MANAGER);
typedef uint32_t (*TKp1GetCount)(KP1_MANAGER);
typedef uint32_t (*TKp1GetItemsInGroup)(KP1_MANAGER, const char*);
typedef uint32_t (*TKp1GetItemsInGroupN)(KP1_MANAGER, uint32_t);
typedef KP1_ENTRY* (*TKp1GetEntry)(KP1_MANAGER, uint32_t);
typedef KP1_ENTRY* (*TKp1GetLastEditedEntry)(KP1_MANAGER);
typedef void (*TKp1EntryLock)(KP1_MANAGER, KP1_ENTRY*);
typedef uint32_t (*TKp1EntryNumber)(const KP1_ENTRY*);
typedef const char* (*TKp1EntryText)(const KP1_ENTRY*);
typedef const uint8_t* (*TKp1EntryData)(const KP1_ENTRY*);
typedef KP1_GROUP* (*TKp1GetGroup)(KP1_MANAGER, uint32_t);
typedef const char* (*TKp1GroupText)(const KP1_GROUP*);
typedef uint32_t (*TKp1GetGroupIdByIndex)(KP1_MANAGER, uint32_t);
typedef int (*TKp1GetGroupTree)(KP1_MANAGER, uint32_t, uint32_t*);

#ifdef __cplusplus
}

static_assert(offsetof(KP1_GROUP, uGroupId) == 0 && offsetof(KP1_GROUP, usLevel) == 40,
              "the group layout callers rely on");
static_assert(offsetof(KP1_ENTRY, uuid) == 0, "the entry layout callers rely on");
#endif
