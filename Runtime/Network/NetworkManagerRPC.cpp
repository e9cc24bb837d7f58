// The routing of remote procedure calls: a client talks to the server only;
// the server broadcasts, relays, and keeps the buffered calls for players
// that join later.
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

// Sends remote procedure calls by the peer's role and keeps the buffered ones; registered names
// share one callback. PerformRPC sends a client's call to the server, while on the server it
// broadcasts and may buffer. Calls from players are passed on by RelayRPC and RelayRPCToPlayer,
// and MayRelayRPC holds the limits for them. The sending methods rebuild the shared m_RPCMessage,
// so it holds only the latest message. Entries enter m_RPCBuffer through AddBufferedRPC and leave
// through EraseBufferedRPC, which keep the per-player and total counters in step with it.
void NetworkManager::RegisterRPC(const std::string& name)
{
    m_Peer->RegisterRPC(name, &NetworkView::RPCCallback);
}

// Builds the message anew in m_RPCMessage and leaves the route to SendToPlayer. The frame must not
// be m_RPCMessage itself, because Reset comes before the frame is read.
bool NetworkManager::CallRPCToPlayer(const std::string& name, const NetBitStream& frame,
                                     const PlayerRecord& player, const std::uint64_t* timestamp)
{
    m_RPCMessage.Reset();
    m_Peer->WriteRPCMessage(m_RPCMessage, name, frame, timestamp);
    return SendToPlayer(m_RPCMessage, kNetReliableOrdered, player);
}

// The proxy knows which server its client is relayed to.
bool NetworkManager::CallRPCToServer(const std::string& name, const NetBitStream& frame,
                                     const std::uint64_t* timestamp)
{
    m_RPCMessage.Reset();
    // The extra byte must stand before the RPC message, which then follows just as a direct client
    // would send it.
    if (m_UseProxy)
        m_RPCMessage.WriteByte(kToServerThroughProxy);
    m_Peer->WriteRPCMessage(m_RPCMessage, name, frame, timestamp);
    return m_Peer->Send(m_RPCMessage, kNetReliableOrdered, 0, m_ServerAddress, false);
}

// On a client, mode, viewID and group are not written here: the server gets the name, the frame
// and the timestamp, so anything it needs for routing must already be in the frame. A peer that is
// neither client nor server sends nothing and logs nothing.
void NetworkManager::PerformRPC(const std::string& name, int mode, const NetBitStream& frame,
                                const NetworkViewID& viewID, std::uint32_t group)
{
    const std::uint64_t timestamp = GetTimestamp();
    if (m_PeerType == kClient)
    {
        // Whatever its groups, as a direct client's call reaches the server.
        if (m_UseProxy)
            NetworkLog(nullptr, "Performing proxied RPC '%s' to server %s using proxy %s", name.c_str(),
                       m_ServerAddress.ToString().c_str(), m_ProxyAddress.ToString().c_str());
        if (!CallRPCToServer(name, frame, &timestamp))
            NetworkError(nullptr,
                         m_UseProxy ? "Couldn't send proxied RPC function '%s' to proxy server\n"
                                    : "Couldn't send RPC function '%s' to server\n",
                         name.c_str());
    }
    else if (m_PeerType == kServer)
    {
        // The call starts on the server, so there is no sender to leave out and a default address
        // is passed as the excluded one. BroadcastRPC still skips players by group and those
        // disconnecting.
        BroadcastRPC(name, frame, NetAddress(), &timestamp, group);
        NetworkInfo(nullptr, "Sent RPC call '%s' to all connected clients\n", name.c_str());
        // Buffering is a flag apart from the choice of receivers, so a call is both sent now and
        // kept. The server's own calls are kept under m_PlayerID.
        if ((mode & kRPCBuffered) != 0)
            AddBufferedRPC(name, m_PlayerID, viewID, group, frame);
    }
}

