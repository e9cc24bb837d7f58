/*
 * Lists this game's host on a master server and fetches the hosts listed there. Registration and
 * host updates travel over the game's own peer through m_RegistrationClient, queries over
 * m_QueryPeer through m_QueryClient. A call made before the connection stands sets a waiting flag,
 * and HandlePacket repeats it once the connection is accepted. The identifier that the master
 * server sends back lets later updates change the same row. NetworkUpdate has to be called
 * regularly, as it sends the periodic updates and empties the query peer. Registration and queries
 * share m_GameType.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkServiceHosts.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <cstring>
#include <ctime>

MIVRA_IMPLEMENT_OBJECT_CLASS(MasterServerInterface, kConcreteClass)

namespace
{
constexpr LightweightDatabaseClient::RequestBytes kRequestBytes = {2, 0, 0};
constexpr std::uint8_t kUpdateOrAddRow = 1;
constexpr std::size_t kAddressFieldSize = 16;
constexpr std::int64_t kQueryPeerIdleSeconds = 20;

// The order of the cells in the row we send. It indexes both kColumnNames and m_Row, so a new cell
// needs its column name at the same position.
enum RowCell
{
    kNatCell,
    kGameNameCell,
    kConnectedPlayersCell,
    kPlayerLimitCell,
    kPasswordCell,
    kAddressCell,
    kPortCell,
    kCommentCell,
    kRowCellCount,
};
constexpr const char* kColumnNames[kRowCellCount] = {
    "NAT",  "Game name", "Connected players", "Player limit", "Password protected", "IP address",
    "Port", "Comment"};

// The positions of a host's values in a row of the master server's reply.
enum ReplyCell
{
    // The values we send come back in the order of RowCell, four places further on: kPortCell is 6
    // and kReplyPort is 10.
    kReplyNat = 4,
    kReplyGameName = 5,
    kReplyConnectedPlayers = 6,
    kReplyPlayerLimit = 7,
    kReplyPassword = 8,
    kReplyAddresses = 9,
    kReplyPort = 10,
    kReplyComment = 11,
    kReplyGUID = 12,
    kReplyCellCount = 13,
};

std::vector<std::uint8_t> AddressFields(const std::vector<std::string>& addresses)
{
    std::vector<std::uint8_t> fields(addresses.size() * kAddressFieldSize, 0);
    for (std::size_t i = 0; i < addresses.size(); ++i)
        std::memcpy(&fields[i * kAddressFieldSize], addresses[i].data(),
                    std::min(addresses[i].size(), kAddressFieldSize - 1));
    return fields;
}

bool HasText(const DatabaseCell& cell)
{
    return cell.type == kCellString && !cell.isEmpty && !cell.text.empty();
}

// A numeric cell as an integer; false for a missing, non-numeric or absurd value.
bool ReadInteger(const DatabaseCell& cell, int& value)
{
    // Tested before the cast, since converting a double outside the range of int is undefined. NaN
    // would pass both comparisons and is caught by isfinite. A fraction is dropped: 7.9 reads as
    // 7.
    if (cell.type != kCellNumeric || cell.isEmpty || !std::isfinite(cell.number) ||
        cell.number < -2147483648.0 || cell.number > 2147483647.0)
        return false;
    value = int(cell.number);
    return true;
}

// Text from outside goes to the log with its control characters escaped.
std::string Printable(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
    {
        // A line feed comes out as \x0A, so a message stays on one line of the log.
        if (data[i] >= 0x20 && data[i] < 0x7F)
            text += char(data[i]);
        else
            text += FormatString("\\x%02X", unsigned(data[i]));
    }
    return text;
}

void SendMasterServerEvent(int event)
{
    SendIntToAllGameObjects(kMasterServerEvent, event);
}

void FailedToConnect(int code)
{
    SendIntToAllGameObjects(kFailedToConnectToMasterServer, code);
}
} // namespace

MasterServerInterface& GetMasterServerInterface()
{
    // Dereferences without a check, so the manager must exist by the time this is called.
    return *GetMasterServerInterfacePtr();
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return GetManagerOfClass<MasterServerInterface>(kMasterServerInterfaceSlot);
}

MasterServerInterface::MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_QueryPeer(std::make_unique<NetPeer>()), m_Clock(&WallClockSeconds)
{
    // The idle time of the query peer counts from here until the first query.
    m_LastQuery = m_Clock();
}

MasterServerInterface::~MasterServerInterface()
{
    // The game's peer belongs to the NetworkManager and can outlive this object, so it must not
    // keep a client that is about to be destroyed. There is no peer when the client was never
    // attached.
    if (NetPeer* gamePeer = m_RegistrationClient.GetPeer())
        gamePeer->DetachPlugin(m_RegistrationClient);
}

void MasterServerInterface::ResolveMasterServerAddress()
{
    if (!ResolveServiceAddress(m_MasterServerAddress, kMasterServerService))
        ErrorString(
            "Cannot resolve master server address, you must be connected to the internet before using it "
            "or set the address to something accessible to you.");
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    // The registration already waiting for its connection wins; the names given in this call are
    // not kept.
    if (m_RegistrationWaiting)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        SendMasterServerEvent(kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        SendMasterServerEvent(kRegistrationFailedGameName);
        return;
    }
    NetworkManager& manager = GetNetworkManager();
    // SendRow needs the client attached, because its Send fails without a peer.
    manager.GetPeer().AttachPlugin(m_RegistrationClient);
    // Kept because the connection takes time: SendWaitingRequests calls this method again with
    // these very members. The parameters then refer to the strings being assigned, which
    // std::string allows.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    // A local port of 0 stands for a server that is not running, so there would be nothing to
    // list.
    if (manager.GetLocalPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        SendMasterServerEvent(kRegistrationFailedNoServer);
        return;
    }
    ResolveMasterServerAddress();
    NetPeer& peer = manager.GetPeer();
    if (peer.IsActive() && peer.IsConnected(m_MasterServerAddress))
    {
        // The result is ignored on purpose here: a registration goes out even when the row is the
        // same as last time. The null row ID asks for a new row.
        UpdateHostRow();
        SendRow(nullptr);
        NetworkLog(
            nullptr,
            "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, "
            "%s, \"%s\"",
            manager.GetUseNat() ? "" : "non-", m_GameName.c_str(),
            int(m_Row[kConnectedPlayersCell].cell.number), int(m_Row[kPlayerLimitCell].cell.number),
            manager.IsPasswordProtected() ? "password protected" : "not password protected",
            m_Comment.c_str());
        // Set on sending, not on the answer, because OnHostIdentifier ignores an identifier that
        // arrives while this is false.
        m_Registered = true;
        return;
    }
    // Nothing is sent yet; once the connection is accepted, SendWaitingRequests runs the
    // registration again and takes the branch above.
    ConnectGamePeer("Internal error while attempting to connect to master server\n");
    m_RegistrationWaiting = true;
}

void MasterServerInterface::ConnectGamePeer(const char* failure)
{
    if (!GetNetworkManager().GetPeer().Connect(m_MasterServerAddress.ToString(false),
                                               m_MasterServerAddress.port, std::string()))
    {
        // The caller gets no return value; a failure shows in the log and as an event with code
        // -5.
        ErrorString(failure);
        FailedToConnect(-5);
    }
    NetworkInfo(nullptr, "Attempting to connect to master server at %s:%d",
                m_MasterServerAddress.ToString(false).c_str(), int(m_MasterServerAddress.port));
}

void MasterServerInterface::SendRow(const std::uint32_t* rowID)
{
    // A null rowID adds a row, any other changes the row it names. The game type serves as the
    // table name.
    m_RegistrationClient.UpdateRow(kRequestBytes, m_GameType, kUpdateOrAddRow, rowID, m_Row,
                                   m_MasterServerAddress);
}

bool MasterServerInterface::UpdateHostRow()
{
    // Builds the row from the current state and compares it with the one kept in m_Row. Returns
    // true, with m_Row replaced, only when some cell differs.
    const NetworkManager& manager = GetNetworkManager();
    const std::vector<std::string> addresses = GetIPs();
    if (addresses.empty())
        ErrorString("Could not retreive internal IP address. Host registration failed.");
    // Unless the server is dedicated, the host plays too and counts in both numbers. With 3
    // connected players and 8 allowed connections the row says 4 of 9; a dedicated server says 3
    // of 8.
    const int self = m_DedicatedServer ? 0 : 1;
    std::vector<DatabaseCell> cells(kRowCellCount);
    cells[kNatCell] = DatabaseCell::Numeric(manager.GetUseNat() ? 1 : 0);
    cells[kGameNameCell] = DatabaseCell::String(m_GameName);
    cells[kConnectedPlayersCell] = DatabaseCell::Numeric(double(manager.GetPlayerRecords().size()) + self);
    cells[kPlayerLimitCell] = DatabaseCell::Numeric(double(manager.GetMaxConnections()) + self);
    cells[kPasswordCell] = DatabaseCell::Numeric(manager.IsPasswordProtected() ? 1 : 0);
    cells[kAddressCell] = DatabaseCell::Binary(AddressFields(addresses));
    cells[kPortCell] = DatabaseCell::Numeric(manager.GetLocalPort());
    cells[kCommentCell] = DatabaseCell::String(m_Comment);
    // An empty m_Row, as before the first registration or after UnregisterHost, counts as changed.
    // The size test also keeps the loop from indexing into it.
    bool changed = m_Row.size() != kRowCellCount;
    for (std::size_t i = 0; !changed && i < kRowCellCount; ++i)
        changed = !(m_Row[i].cell == cells[i]);
    if (!changed)
        return false;
    ConsolePrintf("Updating host info\n");
    m_Row.assign(kRowCellCount, DatabaseCellUpdate());
    for (std::size_t i = 0; i < kRowCellCount; ++i)
        m_Row[i] = DatabaseCellUpdate{kColumnNames[i], cells[i]};
    return true;
}

void MasterServerInterface::SendHostUpdate()
{
    // An earlier update is still waiting for the connection and will send the state current at
    // that time, so a second one adds nothing.
    if (m_HostUpdateWaiting)
    {
        NetworkInfo(
            nullptr,
            "Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    NetPeer& peer = GetNetworkManager().GetPeer();
    if (!peer.IsActive())
        ConnectGamePeer("Internal error while attempting to connect to master server (interface inactive)\n");
    else if (peer.IsConnected(m_MasterServerAddress))
    {
        // An unchanged row costs no message, so periodic calls stay cheap while nobody joins or
        // leaves.
        if (!UpdateHostRow())
            return;
        // -1 means that no identifier has come yet, so the row goes out as a new one. Identifier 0
        // is a real row, which is why the test is not for zero.
        if (m_HostIdentifier == -1)
        {
            SendRow(nullptr);
            NetworkInfo(nullptr, "Sent new host update to master server");
        }
        else
        {
            const std::uint32_t rowID = std::uint32_t(m_HostIdentifier);
            SendRow(&rowID);
            NetworkInfo(nullptr, "Sent host update to master server with identifier %d", m_HostIdentifier);
        }
        m_Registered = true;
        return;
    }
    else
        ConnectGamePeer("Internal error while attempting to connect to master server\n");
    // Reached only when a connection was attempted and not when a row was sent;
    // SendWaitingRequests clears the flag and repeats the update.
    m_HostUpdateWaiting = true;
}

void MasterServerInterface::ResetHostUpdateState()
{
    // Requests that waited for the previous master server must not block those for the next. With
    // m_Registered false, NetworkUpdate also stops its periodic updates until the host is
    // registered again.
    m_RegistrationWaiting = false;
    m_HostUpdateWaiting = false;
    m_Registered = false;
}

void MasterServerInterface::UnregisterHost()
{
    // Uses the pointer and tests it, so that unregistering also works when there is no network
    // manager.
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr && manager->IsServer() && manager->GetPeer().IsConnected(m_MasterServerAddress) &&
        m_HostIdentifier >= 0)
        m_RegistrationClient.RemoveRow(m_GameType, std::uint32_t(m_HostIdentifier), m_MasterServerAddress);
    // Only after RemoveRow, which still needs the peer to send through.
    if (NetPeer* gamePeer = m_RegistrationClient.GetPeer())
        gamePeer->DetachPlugin(m_RegistrationClient);
    m_HostIdentifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    // With the old row gone, the next UpdateHostRow reports a change whatever the values are.
    m_Row.clear();
    m_Registered = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Noted before any early return, so even a call that is turned away keeps NetworkUpdate from
    // closing the query peer as idle.
    m_LastQuery = m_Clock();
    // The waiting query goes out on its own once the connection is accepted.
    if (m_QueryWaiting)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Also kept for the reply: ReadHost puts it into each host as its game type.
    m_GameType = gameType;
    ResolveMasterServerAddress();
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        m_QueryClient.QueryTable(kRequestBytes, m_GameType, m_MasterServerAddress);
        return;
    }
    if (!m_QueryPeer->IsActive() && !m_QueryPeer->Startup(1, 0))
        FailedToConnect(-2);
    // ShutdownQueryPeer detaches the client, so each new connection attempt attaches it again.
    m_QueryPeer->AttachPlugin(m_QueryClient);
    if (!m_QueryPeer->Connect(m_MasterServerAddress.ToString(false), m_MasterServerAddress.port,
                              std::string()))
    {
        // With a connection already open the failure is only logged; without one the game objects
        // also get the event with code -3.
        if (m_QueryPeer->GetConnectionCount() < 1)
        {
            ErrorString("Internal error while attempting to connect to master server.");
            FailedToConnect(-3);
        }
        else
            ErrorString("Internal error while connecting to master server. Too many connected peers.");
    }
    m_QueryWaiting = true;
}

// A query cut off here gets no answer: it must not block the next one.
void MasterServerInterface::ShutdownQueryPeer()
{
    m_QueryPeer->Shutdown(200);
    m_QueryPeer->DetachPlugin(m_QueryClient);
    m_QueryWaiting = false;
}

void MasterServerInterface::HandlePacket(const NetPacket& packet)
{
    NetBitStream message(packet.data.data(), packet.data.size());
    // Skips the message ID, so the handlers given this stream start at the first field.
    message.IgnoreBits(8);
    const std::string sender = packet.sender.ToString();
    switch (packet.data.front())
    {
    case kNetConnectionRequestAccepted:
        NetworkInfo(nullptr, "Connected to master server at %s", sender.c_str());
        SendWaitingRequests();
        return;
    case kNetConnectionAttemptFailed:
        ErrorString(FormatString("Failed to connect to master server at %s", sender.c_str()));
        FailedToConnect(kNetConnectionAttemptFailed);
        // Without this, QueryHostList would go on turning every later query away. The same holds
        // for the disconnection and the lost connection below.
        m_QueryWaiting = false;
        return;
    case kNetDisconnectionNotification:
        NetworkInfo(nullptr, "Disconnected from master server");
        SendIntToAllGameObjects(kDisconnectedFromMasterServer, kNetDisconnectionNotification);
        m_QueryWaiting = false;
        return;
    case kNetConnectionLost:
        ErrorString("Connection with master server lost");
        SendIntToAllGameObjects(kDisconnectedFromMasterServer, kNetConnectionLost);
        m_QueryWaiting = false;
        return;
    case kNetConnectionBanned:
        ErrorString("Temporarily banned from the master server");
        FailedToConnect(kNetConnectionBanned);
        return;
    case kNetDatabaseQueryReply:
        OnHostListReply(packet);
        return;
    case kNetDatabaseUnknownTable:
        ErrorString("Unkown game type");
        return;
    case kNetDatabaseIncorrectPassword:
        ErrorString("Incorrect master server password");
        return;
    case kMasterServerIdentifier:
        // False means that the message could not be read; it then falls through to the unknown
        // message error, as do a redirect and a text message that fail.
        if (OnHostIdentifier(message))
            return;
        break;
    case kMasterServerRedirect:
        if (OnRedirect(message))
            return;
        break;
    case kMasterServerMessage:
        if (OnTextMessage(packet, message))
            return;
        break;
    default:
        break;
    }
    NetworkError(nullptr, "Unknown message from master server (%s) %d", sender.c_str(),
                 int(packet.data.front()));
}

// What waited for the connection to the master server.
void MasterServerInterface::SendWaitingRequests()
{
    if (m_RegistrationWaiting)
    {
        // Cleared before the call, because RegisterHost returns at once while it is set. The two
        // flags below follow the same order for the same reason.
        m_RegistrationWaiting = false;
        RegisterHost(m_GameType, m_GameName, m_Comment);
        // The row has just been sent, so the interval for periodic updates starts over.
        m_LastHostUpdate = m_Clock();
    }
    if (m_QueryWaiting)
    {
        m_QueryWaiting = false;
        QueryHostList(m_GameType);
    }
    if (m_HostUpdateWaiting)
    {
        m_HostUpdateWaiting = false;
        SendHostUpdate();
    }
}

bool MasterServerInterface::OnHostIdentifier(NetBitStream& message)
{
    std::uint32_t identifier = 0;
    // The identifier is kept in an int in which -1 means none, so a value above the largest int is
    // refused.
    if (!message.ReadUInt32(identifier) || identifier > 0x7FFFFFFFu)
        return false;
    // An answer that arrives after the host was unregistered names no row of ours.
    if (!m_Registered)
    {
        NetworkInfo(nullptr, "Ignored identifier %u from master server: no host is registered", identifier);
        return true;
    }
    NetworkInfo(nullptr, "Received identifier %u from master server", identifier);
    SendMasterServerEvent(kRegistrationSucceeded);
    m_HostIdentifier = int(identifier);
    return true;
}

bool MasterServerInterface::OnRedirect(NetBitStream& message)
{
    NetAddress masterServer, facilitator;
    // Both addresses are read before anything changes, so a message cut short leaves the current
    // servers in place.
    if (!ReadInvertedAddress(message, masterServer) || !ReadInvertedAddress(message, facilitator))
        return false;
    GetNetworkManager().ChangeFacilitatorAddress(facilitator);
    m_MasterServerAddress = masterServer;
    ResetHostUpdateState();
    NetworkInfo(nullptr, "Redirecting master server host list queries to %s",
                masterServer.ToString().c_str());
    NetworkInfo(nullptr, "Changing facilitator location to %s", facilitator.ToString().c_str());
    // Closes the connection to the old server and clears m_QueryWaiting; only then can the query
    // below go through and connect to the address just stored.
    ShutdownQueryPeer();
    QueryHostList(m_GameType);
    return true;
}

bool MasterServerInterface::OnTextMessage(const NetPacket& packet, NetBitStream& message)
{
    std::uint32_t length = 0;
    if (!message.ReadUInt32(length))
        return false;
    // The stated length is checked against the bytes left, because Printable reads straight from
    // the packet. After the ID and the length 40 bits have been read, so the text begins at byte
    // 5. A length that is zero or too large prints nothing, yet the message counts as handled.
    if (length > 0 && length <= message.GetUnreadBits() / 8)
        LogString("Message from master server: " +
                  Printable(packet.data.data() + message.GetReadOffset() / 8, length));
    return true;
}

void MasterServerInterface::OnHostListReply(const NetPacket& packet)
{
    if (GetNetworkManager().GetDebugLevel() > 0)
        LogString("Incoming host list query response from master server.");
    NetBitStream message(packet.data.data(), packet.data.size());
    message.IgnoreBits(8);
    DatabaseTable table;
    const bool read = table.Read(message);
    // Emptied before the result is looked at: after a malformed reply the list is empty and does
    // not show the hosts of an earlier query.
    m_HostList.clear();
    if (!read)
    {
        ErrorString("Received malformed data in the host list from the master server\n");
        return;
    }
    for (const std::vector<DatabaseCell>& row : table.rows)
    {
        HostData host;
        // One bad row costs only that host; the rows after it are still read.
        if (!ReadHost(row, host))
        {
            ErrorString("Received malformed data in the host list from the master server\n");
            continue;
        }
        m_HostList.push_back(host);
        // Sent once for each host, after it has joined the list: three good rows give three
        // events, an empty table none.
        SendMasterServerEvent(kHostListReceived);
    }
}

bool MasterServerInterface::ReadHost(const std::vector<DatabaseCell>& row, HostData& host) const
{
    // The size test comes first, since the indexes used below go up to 12. A game name and a GUID
    // are required, while a missing comment just becomes an empty string.
    if (row.size() < kReplyCellCount || !HasText(row[kReplyGameName]) || !HasText(row[kReplyGUID]))
        return false;
    const DatabaseCell& addresses = row[kReplyAddresses];
    int password = 0;
    // Port 0 is refused too, as no one could connect to it. On false the host may be partly
    // filled, and the caller drops it.
    if (addresses.type != kCellBinary || addresses.bytes.empty() ||
        !ReadInteger(row[kReplyNat], host.useNat) ||
        !ReadInteger(row[kReplyConnectedPlayers], host.connectedPlayers) ||
        !ReadInteger(row[kReplyPlayerLimit], host.playerLimit) ||
        !ReadInteger(row[kReplyPassword], password) || !ReadInteger(row[kReplyPort], host.port) ||
        host.port == 0)
        return false;
    host.gameType = m_GameType;
    host.gameName = row[kReplyGameName].text;
    host.passwordProtected = password != 0;
    host.comment = HasText(row[kReplyComment]) ? row[kReplyComment].text : std::string();
    host.guid = row[kReplyGUID].text;
    // A size such as 40 leaves half a field over, so none of the addresses are taken. The host is
    // still listed, with an empty ip list and its GUID.
    if (addresses.bytes.size() % kAddressFieldSize != 0)
    {
        ErrorString(FormatString("Malformed data inside IP information packet. Size was %d",
                                 int(addresses.bytes.size())));
        return true;
    }
    for (std::size_t at = 0; at < addresses.bytes.size(); at += kAddressFieldSize)
    {
        const char* field = reinterpret_cast<const char*>(&addresses.bytes[at]);
        // strnlen stops at the end of the field, so 16 characters without a zero do not run on
        // into the next address.
        const std::string text(field, strnlen(field, kAddressFieldSize));
        if (text.empty())
            break;
        host.ip.push_back(text);
    }
    return true;
}

void MasterServerInterface::NetworkUpdate()
{
    const std::int64_t now = m_Clock();
    // A rate of 0 or less turns periodic updates off. With a rate of 10 and the last update at
    // 100, the next one is due at 111. The game name must have at least two characters.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastHostUpdate > m_UpdateRate && m_GameName.size() > 1 &&
        !m_RegistrationWaiting)
    {
        SendHostUpdate();
        // Moves on even when the row was unchanged and nothing was sent, so the comparison too
        // runs only once per interval.
        m_LastHostUpdate = now;
    }
    if (!m_QueryPeer->IsActive())
        return;
    // Closes a query connection that nobody has used for a while: after a query at 100 it goes at
    // 121. A registered or waiting host keeps it open.
    if (!m_Registered && !m_RegistrationWaiting && now - m_LastQuery > kQueryPeerIdleSeconds)
    {
        m_QueryPeer->Shutdown(50);
        m_QueryWaiting = false;
    }
    // A redirect handled inside the loop shuts this peer down and may start it again, so its state
    // is checked before each Receive.
    while (m_QueryPeer->IsActive())
    {
        const std::unique_ptr<NetPacket> packet = m_QueryPeer->Receive();
        if (packet == nullptr)
            break;
        // Only the current master server may change the host list or redirect us; packets from
        // other senders are just logged.
        if (packet->sender == m_MasterServerAddress)
            HandlePacket(*packet);
        else
            NetworkError(nullptr, "Unknown message from master server (%s) %d",
                         packet->sender.ToString().c_str(), int(packet->data.front()));
    }
}

void MasterServerInterface::NetworkReset()
{
    // The waiting flags cleared below belong to connections that end here, and left set they would
    // block the next session's calls.
    m_QueryPeer->Shutdown(100);
    m_HostList.clear();
    m_MasterServerAddress = NetAddress{0, kDefaultPort};
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationWaiting = false;
    m_QueryWaiting = false;
    m_HostUpdateWaiting = false;
    m_Registered = false;
    // An identifier from the old session must not be used again, so the next host update asks for
    // a new row.
    m_HostIdentifier = -1;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}
