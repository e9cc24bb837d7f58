#include "Runtime/Network/NetPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <ctime>
#include <enet/enet.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace
{
// Channel 0 carries the game's messages, channel 1 the kit's handshake.
constexpr enet_uint8 kGameChannel = 0;
constexpr enet_uint8 kHandshakeChannel = 1;
constexpr std::size_t kChannelCount = 2;
// A hostile peer must not make the host buffer without bound.
constexpr std::size_t kMaximumPacketSize = 1024 * 1024;
constexpr std::size_t kMaximumWaitingData = 4 * 1024 * 1024;

enum HandshakeMessage : std::uint8_t
{
    kChallenge = 1,
    kResponse = 2,
    kAccepted = 3,
};
constexpr std::size_t kNonceSize = 16;
constexpr std::size_t kProofSize = 32;
constexpr std::size_t kMaximumPasswordSize = 255;

constexpr char kPingMagic[] = "\xFF\xFFMIVRA-PING";
constexpr char kPongMagic[] = "\xFF\xFFMIVRA-PONG";
constexpr std::size_t kMagicSize = sizeof(kPingMagic) - 1;

std::map<ENetHost*, NetPeer*>& HostOwners()
{
    static std::map<ENetHost*, NetPeer*> owners;
    return owners;
}

int InterceptThunk(ENetHost* host, ENetEvent*)
{
    const auto owner = HostOwners().find(host);
    return owner != HostOwners().end() ? owner->second->InterceptDatagram() : 0;
}

void InitializeENetOnce()
{
    static const bool initialized = enet_initialize() == 0;
    (void)initialized;
}

NetAddress FromENet(const ENetAddress& address)
{
    NetAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    return result;
}

ENetAddress ToENet(const NetAddress& address)
{
    ENetAddress result;
    result.host = address.binaryAddress;
    result.port = address.port;
    return result;
}

std::array<std::uint8_t, kProofSize> PasswordProof(const std::string& password, const std::uint8_t* nonce)
{
    static const std::uint8_t kNoKey = 0;
    std::array<std::uint8_t, kProofSize> proof{};
    unsigned length = 0;
    HMAC(EVP_sha256(), password.empty() ? static_cast<const void*>(&kNoKey) : password.data(),
         int(password.size()), nonce, kNonceSize, proof.data(), &length);
    return proof;
}

enet_uint32 PacketFlags(int reliability)
{
    switch (reliability)
    {
    case kNetUnreliable:
        return ENET_PACKET_FLAG_UNSEQUENCED;
    case kNetUnreliableSequenced:
        return 0;
    default:
        return ENET_PACKET_FLAG_RELIABLE;
    }
}

bool SendOn(ENetPeer* peer, const std::uint8_t* data, std::size_t bytes, enet_uint32 flags,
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
} // namespace

std::uint64_t NetClock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
}

std::string NetAddress::ToString(bool withPort) const
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &binaryAddress, text, sizeof(text));
    return withPort ? std::string(text) + ":" + std::to_string(port) : std::string(text);
}

bool NetAddress::FromString(const std::string& text)
{
    std::string host = text;
    std::optional<std::uint16_t> newPort;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos)
    {
        host = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        newPort = std::uint16_t(std::stoul(digits));
    }
    if (host.empty() && !newPort)
        return false;
    if (!host.empty())
    {
        InitializeENetOnce();
        ENetAddress resolved{};
        if (enet_address_set_host(&resolved, host == "localhost" ? "127.0.0.1" : host.c_str()) != 0)
            return false;
        binaryAddress = resolved.host;
    }
    if (newPort)
        port = *newPort;
    return true;
}

void WriteInvertedAddress(NetBitStream& stream, const NetAddress& address)
{
    stream.WriteUInt32(~ntohl(address.binaryAddress));
    stream.WriteUInt16(address.port);
}

