#pragma once
// A stack of plain values that holds its first N in place and goes to the
// heap only when deeper: readers made per object then allocate nothing for
// their usual nesting.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

template <class T, size_t N> class InlineStack
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    InlineStack() = default;
    // Elements point into the object itself.
    InlineStack(const InlineStack&) = delete;
    InlineStack& operator=(const InlineStack&) = delete;

    bool empty() const { return m_Size == 0; }
    size_t size() const { return m_Size; }
    void clear() { m_Size = 0; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    void pop_back() { m_Size--; }
    void push_back(T value)
    {
        if (m_Size == m_Capacity)
            Grow();
        m_Data[m_Size++] = value;
    }

private:
    void Grow()
    {
        std::unique_ptr<T[]> grown(new T[m_Capacity * 2]);
        std::copy(m_Data, m_Data + m_Size, grown.get());
        m_Capacity *= 2;
        m_Heap = std::move(grown);
        m_Data = m_Heap.get();
    }

    T m_Inline[N];
    T* m_Data = m_Inline;
    size_t m_Size = 0;
    size_t m_Capacity = N;
    std::unique_ptr<T[]> m_Heap;
};
