/*
 * Opens a direct path between two peers behind NATs by having both send datagrams at each other.
 * OpenNAT sends the request and remembers the target's GUID; the facilitator's reply arrives
 * through OnPacket, and OnConnectAt turns it into an entry in m_Punches. Update resends for the
 * entries and drops those that run out of time, while OnDatagram completes an entry when the
 * matching punch comes in. Outcomes reach the game as packets delivered through the peer, so the
 * packet handlers return true to swallow a message and false to let it pass on.
 */
#include "Runtime/Network/NatPunchthroughClient.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace
{
constexpr char kPunchMagic[] = "\xFF\xFFMIVRA-PUNCH";
// The size leaves out the literal's terminating zero, which is not sent.
constexpr std::size_t kPunchMagicSize = sizeof(kPunchMagic) - 1;
constexpr std::size_t kPunchSize = kPunchMagicSize + 8;
} // namespace

// Returns false when no peer is attached or the send is refused; true means only that the request
// went out. The facilitator is stored before the send, so it is replaced even when the send fails.
bool NatPunchthroughClient::OpenNAT(std::uint64_t targetGUID, const NetAddress& facilitator)
{
    NetPeer* peer = GetPeer();
    if (peer == nullptr)
        return false;
    m_Facilitator = facilitator;
    NetBitStream request;
    request.WriteByte(kNetNatPunchthroughRequest);
    request.WriteUInt64(targetGUID);
    if (!peer->Send(request, kNetReliableOrdered, 0, facilitator, false))
        return false;
    // A repeated request keeps a single entry, so one answer from the facilitator uses it up.
    if (std::find(m_Requested.begin(), m_Requested.end(), targetGUID) == m_Requested.end())
        m_Requested.push_back(targetGUID);
    return true;
}

// The packet must hold at least its identifier byte, as front() is called without a check.
bool NatPunchthroughClient::OnPacket(const NetPacket& packet)
{
    const std::uint8_t identifier = packet.data.front();
    if (identifier == kNetNatConnectAt)
    {
        if (packet.sender == m_Facilitator)
            OnConnectAt(packet);
        else
            Report("a NAT connection request", packet);
        return true;
    }
    if (identifier == kNetNatTargetNotConnected)
    {
        // The facilitator's answer passes on only for a target this peer asked for.
        NetBitStream message(packet.data.data(), packet.data.size());
        std::uint64_t guid = 0;
        // A short message leaves guid at 0; the lookup below still runs, and the !read test
        // rejects the packet.
        const bool read = message.IgnoreBits(8) && message.ReadUInt64(guid);
        const auto requested = std::find(m_Requested.begin(), m_Requested.end(), guid);
        if (packet.sender != m_Facilitator || !read || requested == m_Requested.end())
        {
            Report("a NAT target answer", packet);
            return true;
        }
        // Erasing the GUID makes a second answer for the same request count as unasked for.
        m_Requested.erase(requested);
        return false;
    }
    return false;
}

void NatPunchthroughClient::OnConnectAt(const NetPacket& packet)
{
    NetBitStream message(packet.data.data(), packet.data.size());
    std::uint64_t guid = 0;
    std::uint32_t hostOrderAddress = 0;
    std::uint16_t port = 0;
    std::uint8_t initiator = 0;
    // After the identifier come 8 bytes of GUID, 4 of address, 2 of port and 1 of initiator flag.
    // Nothing is stored until all of them have been read.
    if (!message.IgnoreBits(8) || !message.ReadUInt64(guid) || !message.ReadUInt32(hostOrderAddress) ||
        !message.ReadUInt16(port) || !message.ReadByte(initiator))
    {
        Report("a malformed NAT connection request", packet);
        return;
    }
    const auto requested = std::find(m_Requested.begin(), m_Requested.end(), guid);
    // The initiator must have asked for this GUID. The other side made no request, so with a flag
    // of 0 the message is accepted without one.
    if (initiator != 0 && requested == m_Requested.end())
    {
        Report("a NAT connection request for a target nobody asked for", packet);
        return;
    }
    // Tested before the request is erased, so a refused message leaves the GUID in m_Requested.
    if (m_Punches.size() >= kMaximumPunches)
    {
        Report("one NAT connection request too many", packet);
        return;
    }
    if (requested != m_Requested.end())
        m_Requested.erase(requested);
    Punch punch;
    punch.guid = guid;
    // The stream yields the address as a host-order number, while binaryAddress holds network
    // order.
    punch.address.binaryAddress = htonl(hostOrderAddress);
    punch.address.port = port;
    punch.initiator = initiator != 0;
    punch.started = NetClock();
    m_Punches.push_back(punch);
    SendPunch(punch.address);
    // Counting the punch just sent makes Update wait a full interval before the next one. The
    // stored copy is changed, since push_back copied the local one.
    m_Punches.back().lastSent = punch.started;
}