bool ReadInvertedAddress(NetBitStream& stream, NetAddress& address)
{
    std::uint32_t inverted = 0;
    std::uint16_t port = 0;
    if (!stream.ReadUInt32(inverted) || !stream.ReadUInt16(port))
        return false;
    address.binaryAddress = htonl(~inverted);
    address.port = port;
    return true;
}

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
    NetAddress address;
    std::uint64_t guid = kUnassignedGUID;
    bool outgoing = false;
    State state = kConnecting;
    std::string password;
    std::array<std::uint8_t, kNonceSize> nonce{};
    std::uint64_t challengedAt = 0;
};

NetPeer::NetPeer()
{
    InitializeENetOnce();
    RAND_bytes(reinterpret_cast<unsigned char*>(&m_GUID), sizeof(m_GUID));
    if (m_GUID == kUnassignedGUID)
        m_GUID = 1;
}

NetPeer::~NetPeer()
{
    Shutdown(0);
    for (NetPeerPlugin* plugin : m_Plugins)
        plugin->OnDetach();
}

void NetPeer::AttachPlugin(NetPeerPlugin& plugin)
{
    if (IsAttached(plugin))
        return;
    if (plugin.GetPeer() != nullptr)
        plugin.GetPeer()->DetachPlugin(plugin);
    m_Plugins.push_back(&plugin);
    plugin.OnAttach(*this);
}

void NetPeer::DetachPlugin(NetPeerPlugin& plugin)
{
    const auto entry = std::find(m_Plugins.begin(), m_Plugins.end(), &plugin);
    if (entry == m_Plugins.end())
        return;
    m_Plugins.erase(entry);
    plugin.OnDetach();
}

bool NetPeer::IsAttached(const NetPeerPlugin& plugin) const
{
    return std::find(m_Plugins.begin(), m_Plugins.end(), &plugin) != m_Plugins.end();
}

bool NetPeer::SendDatagram(const NetAddress& target, const std::uint8_t* data, std::size_t bytes)
{
    if (m_Host == nullptr)
        return false;
    const ENetAddress address = ToENet(target);
    ENetBuffer buffer{};
    buffer.data = const_cast<std::uint8_t*>(data);
    buffer.dataLength = bytes;
    return enet_socket_send(m_Host->socket, &address, &buffer, 1) == int(bytes);
}

bool NetPeer::Startup(int maxConnections, std::uint16_t port)
{
    if (m_Host != nullptr || maxConnections < 1)
        return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    m_Host =
        enet_host_create(&address, std::size_t(std::min(maxConnections, int(ENET_PROTOCOL_MAXIMUM_PEER_ID))),
                         kChannelCount, 0, 0);
    if (m_Host == nullptr)
        return false;
    m_Host->maximumPacketSize = kMaximumPacketSize;
    m_Host->maximumWaitingData = kMaximumWaitingData;
    m_Host->intercept = &InterceptThunk;
    HostOwners()[m_Host] = this;
    m_ExternalAddress = NetAddress();
    return true;
}

void NetPeer::Shutdown(int waitMs)
{
    if (m_Host == nullptr)
        return;
    for (auto& [peer, connection] : m_Connections)
    {
        enet_peer_disconnect(peer, kNetDisconnectionNotification);
        connection->state = Connection::kClosing;
    }
    enet_host_flush(m_Host);
    const std::uint64_t end = NetClock() + std::uint64_t(std::max(waitMs, 0));
    ENetEvent event;
    while (!m_Connections.empty() && NetClock() < end && enet_host_service(m_Host, &event, 5) >= 0)
    {
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            m_Connections.erase(event.peer);
    }
    HostOwners().erase(m_Host);
    enet_host_destroy(m_Host);
    m_Host = nullptr;
    m_Connections.clear();
    m_Queue.clear();
    m_QueueHead = 0;
}

bool NetPeer::Connect(const std::string& host, std::uint16_t port, const std::string& password)
{
    if (m_Host == nullptr)
        return false;
    NetAddress target;
    if (!target.FromString(host))
        return false;
    target.port = port;
    if (FindConnection(target) != nullptr)
    {
        DeliverNotice(target, kUnassignedGUID, kNetAlreadyConnected);
        return true;
    }
    const ENetAddress address = ToENet(target);
    ENetPeer* peer = enet_host_connect(m_Host, &address, kChannelCount, 0);
    if (peer == nullptr)
        return false;
    // Twelve attempts half a second apart, as far as ENet's back-off allows.
    enet_peer_timeout(peer, 12, 3000, 6000);
    auto connection = std::make_unique<Connection>();
    connection->address = target;
    connection->outgoing = true;
    connection->password = password.substr(0, kMaximumPasswordSize);
    m_Connections[peer] = std::move(connection);
    return true;
}

