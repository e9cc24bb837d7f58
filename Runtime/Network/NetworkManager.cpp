/*
 * Runs a multiplayer session from start to end: opening a server or a client connection, pumping
 * packets every frame, and falling back to the disconnected state. InitializeServer and
 * ConnectToIP first call Disconnect, which doubles as the common reset, and then start m_Peer
 * afresh. The connect calls return once a request or ping is on its way; the outcome arrives later
 * through NetworkUpdate, which hands packets from m_Peer to DispatchPacket before the state pass.
 * m_PeerType records the role these steps depend on, and m_UseProxy whether the proxy stands in
 * between. The log functions consult the manager for its debug level and report budget before they
 * write.
 */
#include "Runtime/Network/NetworkManagerInternal.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/GameCode/GameObjectLookups.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkServiceHosts.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Timing.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstdarg>
#include <ctime>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(NetworkManager, kConcreteClass, &NetworkManager::InitializeClass,
                                            &NetworkManager::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(NetworkManager)

namespace
{
constexpr const char* kNetworkSourceFile = "Runtime/Network/NetworkManager";
// The zero IPv4 part means no host is chosen yet; InitializeServer has ResolveServiceAddress work
// on the facilitator's address before it connects there.
constexpr NetAddress kDefaultFacilitatorAddress{0, 50005};
constexpr NetAddress kDefaultConnectionTesterAddress{0, 10737};
constexpr NetAddress kDefaultProxyAddress{0, 10746};

void ReportNetwork(int minimumLevel, int mode, const Object* context, const char* format, va_list arguments)
{
    // Reports may come while no manager exists. The level then counts as 0, so errors and warnings
    // still appear, while information (1) and full detail (2) stay silent.
    NetworkManager* manager = GetNetworkManagerPtr();
    const int level = manager != nullptr ? manager->GetDebugLevel() : 0;
    if (level < minimumLevel)
        return;
    std::string message = FormatStringV(format, arguments);
    if (manager != nullptr)
    {
        // The unexpanded format serves as the kind of report, so messages that differ just in
        // their arguments share one budget. An empty result means the report is dropped; otherwise
        // the returned text, which may be cut, replaces the message.
        std::optional<std::string> admitted = manager->AdmitReport(format, std::move(message));
        if (!admitted)
            return;
        message = std::move(*admitted);
    }
    ReportLogMessageString(message, 0, kNetworkSourceFile, 0, mode,
                           context != nullptr ? context->GetInstanceID() : 0, 0);
}
} // namespace

#define MIVRA_NETWORK_LOG(name, level, mode)                                                                 \
    void name(const Object* context, const char* format, ...)                                                \
    {                                                                                                        \
        va_list arguments;                                                                                   \
        va_start(arguments, format);                                                                         \
        ReportNetwork(level, mode, context, format, arguments);                                              \
        va_end(arguments);                                                                                   \
    }
MIVRA_NETWORK_LOG(NetworkError, 0, kLogModeError)
MIVRA_NETWORK_LOG(NetworkWarning, 0, kLogModeError)
MIVRA_NETWORK_LOG(NetworkInfo, 1, kLogModeLog)
MIVRA_NETWORK_LOG(NetworkLog, 2, kLogModeLog)
#undef MIVRA_NETWORK_LOG

void SendToAllGameObjects(const MessageIdentifier& message)
{
    SendMessageToAllGameObjects(message);
}

void SendIntToAllGameObjects(const MessageIdentifier& message, int value)
{
    SendMessageToAllGameObjects(message, MessageData(value));
}

double GetNetworkTime()
{
    // The clock counts milliseconds, so a reading of 2500 gives 2.5 seconds.
    return double(NetClock()) / 1000.0;
}

std::uint64_t GetTimestamp()
{
    return NetClock();
}

