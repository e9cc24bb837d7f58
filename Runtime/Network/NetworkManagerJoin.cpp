// Joining: a client's connection accepted and its initialisation request,
// the server checking the version and password and admitting the player,
// the client's initialisation from the server's answer, and the player's
// slot from its arrival to its leaving.
#include "Runtime/Network/NetworkManagerInternal.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Utilities/LogAssert.h"

NetworkManager::DispatchResult NetworkManager::OnNewIncomingConnection(const NetPacket& packet)
{
    // Comes before the server test, because a connectivity test can run on a peer that is not a
    // server. That the tester got through is itself the result.
    if (IsFromConnectionTester(packet.sender))
    {
        m_TestStatus = kPublicIPIsConnectable;
        m_ConnectionTester->CompleteTest();
        return DispatchResult::kEndUpdate;
    }
    if (m_PeerType != kServer)
    {
        m_Peer->CloseConnection(packet.sender, true);
        NetworkError(nullptr, "New incoming connection but not a server.");
        return DispatchResult::kEndUpdate;
    }
    NetworkInfo(nullptr, "New connection established (%s)", packet.sender.ToString().c_str());
    // The sender is not a player yet. It waits here until OpenInitRequest accepts its request or
    // OnConnectionClosed sees it leave.
    m_PendingJoins.push_back({packet.sender, m_Peer->Now()});
    return DispatchResult::kHandled;
}

// An accepted connection may lead to a service or to the game server, and the address decides
// which. The services come first, so that none of them is sent an initialisation request.
NetworkManager::DispatchResult NetworkManager::OnConnectionAccepted(const NetPacket& packet)
{
    if (IsFromMasterServer(packet))
    {
        GetMasterServerInterfacePtr()->HandlePacket(packet);
        return DispatchResult::kHandled;
    }
    if (packet.sender == m_FacilitatorAddress && (m_UseNat || m_PeerType == kServer))
    {
        NetworkInfo(nullptr, "Connected to facilitator at %s\n", packet.sender.ToString().c_str());
        // A server only needs to stay connected to the facilitator, and a client without a server
        // GUID has nobody to punch through to.
        if (m_PeerType == kServer || m_ServerGUID == kUnassignedGUID)
            return DispatchResult::kHandled;
        NetworkInfo(nullptr, "Doing NAT punch through to %s using %s\n", std::to_string(m_ServerGUID).c_str(),
                    m_FacilitatorAddress.ToString().c_str());
        m_NatClient.OpenNAT(m_ServerGUID, m_FacilitatorAddress);
        return DispatchResult::kHandled;
    }
    if (m_PeerType == kServer && packet.sender == m_ProxyAddress)
        return OnProxyAccepted();
    // A server connects out only to the services it uses.
    if (m_PeerType == kServer)
        return DispatchResult::kUnhandled;
    // On the proxy path m_ServerAddress is not set here; OnClientInit accepts the answer because
    // it comes from the proxy, and sets the address then.
    if (m_UseProxy)
        SendInitRequestThroughProxy(nullptr);
    else
    {
        m_MessageStream.Reset();
        m_MessageStream.WriteByte(kServerInitRequest);
        m_MessageStream.WriteInt32(kProtocolVersion);
        // Recorded before the request goes out, because OnClientInit takes an answer only from
        // this address or the proxy. The peer stays kDisconnected until that answer arrives.
        m_ServerAddress = packet.sender;
        if (!m_Peer->Send(m_MessageStream, kNetReliableOrdered, 0, m_ServerAddress, false))
            ErrorString("Failed to send client init to server.");
    }
    NetworkInfo(nullptr, "Connected to %s\n", packet.sender.ToString().c_str());
    return DispatchResult::kHandled;
}

// A direct client showed the password as it connected, and the kit holds it
// to the connection limit.
void NetworkManager::OnServerInitRequest(const NetPacket& packet)
{
    // Any peer can send this message to a client. The dispatcher counts it as handled either way,
    // so the error is raised here in the dispatcher's wording.
    if (m_PeerType != kServer)
    {
        NetworkError(nullptr, "Unhandled message %d from %s", int(kServerInitRequest),
                     packet.sender.ToString().c_str());
        return;
    }
    if (!OpenInitRequest(packet))
        return;
    ReadProtocolVersion();
    PlayerRecord newcomer;
    newcomer.address = packet.sender;
    newcomer.guid = std::to_string(packet.guid);
    AdmitPlayer(std::move(newcomer));
}