bool NetPeer::IsConnected(const NetAddress& address) const
{
    return FindAcceptedPeer(address) != nullptr;
}

void NetPeer::CloseConnection(const NetAddress& address, bool sendNotification)
{
    for (auto entry = m_Connections.begin(); entry != m_Connections.end(); ++entry)
    {
        if (entry->second->address != address || entry->second->state == Connection::kClosing)
            continue;
        if (sendNotification)
        {
            enet_peer_disconnect(entry->first, kNetDisconnectionNotification);
            entry->second->state = Connection::kClosing;
        }
        else
        {
            enet_peer_reset(entry->first);
            m_Connections.erase(entry);
        }
        return;
    }
}

int NetPeer::GetConnectionCount() const
{
    int count = 0;
    for (const auto& [peer, connection] : m_Connections)
        count += connection->state == Connection::kAccepted ? 1 : 0;
    return count;
}

bool NetPeer::Send(const NetBitStream& stream, int reliability, int channel, const NetAddress& target,
                   bool broadcast)
{
    return Send(stream.GetData(), stream.GetByteCount(), reliability, channel, target, broadcast);
}

bool NetPeer::Send(const std::uint8_t* data, std::size_t bytes, int reliability, int /*channel*/,
                   const NetAddress& target, bool broadcast)
{
    if (m_Host == nullptr || bytes == 0)
        return false;
    const enet_uint32 flags = PacketFlags(reliability);
    const auto sendOn = [&](ENetPeer* peer)
    {
        const bool queued = SendOn(peer, data, bytes, flags, kGameChannel);
        m_BytesQueued += queued ? bytes : 0;
        return queued;
    };
    if (!broadcast)
    {
        ENetPeer* peer = FindAcceptedPeer(target);
        return peer != nullptr && sendOn(peer);
    }
    bool sent = true;
    for (const auto& [peer, connection] : m_Connections)
    {
        if (connection->state == Connection::kAccepted && connection->address != target)
            sent = sendOn(peer) && sent;
    }
    return sent;
}

void NetPeer::Flush()
{
    if (m_Host != nullptr)
        enet_host_flush(m_Host);
}

std::unique_ptr<NetPacket> NetPeer::Receive()
{
    ServiceHost();
    // A plug-in may detach itself while it handles a packet.
    const std::vector<NetPeerPlugin*> plugins = m_Plugins;
    for (NetPeerPlugin* plugin : plugins)
        plugin->Update();
    while (m_QueueHead < m_Queue.size())
    {
        std::unique_ptr<NetPacket> packet = std::move(m_Queue[m_QueueHead++]);
        const std::vector<NetPeerPlugin*> offeredTo = m_Plugins;
        if (packet->fromKit ||
            std::none_of(offeredTo.begin(), offeredTo.end(),
                         [&packet](NetPeerPlugin* plugin) { return plugin->OnPacket(*packet); }))
            return packet;
    }
    m_Queue.clear();
    m_QueueHead = 0;
    return nullptr;
}

void NetPeer::ServiceHost()
{
    ENetEvent event;
    while (m_Host != nullptr && enet_host_service(m_Host, &event, 0) > 0)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            OnConnect(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnDisconnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
        {
            const auto entry = m_Connections.find(event.peer);
            if (entry != m_Connections.end())
            {
                Connection& connection = *entry->second;
                if (event.channelID == kHandshakeChannel)
                    OnHandshake(event.peer, event.packet->data, event.packet->dataLength);
                else if (connection.state == Connection::kAccepted && event.packet->dataLength > 0)
                    Deliver(connection.address, connection.guid,
                            std::vector<std::uint8_t>(event.packet->data,
                                                      event.packet->data + event.packet->dataLength),
                            false);
            }
            enet_packet_destroy(event.packet);
            break;
        }
        default:
            break;
        }
    }
    DropSilentConnections();
}

