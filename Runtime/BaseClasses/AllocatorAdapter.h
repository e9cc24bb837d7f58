#pragma once
// Lets a standard container take its memory from a BaseAllocator, as the
// members of an engine object do from the object's owning allocator.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <new>
#include <string>

template <class T> class AllocatorAdapter
{
public:
    using value_type = T;

    explicit AllocatorAdapter(BaseAllocator* allocator) : m_Allocator(allocator) {}
    template <class U> AllocatorAdapter(const AllocatorAdapter<U>& other) : m_Allocator(other.GetAllocator())
    {
    }

    T* allocate(std::size_t count)
    {
        void* memory = m_Allocator->Allocate(count * sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) { m_Allocator->Deallocate(memory); }

    BaseAllocator* GetAllocator() const { return m_Allocator; }

    template <class U> bool operator==(const AllocatorAdapter<U>& other) const
    {
        return m_Allocator == other.GetAllocator();
    }

private:
    BaseAllocator* m_Allocator;
};

// The strings of engine objects are stored like any other string.
template <class T>
struct SerializeTraits<std::basic_string<char, std::char_traits<char>, AllocatorAdapter<T>>>
{
    static const char* GetTypeString() { return SerializeTraits<std::string>::GetTypeString(); }
    template <class TransferFunction>
    static void Transfer(std::basic_string<char, std::char_traits<char>, AllocatorAdapter<T>>& data,
                         TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};
