#pragma once
// The game manager that owns a game's multiplayer connections: the kit peer,
// this process's role, the connected players and their groups, the view-ID
// allocator, the registered network views and the buffered RPCs. Every
// packet is taken from the kit in NetworkUpdate and checked against the
// sender's role before it changes anything: a peer is hostile until its
// player record says otherwise.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NatPunchthroughClient.h"
#include "Runtime/Network/NetPeer.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/PingTime.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/IntrusiveList.h"
#include "Runtime/Utilities/ReportBudget.h"
#include "Runtime/Utilities/TokenBucket.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GameObject;
class NetworkView;
class Transform;

enum NetworkPeerType
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2,
};

// Engine messages: the first byte of a kit packet.
enum NetworkMessageID : std::uint8_t
{
    kStateUpdate = 127,
    kInitialState = 128,
    kClientInit = 129,
    kRemoveRPCs = 130,
    kServerInitRequest = 131,
    // Between the engine and the proxy server.
    kInitRequestThroughProxy = 132,
    kToServerThroughProxy = 133,
    kToRelayedClient = 134,
    kRelayedMessage = 135,
    kProxyRelay = 136,
    // Server to a client behind the proxy: the nonce its password proof must cover.
    kPasswordChallenge = 137,
    kMasterServerIdentifier = 200,
    kMasterServerRedirect = 201,
    kMasterServerMessage = 202,
};

struct PlayerRecord
{
    int playerIndex = -1;
    int slotIndex = 0;
    NetAddress address;
    std::uint32_t receiveGroups = ~0u;
    std::uint32_t sendGroups = ~0u;
    bool disconnecting = false;
    bool relayed = false;
    std::string guid;
};

struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    int player = -1;
    std::uint32_t group = 0;
    std::vector<std::uint8_t> frame;
    std::size_t frameBits = 0;
};

class NetworkManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager, 149)
    MIVRA_DECLARE_SERIALIZE()

    NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NetworkManager() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    // Rebuilds the map from prefab to asset GUID.
    void OnAfterLoad(int mode) override;
    void NetworkUpdate() override;
    // Only on the quit path.
    void NetworkReset() override;

    // Starting, joining and leaving: the connection codes of the script API.
    int InitializeServer(int connections, int port, bool useNat);
    int ConnectToIP(const std::string& host, int port, int localPort, const std::string& password);
    int ConnectToIPs(const std::vector<std::string>& hosts, int port, int localPort,
                     const std::string& password);
    // Through the NAT facilitator, which both this client and the server reach.
    int ConnectToGUID(std::uint64_t guid, int localPort, const std::string& password);
    void Disconnect(int timeoutMs, bool reset);
    void CloseConnection(int player, bool sendNotification);
    void InitializeSecurity();
    void SetIncomingPassword(const std::string& password) { m_Peer->SetIncomingPassword(password); }
    std::string GetIncomingPassword() const { return m_Peer->GetIncomingPassword(); }
    bool IsPasswordProtected() const { return !GetIncomingPassword().empty(); }
    void SetMaxConnections(int connections);
    int GetMaxConnections() const { return m_MaxConnections; }
    // A change attaches or detaches the NAT punch-through client.
    void SetUseNat(bool useNat);
    bool GetUseNat() const { return m_UseNat; }

    // The outside services: an IPv4 part of 0 stands for the default host.
    NetAddress& GetFacilitatorAddress(bool resolve);
    void ChangeFacilitatorAddress(const NetAddress& address);
    const NetAddress& GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }
    void SetConnectionTesterAddress(const NetAddress& address);
    int TestConnection(bool forceNATTest, bool forceNewTest);
    // For tests: what the connection tester asks of the machine.
    void SetConnectionTesterEnvironment(const ConnectionTester::Environment& environment)
    {
        m_TesterEnvironment = environment;
    }
    // A server behind the proxy is reached through the port the proxy
    // relays to it; clients connect to the proxy and name the server.
    NetAddress& GetProxyAddress() { return m_ProxyAddress; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    const std::string& GetProxyPassword() const { return m_ProxyPassword; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }

    // Settings the script API reads and writes.
    bool IsMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMinimumAllocatableViewIDs(int minimum);
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    // Simulated network conditions for every later message: 1 to 4 from a
    // fast connection down to a slow modem, anything else off.
    void SetSimulation(int preset);
    int GetLevelPrefix() const { return m_LevelPrefix; }

    // Role, identity and time.
    int GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPlayerID() const { return m_PlayerID; }
    NetAddress GetLocalAddress() const { return m_Peer->GetOwnAddress(); }
    int GetLocalPort() const { return m_Peer->IsActive() ? m_Peer->GetOwnAddress().port : 0; }
    std::string GetLocalGUID() const { return std::to_string(m_Peer->GetOwnGUID()); }
    NetAddress GetExternalAddress() const { return m_Peer->GetExternalAddress(); }
    NetPeer& GetPeer() { return *m_Peer; }
    // While a peer's message is handled, what is reported of it is cut to
    // this many bytes and spends from that peer's budget for the report's
    // format and the message's identifier; the text to report, if any.
    static constexpr std::size_t kMaximumPeerReportBytes = 512;
    // A few reports of each kind at once, then a few a second.
    static constexpr double kPeerReportBurst = 10.0;
    static constexpr double kPeerReportsPerSecond = 5.0;
    std::optional<std::string> AdmitReport(const char* kind, std::string message);
    const NetAddress& GetServerAddress() const { return m_ServerAddress; }

    // Players and groups.
    const std::vector<PlayerRecord>& GetPlayerRecords() const { return m_Players; }
    const PlayerRecord* FindPlayer(int player) const;
    const PlayerRecord* FindPlayerByAddress(const NetAddress& address) const;
    // Whether the kit still holds the connection that reaches the player.
    bool IsPlayerConnected(const PlayerRecord& player) const;
    int FindPlayerIndex(const NetAddress& address) const;
    NetAddress GetPlayerAddress(int player) const;
    // On a server behind the proxy, the player that stands for the port the
    // proxy relays to it.
    static constexpr int kRelayEndpoint = -2;
    int GetPlayerPort(int player) const;
    std::string GetPlayerIPAddress(int player) const;
    std::string GetPlayerGUID(int player) const;
    int GetLastPing(int player) const;
    // The kit's statistics of the connection to a player, by list position
    // on a server ("Player %d" first), of the server's on a client.
    std::string GetStatisticsText(int position) const;
    void SetSendingGlobal(int group, bool enabled);
    bool GetSendingGlobal(int group) const { return (m_SendingGroups & GroupBit(group)) != 0; }
    void SetSendingEnabled(int player, int group, bool enabled);
    void SetReceivingEnabled(int player, int group, bool enabled);
    bool MaySendGroup(const NetAddress& address, int group) const;
    bool MayReceiveGroup(const NetAddress& address, int group) const;

    // Views and view IDs.
    void AddSyncedView(ListNode<NetworkView>& node)
    {
        IntrusiveList::InsertNodeBefore(m_SyncedViews.Head(), node);
    }
    void AddNonSyncedView(ListNode<NetworkView>& node)
    {
        IntrusiveList::InsertNodeBefore(m_NonSyncedViews.Head(), node);
    }
    void AddView(ListNode<NetworkView>& node) { IntrusiveList::InsertNodeBefore(m_AllViews.Head(), node); }
    NetworkView* ViewIDToNetworkView(const NetworkViewID& viewID, bool reportMissing = true);
    NetworkViewID AllocateViewID();
    int GetViewIDOwner(const NetworkViewID& viewID) const { return m_ViewIDAllocator.FindOwner(viewID); }
    bool IsViewIDMine(const NetworkViewID& viewID) const { return GetViewIDOwner(viewID) == m_PlayerID; }
    int GetSlotCount() const { return int(m_SlotsInUse.size()); }

    // ICMP pings run one at a time on the ping thread, the others queue.
    void QueuePing(std::shared_ptr<PingTime> ping);

    // Remote procedure calls: routing, relay and the server's buffer.
    void RegisterRPC(const std::string& name);
    void PerformRPC(const std::string& name, int mode, const NetBitStream& frame, const NetworkViewID& viewID,
                    std::uint32_t group);
    void PerformRPCToPlayer(const std::string& name, const PlayerRecord& player, const NetBitStream& frame,
                            std::uint32_t group);
    void BroadcastRPC(const std::string& name, const NetBitStream& frame, const NetAddress& excluded,
                      const std::uint64_t* timestamp, std::uint32_t group);
    void RelayRPC(const std::string& name, int mode, const NetworkViewID& viewID, std::uint32_t group,
                  std::uint64_t timestamp, const NetAddress& sender, const NetBitStream& frame);
    void RelayRPCToPlayer(const std::string& name, const NetBitStream& frame, int target);
    void RemoveRPCs(int player, const NetworkViewID& viewID, std::uint32_t groupMask);
    std::size_t GetBufferedRPCCount() const { return m_RPCBuffer.size(); }
    std::size_t GetBufferedRPCBytes() const { return m_BufferedRPCBytes; }
    // Server: whether a client's call of that many frame bytes, in that
    // mode, may be forwarded and buffered; false after reporting why not.
    bool MayRelayRPC(const std::string& name, int player, int mode, std::size_t bytes);

    // Network instantiation of the prefabs listed by asset GUID, and
    // destruction by view ID: only the owner of a view or the server may
    // destroy it.
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    // The stream is positioned at the start of the instantiate parameters.
    Object* NetworkInstantiateImpl(NetBitStream& stream, const NetAddress& sender, std::uint64_t timestamp);
    void DestroyByViewID(const NetworkViewID& viewID);
    void DestroyPlayerObjects(int player);
    const GUID* GetPrefabAssetGUID(const GameObject& prefab) const;

    // Limits that keep one hostile client from growing the server without bound.
    static constexpr int kMaximumBatchesPerPlayer = 64;
    // What one kit host can hold, the two service connections included.
    static constexpr int kMaximumConnections = 4093;
    static constexpr std::size_t kMaximumBufferedRPCsPerPlayer = 1024;
    static constexpr std::size_t kMaximumBufferedRPCBytesPerPlayer = 256 * 1024;
    // The buffer as a whole, the server's own calls counted (but never refused).
    static constexpr std::size_t kMaximumBufferedRPCBytes = 4 * 1024 * 1024;
    // What the server forwards for one client: one call, and all its calls
    // in a second (with the same burst).
    static constexpr std::size_t kMaximumRelayedRPCBytes = 256 * 1024;
    static constexpr std::size_t kMaximumRelayedBytesPerSecond = 256 * 1024;
    // Network instantiation by one client: calls a second (and the burst
    // allowed at once) and the objects it may have alive on the server.
    static constexpr int kMaximumInstantiatesPerSecond = 30;
    static constexpr int kMaximumInstantiatedObjectsPerPlayer = 500;
    // A connection that has not asked to join by then is dropped, so that
    // silent peers cannot hold the incoming slots for long.
    static constexpr std::uint64_t kJoinTimeoutMs = 5000;

    static std::uint32_t GroupBit(int group) { return 1u << (unsigned(group) % 32u); }

    // What a packet taken from the kit came to: a handler took it, none did
    // (reported), or its handler ends the update for this frame.
    enum class DispatchResult
    {
        kHandled,
        kUnhandled,
        kEndUpdate,
    };
    DispatchResult DispatchPacket(const NetPacket& packet);
    DispatchResult RoutePacket(const NetPacket& packet);
    // A state or client initialisation message to a player: through the
    // proxy, behind its address, for a relayed one.
    bool SendToPlayer(const NetBitStream& stream, int reliability, const PlayerRecord& player);
    bool SendToRelayedClient(const NetBitStream& stream, int reliability, const NetAddress& client);

private:
    DispatchResult DispatchNotice(const NetPacket& packet);
    DispatchResult DispatchMessage(const NetPacket& packet);
    DispatchResult DispatchMasterServerMessage(const NetPacket& packet, std::uint8_t identifier);
    DispatchResult DispatchProxyMessage(const NetPacket& packet, std::uint8_t identifier);
    DispatchResult OnConnectionAccepted(const NetPacket& packet);
    DispatchResult OnProxyAccepted();
    void OnRelayAnswer(const NetPacket& packet);
    void OnRelayedMessage(const NetPacket& packet);
    bool IsRelayEndpoint(int player) const;
    bool IsFromProxy(const NetPacket& packet) const { return m_UseProxy && packet.sender == m_ProxyAddress; }
    bool ConnectToProxy();
    DispatchResult OnNewIncomingConnection(const NetPacket& packet);
    void OnNatNotice(const NetPacket& packet);
    void OnMasterServerRedirect(const NetPacket& packet);
    bool IsFromMasterServer(const NetPacket& packet) const;
    bool IsFromConnectionTester(const NetAddress& address) const;
    void OnConnectionClosed(const NetPacket& packet, int reason);
    void OnFailure(const char* message, int code);
    void OnPong(const NetPacket& packet);
    // A client's initialisation request, direct or through the proxy: each
    // checks what its client must show, then both admit it alike.
    void OnServerInitRequest(const NetPacket& packet);
    void OnRelayedInitRequest(const NetPacket& request);
    // False for a client that is a player already; else its connection no
    // longer waits to join and the request is read from past its identifier.
    bool OpenInitRequest(const NetPacket& packet);
    void ReadProtocolVersion();
    // The newcomer gets its index, slot, view ID batches and the buffered calls.
    void AdmitPlayer(PlayerRecord newcomer);
    void SendClientInit(const PlayerRecord& player);
    // True without an incoming password; else the request must carry the
    // client's proof of it.
    // A relayed client without a proof is sent a nonce to prove it over;
    // each nonce is good for one proof.
    enum class PasswordCheck
    {
        kShown,
        kChallenged,
        kRefused,
    };
    PasswordCheck CheckPasswordShown(NetBitStream& request, const NetAddress& client);
    // Client behind the proxy: the initialisation request, with the proof
    // over the server's nonce once it has sent one.
    void SendInitRequestThroughProxy(const NetNonce* nonce);
    void OnPasswordChallenge(const NetPacket& packet);
    // Server: a batch for the player, a released one again when nothing names it.
    int AllocateViewIDBatch(int player);
    void OnClientInit(const NetPacket& packet);
    void OnRemoveRPCsMessage(const NetPacket& packet);
    void SendStatePass();
    void StartPing(std::shared_ptr<PingTime> ping);
    void ReceiveStateUpdate(const NetPacket& packet);
    bool CallRPCToPlayer(const std::string& name, const NetBitStream& frame, const PlayerRecord& player,
                         const std::uint64_t* timestamp);
    bool CallRPCToServer(const std::string& name, const NetBitStream& frame, const std::uint64_t* timestamp);
    void ClientDisconnected(const NetAddress& address);
    void DisconnectRelayedPlayers();
    // What a leaving player leaves behind goes with it.
    void ReleasePlayer(int player);
    void DropSilentConnections();
    void ForgetPendingJoin(const NetAddress& address);
    int DestroyObjectsOwnedBy(int player);
    void DestroyObjectsLeftBy(int player);
    void NotifyDisconnectedFromServer(int reason);
    int ConnectDirectOrProxy(const std::string& host, int port, const std::string& password);
    bool StartClientPeer(int localPort);
    int AllocateSlotIndex();
    void AddBufferedRPC(const std::string& name, int player, const NetworkViewID& viewID, std::uint32_t group,
                        const NetBitStream& frame);
    void SendBufferedRPCs(const PlayerRecord& player);
    std::list<BufferedRPC>::iterator EraseBufferedRPC(std::list<BufferedRPC>::iterator entry);
    void OnRequestViewIDBatch(const NetRPCParameters& parameters);
    void OnReceiveViewIDBatch(const NetRPCParameters& parameters);
    void RegisterViewIDRPCs();
    void RegisterInstantiateRPCs();
    void OnNetworkInstantiate(const NetRPCParameters& parameters);
    void OnNetworkDestroy(const NetRPCParameters& parameters);
    // What a server checks before it makes, relays or buffers a client's
    // instantiation; false after reporting why not.
    bool MayInstantiateFor(int player, const std::vector<NetworkViewID>& viewIDs);
    bool AreViewIDsNewAndOwnedBy(int player, const std::vector<NetworkViewID>& viewIDs);
    void DestroyViewObject(NetworkView& view);

    int m_DebugLevel = 0;
    float m_Sendrate = 15.0f;
    std::unique_ptr<NetPeer> m_Peer;
    // The sender of the message being handled, if it came from a peer.
    const NetAddress* m_ReportingFor = nullptr;
    std::uint8_t m_ReportingIdentifier = 0;
    ReportBudget m_PeerReports{kPeerReportBurst, kPeerReportsPerSecond, [this] { return m_Peer->Now(); }};
    bool m_MessageQueueRunning = true;
    float m_LastStateSendTime = -1.0f;
    int m_PeerType = kDisconnected;
    int m_PlayerID = -1;
    int m_LastAssignedPlayerID = 0;
    int m_MinimumAllocatableViewIDs = 100;
    int m_LevelPrefix = 0;
    NetBitStream m_MessageStream;
    NetAddress m_ServerAddress;
    std::string m_ConnectPassword;
    std::list<BufferedRPC> m_RPCBuffer;
    IntrusiveList m_SyncedViews;
    IntrusiveList m_NonSyncedViews;
    IntrusiveList m_AllViews;
    std::vector<PlayerRecord> m_Players;
    struct PendingJoin
    {
        NetAddress address;
        std::uint64_t since = 0;
    };
    // Server: connections the kit accepted that have not asked to join yet.
    std::vector<PendingJoin> m_PendingJoins;
    struct PasswordChallenge
    {
        NetNonce nonce{};
        std::uint64_t issuedAt = 0;
    };
    // Server behind the proxy: the nonce each relayed client was sent last.
    std::map<NetAddress, PasswordChallenge> m_PasswordChallenges;
    static constexpr std::size_t kMaximumPasswordChallenges = 256;
    static constexpr std::uint64_t kPasswordChallengeLifetimeMs = 10000;
    // Server: what each player spends of the server, by player index.
    struct PlayerUse
    {
        TokenBucket instantiates;
        TokenBucket relayedBytes;
        // The game objects network-instantiated for the player, some gone by now.
        std::vector<int> instantiated;
        std::size_t bufferedRPCs = 0;
        std::size_t bufferedRPCBytes = 0;
    };
    PlayerUse& UseOf(int player);
    std::map<int, PlayerUse> m_PlayerUse;
    std::size_t m_BufferedRPCBytes = 0;
    NetworkViewIDAllocator m_ViewIDAllocator;
    std::uint32_t m_SendingGroups = 0;
    bool m_UseNat = false;
    bool m_NatConnectPending = false;
    std::int64_t m_NatConnectStart = 0;
    // The hosts a ConnectToIPs attempt pinged that have not answered yet:
    // only their first answers count.
    std::vector<NetAddress> m_PingedHosts;
    std::vector<bool> m_SlotsInUse;
    int m_MaxConnections = 0;
    std::deque<std::shared_ptr<PingTime>> m_PendingPings;
    std::shared_ptr<PingTime> m_RunningPing;
    Thread m_PingThread;
    std::uint64_t m_ServerGUID = kUnassignedGUID;
    NatPunchthroughClient m_NatClient;
    NetAddress m_FacilitatorAddress;
    NetAddress m_PreviousFacilitatorAddress;
    NetAddress m_PreviousMasterServerAddress;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int m_TestStatus = kTestUndetermined;
    NetAddress m_ConnectionTesterAddress;
    ConnectionTester::Environment m_TesterEnvironment = ConnectionTester::DefaultEnvironment();
    NetAddress m_ProxyAddress;
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    std::uint16_t m_RelayPort = 0;
    NetBitStream m_RelayStream;
    NetBitStream m_RPCMessage;
    std::map<GUID, PPtr<GameObject>> m_AssetToPrefab;
    std::map<int, GUID> m_PrefabToAsset;
};

NetworkManager& GetNetworkManager();
NetworkManager* GetNetworkManagerPtr();

// The network log, gated by the manager's debug level: errors and warnings
// unless it is negative, information from 1, full detail from 2.
void NetworkError(const Object* context, const char* format, ...);
void NetworkWarning(const Object* context, const char* format, ...);
void NetworkInfo(const Object* context, const char* format, ...);
void NetworkLog(const Object* context, const char* format, ...);

// Script notifications to every active game object.
void SendToAllGameObjects(const class MessageIdentifier& message);
void SendIntToAllGameObjects(const class MessageIdentifier& message, int value);

// Seconds of the kit's clock.
double GetNetworkTime();
std::uint64_t GetTimestamp();
