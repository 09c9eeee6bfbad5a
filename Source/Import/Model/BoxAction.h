#pragma once
// Small value types shared by imported records: an attached file and the
// planned target containers of a record.

#include <QString>

#include <cstdint>

namespace Import {

struct TImportedFileRec {
    QString Filename;
    // Index into the loader's binary list; -1 for none.
    std::int32_t BinaryIdx = -1;
};

enum TBoxActionCommand { bacNone, bacCreate, bacUse, bacError };

// One target container of a record.
struct TBoxActionRec {
    QString Name;
    // Server id of the containing Safe Box Group; -1 for none.
    std::int32_t ParentId = -1;
    // Server id of the container once known.
    std::int32_t Id = 0;
    TBoxActionCommand Action = bacNone;

    void Clear() { *this = TBoxActionRec{QString(), -1, -1, bacNone}; }
};

// Where the import engine sends a record: its Safe Box and Safe Box Group.
struct TBoxAction {
    TBoxActionRec Box;
    TBoxActionRec Group;

    void Clear() {
        Box.Clear();
        Group.Clear();
    }
};

} // namespace Import
