/*
 * Runs an ENet host on a thread of its own and turns its events into queued arrivals and notices.
 * The service thread waits on the socket, then under m_Mutex flushes batches, releases delayed
 * messages and services the host; the calls that touch connections take the same mutex. Datagrams
 * that start with two 0xFF bytes bypass ENet through the intercept, which answers pings, matches
 * pongs and queues the rest. Startup must succeed before Connect, PingHost or SendDatagram can
 * work, and Shutdown joins the thread before it destroys the host. Remote calls are framed here as
 * ordinary messages and decoded by HandleRPCFrame.
 */
#include "Runtime/Network/NetPeerInternal.h"

#include "Runtime/Network/NetworkServiceHosts.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>

namespace
{
// How long the servicing thread sleeps when nothing arrives.
constexpr int kServiceIntervalMs = 5;
constexpr int kSimulationServiceIntervalMs = 1;

// A pong is heard only from a host pinged in this time, once per ping.
constexpr std::uint64_t kPongWaitMs = 10000;
constexpr std::size_t kMaximumPingedHosts = 256;

constexpr char kPingMagic[] = "\xFF\xFFMIVRA-PING";
constexpr char kPongMagic[] = "\xFF\xFFMIVRA-PONG";
// Without the terminating zero. Ping and pong are equally long, so one size serves both
// comparisons.
constexpr std::size_t kMagicSize = sizeof(kPingMagic) - 1;

// The peer whose host this thread services, for the raw intercept.
thread_local NetPeer* t_ServicedPeer = nullptr;

// The peer comes from the thread-local pointer, so whoever calls enet_host_service must set that
// first. Returning 1 tells ENet the datagram is consumed, 0 lets ENet parse it.
int InterceptThunk(ENetHost*, ENetEvent*)
{
    return t_ServicedPeer != nullptr ? t_ServicedPeer->InterceptDatagram() : 0;
}

void InitializeENetOnce()
{
    // A function-local static is initialized once even when several threads arrive together.
    static const bool initialized = enet_initialize() == 0;
    (void)initialized;
}

// A name from the wire as a report shows it: no longer than a game's names.
constexpr std::size_t kReportedNameBytes = 64;

} // namespace

// Milliseconds on a clock that setting the wall time does not move, so differences are meaningful
// but the value is no date. 2 s and 345678901 ns give 2345.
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

// Takes "host", "host:port" or ":port" and changes only the parts given, so ":7000" keeps the
// address. An empty text, or a colon with no digits after it, fails. Both members are written
// after the last check, so a failure leaves the address as it was.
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
        // Resolving a name can block, so callers do this before they take a lock the service
        // thread needs.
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

// The address is set only when both fields were read. If just the port is missing, the 32 address
// bits stay consumed.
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

NetPeer::NetPeer()
{
    InitializeENetOnce();
    FillRandom(&m_GUID, sizeof(m_GUID));
    // kUnassignedGUID is what GetGUIDOf returns for an unknown address, so no peer may carry it as
    // its own.
    if (m_GUID == kUnassignedGUID)
        m_GUID = 1;
}

NetPeer::~NetPeer()
{
    // The service thread has to be gone before the plug-ins are told to let go of this peer.
    Shutdown(0);
    for (NetPeerPlugin* plugin : m_Plugins)
        plugin->OnDetach();
}

void NetPeer::AttachPlugin(NetPeerPlugin& plugin)
{
    if (IsAttached(plugin))
        return;
    // A plug-in belongs to one peer at a time: it leaves its former peer before it enters this
    // list.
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
    // The entry goes first, so IsAttached is already false while OnDetach runs.
    m_Plugins.erase(entry);
    plugin.OnDetach();
}

bool NetPeer::IsAttached(const NetPeerPlugin& plugin) const
{
    return std::find(m_Plugins.begin(), m_Plugins.end(), &plugin) != m_Plugins.end();
}

