// The KeePass 2 XML loader: both passes over a file, as the main window runs them.

#include "FuzzSupport.h"
#include "Import.KeeDb.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Fuzz::WriteInputFile(data, size, ".xml");
    Import::TXmlLoader loader(QString::fromStdString(path));
    loader.OnError = [](const QString&) {};
    if (!loader.LoadTree() || !loader.EnumEntries())
        return 0;
    loader.RootDir()->CreateUniqueSubdirNames();
    loader.AddAllowedDirs(QStringList());
    if (loader.Load(nullptr)) {
        loader.AdjustRecords();
        loader.SortRecords();
    }
    return 0;
}
