#pragma once
// A byte buffer that a render loop owns and reuses from object to object:
// queries append records to it and may shrink it back to an earlier size,
// so that in steady state nothing is allocated. Records must be trivially
// copyable; every record the lighting code appends is a multiple of the
// pointer size, which keeps the ones after it aligned.

#include <cstddef>
#include <cstdlib>
#include <new>

class GrowableBuffer
{
public:
    GrowableBuffer() = default;
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;
    ~GrowableBuffer() { std::free(m_Data); }

    std::size_t GetSize() const { return m_Size; }
    std::size_t GetCapacity() const { return m_Capacity; }
    // Only shrinks; the capacity stays.
    void ShrinkTo(std::size_t size)
    {
        if (size < m_Size)
            m_Size = size;
    }

    // Room for n bytes at the end; the returned pointer is valid until the
    // next append.
    void* Append(std::size_t bytes)
    {
        if (m_Size + bytes > m_Capacity)
            Grow(m_Size + bytes);
        void* at = m_Data + m_Size;
        m_Size += bytes;
        return at;
    }
    template <class T> T& AppendRecord() { return *new (Append(sizeof(T))) T(); }

    template <class T> T* At(std::size_t offset) { return reinterpret_cast<T*>(m_Data + offset); }
    template <class T> const T* At(std::size_t offset) const
    {
        return reinterpret_cast<const T*>(m_Data + offset);
    }

private:
    void Grow(std::size_t needed)
    {
        const std::size_t capacity = needed > 2 * m_Capacity ? 2 * needed : 2 * m_Capacity;
        void* data = std::realloc(m_Data, capacity);
        if (data == nullptr)
            throw std::bad_alloc();
        m_Data = static_cast<unsigned char*>(data);
        m_Capacity = capacity;
    }

    unsigned char* m_Data = nullptr;
    std::size_t m_Size = 0;
    std::size_t m_Capacity = 0;
};