// Sends past ENet, straight from the host's socket, so the receiver sees the host's port as the
// source. Takes m_Mutex, which is not recursive: code that already holds it must call
// enet_socket_send itself, as InterceptDatagram does. True only when the socket took the whole
// datagram.
bool NetPeer::SendDatagram(const NetAddress& target, const std::uint8_t* data, std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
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
    std::uint32_t bindAddress = 0;
    if (!GetBindAddress(bindAddress))
        return false;
    address.host = bindAddress;
    address.port = port;
    // The two zeros leave the bandwidth unlimited in both directions.
    ENetHost* host =
        enet_host_create(&address, std::size_t(std::min(maxConnections, int(ENET_PROTOCOL_MAXIMUM_PEER_ID))),
                         kChannelCount, 0, 0);
    if (host == nullptr)
        return false;
    host->maximumPacketSize = kMaximumPacketSize;
    host->maximumWaitingData = kMaximumWaitingData;
    host->intercept = &InterceptThunk;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Host = host;
        // ENet allocated this many slots; peerCount is then lowered so that it uses only the first
        // of them. The full number is kept for raising the limit later and for Shutdown.
        m_SlotCapacity = host->peerCount;
        host->peerCount = SlotsInUseFor(m_MaximumIncoming);
        m_ExternalAddress = NetAddress();
    }
    // Last, since the loop uses m_Host from its first round.
    m_ServiceThread.Start(&NetPeer::ServiceLoop, this);
    return true;
}

void* NetPeer::ServiceLoop(void* self)
{
    NetPeer& peer = *static_cast<NetPeer*>(self);
    int interval = kServiceIntervalMs;
    while (!peer.m_ServiceThread.IsQuitSignaled())
    {
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        // The wait happens outside the lock, so other threads can send or query meanwhile. An
        // arriving datagram ends it early; otherwise batched messages wait at most about one
        // interval before they are flushed.
        enet_socket_wait(peer.m_Host->socket, &condition, enet_uint32(interval));
        std::lock_guard<std::mutex> lock(peer.m_Mutex);
        peer.FlushBatches();
        peer.ReleaseDelayed(false);
        peer.ServiceHost();
        // Delayed messages leave on time only when the host is looked at often.
        interval = peer.IsSimulating() ? kSimulationServiceIntervalMs : kServiceIntervalMs;
    }
    return nullptr;
}

void NetPeer::SetMaximumIncomingConnections(int count)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_MaximumIncoming = count;
    // Slots once in use stay: a connection may hold the last of them.
    if (m_Host != nullptr)
        m_Host->peerCount = std::max(m_Host->peerCount, SlotsInUseFor(count));
}

// The slots ENet may use for a given limit on incoming connections: the limit plus the same again,
// or plus kSpareSlots if that is more, never beyond what was allocated. If kSpareSlots is below
// 100, a limit of 100 gives 200. A negative limit counts as zero.
std::size_t NetPeer::SlotsInUseFor(int incoming) const
{
    const std::size_t limit = std::size_t(std::max(incoming, 0));
    return std::min(m_SlotCapacity, limit + std::max(limit, kSpareSlots));
}

