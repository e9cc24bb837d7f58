#include "bench/AllocationCounter.h"

#include <cstddef>

namespace benchalloc
{
std::atomic<bool> g_CountAllocations{false};
std::atomic<long> g_Allocations{0};
thread_local bool t_CountApart = false;
std::atomic<long> g_AllocationsApart{0};
} // namespace benchalloc

namespace
{
void CountAllocation()
{
    if (!benchalloc::g_CountAllocations.load(std::memory_order_relaxed))
        return;
    std::atomic<long>& count =
        benchalloc::t_CountApart ? benchalloc::g_AllocationsApart : benchalloc::g_Allocations;
    count.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers own malloc; their allocator reports every allocation of the
// process, the runtime's included, to this hook of their runtime.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));

namespace
{
void OnAllocation(const volatile void*, std::size_t)
{
    CountAllocation();
}
const int g_AllocationHook = __sanitizer_install_malloc_and_free_hooks(OnAllocation, nullptr);
} // namespace
#else
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

// Every heap allocation of the process, the runtime's included, goes
// through these while the counter is on.
extern "C" void* malloc(std::size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size)
{
    CountAllocation();
    return __libc_realloc(block, size);
}
#endif
