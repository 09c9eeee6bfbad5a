#pragma once
// Small helpers shared by the fuzz targets.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace Fuzz {

// A file name of this fuzzing process, one per suffix.
inline std::string InputPath(const char* suffix) {
    return "/tmp/vlx-fuzz-" + std::to_string(getpid()) + suffix;
}

// One file per fuzzing process, rewritten for every input, for readers that
// take a path.
inline std::string WriteInputFile(const uint8_t* data, size_t size, const char* suffix) {
    const std::string path = InputPath(suffix);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

} // namespace Fuzz
