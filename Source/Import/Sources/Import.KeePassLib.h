#pragma once
// Default locations of the two KeePass reader libraries, and the binding of the KDB
// reader (libkeepass1.so), which stays loaded once bound.

#include "KeePass1.h"

#include <QString>

namespace Import {

// The KDBX reader (program true) or the KDB reader (program false): next to the
// program, then in the install folders (InstalledFolders); empty when none holds it.
QString FindKeePassFile(bool forProgram);

// The entry points of the KDB reader the loader calls.
struct TKeePassLib {
    TKp1InitManager InitManager = nullptr;
    TKp1DeleteManager DeleteManager = nullptr;
    TKp1SetMasterKey SetMasterKey = nullptr;
    TKp1OpenDatabase OpenDatabase = nullptr;
    TKp1GetCount GetNumberOfEntries = nullptr;
    TKp1GetCount GetNumberOfGroups = nullptr;
    TKp1GetEntry GetEntry = nullptr;
    TKp1EntryLock UnlockEntryPassword = nullptr;
    TKp1EntryNumber PE_GetGroupID = nullptr;
    TKp1EntryText PE_GetURL = nullptr;
    TKp1EntryText PE_GetTitle = nullptr;
    TKp1EntryText PE_GetUserName = nullptr;
    TKp1EntryText PE_GetPasswordPtr = nullptr;
    TKp1EntryText PE_GetNotes = nullptr;
    TKp1GetGroup GetGroupById = nullptr;
    TKp1GroupText PG_GetName = nullptr;
    TKp1GetGroupIdByIndex GetGroupIdByIndex = nullptr;
    TKp1GetGroupTree GetGroupTree = nullptr;
    TKp1EntryText PE_GetBinaryDesc = nullptr;
    TKp1EntryData PE_GetBinaryData = nullptr;
    TKp1EntryNumber PE_GetBinaryDataLength = nullptr;
    // Offered by this project's library only; none when the library lacks them.
    TKp1EntryLock LockEntryPassword = nullptr;
    TKp1GetLastErrorMessage GetLastErrorMessage = nullptr;
};

// Binds the KDB reader at path, unless it is bound already. All 28 entry points of
// the KeePass 1 library interface must be there. A library bound from another path
// is let go first, so a path changed in the settings takes effect. False, with the
// message to show, when the library cannot be loaded or lacks an entry point.
bool BindKeePassLib(const QString& path, QString& message);
// The bound library's entry points, or none.
const TKeePassLib* BoundKeePassLib();

} // namespace Import
