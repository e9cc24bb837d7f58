/*
 * Packs messages into one buffer and takes them apart again. Append puts a variable-length header
 * before each message: the length doubled, with the low bit set when the nine stamp bytes were
 * left out. ForEachBatchedMessage reads the same headers, restores those bytes and hands each
 * message on. Both sides remember the last stamp seen, so they must walk the messages in the same
 * order, and Clear must forget the stamp together with the bytes.
 */
#include "Runtime/Network/NetMessageBatch.h"

#include "Runtime/Network/NetPeer.h"

namespace
{
constexpr std::size_t kStampedHeader = 9;
constexpr std::size_t kMaximumLengthBytes = 5;

bool IsStamped(const std::uint8_t* data, std::size_t bytes)
{
    return bytes >= kStampedHeader && data[0] == kNetTimestamp;
}

std::uint64_t ReadStamp(const std::uint8_t* data)
{
    std::uint64_t stamp = 0;
    for (std::size_t i = 1; i < kStampedHeader; ++i)
        stamp = (stamp << 8) | data[i];
    return stamp;
}

void WriteStamp(std::uint8_t* data, std::uint64_t stamp)
{
    for (std::size_t i = kStampedHeader - 1; i >= 1; --i, stamp >>= 8)
        data[i] = std::uint8_t(stamp);
}

// Seven bits per byte, lowest first, the top bit marking that more follow: 200 goes out as 0xC8
// 0x01.
void WriteLength(std::vector<std::uint8_t>& out, std::size_t value)
{
    while (value >= 0x80)
    {
        out.push_back(std::uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(std::uint8_t(value));
}

bool ReadLength(const std::uint8_t*& at, const std::uint8_t* end, std::size_t& value)
{
    value = 0;
    for (std::size_t i = 0; i < kMaximumLengthBytes && at < end; ++i)
    {
        const std::uint8_t byte = *at++;
        value |= std::size_t(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}
} // namespace

bool NetMessageBatch::Append(const std::uint8_t* data, std::size_t bytes)
{
    const bool sameStamp = m_HasStamp && IsStamped(data, bytes) && ReadStamp(data) == m_Stamp;
    const std::size_t skipped = sameStamp ? kStampedHeader : 0;
    // The header is counted at its longest, five bytes, so a batch can close slightly below the
    // capacity.
    if (!m_Bytes.empty() && m_Bytes.size() + kMaximumLengthBytes + bytes - skipped > kCapacity)
        return false;
    if (IsStamped(data, bytes))
    {
        m_Stamp = ReadStamp(data);
        m_HasStamp = true;
    }
    WriteLength(m_Bytes, (bytes - skipped) * 2 + (sameStamp ? 1 : 0));
    m_Bytes.insert(m_Bytes.end(), data + skipped, data + bytes);
    return true;
}

void NetMessageBatch::Clear()
{
    m_Bytes.clear();
    m_HasStamp = false;
}

bool ForEachBatchedMessage(const std::uint8_t* data, std::size_t bytes, std::int64_t clockOffset,
                           const std::function<void(std::vector<std::uint8_t>&&)>& deliver)
{
    const std::uint8_t* at = data;
    const std::uint8_t* const end = data + bytes;
    std::uint64_t stamp = 0;
    bool hasStamp = false;
    while (at < end)
    {
        std::size_t header = 0;
        if (!ReadLength(at, end, header))
            return false;
        const std::size_t length = header / 2;
        const bool sameStamp = (header & 1) != 0;
        if (length > std::size_t(end - at) || (sameStamp && !hasStamp) || (!sameStamp && length == 0))
            return false;
        std::vector<std::uint8_t> message;
        message.reserve(length + (sameStamp ? kStampedHeader : 0));
        if (sameStamp)
        {
            message.resize(kStampedHeader);
            message[0] = kNetTimestamp;
            WriteStamp(message.data(), stamp);
        }
        message.insert(message.end(), at, at + length);
        at += length;
        if (!sameStamp && IsStamped(message.data(), message.size()))
        {
            // The stamp is kept already shifted, so messages that share it get the receiver's time
            // without the offset being added twice. A negative offset works through unsigned
            // wrap-around.
            stamp = ReadStamp(message.data()) + std::uint64_t(clockOffset);
            hasStamp = true;
            WriteStamp(message.data(), stamp);
        }
        deliver(std::move(message));
    }
    return true;
}