// On success m_MessageStream holds the request, positioned just past its identifier, so
// ReadProtocolVersion has to be the next to read from it.
bool NetworkManager::OpenInitRequest(const NetPacket& packet)
{
    // Admitting one address twice would use up a second player ID, slot and set of view ID
    // batches, and searches by address would still find only the first record.
    if (FindPlayerByAddress(packet.sender) != nullptr)
    {
        NetworkError(nullptr, "Ignored a second initialisation request from %s",
                     packet.sender.ToString().c_str());
        return false;
    }
    ForgetPendingJoin(packet.sender);
    m_Peer->MarkJoined(packet.sender);
    m_MessageStream.SetData(packet.data.data(), packet.data.size());
    m_MessageStream.IgnoreBits(8);
    return true;
}

// Takes the version off the stream, leaving whatever follows it in the request next to be read.
void NetworkManager::ReadProtocolVersion()
{
    std::int32_t version = 0;
    m_MessageStream.ReadInt32(version);
    NetworkLog(nullptr, "Network protocol version %d connected", version);
}

// The order matters: the client must know its player ID and view IDs before the buffered RPCs
// reach it, and the scripts hear of the player only when it is listed and initialised.
void NetworkManager::AdmitPlayer(PlayerRecord newcomer)
{
    // Numbers count upwards and are not taken back when a player leaves, so a late reference to a
    // departed player does not hit a newcomer.
    newcomer.playerIndex = ++m_LastAssignedPlayerID;
    newcomer.slotIndex = AllocateSlotIndex();
    // The list gets a copy. The calls below use the local record, which stays valid even if the
    // list changes during them.
    m_Players.push_back(newcomer);
    SendClientInit(newcomer);
    SendBufferedRPCs(newcomer);
    SendIntToAllGameObjects(kPlayerConnected, newcomer.playerIndex);
}

void NetworkManager::SendClientInit(const PlayerRecord& player)
{
    const int batchSize = m_ViewIDAllocator.GetBatchSize();
    // Rounds up to whole batches: a minimum of 250 with batches of 100 gives 249 / 100 + 1 = 3. A
    // minimum of zero is raised to 1 and still yields one batch.
    const int batchCount = (std::max(m_MinimumAllocatableViewIDs, 1) - 1) / batchSize + 1;
    // OnClientInit reads these fields in the same order and width, so both must change together.
    m_MessageStream.Reset();
    m_MessageStream.WriteByte(kClientInit);
    m_MessageStream.WriteInt32(kProtocolVersion);
    m_MessageStream.WriteInt32(m_PlayerID);
    m_MessageStream.WriteInt32(player.playerIndex);
    m_MessageStream.WriteInt32(batchSize);
    m_MessageStream.WriteInt32(batchCount);
    // Batches are allocated under the new player's number, by which ReleasePlayer later gives them
    // back.
    for (int i = 0; i < batchCount; ++i)
        m_MessageStream.WriteInt32(AllocateViewIDBatch(player.playerIndex));
    if (SendToPlayer(m_MessageStream, kNetReliableOrdered, player))
        NetworkInfo(nullptr, "Sent initalization to player %d", player.playerIndex);
    else
        ErrorString("Failed to send initialization message to new client");
}

