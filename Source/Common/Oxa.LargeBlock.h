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

} // namespace Oxa
