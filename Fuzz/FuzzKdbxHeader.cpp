// The outer header of a KDBX file: signatures, version and the typed fields.

#include "Kdbx.Error.h"
#include "Kdbx.Header.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)Kdbx::ReadHeader(data, size);
    } catch (const Kdbx::TKdbxError&) {
    }
    return 0;
}
