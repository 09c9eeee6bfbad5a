#pragma once
// An open KDB database: the decrypted contents, and the groups and entries whose
// texts and attachments point into them.

#include "KeePass1.Key.h"
#include "KeePass1.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kp1 {

// An entry with what the library keeps about it; the public part comes first, so a
// KP1_ENTRY pointer handed out is also a pointer to this.
struct TEntry {
    KP1_ENTRY Public{};
    bool Locked = false;
    // Where the entry's slice of the lock pad starts.
    size_t PadOffset = 0;
};

class TDatabase {
public:
    // Reads and decrypts the file; raises TKp1Error when it cannot.
    TDatabase(const std::string& path, const TBytes& rawKey);
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    std::vector<KP1_GROUP>& Groups() { return FGroups; }
    std::vector<TEntry>& Entries() { return FEntries; }
    // Index of the first group with that id, or -1.
    int64_t GroupIndex(uint32_t groupId) const;
    // The path of group indexes from its top-level group down to it; false when
    // it has none (see GetGroupTree).
    bool GroupPath(uint32_t groupId, uint32_t* indexes) const;

    // Passwords stay encrypted in memory (each under its own slice of a random pad
    // of this database) except while a caller has them unlocked.
    void SetLocked(TEntry& entry, bool locked);

private:
    // The contents start at offset and run for size bytes of FContents.
    void Parse(size_t offset, size_t size, uint32_t groupCount, uint32_t entryCount);
    void LinkGroups();
    // A zero-terminated copy of the field unless it already ends in a zero.
    char* Text(uint8_t* data, uint32_t size);
    void CryptPassword(TEntry& entry);
    void MakeLockPad();

    // The whole file, its contents decrypted in place.
    TBytes FContents;
    std::deque<TBytes> FCopies;
    std::vector<KP1_GROUP> FGroups;
    // Parent group index, -1 for top-level groups, -2 when the levels lead nowhere.
    std::vector<int64_t> FParents;
    std::unordered_map<uint32_t, size_t> FGroupIndexes;
    std::vector<TEntry> FEntries;
    TBytes FLockPad;
};

} // namespace Kp1
