#pragma once
// The networking kit: one peer of reliable, ordered UDP over ENet, with a
// handshake of its own after ENet's connect (GUIDs, the address each side
// sees, and a password proven by HMAC over a nonce, so that the password
// never crosses the wire), remote procedure calls by name, unconnected
// pings and the kit's notifications as the first byte of delivered packets.
// Main thread only: the host is serviced inside Receive.

#include "Runtime/Network/NetBitStream.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

// The kit's notifications, delivered as a packet's first byte.
enum NetKitMessage : std::uint8_t
{
    kNetRPC = 11,
    kNetConnectionRequestAccepted = 14,
    kNetConnectionAttemptFailed = 15,
    kNetAlreadyConnected = 16,
    kNetNewIncomingConnection = 17,
    kNetNoFreeIncomingConnections = 18,
    kNetDisconnectionNotification = 19,
    kNetConnectionLost = 20,
    kNetRSAPublicKeyMismatch = 21,
    kNetConnectionBanned = 22,
    kNetInvalidPassword = 23,
    kNetModifiedPacket = 26,
    kNetTimestamp = 27,
    kNetPong = 28,
    // The NAT punch-through client's notices and the facilitator's messages.
    kNetNatTargetNotConnected = 69,
    kNetNatTargetConnectionLost = 71,
    kNetNatPunchthroughSucceeded = 74,
    kNetNatPunchthroughRequest = 75,
    kNetNatConnectAt = 76,
    // The lightweight database: the server's replies, then the requests.
    kNetDatabaseQueryReply = 78,
    kNetDatabaseUnknownTable = 79,
    kNetDatabaseIncorrectPassword = 80,
    kNetDatabaseQuery = 81,
    kNetDatabaseUpdateRow = 82,
    kNetDatabaseRemoveRow = 83,
    // NAT type detection: request, probes heard, the detection server's result.
    kNetNatTypeDetectionRequest = 100,
    kNetNatTypeProbeHeard = 101,
    kNetNatTypeDetectionResult = 108,
};

enum NetReliability
{
    kNetUnreliable = 0,
    kNetUnreliableSequenced = 1,
    kNetReliable = 2,
    kNetReliableOrdered = 3,
    kNetReliableSequenced = 4,
};

// An IPv4 address in network order and a port; all bits set is unassigned.
struct NetAddress
{
    std::uint32_t binaryAddress = 0xFFFFFFFFu;
    std::uint16_t port = 0xFFFF;

    bool operator==(const NetAddress&) const = default;
    bool operator<(const NetAddress& other) const
    {
        return binaryAddress != other.binaryAddress ? binaryAddress < other.binaryAddress : port < other.port;
    }
    bool IsUnassigned() const { return *this == NetAddress(); }
    // Dotted IPv4 text, with ":" and the port when asked.
    std::string ToString(bool withPort = true) const;
    // "localhost", dotted text with an optional ":port", or a host name
    // (resolved); only the parts present are replaced. False when nothing
    // could be read, leaving the address unchanged.
    bool FromString(const std::string& text);
};
constexpr std::uint64_t kUnassignedGUID = ~std::uint64_t(0);

// An address inside an engine message: the four IPv4 octets in network
// order, each bitwise inverted, then the port, 48 bits in all.
void WriteInvertedAddress(NetBitStream& stream, const NetAddress& address);
bool ReadInvertedAddress(NetBitStream& stream, NetAddress& address);

struct NetPacket
{
    NetAddress sender;
    std::uint64_t guid = kUnassignedGUID;
    std::vector<std::uint8_t> data;
    // Made by this peer or one of its plug-ins, never received: only such a
    // packet is one of the kit's notices, whatever its first byte.
    bool fromKit = false;
    std::size_t BitSize() const { return data.size() * 8; }
};

struct NetRPCParameters
{
    const std::uint8_t* input = nullptr;
    std::size_t bits = 0;
    NetAddress sender;
    std::uint64_t remoteTimestamp = 0;
    std::string functionName;
};
using NetRPCHandler = std::function<void(const NetRPCParameters&)>;

// Milliseconds of the monotonic clock; the time stamps of every peer on
// this machine share it.
std::uint64_t NetClock();

class NetPeer;

// Code attached to a peer that sees its traffic before the application:
// delivered packets, and unconnected datagrams the peer itself does not know.
class NetPeerPlugin
{
public:
    virtual ~NetPeerPlugin() = default;
    virtual void OnAttach(NetPeer& peer) { m_Peer = &peer; }
    virtual void OnDetach() { m_Peer = nullptr; }
    // True when the plug-in took the packet, which the application then never sees.
    virtual bool OnPacket(const NetPacket&) { return false; }
    virtual bool OnDatagram(const NetAddress&, const std::uint8_t*, std::size_t) { return false; }
    // Every receive, before any packet is handed out.
    virtual void Update() {}
    NetPeer* GetPeer() const { return m_Peer; }

private:
    NetPeer* m_Peer = nullptr;
};

class NetPeer
{
public:
    NetPeer();
    ~NetPeer();
    NetPeer(const NetPeer&) = delete;
    NetPeer& operator=(const NetPeer&) = delete;