template <class TransferFunction> void NetworkManager::Transfer(TransferFunction& transfer)
{
    // Just the debug level, the send rate and the prefab map are added to the base class's data;
    // session state such as players and addresses is not stored and starts fresh.
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

NetworkManager::NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_Peer(std::make_unique<NetPeer>())
{
    RegisterViewIDRPCs();
    RegisterInstantiateRPCs();
    // Used here to set the starting state. No script message goes out, because m_PeerType is still
    // kDisconnected, but m_Peer must already exist since it is shut down here.
    Disconnect(0, true);
    m_FacilitatorAddress = kDefaultFacilitatorAddress;
    m_ConnectionTesterAddress = kDefaultConnectionTesterAddress;
    m_ProxyAddress = kDefaultProxyAddress;
    m_Peer->AttachPlugin(m_NatClient);
    SetSimulation(GetSimulationPreset());
}

void NetworkManager::SetSimulation(int preset)
{
    struct Conditions
    {
        float bytesPerSecond;
        int latencyMs;
        int varianceMs;
    };
    static const Conditions kPresets[] = {
        {0.0f, 0, 0}, {1000000.0f, 20, 0}, {700000.0f, 40, 0}, {128000.0f, 60, 0}, {56000.0f, 150, 100}};
    // Anything outside 1 to 4 picks entry 0, whose zeros switch the simulation off: preset 4 gives
    // 56000 bytes per second with 150 ms latency and 100 ms variance, while 7 or -1 gives none.
    const Conditions& conditions = kPresets[preset >= 1 && preset <= 4 ? preset : 0];
    m_Peer->SetSimulation(conditions.bytesPerSecond, conditions.latencyMs, conditions.varianceMs);
}

// The running ping holds its record until the thread is done with it.
NetworkManager::~NetworkManager()
{
    m_PingThread.Join();
    // Members are destroyed in reverse order of declaration, so m_NatClient goes before m_Peer.
    // Without this the peer would still hold a plugin that is already gone.
    m_Peer->DetachPlugin(m_NatClient);
}

NetworkManager& GetNetworkManager()
{
    // The caller must know that the manager exists; where it may not, GetNetworkManagerPtr lets
    // the caller test for null.
    return *GetNetworkManagerPtr();
}

NetworkManager* GetNetworkManagerPtr()
{
    return GetManagerOfClass<NetworkManager>(kNetworkManagerSlot);
}

// ---- Starting, joining and leaving ----

int NetworkManager::InitializeServer(int connections, int port, bool useNat)
{
    // Comes before the argument check, so even a refused call ends the current session. Passing
    // false keeps the incoming password, which a script sets before it starts the server.
    Disconnect(200, false);
    if (connections < 0 || connections > kMaximumConnections || port < 0 || port > 65535)
    {
        ErrorString(
            FormatString("Can't initialize a server for %d connections on port %d.", connections, port));
        return -2;
    }
    SetUseNat(useNat);
    m_MaxConnections = connections;
    // The host holds the most a server may ever allow, so that raising
    // maxConnections later takes effect; the limit is enforced per arrival.
    if (!m_Peer->Startup(kMaximumConnections + 2, std::uint16_t(port)))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    m_Peer->SetMaximumIncomingConnections(connections);
    // Disconnect left the player ID at -1. The server must be player 0 before the allocator below
    // hands out the first view ID batch in that ID's name.
    m_PlayerID = 0;
    m_LastAssignedPlayerID = 0;
    m_SendingGroups = kAllGroups;
    m_ViewIDAllocator.Initialize(50, m_MinimumAllocatableViewIDs, 0, -1);
    m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(m_PlayerID));
    // Set before the kServerInitialized message below, so that script handlers already see this
    // process as a server.
    m_PeerType = kServer;
    NetworkInfo(nullptr, "Running as server. Player ID is 0.");
    if (m_UseNat && !m_Peer->IsConnected(m_FacilitatorAddress))
    {
        if (!ResolveServiceAddress(m_FacilitatorAddress, kFacilitatorService))
            ErrorString(
                "Cannot resolve facilitator address, make sure you are connected to the internet before "
                "initializing the server with NAT punchthrough enabled");
        m_NatClient.SetFacilitator(m_FacilitatorAddress);
        if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
            ErrorString("Failed to connect to NAT facilitator\n");
    }
    // Behind the proxy the server is ready once the proxy relays to it.
    if (!m_UseProxy)
        SendIntToAllGameObjects(kServerInitialized, m_PlayerID);
    else if (!ConnectToProxy())
        ErrorString(
            FormatString("Failed to connect to proxy server at %s.", m_ProxyAddress.ToString().c_str()));
    // Trouble with the facilitator or the proxy is reported but does not undo the start: the
    // server keeps running and the call still succeeds.
    return 0;
}

bool NetworkManager::StartClientPeer(int localPort)
{
    // The range test has to come before the cast, which would turn 65536 into port 0.
    if (localPort >= 0 && localPort <= 65535 && m_Peer->Startup(2, std::uint16_t(localPort)))
        return true;
    ErrorString("Failed to initialize network connection before connecting.");
    return false;
}

int NetworkManager::ConnectToIP(const std::string& host, int port, int localPort, const std::string& password)
{
    // Unlike the server start, this also clears the incoming password.
    Disconnect(200, true);
    if (!StartClientPeer(localPort))
        return -2;
    return ConnectDirectOrProxy(host, port, password);
}

