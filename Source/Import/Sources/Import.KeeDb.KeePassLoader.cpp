#include "Import.KeeDb.KeePassLoader.h"

#include "Oxa.Wipe.h"

namespace Import {

TKeePassLoader::TKeePassLoader(const QString& filename) : TCommonLoader(filename) {}

TKeePassLoader::~TKeePassLoader() {
    // Attachments are often key files or certificates.
    for (QByteArray& content : FBinList)
        Oxa::WipeByteArray(content);
}

void TKeePassLoader::ClearLoadedRecords() {
    RootDir()->ClearRecords();
    // Dropping every record through the unmarked path frees them all.
    for (const auto& record : ImportedRecords())
        record->SetMarked(false);
    ShrinkRecords();
}

} // namespace Import
