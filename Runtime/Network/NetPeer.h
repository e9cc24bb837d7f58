#pragma once
// The networking kit: one peer of reliable, ordered UDP over ENet, with a
// handshake of its own after ENet's connect (GUIDs, the address each side
// sees, each side's clock, and a password proven by HMAC over a nonce, so
// that the password never crosses the wire), remote procedure calls by name,
// unconnected pings and the kit's notifications as the first byte of
// delivered packets. A thread of its own services the host, so that
// acknowledgements and keep-alives go out however long the main thread's
// frame takes; what arrives waits in a bounded queue for Receive. A frame's
// game messages to one connection travel together, one kit packet per
// reliability, and time stamps arrive in the receiver's clock.

#include "Runtime/Network/NetBitStream.h"
#include "Runtime/Threads/Thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPacket;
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

// HMAC-SHA256 of the bytes keyed by the password: shows that the password
// is known without giving it away.
using NetPasswordProof = std::array<std::uint8_t, 32>;
NetPasswordProof MakePasswordProof(const std::string& password, const std::uint8_t* data, std::size_t bytes);
// In constant time.
bool ProofsMatch(const NetPasswordProof& a, const NetPasswordProof& b);
// A fresh random value for a proof to cover, so that no proof can be replayed.
using NetNonce = std::array<std::uint8_t, 16>;
NetNonce MakeNonce();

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

    // False when running already or when the socket cannot be bound. The
    // socket binds to the network bind address setting (every interface
    // unless it names one).
    bool Startup(int maxConnections, std::uint16_t port);
    bool IsActive() const { return m_Host != nullptr; }
    // Closes every connection with a notification, flushing for up to waitMs.
    void Shutdown(int waitMs);

    // False when not running or when the host text does not resolve.
    bool Connect(const std::string& host, std::uint16_t port, const std::string& password);
    bool IsConnected(const NetAddress& address) const;
    void CloseConnection(const NetAddress& address, bool sendNotification);
    int GetConnectionCount() const;

    // broadcast: every connection but `target`. The message joins the
    // connection's batch, which goes on the wire at the next Flush, Receive
    // or service of the host.
    bool Send(const NetBitStream& stream, int reliability, int channel, const NetAddress& target,
              bool broadcast);
    bool Send(const std::uint8_t* data, std::size_t bytes, int reliability, int channel,
              const NetAddress& target, bool broadcast);
    // Puts what was queued on the wire now.
    void Flush();
    // Bytes of game messages queued for sending, every recipient counted.
    std::uint64_t GetBytesQueued() const { return m_BytesQueued; }
    // Bytes of every datagram the host has sent, and their count.
    std::uint64_t GetBytesOnWire() const;
    std::uint64_t GetDatagramsOnWire() const;
    // The next packet, or null; sends what is batched first. The servicing
    // thread takes what arrives.
    std::unique_ptr<NetPacket> Receive();

    // An incoming connection the application took as its own: it no longer
    // waits to join.
    void MarkJoined(const NetAddress& address);
    // Incoming connections beyond the count are refused as they arrive.
    void SetMaximumIncomingConnections(int count);
    int GetMaximumIncomingConnections() const { return m_MaximumIncoming; }
    // At most 255 bytes are kept; empty for none.
    void SetIncomingPassword(const std::string& password);
    std::string GetIncomingPassword() const;

    NetAddress GetOwnAddress() const;
    NetAddress GetExternalAddress() const;
    std::uint64_t GetOwnGUID() const { return m_GUID; }
    // kUnassignedGUID without such a connection.
    std::uint64_t GetGUIDOf(const NetAddress& address) const;
    // Milliseconds; -1 without a connection.
    int GetLastPing(const NetAddress& address) const;
    std::string GetStatistics(const NetAddress& address) const;
    // A time of the connection's clock in this peer's clock; unchanged
    // without such a connection.
    std::uint64_t ToLocalTime(const NetAddress& address, std::uint64_t remoteTime) const;
    // The same for the time stamp (27 and a time) a message starts with, in
    // place; for one inside a proxy message, which the batches do not see.
    void ToLocalTimestamp(std::uint8_t* message, std::size_t bytes, const NetAddress& address) const;

    // Every later game message waits `latencyMs` plus up to `varianceMs`
    // before it is sent, and the messages beyond `bytesPerSecond` wait
    // (reliable) or are lost (unreliable); zeros switch it off.
    void SetSimulation(float bytesPerSecond, int latencyMs, int varianceMs);

    // An unconnected ping; a running kit at the other end answers with 28.
    bool PingHost(const std::string& host, std::uint16_t port);

    void RegisterRPC(const std::string& name, NetRPCHandler handler);
    bool CallRPC(const std::string& name, const NetBitStream& frame, int reliability, int channel,
                 const NetAddress& target, bool broadcast, const std::uint64_t* timestamp);
    // A call as it travels: a time stamp when one is given, the RPC
    // identifier, the name, the frame's bit count and the frame.
    void WriteRPCMessage(NetBitStream& message, const std::string& name, const NetBitStream& frame,
                         const std::uint64_t* timestamp) const;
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

    // Milliseconds for the handshake, its timeout and the clock offsets;
    // tests put in their own clock before Startup.
    using Clock = std::uint64_t (*)();
    void SetClock(Clock clock) { m_Clock = clock; }
    std::uint64_t Now() const { return m_Clock.load()(); }
    // An incoming connection that has not proven itself by then is dropped,
    // so that silent peers cannot hold the incoming slots.
    static constexpr std::uint64_t kHandshakeTimeoutMs = 5000;
    // A newcomer finding every incoming slot taken takes the place of the
    // oldest connection still waiting to join of the host with the most
    // such, when it has at least this many: one host cannot hold the slots
    // by connecting again and again.
    static constexpr int kMaximumWaitingPerAddress = 2;
    // Arrivals beyond this wait inside ENet, which then holds back its
    // acknowledgements (and keeps at most its own bound for each peer): a
    // peer cannot make this one buffer without bound. Each arrival counts
    // its record too.
    static constexpr std::size_t kMaximumQueuedBytes = 16 * 1024 * 1024;
    // ENet walks every slot of its host whenever it is serviced, so of the
    // slots Startup makes only those the incoming limit needs are in use:
    // twice the limit, at least this many more, for the peer's own
    // connections and for newcomers that are refused or take a waiting
    // connection's place. Raising the limit brings more into use.
    static constexpr std::size_t kSpareSlots = 64;

    // Handshake and ping datagrams; public for the host's raw intercept.
    int InterceptDatagram();

