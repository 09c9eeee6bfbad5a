// Opening a 20,000-entry KDBX 4 database: libkdbx.so's KdbxToXmlEx against
// `keepassxc-cli export --format xml` of the same file, side by side in one run.
// Make the database first with make-bench-db.sh; KDBX_BENCH_DB overrides its path.

#include "Kdbx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

namespace {

const char* const BenchPassword = "bench-password";

std::string DatabasePath() {
    const char* path = std::getenv("KDBX_BENCH_DB");
    return path ? path : "/tmp/kdbx-bench-20000.kdbx";
}

std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

void BM_KdbxToXmlEx(benchmark::State& state) {
    void* library = dlopen(KDBX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        state.SkipWithError("cannot load libkdbx.so");
        return;
    }
    auto toXml = reinterpret_cast<TKdbxToXmlExFunc>(dlsym(library, "KdbxToXmlEx"));
    auto freeText = reinterpret_cast<TKdbxFreeTextFunc>(dlsym(library, "KdbxFreeText"));
    const std::u16string path = Utf16(DatabasePath()), password = Utf16(BenchPassword);
    size_t characters = 0;
    for (auto _ : state) {
        char16_t *xml = nullptr, *error = nullptr;
        if (!toXml(nullptr, path.c_str(), password.c_str(), nullptr, &xml, &error)) {
            state.SkipWithError("KdbxToXmlEx failed");
            freeText(error);
            break;
        }
        characters = std::char_traits<char16_t>::length(xml);
        freeText(xml);
    }
    state.counters["xml_chars"] = double(characters);
    dlclose(library);
}

void BM_KeePassXcCliExport(benchmark::State& state) {
    const std::string command = std::string("printf '%s\\n' '") + BenchPassword +
                                "' | keepassxc-cli export -q --format xml '" + DatabasePath() + "'";
    size_t bytes = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot run keepassxc-cli");
            break;
        }
        char buffer[1 << 16];
        bytes = 0;
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            bytes += n;
        if (pclose(pipe) != 0) {
            state.SkipWithError("keepassxc-cli export failed");
            break;
        }
    }
    state.counters["xml_bytes"] = double(bytes);
}

BENCHMARK(BM_KdbxToXmlEx)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(BM_KeePassXcCliExport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

} // namespace

int main(int argc, char** argv) {
    struct stat info;
    if (stat(DatabasePath().c_str(), &info) != 0) {
        std::fprintf(stderr, "%s is missing: make it with Bench/Kdbx/make-bench-db.sh\n",
                     DatabasePath().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
