/*
 * Stores 32-bit values in a singly linked chain of cells, counting used space and capacity in
 * bytes. Each cell owns the next, while a plain pointer to the last one lets appending skip the
 * walk. Counting and flattening walk the whole chain from the first cell.
 */
#include "Runtime/Filters/Mesh/ChunkedArray.h"

#include <algorithm>
#include <cstring>

// Raised to at least one value's size, so that the first cell can take an append and doubling
// never starts from zero.
ChunkedArray::ChunkedArray(size_t firstCellBytes)
    : m_First(MakeCell(std::max(firstCellBytes, sizeof(std::uint32_t)))), m_Last(m_First.get())
{
}

ChunkedArray::~ChunkedArray()
{
    // Unlinked one by one: a long chain must not unwind recursively.
    while (m_First != nullptr)
        m_First = std::move(m_First->next);
}

std::unique_ptr<ChunkedArray::Cell> ChunkedArray::MakeCell(size_t capacity)
{
    auto cell = std::make_unique<Cell>();
    // Rounds down: a capacity of 10 bytes gives room for 2 values, and at 8 used bytes Append sees
    // 2 left and adds a cell.
    cell->buffer = std::make_unique_for_overwrite<std::uint32_t[]>(capacity / sizeof(std::uint32_t));
    cell->used = 0;
    cell->capacity = capacity;
    return cell;
}

void ChunkedArray::AddCell()
{
    m_Last->next = MakeCell(m_Last->capacity * 2);
    m_Last = m_Last->next.get();
}

size_t ChunkedArray::GetCount() const
{
    size_t bytes = 0;
    for (const Cell* cell = m_First.get(); cell != nullptr; cell = cell->next.get())
        bytes += cell->used;
    return bytes / sizeof(std::uint32_t);
}

std::uint32_t* ChunkedArray::Flatten()
{
    // The previous block is freed first, so pointers from an earlier call are invalid even when
    // this one returns null.
    m_Flattened.reset();
    const size_t count = GetCount();
    if (count == 0)
        return nullptr;
    m_Flattened = std::make_unique_for_overwrite<std::uint32_t[]>(count);
    std::uint8_t* at = reinterpret_cast<std::uint8_t*>(m_Flattened.get());
    for (const Cell* cell = m_First.get(); cell != nullptr; cell = cell->next.get())
    {
        std::memcpy(at, cell->buffer.get(), cell->used);
        at += cell->used;
    }
    return m_Flattened.get();
}
