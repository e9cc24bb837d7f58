/*
 * Plays the server side of four network services inside a test: master server, facilitator,
 * connection tester and proxy. After Start, the test calls Update repeatedly; each call drains the
 * peer and passes every non-empty packet to the OnPacket of the concrete double, which answers
 * through Send. What a double learns from one packet, such as rows, connected peers, pending
 * probes or client-to-server links, stays in its members and decides how later packets are
 * answered. Note describes the outcomes along the way.
 */
#include "Tests/TestSupport/Network/NetworkServiceDoubles.h"

#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NatTypeDetectionClient.h"
#include "Runtime/Network/NetworkManager.h"

#include <algorithm>
#include <arpa/inet.h>

// The incoming limit is set only once the peer has started; a failed start returns false and
// leaves it alone.
bool ServiceDouble::Start(std::uint16_t port, int connections)
{
    if (!m_Peer.Startup(connections, port))
        return false;
    m_Peer.SetMaximumIncomingConnections(connections);
    return true;
}

NetAddress ServiceDouble::GetAddress() const
{
    NetAddress address;
    // The loopback address, stored in network byte order as binaryAddress expects.
    address.binaryAddress = htonl(0x7F000001);
    address.port = GetPort();
    return address;
}

void ServiceDouble::Update()
{
    while (auto packet = m_Peer.Receive())
    {
        // Handlers read the first byte without checking, so empty packets must stop here.
        if (!packet->data.empty())
            OnPacket(*packet);
    }
    m_Peer.Flush();
}

bool ServiceDouble::Send(const NetBitStream& message, const NetAddress& target)
{
    return m_Peer.Send(message, kNetReliableOrdered, 0, target, false);
}

// ---- Master server ----

DatabaseTable MasterServerDouble::MakeReply(const std::vector<Row>& rows)
{
    // Drives both the column headers and the cells of each row, which keeps them aligned. A reply
    // has 13 columns: four leading ones, these eight and the GUID; each row pushes its cells in
    // that same order.
    static const char* const kRegistered[] = {
        "NAT",  "Game name", "Connected players", "Player limit", "Password protected", "IP address",
        "Port", "Comment"};
    DatabaseTable table;
    table.columns = {{"Row ID", kCellNumeric},
                     {"System address", kCellBinary},
                     {"Last ping", kCellNumeric},
                     {"Created", kCellNumeric}};
    for (const char* name : kRegistered)
        table.columns.push_back({name, kCellNumeric});
    table.columns.push_back({"GUID", kCellString});
    for (const Row& row : rows)
    {
        std::vector<DatabaseCell> cells;
        cells.push_back(DatabaseCell::Numeric(row.id));
        NetBitStream owner;
        WriteInvertedAddress(owner, row.owner);
        // An inverted address takes six bytes, four for the IP and two for the port.
        cells.push_back(
            DatabaseCell::Binary(std::vector<std::uint8_t>(owner.GetData(), owner.GetData() + 6)));
        cells.push_back(DatabaseCell::Numeric(0));
        cells.push_back(DatabaseCell::Numeric(0));
        for (const char* name : kRegistered)
        {
            // Cells are matched by column name, so the order in which a host sent them does not
            // matter. A column it left out becomes a default cell, and of two with the same name
            // the first wins.
            const auto cell =
                std::find_if(row.cells.begin(), row.cells.end(),
                             [name](const DatabaseCellUpdate& update) { return update.columnName == name; });
            cells.push_back(cell != row.cells.end() ? cell->cell : DatabaseCell());
        }
        cells.push_back(DatabaseCell::String(std::to_string(row.guid)));
        table.rows.push_back(cells);
    }
    return table;
}

void MasterServerDouble::OnPacket(const NetPacket& packet)
{
    const std::uint8_t kind = packet.data.front();
    // Relies on the database kinds having consecutive values. Anything outside the range, such as
    // a connection notice, is ignored without a note.
    if (kind < kNetDatabaseQuery || kind > kNetDatabaseRemoveRow)
        return;
    NetBitStream message(packet.data.data(), packet.data.size());
    DatabaseRequest request;
    // The stream still starts at the kind byte here; Read gets the whole message, whereas the
    // other doubles skip that byte first.
    if (!request.Read(message))
    {
        Note("malformed request from " + packet.sender.ToString());
        return;
    }
    if (kind == kNetDatabaseUpdateRow)
        OnUpdateRow(packet, request);
    else if (kind == kNetDatabaseRemoveRow)
        OnRemoveRow(packet, request);
    else
        OnQuery(packet, request);
}

