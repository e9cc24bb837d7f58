// What a peer's connections carry: game messages batched by reliability,
// the simulated bandwidth and delay they wait behind, and the queue of
// arrivals the main thread takes them from.

#include "Runtime/Network/NetPeerInternal.h"

namespace
{
// What an arrival costs beyond its bytes: its record and its allocations.
constexpr std::size_t kArrivalOverhead = 128;

// Burst the simulated bandwidth allows before it holds messages back.
constexpr double kSimulatedBurstSeconds = 0.1;

// A reliability other than the two unreliable ones falls to the reliable batch, so an unexpected
// value costs bandwidth rather than a lost message.
int BatchKindOf(int reliability)
{
    switch (reliability)
    {
    case kNetUnreliable:
        return kUnsequencedBatch;
    case kNetUnreliableSequenced:
        return kSequencedBatch;
    default:
        return kReliableBatch;
    }
}

// Unreliable packets beyond a datagram stay unreliable in their fragments.
enet_uint32 PacketFlags(int kind)
{
    switch (kind)
    {
    case kUnsequencedBatch:
        return ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    case kSequencedBatch:
        // No sequencing flag is needed: ENet sequences unreliable packets by default and discards
        // one that arrives after a newer one.
        return ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    default:
        return ENET_PACKET_FLAG_RELIABLE;
    }
}
} // namespace

bool NetPeer::Send(const NetBitStream& stream, int reliability, int channel, const NetAddress& target,
                   bool broadcast)
{
    return Send(stream.GetData(), stream.GetByteCount(), reliability, channel, target, broadcast);
}

// True means the message was batched, not that it left: it waits for FlushBatches or for a later
// message that does not fit. The channel is ignored, since SendPacket puts everything on
// kGameChannel. An empty message is refused, as is any message while there is no host.
bool NetPeer::Send(const std::uint8_t* data, std::size_t bytes, int reliability, int /*channel*/,
                   const NetAddress& target, bool broadcast)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Host == nullptr || bytes == 0)
        return false;
    if (!broadcast)
    {
        ENetPeer* peer = FindAcceptedPeer(target);
        return peer != nullptr && Batch(peer, data, bytes, reliability);
    }
    // In a broadcast the target is the one address left out, and connections not yet accepted are
    // passed over. Batch stands before the && so that one failure does not keep the message from
    // the remaining peers. With nobody to send to the result is still true.
    bool sent = true;
    for (const auto& [peer, connection] : m_Connections)
    {
        if (connection->state == Connection::kAccepted && connection->address != target)
            sent = Batch(peer, data, bytes, reliability) && sent;
    }
    return sent;
}

// Expects m_Mutex to be held, as Send does, and a peer that is in m_Connections: at() throws for
// any other.
bool NetPeer::Batch(ENetPeer* peer, const std::uint8_t* data, std::size_t bytes, int reliability)
{
    if (bytes > kMaximumPacketSize)
        return false;
    Connection& connection = *m_Connections.at(peer);
    const int kind = BatchKindOf(reliability);
    NetMessageBatch& batch = connection.batches[std::size_t(kind)];
    // A full batch is sent off and the message opens the next one, so messages of one kind keep
    // their order across batches.
    if (!batch.Append(data, bytes))
    {
        FlushBatch(peer, connection, kind);
        batch.Append(data, bytes);
    }
    // Counts the message bytes alone, once for each peer they are batched for.
    m_BytesQueued += bytes;
    return true;
}

void NetPeer::FlushBatch(ENetPeer* peer, Connection& connection, int kind)
{
    NetMessageBatch& batch = connection.batches[std::size_t(kind)];
    if (batch.IsEmpty())
        return;
    // ENet copies the bytes into the packet, as PacketFlags never asks it not to, so the batch can
    // be cleared and reused at once.
    ENetPacket* packet =
        enet_packet_create(batch.GetBytes().data(), batch.GetBytes().size(), PacketFlags(kind));
    batch.Clear();
    if (packet != nullptr)
        SendPacket(peer, connection, packet);
}

void NetPeer::SendPacket(ENetPeer* peer, Connection& connection, ENetPacket* packet)
{
    // Messages still held back when the simulation is switched off keep new ones queueing behind
    // them, otherwise the new ones would overtake.
    if (IsSimulating() || !connection.delayed.empty())
    {
        // The + 1 makes the range inclusive: a variance of 20 gives 0 to 20 ms.
        const std::uint64_t jitter =
            m_SimulatedVarianceMs > 0 ? m_SimulationRandom() % std::uint64_t(m_SimulatedVarianceMs + 1) : 0;
        // With 100 ms of latency, a message sent at 1000 with a jitter of 20 is due at 1120. The
        // next, sent at 1005 with no jitter, would be due at 1105 and is moved to 1120.
        std::uint64_t releaseAt = m_Clock.load()() + std::uint64_t(m_SimulatedLatencyMs) + jitter;
        // Later messages never overtake earlier ones: ordering survives the variance.
        if (!connection.delayed.empty())
            releaseAt = std::max(releaseAt, connection.delayed.back().releaseAt);
        connection.delayed.push_back({packet, releaseAt});
        return;
    }
    // ENet takes the packet over only when the send succeeds; after a failure it is still ours to
    // destroy.
    if (enet_peer_send(peer, kGameChannel, packet) != 0)
        enet_packet_destroy(packet);
}