void NetworkManager::PerformRPCToPlayer(const std::string& name, const PlayerRecord& player,
                                        const NetBitStream& frame, std::uint32_t group)
{
    const std::uint64_t timestamp = GetTimestamp();
    // The record is looked up afresh by address, so the groups and the relayed flag used below are
    // the current ones and not those of the caller's copy.
    const PlayerRecord* record = FindPlayerByAddress(player.address);
    if (record == nullptr)
    {
        NetworkInfo(nullptr, "NetworkPlayer instance not found for address %s, probably not connected",
                    player.address.ToString().c_str());
        return;
    }
    // A player whose send groups leave this group out is skipped silently; this is not an error.
    if ((record->sendGroups & GroupBit(int(group))) == 0)
        return;
    if (m_PeerType == kClient && m_UseProxy)
        NetworkLog(nullptr, "Client sending specific target RPC '%s' to %s", name.c_str(),
                   record->address.ToString().c_str());
    else if (m_PeerType == kServer && record->relayed)
        NetworkLog(nullptr, "Server sending specific target RPC '%s' to %s", name.c_str(),
                   record->address.ToString().c_str());
    // A client has a connection to the server only, so its call goes there whoever the target is.
    const bool sent = m_PeerType == kClient ? CallRPCToServer(name, frame, &timestamp)
                                            : CallRPCToPlayer(name, frame, *record, &timestamp);
    if (!sent)
        NetworkError(nullptr, "Couldn't send RPC function '%s'\n", name.c_str());
}

void NetworkManager::BroadcastRPC(const std::string& name, const NetBitStream& frame,
                                  const NetAddress& excluded, const std::uint64_t* timestamp,
                                  std::uint32_t group)
{
    // One message for every player.
    m_RPCMessage.Reset();
    m_Peer->WriteRPCMessage(m_RPCMessage, name, frame, timestamp);
    for (const PlayerRecord& player : m_Players)
    {
        // The excluded address is the original sender's when a call is relayed, so a player does
        // not get its own call back.
        if (player.address == excluded)
            continue;
        if ((player.sendGroups & GroupBit(int(group))) == 0 || player.disconnecting)
            continue;
        // The same m_RPCMessage goes to each player in turn, so sending must not alter it;
        // SendToRelayedClient wraps it in another stream for that reason. One failed send is
        // logged and the loop goes on.
        if (!SendToPlayer(m_RPCMessage, kNetReliableOrdered, player))
            NetworkError(nullptr,
                         player.relayed ? "Couldn't send RPC function '%s' through proxy\n"
                                        : "Couldn't send RPC function '%s'\n",
                         name.c_str());
    }
}

// Passes a client's call on with the timestamp it came with. The low two bits of mode choose the
// receivers and kRPCBuffered is tested apart from them, so a call that is not broadcast can still
// be buffered.
void NetworkManager::RelayRPC(const std::string& name, int mode, const NetworkViewID& viewID,
                              std::uint32_t group, std::uint64_t timestamp, const NetAddress& sender,
                              const NetBitStream& frame)
{
    NetworkLog(nullptr, "Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode & 3,
               sender.ToString().c_str());
    if (m_PeerType != kServer)
        return;
    if ((mode & 3) == kRPCOthers || (mode & 3) == kRPCAll)
        BroadcastRPC(name, frame, sender, &timestamp, group);
    // Kept under the sender's index and not the server's, so it counts against that player and
    // that player can remove it.
    if ((mode & kRPCBuffered) != 0)
        AddBufferedRPC(name, FindPlayerIndex(sender), viewID, group, frame);
}

void NetworkManager::RelayRPCToPlayer(const std::string& name, const NetBitStream& frame, int target)
{
    const PlayerRecord* record = FindPlayer(target);
    if (record == nullptr)
    {
        NetworkError(nullptr, "Couldn't relay RPC call '%s' because the player %d is not connected",
                     name.c_str(), target);
        return;
    }
    // A targeted relay is stamped with the time on this server, unlike RelayRPC, which keeps the
    // timestamp it is given.
    const std::uint64_t timestamp = GetTimestamp();
    if (record->relayed)
        NetworkLog(nullptr, "Server sending proxied relay specific target RPC '%s' to %s", name.c_str(),
                   record->address.ToString().c_str());
    if (!CallRPCToPlayer(name, frame, *record, &timestamp))
        NetworkError(nullptr, "Couldn't relay RPC call '%s'", name.c_str());
}

