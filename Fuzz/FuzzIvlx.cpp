// iVLX exports, both passes: the input as the (possibly encrypted) archive
// itself, and the input as the archive's export.vlx (the JSON document of Safe
// Boxes, groups and records).

#include "FuzzLoader.h"
#include "FuzzSupport.h"
#include "FuzzZip.h"
#include "Import.IVLX.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// The password of the encrypted test fixtures, so those seeds open.
const QString FixturePassword = QStringLiteral("Heslo-Žluťoučký kůň");

void Load(const std::string& path) {
    Import::TiVLXLoader loader(QString::fromStdString(path));
    loader.SetPassword(FixturePassword);
    Fuzz::RunLoader(loader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Load(Fuzz::WriteInputFile(data, size, ".ivlx"));
    const std::string wrapped = Fuzz::InputPath("-wrapped.ivlx");
    if (Fuzz::WriteZipFile(wrapped, "export.vlx", data, size))
        Load(wrapped);
    return 0;
}
