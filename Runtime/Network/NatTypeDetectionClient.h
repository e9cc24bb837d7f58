#pragma once
// The kit's NAT type detection client. The detection server, asked over the
// connection, sends probe datagrams from other ports and addresses; the
// client tells it which arrived, and the server answers with the NAT type
// (108 and the type byte). Only the server asked may answer.

#include "Runtime/Network/NetPeer.h"

class NatTypeDetectionClient : public NetPeerPlugin
{
public:
    bool DetectNatType(const NetAddress& server);

    bool OnPacket(const NetPacket& packet) override;
    bool OnDatagram(const NetAddress& sender, const std::uint8_t* data, std::size_t bytes) override;
    void OnDetach() override;

private:
    NetAddress m_Server;
    bool m_Pending = false;
};

// The probe datagram a detection server sends: a magic and a 32-bit token.
std::vector<std::uint8_t> MakeNatTypeProbe(std::uint32_t token);
