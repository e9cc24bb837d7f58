// One state-send pass of a server: 1,000 views observing transforms, sent
// to 8 connected players, reliable delta-compressed against unreliable full
// state, idle and with every transform moving; CPU time of the pass and the
// bytes it hands to the kit, each variant in the same run. And a server's
// tick of 200 moving views to 8 players against raw ENet sending each
// player one packet a tick with every state: CPU of the server's thread, of
// the process while timed, of the whole process with the players' receiving,
// and the bytes on the wire.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStreamPacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/ENetLoopback.h"
#include "bench/WholeProcessCPU.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Measures what it costs a server to send transform states to its players, through network views
// and through plain ENet. StateServer sets up the object world, a listening server and eight
// clients in the same process, then the views; a case moves the transforms, sends, and lets the
// clients take the messages before the next round. BM_StateSendPass times the views' pass alone
// and counts queued bytes, while the two tick cases time sending down to the wire and count what
// went out there. Moving and receiving happen while the timer is paused, but WholeProcessCPU spans
// the entire loop and so includes them.
constexpr int kViews = 1000;
constexpr int kPlayers = 8;
constexpr int kValuesPerTransform = 10;
constexpr std::chrono::microseconds kIdleBetweenLooks{100};

struct StateServer
{
    NetworkManager* manager = nullptr;
    std::vector<std::unique_ptr<NetPeer>> clients;
    std::vector<NetworkView*> views;
    std::vector<Transform*> transforms;

    // The order matters: the players are connected before any view exists, so the first pass over
    // the views has all of them as receivers. The cases pass 1 as `synchronization` for
    // delta-compressed state and 2 for unreliable state.
    explicit StateServer(int synchronization, int viewCount = kViews)
    {
        StartObjectModel<NetworkManager, GameObject, Transform, NetworkView>();
        FillManagerClassIDs(GetManagerTable());
        manager = NewObject<NetworkManager>();
        SetManagerInSlot(kNetworkManagerSlot, manager);
        // With port 0 the system picks a free port, which the clients then read back through
        // GetLocalPort.
        manager->InitializeServer(kPlayers, 0, false);
        for (int i = 0; i < kPlayers; ++i)
        {
            clients.push_back(std::make_unique<NetPeer>());
            clients.back()->Startup(2, 0);
            clients.back()->Connect("127.0.0.1", std::uint16_t(manager->GetLocalPort()), "");
        }
        // The address is stored in network byte order, hence htonl, while the port is stored as
        // GetLocalPort returns it.
        NetAddress server;
        server.binaryAddress = htonl(0x7F000001);
        server.port = std::uint16_t(manager->GetLocalPort());
        const std::uint8_t request[] = {kServerInitRequest, 0, 0, 0, 1};
        // One flag per client, so that each sends its request once, however many packets arrive
        // afterwards.
        std::vector<bool> asked(kPlayers, false);
        const std::uint64_t deadline = NetClock() + 10000;
        // One thread plays both sides: each turn updates the server, then lets every client read
        // its packets and flush its answer. The loop ends when the server has a record for all
        // eight players, or after ten seconds.
        while (manager->GetPlayerRecords().size() < std::size_t(kPlayers) && NetClock() < deadline)
        {
            manager->NetworkUpdate();
            for (int i = 0; i < kPlayers; ++i)
            {
                while (auto packet = clients[std::size_t(i)]->Receive())
                {
                    // The first byte of a packet is its message type. A client may ask for its
                    // player record only once its connection is accepted.
                    if (packet->data.front() == kNetConnectionRequestAccepted && !asked[std::size_t(i)])
                    {
                        clients[std::size_t(i)]->Send(request, sizeof(request), kNetReliableOrdered, 0,
                                                      server, false);
                        asked[std::size_t(i)] = true;
                    }
                }
                clients[std::size_t(i)]->Flush();
            }
        }
        for (int i = 0; i < viewCount; ++i)
        {
            GameObject* gameObject = NewObject<GameObject>();
            Transform* transform = NewObject<Transform>();
            NetworkView* view = NewObject<NetworkView>();
            gameObject->AddComponentInternal(transform);
            gameObject->AddComponentInternal(view);
            // The numbers start at 1, so the view at index 0 gets 1 and the last of 1000 gets
            // 1000.
            view->SetViewID({0, std::uint32_t(i + 1), NetworkViewID::kScene});
            view->SetStateSynchronization(synchronization);
            view->SetObserved(transform);
            // Activation comes after both components are attached and the view has its ID, its
            // mode and the transform it observes.
            gameObject->Activate();
            transform->SetLocalPosition(Vector3f(float(i), 1.0f, 2.0f));
            views.push_back(view);
            transforms.push_back(transform);
        }
    }