// Passing all ignores both the due times and the bandwidth and empties every queue. Otherwise a
// queue is released from its front until a message is not yet due or must wait for bandwidth.
// Takes no lock: Flush and Receive call it with m_Mutex held.
void NetPeer::ReleaseDelayed(bool all)
{
    const std::uint64_t now = m_Clock.load()();
    const double bytesPerMs = double(m_SimulatedBytesPerSecond) / 1000.0;
    for (auto& [peer, connection] : m_Connections)
    {
        if (connection->delayed.empty())
            continue;
        // A connection starts with a full burst; 0 marks a budget not yet used.
        const double burst = bytesPerMs * 1000.0 * kSimulatedBurstSeconds;
        // Time since the last visit refills the budget, up to one burst. At 10000 bytes a second
        // that is 10 bytes a millisecond and a burst of 1000 bytes.
        connection->simulatedBudget =
            connection->budgetAt == 0
                ? burst
                : std::min(connection->simulatedBudget + double(now - connection->budgetAt) * bytesPerMs,
                           burst);
        connection->budgetAt = now;
        while (!connection->delayed.empty() && (all || connection->delayed.front().releaseAt <= now))
        {
            ENetPacket* packet = connection->delayed.front().packet;
            // Only a budget below zero holds messages back, so one message may overdraw it. With
            // 1000 bytes left a 1500-byte message still goes, and the 500 owed take 50 ms to
            // refill at 10 bytes a millisecond. A bandwidth of 0 means no limit.
            const bool limited = !all && bytesPerMs > 0.0 && connection->simulatedBudget < 0.0;
            // Beyond the bandwidth a reliable message waits, an unreliable one is lost.
            if (limited && (packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0)
                break;
            connection->delayed.pop_front();
            if (limited || enet_peer_send(peer, kGameChannel, packet) != 0)
            {
                enet_packet_destroy(packet);
                continue;
            }
            connection->simulatedBudget -= bytesPerMs > 0.0 ? double(packet->dataLength) : 0.0;
        }
    }
}

// Tells whether any batch held something, so that Receive flushes the host only when there was
// something to send.
bool NetPeer::FlushBatches()
{
    bool flushed = false;
    for (auto& [peer, connection] : m_Connections)
    {
        for (int kind = 0; kind < kBatchKinds; ++kind)
        {
            // Looked at before FlushBatch, which leaves the batch empty.
            flushed = flushed || !connection->batches[std::size_t(kind)].IsEmpty();
            FlushBatch(peer, *connection, kind);
        }
    }
    return flushed;
}

void NetPeer::Flush()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Host == nullptr)
        return;
    // The order matters: batches become packets, those already due leave the delay queue, and only
    // then does ENet put what it holds on the wire.
    FlushBatches();
    ReleaseDelayed(false);
    enet_host_flush(m_Host);
}

// Counts what ENet handed to the socket, its own headers and acknowledgements included. The count
// belongs to the host, so it is 0 without one.
std::uint64_t NetPeer::GetBytesOnWire() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Host != nullptr ? m_Host->totalSentData : 0;
}

std::uint64_t NetPeer::GetDatagramsOnWire() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Host != nullptr ? m_Host->totalSentPackets : 0;
}

// Negative values count as 0, which switches that part of the simulation off.
void NetPeer::SetSimulation(float bytesPerSecond, int latencyMs, int varianceMs)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_SimulatedBytesPerSecond = std::max(bytesPerSecond, 0.0f);
    m_SimulatedLatencyMs = std::max(latencyMs, 0);
    m_SimulatedVarianceMs = std::max(varianceMs, 0);
    // Budgets start over with a full burst at the new rate, so a debt run up at the old one does
    // not carry on.
    for (auto& [peer, connection] : m_Connections)
        connection->budgetAt = 0;
}