    // False when running already or when the socket cannot be bound.
    bool Startup(int maxConnections, std::uint16_t port);
    bool IsActive() const { return m_Host != nullptr; }
    // Closes every connection with a notification, flushing for up to waitMs.
    void Shutdown(int waitMs);

    // False when not running or when the host text does not resolve.
    bool Connect(const std::string& host, std::uint16_t port, const std::string& password);
    bool IsConnected(const NetAddress& address) const;
    void CloseConnection(const NetAddress& address, bool sendNotification);
    int GetConnectionCount() const;

    // broadcast: every connection but `target`.
    bool Send(const NetBitStream& stream, int reliability, int channel, const NetAddress& target,
              bool broadcast);
    bool Send(const std::uint8_t* data, std::size_t bytes, int reliability, int channel,
              const NetAddress& target, bool broadcast);
    // Puts what was queued on the wire now.
    void Flush();
    // Bytes of game messages queued for sending, every recipient counted.
    std::uint64_t GetBytesQueued() const { return m_BytesQueued; }
    // The next packet, or null; services the host first.
    std::unique_ptr<NetPacket> Receive();

    void SetMaximumIncomingConnections(int count) { m_MaximumIncoming = count; }
    int GetMaximumIncomingConnections() const { return m_MaximumIncoming; }
    // At most 255 bytes are kept; empty for none.
    void SetIncomingPassword(const std::string& password);
    const std::string& GetIncomingPassword() const { return m_IncomingPassword; }

    NetAddress GetOwnAddress() const;
    NetAddress GetExternalAddress() const { return m_ExternalAddress; }
    std::uint64_t GetOwnGUID() const { return m_GUID; }
    // kUnassignedGUID without such a connection.
    std::uint64_t GetGUIDOf(const NetAddress& address) const;
    // Milliseconds; -1 without a connection.
    int GetLastPing(const NetAddress& address) const;
    std::string GetStatistics(const NetAddress& address) const;

    // An unconnected ping; a running kit at the other end answers with 28.
    bool PingHost(const std::string& host, std::uint16_t port);

    void RegisterRPC(const std::string& name, NetRPCHandler handler);
    bool CallRPC(const std::string& name, const NetBitStream& frame, int reliability, int channel,
                 const NetAddress& target, bool broadcast, const std::uint64_t* timestamp);
    // Runs the handler of a delivered RPC packet (27 and a time stamp may
    // come first); a description of the fault otherwise.
    std::optional<std::string> HandleRPCFrame(const std::uint8_t* data, std::size_t bytes,
                                              const NetAddress& sender);

    // Attaching twice has no effect; a plug-in must be detached before it dies.
    void AttachPlugin(NetPeerPlugin& plugin);
    void DetachPlugin(NetPeerPlugin& plugin);
    bool IsAttached(const NetPeerPlugin& plugin) const;
    // One unconnected datagram from the peer's socket.
    bool SendDatagram(const NetAddress& target, const std::uint8_t* data, std::size_t bytes);
    // Hands a notice made by a plug-in to the application, marked as such:
    // no remote peer can forge one.
    void DeliverFromPlugin(const NetAddress& sender, std::uint64_t guid, std::vector<std::uint8_t> data);

    // Milliseconds for the handshake timeout; tests put in their own clock.
    using Clock = std::uint64_t (*)();
    void SetClock(Clock clock) { m_Clock = clock; }
    std::uint64_t Now() const { return m_Clock(); }
    // An incoming connection that has not proven itself by then is dropped,
    // so that silent peers cannot hold the incoming slots.
    static constexpr std::uint64_t kHandshakeTimeoutMs = 5000;

    // Handshake and ping datagrams; public for the host's raw intercept.
    int InterceptDatagram();

private:
    struct Connection;

    void ServiceHost();
    void DropSilentConnections();
    void OnConnect(_ENetPeer* peer);
    void OnDisconnect(_ENetPeer* peer, std::uint32_t reason);
    void OnHandshake(_ENetPeer* peer, const std::uint8_t* data, std::size_t bytes);
    void Deliver(const NetAddress& sender, std::uint64_t guid, std::vector<std::uint8_t> data, bool fromKit);
    void DeliverNotice(const NetAddress& sender, std::uint64_t guid, std::uint8_t message);
    Connection* FindConnection(const NetAddress& address) const;
    _ENetPeer* FindAcceptedPeer(const NetAddress& address) const;

    _ENetHost* m_Host = nullptr;
    std::uint64_t m_GUID = 0;
    int m_MaximumIncoming = 0;
    std::string m_IncomingPassword;
    NetAddress m_ExternalAddress;
    std::map<_ENetPeer*, std::unique_ptr<Connection>> m_Connections;
    std::vector<std::unique_ptr<NetPacket>> m_Queue;
    std::size_t m_QueueHead = 0;
    std::map<std::string, NetRPCHandler, std::less<>> m_RPCs;
    Clock m_Clock = &NetClock;
    std::vector<NetPeerPlugin*> m_Plugins;
    std::uint64_t m_BytesQueued = 0;
};
