#pragma once
// Several game messages for one connection in one kit packet, so that a
// frame's sends cost a packet per connection and reliability rather than one
// each. Every message goes behind its length; a message that carries the same
// time stamp as the one before it in the batch leaves the stamp out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class NetMessageBatch
{
public:
    // What one batch may hold before it goes out: a datagram's worth, so that
    // unreliable batches are never fragmented.
    static constexpr std::size_t kCapacity = 1200;

    // False when the message does not fit beside what the batch holds; an
    // empty batch takes any message.
    bool Append(const std::uint8_t* data, std::size_t bytes);
    bool IsEmpty() const { return m_Bytes.empty(); }
    const std::vector<std::uint8_t>& GetBytes() const { return m_Bytes; }
    void Clear();

private:
    std::vector<std::uint8_t> m_Bytes;
    std::uint64_t m_Stamp = 0;
    bool m_HasStamp = false;
};

// Hands each message of a received batch to `deliver`, its time stamp moved
// by `clockOffset` milliseconds into the receiver's clock. False for a
// malformed batch; the messages before the fault have been delivered.
bool ForEachBatchedMessage(const std::uint8_t* data, std::size_t bytes, std::int64_t clockOffset,
                           const std::function<void(std::vector<std::uint8_t>&&)>& deliver);