namespace
{
// The one measure of an entry's size: a name of 8 characters with a 40-byte frame counts 48. The
// limit check, the adding and the erasing must all use it, or the counters drift from what the
// buffer holds.
std::size_t BufferedBytes(const std::string& name, std::size_t frameBytes)
{
    return name.size() + frameBytes;
}
} // namespace

// Decides whether a player's call may be forwarded, testing size, then buffer room, then rate. It
// reserves no buffer room: the buffer counters rise only in AddBufferedRPC.
bool NetworkManager::MayRelayRPC(const std::string& name, int player, int mode, std::size_t bytes)
{
    if (bytes > kMaximumRelayedRPCBytes)
    {
        NetworkError(nullptr,
                     "RPC '%s' from player %d was refused because its %zu bytes are more than the %zu a "
                     "forwarded call may carry",
                     name.c_str(), player, bytes, kMaximumRelayedRPCBytes);
        return false;
    }
    PlayerUse& use = UseOf(player);
    const std::size_t buffered = BufferedBytes(name, bytes);
    // The new call is not counted yet, hence >= for the number and > for the sums. Were the limits
    // 10 calls and 100 bytes, a player holding 9 calls and 60 bytes could add 40 bytes but not 41,
    // and one holding 10 calls could add none.
    if ((mode & kRPCBuffered) != 0 && (use.bufferedRPCs >= kMaximumBufferedRPCsPerPlayer ||
                                       use.bufferedRPCBytes + buffered > kMaximumBufferedRPCBytesPerPlayer ||
                                       m_BufferedRPCBytes + buffered > kMaximumBufferedRPCBytes))
    {
        NetworkError(
            nullptr,
            "RPC '%s' from player %d was refused because the buffer holds %zu calls and %zu bytes of the "
            "player's, %zu bytes in all",
            name.c_str(), player, use.bufferedRPCs, use.bufferedRPCBytes, m_BufferedRPCBytes);
        return false;
    }
    // Asked last, so a call refused by the tests above is never charged against the player's rate.
    if (!use.relayedBytes.Take(double(bytes), m_Peer->Now()))
    {
        NetworkError(nullptr,
                     "RPC '%s' from player %d was refused because the player sends more than %zu bytes "
                     "a second to be forwarded",
                     name.c_str(), player, kMaximumRelayedBytesPerSecond);
        return false;
    }
    return true;
}

void NetworkManager::AddBufferedRPC(const std::string& name, int player, const NetworkViewID& viewID,
                                    std::uint32_t group, const NetBitStream& frame)
{
    BufferedRPC entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.player = player;
    entry.group = group;
    // The bytes are copied because the entry outlives the caller's stream.
    entry.frame.assign(frame.GetData(), frame.GetData() + frame.GetByteCount());
    entry.frameBits = frame.GetWriteOffset();
    PlayerUse& use = UseOf(player);
    // Measured before the entry is moved into the list, since the move may leave its name and
    // frame empty.
    const std::size_t bytes = BufferedBytes(name, entry.frame.size());
    ++use.bufferedRPCs;
    use.bufferedRPCBytes += bytes;
    m_BufferedRPCBytes += bytes;
    m_RPCBuffer.push_back(std::move(entry));
    NetworkInfo(nullptr, "Added RPC '%s' to buffer.", name.c_str());
}

