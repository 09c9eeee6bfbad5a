// 1Password 1PUX exports, both passes: the input as the archive itself, and the
// input as the archive's export.data (the JSON document of accounts, vaults and
// items).

#include "FuzzLoader.h"
#include "FuzzSupport.h"
#include "FuzzZip.h"
#include "Import.OnePassword.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        Import::T1PUXLoader loader(QString::fromStdString(Fuzz::WriteInputFile(data, size, ".1pux")));
        Fuzz::RunLoader(loader);
    }
    const std::string wrapped = Fuzz::InputPath("-wrapped.1pux");
    if (Fuzz::WriteZipFile(wrapped, "export.data", data, size)) {
        Import::T1PUXLoader loader(QString::fromStdString(wrapped));
        Fuzz::RunLoader(loader);
    }
    return 0;
}