void NetPeer::DropSilentConnections()
{
    const std::uint64_t now = m_Clock();
    for (auto entry = m_Connections.begin(); entry != m_Connections.end();)
    {
        const Connection& connection = *entry->second;
        if (connection.state == Connection::kAwaitingResponse &&
            now - connection.challengedAt > kHandshakeTimeoutMs)
        {
            enet_peer_disconnect_now(entry->first, kNetConnectionAttemptFailed);
            entry = m_Connections.erase(entry);
        }
        else
            ++entry;
    }
}

void NetPeer::OnConnect(ENetPeer* peer)
{
    const auto entry = m_Connections.find(peer);
    if (entry != m_Connections.end())
        return; // Our own attempt: the server's challenge follows.
    auto connection = std::make_unique<Connection>();
    connection->address = FromENet(peer->address);
    int incoming = 1;
    for (const auto& [other, existing] : m_Connections)
        incoming += !existing->outgoing && existing->state != Connection::kClosing ? 1 : 0;
    if (incoming > m_MaximumIncoming)
    {
        enet_peer_disconnect(peer, kNetNoFreeIncomingConnections);
        connection->state = Connection::kClosing;
        m_Connections[peer] = std::move(connection);
        return;
    }
    RAND_bytes(connection->nonce.data(), int(kNonceSize));
    NetBitStream challenge;
    challenge.WriteByte(kChallenge);
    challenge.WriteBytes(connection->nonce.data(), kNonceSize);
    challenge.WriteUInt64(m_GUID);
    challenge.WriteUInt32(ntohl(connection->address.binaryAddress));
    challenge.WriteUInt16(connection->address.port);
    connection->state = Connection::kAwaitingResponse;
    connection->challengedAt = m_Clock();
    SendOn(peer, challenge.GetData(), challenge.GetByteCount(), ENET_PACKET_FLAG_RELIABLE, kHandshakeChannel);
    m_Connections[peer] = std::move(connection);
}

void NetPeer::OnHandshake(ENetPeer* peer, const std::uint8_t* data, std::size_t bytes)
{
    Connection& connection = *m_Connections.at(peer);
    NetBitStream message(data, bytes);
    std::uint8_t kind = 0;
    message.ReadByte(kind);
    if (kind == kChallenge && connection.outgoing && connection.state == Connection::kConnecting)
    {
        std::array<std::uint8_t, kNonceSize> nonce{};
        std::uint64_t guid = 0;
        std::uint32_t seenAddress = 0;
        std::uint16_t seenPort = 0;
        if (!message.ReadBytes(nonce.data(), kNonceSize) || !message.ReadUInt64(guid) ||
            !message.ReadUInt32(seenAddress) || !message.ReadUInt16(seenPort))
            return;
        connection.guid = guid;
        m_ExternalAddress.binaryAddress = htonl(seenAddress);
        m_ExternalAddress.port = seenPort;
        const auto proof = PasswordProof(connection.password, nonce.data());
        NetBitStream response;
        response.WriteByte(kResponse);
        response.WriteUInt64(m_GUID);
        response.WriteBytes(proof.data(), proof.size());
        connection.state = Connection::kAwaitingAcceptance;
        SendOn(peer, response.GetData(), response.GetByteCount(), ENET_PACKET_FLAG_RELIABLE,
               kHandshakeChannel);
    }
    else if (kind == kResponse && !connection.outgoing && connection.state == Connection::kAwaitingResponse)
    {
        std::uint64_t guid = 0;
        std::array<std::uint8_t, kProofSize> proof{};
        if (!message.ReadUInt64(guid) || !message.ReadBytes(proof.data(), proof.size()))
            return;
        const auto expected = PasswordProof(m_IncomingPassword, connection.nonce.data());
        if (!m_IncomingPassword.empty() && CRYPTO_memcmp(expected.data(), proof.data(), kProofSize) != 0)
        {
            enet_peer_disconnect(peer, kNetInvalidPassword);
            connection.state = Connection::kClosing;
            return;
        }
        connection.guid = guid;
        connection.state = Connection::kAccepted;
        const std::uint8_t accepted = kAccepted;
        SendOn(peer, &accepted, 1, ENET_PACKET_FLAG_RELIABLE, kHandshakeChannel);
        DeliverNotice(connection.address, guid, kNetNewIncomingConnection);
    }
    else if (kind == kAccepted && connection.outgoing && connection.state == Connection::kAwaitingAcceptance)
    {
        connection.state = Connection::kAccepted;
        DeliverNotice(connection.address, connection.guid, kNetConnectionRequestAccepted);
    }
}

