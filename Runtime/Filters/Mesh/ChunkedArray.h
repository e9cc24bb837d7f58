#pragma once
// A growable store of 32-bit values in a chain of cells, each twice the size
// of the one before, so that appending never moves what is stored. Flatten
// copies the values into one block once they are complete.

#include <cstddef>
#include <cstdint>
#include <memory>

class ChunkedArray
{
public:
    explicit ChunkedArray(size_t firstCellBytes);
    ~ChunkedArray();
    ChunkedArray(const ChunkedArray&) = delete;
    ChunkedArray& operator=(const ChunkedArray&) = delete;

    void Append(std::uint32_t value)
    {
        if (m_Last->capacity - m_Last->used < sizeof(std::uint32_t))
            AddCell();
        m_Last->buffer[m_Last->used / sizeof(std::uint32_t)] = value;
        m_Last->used += sizeof(std::uint32_t);
    }

    // Every value in order, in one block that the array owns until the next
    // Flatten or its destruction; null when it holds none.
    std::uint32_t* Flatten();
    size_t GetCount() const;

private:
    struct Cell
    {
        std::unique_ptr<Cell> next;
        std::unique_ptr<std::uint32_t[]> buffer;
        // In bytes.
        size_t used;
        size_t capacity;
    };

    static std::unique_ptr<Cell> MakeCell(size_t capacity);
    void AddCell();

    std::unique_ptr<Cell> m_First;
    Cell* m_Last;
    std::unique_ptr<std::uint32_t[]> m_Flattened;
};
