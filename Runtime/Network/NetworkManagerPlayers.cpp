// The players a peer knows: finding them by index or address, what the
// scripts learn of them, sending to one directly or through the proxy, and
// the groups each may send and receive.
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

bool NetworkManager::IsPlayerConnected(const PlayerRecord& player) const
{
    // A relayed player has no connection of its own here, so the proxy's connection stands for it.
    return m_Peer->IsConnected(player.relayed ? m_ProxyAddress : player.address);
}

bool NetworkManager::SendToPlayer(const NetBitStream& stream, int reliability, const PlayerRecord& player)
{
    // For a relayed player the address only names the client to the proxy; the kit itself cannot
    // send to it.
    if (!player.relayed)
        return m_Peer->Send(stream, reliability, 0, player.address, false);
    return SendToRelayedClient(stream, reliability, player.address);
}

// The pointer leads into m_Players and holds only until the list next changes; an unknown number
// gives null.
const PlayerRecord* NetworkManager::FindPlayer(int player) const
{
    const auto record =
        std::find_if(m_Players.begin(), m_Players.end(),
                     [player](const PlayerRecord& entry) { return entry.playerIndex == player; });
    return record != m_Players.end() ? &*record : nullptr;
}

const PlayerRecord* NetworkManager::FindPlayerByAddress(const NetAddress& address) const
{
    const auto record =
        std::find_if(m_Players.begin(), m_Players.end(),
                     [&address](const PlayerRecord& entry) { return entry.address == address; });
    return record != m_Players.end() ? &*record : nullptr;
}

// Gives -1 for an address that is no player's, which ClientDisconnected relies on to recognise a
// stranger.
int NetworkManager::FindPlayerIndex(const NetAddress& address) const
{
    const PlayerRecord* record = FindPlayerByAddress(address);
    return record != nullptr ? record->playerIndex : -1;
}

// An unknown player yields a default address instead of an error, and GetLastPing hands that on to
// the kit unchecked.
NetAddress NetworkManager::GetPlayerAddress(int player) const
{
    const PlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->address : NetAddress();
}

bool NetworkManager::IsRelayEndpoint(int player) const
{
    // The special number stands for this server as seen at the proxy, not for a record in the
    // list. If any condition fails, callers look the number up like any other player's.
    return player == kRelayEndpoint && m_PeerType == kServer && m_UseProxy;
}

int NetworkManager::GetPlayerPort(int player) const
{
    // The relay port is kept apart from the proxy's own port, which m_ProxyAddress holds.
    if (IsRelayEndpoint(player))
        return m_RelayPort;
    const PlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->address.port : 0;
}

std::string NetworkManager::GetPlayerIPAddress(int player) const
{
    if (IsRelayEndpoint(player))
        return m_ProxyAddress.ToString(false);
    const PlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->address.ToString(false) : std::string();
}

std::string NetworkManager::GetPlayerGUID(int player) const
{
    // The endpoint has no record to read a GUID from, so the kit is asked; players' records have
    // kept theirs as text since they were admitted.
    if (IsRelayEndpoint(player))
        return std::to_string(m_Peer->GetGUIDOf(m_ProxyAddress));
    const PlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->guid : std::string();
}

int NetworkManager::GetLastPing(int player) const
{
    return m_Peer->GetLastPing(GetPlayerAddress(player));
}

// On a server, position is a place in m_Players and not a player index, so it can mean someone
// else once an earlier player leaves. A client ignores it and reports on its server.
std::string NetworkManager::GetStatisticsText(int position) const
{
    if (m_PeerType == kClient)
        return m_Peer->GetStatistics(m_ServerAddress);
    // The negative test must precede the cast, which would turn -1 into a huge number.
    if (m_PeerType != kServer || position < 0 || std::size_t(position) >= m_Players.size())
        return std::string();
    const std::string statistics = m_Peer->GetStatistics(m_Players[std::size_t(position)].address);
    // Empty statistics stay empty, without a heading, so a caller can still test for them.
    return statistics.empty() ? statistics : FormatString("Player %d\n", position) + statistics;
}

// Works on the peer's own mask, apart from the players' masks. OnClientInit sets it back to all
// groups, so a client's choice made before joining does not last.
void NetworkManager::SetSendingGlobal(int group, bool enabled)
{
    m_SendingGroups = enabled ? m_SendingGroups | GroupBit(group) : m_SendingGroups & ~GroupBit(group);
}

void NetworkManager::SetSendingEnabled(int player, int group, bool enabled)
{
    // Searched here because FindPlayer returns a const record, and this one is to be changed.
    const auto record =
        std::find_if(m_Players.begin(), m_Players.end(),
                     [player](const PlayerRecord& entry) { return entry.playerIndex == player; });
    if (record == m_Players.end())
    {
        ErrorString("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    // Both formats take the group first and then the player, so one argument list serves either.
    NetworkInfo(nullptr,
                enabled ? "Enabling sending group %d for player %d"
                        : "Disabling sending group %d for player %d",
                group, player);
    record->sendGroups =
        enabled ? record->sendGroups | GroupBit(group) : record->sendGroups & ~GroupBit(group);
}

void NetworkManager::SetReceivingEnabled(int player, int group, bool enabled)
{
    const auto record =
        std::find_if(m_Players.begin(), m_Players.end(),
                     [player](const PlayerRecord& entry) { return entry.playerIndex == player; });
    if (record == m_Players.end())
    {
        ErrorString("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    // Only the one group's bit changes; the sending mask is separate and stays as it is.
    record->receiveGroups =
        enabled ? record->receiveGroups | GroupBit(group) : record->receiveGroups & ~GroupBit(group);
}

// Consults the player's own mask only, not m_SendingGroups. An address without a record is refused
// and noted in the log.
bool NetworkManager::MaySendGroup(const NetAddress& address, int group) const
{
    const PlayerRecord* record = FindPlayerByAddress(address);
    if (record == nullptr)
    {
        NetworkInfo(nullptr, "NetworkPlayer instance not found for address %s, probably not connected",
                    address.ToString().c_str());
        return false;
    }
    return (record->sendGroups & GroupBit(group)) != 0;
}

bool NetworkManager::MayReceiveGroup(const NetAddress& address, int group) const
{
    const PlayerRecord* record = FindPlayerByAddress(address);
    // An unknown address is refused here too, but without a log entry; the null test has to come
    // first.
    return record != nullptr && (record->receiveGroups & GroupBit(group)) != 0;
}
