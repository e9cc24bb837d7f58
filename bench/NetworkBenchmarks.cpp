// The networking kit: mixed bit-stream writes and reads against a memcpy of
// the same bytes, a forwarded frame's remainder copied against a memcpy, an
// RPC by name's loopback round trip against a plain reliable packet of the
// same size, and the sending of an RPC with a string and three floats
// against a raw ENet reliable packet of the same bytes (CPU of the sending
// thread, of the process while timed, of the whole process with the
// receiving side, and the bytes on the wire), each pair in the same run.
#include "Runtime/Network/NetPeer.h"
#include "Runtime/Network/NetworkViewID.h"
#include "bench/ENetLoopback.h"
#include "bench/SmokeRun.h"
#include "bench/WholeProcessCPU.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kValuesPerPass = 1000;

void BM_BitStreamMixedWritesAndReads(benchmark::State& state)
{
    NetBitStream stream;
    for (auto _ : state)
    {
        stream.Reset();
        for (int i = 0; i < kValuesPerPass; ++i)
        {
            stream.WriteBit((i & 1) != 0);
            stream.WriteUInt32(std::uint32_t(i) * 2654435761u);
            stream.WriteUInt16(std::uint16_t(i));
        }
        std::uint32_t sum = 0;
        for (int i = 0; i < kValuesPerPass; ++i)
        {
            bool bit = false;
            std::uint32_t word = 0;
            std::uint16_t half = 0;
            stream.ReadBit(bit);
            stream.ReadUInt32(word);
            stream.ReadUInt16(half);
            sum += word + half + (bit ? 1u : 0u);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValuesPerPass * 6);
}
BENCHMARK(BM_BitStreamMixedWritesAndReads);

void BM_MemcpyOfTheSameBytes(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(kValuesPerPass) * 49 / 8 + 1;
    std::vector<std::uint8_t> source(bytes, 0x5A);
    std::vector<std::uint8_t> middle(bytes);
    std::vector<std::uint8_t> destination(bytes);
    for (auto _ : state)
    {
        std::memcpy(middle.data(), source.data(), bytes);
        std::memcpy(destination.data(), middle.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValuesPerPass * 6);
}
BENCHMARK(BM_MemcpyOfTheSameBytes);

// What the server does with a call it forwards to one player: the frame's
// remainder after the view ID and mode, copied into the outgoing frame. The
// source is read from bit 3 (a mode) or bit 8 and written at bit 5 or 0;
// the baseline copies the same bytes with memcpy.
const std::size_t kForwardedBytes = FullOrSmoke<std::size_t>(256 * 1024, 4096);

void BM_ForwardedFrameRemainder(benchmark::State& state)
{
    NetBitStream source;
    std::vector<std::uint8_t> bytes(kForwardedBytes, 0x5A);
    source.WriteBytes(bytes.data(), bytes.size());
    NetBitStream copy;
    for (auto _ : state)
    {
        source.SetReadOffset(std::size_t(state.range(0)));
        copy.Reset();
        copy.WriteBits(0, int(state.range(1)));
        copy.WriteRemainingOf(source);
        benchmark::DoNotOptimize(copy.GetData());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kForwardedBytes));
}
BENCHMARK(BM_ForwardedFrameRemainder)->Args({3, 5})->Args({8, 0});

void BM_MemcpyOfTheForwardedBytes(benchmark::State& state)
{
    std::vector<std::uint8_t> source(kForwardedBytes, 0x5A);
    std::vector<std::uint8_t> destination(kForwardedBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), kForwardedBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kForwardedBytes));
}
BENCHMARK(BM_MemcpyOfTheForwardedBytes);

// A server and a client of the kit on loopback, connected.
struct Loopback
{
    NetPeer server;
    NetPeer client;
    NetAddress serverAddress;
    NetAddress clientAddress;

    Loopback()
    {
        server.Startup(4, 0);
        server.SetMaximumIncomingConnections(2);
        client.Startup(2, 0);
        serverAddress.binaryAddress = htonl(0x7F000001);
        serverAddress.port = server.GetOwnAddress().port;
        client.Connect("127.0.0.1", serverAddress.port, "");
        bool accepted = false;
        const std::uint64_t deadline = NetClock() + 10000;
        while (!accepted && NetClock() < deadline)
        {
            if (auto packet = server.Receive();
                packet != nullptr && packet->data[0] == kNetNewIncomingConnection)
                clientAddress = packet->sender;
            if (auto packet = client.Receive())
                accepted = packet->data[0] == kNetConnectionRequestAccepted;
        }
    }