void NetPeer::OnDisconnect(ENetPeer* peer, std::uint32_t reason)
{
    const auto entry = m_Connections.find(peer);
    if (entry == m_Connections.end())
        return;
    const Connection connection = *entry->second;
    m_Connections.erase(entry);
    if (connection.state == Connection::kClosing)
        return;
    if (connection.state == Connection::kAccepted)
    {
        DeliverNotice(connection.address, connection.guid,
                      reason == 0 ? kNetConnectionLost : kNetDisconnectionNotification);
        return;
    }
    if (!connection.outgoing)
        return;
    const bool refusal = reason == kNetNoFreeIncomingConnections || reason == kNetConnectionBanned ||
                         reason == kNetInvalidPassword;
    DeliverNotice(connection.address, connection.guid,
                  refusal ? std::uint8_t(reason) : std::uint8_t(kNetConnectionAttemptFailed));
}

void NetPeer::Deliver(const NetAddress& sender, std::uint64_t guid, std::vector<std::uint8_t> data,
                      bool fromKit)
{
    auto packet = std::make_unique<NetPacket>();
    packet->sender = sender;
    packet->guid = guid;
    packet->data = std::move(data);
    packet->fromKit = fromKit;
    m_Queue.push_back(std::move(packet));
}

void NetPeer::DeliverFromPlugin(const NetAddress& sender, std::uint64_t guid, std::vector<std::uint8_t> data)
{
    if (!data.empty())
        Deliver(sender, guid, std::move(data), true);
}

void NetPeer::DeliverNotice(const NetAddress& sender, std::uint64_t guid, std::uint8_t message)
{
    Deliver(sender, guid, std::vector<std::uint8_t>{message}, true);
}

NetPeer::Connection* NetPeer::FindConnection(const NetAddress& address) const
{
    for (const auto& [peer, connection] : m_Connections)
    {
        if (connection->address == address && connection->state != Connection::kClosing)
            return connection.get();
    }
    return nullptr;
}

ENetPeer* NetPeer::FindAcceptedPeer(const NetAddress& address) const
{
    for (const auto& [peer, connection] : m_Connections)
    {
        if (connection->address == address && connection->state == Connection::kAccepted)
            return peer;
    }
    return nullptr;
}

void NetPeer::SetIncomingPassword(const std::string& password)
{
    m_IncomingPassword = password.substr(0, kMaximumPasswordSize);
}

NetAddress NetPeer::GetOwnAddress() const
{
    return m_Host != nullptr ? FromENet(m_Host->address) : NetAddress();
}

std::uint64_t NetPeer::GetGUIDOf(const NetAddress& address) const
{
    if (address.IsUnassigned())
        return m_GUID;
    const Connection* connection = FindConnection(address);
    return connection != nullptr ? connection->guid : kUnassignedGUID;
}

int NetPeer::GetLastPing(const NetAddress& address) const
{
    const ENetPeer* peer = FindAcceptedPeer(address);
    return peer != nullptr ? int(peer->roundTripTime) : -1;
}

std::string NetPeer::GetStatistics(const NetAddress& address) const
{
    const ENetPeer* peer = FindAcceptedPeer(address);
    if (peer == nullptr)
        return std::string();
    return "Round trip time: " + std::to_string(peer->roundTripTime) +
           " ms\nPackets lost: " + std::to_string(peer->packetsLost) +
           "\nBytes sent: " + std::to_string(peer->outgoingDataTotal) +
           "\nBytes received: " + std::to_string(peer->incomingDataTotal) + "\n";
}

