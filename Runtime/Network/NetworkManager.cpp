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
constexpr const char* kRequestViewIDBatch = "__RPCRequestViewIDBatch";
constexpr const char* kReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
constexpr NetAddress kDefaultFacilitatorAddress{0, 50005};
constexpr NetAddress kDefaultConnectionTesterAddress{0, 10737};
constexpr NetAddress kDefaultProxyAddress{0, 10746};

void ReportNetwork(int minimumLevel, int mode, const Object* context, const char* format, va_list arguments)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    const int level = manager != nullptr ? manager->GetDebugLevel() : 0;
    if (level < minimumLevel)
        return;
    std::string message = FormatStringV(format, arguments);
    if (manager != nullptr)
    {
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
    return double(NetClock()) / 1000.0;
}

std::uint64_t GetTimestamp()
{
    return NetClock();
}

template <class TransferFunction> void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

NetworkManager::NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_Peer(std::make_unique<NetPeer>())
{
    m_Peer->RegisterRPC(kRequestViewIDBatch,
                        [this](const NetRPCParameters& call) { OnRequestViewIDBatch(call); });
    m_Peer->RegisterRPC(kReceiveViewIDBatch,
                        [this](const NetRPCParameters& call) { OnReceiveViewIDBatch(call); });
    RegisterInstantiateRPCs();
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
    const Conditions& conditions = kPresets[preset >= 1 && preset <= 4 ? preset : 0];
    m_Peer->SetSimulation(conditions.bytesPerSecond, conditions.latencyMs, conditions.varianceMs);
}

// The running ping holds its record until the thread is done with it.
NetworkManager::~NetworkManager()
{
    m_PingThread.Join();
    m_Peer->DetachPlugin(m_NatClient);
}

NetworkManager& GetNetworkManager()
{
    return *GetNetworkManagerPtr();
}

NetworkManager* GetNetworkManagerPtr()
{
    return GetManagerOfClass<NetworkManager>(kNetworkManagerSlot);
}

// ---- Starting, joining and leaving ----

int NetworkManager::InitializeServer(int connections, int port, bool useNat)
{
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
    m_PlayerID = 0;
    m_LastAssignedPlayerID = 0;
    m_SendingGroups = kAllGroups;
    m_ViewIDAllocator.Initialize(50, m_MinimumAllocatableViewIDs, 0, -1);
    m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(m_PlayerID));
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
    return 0;
}

bool NetworkManager::ConnectToProxy()
{
    if (!ResolveServiceAddress(m_ProxyAddress, kProxyService))
        ErrorString("Cannot resolve proxy address, make sure you are connected to the internet before "
                    "connecting to a server.");
    return m_Peer->Connect(m_ProxyAddress.ToString(false), m_ProxyAddress.port, m_ProxyPassword);
}

bool NetworkManager::StartClientPeer(int localPort)
{
    if (localPort >= 0 && localPort <= 65535 && m_Peer->Startup(2, std::uint16_t(localPort)))
        return true;
    ErrorString("Failed to initialize network connection before connecting.");
    return false;
}

int NetworkManager::ConnectToIP(const std::string& host, int port, int localPort, const std::string& password)
{
    Disconnect(200, true);
    if (!StartClientPeer(localPort))
        return -2;
    return ConnectDirectOrProxy(host, port, password);
}

