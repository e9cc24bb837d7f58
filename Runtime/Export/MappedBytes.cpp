/*
 * Holds bytes in an anonymous memory mapping that grows by whole pages and is unmapped with its
 * owner.
 */
#include "Runtime/Export/MappedBytes.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr size_t kHugePageSize = size_t(2) << 20;

size_t PageSize()
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}
} // namespace

MappedBytes::MappedBytes()
{
    if (!Grow(1))
        throw std::bad_alloc();
}

MappedBytes::~MappedBytes()
{
    munmap(m_Data, m_MappedSize);
}

bool MappedBytes::Grow(size_t size)
{
    if (size <= m_MappedSize)
        return true;
    // Keeps the rounding below from overflowing.
    if (size > SIZE_MAX - PageSize())
        return false;
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
    const size_t mapped = (size + PageSize() - 1) / PageSize() * PageSize();
    // Growing may move the mapping, so pointers taken from Data before are stale afterwards.
    void* grown = m_Data == nullptr
                      ? mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : mremap(m_Data, m_MappedSize, mapped, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED)
        return false;
    // Only advice: without huge pages the bytes are as good.
    if (mapped >= kHugePageSize)
        madvise(grown, mapped, MADV_HUGEPAGE);
    m_Data = static_cast<uint8_t*>(grown);
    m_MappedSize = mapped;
    return true;
}
