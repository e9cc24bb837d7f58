#pragma once
// An allocator that leaves elements made without a value uninitialised, for
// buffers that are sized and then overwritten whole: resizing one costs no fill.

#include <memory>
#include <new>
#include <utility>

template <class T> struct DefaultInitAllocator : std::allocator<T>
{
    DefaultInitAllocator() = default;
    template <class U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <class U> void construct(U* at) { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