int NetworkManager::ConnectDirectOrProxy(const std::string& host, int port, const std::string& password)
{
    SetUseNat(false);
    const bool validPort = port >= 0 && port <= 65535;
    if (validPort && m_UseProxy)
    {
        if (!ConnectToProxy())
        {
            ErrorString(
                FormatString("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()));
            return -2;
        }
        NetworkInfo(nullptr, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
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
        if (!m_Peer->IsActive() && !StartClientPeer(localPort))
            return -2;
        NetAddress target;
        if (port >= 0 && port <= 65535 && target.FromString(host))
        {
            target.port = std::uint16_t(port);
            m_PingedHosts.push_back(target);
            m_Peer->PingHost(host, target.port);
        }
        m_NatConnectPending = true;
        m_NatConnectStart = WallClockSeconds();
    }
    return 0;
}

void NetworkManager::Disconnect(int timeoutMs, bool reset)
{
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
    for (IntrusiveListNode& node : m_AllViews)
        static_cast<ListNode<NetworkView>&>(node).GetData()->ClearInitialStateAndOwner();
}

void NetworkManager::NetworkReset()
{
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
        const int open = m_Peer->GetConnectionCount();
        m_Peer->SetMaximumIncomingConnections(open);
        m_MaxConnections = std::max(open - 2, 0);
        return;
    }
    // Two of the host's connections stay for the facilitator and the proxy.
    m_MaxConnections = std::min(connections, kMaximumConnections);
    m_Peer->SetMaximumIncomingConnections(std::min(connections, kMaximumConnections - 2) + 2);
}

void NetworkManager::SetMinimumAllocatableViewIDs(int minimum)
{
    m_MinimumAllocatableViewIDs = minimum;
    m_ViewIDAllocator.SetMinimumAvailable(minimum);
}

// ---- The per-frame update ----

void NetworkManager::NetworkUpdate()
{
    std::unique_ptr<NetPacket> packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    if (m_NatConnectPending && WallClockSeconds() - m_NatConnectStart > 5)
    {
        m_NatConnectPending = false;
        m_PingedHosts.clear();
        NetworkError(nullptr, "Unable to connect internally to NAT target(s), no response.");
        SendIntToAllGameObjects(kFailedToConnect, -5);
    }
    if (m_ConnectionTester != nullptr)
        m_TestStatus = m_ConnectionTester->Update();
    if (!m_PendingPings.empty() && !m_PingThread.IsRunning())
    {
        StartPing(m_PendingPings.front());
        m_PendingPings.pop_front();
    }
    while (packet != nullptr)
    {
        const bool goOn = DispatchPacket(*packet);
        packet.reset();
        if (!goOn)
            return;
        if (m_MessageQueueRunning)
            packet = m_Peer->Receive();
    }
    if (m_PeerType == kServer)
        DropSilentConnections();
    if (m_Peer->IsActive())
        SendStatePass();
    m_Peer->Flush();
}

void NetworkManager::DropSilentConnections()
{
    const std::uint64_t now = m_Peer->Now();
    std::erase_if(m_PendingJoins,
                  [&](const PendingJoin& pending)
                  {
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

void NetworkManager::ForgetPendingJoin(const NetAddress& address)
{
    std::erase_if(m_PendingJoins, [&](const PendingJoin& pending) { return pending.address == address; });
}

// The kit's notices and the messages of peers are told apart by where the
// packet came from, never by its first byte: a peer can send any byte.
std::optional<std::string> NetworkManager::AdmitReport(const char* kind, std::string message)
{
    if (m_ReportingFor == nullptr)
        return message;
    message = ShortenedText(message, kMaximumPeerReportBytes);
    // A kind of report for each message it answers.
    const std::uint64_t reportKind =
        std::uint64_t(reinterpret_cast<std::uintptr_t>(kind)) << 8 | m_ReportingIdentifier;
    const std::uint64_t sender = std::uint64_t(m_ReportingFor->binaryAddress) << 16 | m_ReportingFor->port;
    const ReportBudget::Decision decision = m_PeerReports.Spend({reportKind, sender});
    const std::string senderText = m_ReportingFor->ToString();
    if (decision.startsLeavingOut)
        return "Further reports like the last from " + senderText + " are counted and left out for now";
    if (!decision.allowed)
        return std::nullopt;
    if (decision.leftOut > 0)
        message +=
            "\n(" + std::to_string(decision.leftOut) + " more like it from " + senderText + " were left out)";
    return message;
}

bool NetworkManager::DispatchPacket(const NetPacket& packet)
{
    // What a peer sent is reported within its budget; the kit's own notices are not.
    const NetAddress* const reportingBefore = m_ReportingFor;
    const std::uint8_t identifierBefore = m_ReportingIdentifier;
    m_ReportingFor = packet.fromKit || packet.data.empty() ? nullptr : &packet.sender;
    m_ReportingIdentifier = packet.data.empty() ? 0 : packet.data.front();
    const bool goOn = RoutePacket(packet);
    m_ReportingFor = reportingBefore;
    m_ReportingIdentifier = identifierBefore;
    return goOn;
}

bool NetworkManager::RoutePacket(const NetPacket& packet)
{
    // A new connection that is not a player's ends the frame's update.
    if (!packet.data.empty() && packet.fromKit && packet.data.front() == kNetNewIncomingConnection)
        return OnNewIncomingConnection(packet);
    if (!packet.data.empty() && packet.fromKit && packet.data.front() == kNetConnectionRequestAccepted)
        return OnConnectionAccepted(packet);
    if (packet.data.empty() || (packet.fromKit ? DispatchNotice(packet) : DispatchMessage(packet)))
        return true;
    NetworkError(nullptr, "Unhandled message %d from %s", int(packet.data.front()),
                 packet.sender.ToString().c_str());
    return true;
}

bool NetworkManager::DispatchNotice(const NetPacket& packet)
{
    const std::uint8_t identifier = packet.data.front();
    switch (identifier)
    {
    case kNetConnectionAttemptFailed:
        if (IsFromMasterServer(packet) && m_PeerType == kServer)
        {
            ErrorString(FormatString(
                "The connection request to master server at %s failed. Are you sure it can be connected to?",
                packet.sender.ToString().c_str()));
            GetMasterServerInterfacePtr()->ResetHostUpdateState();
            SendIntToAllGameObjects(kFailedToConnectToMasterServer, kNetConnectionAttemptFailed);
            return true;
        }
        ErrorString(
            FormatString("The connection request to %s failed. Are you sure the server can be connected to?",
                         packet.sender.ToString().c_str()));
        SendIntToAllGameObjects(kFailedToConnect, kNetConnectionAttemptFailed);
        return true;
    case kNetNatTargetConnectionLost:
    case kNetNatPunchthroughSucceeded:
        OnNatNotice(packet);
        return true;
    case kNetNoFreeIncomingConnections:
        OnFailure("The system we attempted to connect to is not accepting new connections.", identifier);
        return true;
    case kNetDisconnectionNotification:
    case kNetConnectionLost:
        OnConnectionClosed(packet, identifier);
        return true;
    case kNetRSAPublicKeyMismatch:
        OnFailure(
            "We preset an RSA public key which does not match what the system we connected to is using.",
            identifier);
        return true;
    case kNetConnectionBanned:
        OnFailure("We are banned from the system we attempted to connect to.", identifier);
        return true;
    case kNetModifiedPacket:
        ErrorString("A packet has been tampered with in transit.");
        return true;
    case kNetInvalidPassword:
        OnFailure(packet.sender == m_ProxyAddress
                      ? "The proxy server is using a password and has refused our connection because we did "
                        "not set it correctly."
                      : "The remote system is using a password and has refused our connection because we did "
                        "not set the correct password.",
                  identifier);
        return true;
    case kNetPong:
        OnPong(packet);
        return true;
    default:
        return false;
    }
}

bool NetworkManager::DispatchMessage(const NetPacket& packet)
{
    std::uint8_t identifier = packet.data.front();
    if (identifier == kNetTimestamp)
    {
        if (packet.data.size() <= 9)
            return false;
        identifier = packet.data[9];
    }
    switch (identifier)
    {
    case kNetRPC:
        if (const auto failure =
                m_Peer->HandleRPCFrame(packet.data.data(), packet.data.size(), packet.sender))
            NetworkError(nullptr, "%s", failure->c_str());
        return true;
    case kNetNatTargetNotConnected:
        OnNatNotice(packet);
        return true;
    case kNetDatabaseQueryReply:
    case kNetDatabaseUnknownTable:
    case kNetDatabaseIncorrectPassword:
    case kMasterServerIdentifier:
    case kMasterServerMessage:
        // Only the master server may answer as one.
        if (!IsFromMasterServer(packet))
            return false;
        GetMasterServerInterfacePtr()->HandlePacket(packet);
        return true;
    case kMasterServerRedirect:
        if (!IsFromMasterServer(packet))
            return false;
        OnMasterServerRedirect(packet);
        return true;
    case kStateUpdate:
    case kInitialState:
        ReceiveStateUpdate(packet);
        return true;
    case kClientInit:
        OnClientInit(packet);
        return true;
    case kRemoveRPCs:
        OnRemoveRPCsMessage(packet);
        return true;
    case kServerInitRequest:
        OnServerInitRequest(packet, nullptr);
        return true;
    case kPasswordChallenge:
        OnPasswordChallenge(packet);
        return true;
    // Only the proxy this server registered with speaks for relayed clients.
    case kRelayedMessage:
    case kProxyRelay:
        if (m_PeerType != kServer || !IsFromProxy(packet))
            return false;
        if (identifier == kRelayedMessage)
            OnRelayedMessage(packet);
        else
            OnRelayAnswer(packet);
        return true;
    default:
        return false;
    }
}

bool NetworkManager::OnNewIncomingConnection(const NetPacket& packet)
{
    if (IsFromConnectionTester(packet.sender))
    {
        m_TestStatus = kPublicIPIsConnectable;
        m_ConnectionTester->CompleteTest();
        return false;
    }
    if (m_PeerType != kServer)
    {
        m_Peer->CloseConnection(packet.sender, true);
        NetworkError(nullptr, "New incoming connection but not a server.");
        return false;
    }
    NetworkInfo(nullptr, "New connection established (%s)", packet.sender.ToString().c_str());
    m_PendingJoins.push_back({packet.sender, m_Peer->Now()});
    return true;
}

void NetworkManager::OnFailure(const char* message, int code)
{
    ErrorString(message);
    SendIntToAllGameObjects(kFailedToConnect, code);
}

bool NetworkManager::OnConnectionAccepted(const NetPacket& packet)
{
    if (IsFromMasterServer(packet))
    {
        GetMasterServerInterfacePtr()->HandlePacket(packet);
        return true;
    }
    if (packet.sender == m_FacilitatorAddress && (m_UseNat || m_PeerType == kServer))
    {
        NetworkInfo(nullptr, "Connected to facilitator at %s\n", packet.sender.ToString().c_str());
        if (m_PeerType == kServer || m_ServerGUID == kUnassignedGUID)
            return true;
        NetworkInfo(nullptr, "Doing NAT punch through to %s using %s\n", std::to_string(m_ServerGUID).c_str(),
                    m_FacilitatorAddress.ToString().c_str());
        m_NatClient.OpenNAT(m_ServerGUID, m_FacilitatorAddress);
        return true;
    }
    if (m_PeerType == kServer && packet.sender == m_ProxyAddress)
        return OnProxyAccepted();
    if (m_PeerType == kServer)
    {
        // A server connects out only to the services it uses.
        NetworkError(nullptr, "Unhandled message %d from %s", int(kNetConnectionRequestAccepted),
                     packet.sender.ToString().c_str());
        return true;
    }
    if (m_UseProxy)
        SendInitRequestThroughProxy(nullptr);
    else
    {
        m_MessageStream.Reset();
        m_MessageStream.WriteByte(kServerInitRequest);
        m_MessageStream.WriteInt32(kProtocolVersion);
        m_ServerAddress = packet.sender;
        if (!m_Peer->Send(m_MessageStream, kNetReliableOrdered, 0, m_ServerAddress, false))
            ErrorString("Failed to send client init to server.");
    }
    NetworkInfo(nullptr, "Connected to %s\n", packet.sender.ToString().c_str());
    return true;
}

// The password is proven over the server's nonce and the address the proxy
// sees, never sent; the first request asks for the nonce.
void NetworkManager::SendInitRequestThroughProxy(const NetNonce* nonce)
{
    m_MessageStream.Reset();
    m_MessageStream.WriteByte(kInitRequestThroughProxy);
    m_MessageStream.WriteInt32(kProtocolVersion);
    WriteInvertedAddress(m_MessageStream, m_ServerAddress);
    m_MessageStream.WriteBit(!m_ConnectPassword.empty());
    if (!m_ConnectPassword.empty())
    {
        const std::optional<NetPasswordProof> proof =
            nonce != nullptr ? std::optional(ProvePassword(m_ConnectPassword, *nonce, GetExternalAddress()))
                             : std::nullopt;
        m_MessageStream.WriteUInt32(proof ? std::uint32_t(proof->size()) : 0u);
        if (proof)
            m_MessageStream.WriteBytes(proof->data(), proof->size());
    }
    m_MessageStream.WriteBit(m_UseNat);
    m_MessageStream.WriteInt32(kProtocolVersion);
    NetworkInfo(nullptr, "Sending init req. to %s, relayed through proxy",
                m_ServerAddress.ToString().c_str());
    if (!m_Peer->Send(m_MessageStream, kNetReliableOrdered, 0, m_ProxyAddress, false))
        ErrorString("Failed to send client init to server.");
}

void NetworkManager::OnPasswordChallenge(const NetPacket& packet)
{
    NetBitStream message(packet.data.data(), packet.data.size());
    message.IgnoreBits(8);
    NetNonce nonce{};
    if (m_PeerType != kDisconnected || !m_UseProxy || packet.sender != m_ProxyAddress ||
        m_ConnectPassword.empty() || !message.ReadBytes(nonce.data(), nonce.size()))
    {
        NetworkError(nullptr, "Unhandled message %d from %s", int(kPasswordChallenge),
                     packet.sender.ToString().c_str());
        return;
    }
    SendInitRequestThroughProxy(&nonce);
}

bool NetworkManager::OnProxyAccepted()
{
    if (!m_UseProxy)
    {
        ErrorString("Connected to proxy server but proxy support not enabled.");
        return false;
    }
    m_MessageStream.Reset();
    m_MessageStream.WriteByte(kProxyRelay);
    m_MessageStream.WriteInt32(kProtocolVersion);
    if (!m_Peer->Send(m_MessageStream, kNetReliableOrdered, 0, m_ProxyAddress, false))
        ErrorString("Failed to send server init to proxy server.");
    else
        NetworkInfo(nullptr, "Sending init req. to proxy server at %s", m_ProxyAddress.ToString().c_str());
    return true;
}

void NetworkManager::OnRelayAnswer(const NetPacket& packet)
{
    NetBitStream answer(packet.data.data(), packet.data.size());
    answer.IgnoreBits(8);
    std::int32_t version = 0;
    std::uint16_t port = 0;
    if (!answer.ReadInt32(version) || !answer.ReadUInt16(port))
    {
        NetworkError(nullptr, "Received a malformed relay answer from %s", packet.sender.ToString().c_str());
        return;
    }
    NetworkLog(nullptr, "Proxy version %d", version);
    if (port == 0)
    {
        NetworkLog(nullptr,
                   "Failed to initialize relay service from proxy server. No available ports reported.");
        SendIntToAllGameObjects(kServerInitialized, -1);
        return;
    }
    m_RelayPort = port;
    NetworkLog(nullptr, "Successfully initialized relay service from proxy server. Using port %u.",
               unsigned(port));
    SendIntToAllGameObjects(kServerInitialized, -2);
}

void NetworkManager::OnConnectionClosed(const NetPacket& packet, int reason)
{
    if (IsFromMasterServer(packet))
    {
        NetworkInfo(nullptr, "Lost connection to master server, reconnecting and resending host info");
        MasterServerInterface& interface = *GetMasterServerInterfacePtr();
        interface.ResetHostUpdateState();
        interface.SendHostUpdate();
        return;
    }
    if (m_PeerType == kServer &&
        (packet.sender == m_PreviousMasterServerAddress || packet.sender == m_PreviousFacilitatorAddress))
        return;
    if (IsFromConnectionTester(packet.sender))
        return;
    ForgetPendingJoin(packet.sender);
    if (m_PeerType == kServer && packet.sender == m_FacilitatorAddress)
    {
        if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
            ErrorString(FormatString("Failed to reconnect to NAT facilitator at %s\n",
                                     m_FacilitatorAddress.ToString().c_str()));
        else
            LogString("Connection lost to NAT facilitator, reconnecting.\n");
        return;
    }
    if (IsFromProxy(packet))
    {
        NetworkLog(nullptr, "Lost connection to proxy server at %s", packet.sender.ToString().c_str());
        if (m_PeerType == kClient)
        {
            NotifyDisconnectedFromServer(reason);
            return;
        }
        if (m_PeerType == kServer)
            DisconnectRelayedPlayers();
        // The proxy's connection may have joined as a player of its own.
        if (FindPlayerByAddress(packet.sender) == nullptr)
            return;
    }
    if (m_PeerType == kServer)
    {
        NetworkInfo(nullptr, "A client has disconnected from this server. Player ID %d, IP %s",
                    FindPlayerIndex(packet.sender), packet.sender.ToString().c_str());
        ClientDisconnected(packet.sender);
        return;
    }
    if (packet.sender != m_ServerAddress)
        return;
    LogString("The server has disconnected from the client. Most likely the server has shut down.");
    NotifyDisconnectedFromServer(reason);
}

void NetworkManager::NotifyDisconnectedFromServer(int reason)
{
    SendIntToAllGameObjects(kDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

// ---- The initialisation handshake ----

void NetworkManager::OnServerInitRequest(const NetPacket& packet, const NetAddress* relayedClient)
{
    const NetAddress& client = relayedClient != nullptr ? *relayedClient : packet.sender;
    if (m_PeerType != kServer)
    {
        NetworkError(nullptr, "Unhandled message %d from %s", int(kServerInitRequest),
                     packet.sender.ToString().c_str());
        return;
    }
    if (FindPlayerByAddress(client) != nullptr)
    {
        NetworkError(nullptr, "Ignored a second initialisation request from %s", client.ToString().c_str());
        return;
    }
    m_MessageStream.SetData(packet.data.data(), packet.data.size());
    m_MessageStream.IgnoreBits(8);
    std::int32_t version = 0;
    if (relayedClient != nullptr)
    {
        m_MessageStream.ReadInt32(version);
        NetworkLog(nullptr, "Proxy version %d", version);
    }
    m_MessageStream.ReadInt32(version);
    NetworkLog(nullptr, "Network protocol version %d connected", version);
    ForgetPendingJoin(packet.sender);
    m_Peer->MarkJoined(packet.sender);
    // A direct client proved the password when it connected; a relayed one
    // proves it here.
    const PasswordCheck password =
        relayedClient != nullptr ? CheckPasswordShown(m_MessageStream, client) : PasswordCheck::kShown;
    if (password == PasswordCheck::kChallenged)
        return;
    if (password == PasswordCheck::kRefused)
    {
        NetworkError(nullptr, "The proxied client %s did not show the server's password and was refused.",
                     client.ToString().c_str());
        return;
    }
    // The kit holds direct clients to the limit; the proxy does not.
    if (relayedClient != nullptr && int(m_Players.size()) >= m_MaxConnections)
    {
        NetworkError(nullptr, "The proxied client %s was refused: the server has %d of %d connections.",
                     client.ToString().c_str(), int(m_Players.size()), m_MaxConnections);
        return;
    }

    const int newIndex = ++m_LastAssignedPlayerID;
    PlayerRecord record;
    record.playerIndex = newIndex;
    record.slotIndex = AllocateSlotIndex();
    record.address = client;
    record.relayed = relayedClient != nullptr;
    record.guid = std::to_string(packet.guid);
    m_Players.push_back(record);
    if (record.relayed)
        NetworkInfo(nullptr, "Registering new proxied client %s", client.ToString().c_str());

    const int batchSize = m_ViewIDAllocator.GetBatchSize();
    const int batchCount = (std::max(m_MinimumAllocatableViewIDs, 1) - 1) / batchSize + 1;
    m_MessageStream.Reset();
    m_MessageStream.WriteByte(kClientInit);
    m_MessageStream.WriteInt32(kProtocolVersion);
    m_MessageStream.WriteInt32(m_PlayerID);
    m_MessageStream.WriteInt32(newIndex);
    m_MessageStream.WriteInt32(batchSize);
    m_MessageStream.WriteInt32(batchCount);
    for (int i = 0; i < batchCount; ++i)
        m_MessageStream.WriteInt32(AllocateViewIDBatch(newIndex));
    if (SendToPlayer(m_MessageStream, kNetReliableOrdered, record))
        NetworkInfo(nullptr, "Sent initalization to player %d", newIndex);
    else
        ErrorString("Failed to send initialization message to new client");
    SendBufferedRPCs(record);
    SendIntToAllGameObjects(kPlayerConnected, newIndex);
}

NetworkManager::PasswordCheck NetworkManager::CheckPasswordShown(NetBitStream& request,
                                                                 const NetAddress& client)
{
    const std::string password = GetIncomingPassword();
    if (password.empty())
        return PasswordCheck::kShown;
    bool present = false;
    std::uint32_t length = 0;
    if (!request.ReadBit(present) || !present || !request.ReadUInt32(length))
        return PasswordCheck::kRefused;
    const std::uint64_t now = m_Peer->Now();
    if (length == 0)
    {
        std::erase_if(m_PasswordChallenges, [now](const auto& entry)
                      { return now - entry.second.issuedAt > kPasswordChallengeLifetimeMs; });
        if (m_PasswordChallenges.size() >= kMaximumPasswordChallenges &&
            m_PasswordChallenges.count(client) == 0)
            return PasswordCheck::kRefused;
        PasswordChallenge& challenge = m_PasswordChallenges[client];
        challenge = PasswordChallenge{MakeNonce(), now};
        NetBitStream message;
        message.WriteByte(kPasswordChallenge);
        message.WriteBytes(challenge.nonce.data(), challenge.nonce.size());
        SendToRelayedClient(message, kNetReliableOrdered, client);
        return PasswordCheck::kChallenged;
    }
    // A nonce is good for one proof, and only for a while.
    const auto challenge = m_PasswordChallenges.find(client);
    if (challenge == m_PasswordChallenges.end())
        return PasswordCheck::kRefused;
    const PasswordChallenge issued = challenge->second;
    m_PasswordChallenges.erase(challenge);
    NetPasswordProof proof{};
    return length == proof.size() && request.ReadBytes(proof.data(), proof.size()) &&
                   now - issued.issuedAt <= kPasswordChallengeLifetimeMs &&
                   ProofsMatch(proof, ProvePassword(password, issued.nonce, client))
               ? PasswordCheck::kShown
               : PasswordCheck::kRefused;
}

bool NetworkManager::SendToRelayedClient(const NetBitStream& stream, int reliability,
                                         const NetAddress& client)
{
    m_RelayStream.Reset();
    m_RelayStream.WriteByte(kToRelayedClient);
    WriteInvertedAddress(m_RelayStream, client);
    m_RelayStream.WriteBytes(stream.GetData(), stream.GetByteCount());
    return m_Peer->Send(m_RelayStream, reliability, 0, m_ProxyAddress, false);
}

void NetworkManager::OnRelayedMessage(const NetPacket& packet)
{
    NetBitStream header(packet.data.data(), packet.data.size());
    header.IgnoreBits(8);
    NetPacket inner;
    if (!ReadInvertedAddress(header, inner.sender) || packet.data.size() <= 7)
    {
        NetworkError(nullptr, "Received a malformed relayed message from %s",
                     packet.sender.ToString().c_str());
        return;
    }
    inner.guid = packet.guid;
    inner.data.assign(packet.data.begin() + 7, packet.data.end());
    m_Peer->ToLocalTimestamp(inner.data.data(), inner.data.size(), packet.sender);
    const std::uint8_t identifier =
        inner.data.front() == kNetTimestamp && inner.data.size() > 9 ? inner.data[9] : inner.data.front();
    if (inner.data.front() == kServerInitRequest)
    {
        OnServerInitRequest(inner, &inner.sender);
        return;
    }
    // The proxy speaks only for the clients it relays.
    const PlayerRecord* record = FindPlayerByAddress(inner.sender);
    const bool relayed = record != nullptr && record->relayed;
    switch (relayed ? identifier : 0)
    {
    case kStateUpdate:
    case kInitialState:
        NetworkLog(nullptr, "State update from client %s, through proxy", inner.sender.ToString().c_str());
        ReceiveStateUpdate(inner);
        return;
    case kNetRPC:
        if (m_Peer->HandleRPCFrame(inner.data.data(), inner.data.size(), inner.sender))
            NetworkError(nullptr, "Error receiving proxy RPC");
        return;
    case kRemoveRPCs:
        OnRemoveRPCsMessage(inner);
        return;
    case kNetDisconnectionNotification:
        NetworkInfo(nullptr, "A proxied client has disconnected from this server. Player ID %d, IP %s",
                    record->playerIndex, inner.sender.ToString().c_str());
        ClientDisconnected(inner.sender);
        return;
    default:
        break;
    }
    NetworkError(nullptr, "Unhandled relayed message %d from %s", int(identifier),
                 packet.sender.ToString().c_str());
}

void NetworkManager::OnClientInit(const NetPacket& packet)
{
    // Only the server this client connects to, or the proxy in front of it,
    // may make it a player.
    if (m_PeerType != kDisconnected || (packet.sender != m_ServerAddress && !IsFromProxy(packet)))
    {
        NetworkError(nullptr, "Unhandled message %d from %s", int(kClientInit),
                     packet.sender.ToString().c_str());
        return;
    }
    m_MessageStream.SetData(packet.data.data(), packet.data.size());
    m_MessageStream.IgnoreBits(8);
    std::int32_t version = 0, serverPlayer = 0, player = 0, batchSize = 0, batchCount = 0;
    const bool headerRead = m_MessageStream.ReadInt32(version) && m_MessageStream.ReadInt32(serverPlayer) &&
                            m_MessageStream.ReadInt32(player) && m_MessageStream.ReadInt32(batchSize) &&
                            m_MessageStream.ReadInt32(batchCount);
    if (!headerRead || batchSize < 1 || batchCount < 0 ||
        std::size_t(batchCount) * 32 > m_MessageStream.GetUnreadBits() || player < 1)
    {
        NetworkError(nullptr, "Received a malformed client initialisation from %s",
                     packet.sender.ToString().c_str());
        return;
    }
    m_PlayerID = player;
    m_ViewIDAllocator.Initialize(batchSize, m_MinimumAllocatableViewIDs, serverPlayer, m_PlayerID);
    for (int i = 0; i < batchCount; ++i)
    {
        std::int32_t batch = 0;
        m_MessageStream.ReadInt32(batch);
        if (batch >= 0)
            m_ViewIDAllocator.FeedAvailableBatchOnClient(batch);
    }
    PlayerRecord server;
    server.playerIndex = serverPlayer;
    server.address = packet.sender;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingGroups = kAllGroups;
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    SendToAllGameObjects(kConnectedToServer);
    NetworkInfo(nullptr, "Set player ID to %d\n", m_PlayerID);
}

void NetworkManager::ClientDisconnected(const NetAddress& address)
{
    const int player = FindPlayerIndex(address);
    if (player == -1)
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    for (PlayerRecord& record : m_Players)
    {
        if (record.address == address)
            record.disconnecting = true;
    }
    SendIntToAllGameObjects(kPlayerDisconnected, player);
    const auto record =
        std::find_if(m_Players.begin(), m_Players.end(),
                     [&address](const PlayerRecord& entry) { return entry.address == address; });
    if (record == m_Players.end())
        return;
    if (record->slotIndex >= 0 && std::size_t(record->slotIndex) < m_SlotsInUse.size())
        m_SlotsInUse[std::size_t(record->slotIndex)] = false;
    m_Players.erase(record);
    ReleasePlayer(player);
}

// Nothing reaches the players behind a lost proxy any more.
void NetworkManager::DisconnectRelayedPlayers()
{
    std::vector<NetAddress> relayed;
    for (const PlayerRecord& player : m_Players)
    {
        if (player.relayed)
            relayed.push_back(player.address);
    }
    for (const NetAddress& address : relayed)
        ClientDisconnected(address);
}

int NetworkManager::AllocateViewIDBatch(int player)
{
    const auto isNamed = [this](int batch)
    {
        const auto inBatch = [this, batch](const NetworkViewID& viewID)
        {
            return viewID.type == NetworkViewID::kAllocated &&
                   int(viewID.id / std::uint32_t(m_ViewIDAllocator.GetBatchSize())) == batch;
        };
        for (IntrusiveListNode& node : m_AllViews)
        {
            if (inBatch(static_cast<ListNode<NetworkView>&>(node).GetData()->GetViewID()))
                return true;
        }
        return std::any_of(m_RPCBuffer.begin(), m_RPCBuffer.end(),
                           [&](const BufferedRPC& call) { return inBatch(call.viewID); });
    };
    return m_ViewIDAllocator.AllocateBatch(player, m_Peer->Now(), isNamed);
}

// After the scripts heard of it: whatever they kept of the player is gone
// now, so that coming back again and again cannot grow the server.
void NetworkManager::ReleasePlayer(int player)
{
    DestroyObjectsLeftBy(player);
    RemoveRPCs(player, NetworkViewID(), kAllGroups);
    m_ViewIDAllocator.ReleaseBatchesOf(player, m_Peer->Now());
    m_PlayerUse.erase(player);
}

NetworkManager::PlayerUse& NetworkManager::UseOf(int player)
{
    const std::uint64_t now = m_Peer->Now();
    return m_PlayerUse
        .try_emplace(player,
                     PlayerUse{TokenBucket(kMaximumInstantiatesPerSecond, kMaximumInstantiatesPerSecond, now),
                               TokenBucket(double(kMaximumRelayedBytesPerSecond),
                                           double(kMaximumRelayedBytesPerSecond), now),
                               {}})
        .first->second;
}

int NetworkManager::AllocateSlotIndex()
{
    const auto free = std::find(m_SlotsInUse.begin(), m_SlotsInUse.end(), false);
    const int slot = int(free - m_SlotsInUse.begin());
    if (free == m_SlotsInUse.end())
        m_SlotsInUse.push_back(true);
    else
        *free = true;
    for (IntrusiveListNode& node : m_AllViews)
        static_cast<ListNode<NetworkView>&>(node).GetData()->ResetSlot(slot);
    return slot;
}

// ---- View IDs ----

NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& viewID, bool reportMissing)
{
    for (IntrusiveList* list : {&m_SyncedViews, &m_NonSyncedViews})
    {
        for (IntrusiveListNode& node : *list)
        {
            NetworkView* view = static_cast<ListNode<NetworkView>&>(node).GetData();
            if (view->GetViewID() == viewID)
                return view;
        }
    }
    if (reportMissing)
        // The ID often comes from a peer: its budget holds.
        NetworkError(nullptr, "View ID %s not found during lookup. Strange behaviour may occur",
                     viewID.ToString().c_str());
    return nullptr;
}

NetworkViewID NetworkManager::AllocateViewID()
{
    const int batches = m_ViewIDAllocator.GetBatchesToRequest();
    if (batches > 0 && m_PeerType == kServer)
    {
        for (int i = 0; i < batches; ++i)
            m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(m_PlayerID));
    }
    else if (batches > 0 && m_PeerType == kClient)
    {
        m_ViewIDAllocator.AddPendingRequests(batches);
        const NetBitStream empty;
        for (int i = 0; i < batches; ++i)
        {
            if (!CallRPCToServer(kRequestViewIDBatch, empty, nullptr))
                ErrorString("Failed to request view id batch");
        }
    }
    const NetworkViewID id = m_ViewIDAllocator.AllocateViewID();
    if (id.IsNull())
    {
        ErrorString(
            "Failed to allocate view id because no NetworkView's were available to allocate from. You "
            "should increase the minimum client NetworkViewID count.");
        return id;
    }
    if (m_DebugLevel >= 1)
        LogString(FormatString("Allocating view ID %s.\n", id.ToString().c_str()));
    return id;
}

void NetworkManager::OnRequestViewIDBatch(const NetRPCParameters& call)
{
    const PlayerRecord* record = FindPlayerByAddress(call.sender);
    const int player = record != nullptr ? record->playerIndex : -1;
    if (m_PeerType != kServer || player == -1)
    {
        NetworkError(nullptr, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    if (m_ViewIDAllocator.CountBatchesOf(player) >= kMaximumBatchesPerPlayer)
    {
        NetworkError(nullptr, "Player %d asked for more than %d view ID batches; the request was refused.",
                     player, kMaximumBatchesPerPlayer);
        return;
    }
    NetBitStream frame;
    frame.WriteInt32(AllocateViewIDBatch(player));
    if (!CallRPCToPlayer(kReceiveViewIDBatch, frame, *record, nullptr))
        NetworkError(nullptr, "Failed to send RPC batch to client!");
}

void NetworkManager::OnReceiveViewIDBatch(const NetRPCParameters& call)
{
    NetBitStream frame(call.input, (call.bits + 7) / 8);
    std::int32_t batch = 0;
    if (!frame.ReadInt32(batch) || batch < 0 || m_PeerType != kClient || call.sender != m_ServerAddress)
    {
        NetworkError(nullptr, "Failed receiving RPC batch index");
        return;
    }
    m_ViewIDAllocator.FeedAvailableBatchOnClient(batch);
    m_ViewIDAllocator.ReceivedRequest();
}
