// The services around the game's connections: NAT punch-through through
// the facilitator, the connection tester, the master server's redirect, and
// the pings of hosts.
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkServiceHosts.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Handles the services a connection leans on. ConnectToGUID joins the facilitator and stores the
// password and the wanted GUID; OnNatNotice later takes the result of the punch and connects to
// the server with them. A GUID other than kUnassignedGUID means that wait is still open.
// Connection tests keep their result in m_TestStatus, a redirect moves the master server and
// facilitator addresses together, and pings run one at a time on m_PingThread.
int NetworkManager::ConnectToGUID(std::uint64_t guid, int localPort, const std::string& password)
{
    SetUseNat(true);
    Disconnect(200, true);
    m_ConnectPassword = password;
    if (!StartClientPeer(localPort))
        return -2;
    if (!ResolveServiceAddress(m_FacilitatorAddress, kFacilitatorService))
        ErrorString("Cannot resolve facilitator address, make sure you are connected to the internet before "
                    "connecting to a server with NAT punchthrough enabled");
    m_NatClient.SetFacilitator(m_FacilitatorAddress);
    if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
    {
        ErrorString(FormatString("Failed to connect to NAT facilitator at %s\n",
                                 m_FacilitatorAddress.ToString().c_str()));
        return -2;
    }
    NetworkInfo(nullptr, "Sent connect request to facilitator at %s\n",
                m_FacilitatorAddress.ToString().c_str());
    // Set only once the connect to the facilitator has begun, because this value makes OnNatNotice
    // treat notices as answers to this attempt. The failed starts above return -2 without touching
    // it.
    m_ServerGUID = guid;
    return 0;
}

void NetworkManager::SetUseNat(bool useNat)
{
    // Without this return a repeated call would attach or detach the plugin twice.
    if (useNat == m_UseNat)
        return;
    m_UseNat = useNat;
    if (useNat)
        m_Peer->AttachPlugin(m_NatClient);
    else
        m_Peer->DetachPlugin(m_NatClient);
}

// Hands out the member itself, even after a failed lookup. Writing through the reference skips the
// steps ChangeFacilitatorAddress takes: telling the NAT client and moving the connection.
NetAddress& NetworkManager::GetFacilitatorAddress(bool resolve)
{
    if (resolve && !ResolveServiceAddress(m_FacilitatorAddress, kFacilitatorService))
        ErrorString("Cannot resolve facilitator address, make sure you are connected to the internet before "
                    "attempting operations which require access to the facilitator (like connection testing) "
                    "or set the address to something accessible to you.");
    return m_FacilitatorAddress;
}

void NetworkManager::ChangeFacilitatorAddress(const NetAddress& address)
{
    m_Peer->CloseConnection(m_FacilitatorAddress, true);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    m_NatClient.SetFacilitator(address);
    // A connection to the new facilitator is opened only if the peer still reports one to the old;
    // otherwise just the address changes. The old address was saved above because the member no
    // longer holds it.
    if (m_Peer->IsConnected(m_PreviousFacilitatorAddress) &&
        !m_Peer->Connect(address.ToString(false), address.port, std::string()))
        ErrorString("Internal problem connecting to new facilitator address");
}

void NetworkManager::SetConnectionTesterAddress(const NetAddress& address)
{
    m_ConnectionTesterAddress = address;
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester = std::make_unique<ConnectionTester>(*this, address, m_TesterEnvironment);
    m_ConnectionTester->SetAddress(address);
    // The earlier result was measured against the old address, so the next TestConnection must run
    // again.
    m_TestStatus = kTestUndetermined;
}

int NetworkManager::TestConnection(bool forceNATTest, bool forceNewTest)
{
    // A settled result is returned as it is, and forceNATTest then has no effect. While the status
    // is undetermined each call goes on to RunTest, so callers can ask repeatedly until it
    // settles.
    if (m_TestStatus != kTestUndetermined && !forceNewTest)
        return m_TestStatus;
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester =
            std::make_unique<ConnectionTester>(*this, m_ConnectionTesterAddress, m_TesterEnvironment);
    m_TestStatus = m_ConnectionTester->RunTest(forceNATTest);
    return m_TestStatus;
}

bool NetworkManager::IsFromConnectionTester(const NetAddress& address) const
{
    // Before a tester exists no address matches, even the one already stored for it.
    return m_ConnectionTester != nullptr && address == m_ConnectionTester->GetAddress();
}

bool NetworkManager::IsFromMasterServer(const NetPacket& packet) const
{
    const MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    return masterServer != nullptr && packet.sender == masterServer->GetMasterServerAddress();
}

