#pragma once
// A growable in-memory byte stream: physics cooking writes its cooked bytes
// here and the kit reads them back to make its meshes. Reads are bounded by
// the capacity and copy nothing past it; stores grow the buffer in steps of
// at least 4096 bytes, so that many small stores do not reallocate each time.

#include <cstddef>
#include <cstdint>

class MemoryStream
{
public:
    // With a buffer, reads the caller's bytes (capacity = size, not owned);
    // without one, allocates size bytes and owns them.
    MemoryStream(std::uint8_t* buffer, std::uint32_t size);
    virtual ~MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // The typed reads answer 0 when the read fails.
    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    std::uint32_t ReadDword();
    float ReadFloat();
    double ReadDouble();
    // Copies nothing and keeps the position when n bytes would pass the capacity.
    bool ReadBuffer(void* destination, std::uint32_t n);

    MemoryStream& StoreByte(std::uint8_t value);
    MemoryStream& StoreWord(std::uint16_t value);
    MemoryStream& StoreDword(std::uint32_t value);
    MemoryStream& StoreFloat(float value);
    MemoryStream& StoreDouble(double value);
    // False, storing nothing, when the stream would pass 4 GB.
    bool StoreBuffer(const void* source, std::uint32_t n);

    std::uint32_t GetReadPosition() const { return m_ReadPosition; }
    void SetReadPosition(std::uint32_t position) { m_ReadPosition = position; }
    std::uint32_t GetWritePosition() const { return m_WritePosition; }
    std::uint32_t GetCapacity() const { return m_Capacity; }
    const std::uint8_t* GetData() const { return m_Buffer; }

private:
    template <class T> T ReadValue();
    template <class T> MemoryStream& StoreValue(T value);

    std::uint32_t m_ReadPosition = 0;
    std::uint32_t m_WritePosition = 0;
    std::uint32_t m_Capacity = 0;
    std::uint8_t* m_Buffer = nullptr;
    bool m_OwnsBuffer = false;
};
