#pragma once
// Wraps a fuzz input as one entry of a fresh zip archive, so the JSON readers
// behind the archive formats see the input itself rather than zip damage.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Fuzz {

// Stored (not deflated) to keep the time per input small. False when the
// archive could not be written.
inline bool WriteZipFile(const std::string& path, const char* entryName, const uint8_t* data, size_t size) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    const zip_int64_t index = source ? zip_file_add(archive, entryName, source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (source)
            zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    return zip_close(archive) == 0;
}

} // namespace Fuzz
