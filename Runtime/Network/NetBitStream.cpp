#include "Runtime/Network/NetBitStream.h"

#include <cstring>

NetBitStream::NetBitStream(const std::uint8_t* data, std::size_t bytes)
    : m_External(data), m_WriteBits(bytes * 8)
{
}

void NetBitStream::Reset()
{
    m_Buffer.clear();
    m_External = nullptr;
    m_WriteBits = 0;
    m_ReadBits = 0;
}

void NetBitStream::SetData(const std::uint8_t* data, std::size_t bytes)
{
    m_External = nullptr;
    m_Buffer.assign(data, data + bytes);
    m_WriteBits = bytes * 8;
    m_ReadBits = 0;
}

void NetBitStream::WriteBit(bool bit)
{
    if (m_External != nullptr)
    {
        m_Buffer.assign(m_External, m_External + GetByteCount());
        m_External = nullptr;
    }
    if (m_WriteBits % 8 == 0)
        m_Buffer.push_back(0);
    if (bit)
        m_Buffer[m_WriteBits / 8] |= std::uint8_t(0x80u >> (m_WriteBits % 8));
    ++m_WriteBits;
}

void NetBitStream::WriteBits(std::uint32_t value, int bits)
{
    for (int bit = bits - 1; bit >= 0; --bit)
        WriteBit(((value >> bit) & 1u) != 0);
}

void NetBitStream::WriteBytes(const std::uint8_t* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        WriteBits(data[i], 8);
}

void NetBitStream::WriteUInt64(std::uint64_t value)
{
    WriteUInt32(std::uint32_t(value >> 32));
    WriteUInt32(std::uint32_t(value));
}

void NetBitStream::WriteFloat(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteUInt32(bits);
}

void NetBitStream::WriteLowBytesFirst(std::uint32_t value, int bits)
{
    int shift = 0;
    for (; bits - shift >= 8; shift += 8)
        WriteBits((value >> shift) & 0xFFu, 8);
    if (bits > shift)
        WriteBits(value >> shift, bits - shift);
}

void NetBitStream::WriteRemainingOf(const NetBitStream& other)
{
    NetBitStream reader(other.GetData(), other.GetByteCount());
    reader.m_WriteBits = other.m_WriteBits;
    reader.m_ReadBits = other.m_ReadBits;
    bool bit = false;
    while (reader.ReadBit(bit))
        WriteBit(bit);
}

bool NetBitStream::ReadBit(bool& bit)
{
    if (m_ReadBits >= m_WriteBits)
        return false;
    bit = (GetData()[m_ReadBits / 8] & (0x80u >> (m_ReadBits % 8))) != 0;
    ++m_ReadBits;
    return true;
}

bool NetBitStream::ReadBits(std::uint32_t& value, int bits)
{
    if (GetUnreadBits() < std::size_t(bits))
        return false;
    std::uint32_t result = 0;
    for (int i = 0; i < bits; ++i)
    {
        bool bit = false;
        ReadBit(bit);
        result = (result << 1) | (bit ? 1u : 0u);
    }
    value = result;
    return true;
}

bool NetBitStream::ReadByte(std::uint8_t& value)
{
    std::uint32_t bits = 0;
    if (!ReadBits(bits, 8))
        return false;
    value = std::uint8_t(bits);
    return true;
}

bool NetBitStream::ReadBytes(std::uint8_t* data, std::size_t count)
{
    if (GetUnreadBits() / 8 < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        ReadByte(data[i]);
    return true;
}

bool NetBitStream::ReadUInt16(std::uint16_t& value)
{
    std::uint32_t bits = 0;
    if (!ReadBits(bits, 16))
        return false;
    value = std::uint16_t(bits);
    return true;
}

bool NetBitStream::ReadInt32(std::int32_t& value)
{
    std::uint32_t bits = 0;
    if (!ReadUInt32(bits))
        return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool NetBitStream::ReadUInt64(std::uint64_t& value)
{
    if (GetUnreadBits() < 64)
        return false;
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    ReadUInt32(high);
    ReadUInt32(low);
    value = (std::uint64_t(high) << 32) | low;
    return true;
}

bool NetBitStream::ReadFloat(float& value)
{
    std::uint32_t bits = 0;
    if (!ReadUInt32(bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool NetBitStream::ReadLowBytesFirst(std::uint32_t& value, int bits)
{
    if (GetUnreadBits() < std::size_t(bits))
        return false;
    std::uint32_t result = 0;
    int shift = 0;
    for (; bits - shift >= 8; shift += 8)
    {
        std::uint32_t byte = 0;
        ReadBits(byte, 8);
        result |= byte << shift;
    }
    if (bits > shift)
    {
        std::uint32_t rest = 0;
        ReadBits(rest, bits - shift);
        result |= rest << shift;
    }
    value = result;
    return true;
}

bool NetBitStream::IgnoreBits(std::size_t bits)
{
    if (GetUnreadBits() < bits)
        return false;
    m_ReadBits += bits;
    return true;
}

namespace
{
// The longest prefix of at most `limit` bytes that ends on a character.
std::size_t CutAtCharacter(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u)
        --end;
    return end;
}
} // namespace

void EncodeString(NetBitStream& stream, const std::string& text, std::size_t limit)
{
    const std::size_t length = CutAtCharacter(text, limit - 1);
    stream.WriteUInt16(std::uint16_t(length));
    stream.WriteBytes(reinterpret_cast<const std::uint8_t*>(text.data()), length);
}

bool DecodeString(NetBitStream& stream, std::string& text, std::size_t limit)
{
    const std::size_t start = stream.GetReadOffset();
    std::uint16_t length = 0;
    if (!stream.ReadUInt16(length))
        return false;
    std::string decoded(length, '\0');
    if (length >= limit || !stream.ReadBytes(reinterpret_cast<std::uint8_t*>(decoded.data()), length))
    {
        stream.SetReadOffset(start);
        return false;
    }
    text = std::move(decoded);
    return true;
}
