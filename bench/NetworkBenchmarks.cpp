// The networking kit: mixed bit-stream writes and reads against a memcpy of
// the same bytes, a forwarded frame's remainder copied against a memcpy, and
// an RPC by name's loopback round trip against a plain reliable packet of
// the same size, each pair in the same run.
#include "Runtime/Network/NetPeer.h"
#include "bench/SmokeRun.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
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
} // namespace
