#pragma once
// For the networking kit's sources: its channels and bounds, the handshake's
// messages, the ENet address conversions, and the records of a connection,
// an arrival and a raw datagram.

#include "Runtime/Network/NetMessageBatch.h"
#include "Runtime/Network/NetPeer.h"
#include "Runtime/Utilities/TokenBucket.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <enet/enet.h>
#include <string>
#include <vector>

// Cryptographically random bytes.
void FillRandom(void* data, std::size_t bytes);

// Channel 0 carries the game's messages, channel 1 the kit's handshake.
constexpr enet_uint8 kGameChannel = 0;
constexpr enet_uint8 kHandshakeChannel = 1;
constexpr std::size_t kChannelCount = 2;

// A hostile peer must not make the host buffer without bound.
constexpr std::size_t kMaximumPacketSize = 1024 * 1024;
constexpr std::size_t kMaximumWaitingData = 4 * 1024 * 1024;
// Raw datagrams kept for the plug-ins between two receives.
constexpr std::size_t kMaximumDatagrams = 256;

constexpr std::size_t kNonceSize = 16;
constexpr std::size_t kMaximumPasswordSize = 255;
// The clocks drift apart: each side measures the other's again this often.
constexpr std::uint64_t kClockProbeIntervalMs = 5000;
// Probes a connection's other side may have answered: a few at once, then
// one a second, far above what it needs.
constexpr double kClockEchoesPerSecond = 1.0;
constexpr double kClockEchoBurst = 4.0;

// Batches by reliability, flushed in this order so that an unreliable
// message never overtakes a reliable one sent before it.
enum BatchKind
{
    kReliableBatch,
    kSequencedBatch,
    kUnsequencedBatch,
    kBatchKinds,
};

inline NetAddress FromENet(const ENetAddress& address)
{
    NetAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    return result;
}

inline ENetAddress ToENet(const NetAddress& address)
{
    ENetAddress result;
    result.host = address.binaryAddress;
    result.port = address.port;
    return result;
}

inline bool SendOn(ENetPeer* peer, const std::uint8_t* data, std::size_t bytes, enet_uint32 flags,
                   enet_uint8 channel)
{
    ENetPacket* packet = enet_packet_create(data, bytes, flags);
    if (packet == nullptr)
        return false;
    if (enet_peer_send(peer, channel, packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

inline void SendHandshake(ENetPeer* peer, const NetBitStream& message)
{
    SendOn(peer, message.GetData(), message.GetByteCount(), ENET_PACKET_FLAG_RELIABLE, kHandshakeChannel);
}

// What the servicing thread hands to the main thread.
struct NetPeer::Arrival
{
    enum Kind
    {
        kMessages, // a batch from the other side
        kFromKit,  // made by this kit or one of its plug-ins
    };
    Kind kind = kMessages;
    NetAddress sender;
    std::uint64_t guid = kUnassignedGUID;
    std::vector<std::uint8_t> data;
    std::int64_t clockOffset = 0;
};

struct NetPeer::Datagram
{
    NetAddress sender;
    std::vector<std::uint8_t> data;
};

struct NetPeer::Connection
{
    enum State
    {
        kConnecting,
        kAwaitingResponse,
        kAwaitingAcceptance,
        kAccepted,
        kClosing,
    };
    struct Delayed
    {
        ENetPacket* packet = nullptr;
        std::uint64_t releaseAt = 0;
    };
    // One measurement of the other side's clock: what to add to its times,
    // and the round trip it was taken over.
    struct ClockSample
    {
        std::int64_t offset = 0;
        std::uint64_t roundTrip = 0;
    };
    static constexpr std::size_t kClockSamples = 8;

    // The other side read its clock at `remoteTime`, between our `sentAt`
    // and `receivedAt`: halfway, as far as we can tell.
    void MeasureClock(std::uint64_t sentAt, std::uint64_t remoteTime, std::uint64_t receivedAt)
    {
        ClockSample& sample = clockSamples[nextClockSample];
        sample.roundTrip = receivedAt >= sentAt ? receivedAt - sentAt : 0;
        sample.offset = std::int64_t(sentAt + sample.roundTrip / 2 - remoteTime);
        nextClockSample = (nextClockSample + 1) % kClockSamples;
        clockSampleCount = std::min(clockSampleCount + 1, kClockSamples);
    }

    NetAddress address;
    std::uint64_t guid = kUnassignedGUID;
    bool outgoing = false;
    State state = kConnecting;
    std::string password;
    std::array<std::uint8_t, kNonceSize> nonce{};
    std::uint64_t challengedAt = 0;
    // Incoming: the application counts it as one of its own (a player).
    bool joined = false;

    // The least disturbed of the recent measurements gives the offset.
    std::array<ClockSample, kClockSamples> clockSamples{};
    std::size_t clockSampleCount = 0;
    std::size_t nextClockSample = 0;
    std::uint64_t lastClockProbe = 0;
    TokenBucket clockEchoes{kClockEchoesPerSecond, kClockEchoBurst, 0};

    std::array<NetMessageBatch, kBatchKinds> batches;
    // Network simulation: packets in the order they leave, and the bandwidth left.
    std::deque<Delayed> delayed;
    double simulatedBudget = 0.0;
    std::uint64_t budgetAt = 0;

    ~Connection()
    {
        for (const Delayed& entry : delayed)
            enet_packet_destroy(entry.packet);
    }

    std::int64_t ClockOffset() const
    {
        const auto best = std::min_element(clockSamples.begin(), clockSamples.begin() + clockSampleCount,
                                           [](const ClockSample& a, const ClockSample& b)
                                           { return a.roundTrip < b.roundTrip; });
        return clockSampleCount > 0 ? best->offset : 0;
    }
};
