/*
 * Takes part in NAT type detection as the side being probed. DetectNatType asks the server and
 * sets m_Pending; while that is set, OnDatagram reports the probes that arrive back to the server
 * over the connection. The first valid result clears m_Pending in OnPacket and passes on to the
 * game.
 */
#include "Runtime/Network/NatTypeDetectionClient.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
constexpr char kProbeMagic[] = "\xFF\xFFMIVRA-PROBE";
constexpr std::size_t kProbeMagicSize = sizeof(kProbeMagic) - 1;
// The magic without its terminating zero, then the 4-byte token.
constexpr std::size_t kProbeSize = kProbeMagicSize + 4;
} // namespace

std::vector<std::uint8_t> MakeNatTypeProbe(std::uint32_t token)
{
    NetBitStream probe;
    probe.WriteBytes(reinterpret_cast<const std::uint8_t*>(kProbeMagic), kProbeMagicSize);
    probe.WriteUInt32(token);
    return std::vector<std::uint8_t>(probe.GetData(), probe.GetData() + probe.GetByteCount());
}

bool NatTypeDetectionClient::DetectNatType(const NetAddress& server)
{
    if (GetPeer() == nullptr)
        return false;
    const std::uint8_t request = kNetNatTypeDetectionRequest;
    if (!GetPeer()->Send(&request, 1, kNetReliableOrdered, 0, server, false))
        return false;
    // Changed only once the send was accepted, so a failed call leaves an earlier detection
    // waiting on its own server.
    m_Server = server;
    m_Pending = true;
    return true;
}

bool NatTypeDetectionClient::OnPacket(const NetPacket& packet)
{
    if (packet.data.front() != kNetNatTypeDetectionResult)
        return false;
    // The size must cover the identifier and the type byte, so whoever receives the passed-on
    // packet can read both.
    if (!m_Pending || packet.sender != m_Server || packet.data.size() < 2)
    {
        ErrorString(
            FormatString("Ignored a NAT type detection result from %s", packet.sender.ToString().c_str()));
        return true;
    }
    m_Pending = false;
    return false;
}

bool NatTypeDetectionClient::OnDatagram(const NetAddress&, const std::uint8_t* data, std::size_t bytes)
{
    if (bytes != kProbeSize || std::memcmp(data, kProbeMagic, kProbeMagicSize) != 0)
        return false;
    // A probe outside a detection is swallowed, but no report goes out.
    if (!m_Pending)
        return true;
    NetBitStream heard;
    heard.WriteByte(kNetNatTypeProbeHeard);
    // The token's bytes are echoed as they came, without being read as a number.
    heard.WriteBytes(data + kProbeMagicSize, 4);
    GetPeer()->Send(heard, kNetReliableOrdered, 0, m_Server, false);
    return true;
}

void NatTypeDetectionClient::OnDetach()
{
    m_Pending = false;
    NetPeerPlugin::OnDetach();
}