// Says goodbye to the connections and waits up to waitMs for them to confirm. With 0 the
// disconnects are flushed once and nothing is waited for.
void NetPeer::Shutdown(int waitMs)
{
    if (m_Host == nullptr)
        return;
    // Join before locking: the service thread takes m_Mutex every round and could never finish if
    // it were held here.
    m_ServiceThread.Join();
    std::lock_guard<std::mutex> lock(m_Mutex);
    // This thread now services the host, so the intercept must find the peer from here.
    t_ServicedPeer = this;
    FlushBatches();
    ReleaseDelayed(true);
    for (auto& [peer, connection] : m_Connections)
    {
        // The later form lets packets already queued go out before the disconnect, which is why
        // the batches and delayed messages are released first.
        enet_peer_disconnect_later(peer, kNetDisconnectionNotification);
        connection->state = Connection::kClosing;
    }
    enet_host_flush(m_Host);
    const std::uint64_t end = NetClock() + std::uint64_t(std::max(waitMs, 0));
    ENetEvent event;
    while (!m_Connections.empty() && NetClock() < end && enet_host_service(m_Host, &event, 5) >= 0)
    {
        // A received packet belongs to whoever takes the event, so it is freed even though its
        // content no longer matters.
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            m_Connections.erase(event.peer);
    }
    // Connections dropped here would otherwise keep their delayed packets past the host.
    m_Connections.clear();
    // enet_host_destroy walks peerCount slots, so the lowered count is raised to the allocated one
    // first; otherwise the slots beyond it would be passed over.
    m_Host->peerCount = m_SlotCapacity;
    enet_host_destroy(m_Host);
    m_Host = nullptr;
    m_Arrivals.clear();
    m_ArrivalBytes = 0;
    m_Datagrams.clear();
    m_Unbatched.clear();
    m_PingedHosts.clear();
}

// The port argument replaces any port written in the host text. True means the attempt has begun
// or a connection already exists; the outcome arrives later as a notice.
bool NetPeer::Connect(const std::string& host, std::uint16_t port, const std::string& password)
{
    NetAddress target;
    if (m_Host == nullptr || !target.FromString(host))
        return false;
    target.port = port;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // This also finds an attempt still under way, so asking twice does not open a second
    // connection. One that is closing does not count.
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
    // Cut to the same size as in SetIncomingPassword, so the same long password ends up as the
    // same bytes on both sides.
    connection->password = password.substr(0, kMaximumPasswordSize);
    m_Connections[peer] = std::move(connection);
    return true;
}

bool NetPeer::IsConnected(const NetAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return FindAcceptedPeer(address) != nullptr;
}

void NetPeer::CloseConnection(const NetAddress& address, bool sendNotification)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto entry = m_Connections.begin(); entry != m_Connections.end(); ++entry)
    {
        if (entry->second->address != address || entry->second->state == Connection::kClosing)
            continue;
        if (sendNotification)
        {
            // Messages still sitting in batches must reach ENet before the disconnect is queued,
            // or they would be left behind.
            for (int kind = 0; kind < kBatchKinds; ++kind)
                FlushBatch(entry->first, *entry->second, kind);
            enet_peer_disconnect_later(entry->first, kNetDisconnectionNotification);
            // The entry stays until ENet reports the end; OnDisconnect then removes it without a
            // notice, since the close was asked for here.
            entry->second->state = Connection::kClosing;
        }
        else
        {
            // A reset tells the other side nothing and raises no event here, so the entry has to
            // be erased at once. The erase invalidates the iterator, and the return below keeps
            // the loop from using it.
            enet_peer_reset(entry->first);
            m_Connections.erase(entry);
        }
        return;
    }
}

int NetPeer::GetConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int count = 0;
    for (const auto& [peer, connection] : m_Connections)
        count += connection->state == Connection::kAccepted ? 1 : 0;
    return count;
}

// Drains ENet's events into the arrival queue until no event is left or the queue reaches its byte
// bound. The caller holds m_Mutex.
void NetPeer::ServiceHost()
{
    t_ServicedPeer = this;
    ENetEvent event;
    // With the queue full, ENet keeps what arrives and holds back its
    // acknowledgements, but the connections stay alive.
    if (m_ArrivalBytes >= kMaximumQueuedBytes)
        enet_host_service(m_Host, nullptr, 0);
    while (m_ArrivalBytes < kMaximumQueuedBytes && enet_host_service(m_Host, &event, 0) > 0)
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
                // The handshake channel is heard in any state, because it is what leads to
                // acceptance. Messages on other channels are dropped until the connection is
                // accepted.
                if (event.channelID == kHandshakeChannel)
                    OnHandshake(event.peer, event.packet->data, event.packet->dataLength);
                else if (connection.state == Connection::kAccepted && event.packet->dataLength > 0)
                {
                    auto arrival = std::make_unique<Arrival>();
                    arrival->sender = connection.address;
                    arrival->guid = connection.guid;
                    // The bytes are copied because the ENet packet is destroyed below, whichever
                    // branch was taken.
                    arrival->data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                    // The offset is taken on arrival, so the message can still be converted after
                    // the connection has gone.
                    arrival->clockOffset = connection.ClockOffset();
                    Enqueue(std::move(arrival));
                }
            }
            enet_packet_destroy(event.packet);
            break;
        }
        default:
            break;
        }
    }
    DropSilentConnections();
    ProbeClocks();
}

