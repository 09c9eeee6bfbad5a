#include "Oxa.LargeBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include <sys/mman.h>

namespace Oxa {
namespace {

constexpr std::size_t HugePageBytes = std::size_t(2) << 20;

std::size_t RoundUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

} // namespace

void* AllocateLarge(std::size_t size) {
    if (size < LargeBlockBytes) {
        void* block = std::malloc(size ? size : 1);
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    // Mapped with a huge page of slack, then trimmed to start on a huge-page boundary.
    const std::size_t length = RoundUp(size, HugePageBytes);
    void* mapped =
        mmap(nullptr, length + HugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* const start = static_cast<char*>(mapped);
    auto* const aligned =
        reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), HugePageBytes));
    if (aligned != start)
        munmap(start, std::size_t(aligned - start));
    if (const std::size_t tail = std::size_t(start + length + HugePageBytes - (aligned + length)))
        munmap(aligned + length, tail);
    // Only advice: without huge pages the block simply has normal ones.
    madvise(aligned, length, MADV_HUGEPAGE);
    return aligned;
}

void FreeLarge(void* block, std::size_t size) noexcept {
    if (!block)
        return;
    if (size < LargeBlockBytes)
        std::free(block);
    else
        munmap(block, RoundUp(size, HugePageBytes));
}

WipedLargeBytes::WipedLargeBytes(std::size_t capacity)
    : FData(static_cast<char*>(AllocateLarge(capacity))), FCapacity(capacity) {}

WipedLargeBytes::~WipedLargeBytes() {
    Release();
}

WipedLargeBytes::WipedLargeBytes(WipedLargeBytes&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)), FUsed(std::exchange(other.FUsed, 0)) {}

WipedLargeBytes& WipedLargeBytes::operator=(WipedLargeBytes&& other) noexcept {
    if (this != &other) {
        Release();
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
        FUsed = std::exchange(other.FUsed, 0);
    }
    return *this;
}

void WipedLargeBytes::Resize(std::size_t size) {
    if (size > FCapacity)
        throw std::length_error("WipedLargeBytes::Resize beyond the capacity");
    FSize = size;
    FUsed = std::max(FUsed, size);
}

void WipedLargeBytes::Release() noexcept {
    if (FData && FUsed)
        explicit_bzero(FData, FUsed);
    FreeLarge(FData, FCapacity);
    FData = nullptr;
    FSize = FCapacity = FUsed = 0;
}

} // namespace Oxa
