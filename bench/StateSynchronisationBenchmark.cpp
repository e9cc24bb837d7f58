// One state-send pass of a server: 1,000 views observing transforms, sent
// to 8 connected players, reliable delta-compressed against unreliable full
// state, idle and with every transform moving; CPU time of the pass and the
// bytes it hands to the kit, each variant in the same run.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStreamPacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kViews = 1000;
constexpr int kPlayers = 8;
constexpr int kValuesPerTransform = 10;

struct StateServer
{
    NetworkManager* manager = nullptr;
    std::vector<std::unique_ptr<NetPeer>> clients;
    std::vector<NetworkView*> views;
    std::vector<Transform*> transforms;

    explicit StateServer(int synchronization)
    {
        StartObjectModel<NetworkManager, GameObject, Transform, NetworkView>();
        FillManagerClassIDs(GetManagerTable());
        manager = NewObject<NetworkManager>();
        SetManagerInSlot(kNetworkManagerSlot, manager);
        manager->InitializeServer(kPlayers, 0, false);
        for (int i = 0; i < kPlayers; ++i)
        {
            clients.push_back(std::make_unique<NetPeer>());
            clients.back()->Startup(2, 0);
            clients.back()->Connect("127.0.0.1", std::uint16_t(manager->GetLocalPort()), "");
        }
        NetAddress server;
        server.binaryAddress = htonl(0x7F000001);
        server.port = std::uint16_t(manager->GetLocalPort());
        const std::uint8_t request[] = {kServerInitRequest, 0, 0, 0, 1};
        std::vector<bool> asked(kPlayers, false);
        const std::uint64_t deadline = NetClock() + 10000;
        while (manager->GetPlayerRecords().size() < std::size_t(kPlayers) && NetClock() < deadline)
        {
            manager->NetworkUpdate();
            for (int i = 0; i < kPlayers; ++i)
            {
                while (auto packet = clients[std::size_t(i)]->Receive())
                {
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
        for (int i = 0; i < kViews; ++i)
        {
            GameObject* gameObject = NewObject<GameObject>();
            Transform* transform = NewObject<Transform>();
            NetworkView* view = NewObject<NetworkView>();
            gameObject->AddComponentInternal(transform);
            gameObject->AddComponentInternal(view);
            view->SetViewID({0, std::uint32_t(i + 1), NetworkViewID::kScene});
            view->SetStateSynchronization(synchronization);
            view->SetObserved(transform);
            gameObject->Activate();
            transform->SetLocalPosition(Vector3f(float(i), 1.0f, 2.0f));
            views.push_back(view);
            transforms.push_back(transform);
        }
    }

    ~StateServer()
    {
        for (auto& client : clients)
            client->Shutdown(0);
        manager->Disconnect(0, true);
        SetManagerInSlot(kNetworkManagerSlot, nullptr);
    }

    void Pass()
    {
        for (NetworkView* view : views)
            view->SendStateToAllButOwner();
    }

    // Puts the pass on the wire and lets the players take it.
    void Deliver()
    {
        manager->GetPeer().Flush();
        for (auto& client : clients)
        {
            while (client->Receive() != nullptr)
            {
            }
        }
        manager->GetPeer().Receive();
    }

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
    server.Deliver();
    double bytes = 0.0;
    float step = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (moving)
            server.Move(step += 0.5f);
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
} // namespace