// Only this peer's own NAT client tells of a punch, and only while this
// client waits for the server it asked for.
void NetworkManager::OnNatNotice(const NetPacket& packet)
{
    // The packet must not be empty, as its first byte is read unchecked.
    const std::uint8_t identifier = packet.data.front();
    const bool awaitingServer = m_UseNat && m_PeerType == kDisconnected && m_ServerGUID != kUnassignedGUID;
    NetBitStream message(packet.data.data(), packet.data.size());
    message.IgnoreBits(8);
    if (identifier == kNetNatPunchthroughSucceeded && packet.fromKit && m_UseNat)
    {
        std::uint8_t asked = 0;
        message.ReadByte(asked);
        // Zero means the other side asked for the punch. It will do the connecting, so there is
        // nothing more to do here.
        if (asked == 0)
        {
            NetworkInfo(nullptr, "Successfully accepted NAT punchthrough connection from %s\n",
                        packet.sender.ToString().c_str());
            return;
        }
        if (awaitingServer && packet.guid == m_ServerGUID)
        {
            NetworkInfo(nullptr, "Successfully performed NAT punchthrough to %s\n",
                        packet.sender.ToString().c_str());
            m_ServerAddress = packet.sender;
            // Closed before the connect, so a repeat of this notice no longer finds a waiting
            // client and ends in the error below.
            m_ServerGUID = kUnassignedGUID;
            if (!m_Peer->Connect(m_ServerAddress.ToString(false), m_ServerAddress.port, m_ConnectPassword))
                ErrorString(
                    "Failed to connect. This is caused by an incorrect parameters, internal error or too "
                    "many existing connections.");
            return;
        }
    }
    std::uint64_t guid = 0;
    const bool fromFacilitator = packet.sender == m_FacilitatorAddress;
    // A missing target is believed only from the facilitator, the other failures only from this
    // peer's own kit. The GUID is read right after the identifier, because the byte taken above
    // belongs to success notices, which this test rules out.
    if (identifier != kNetNatPunchthroughSucceeded && awaitingServer && message.ReadUInt64(guid) &&
        guid == m_ServerGUID && (identifier == kNetNatTargetNotConnected ? fromFacilitator : packet.fromKit))
    {
        if (identifier == kNetNatTargetNotConnected)
            ErrorString(FormatString("NAT target %s not connected to NAT facilitator %s\n",
                                     std::to_string(guid).c_str(), packet.sender.ToString().c_str()));
        else
            ErrorString(FormatString("Connection to target %s lost\n", std::to_string(guid).c_str()));
        m_ServerGUID = kUnassignedGUID;
        // Game objects get the message identifier as the reason for the failure.
        SendIntToAllGameObjects(kFailedToConnect, identifier);
        return;
    }
    NetworkError(nullptr, "Unhandled message %d from %s", int(identifier), packet.sender.ToString().c_str());
}

void NetworkManager::OnMasterServerRedirect(const NetPacket& packet)
{
    NetBitStream message(packet.data.data(), packet.data.size());
    message.IgnoreBits(8);
    NetAddress masterServer, facilitator;
    // Both addresses are read before anything is changed, so a malformed redirect leaves the
    // present services in place.
    if (!ReadInvertedAddress(message, masterServer) || !ReadInvertedAddress(message, facilitator))
    {
        NetworkError(nullptr, "Received a malformed master server redirect from %s",
                     packet.sender.ToString().c_str());
        return;
    }
    MasterServerInterface& interface = *GetMasterServerInterfacePtr();
    ChangeFacilitatorAddress(facilitator);
    // Saved before the new address replaces it, since the connection closed below is the old one.
    m_PreviousMasterServerAddress = interface.GetMasterServerAddress();
    interface.SetMasterServerAddress(masterServer);
    m_Peer->CloseConnection(m_PreviousMasterServerAddress, true);
    // Must come before SendHostUpdate, so that the first update to the new master server does not
    // build on what was sent to the old.
    interface.ResetHostUpdateState();
    NetworkInfo(nullptr, "Redirecting master server host updates to %s", masterServer.ToString().c_str());
    NetworkInfo(nullptr, "Changing facilitator location to %s", facilitator.ToString().c_str());
    interface.SendHostUpdate();
}

void NetworkManager::QueuePing(std::shared_ptr<PingTime> ping)
{
    // One thread serves all pings, so a ping that comes while it runs is parked and not started
    // here.
    if (m_PingThread.IsRunning())
        m_PendingPings.push_back(std::move(ping));
    else
        StartPing(std::move(ping));
}

void NetworkManager::StartPing(std::shared_ptr<PingTime> ping)
{
    // The old thread must have ended before m_RunningPing changes, as it works on that record
    // through a raw pointer.
    m_PingThread.Join();
    // This shared pointer keeps the record alive for the thread, even if the caller lets go of its
    // own.
    m_RunningPing = std::move(ping);
    m_PingThread.Start(
        [](void* record) -> void*
        {
            RunPing(*static_cast<PingTime*>(record));
            return nullptr;
        },
        m_RunningPing.get());
}

void NetworkManager::OnPong(const NetPacket& packet)
{
    // Only a host this attempt pinged may take the connection and the
    // password, and each is heard once: anyone can send pongs by the thousand.
    const auto pinged = std::find(m_PingedHosts.begin(), m_PingedHosts.end(), packet.sender);
    if (pinged == m_PingedHosts.end())
        return;
    m_PingedHosts.erase(pinged);
    LogString(FormatString("Received pong from %s", packet.sender.ToString().c_str()));
    if (!m_NatConnectPending)
        return;
    // Cleared before connecting, so the first pong wins. Of three pinged hosts, the first to
    // answer is connected to, a second is only logged, and a repeat from the first is dropped at
    // the lookup above.
    m_NatConnectPending = false;
    ConnectDirectOrProxy(packet.sender.ToString(false), packet.sender.port, m_ConnectPassword);
}
