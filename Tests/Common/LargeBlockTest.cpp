#include "Oxa.LargeBlock.h"
#include "Oxa.Wipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

long VirtualKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stol(line.substr(7));
    return -1;
}

void FillAndFree(std::size_t size) {
    auto* block = static_cast<char*>(Oxa::AllocateLarge(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, size);
    Oxa::FreeLarge(block, size);
}

TEST(LargeBlock, EveryByteIsUsableAndEveryMappingIsGivenBack) {
    for (std::size_t size : {std::size_t(0), std::size_t(1), Oxa::LargeBlockBytes - 1})
        FillAndFree(size);
    // Mapped sizes that are and are not whole huge pages. (Only these: malloc'ed
    // blocks may stay in the allocator, or a sanitizer's quarantine.)
    const long before = VirtualKiB();
    for (int round = 0; round < 20; ++round)
        for (std::size_t size : {Oxa::LargeBlockBytes, Oxa::LargeBlockBytes + 1, std::size_t(7) << 20})
            FillAndFree(size);
    // A lost mapping or a piece of one left behind would add megabytes each round.
    EXPECT_LE(VirtualKiB() - before, 1024);
}

TEST(LargeBlock, WipedBytesKeepTheirContentWhenMovedAndStayWithinTheirCapacity) {
    for (std::size_t capacity : {std::size_t(16), Oxa::LargeBlockBytes + 1}) {
        SCOPED_TRACE(capacity);
        Oxa::WipedLargeBytes bytes(capacity);
        std::memcpy(bytes.Data(), "secret", 6);
        bytes.Resize(6);
        Oxa::WipedLargeBytes moved(std::move(bytes));
        EXPECT_EQ(bytes.Data(), nullptr);
        EXPECT_EQ(std::string(moved.Data(), moved.Size()), "secret");
        EXPECT_THROW(moved.Resize(capacity + 1), std::length_error);
        bytes = std::move(moved);
        EXPECT_EQ(std::string(bytes.Data(), bytes.Size()), "secret");
    }
}

} // namespace
