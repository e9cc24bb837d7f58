/*
 * Packs values into a byte buffer bit by bit, highest bit first and without padding, and reads
 * them back in the same order. Separate write and read positions, both counted in bits, let a
 * stream be filled and then read. Writers make room through Grow, which first copies borrowed
 * bytes into the stream's own buffer; readers check the unread bits before they move. At the end,
 * length-prefixed strings are coded on top, cut so that no UTF-8 character is split.
 */
#include "Runtime/Network/NetBitStream.h"

#include <algorithm>
#include <cstring>

// Borrows the bytes without copying them, so they must stay alive until the stream is done with or
// first written to.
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

// Unlike the constructor, this copies the bytes, so the source may go afterwards.
void NetBitStream::SetData(const std::uint8_t* data, std::size_t bytes)
{
    m_External = nullptr;
    m_Buffer.assign(data, data + bytes);
    m_WriteBits = bytes * 8;
    m_ReadBits = 0;
}

void NetBitStream::WriteBit(bool bit)
{
    WriteBits(bit ? 1u : 0u, 1);
}

// Returns the byte that holds the next write position. With 13 bits written and 8 more wanted, the
// buffer becomes (13 + 8 + 7) / 8 = 3 bytes and the result points at byte 1. The pointer is good
// only until the buffer grows again.
std::uint8_t* NetBitStream::Grow(std::size_t bits)
{
    if (m_External != nullptr)
    {
        m_Buffer.assign(m_External, m_External + GetByteCount());
        m_External = nullptr;
    }
    // resize fills new bytes with zeros, which the writers need because they OR their bits in.
    m_Buffer.resize((m_WriteBits + bits + 7) / 8);
    return m_Buffer.data() + m_WriteBits / 8;
}

// Fills the current byte, then whole bytes, from the value's highest bit down.
void NetBitStream::WriteBits(std::uint32_t value, int bits)
{
    Grow(std::size_t(bits));
    while (bits > 0)
    {
        const int used = int(m_WriteBits % 8);
        const int take = std::min(8 - used, bits);
        // Writing 101 in binary with 6 bits of the byte used takes two rounds: first 10 goes into
        // the last two bits, then 1 becomes the top bit of the next byte. Bits of the value above
        // the requested count are masked off.
        const std::uint32_t chunk = (value >> (bits - take)) & ((1u << take) - 1u);
        m_Buffer[m_WriteBits / 8] |= std::uint8_t(chunk << (8 - used - take));
        m_WriteBits += std::size_t(take);
        bits -= take;
    }
}

// Whole bytes at a byte boundary are copied; elsewhere each straddles two.
void NetBitStream::WriteBytes(const std::uint8_t* data, std::size_t count)
{
    // The data must not lie in this stream's own buffer, as Grow may move it.
    if (count == 0)
        return;
    const unsigned used = unsigned(m_WriteBits % 8);
    std::uint8_t* out = Grow(count * 8);
    if (used == 0)
        std::memcpy(out, data, count);
    else
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            // With 3 bits used, 0xB4 puts its upper five bits (0x16) into the rest of the current
            // byte and its lower three (0x80) at the top of the next. Grow has made room for that
            // extra last byte.
            out[i] |= std::uint8_t(data[i] >> used);
            out[i + 1] = std::uint8_t(data[i] << (8 - used));
        }
    }
    m_WriteBits += count * 8;
}

void NetBitStream::WriteUInt64(std::uint64_t value)
{
    // High half first, the order in which ReadUInt64 joins them.
    WriteUInt32(std::uint32_t(value >> 32));
    WriteUInt32(std::uint32_t(value));
}

void NetBitStream::WriteFloat(float value)
{
    std::uint32_t bits;
    // Copies the bit pattern; no numeric conversion takes place.
    std::memcpy(&bits, &value, sizeof(bits));
    WriteUInt32(bits);
}

// For 20 bits of 0xABCDE this writes 0xDE, 0xBC and then 0xA in four bits. ReadLowBytesFirst must
// be given the same bit count.
void NetBitStream::WriteLowBytesFirst(std::uint32_t value, int bits)
{
    int shift = 0;
    for (; bits - shift >= 8; shift += 8)
        WriteBits((value >> shift) & 0xFFu, 8);
    if (bits > shift)
        WriteBits(value >> shift, bits - shift);
}