void MasterServerDouble::OnUpdateRow(const NetPacket& packet, const DatabaseRequest& request)
{
    std::vector<Row>& rows = m_Tables[request.table];
    // With a row ID the row is looked up by ID, otherwise by sender. A host that repeats an update
    // without an ID therefore replaces its own row in that table instead of adding a second.
    auto row =
        std::find_if(rows.begin(), rows.end(),
                     [&](const Row& entry)
                     { return request.hasRowID ? entry.id == request.rowID : entry.owner == packet.sender; });
    if (row != rows.end() && row->owner != packet.sender)
    {
        Note("refused update of row " + std::to_string(row->id) + " from " + packet.sender.ToString());
        return;
    }
    if (row == rows.end() && request.hasRowID)
    {
        Note("refused update of unknown row " + std::to_string(request.rowID));
        return;
    }
    if (row == rows.end())
    {
        Row added;
        added.id = m_NextRowID++;
        added.owner = packet.sender;
        added.guid = packet.guid;
        rows.push_back(added);
        // push_back may have moved the rows, so the iterator is taken afresh.
        row = rows.end() - 1;
        Note("added row " + std::to_string(row->id) + " to " + request.table);
    }
    else
        Note("updated row " + std::to_string(row->id) + " of " + request.table);
    // The new cells replace the old set whole. The row ID is then sent for updates as well as
    // additions, so the host can name the row in later requests.
    row->cells = request.cells;
    NetBitStream identifier;
    identifier.WriteByte(kMasterServerIdentifier);
    identifier.WriteUInt32(row->id);
    Send(identifier, packet.sender);
}

void MasterServerDouble::OnRemoveRow(const NetPacket& packet, const DatabaseRequest& request)
{
    std::vector<Row>& rows = m_Tables[request.table];
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const Row& entry) { return entry.id == request.rowID; });
    // An unknown row and someone else's row are refused alike, with a note and no reply to the
    // sender.
    if (row == rows.end() || row->owner != packet.sender)
    {
        Note("refused removal of row " + std::to_string(request.rowID) + " from " + packet.sender.ToString());
        return;
    }
    // Noted before the erase, which invalidates the iterator.
    Note("removed row " + std::to_string(row->id) + " from " + request.table);
    rows.erase(row);
}

void MasterServerDouble::OnQuery(const NetPacket& packet, const DatabaseRequest& request)
{
    NetBitStream reply;
    // Uses find rather than operator[], so asking about a table does not create it and the sender
    // hears that it is unknown. A known table is listed in full, even when it has no rows.
    const auto table = m_Tables.find(request.table);
    if (table == m_Tables.end())
    {
        reply.WriteByte(kNetDatabaseUnknownTable);
        Send(reply, packet.sender);
        return;
    }
    reply.WriteByte(kNetDatabaseQueryReply);
    MakeReply(table->second).Write(reply);
    Note("listed " + std::to_string(table->second.size()) + " rows of " + request.table);
    Send(reply, packet.sender);
}

// ---- Facilitator ----

void FacilitatorDouble::OnPacket(const NetPacket& packet)
{
    // A peer becomes a possible target by connecting. Entries are keyed by GUID, so a new
    // connection with the same GUID overwrites the old address.
    if (packet.data.front() == kNetNewIncomingConnection)
    {
        m_Connected[packet.guid] = packet.sender;
        return;
    }
    if (packet.data.front() != kNetNatPunchthroughRequest)
        return;
    NetBitStream message(packet.data.data(), packet.data.size());
    std::uint64_t target = 0;
    if (!message.IgnoreBits(8) || !message.ReadUInt64(target))
        return;
    const auto found = m_Connected.find(target);
    if (found == m_Connected.end())
    {
        NetBitStream notConnected;
        notConnected.WriteByte(kNetNatTargetNotConnected);
        notConnected.WriteUInt64(target);
        Send(notConnected, packet.sender);
        Note("target " + std::to_string(target) + " not connected");
        return;
    }
    // Tells one side the GUID and address of the other. The IP is held in network order, so ntohl
    // turns it into a plain number for WriteUInt32.
    const auto connectAt =
        [this](const NetAddress& to, std::uint64_t otherGUID, const NetAddress& other, bool initiator)
    {
        NetBitStream message;
        message.WriteByte(kNetNatConnectAt);
        message.WriteUInt64(otherGUID);
        message.WriteUInt32(ntohl(other.binaryAddress));
        message.WriteUInt16(other.port);
        message.WriteByte(initiator ? 1 : 0);
        Send(message, to);
    };
    // Both sides are told about each other, but only the requester gets the initiator flag; the
    // target gets 0.
    connectAt(packet.sender, target, found->second, true);
    connectAt(found->second, packet.guid, packet.sender, false);
    Note("introduced " + packet.sender.ToString() + " to " + found->second.ToString());
}