// Takes the entry's bytes off the counters before erasing it, as the iterator is invalid
// afterwards, and returns the next entry so that a loop can go on.
std::list<BufferedRPC>::iterator NetworkManager::EraseBufferedRPC(std::list<BufferedRPC>::iterator entry)
{
    const std::size_t bytes = BufferedBytes(entry->name, entry->frame.size());
    m_BufferedRPCBytes -= bytes;
    // The player's counters may be gone already; then only the total is lowered.
    if (const auto use = m_PlayerUse.find(entry->player); use != m_PlayerUse.end())
    {
        --use->second.bufferedRPCs;
        use->second.bufferedRPCBytes -= bytes;
    }
    return m_RPCBuffer.erase(entry);
}

// Replays the buffer in the order the calls were added, so a later call can build on an earlier
// one. Entries hold no timestamp, so all of them carry the time of this replay. A failed send does
// not stop the rest.
void NetworkManager::SendBufferedRPCs(const PlayerRecord& player)
{
    const std::uint64_t timestamp = GetTimestamp();
    for (const BufferedRPC& entry : m_RPCBuffer)
    {
        NetBitStream frame(entry.frame.data(), entry.frame.size());
        if (!CallRPCToPlayer(entry.name, frame, player, &timestamp))
            ErrorString(player.relayed ? "Couldn't send buffered RPCs to proxied client"
                                       : "Couldn't send buffered RPCs to client");
    }
}

void NetworkManager::RemoveRPCs(int player, const NetworkViewID& viewID, std::uint32_t groupMask)
{
    // A client holds no say over the buffer and only asks the server. Player, view and mask are
    // written in the order OnRemoveRPCsMessage reads them.
    if (m_PeerType == kClient)
    {
        m_MessageStream.Reset();
        if (m_UseProxy)
            m_MessageStream.WriteByte(kToServerThroughProxy);
        m_MessageStream.WriteByte(kRemoveRPCs);
        m_MessageStream.WriteInt32(player);
        viewID.Write(m_MessageStream);
        m_MessageStream.WriteUInt32(groupMask);
        if (m_Peer->Send(m_MessageStream, kNetReliableOrdered, 0, m_ServerAddress, false))
            NetworkInfo(nullptr, "Sent remove RPCs player command to server");
        else
            NetworkError(nullptr, "Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto entry = m_RPCBuffer.begin(); entry != m_RPCBuffer.end();)
    {
        // All three tests must hold. A null view and player -1 each match everything, but the mask
        // has no such value: a mask of 0 removes nothing.
        const bool matches = (groupMask & GroupBit(int(entry->group))) != 0 &&
                             (viewID.IsNull() || entry->viewID == viewID) &&
                             (player == -1 || entry->player == player);
        if (!matches)
        {
            ++entry;
            continue;
        }
        NetworkInfo(nullptr, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.",
                    entry->name.c_str(), entry->viewID.ToString().c_str(), entry->player, int(entry->group));
        // Erasing yields the next entry, so only the branch that keeps an entry steps forward.
        entry = EraseBufferedRPC(entry);
        ++removed;
    }
    NetworkInfo(nullptr, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::OnRemoveRPCsMessage(const NetPacket& packet)
{
    m_MessageStream.SetData(packet.data.data(), packet.data.size());
    m_MessageStream.IgnoreBits(8);
    std::int32_t player = 0;
    NetworkViewID viewID;
    std::uint32_t groupMask = 0;
    if (m_PeerType != kServer || !m_MessageStream.ReadInt32(player) || !viewID.Read(m_MessageStream) ||
        !m_MessageStream.ReadUInt32(groupMask))
    {
        NetworkError(nullptr, "Unhandled message %d from %s", int(kRemoveRPCs),
                     packet.sender.ToString().c_str());
        return;
    }
    // A client may remove only the calls it buffered itself.
    const int sender = FindPlayerIndex(packet.sender);
    // An unknown sender must stop here, because RemoveRPCs would take its -1 to mean every player.
    if (sender == -1 || (player != -1 && player != sender))
        return;
    // The sender's index is passed, not the one asked for. Player 3 asking for -1 removes only its
    // own calls, and asking for 5 was dropped above.
    RemoveRPCs(sender, viewID, groupMask);
}
