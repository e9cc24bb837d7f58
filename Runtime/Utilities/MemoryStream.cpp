/*
 * Reads and writes raw bytes through two independent positions in one buffer. The buffer is either
 * the caller's or owned; when a write needs room, the stream moves to a larger buffer of its own
 * and leaves the caller's unfreed. The typed calls all go through ReadBuffer and StoreBuffer, in
 * the machine's byte order.
 */
#include "Runtime/Utilities/MemoryStream.h"

#include <cstring>
#include <limits>

MemoryStream::MemoryStream(std::uint8_t* buffer, std::uint32_t size) : m_Capacity(size)
{
    if (buffer != nullptr)
    {
        m_Buffer = buffer;
        return;
    }
    // Zeroed, so that a read past the written bytes finds no stale memory.
    m_Buffer = new std::uint8_t[size]();
    m_OwnsBuffer = true;
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer)
        delete[] m_Buffer;
}

bool MemoryStream::ReadBuffer(void* destination, std::uint32_t n)
{
    // Summed in 64 bits so that a huge n cannot wrap past the check. A failed read leaves the
    // position alone.
    if (std::uint64_t(m_ReadPosition) + n > m_Capacity)
        return false;
    if (n != 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return true;
}

bool MemoryStream::StoreBuffer(const void* source, std::uint32_t n)
{
    // Capacity 16 with 12 bytes written and n = 4 grows to 16 + 4096 = 4112.
    if (std::uint64_t(m_WritePosition) + n >= m_Capacity)
    {
        // An exact fill grows too, as the kit's streams always did.
        const std::uint64_t growth = n <= 4096 ? 4096 : 2 * std::uint64_t(n);
        const std::uint64_t capacity = m_Capacity + growth;
        if (capacity > std::numeric_limits<std::uint32_t>::max())
            return false;
        auto* grown = new std::uint8_t[capacity]();
        std::memcpy(grown, m_Buffer, m_WritePosition);
        if (m_OwnsBuffer)
            delete[] m_Buffer;
        m_Buffer = grown;
        m_OwnsBuffer = true;
        m_Capacity = std::uint32_t(capacity);
    }
    if (n != 0)
        std::memcpy(m_Buffer + m_WritePosition, source, n);
    m_WritePosition += n;
    return true;
}

// A read that does not fit gives 0, the same as a stored 0.
template <class T> T MemoryStream::ReadValue()
{
    T value;
    return ReadBuffer(&value, sizeof value) ? value : T(0);
}

// Returns the stream so that stores can be chained.
template <class T> MemoryStream& MemoryStream::StoreValue(T value)
{
    StoreBuffer(&value, sizeof value);
    return *this;
}

std::uint8_t MemoryStream::ReadByte()
{
    return ReadValue<std::uint8_t>();
}

std::uint16_t MemoryStream::ReadWord()
{
    return ReadValue<std::uint16_t>();
}

std::uint32_t MemoryStream::ReadDword()
{
    return ReadValue<std::uint32_t>();
}

float MemoryStream::ReadFloat()
{
    return ReadValue<float>();
}

double MemoryStream::ReadDouble()
{
    return ReadValue<double>();
}

// Values carry no type or size mark, so they must be read back with matching calls in the same
// order.
MemoryStream& MemoryStream::StoreByte(std::uint8_t value)
{
    return StoreValue(value);
}

MemoryStream& MemoryStream::StoreWord(std::uint16_t value)
{
    return StoreValue(value);
}

MemoryStream& MemoryStream::StoreDword(std::uint32_t value)
{
    return StoreValue(value);
}

MemoryStream& MemoryStream::StoreFloat(float value)
{
    return StoreValue(value);
}

MemoryStream& MemoryStream::StoreDouble(double value)
{
    return StoreValue(value);
}