// Only connections the other side opened are marked; outgoing ones to the same address are left
// alone.
void NetPeer::MarkJoined(const NetAddress& address)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& [peer, connection] : m_Connections)
    {
        if (connection->address == address && !connection->outgoing)
            connection->joined = true;
    }
}

// What the game hears depends on how far the connection had come. An accepted one gives a lost or
// disconnected notice, an outgoing attempt gives its refusal or a plain failure, and an incoming
// one that was never accepted ends silently, as does one closed from here.
void NetPeer::OnDisconnect(ENetPeer* peer, std::uint32_t reason)
{
    const auto entry = m_Connections.find(peer);
    if (entry == m_Connections.end())
        return;
    // Copied out first, because the erase below destroys the connection.
    const Connection::State state = entry->second->state;
    const bool outgoing = entry->second->outgoing;
    const NetAddress address = entry->second->address;
    const std::uint64_t guid = entry->second->guid;
    m_Connections.erase(entry);
    if (state == Connection::kClosing)
        return;
    if (state == Connection::kAccepted)
    {
        // ENet reports a timeout with a reason of 0, while a deliberate close carries the value
        // given to the disconnect call.
        DeliverNotice(address, guid, reason == 0 ? kNetConnectionLost : kNetDisconnectionNotification);
        return;
    }
    if (!outgoing)
        return;
    // Only these three reasons are passed on as they are; any other value the remote side sends
    // becomes a failed attempt.
    const bool refusal = reason == kNetNoFreeIncomingConnections || reason == kNetConnectionBanned ||
                         reason == kNetInvalidPassword;
    DeliverNotice(address, guid, refusal ? std::uint8_t(reason) : std::uint8_t(kNetConnectionAttemptFailed));
}

// Finds pending and accepted connections alike, but not closing ones. The caller holds m_Mutex,
// and the pointer is good only while it does, since the service thread may erase the entry.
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
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_IncomingPassword = password.substr(0, kMaximumPasswordSize);
}

std::string NetPeer::GetIncomingPassword() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_IncomingPassword;
}

NetAddress NetPeer::GetOwnAddress() const
{
    return m_Host != nullptr ? FromENet(m_Host->address) : NetAddress();
}

NetAddress NetPeer::GetExternalAddress() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ExternalAddress;
}

// An unassigned address stands for this peer itself. An address without a connection gives
// kUnassignedGUID.
std::uint64_t NetPeer::GetGUIDOf(const NetAddress& address) const
{
    if (address.IsUnassigned())
        return m_GUID;
    std::lock_guard<std::mutex> lock(m_Mutex);
    const Connection* connection = FindConnection(address);
    return connection != nullptr ? connection->guid : kUnassignedGUID;
}

// ENet's smoothed round trip in milliseconds, or -1 without an accepted connection.
int NetPeer::GetLastPing(const NetAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const ENetPeer* peer = FindAcceptedPeer(address);
    return peer != nullptr ? int(peer->roundTripTime) : -1;
}

std::string NetPeer::GetStatistics(const NetAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const ENetPeer* peer = FindAcceptedPeer(address);
    if (peer == nullptr)
        return std::string();
    return "Round trip time: " + std::to_string(peer->roundTripTime) +
           " ms\nPackets lost: " + std::to_string(peer->packetsLost) +
           "\nBytes sent: " + std::to_string(peer->outgoingDataTotal) +
           "\nBytes received: " + std::to_string(peer->incomingDataTotal) + "\n";
}

