#pragma once
// Bytes in a mapping of their own, which grows in place or moves without
// copying. Large ones are backed by huge pages where the system allows:
// faulting a big body in in small pages costs more than receiving it.

#include <cstddef>
#include <cstdint>

class MappedBytes
{
public:
    // At least one zeroed byte, so that the data is never null.
    MappedBytes();
    ~MappedBytes();
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;

    // Keeps the bytes; false, with nothing changed, when the system has no
    // room.
    bool Grow(size_t size);
    uint8_t* Data() const { return m_Data; }
    size_t MappedSize() const { return m_MappedSize; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_MappedSize = 0;
};
