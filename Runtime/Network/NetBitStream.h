#pragma once
// The networking kit's bit stream. Bits are appended at the write position
// and taken at the read position; each byte fills from its most significant
// bit down. Multi-byte integers travel most significant byte first at any bit
// position. A read that needs more bits than remain fails and leaves the read
// position where it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class NetBitStream
{
public:
    NetBitStream() = default;
    // Reads the given bytes in place; the caller keeps them alive.
    NetBitStream(const std::uint8_t* data, std::size_t bytes);

    void Reset();
    // Copies the bytes in and reads them from the start.
    void SetData(const std::uint8_t* data, std::size_t bytes);

    void WriteBit(bool bit);
    // The low `bits` bits of value, most significant first (bits <= 32).
    void WriteBits(std::uint32_t value, int bits);
    void WriteByte(std::uint8_t value) { WriteBits(value, 8); }
    void WriteBytes(const std::uint8_t* data, std::size_t count);
    void WriteUInt16(std::uint16_t value) { WriteBits(value, 16); }
    void WriteUInt32(std::uint32_t value) { WriteBits(value, 32); }
    void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
    void WriteUInt64(std::uint64_t value);
    void WriteFloat(float value);
    // The compact form of small fields: the value's bytes low byte first,
    // each most significant bit first, then the remaining bits % 8 high bits.
    void WriteLowBytesFirst(std::uint32_t value, int bits);
    // Every bit of another stream from its read position on.
    void WriteRemainingOf(const NetBitStream& other);

    bool ReadBit(bool& bit);
    bool ReadBits(std::uint32_t& value, int bits);
    bool ReadByte(std::uint8_t& value);
    bool ReadBytes(std::uint8_t* data, std::size_t count);
    bool ReadUInt16(std::uint16_t& value);
    bool ReadUInt32(std::uint32_t& value) { return ReadBits(value, 32); }
    bool ReadInt32(std::int32_t& value);
    bool ReadUInt64(std::uint64_t& value);
    bool ReadFloat(float& value);
    bool ReadLowBytesFirst(std::uint32_t& value, int bits);
    bool IgnoreBits(std::size_t bits);

    std::size_t GetWriteOffset() const { return m_WriteBits; }
    std::size_t GetReadOffset() const { return m_ReadBits; }
    void SetReadOffset(std::size_t bits) { m_ReadBits = bits < m_WriteBits ? bits : m_WriteBits; }
    std::size_t GetUnreadBits() const { return m_WriteBits - m_ReadBits; }
    std::size_t GetByteCount() const { return (m_WriteBits + 7) / 8; }
    const std::uint8_t* GetData() const { return m_External != nullptr ? m_External : m_Buffer.data(); }

private:
    // Room for `bits` more, in a buffer of its own; the byte writing goes on at.
    std::uint8_t* Grow(std::size_t bits);

    std::vector<std::uint8_t> m_Buffer;
    const std::uint8_t* m_External = nullptr;
    std::size_t m_WriteBits = 0;
    std::size_t m_ReadBits = 0;
};

// Text of at most kStringLimit - 1 bytes behind its 16-bit length; longer
// text is cut, at a UTF-8 character boundary.
constexpr std::size_t kStringLimit = 4096;
void EncodeString(NetBitStream& stream, const std::string& text, std::size_t limit = kStringLimit);
// False, and the read position unchanged, for a length beyond the limit or
// beyond the bits left.
bool DecodeString(NetBitStream& stream, std::string& text, std::size_t limit = kStringLimit);
// At most `limit` bytes of the text, cut at a character, and "..." when cut:
// text from the wire as a report shows it.
std::string ShortenedText(const std::string& text, std::size_t limit);
