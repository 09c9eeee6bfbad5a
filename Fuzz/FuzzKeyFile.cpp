// Key files: XML version 1 and 2, 32 raw bytes, 64 hex digits, or any other file.

#include "FuzzSupport.h"
#include "Kdbx.CompositeKey.h"
#include "Kdbx.Error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Fuzz::WriteInputFile(data, size, ".key");
    try {
        (void)Kdbx::ReadKeyFile(path);
    } catch (const Kdbx::TKdbxError&) {
    }
    return 0;
}
