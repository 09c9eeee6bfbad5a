#pragma once
// Common base of the KeePass loaders: owns the pool of attachment contents that
// the records refer to by index.

#include "CommonLoader.h"

namespace Import {

class TKeePassLoader : public TCommonLoader {
public:
    explicit TKeePassLoader(const QString& filename);
    ~TKeePassLoader() override;

    // The XML readers count entries in the groups pass already.
    bool EnumEntries() override { return true; }

    // Attachment contents by index; a slot may be empty.
    const TBinaryList& BinList() const { return FBinList; }
    TBinaryList& BinList() { return FBinList; }

protected:
    // Frees the records (and the placeholders of a groups pass); the folders stay.
    void ClearLoadedRecords();

private:
    TBinaryList FBinList;
};

} // namespace Import
