#pragma once
// Body mappings kept after their requests end, so that the next response of
// about the same size reuses pages already faulted in instead of mapping,
// faulting and unmapping fresh ones.

#include <cstddef>
#include <memory>

#include "Runtime/Export/MappedBytes.h"

namespace MappedBytesPool
{
// Only mappings between these sizes are kept (small ones cost little to
// fault in), and at most this many.
constexpr size_t kMinKeptSize = 64 << 10;
constexpr size_t kMaxKeptSize = 16 << 20;
constexpr size_t kMaxKeptCount = 4;

// The smallest kept mapping that holds size bytes without wasting more than
// as much again; null when none fits.
std::unique_ptr<MappedBytes> Take(size_t size);
// Keeps the mapping for a later Take, or frees it.
void Give(std::unique_ptr<MappedBytes> bytes);
} // namespace MappedBytesPool