bool NetPeer::PingHost(const std::string& host, std::uint16_t port)
{
    NetAddress target;
    if (m_Host == nullptr || !target.FromString(host))
        return false;
    target.port = port;
    const ENetAddress address = ToENet(target);
    ENetBuffer buffer{};
    buffer.data = const_cast<char*>(kPingMagic);
    buffer.dataLength = kMagicSize;
    return enet_socket_send(m_Host->socket, &address, &buffer, 1) == int(kMagicSize);
}

int NetPeer::InterceptDatagram()
{
    const NetAddress sender = FromENet(m_Host->receivedAddress);
    const std::vector<NetPeerPlugin*> plugins = m_Plugins;
    for (NetPeerPlugin* plugin : plugins)
    {
        if (plugin->OnDatagram(sender, m_Host->receivedData, m_Host->receivedDataLength))
            return 1;
    }
    if (m_Host->receivedDataLength != kMagicSize)
        return 0;
    const void* data = m_Host->receivedData;
    // Pings find servers: a peer that takes no connections has nothing to say.
    if (std::memcmp(data, kPingMagic, kMagicSize) == 0)
    {
        if (m_MaximumIncoming < 1)
            return 1;
        ENetBuffer buffer{};
        buffer.data = const_cast<char*>(kPongMagic);
        buffer.dataLength = kMagicSize;
        enet_socket_send(m_Host->socket, &m_Host->receivedAddress, &buffer, 1);
        return 1;
    }
    if (std::memcmp(data, kPongMagic, kMagicSize) == 0)
    {
        DeliverNotice(FromENet(m_Host->receivedAddress), kUnassignedGUID, kNetPong);
        return 1;
    }
    return 0;
}

void NetPeer::RegisterRPC(const std::string& name, NetRPCHandler handler)
{
    m_RPCs[name] = std::move(handler);
}

bool NetPeer::CallRPC(const std::string& name, const NetBitStream& frame, int reliability, int channel,
                      const NetAddress& target, bool broadcast, const std::uint64_t* timestamp)
{
    NetBitStream message;
    if (timestamp != nullptr)
    {
        message.WriteByte(kNetTimestamp);
        message.WriteUInt64(*timestamp);
    }
    message.WriteByte(kNetRPC);
    EncodeString(message, name);
    message.WriteUInt32(std::uint32_t(frame.GetWriteOffset()));
    message.WriteBytes(frame.GetData(), frame.GetByteCount());
    return Send(message, reliability, channel, target, broadcast);
}

std::optional<std::string> NetPeer::HandleRPCFrame(const std::uint8_t* data, std::size_t bytes,
                                                   const NetAddress& sender)
{
    NetBitStream message(data, bytes);
    std::uint8_t identifier = 0;
    std::uint64_t timestamp = 0;
    message.ReadByte(identifier);
    if (identifier == kNetTimestamp && !(message.ReadUInt64(timestamp) && message.ReadByte(identifier)))
        return std::string("Truncated RPC time stamp");
    if (identifier != kNetRPC)
        return std::string("Not an RPC message");
    std::string name;
    std::uint32_t bits = 0;
    if (!DecodeString(message, name) || !message.ReadUInt32(bits))
        return std::string("Malformed RPC header");
    const std::size_t frameBytes = (std::size_t(bits) + 7) / 8;
    if (message.GetUnreadBits() / 8 < frameBytes)
        return "RPC frame of " + name + " is shorter than its bit count";
    const auto handler = m_RPCs.find(name);
    if (handler == m_RPCs.end())
        return "RPC " + name + " is not registered";
    NetRPCParameters parameters;
    parameters.input = data + message.GetReadOffset() / 8;
    parameters.bits = bits;
    parameters.sender = sender;
    parameters.remoteTimestamp = timestamp;
    parameters.functionName = name;
    handler->second(parameters);
    return std::nullopt;
}