// Takes two requests from a client: one with length zero earns a nonce and kChallenged, and the
// next must carry the proof made with it. Without a server password kShown is returned at once and
// nothing is read from the request.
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
        // Expired challenges go first, so that abandoned ones do not count towards the limit
        // tested next.
        std::erase_if(m_PasswordChallenges, [now](const auto& entry)
                      { return now - entry.second.issuedAt > kPasswordChallengeLifetimeMs; });
        // A client that already has a challenge may renew it even at the limit, since replacing an
        // entry does not grow the map.
        if (m_PasswordChallenges.size() >= kMaximumPasswordChallenges &&
            m_PasswordChallenges.count(client) == 0)
            return PasswordCheck::kRefused;
        PasswordChallenge& challenge = m_PasswordChallenges[client];
        // A new nonce overwrites the old one and restarts its lifetime, so only the latest
        // challenge can be answered.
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
    // Copied because the erase invalidates the iterator. Erasing before the proof is examined
    // means that a wrong proof uses up the nonce too, and each further try needs a new challenge.
    const PasswordChallenge issued = challenge->second;
    m_PasswordChallenges.erase(challenge);
    NetPasswordProof proof{};
    // The length must match before any bytes are read into the fixed-size proof. A challenge
    // exactly as old as the lifetime still passes, in agreement with the clean-up above, which
    // removes only older ones.
    return length == proof.size() && request.ReadBytes(proof.data(), proof.size()) &&
                   now - issued.issuedAt <= kPasswordChallengeLifetimeMs &&
                   ProofsMatch(proof, ProvePassword(password, issued.nonce, client))
               ? PasswordCheck::kShown
               : PasswordCheck::kRefused;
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
    // Each batch takes 32 bits, so 96 unread bits allow at most three. The negative count is ruled
    // out before the cast, which would turn it into a huge number. Player ID, allocator and list
    // are untouched until all of this passes.
    if (!headerRead || batchSize < 1 || batchCount < 0 ||
        std::size_t(batchCount) * 32 > m_MessageStream.GetUnreadBits() || player < 1)
    {
        NetworkError(nullptr, "Received a malformed client initialisation from %s",
                     packet.sender.ToString().c_str());
        return;
    }
    m_PlayerID = player;
    // Must precede the loop, which feeds batches into the allocator set up here, and needs the
    // m_PlayerID just assigned.
    m_ViewIDAllocator.Initialize(batchSize, m_MinimumAllocatableViewIDs, serverPlayer, m_PlayerID);
    for (int i = 0; i < batchCount; ++i)
    {
        std::int32_t batch = 0;
        m_MessageStream.ReadInt32(batch);
        // A negative batch number is skipped without giving up the rest of the message.
        if (batch >= 0)
            m_ViewIDAllocator.FeedAvailableBatchOnClient(batch);
    }
    PlayerRecord server;
    server.playerIndex = serverPlayer;
    server.address = packet.sender;
    m_Players.push_back(server);
    // From here on a further kClientInit fails the test at the top, so a client is initialised
    // once per connection.
    m_PeerType = kClient;
    m_SendingGroups = kAllGroups;
    // Behind the proxy the server's record holds the proxy's address as well; later lookups by
    // m_ServerAddress, such as the statistics, then ask about the connection that really exists.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    SendToAllGameObjects(kConnectedToServer);
    NetworkInfo(nullptr, "Set player ID to %d\n", m_PlayerID);
}

// An address with no entry changes nothing, so callers need not check first.
void NetworkManager::ForgetPendingJoin(const NetAddress& address)
{
    std::erase_if(m_PendingJoins, [&](const PendingJoin& pending) { return pending.address == address; });
}

void NetworkManager::ClientDisconnected(const NetAddress& address)
{
    // Kept as a number because the record is gone by the time ReleasePlayer needs it.
    const int player = FindPlayerIndex(address);
    if (player == -1)
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // Marked before the scripts are told, so that code running during the event can see the player
    // is on its way out.
    for (PlayerRecord& record : m_Players)
    {
        if (record.address == address)
            record.disconnecting = true;
    }
    SendIntToAllGameObjects(kPlayerDisconnected, player);
    // Searched afresh, since handlers of the event may have changed the list and made earlier
    // iterators invalid; if the record is already gone, nothing is left to do.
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

// After the scripts heard of it: whatever they kept of the player is gone
// now, so that coming back again and again cannot grow the server.
void NetworkManager::ReleasePlayer(int player)
{
    DestroyObjectsLeftBy(player);
    RemoveRPCs(player, NetworkViewID(), kAllGroups);
    m_ViewIDAllocator.ReleaseBatchesOf(player, m_Peer->Now());
    m_PlayerUse.erase(player);
}

// An existing entry is returned as it is, so asking again does not refill the buckets. The
// reference points into m_PlayerUse and must not be used after ReleasePlayer erases the entry.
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

// Takes the lowest free slot: in use {true, false, true} gives 1, while three slots all in use
// give 3 and the list grows to four.
int NetworkManager::AllocateSlotIndex()
{
    const auto free = std::find(m_SlotsInUse.begin(), m_SlotsInUse.end(), false);
    // Computed before push_back, which may move the storage and invalidate the iterator.
    const int slot = int(free - m_SlotsInUse.begin());
    if (free == m_SlotsInUse.end())
        m_SlotsInUse.push_back(true);
    else
        *free = true;
    // A reused slot may still carry what a view kept for its former holder, so each view resets it
    // before the newcomer takes it.
    for (IntrusiveListNode& node : m_AllViews)
        static_cast<ListNode<NetworkView>&>(node).GetData()->ResetSlot(slot);
    return slot;
}