std::uint64_t NetPeer::ToLocalTime(const NetAddress& address, std::uint64_t remoteTime) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const Connection* connection = FindConnection(address);
    // A negative offset works through unsigned wrap-around: a remote time of 2000 with an offset
    // of -500 gives 1500. Without a connection the time is returned unchanged.
    return connection != nullptr ? remoteTime + std::uint64_t(connection->ClockOffset()) : remoteTime;
}

// Rewrites the eight stamp bytes in place. A message that is too short or does not start with the
// stamp identifier is left alone, and the length check also means the read below cannot fail.
void NetPeer::ToLocalTimestamp(std::uint8_t* message, std::size_t bytes, const NetAddress& address) const
{
    if (bytes < 9 || message[0] != kNetTimestamp)
        return;
    NetBitStream remote(message + 1, 8);
    std::uint64_t time = 0;
    remote.ReadUInt64(time);
    NetBitStream local;
    local.WriteUInt64(ToLocalTime(address, time));
    std::copy(local.GetData(), local.GetData() + 8, message + 1);
}

bool NetPeer::PingHost(const std::string& host, std::uint16_t port)
{
    NetAddress target;
    if (m_Host == nullptr || !target.FromString(host))
        return false;
    target.port = port;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const std::uint64_t now = m_Clock.load()();
        // Stale entries go before the count is checked, so old pings do not block new ones. A host
        // pinged at 50000 is kept up to 60000 and dropped from 60001 on.
        std::erase_if(m_PingedHosts, [now](const auto& pinged) { return now - pinged.second > kPongWaitMs; });
        // A host already in the table may be pinged again even when it is full, as that only
        // renews its time.
        if (m_PingedHosts.size() >= kMaximumPingedHosts && m_PingedHosts.count(target) == 0)
            return false;
        // Noted before the datagram leaves, or a quick pong could arrive while the host still
        // counts as unasked. The scope ends here because SendDatagram locks m_Mutex itself.
        m_PingedHosts[target] = now;
    }
    return SendDatagram(target, reinterpret_cast<const std::uint8_t*>(kPingMagic), kMagicSize);
}

// Called by ENet for each raw datagram while enet_host_service runs, so m_Mutex is already held
// and the reply must not go through SendDatagram.
int NetPeer::InterceptDatagram()
{
    const NetAddress sender = FromENet(m_Host->receivedAddress);
    const std::uint8_t* data = m_Host->receivedData;
    const std::size_t bytes = m_Host->receivedDataLength;
    // Pings find servers: a peer that takes no connections has nothing to say.
    if (bytes == kMagicSize && std::memcmp(data, kPingMagic, kMagicSize) == 0)
    {
        if (m_MaximumIncoming < 1)
            return 1;
        ENetBuffer buffer{};
        buffer.data = const_cast<char*>(kPongMagic);
        buffer.dataLength = kMagicSize;
        enet_socket_send(m_Host->socket, &m_Host->receivedAddress, &buffer, 1);
        return 1;
    }
    // Anyone can send pongs by the thousand: only the answer to a ping of
    // this peer's is heard, once, and never past the queue's bound.
    if (bytes == kMagicSize && std::memcmp(data, kPongMagic, kMagicSize) == 0)
    {
        const auto pinged = m_PingedHosts.find(sender);
        if (pinged == m_PingedHosts.end())
            return 1;
        const bool inTime = m_Clock.load()() - pinged->second <= kPongWaitMs;
        // Erased whether or not the pong is in time, so a repeated one finds no entry and is
        // dropped.
        m_PingedHosts.erase(pinged);
        if (inTime && m_ArrivalBytes < kMaximumQueuedBytes)
            DeliverNotice(sender, kUnassignedGUID, kNetPong);
        return 1;
    }
    // The kit's own datagrams start with two bytes that no ENet header has;
    // the plug-ins take them on the main thread.
    if (bytes < 2 || data[0] != 0xFF || data[1] != 0xFF)
        return 0;
    // Beyond the bound the datagram is dropped, yet still reported as consumed, so ENet does not
    // try to parse it.
    if (m_Datagrams.size() < kMaximumDatagrams)
        m_Datagrams.push_back({sender, std::vector<std::uint8_t>(data, data + bytes)});
    return 1;
}