// Plug-ins are called without m_Mutex, because they may call Send or DeliverFromPlugin, which lock
// it, and the mutex is not recursive. Raw datagrams come first, then each plug-in's Update, then
// packets until one is left for the caller. Null means the queue is empty.
std::unique_ptr<NetPacket> NetPeer::Receive()
{
    std::vector<Datagram> datagrams;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The servicing thread takes what arrives; this frame's messages leave now.
        if (m_Host != nullptr)
        {
            if (FlushBatches())
                enet_host_flush(m_Host);
            ReleaseDelayed(false);
        }
        datagrams.swap(m_Datagrams);
    }
    // A plug-in may detach itself while it handles a packet.
    for (const Datagram& datagram : datagrams)
    {
        const std::vector<NetPeerPlugin*> plugins = m_Plugins;
        for (NetPeerPlugin* plugin : plugins)
        {
            // The first plug-in to claim a datagram ends the round; later ones do not see it.
            if (plugin->OnDatagram(datagram.sender, datagram.data.data(), datagram.data.size()))
                break;
        }
    }
    const std::vector<NetPeerPlugin*> plugins = m_Plugins;
    for (NetPeerPlugin* plugin : plugins)
        plugin->Update();
    while (std::unique_ptr<NetPacket> packet = NextPacket())
    {
        const std::vector<NetPeerPlugin*> offeredTo = m_Plugins;
        // Packets from the kit go straight to the caller. Others are dropped as soon as one
        // plug-in claims them, and the loop goes on to the next.
        if (packet->fromKit ||
            std::none_of(offeredTo.begin(), offeredTo.end(),
                         [&packet](NetPeerPlugin* plugin) { return plugin->OnPacket(*packet); }))
            return packet;
    }
    return nullptr;
}

// One arrival may hold many messages: they are unpacked into m_Unbatched and handed out one at a
// time. That queue is used without the lock, so only the thread that calls Receive may touch it.
std::unique_ptr<NetPacket> NetPeer::NextPacket()
{
    while (m_Unbatched.empty())
    {
        std::unique_ptr<Arrival> arrival;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Arrivals.empty())
                return nullptr;
            arrival = std::move(m_Arrivals.front());
            m_Arrivals.pop_front();
            // Takes off exactly what Enqueue added, so the total returns to 0 when the queue is
            // empty.
            m_ArrivalBytes -= ArrivalCost(*arrival);
        }
        const auto make = [&arrival](std::vector<std::uint8_t>&& data)
        {
            auto packet = std::make_unique<NetPacket>();
            packet->sender = arrival->sender;
            packet->guid = arrival->guid;
            packet->data = std::move(data);
            packet->fromKit = arrival->kind != Arrival::kMessages;
            return packet;
        };
        if (arrival->kind != Arrival::kMessages)
            return make(std::move(arrival->data));
        // Messages read before the malformed part stay queued and are delivered ahead of the
        // notice.
        if (!ForEachBatchedMessage(arrival->data.data(), arrival->data.size(), arrival->clockOffset,
                                   [&](std::vector<std::uint8_t>&& message)
                                   { m_Unbatched.push_back(make(std::move(message))); }))
        {
            // What was left of it is dropped; the application hears why.
            m_Unbatched.push_back(make({kNetModifiedPacket}));
            // Marked as the kit's own so that Receive does not offer it to plug-ins, which could
            // claim it.
            m_Unbatched.back()->fromKit = true;
        }
    }
    std::unique_ptr<NetPacket> packet = std::move(m_Unbatched.front());
    m_Unbatched.pop_front();
    return packet;
}

// The fixed part makes a flood of tiny arrivals count: one of 10 bytes costs 138.
std::size_t NetPeer::ArrivalCost(const Arrival& arrival)
{
    return arrival.data.size() + kArrivalOverhead;
}

// Expects m_Mutex to be held. The cost is taken first, as the move leaves the pointer empty.
void NetPeer::Enqueue(std::unique_ptr<Arrival> arrival)
{
    m_ArrivalBytes += ArrivalCost(*arrival);
    m_Arrivals.push_back(std::move(arrival));
}

// Locks m_Mutex itself, so it must not be called with the lock held. The data reaches the
// application as one packet and is never split into messages.
void NetPeer::DeliverFromPlugin(const NetAddress& sender, std::uint64_t guid, std::vector<std::uint8_t> data)
{
    if (data.empty())
        return;
    auto arrival = std::make_unique<Arrival>();
    arrival->kind = Arrival::kFromKit;
    arrival->sender = sender;
    arrival->guid = guid;
    arrival->data = std::move(data);
    std::lock_guard<std::mutex> lock(m_Mutex);
    Enqueue(std::move(arrival));
}

// Takes no lock, unlike DeliverFromPlugin: the caller must already hold m_Mutex.
void NetPeer::DeliverNotice(const NetAddress& sender, std::uint64_t guid, std::uint8_t message)
{
    auto arrival = std::make_unique<Arrival>();
    arrival->kind = Arrival::kFromKit;
    arrival->sender = sender;
    arrival->guid = guid;
    arrival->data = {message};
    Enqueue(std::move(arrival));
}
