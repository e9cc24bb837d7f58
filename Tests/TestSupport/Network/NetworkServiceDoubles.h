#pragma once
// Loopback stand-ins for the outside services the player talks to: a master
// server, a NAT facilitator, a connection-tester service and a proxy, each on a kit
// peer of its own, speaking what the player sends and expects. Each is
// pumped by its owner's thread through Update.

#include "Runtime/Network/LightweightDatabase.h"
#include "Runtime/Network/NetPeer.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class ServiceDouble
{
public:
    virtual ~ServiceDouble() = default;
    // On a free port when port is 0.
    bool Start(std::uint16_t port = 0, int connections = 16);
    std::uint16_t GetPort() const { return m_Peer.GetOwnAddress().port; }
    NetAddress GetAddress() const;
    // Handles every packet that has arrived.
    void Update();
    NetPeer& GetPeer() { return m_Peer; }
    bool Send(const NetBitStream& message, const NetAddress& target);
    // What the double did, a line each, for the tests to read.
    const std::vector<std::string>& GetEvents() const { return m_Events; }

protected:
    virtual void OnPacket(const NetPacket& packet) = 0;
    void Note(const std::string& event) { m_Events.push_back(event); }

private:
    NetPeer m_Peer;
    std::vector<std::string> m_Events;
};

// One table per game type; a row belongs to the connection that added it,
// and only that connection may update or remove it.
class MasterServerDouble : public ServiceDouble
{
public:
    struct Row
    {
        std::uint32_t id = 0;
        NetAddress owner;
        std::uint64_t guid = 0;
        std::vector<DatabaseCellUpdate> cells;
    };
    const std::map<std::string, std::vector<Row>>& GetTables() const { return m_Tables; }
    // The reply columns: four of the server's own, the registered ones, the GUID.
    static DatabaseTable MakeReply(const std::vector<Row>& rows);

protected:
    void OnPacket(const NetPacket& packet) override;

private:
    void OnUpdateRow(const NetPacket& packet, const DatabaseRequest& request);
    void OnRemoveRow(const NetPacket& packet, const DatabaseRequest& request);
    void OnQuery(const NetPacket& packet, const DatabaseRequest& request);

    std::map<std::string, std::vector<Row>> m_Tables;
    std::uint32_t m_NextRowID = 1;
};

// Tells two peers that asked for each other where the other one is.
class FacilitatorDouble : public ServiceDouble
{
protected:
    void OnPacket(const NetPacket& packet) override;

private:
    std::map<std::uint64_t, NetAddress> m_Connected;
};

// Connects back to a game server's port when asked (253), answers 254 when
// that fails, and answers NAT type detection with a probe and a set type.
class ConnectionTesterDouble : public ServiceDouble
{
public:
    void SetNatType(std::uint8_t type) { m_NatType = type; }
    // A service that never answers, for time-outs.
    void SetSilent(bool silent) { m_Silent = silent; }

protected:
    void OnPacket(const NetPacket& packet) override;

private:
    std::uint8_t m_NatType = 1;
    bool m_Silent = false;
    std::map<NetAddress, NetAddress> m_ConnectBackFor;
    std::uint32_t m_NextToken = 1;
    std::map<std::uint32_t, NetAddress> m_Probes;
};

// Relays clients to the servers that asked it to (136): a client's request
// (132) reaches the server it names as a relayed request (135, 131); what a
// client sends behind 133 reaches its server behind 135 and its address;
// what a server sends behind 134 and an address reaches that client. Time
// stamps are turned into the next peer's clock on the way.
class ProxyDouble : public ServiceDouble
{
public:
    static constexpr std::int32_t kVersion = 3;
    // The port reported to servers; 0 reports that there is none.
    void SetRelayPort(std::uint16_t port) { m_RelayPort = port; }

protected:
    void OnPacket(const NetPacket& packet) override;

private:
    void OnRelayRequest(const NetPacket& packet);
    void OnClientRequest(const NetPacket& packet);
    // The message from `at` on, to `target`, after `header`.
    void Forward(const NetPacket& packet, std::size_t at, const NetBitStream& header,
                 const NetAddress& target);

    std::uint16_t m_RelayPort = 47000;
    std::set<NetAddress> m_Servers;
    std::map<NetAddress, NetAddress> m_ServerOf;
    // Requests for a server that has not asked for relaying yet.
    std::vector<NetPacket> m_Waiting;
};