bool NatPunchthroughClient::OnDatagram(const NetAddress& sender, const std::uint8_t* data, std::size_t bytes)
{
    // The exact length is compared first, which keeps memcmp and the 8-byte GUID read inside the
    // datagram. False leaves a datagram of another kind to others.
    if (bytes != kPunchSize || std::memcmp(data, kPunchMagic, kPunchMagicSize) != 0)
        return false;
    NetBitStream message(data + kPunchMagicSize, 8);
    std::uint64_t guid = 0;
    message.ReadUInt64(guid);
    // Only from where the facilitator said the peer is: another sender would
    // get the connection, and the password with it.
    const auto punch =
        std::find_if(m_Punches.begin(), m_Punches.end(),
                     [&](const Punch& entry) { return entry.guid == guid && entry.address == sender; });
    // A well-formed punch that matches no entry is swallowed without a reply, for instance a late
    // one after the entry was completed.
    if (punch == m_Punches.end())
        return true;
    // The other side may still be waiting for a punch of ours.
    SendPunch(sender);
    NetBitStream notice;
    notice.WriteByte(kNetNatPunchthroughSucceeded);
    notice.WriteByte(punch->initiator ? 1 : 0);
    // Copied out because erase invalidates the iterator, and the GUID is still needed for the
    // delivery.
    const std::uint64_t punchedGUID = punch->guid;
    m_Punches.erase(punch);
    GetPeer()->DeliverFromPlugin(
        sender, punchedGUID,
        std::vector<std::uint8_t>(notice.GetData(), notice.GetData() + notice.GetByteCount()));
    return true;
}

void NatPunchthroughClient::Update()
{
    const std::uint64_t now = NetClock();
    for (auto punch = m_Punches.begin(); punch != m_Punches.end();)
    {
        // A punch started at 1000 is still kept at 6000, where the difference is exactly 5000, and
        // dropped at 6001.
        if (now - punch->started > kPunchTimeoutMs)
        {
            // Only the side that asked is told of the timeout; on the other side the entry just
            // disappears.
            if (punch->initiator)
            {
                NetBitStream notice;
                notice.WriteByte(kNetNatTargetConnectionLost);
                notice.WriteUInt64(punch->guid);
                GetPeer()->DeliverFromPlugin(
                    m_Facilitator, punch->guid,
                    std::vector<std::uint8_t>(notice.GetData(), notice.GetData() + notice.GetByteCount()));
            }
            // erase returns the next entry, so the loop continues without the increment below.
            punch = m_Punches.erase(punch);
            continue;
        }
        if (now - punch->lastSent >= kPunchIntervalMs)
        {
            SendPunch(punch->address);
            punch->lastSent = now;
        }
        ++punch;
    }
}

void NatPunchthroughClient::OnDetach()
{
    // Requests and punches belong to the connection being left; the facilitator's address is kept.
    m_Requested.clear();
    m_Punches.clear();
    NetPeerPlugin::OnDetach();
}

// Carries this peer's own GUID, which the receiver looks up among the GUIDs its facilitator named.
// A peer must be attached.
void NatPunchthroughClient::SendPunch(const NetAddress& target)
{
    NetBitStream datagram;
    datagram.WriteBytes(reinterpret_cast<const std::uint8_t*>(kPunchMagic), kPunchMagicSize);
    datagram.WriteUInt64(GetPeer()->GetOwnGUID());
    GetPeer()->SendDatagram(target, datagram.GetData(), datagram.GetByteCount());
}

void NatPunchthroughClient::Report(const char* what, const NetPacket& packet) const
{
    ErrorString(FormatString("Ignored %s from %s", what, packet.sender.ToString().c_str()));
}