void NetPeer::RegisterRPC(const std::string& name, NetRPCHandler handler)
{
    // Registering a name again replaces its handler.
    m_RPCs[name] = std::move(handler);
}

// Lays out an optional stamp, the identifier, the name, the frame's length in bits and then the
// frame in whole bytes: 13 bits travel as the count 13 and two bytes. The frame is taken from its
// start, whatever its read position. Every field before it fills whole bytes, which HandleRPCFrame
// relies on to point at the frame directly.
void NetPeer::WriteRPCMessage(NetBitStream& message, const std::string& name, const NetBitStream& frame,
                              const std::uint64_t* timestamp) const
{
    if (timestamp != nullptr)
    {
        message.WriteByte(kNetTimestamp);
        message.WriteUInt64(*timestamp);
    }
    message.WriteByte(kNetRPC);
    EncodeString(message, name);
    message.WriteUInt32(std::uint32_t(frame.GetWriteOffset()));
    message.WriteBytes(frame.GetData(), frame.GetByteCount());
}

bool NetPeer::CallRPC(const std::string& name, const NetBitStream& frame, int reliability, int channel,
                      const NetAddress& target, bool broadcast, const std::uint64_t* timestamp)
{
    // The stream is shared by all calls on this peer, so it is emptied first, and two calls must
    // not overlap.
    m_RPCMessage.Reset();
    WriteRPCMessage(m_RPCMessage, name, frame, timestamp);
    return Send(m_RPCMessage, reliability, channel, target, broadcast);
}

// Decodes one message and runs its handler before returning. No value means the handler ran;
// otherwise the text says what was wrong, with the name shortened because it came from the wire.
std::optional<std::string> NetPeer::HandleRPCFrame(const std::uint8_t* data, std::size_t bytes,
                                                   const NetAddress& sender)
{
    NetBitStream message(data, bytes);
    std::uint8_t identifier = 0;
    std::uint64_t timestamp = 0;
    message.ReadByte(identifier);
    // A stamp puts the real identifier nine bytes in, so it is read a second time. Without a stamp
    // the handler sees a remote timestamp of 0.
    if (identifier == kNetTimestamp && !(message.ReadUInt64(timestamp) && message.ReadByte(identifier)))
        return std::string("Truncated RPC time stamp");
    if (identifier != kNetRPC)
        return std::string("Not an RPC message");
    std::string name;
    std::uint32_t bits = 0;
    if (!DecodeString(message, name) || !message.ReadUInt32(bits))
        return std::string("Malformed RPC header");
    // Widened before the 7 is added: in 32 bits a count near the maximum would wrap to almost
    // nothing and pass the check below.
    const std::size_t frameBytes = (std::size_t(bits) + 7) / 8;
    if (message.GetUnreadBits() / 8 < frameBytes)
        return "RPC frame of " + ShortenedText(name, kReportedNameBytes) + " is shorter than its bit count";
    const auto handler = m_RPCs.find(name);
    if (handler == m_RPCs.end())
        return "RPC " + ShortenedText(name, kReportedNameBytes) + " is not registered";
    NetRPCParameters parameters;
    // Points into the caller's data rather than a copy, so a handler must not keep it beyond the
    // call. The division is exact because the header fills whole bytes.
    parameters.input = data + message.GetReadOffset() / 8;
    parameters.bits = bits;
    parameters.sender = sender;
    parameters.remoteTimestamp = timestamp;
    parameters.functionName = name;
    handler->second(parameters);
    return std::nullopt;
}
