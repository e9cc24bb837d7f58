// The kit's handshake after ENet's connect: the challenge with its nonce,
// the password proven over it, the acceptance, and the clock probes and
// echoes that keep each side's clock measured. The one user of OpenSSL.

#include "Runtime/Network/NetPeerInternal.h"

#include <arpa/inet.h>
#include <map>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace
{
// After ENet connects, the accepting side sends a challenge, the connecting side answers with its
// proof, and the accepting side closes the connection or confirms it; both then swap clock probes
// and echoes. Each step checks the connection's direction and state before it acts, so a repeated
// or out-of-turn message is dropped. The state in the shared connection map drives all of this, so
// the handlers rely on the caller holding the peer's mutex. The times carried in the messages come
// back to their sender, which turns them into round trips and clock offsets.
enum HandshakeMessage : std::uint8_t
{
    kChallenge = 1,
    kResponse = 2,
    kAccepted = 3,
    kClockProbe = 4,
    kClockEcho = 5,
};

// Once both sides have proven themselves, a connection rides out what real
// networks and loaded machines do to it: retransmissions back off to at most
// eight times the round trip, and the peer counts as gone only after its
// reliable traffic has gone unacknowledged for 20 s (40 s at the most).
constexpr enet_uint32 kEstablishedTimeoutLimit = 8;
// ENet applies the minimum once its retransmission back-off has reached the limit, and the maximum
// whatever the back-off, so the minimum must not exceed the maximum.
constexpr enet_uint32 kEstablishedTimeoutMinimumMs = 20000;
constexpr enet_uint32 kEstablishedTimeoutMaximumMs = 40000;

void UseEstablishedTimeouts(ENetPeer* peer)
{
    enet_peer_timeout(peer, kEstablishedTimeoutLimit, kEstablishedTimeoutMinimumMs,
                      kEstablishedTimeoutMaximumMs);
}
} // namespace

// The count is narrowed to an int for OpenSSL, so it must fit in one.
void FillRandom(void* data, std::size_t bytes)
{
    RAND_bytes(static_cast<unsigned char*>(data), int(bytes));
}

NetPasswordProof MakePasswordProof(const std::string& password, const std::uint8_t* data, std::size_t bytes)
{
    // Gives HMAC a valid key address when the password is empty; the length passed is then 0, so
    // this byte is not part of the key.
    static const std::uint8_t kNoKey = 0;
    NetPasswordProof proof{};
    unsigned length = 0;
    // SHA-256 yields exactly the 32 bytes that the proof array holds.
    HMAC(EVP_sha256(), password.empty() ? static_cast<const void*>(&kNoKey) : password.data(),
         int(password.size()), data, bytes, proof.data(), &length);
    return proof;
}

NetNonce MakeNonce()
{
    NetNonce nonce{};
    RAND_bytes(nonce.data(), int(nonce.size()));
    return nonce;
}

