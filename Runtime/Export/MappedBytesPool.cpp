/*
 * Keeps a few used mappings in one locked list shared by all threads, for later transfers to take.
 */
#include "Runtime/Export/MappedBytesPool.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
struct Kept
{
    std::mutex mutex;
    std::vector<std::unique_ptr<MappedBytes>> bytes;
};

// Created on first use, which the language makes thread-safe.
Kept& KeptBytes()
{
    static Kept kept;
    return kept;
}
} // namespace

std::unique_ptr<MappedBytes> MappedBytesPool::Take(size_t size)
{
    Kept& kept = KeptBytes();
    std::lock_guard<std::mutex> lock(kept.mutex);
    auto best = kept.bytes.end();
    for (auto it = kept.bytes.begin(); it != kept.bytes.end(); ++it)
    {
        size_t mapped = (*it)->MappedSize();
        // For 100 KB a 200 KB mapping qualifies, but a 300 KB one does not, as half of it exceeds
        // the request.
        if (mapped >= size && mapped / 2 <= size &&
            (best == kept.bytes.end() || mapped < (*best)->MappedSize()))
            best = it;
    }
    if (best == kept.bytes.end())
        return nullptr;
    std::unique_ptr<MappedBytes> taken = std::move(*best);
    kept.bytes.erase(best);
    // An empty body still reads as one zeroed byte.
    taken->Data()[0] = 0;
    return taken;
}

void MappedBytesPool::Give(std::unique_ptr<MappedBytes> bytes)
{
    if (bytes == nullptr || bytes->MappedSize() < kMinKeptSize || bytes->MappedSize() > kMaxKeptSize)
        return;
    Kept& kept = KeptBytes();
    std::lock_guard<std::mutex> lock(kept.mutex);
    // When the list is full, the mapping is freed as the pointer goes out of scope.
    if (kept.bytes.size() < kMaxKeptCount)
        kept.bytes.push_back(std::move(bytes));
}