    // The clients leave first, then the server disconnects, and the slot is emptied last, while
    // the manager is still in place for the steps before it.
    ~StateServer()
    {
        for (auto& client : clients)
            client->Shutdown(0);
        manager->Disconnect(0, true);
        SetManagerInSlot(kNetworkManagerSlot, nullptr);
    }

    // Calls each view directly rather than through NetworkUpdate, so that the timed region holds
    // the sending of states and nothing else of the server's update.
    void Pass()
    {
        for (NetworkView* view : views)
            view->SendStateToAllButOwner();
    }

    // Puts the pass on the wire and lets the players take it.
    void Deliver()
    {
        // Nothing here waits: the clients take what has already arrived and stop at the first
        // empty receive. The server's own receive at the end gives its peer a turn at what the
        // clients sent back.
        manager->GetPeer().Flush();
        for (auto& client : clients)
        {
            while (client->Receive() != nullptr)
            {
            }
        }
        manager->GetPeer().Receive();
    }

    // Lets every player take `messages` of what was sent, or what comes
    // until nothing has for a second; the messages that did not come.
    // Between looks a player idles, as ENet's receivers block, and the clock
    // is read only then, so that only the work is counted.
    std::size_t Await(std::size_t messages)
    {
        std::size_t missing = 0;
        // The players are served in turn, and each has its own quiet period, counted from when its
        // turn starts.
        for (auto& client : clients)
        {
            std::size_t taken = 0;
            std::size_t takenBefore = 0;
            std::uint64_t lastArrival = NetClock();
            while (taken < messages)
            {
                if (client->Receive() != nullptr)
                {
                    ++taken;
                    continue;
                }
                const std::uint64_t now = NetClock();
                // An empty look after new messages restarts the second of patience; an empty look
                // after another empty one only checks it. The arrival time is therefore that of
                // the look that noticed the messages, not of each message.
                if (taken != takenBefore)
                    lastArrival = now;
                else if (now - lastArrival >= 1000)
                    break;
                takenBefore = taken;
                std::this_thread::sleep_for(kIdleBetweenLooks);
            }
            // The loop stops at `messages`, so the subtraction cannot wrap. If a player expects
            // 200 and gets 197, it adds 3.
            missing += messages - taken;
        }
        return missing;
    }

    // Positions are computed from the index and not from the previous position, so a caller must
    // pass a different step each time to make every transform change. With step 0.5, transform 3
    // goes to x = 3.5.
    void Move(float step)
    {
        for (std::size_t i = 0; i < transforms.size(); ++i)
            transforms[i]->SetLocalPosition(Vector3f(float(i) + step, 1.0f, 2.0f));
    }
};

// The bits a transform's values take in one state message after the first.
double ValueBitsPerValue(bool delta, bool moving)
{
    const Vector3f one(1.0f, 2.0f, 3.0f), scale(1.0f, 1.0f, 1.0f);
    const Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    // Packs one transform into a fresh stream and returns its length in bits. `state` receives the
    // packed state for later comparison and `previous` is the state to compare with; with both
    // null the values are packed without a delta. The serializers take references to non-const
    // values, hence the copies.
    const auto pack = [&](const Vector3f& position, std::vector<std::uint8_t>* state,
                          const std::vector<std::uint8_t>* previous)
    {
        NetBitStream stream;
        NetworkStreamPacker packer(stream, state, previous != nullptr ? previous->data() : nullptr,
                                   previous != nullptr ? previous->size() : 0, false);
        Vector3f p = position, s = scale;
        Quaternionf q = rotation;
        packer.SerializeVector3(p, 0.00001f);
        packer.SerializeQuaternion(q, 0.0001f);
        packer.SerializeVector3(s, 0.00001f);
        return double(stream.GetWriteOffset());
    };
    std::vector<std::uint8_t> first, second;
    // The first message only provides the state that the second is compared with, so its length is
    // dropped. Without delta there is no such state, and the second message stands on its own.
    pack(one, delta ? &first : nullptr, nullptr);
    const Vector3f next = moving ? Vector3f(1.5f, 2.0f, 3.0f) : one;
    return pack(next, delta ? &second : nullptr, delta ? &first : nullptr) / kValuesPerTransform;
}