// ---- Connection tester ----

void ConnectionTesterDouble::OnPacket(const NetPacket& packet)
{
    const std::uint8_t kind = packet.data.front();
    NetBitStream message(packet.data.data(), packet.data.size());
    message.IgnoreBits(8);
    // A silent tester still has its packets drained by Update but acts on none of them, connection
    // results included.
    if (m_Silent)
        return;
    if (kind == kTesterRequestTest)
    {
        std::uint32_t port = 0;
        // Checked before the cast to 16 bits below, where 65536 would turn into port 0. A bad port
        // is answered at once.
        if (!message.ReadUInt32(port) || port == 0 || port > 65535)
        {
            NetBitStream answer;
            answer.WriteByte(kTesterAnswer);
            Send(answer, packet.sender);
            return;
        }
        // Combines the sender's IP with the port under test. The map is keyed by that address
        // because the connection result arrives from there: if port 50000 asks about 25000, a
        // result from 25000 leads back to 50000.
        NetAddress server = packet.sender;
        server.port = std::uint16_t(port);
        m_ConnectBackFor[server] = packet.sender;
        GetPeer().Connect(server.ToString(false), server.port, std::string());
        Note("connecting back to " + server.ToString());
        return;
    }
    const auto requester = m_ConnectBackFor.find(packet.sender);
    // Success sends the requester nothing and closes the connection again; only a failed attempt
    // is answered, in the next branch.
    if (requester != m_ConnectBackFor.end() && kind == kNetConnectionRequestAccepted)
    {
        Note("connected back to " + packet.sender.ToString());
        GetPeer().CloseConnection(packet.sender, true);
        m_ConnectBackFor.erase(requester);
        return;
    }
    if (requester != m_ConnectBackFor.end() &&
        (kind == kNetConnectionAttemptFailed || kind == kNetNoFreeIncomingConnections))
    {
        NetBitStream answer;
        answer.WriteByte(kTesterAnswer);
        // Sent before the erase, since the requester's address lives in the map entry.
        Send(answer, requester->second);
        Note("could not connect back to " + packet.sender.ToString());
        m_ConnectBackFor.erase(requester);
        return;
    }
    if (kind == kNetNatTypeDetectionRequest)
    {
        // The token ties the probe to its requester: the probe goes out as a bare datagram, and
        // the result is sent only when the same address reports the token back.
        const std::uint32_t token = m_NextToken++;
        m_Probes[token] = packet.sender;
        const std::vector<std::uint8_t> probe = MakeNatTypeProbe(token);
        GetPeer().SendDatagram(packet.sender, probe.data(), probe.size());
        return;
    }
    std::uint32_t token = 0;
    // The order of the tests matters: the token must be read before the lookup, and count runs
    // before operator[] so that an unknown token adds no entry.
    if (kind == kNetNatTypeProbeHeard && message.ReadUInt32(token) && m_Probes.count(token) != 0 &&
        m_Probes[token] == packet.sender)
    {
        // Each token is good for one result, so a repeated report gets no second answer.
        m_Probes.erase(token);
        NetBitStream result;
        result.WriteByte(kNetNatTypeDetectionResult);
        result.WriteByte(m_NatType);
        Send(result, packet.sender);
        Note("NAT type " + std::to_string(m_NatType) + " for " + packet.sender.ToString());
    }
}

// ---- Proxy ----

void ProxyDouble::OnPacket(const NetPacket& packet)
{
    const std::uint8_t kind = packet.data.front();
    const auto server = m_ServerOf.find(packet.sender);
    // Disconnection kinds count only with fromKit set, and other fromKit packets are dropped
    // below, so neither is mistaken for a relay message. The server is told before the link is
    // erased, because its address is stored there.
    if (packet.fromKit && (kind == kNetDisconnectionNotification || kind == kNetConnectionLost) &&
        server != m_ServerOf.end())
    {
        NetBitStream gone;
        gone.WriteByte(kRelayedMessage);
        WriteInvertedAddress(gone, packet.sender);
        gone.WriteByte(kNetDisconnectionNotification);
        Send(gone, server->second);
        Note("client " + packet.sender.ToString() + " left");
        m_ServerOf.erase(server);
        return;
    }
    if (packet.fromKit)
        return;
    if (kind == kProxyRelay)
        OnRelayRequest(packet);
    else if (kind == kInitRequestThroughProxy)
        OnClientRequest(packet);
    else if (kind == kToServerThroughProxy && server != m_ServerOf.end())
    {
        NetBitStream header;
        header.WriteByte(kRelayedMessage);
        WriteInvertedAddress(header, packet.sender);
        // Offset 1 drops the client's kind byte; the header puts the relay kind and the client's
        // address in its place.
        Forward(packet, 1, header, server->second);
    }
    else if (kind == kToRelayedClient && m_Servers.count(packet.sender) != 0 && packet.data.size() > 7)
    {
        // The kind byte and a six-byte address make seven bytes, and the size check ensures at
        // least one byte of payload after them.
        NetBitStream message(packet.data.data(), packet.data.size());
        NetAddress client;
        message.IgnoreBits(8);
        ReadInvertedAddress(message, client);
        const auto relayed = m_ServerOf.find(client);
        // A server can reach only clients linked to it. The empty header means the client receives
        // the bare payload, without any relay framing.
        if (relayed != m_ServerOf.end() && relayed->second == packet.sender)
            Forward(packet, 7, NetBitStream(), client);
        else
            Note("no client " + client.ToString());
    }
    else
        Note("dropped " + std::to_string(kind) + " from " + packet.sender.ToString());
}

