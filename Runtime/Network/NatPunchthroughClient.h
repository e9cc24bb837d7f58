#pragma once
// The kit's NAT punch-through client. Asked to open a way to a peer known
// only by its GUID, it asks the facilitator both peers are connected to,
// which tells each side the other's address as it sees it; both then send
// punch datagrams until one arrives from the other. Only the facilitator set
// here may start a punch, and only a punch for a GUID it named, from the
// address it named, completes one.

#include "Runtime/Network/NetPeer.h"

#include <cstdint>
#include <vector>

class NatPunchthroughClient : public NetPeerPlugin
{
public:
    // Sends the request; the outcome arrives as 69, 71 or 74.
    bool OpenNAT(std::uint64_t targetGUID, const NetAddress& facilitator);
    void SetFacilitator(const NetAddress& facilitator) { m_Facilitator = facilitator; }

    bool OnPacket(const NetPacket& packet) override;
    bool OnDatagram(const NetAddress& sender, const std::uint8_t* data, std::size_t bytes) override;
    void Update() override;
    void OnDetach() override;

    static constexpr std::uint64_t kPunchIntervalMs = 100;
    static constexpr std::uint64_t kPunchTimeoutMs = 5000;
    // A facilitator must not make this peer spray datagrams at many hosts.
    static constexpr std::size_t kMaximumPunches = 8;

private:
    struct Punch
    {
        std::uint64_t guid = 0;
        NetAddress address;
        bool initiator = false;
        std::uint64_t started = 0;
        std::uint64_t lastSent = 0;
    };

    void OnConnectAt(const NetPacket& packet);
    void SendPunch(const NetAddress& target);
    void Report(const char* what, const NetPacket& packet) const;

    NetAddress m_Facilitator;
    std::vector<std::uint64_t> m_Requested;
    std::vector<Punch> m_Punches;
};