void BM_StateSendPass(benchmark::State& state)
{
    const bool delta = state.range(0) != 0;
    const bool moving = state.range(1) != 0;
    StateServer server(delta ? 1 : 2);
    // The first pass sends every player its initial state.
    server.Pass();
    // Taken before the loop, so that the initial states do not count towards the bytes of the
    // measured passes.
    server.Deliver();
    double bytes = 0.0;
    float step = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (moving)
            server.Move(step += 0.5f);
        // The peer's count is a running total, so a pass is the difference between the readings
        // before it and after its delivery.
        const double before = double(server.manager->GetPeer().GetBytesQueued());
        state.ResumeTiming();
        server.Pass();
        state.PauseTiming();
        server.Deliver();
        bytes += double(server.manager->GetPeer().GetBytesQueued()) - before;
        state.ResumeTiming();
    }
    const double passes = double(state.iterations());
    state.counters["bytes_per_pass"] = bytes / passes;
    // A pass carries 1000 x 8 x 10 = 80000 values, so 100000 bytes would come to 10 bits per
    // value. This includes everything queued around the values, while the next counter holds the
    // packed values alone.
    state.counters["message_bits_per_value"] =
        bytes * 8.0 / passes / (kViews * kPlayers * kValuesPerTransform);
    state.counters["value_bits_per_value"] = ValueBitsPerValue(delta, moving);
    state.SetItemsProcessed(state.iterations() * kViews * kPlayers);
}
// Arguments: delta (1) or unreliable (0), moving (1) or idle (0).
BENCHMARK(BM_StateSendPass)
    ->ArgNames({"delta", "moving"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

constexpr int kTickViews = 200;

// The server's whole network update, its state pass at every call.
void BM_KitStateTick(benchmark::State& state)
{
    const bool delta = state.range(0) != 0;
    StateServer server(delta ? 1 : 2, kTickViews);
    NetPeer& peer = server.manager->GetPeer();
    // A million sends a second leaves one microsecond between passes, so that a pass is due
    // whenever NetworkUpdate is called.
    server.manager->SetSendRate(1.0e6f);
    // This update sends the initial states. They must reach all players before the loop, or late
    // ones would be counted as messages of the first ticks.
    server.manager->NetworkUpdate();
    if (server.Await(kTickViews) != 0)
    {
        state.SkipWithError("the initial states did not arrive");
        return;
    }
    const std::uint64_t wireBefore = peer.GetBytesOnWire();
    const std::uint64_t datagramsBefore = peer.GetDatagramsOnWire();
    double lost = 0.0;
    float step = 0.0f;
    const WholeProcessCPU processCPU;
    for (auto _ : state)
    {
        state.PauseTiming();
        server.Move(step += 0.5f);
        state.ResumeTiming();
        server.manager->NetworkUpdate();
        state.PauseTiming();
        // Waiting for each tick's messages keeps ticks from piling up on one another. The sum is
        // over all players, so one tick can lose at most 200 x 8 = 1600.
        lost += double(server.Await(kTickViews));
        state.ResumeTiming();
    }
    const double ticks = double(state.iterations());
    state.counters["whole_process_cpu_us_per_tick"] = processCPU.Nanoseconds() / 1000.0 / ticks;
    state.counters["wire_bytes_per_tick"] = double(peer.GetBytesOnWire() - wireBefore) / ticks;
    state.counters["datagrams_per_tick"] = double(peer.GetDatagramsOnWire() - datagramsBefore) / ticks;
    state.counters["lost_per_tick"] = lost / ticks;
    state.SetItemsProcessed(state.iterations() * kTickViews * kPlayers);
}
// The server thread's CPU, and the whole process's with every service thread.
BENCHMARK(BM_KitStateTick)->ArgNames({"delta"})->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
// The same case again, now with the CPU time of all threads in the process while the timer runs.
BENCHMARK(BM_KitStateTick)
    ->ArgNames({"delta"})
    ->Arg(1)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// Each view's ID and its transform's ten values, copied into one packet per player.
void BM_ENetStateTick(benchmark::State& state)
{
    const bool reliable = state.range(0) != 0;
    ENetLoopback loopback(kPlayers, false);
    if (!loopback.IsConnected())
    {
        state.SkipWithError("ENet did not connect on loopback");
        return;
    }
    // Four bytes of ID and ten floats make 44 bytes, so a tick of 200 views is 8800 bytes.
    constexpr std::size_t kStateBytes = 4 + kValuesPerTransform * sizeof(float);
    std::vector<float> values(std::size_t(kTickViews) * kValuesPerTransform, 1.0f);
    std::vector<std::uint8_t> tick(kStateBytes * kTickViews);
    // A tick is too large for one datagram, so ENet splits it. Without the fragment flag, ENet
    // would send the pieces of an oversized unreliable packet reliably, and the two variants would
    // measure the same thing.
    const std::uint32_t flags = reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    // ENet keeps these totals as 32-bit unsigned numbers; the later subtraction is also unsigned
    // and stays right across one wrap.
    const std::uint32_t wireBefore = loopback.server->totalSentData;
    const std::uint32_t datagramsBefore = loopback.server->totalSentPackets;
    double lost = 0.0;
    float step = 0.0f;
    const WholeProcessCPU processCPU;
    for (auto _ : state)
    {
        state.PauseTiming();
        step += 0.5f;
        // Steps from view to view and changes only the first of its ten values, as Move changes
        // only x.
        for (std::size_t i = 0; i < values.size(); i += kValuesPerTransform)
            values[i] = float(i) + step;
        state.ResumeTiming();
        for (std::uint32_t view = 0; view < std::uint32_t(kTickViews); ++view)
        {
            // View 3 starts at byte 3 x 44 = 132, with its ID in front and its floats from byte
            // 136.
            std::uint8_t* out = tick.data() + view * kStateBytes;
            std::memcpy(out, &view, 4);
            std::memcpy(out + 4, values.data() + view * kValuesPerTransform,
                        kValuesPerTransform * sizeof(float));
        }
        // Every player gets a packet of its own. enet_packet_create copies the bytes, so the
        // buffer can be refilled for the next tick while packets are still queued.
        for (ENetPeer* player : loopback.toClient)
            enet_peer_send(player, 0, enet_packet_create(tick.data(), tick.size(), flags));
        // Sends at once, so that the cost of the socket calls falls inside the timed region.
        enet_host_flush(loopback.server);
        state.PauseTiming();
        // One lost packet takes the states of all 200 views with it, so the count is scaled to the
        // same unit as in the kit's case.
        lost += double(loopback.Deliver(1)) * kTickViews;
        state.ResumeTiming();
    }
    const double ticks = double(state.iterations());
    state.counters["whole_process_cpu_us_per_tick"] = processCPU.Nanoseconds() / 1000.0 / ticks;
    state.counters["wire_bytes_per_tick"] = double(loopback.server->totalSentData - wireBefore) / ticks;
    state.counters["datagrams_per_tick"] =
        double(loopback.server->totalSentPackets - datagramsBefore) / ticks;
    state.counters["lost_per_tick"] = lost / ticks;
    state.SetItemsProcessed(state.iterations() * kTickViews * kPlayers);
}
BENCHMARK(BM_ENetStateTick)->ArgNames({"reliable"})->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ENetStateTick)
    ->ArgNames({"reliable"})
    ->Arg(1)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
} // namespace
