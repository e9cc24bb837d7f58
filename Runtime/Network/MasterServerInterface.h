#pragma once
// The game manager that registers a running server with a master server (a
// lightweight database server: one row per host, in the table named after
// the game type) and fetches the hosts of a game type for clients.
// Registration goes over the network manager's own peer, host-list queries
// over a peer of the interface's own. Only packets from the master server's
// address reach HandlePacket; a malformed row is reported and skipped.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Network/LightweightDatabase.h"
#include "Runtime/Network/NetPeer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> ip;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

enum MasterServerEvent
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

class MasterServerInterface : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, 155)

    MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    std::vector<HostData> PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    void SendHostUpdate();
    void ResetHostUpdateState();
    void ShutdownQueryPeer();
    // One packet from the master server, from either peer.
    void HandlePacket(const NetPacket& packet);

    void NetworkUpdate() override;
    void NetworkReset() override;

    const NetAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const NetAddress& address) { m_MasterServerAddress = address; }
    NetAddress& MasterServerAddress() { return m_MasterServerAddress; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    int GetHostIdentifier() const { return m_HostIdentifier; }

    // Seconds of the wall clock; tests put in their own.
    using Clock = std::int64_t (*)();
    void SetClock(Clock clock) { m_Clock = clock; }

    static constexpr std::uint16_t kDefaultPort = 23466;

private:
    bool UpdateHostRow();
    void SendRow(const std::uint32_t* rowID);
    void ConnectGamePeer(const char* failure);
    void ResolveMasterServerAddress();
    void SendWaitingRequests();
    // False when the message is malformed: it is reported as unknown.
    bool OnHostIdentifier(NetBitStream& message);
    bool OnRedirect(NetBitStream& message);
    bool OnTextMessage(const NetPacket& packet, NetBitStream& message);
    void OnHostListReply(const NetPacket& packet);
    bool ReadHost(const std::vector<DatabaseCell>& row, HostData& host) const;

    // The client outlives the peer it is attached to.
    LightweightDatabaseClient m_QueryClient;
    std::unique_ptr<NetPeer> m_QueryPeer;
    LightweightDatabaseClient m_RegistrationClient;
    bool m_RegistrationWaiting = false;
    bool m_QueryWaiting = false;
    bool m_HostUpdateWaiting = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int m_HostIdentifier = -1;
    bool m_Registered = false;
    std::int64_t m_LastHostUpdate = 0;
    NetAddress m_MasterServerAddress{0, kDefaultPort};
    int m_UpdateRate = 10;
    std::vector<DatabaseCellUpdate> m_Row;
    bool m_DedicatedServer = false;
    Clock m_Clock;
    std::int64_t m_LastQuery = 0;
};

MasterServerInterface& GetMasterServerInterface();
MasterServerInterface* GetMasterServerInterfacePtr();