    // Services both until the client has the server's echo; false after 10 s.
    template <class Echo> bool AwaitEcho(Echo echo)
    {
        const std::uint64_t deadline = NetClock() + 10000;
        while (NetClock() < deadline)
        {
            if (auto packet = server.Receive())
                echo(*packet);
            if (client.Receive() != nullptr)
                return true;
        }
        return false;
    }
};

constexpr std::size_t kPayloadBytes = 32;

void BM_RPCByNameRoundTrip(benchmark::State& state)
{
    Loopback loopback;
    NetBitStream frame;
    for (std::size_t i = 0; i < kPayloadBytes; ++i)
        frame.WriteByte(std::uint8_t(i));
    loopback.server.RegisterRPC("Echo",
                                [&](const NetRPCParameters& call)
                                {
                                    NetBitStream reply(call.input, (call.bits + 7) / 8);
                                    loopback.server.Send(reply, kNetReliableOrdered, 0, call.sender, false);
                                });
    for (auto _ : state)
    {
        const std::uint64_t stamp = NetClock();
        loopback.client.CallRPC("Echo", frame, kNetReliableOrdered, 0, loopback.serverAddress, false, &stamp);
        loopback.client.Flush();
        const bool echoed = loopback.AwaitEcho(
            [&](const NetPacket& packet)
            {
                loopback.server.HandleRPCFrame(packet.data.data(), packet.data.size(), packet.sender);
                loopback.server.Flush();
            });
        if (!echoed)
        {
            state.SkipWithError("no echo on loopback");
            break;
        }
    }
}
BENCHMARK(BM_RPCByNameRoundTrip)->UseRealTime();

void BM_ReliablePacketRoundTrip(benchmark::State& state)
{
    Loopback loopback;
    std::vector<std::uint8_t> payload(kPayloadBytes + 21, 0x5A);
    for (auto _ : state)
    {
        loopback.client.Send(payload.data(), payload.size(), kNetReliableOrdered, 0, loopback.serverAddress,
                             false);
        loopback.client.Flush();
        const bool echoed = loopback.AwaitEcho(
            [&](const NetPacket& packet)
            {
                loopback.server.Send(packet.data.data(), packet.data.size(), kNetReliableOrdered, 0,
                                     packet.sender, false);
                loopback.server.Flush();
            });
        if (!echoed)
        {
            state.SkipWithError("no echo on loopback");
            break;
        }
    }
}
BENCHMARK(BM_ReliablePacketRoundTrip)->UseRealTime();

// A script's RPC of a string and three floats, as the view sends it.
constexpr int kCallsPerBatch = 64;
constexpr std::chrono::microseconds kIdleBetweenLooks{100};
const std::string kGreeting = "hello from the other side";
constexpr float kWhere[3] = {1.5f, 2.0f, -3.0f};

void WriteGreetingFrame(NetBitStream& frame)
{
    frame.Reset();
    NetworkViewID{0, 7, NetworkViewID::kScene}.Write(frame);
    frame.WriteBits(1, 3);
    EncodeString(frame, kGreeting);
    for (const float value : kWhere)
        frame.WriteFloat(value);
}

// Takes calls until `count` have run; false after 10 s. Between looks it
// idles, as ENet's receivers block, so that only the work is counted.
bool TakeCalls(NetPeer& peer, std::size_t count)
{
    const std::uint64_t deadline = NetClock() + 10000;
    std::size_t taken = 0;
    while (taken < count && NetClock() < deadline)
    {
        if (auto packet = peer.Receive())
            taken += peer.HandleRPCFrame(packet->data.data(), packet->data.size(), packet->sender) ? 0 : 1;
        else
            std::this_thread::sleep_for(kIdleBetweenLooks);
    }
    return taken == count;
}

// The bytes of one call as the kit puts them into its batch.
std::size_t CallBytes()
{
    Loopback loopback;
    NetBitStream frame;
    WriteGreetingFrame(frame);
    const std::uint64_t stamp = NetClock();
    const std::uint64_t before = loopback.client.GetBytesQueued();
    loopback.client.CallRPC("Greet", frame, kNetReliableOrdered, 0, loopback.serverAddress, false, &stamp);
    return std::size_t(loopback.client.GetBytesQueued() - before);
}

