#pragma once
// Memory for large, short-lived buffers, such as a decrypted database as text.
//
// Fresh memory is handed out page by page on first touch, and on some machines
// (virtual ones in particular) those page faults cost more than the work done on
// the buffer. Large blocks therefore get a mapping of their own that the system may
// back with huge pages. No Qt here: the KDBX reader library uses it too.

#include <cstddef>

namespace Oxa {

// Blocks from this size on are mapped on their own; smaller ones come from malloc.
inline constexpr std::size_t LargeBlockBytes = std::size_t(4) << 20;

// Throws std::bad_alloc when there is no memory.
void* AllocateLarge(std::size_t size);
// size: as given to AllocateLarge. The block is not wiped here.
void FreeLarge(void* block, std::size_t size) noexcept;

// A large secret byte buffer in a block of its own, wiped
// when it goes out of scope. Write into Data(), then Resize to what was written:
// only that is wiped, so the untouched rest of the block is never brought in.
class WipedLargeBytes {
public:
    WipedLargeBytes() = default;
    explicit WipedLargeBytes(std::size_t capacity);
    ~WipedLargeBytes();
    WipedLargeBytes(const WipedLargeBytes&) = delete;
    WipedLargeBytes& operator=(const WipedLargeBytes&) = delete;
    WipedLargeBytes(WipedLargeBytes&& other) noexcept;
    WipedLargeBytes& operator=(WipedLargeBytes&& other) noexcept;

    char* Data() { return FData; }
    const char* Data() const { return FData; }
    std::size_t Size() const { return FSize; }
    std::size_t Capacity() const { return FCapacity; }
    // Within the capacity. Bytes cut off keep their content until the buffer is wiped.
    void Resize(std::size_t size);

private:
    void Release() noexcept;

    char* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
    std::size_t FUsed = 0; // the largest size it had: what is wiped
};

} // namespace Oxa