void ProxyDouble::OnRelayRequest(const NetPacket& packet)
{
    NetBitStream answer;
    answer.WriteByte(kProxyRelay);
    answer.WriteInt32(kVersion);
    answer.WriteUInt16(m_RelayPort);
    Send(answer, packet.sender);
    // A relay port of 0 still gets its answer, but the server is not registered, so clients asking
    // for it keep waiting.
    if (m_RelayPort == 0)
        return;
    m_Servers.insert(packet.sender);
    Note("relaying to " + packet.sender.ToString());
    std::vector<NetPacket> waiting;
    // Swapped out first because OnClientRequest puts a request back into m_Waiting when its server
    // is still unknown, which would otherwise change the vector during the loop.
    waiting.swap(m_Waiting);
    for (const NetPacket& request : waiting)
        OnClientRequest(request);
}

void ProxyDouble::OnClientRequest(const NetPacket& packet)
{
    NetBitStream request(packet.data.data(), packet.data.size());
    std::int32_t version = 0, protocol = 0;
    NetAddress server;
    bool hasProof = false, useNat = false;
    std::uint32_t proofBytes = 0;
    std::vector<std::uint8_t> proof;
    request.IgnoreBits(8);
    bool read =
        request.ReadInt32(version) && ReadInvertedAddress(request, server) && request.ReadBit(hasProof);
    if (read && hasProof)
    {
        read = request.ReadUInt32(proofBytes) && proofBytes <= 255;
        proof.resize(proofBytes);
        read = read && request.ReadBytes(proof.data(), proof.size());
    }
    // useNat is read only to reach the protocol number behind it and is not passed on.
    if (!read || !request.ReadBit(useNat) || !request.ReadInt32(protocol))
    {
        Note("malformed request from " + packet.sender.ToString());
        return;
    }
    // The whole packet is kept and parsed again when a server registers; until then the client has
    // no link and its other messages are dropped.
    if (m_Servers.count(server) == 0)
    {
        m_Waiting.push_back(packet);
        return;
    }
    // From here on this client's messages go to that server; a later request naming another
    // registered server moves the link.
    m_ServerOf[packet.sender] = server;
    NetBitStream relayed;
    relayed.WriteByte(kRelayedMessage);
    WriteInvertedAddress(relayed, packet.sender);
    relayed.WriteByte(kServerInitRequest);
    relayed.WriteInt32(kVersion);
    relayed.WriteInt32(protocol);
    relayed.WriteBit(hasProof);
    if (hasProof)
    {
        relayed.WriteUInt32(proofBytes);
        relayed.WriteBytes(proof.data(), proof.size());
    }
    Send(relayed, server);
    Note("relayed " + packet.sender.ToString() + " to " + server.ToString());
}

// Copies the packet from offset at behind the header. The copy is needed because ToLocalTimestamp
// works on the bytes in place and the packet is const. It gets only the part after the header: a
// 20-byte packet forwarded from offset 1 behind a 7-byte header makes 26 bytes, with the payload
// starting at 7.
void ProxyDouble::Forward(const NetPacket& packet, std::size_t at, const NetBitStream& header,
                          const NetAddress& target)
{
    std::vector<std::uint8_t> message(header.GetData(), header.GetData() + header.GetByteCount());
    const std::size_t stampAt = message.size();
    message.insert(message.end(), packet.data.begin() + std::ptrdiff_t(at), packet.data.end());
    GetPeer().ToLocalTimestamp(message.data() + stampAt, message.size() - stampAt, packet.sender);
    GetPeer().Send(message.data(), message.size(), kNetReliableOrdered, 0, target, false);
}
