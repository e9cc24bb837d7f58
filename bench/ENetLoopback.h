#pragma once
// Raw ENet on loopback, the baseline the networking kit is measured
// against: a server host and client hosts connected to it, with nothing of
// the kit on top. The receiving side's hosts are serviced by threads of
// their own, blocked in ENet until something arrives, as the kit's are, so
// that the sender pays the same wake-ups in both.

#include <enet/enet.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class ENetLoopback
{
public:
    // The server receives, or the clients do.
    ENetLoopback(int clientCount, bool serverReceives);
    ~ENetLoopback();
    ENetLoopback(const ENetLoopback&) = delete;
    ENetLoopback& operator=(const ENetLoopback&) = delete;

    bool IsConnected() const { return m_Connected; }
    // Services the sending side until each receiving host has taken
    // `packets` more, or nothing has come for a second (lost); the packets
    // that did not come.
    std::size_t Deliver(std::size_t packets);

    ENetHost* server = nullptr;
    std::vector<ENetHost*> clients;
    // Each client's connection to the server, and the server's to each client.
    std::vector<ENetPeer*> toServer;
    std::vector<ENetPeer*> toClient;

private:
    struct Receiver
    {
        ENetHost* host = nullptr;
        std::atomic<std::size_t> taken{0};
        std::size_t expected = 0;
        std::thread thread;
    };

    void Connect();
    void Receive(Receiver& receiver);

    bool m_ServerReceives;
    bool m_Connected = false;
    std::atomic<bool> m_Receiving{true};
    std::vector<std::unique_ptr<Receiver>> m_Receivers;
};