bool ProofsMatch(const NetPasswordProof& a, const NetPasswordProof& b)
{
    // Unlike memcmp, the time this takes does not reveal how many leading bytes matched.
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Covers only incoming connections that have not answered their challenge. The comparison is
// strict: one challenged at 1000 is still kept at 6000 and goes at 6001.
void NetPeer::DropSilentConnections()
{
    const std::uint64_t now = m_Clock.load()();
    for (auto entry = m_Connections.begin(); entry != m_Connections.end();)
    {
        const Connection& connection = *entry->second;
        if (connection.state == Connection::kAwaitingResponse &&
            now - connection.challengedAt > kHandshakeTimeoutMs)
        {
            // This call raises no disconnect event on this side, so the entry has to be erased
            // here; erase also returns the next valid iterator.
            enet_peer_disconnect_now(entry->first, kNetConnectionAttemptFailed);
            entry = m_Connections.erase(entry);
        }
        else
            ++entry;
    }
}

void NetPeer::ProbeClocks()
{
    const std::uint64_t now = m_Clock.load()();
    for (auto& [peer, connection] : m_Connections)
    {
        if (connection->state != Connection::kAccepted ||
            now - connection->lastClockProbe < kClockProbeIntervalMs)
            continue;
        // The value stored and the value sent must be the same, since OnClockEcho accepts an echo
        // only when it carries lastClockProbe.
        connection->lastClockProbe = now;
        NetBitStream probe;
        probe.WriteByte(kClockProbe);
        probe.WriteUInt64(now);
        SendHandshake(peer, probe);
    }
}

void NetPeer::OnConnect(ENetPeer* peer)
{
    const auto entry = m_Connections.find(peer);
    if (entry != m_Connections.end())
        return; // Our own attempt: the server's challenge follows.
    auto connection = std::make_unique<Connection>();
    connection->address = FromENet(peer->address);
    // Starts at 1 for the newcomer, which is not in the map yet. With a limit of 8 and 8 live
    // incoming connections the count is 9; dropping a waiting one brings it back to 8 and the
    // newcomer is let in.
    int incoming = 1;
    for (const auto& [other, existing] : m_Connections)
        incoming += !existing->outgoing && existing->state != Connection::kClosing ? 1 : 0;
    if (incoming > m_MaximumIncoming && DropWaitingConnectionOfBusiestHost())
        --incoming;
    if (incoming > m_MaximumIncoming)
    {
        // This disconnect completes later, so the entry stays in the map as closing, a state the
        // count above leaves out.
        enet_peer_disconnect(peer, kNetNoFreeIncomingConnections);
        connection->state = Connection::kClosing;
        m_Connections[peer] = std::move(connection);
        return;
    }
    // A nonce for each connection ties the proof to this challenge; a response recorded from
    // another connection will not match.
    RAND_bytes(connection->nonce.data(), int(kNonceSize));
    connection->state = Connection::kAwaitingResponse;
    connection->challengedAt = m_Clock.load()();
    NetBitStream challenge;
    challenge.WriteByte(kChallenge);
    challenge.WriteBytes(connection->nonce.data(), kNonceSize);
    challenge.WriteUInt64(m_GUID);
    // Addresses are held in network order but the stream takes a host-order number; OnChallenge
    // converts back with htonl. ENet ports are already in host order.
    challenge.WriteUInt32(ntohl(connection->address.binaryAddress));
    challenge.WriteUInt16(connection->address.port);
    challenge.WriteUInt64(connection->challengedAt);
    SendHandshake(peer, challenge);
    m_Connections[peer] = std::move(connection);
}

bool NetPeer::DropWaitingConnectionOfBusiestHost()
{
    // Keyed by address without the port, so connections from several ports of one host add up.
    // With 3 waiting from one host and 1 from another, the first host loses its oldest; with 1
    // each, nothing is dropped.
    std::map<std::uint32_t, int> waitingByHost;
    const auto waiting = [](const Connection& connection)
    {
        return !connection.outgoing && !connection.joined &&
               (connection.state == Connection::kAwaitingResponse ||
                connection.state == Connection::kAccepted);
    };
    for (const auto& [peer, connection] : m_Connections)
        waitingByHost[connection->address.binaryAddress] += waiting(*connection) ? 1 : 0;
    const auto busiest = std::max_element(waitingByHost.begin(), waitingByHost.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (busiest == waitingByHost.end() || busiest->second < kMaximumWaitingPerAddress)
        return false;
    auto oldest = m_Connections.end();
    for (auto entry = m_Connections.begin(); entry != m_Connections.end(); ++entry)
    {
        const Connection& connection = *entry->second;
        if (waiting(connection) && connection.address.binaryAddress == busiest->first &&
            (oldest == m_Connections.end() || connection.challengedAt < oldest->second->challengedAt))
            oldest = entry;
    }
    // An entry was found for certain, because the busiest host has at least two waiting
    // connections.
    enet_peer_disconnect_now(oldest->first, kNetNoFreeIncomingConnections);
    m_Connections.erase(oldest);
    return true;
}

void NetPeer::OnHandshake(ENetPeer* peer, const std::uint8_t* data, std::size_t bytes)
{
    // The peer must already have an entry in the map; at() throws otherwise.
    Connection& connection = *m_Connections.at(peer);
    NetBitStream message(data, bytes);
    // Starts at 0, which no handshake message uses, so it falls through to the default.
    std::uint8_t kind = 0;
    message.ReadByte(kind);
    const std::uint64_t now = m_Clock.load()();
    switch (kind)
    {
    case kChallenge:
        OnChallenge(peer, connection, message, now);
        break;
    case kResponse:
        OnResponse(peer, connection, message, now);
        break;
    case kAccepted:
        OnAccepted(peer, connection, message, now);
        break;
    case kClockProbe:
        OnClockProbe(peer, connection, message, now);
        break;
    case kClockEcho:
        OnClockEcho(connection, message, now);
        break;
    default:
        break;
    }
}

void NetPeer::OnChallenge(ENetPeer* peer, Connection& connection, NetBitStream& message, std::uint64_t now)
{
    if (!connection.outgoing || connection.state != Connection::kConnecting)
        return;
    std::array<std::uint8_t, kNonceSize> nonce{};
    std::uint64_t guid = 0, serverTime = 0;
    std::uint32_t seenAddress = 0;
    std::uint16_t seenPort = 0;
    // Every field is read before anything changes, so a truncated challenge leaves the connection
    // as it was.
    if (!message.ReadBytes(nonce.data(), kNonceSize) || !message.ReadUInt64(guid) ||
        !message.ReadUInt32(seenAddress) || !message.ReadUInt16(seenPort) || !message.ReadUInt64(serverTime))
        return;
    connection.guid = guid;
    // One value for the whole peer: the latest challenge from any server replaces it.
    m_ExternalAddress.binaryAddress = htonl(seenAddress);
    m_ExternalAddress.port = seenPort;
    const auto proof = MakePasswordProof(connection.password, nonce.data(), kNonceSize);
    NetBitStream response;
    response.WriteByte(kResponse);
    response.WriteUInt64(m_GUID);
    response.WriteBytes(proof.data(), proof.size());
    // The server's time goes back unchanged, followed by this side's own, which the server needs
    // to measure the clock.
    response.WriteUInt64(serverTime);
    response.WriteUInt64(now);
    connection.state = Connection::kAwaitingAcceptance;
    SendHandshake(peer, response);
}

void NetPeer::OnResponse(ENetPeer* peer, Connection& connection, NetBitStream& message, std::uint64_t now)
{
    if (connection.outgoing || connection.state != Connection::kAwaitingResponse)
        return;
    std::uint64_t guid = 0, challengedAt = 0, clientTime = 0;
    NetPasswordProof proof{};
    if (!message.ReadUInt64(guid) || !message.ReadBytes(proof.data(), proof.size()) ||
        !message.ReadUInt64(challengedAt) || !message.ReadUInt64(clientTime))
        return;
    const auto expected = MakePasswordProof(m_IncomingPassword, connection.nonce.data(), kNonceSize);
    // With no incoming password set, whatever proof the client sent is accepted.
    if (!m_IncomingPassword.empty() && !ProofsMatch(expected, proof))
    {
        enet_peer_disconnect(peer, kNetInvalidPassword);
        connection.state = Connection::kClosing;
        return;
    }
    // Only the time this side sent is trusted for the round trip.
    connection.MeasureClock(connection.challengedAt, clientTime, now);
    connection.guid = guid;
    connection.state = Connection::kAccepted;
    // Counts the handshake as a measurement, so the first probe goes out a full interval later.
    connection.lastClockProbe = now;
    UseEstablishedTimeouts(peer);
    NetBitStream accepted;
    accepted.WriteByte(kAccepted);
    // Returns the client's own time so that it can work out its round trip.
    accepted.WriteUInt64(clientTime);
    accepted.WriteUInt64(now);
    SendHandshake(peer, accepted);
    DeliverNotice(connection.address, guid, kNetNewIncomingConnection);
}

void NetPeer::OnAccepted(ENetPeer* peer, Connection& connection, NetBitStream& message, std::uint64_t now)
{
    if (!connection.outgoing || connection.state != Connection::kAwaitingAcceptance)
        return;
    std::uint64_t sentAt = 0, serverTime = 0;
    if (!message.ReadUInt64(sentAt) || !message.ReadUInt64(serverTime))
        return;
    // If the response left at 5000, the server read 1080 and this arrives at 5100, the round trip
    // is 100 and the offset is 5050 - 1080 = 3970, to be added to the server's times.
    connection.MeasureClock(sentAt, serverTime, now);
    connection.state = Connection::kAccepted;
    connection.lastClockProbe = now;
    UseEstablishedTimeouts(peer);
    DeliverNotice(connection.address, connection.guid, kNetConnectionRequestAccepted);
}

void NetPeer::OnClockProbe(ENetPeer* peer, Connection& connection, NetBitStream& message, std::uint64_t now)
{
    // The state is tested first, so a probe that comes too early uses up no allowance. A probe
    // over the allowance gets no answer, which costs the other side one measurement and nothing
    // more.
    if (connection.state != Connection::kAccepted || !connection.clockEchoes.Take(1.0, now))
        return;
    std::uint64_t sentAt = 0;
    if (!message.ReadUInt64(sentAt))
        return;
    NetBitStream echo;
    echo.WriteByte(kClockEcho);
    echo.WriteUInt64(sentAt);
    echo.WriteUInt64(now);
    SendHandshake(peer, echo);
}

// A new sample does not replace the offset outright: ClockOffset takes the one with the shortest
// round trip among the last eight.
void NetPeer::OnClockEcho(Connection& connection, NetBitStream& message, std::uint64_t now)
{
    if (connection.state != Connection::kAccepted)
        return;
    std::uint64_t sentAt = 0, remoteTime = 0;
    // Only an echo of the last probe counts: an old or forged time would skew the round trip.
    if (message.ReadUInt64(sentAt) && message.ReadUInt64(remoteTime) && sentAt == connection.lastClockProbe)
        connection.MeasureClock(sentAt, remoteTime, now);
}