// Bit by bit only up to the source's next byte boundary and after its last
// whole byte: a large frame costs what copying its bytes costs.
void NetBitStream::WriteRemainingOf(const NetBitStream& other)
{
    // A second reader over the same bytes leaves the other stream's read position alone. The other
    // stream must not be this one, since writing may move the bytes being read.
    NetBitStream reader(other.GetData(), other.GetByteCount());
    // The constructor counted whole bytes; the real bit count keeps padding in the last byte from
    // being sent as data.
    reader.m_WriteBits = other.m_WriteBits;
    reader.m_ReadBits = other.m_ReadBits;
    // With the read position at 13 and 45 bits written, the head is 3 bits, then come 3 whole
    // bytes and a tail of 5 bits. The minimum covers a source that ends before the next byte
    // boundary.
    const std::size_t head = std::min((8 - reader.m_ReadBits % 8) % 8, reader.GetUnreadBits());
    std::uint32_t bits = 0;
    reader.ReadBits(bits, int(head));
    WriteBits(bits, int(head));
    const std::size_t wholeBytes = reader.GetUnreadBits() / 8;
    WriteBytes(reader.GetData() + reader.m_ReadBits / 8, wholeBytes);
    // WriteBytes took the bytes straight from memory, so the reader has to be moved by hand.
    reader.m_ReadBits += wholeBytes * 8;
    const int tail = int(reader.GetUnreadBits());
    reader.ReadBits(bits, tail);
    WriteBits(bits, tail);
}

bool NetBitStream::ReadBit(bool& bit)
{
    std::uint32_t value = 0;
    if (!ReadBits(value, 1))
        return false;
    bit = value != 0;
    return true;
}

bool NetBitStream::ReadBits(std::uint32_t& value, int bits)
{
    // Checked before anything moves: a failed read leaves both the value and the read position as
    // they were.
    if (GetUnreadBits() < std::size_t(bits))
        return false;
    const std::uint8_t* data = GetData();
    std::uint32_t result = 0;
    while (bits > 0)
    {
        const int used = int(m_ReadBits % 8);
        const int take = std::min(8 - used, bits);
        // Mirrors WriteBits: shifts the wanted bits down to the bottom of the byte and masks off
        // those already read.
        const std::uint32_t chunk =
            (std::uint32_t(data[m_ReadBits / 8]) >> (8 - used - take)) & ((1u << take) - 1u);
        result = (result << take) | chunk;
        m_ReadBits += std::size_t(take);
        bits -= take;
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
    // Dividing the unread bits, rather than multiplying count by 8, cannot overflow for a huge
    // count.
    if (GetUnreadBits() / 8 < count)
        return false;
    if (count == 0)
        return true;
    const unsigned used = unsigned(m_ReadBits % 8);
    const std::uint8_t* in = GetData() + m_ReadBits / 8;
    if (used == 0)
        std::memcpy(data, in, count);
    else
    {
        for (std::size_t i = 0; i < count; ++i)
            data[i] = std::uint8_t(in[i] << used | in[i + 1] >> (8 - used));
    }
    m_ReadBits += count * 8;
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
    // Tested for both halves at once, so a short stream does not lose its high half to a failed
    // read.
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
    // Covers the whole value, so the reads below cannot fail halfway.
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

// Skips all the bits or none.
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
    // text[end] is the first byte to be dropped. If it is a UTF-8 continuation byte (10xxxxxx),
    // the cut would split a character, so it moves back: for 61 C3 A9 and a limit of 2 the result
    // is 1.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u)
        --end;
    return end;
}
} // namespace

std::string ShortenedText(const std::string& text, std::size_t limit)
{
    // The dots come on top of the limit, so a shortened text can be up to limit + 3 bytes long.
    return text.size() <= limit ? text : text.substr(0, CutAtCharacter(text, limit)) + "...";
}

void EncodeString(NetBitStream& stream, const std::string& text, std::size_t limit)
{
    // At most limit - 1 bytes are sent, because DecodeString refuses a length equal to its limit.
    // The limit must be at least 1, and at most 65536 for the length to fit its 16 bits.
    const std::size_t length = CutAtCharacter(text, limit - 1);
    stream.WriteUInt16(std::uint16_t(length));
    stream.WriteBytes(reinterpret_cast<const std::uint8_t*>(text.data()), length);
}

bool DecodeString(NetBitStream& stream, std::string& text, std::size_t limit)
{
    // Remembered so that a refused string also gives back its length field; the caller's text
    // stays unchanged then.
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
