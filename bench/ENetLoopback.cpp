/*
 * Sets up ENet hosts on the loopback interface, connects each client to the server and counts the
 * packets that reach the receiving side. The constructor connects everything on the calling thread
 * and only then starts one thread for each receiving host; from then on that thread alone services
 * the host, while Deliver services the sending hosts on its caller's thread. The two sides meet in
 * each receiver's atomic count, which the thread raises and Deliver compares with what it expects.
 * A failed setup leaves the object unconnected and without threads, and the destructor still frees
 * the hosts that were made.
 */
#include "bench/ENetLoopback.h"

#include <arpa/inet.h>

#include <chrono>

namespace
{
constexpr std::size_t kChannels = 2;
constexpr std::size_t kMaximumPacketSize = 1024 * 1024;

ENetHost* CreateHost(std::size_t peers)
{
    // ENet takes the host in network byte order and the port in the machine's own. Port 0 lets the
    // system pick a free one, which Connect later reads back from the server host.
    ENetAddress address{};
    address.host = htonl(INADDR_LOOPBACK);
    address.port = 0;
    ENetHost* host = enet_host_create(&address, peers, kChannels, 0, 0);
    if (host != nullptr)
        host->maximumPacketSize = kMaximumPacketSize;
    return host;
}

// Takes what has arrived; the packets received.
std::size_t Service(ENetHost* host, std::uint32_t waitMs)
{
    std::size_t packets = 0;
    ENetEvent event;
    // Only the first call may wait; the later ones take what is already there and return. A
    // received packet belongs to the caller, so it is destroyed here; other events are passed over
    // uncounted.
    for (int result = enet_host_service(host, &event, waitMs); result > 0;
         result = enet_host_service(host, &event, 0))
    {
        if (event.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        enet_packet_destroy(event.packet);
        ++packets;
    }
    return packets;
}
} // namespace

ENetLoopback::ENetLoopback(int clientCount, bool serverReceives) : m_ServerReceives(serverReceives)
{
    // ENet is initialised once per process, and the result is kept: after a failure every later
    // object stays unconnected too.
    static const bool initialized = enet_initialize() == 0;
    if (!initialized || (server = CreateHost(std::size_t(clientCount))) == nullptr)
        return;
    for (int i = 0; i < clientCount; ++i)
    {
        ENetHost* client = CreateHost(1);
        if (client == nullptr)
            return;
        clients.push_back(client);
    }
    Connect();
    if (!m_Connected)
        return;
    const std::vector<ENetHost*> receiving = serverReceives ? std::vector<ENetHost*>{server} : clients;
    for (ENetHost* host : receiving)
    {
        // Held by pointer because the thread keeps a reference to its Receiver, which must not
        // move when the vector grows.
        m_Receivers.push_back(std::make_unique<Receiver>());
        Receiver& receiver = *m_Receivers.back();
        receiver.host = host;
        receiver.thread = std::thread([this, &receiver] { Receive(receiver); });
    }
}

// enet_host_connect only starts a handshake, which needs both ends serviced, so the loop
// alternates between the server and the clients until both sides have seen every connection.
// toClient fills in the order the connections arrive, which need not be the order of clients.
// After ten seconds it gives up and m_Connected stays false.
void ENetLoopback::Connect()
{
    ENetAddress serverAddress{};
    serverAddress.host = htonl(INADDR_LOOPBACK);
    serverAddress.port = server->address.port;
    for (ENetHost* client : clients)
        toServer.push_back(enet_host_connect(client, &serverAddress, kChannels, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t connected = 0;
    while (toClient.size() < clients.size() || connected < clients.size())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return;
        ENetEvent event;
        while (enet_host_service(server, &event, 1) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                toClient.push_back(event.peer);
        }
        for (ENetHost* client : clients)
        {
            while (enet_host_service(client, &event, 0) > 0)
                connected += event.type == ENET_EVENT_TYPE_CONNECT ? 1 : 0;
        }
    }
    m_Connected = true;
}

ENetLoopback::~ENetLoopback()
{
    // The threads are stopped and joined before any host is destroyed, since they service those
    // hosts. An idle one notices the flag within about 5 ms, the longest wait in Receive.
    m_Receiving = false;
    for (auto& receiver : m_Receivers)
        receiver->thread.join();
    for (ENetHost* client : clients)
        enet_host_destroy(client);
    if (server != nullptr)
        enet_host_destroy(server);
}

void ENetLoopback::Receive(Receiver& receiver)
{
    while (m_Receiving)
        receiver.taken += Service(receiver.host, 5);
}

// The expected counts run on from call to call. With two receivers and Deliver(100), counts of 100
// and 97 leave 3 missing; after a silent second it returns 3 and lowers the second expectation to
// 97, so the next Deliver(100) waits for 197 there. Without receivers it returns 0 at once, so
// IsConnected has to be asked first.
std::size_t ENetLoopback::Deliver(std::size_t packets)
{
    const std::vector<ENetHost*> sending = m_ServerReceives ? clients : std::vector<ENetHost*>{server};
    for (auto& receiver : m_Receivers)
        receiver->expected += packets;
    auto lastArrival = std::chrono::steady_clock::now();
    std::size_t before = 0;
    for (;;)
    {
        std::size_t missing = 0;
        std::size_t taken = 0;
        for (const auto& receiver : m_Receivers)
        {
            const std::size_t now = receiver->taken;
            taken += now;
            missing += now < receiver->expected ? receiver->expected - now : 0;
        }
        if (missing == 0)
            return 0;
        const auto now = std::chrono::steady_clock::now();
        // A packet at any receiver restarts the second for all of them.
        if (taken != before)
            lastArrival = now;
        before = taken;
        if (now - lastArrival > std::chrono::milliseconds(1000))
        {
            // What was lost is not waited for again.
            for (auto& receiver : m_Receivers)
                receiver->expected = receiver->taken;
            return missing;
        }
        // Servicing is what sends the queued packets and handles acknowledgements and resends. The
        // wait of up to 1 ms also keeps this loop from spinning.
        for (ENetHost* host : sending)
            Service(host, 1);
    }
}