int NetworkManager::ConnectDirectOrProxy(const std::string& host, int port, const std::string& password)
{
    // Expects a peer that is already started. Returns 0 when the request was sent, -2 when the
    // proxy could not be reached and -3 for a bad port or a refused connect.
    SetUseNat(false);
    const bool validPort = port >= 0 && port <= 65535;
    // With a bad port this test fails even when the proxy is on, and the branch below then returns
    // -3 without casting the port.
    if (validPort && m_UseProxy)
    {
        if (!ConnectToProxy())
        {
            ErrorString(
                FormatString("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()));
            return -2;
        }
        NetworkInfo(nullptr, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
        // The kit connects to the proxy here, not to the server, so the server's address and
        // password are merely stored for the request that follows through the proxy.
        m_ServerAddress.FromString(host);
        m_ServerAddress.port = std::uint16_t(port);
        if (!password.empty())
            m_ConnectPassword = password;
    }
    else if (!validPort || !m_Peer->Connect(host, std::uint16_t(port), password))
    {
        ErrorString(
            "Failed to connect. This is caused by an incorrect parameters, internal error or too many "
            "existing connections.");
        return -3;
    }
    NetworkInfo(nullptr, "Running as client. No player ID set yet.");
    return 0;
}

int NetworkManager::ConnectToIPs(const std::vector<std::string>& hosts, int port, int localPort,
                                 const std::string& password)
{
    // A single host needs no pinging to find out which one answers, so it is connected to
    // directly.
    if (hosts.size() == 1)
        return ConnectToIP(hosts.front(), port, localPort, password);
    // A list without a single host would report success and never fail.
    if (std::none_of(hosts.begin(), hosts.end(), [](const std::string& host) { return !host.empty(); }))
    {
        ErrorString("Empty host IP list given in Connect\n");
        return -4;
    }
    if (!password.empty())
        m_ConnectPassword = password;
    m_PingedHosts.clear();
    for (const std::string& host : hosts)
    {
        if (host.empty())
            continue;
        // The first usable entry starts the peer; later ones find it active and reuse it.
        if (!m_Peer->IsActive() && !StartClientPeer(localPort))
            return -2;
        NetAddress target;
        if (port >= 0 && port <= 65535 && target.FromString(host))
        {
            target.port = std::uint16_t(port);
            m_PingedHosts.push_back(target);
            m_Peer->PingHost(host, target.port);
        }
        // Set even when this host could not be pinged. With port 70000 nothing is sent and the
        // call returns 0, but the timeout in NetworkUpdate still reports the failure to scripts.
        m_NatConnectPending = true;
        m_NatConnectStart = WallClockSeconds();
    }
    return 0;
}

void NetworkManager::Disconnect(int timeoutMs, bool reset)
{
    // Sent before anything is cleared, so handlers can still read the role, the player list and
    // the server's address.
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendIntToAllGameObjects(kDisconnectedFromServer, kNetDisconnectionNotification);
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
    {
        masterServer->UnregisterHost();
        masterServer->ShutdownQueryPeer();
    }
    m_Peer->Shutdown(timeoutMs);
    if (reset)
        m_Peer->SetIncomingPassword(std::string());
    m_Players.clear();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendingGroups = 0;
    m_LevelPrefix = 0;
    m_RPCBuffer.clear();
    m_BufferedRPCBytes = 0;
    m_ServerAddress = NetAddress();
    m_ConnectPassword.clear();
    m_LastAssignedPlayerID = 0;
    m_PlayerID = -1;
    m_LastStateSendTime = -1.0f;
    m_NatConnectPending = false;
    m_ServerGUID = kUnassignedGUID;
    m_PingedHosts.clear();
    m_PendingJoins.clear();
    m_PasswordChallenges.clear();
    m_PeerReports.Clear();
    m_PlayerUse.clear();
    m_SlotsInUse.clear();
    m_RelayPort = 0;
    // The views stay registered across sessions and just drop what belonged to this one. The
    // downcast holds because AddView accepts nothing but ListNode<NetworkView>.
    for (IntrusiveListNode& node : m_AllViews)
        static_cast<ListNode<NetworkView>&>(node).GetData()->ClearInitialStateAndOwner();
}

void NetworkManager::NetworkReset()
{
    // The ping thread is joined before the rest is torn down. What follows Disconnect restores
    // settings it leaves alone, such as NAT use, the service addresses and the proxy.
    m_PingThread.Join();
    m_PendingPings.clear();
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    SetUseNat(false);
    m_FacilitatorAddress = kDefaultFacilitatorAddress;
    m_ConnectionTesterAddress = kDefaultConnectionTesterAddress;
    m_ConnectionTester.reset();
    m_TestStatus = kTestUndetermined;
    m_MaxConnections = 0;
    m_ProxyAddress = kDefaultProxyAddress;
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

void NetworkManager::CloseConnection(int player, bool sendNotification)
{
    const PlayerRecord* record = FindPlayer(player);
    if (record == nullptr)
    {
        ErrorString("Couldn't close connection because the player is not connected.");
        return;
    }
    // The player's record is not erased here; this merely asks the kit to close the connection.
    m_Peer->CloseConnection(record->address, sendNotification);
}

void NetworkManager::InitializeSecurity()
{
    if (m_Peer->IsActive())
    {
        ErrorString("You may not be connected when initializing security layer.");
        return;
    }
    // Claiming security while sending clear text would be worse than none.
    ErrorString("Secure connections are not supported in this build; the connection stays unencrypted.");
}

void NetworkManager::SetMaxConnections(int connections)
{
    if (connections < -1)
    {
        ErrorString(FormatString("Can't set the maximum connections to %d.", connections));
        return;
    }
    if (connections == -1)
    {
        // Freezes the limit at the connections now open: with 5 open the kit's limit becomes 5 and
        // m_MaxConnections 3. With fewer than two open, the clamp keeps it from going negative.
        const int open = m_Peer->GetConnectionCount();
        m_Peer->SetMaximumIncomingConnections(open);
        m_MaxConnections = std::max(open - 2, 0);
        return;
    }
    // Two of the host's connections stay for the facilitator and the proxy.
    m_MaxConnections = std::min(connections, kMaximumConnections);
    // Clamping before the addition keeps the sum within kMaximumConnections: 32 becomes 34, and
    // 4093 becomes 4091 + 2 = 4093.
    m_Peer->SetMaximumIncomingConnections(std::min(connections, kMaximumConnections - 2) + 2);
}

// ---- The per-frame update ----

void NetworkManager::NetworkUpdate()
{
    // While the queue is paused nothing is taken from the kit, but timeouts, pings and the state
    // pass below still run.
    std::unique_ptr<NetPacket> packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    if (m_NatConnectPending && WallClockSeconds() - m_NatConnectStart > 5)
    {
        // Cleared before the script message, because a handler may start a new attempt at once and
        // clearing afterwards would cancel its timeout.
        m_NatConnectPending = false;
        m_PingedHosts.clear();
        NetworkError(nullptr, "Unable to connect internally to NAT target(s), no response.");
        SendIntToAllGameObjects(kFailedToConnect, -5);
    }
    if (m_ConnectionTester != nullptr)
        m_TestStatus = m_ConnectionTester->Update();
    if (!m_PendingPings.empty() && !m_PingThread.IsRunning())
    {
        // At most one queued ping starts per frame, and not until the thread is idle. The callee
        // gets its own shared pointer, so removing the queue's entry does not end the record.
        StartPing(m_PendingPings.front());
        m_PendingPings.pop_front();
    }
    while (packet != nullptr)
    {
        const DispatchResult result = DispatchPacket(*packet);
        packet.reset();
        // Leaves the whole update, so the silent-connection check, the state pass and the flush
        // are skipped this frame as well.
        if (result == DispatchResult::kEndUpdate)
            return;
        // Tested again after each packet, since a handler may have paused the queue; the remaining
        // packets then wait in the kit.
        if (m_MessageQueueRunning)
            packet = m_Peer->Receive();
    }
    // Follows the dispatch loop, so a join request handled in this frame counts before its
    // connection is judged silent.
    if (m_PeerType == kServer)
        DropSilentConnections();
    if (m_Peer->IsActive())
        SendStatePass();
    m_Peer->Flush();
}

void NetworkManager::DropSilentConnections()
{
    const std::uint64_t now = m_Peer->Now();
    // The predicate closes connections while std::erase_if walks the list, so nothing called from
    // it may add to or remove from m_PendingJoins.
    std::erase_if(m_PendingJoins,
                  [&](const PendingJoin& pending)
                  {
                      // Exactly 5000 ms is still in time; 5001 ms is not. The subtraction is
                      // unsigned, so a start time later than now would wrap to a huge age.
                      if (now - pending.since <= kJoinTimeoutMs)
                          return false;
                      NetworkError(
                          nullptr,
                          "Closed the connection from %s, which did not ask to join within %d seconds",
                          pending.address.ToString().c_str(), int(kJoinTimeoutMs / 1000));
                      m_Peer->CloseConnection(pending.address, false);
                      return true;
                  });
}