private:
    struct Connection;
    struct Arrival;
    struct Datagram;

    // The service thread runs ServiceLoop and, with m_Mutex held, what it
    // calls: FlushBatches, ReleaseDelayed and ServiceHost, which runs
    // OnConnect, OnDisconnect, OnHandshake with its handlers,
    // DropSilentConnections, ProbeClocks and, from ENet's intercept,
    // InterceptDatagram; Shutdown runs the same once the thread has ended.
    // Everything else runs on the main thread: the public members take
    // m_Mutex where they touch the host, the connections or the queues, and
    // the plug-ins hear of datagrams and packets there, outside the lock.
    static void* ServiceLoop(void* self);
    // The rest run with m_Mutex held.
    void ServiceHost();
    std::size_t SlotsInUseFor(int incoming) const;
    void DropSilentConnections();
    void ProbeClocks();
    void OnConnect(_ENetPeer* peer);
    bool DropWaitingConnectionOfBusiestHost();
    void OnDisconnect(_ENetPeer* peer, std::uint32_t reason);
    void OnHandshake(_ENetPeer* peer, const std::uint8_t* data, std::size_t bytes);
    void OnChallenge(_ENetPeer* peer, Connection& connection, NetBitStream& message, std::uint64_t now);
    void OnResponse(_ENetPeer* peer, Connection& connection, NetBitStream& message, std::uint64_t now);
    void OnAccepted(_ENetPeer* peer, Connection& connection, NetBitStream& message, std::uint64_t now);
    void OnClockProbe(_ENetPeer* peer, Connection& connection, NetBitStream& message, std::uint64_t now);
    void OnClockEcho(Connection& connection, NetBitStream& message, std::uint64_t now);
    static std::size_t ArrivalCost(const Arrival& arrival);
    void Enqueue(std::unique_ptr<Arrival> arrival);
    void DeliverNotice(const NetAddress& sender, std::uint64_t guid, std::uint8_t message);
    Connection* FindConnection(const NetAddress& address) const;
    _ENetPeer* FindAcceptedPeer(const NetAddress& address) const;
    bool Batch(_ENetPeer* peer, const std::uint8_t* data, std::size_t bytes, int reliability);
    void FlushBatch(_ENetPeer* peer, Connection& connection, int kind);
    // True when something was batched.
    bool FlushBatches();
    void ReleaseDelayed(bool all);
    bool IsSimulating() const { return m_SimulatedLatencyMs > 0 || m_SimulatedBytesPerSecond > 0.0f; }
    void SendPacket(_ENetPeer* peer, Connection& connection, _ENetPacket* packet);
    // Main thread: the next message of the queue, a batch taken apart.
    std::unique_ptr<NetPacket> NextPacket();

    mutable std::mutex m_Mutex;
    Thread m_ServiceThread;
    _ENetHost* m_Host = nullptr;
    std::uint64_t m_GUID = 0;
    std::atomic<int> m_MaximumIncoming{0};
    std::size_t m_SlotCapacity = 0;
    std::string m_IncomingPassword;
    NetAddress m_ExternalAddress;
    std::map<_ENetPeer*, std::unique_ptr<Connection>> m_Connections;
    std::deque<std::unique_ptr<Arrival>> m_Arrivals;
    std::size_t m_ArrivalBytes = 0;
    // Hosts pinged and awaiting their pong, with when they were pinged.
    std::map<NetAddress, std::uint64_t> m_PingedHosts;
    std::vector<Datagram> m_Datagrams;
    std::deque<std::unique_ptr<NetPacket>> m_Unbatched;
    std::map<std::string, NetRPCHandler, std::less<>> m_RPCs;
    std::atomic<Clock> m_Clock{&NetClock};
    std::vector<NetPeerPlugin*> m_Plugins;
    std::atomic<std::uint64_t> m_BytesQueued{0};
    NetBitStream m_RPCMessage;
    float m_SimulatedBytesPerSecond = 0.0f;
    int m_SimulatedLatencyMs = 0;
    int m_SimulatedVarianceMs = 0;
    std::minstd_rand m_SimulationRandom;
};