void BM_KitSendsAnRPCByName(benchmark::State& state)
{
    Loopback loopback;
    std::size_t greetings = 0;
    loopback.server.RegisterRPC("Greet",
                                [&](const NetRPCParameters& call)
                                {
                                    NetBitStream frame(call.input, (call.bits + 7) / 8);
                                    NetworkViewID viewID;
                                    std::uint32_t mode = 0;
                                    std::string text;
                                    float where[3] = {};
                                    viewID.Read(frame);
                                    frame.ReadBits(mode, 3);
                                    DecodeString(frame, text);
                                    for (float& value : where)
                                        frame.ReadFloat(value);
                                    greetings += text == kGreeting ? 1 : 0;
                                });
    NetBitStream frame;
    const std::uint64_t wireBefore = loopback.client.GetBytesOnWire();
    const std::uint64_t datagramsBefore = loopback.client.GetDatagramsOnWire();
    const WholeProcessCPU processCPU;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerBatch; ++i)
        {
            WriteGreetingFrame(frame);
            const std::uint64_t stamp = NetClock();
            loopback.client.CallRPC("Greet", frame, kNetReliableOrdered, 0, loopback.serverAddress, false,
                                    &stamp);
            loopback.client.Flush();
        }
        state.PauseTiming();
        const bool taken = TakeCalls(loopback.server, kCallsPerBatch);
        state.ResumeTiming();
        if (!taken)
        {
            state.SkipWithError("the calls did not arrive");
            break;
        }
    }
    const double calls = double(state.iterations()) * kCallsPerBatch;
    state.counters["whole_process_cpu_ns_per_call"] = processCPU.Nanoseconds() / calls;
    state.counters["wire_bytes_per_call"] = double(loopback.client.GetBytesOnWire() - wireBefore) / calls;
    state.counters["datagrams_per_call"] =
        double(loopback.client.GetDatagramsOnWire() - datagramsBefore) / calls;
    state.counters["greetings"] = double(greetings) / calls;
    state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
}
// The sending thread's CPU, and the whole process's with the kit's service threads.
BENCHMARK(BM_KitSendsAnRPCByName);
BENCHMARK(BM_KitSendsAnRPCByName)->MeasureProcessCPUTime();

// The same arguments copied into a packet as long as the kit's call.
void BM_ENetSendsAPacketOfTheSameBytes(benchmark::State& state)
{
    ENetLoopback loopback(1, true);
    if (!loopback.IsConnected())
    {
        state.SkipWithError("ENet did not connect on loopback");
        return;
    }
    std::vector<std::uint8_t> payload(CallBytes(), 0);
    const std::uint32_t wireBefore = loopback.clients.front()->totalSentData;
    const std::uint32_t datagramsBefore = loopback.clients.front()->totalSentPackets;
    const WholeProcessCPU processCPU;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerBatch; ++i)
        {
            const std::uint16_t length = std::uint16_t(kGreeting.size());
            std::memcpy(payload.data(), &length, sizeof(length));
            std::memcpy(payload.data() + 2, kGreeting.data(), kGreeting.size());
            std::memcpy(payload.data() + 2 + kGreeting.size(), kWhere, sizeof(kWhere));
            ENetPacket* packet =
                enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE);
            enet_peer_send(loopback.toServer.front(), 0, packet);
            enet_host_flush(loopback.clients.front());
        }
        state.PauseTiming();
        const bool taken = loopback.Deliver(kCallsPerBatch) == 0;
        state.ResumeTiming();
        if (!taken)
        {
            state.SkipWithError("the packets did not arrive");
            break;
        }
    }
    const double calls = double(state.iterations()) * kCallsPerBatch;
    state.counters["whole_process_cpu_ns_per_call"] = processCPU.Nanoseconds() / calls;
    state.counters["wire_bytes_per_call"] =
        double(loopback.clients.front()->totalSentData - wireBefore) / calls;
    state.counters["datagrams_per_call"] =
        double(loopback.clients.front()->totalSentPackets - datagramsBefore) / calls;
    state.counters["payload_bytes"] = double(payload.size());
    state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
}
BENCHMARK(BM_ENetSendsAPacketOfTheSameBytes);
BENCHMARK(BM_ENetSendsAPacketOfTheSameBytes)->MeasureProcessCPUTime();
} // namespace
