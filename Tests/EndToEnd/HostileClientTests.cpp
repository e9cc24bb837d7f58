// Game servers against what their clients and their own scripts do. A server
// keeps serving two well-behaved clients, three real players on loopback,
// while this test's own kit peer attacks it for a minute with everything a
// hostile client can send: forged kit notices, repeated join requests,
// floods of view-ID batch requests, instantiations and buffered or forwarded
// calls, oversized frames, state for views it does not own, silent
// connections and rejoining, unconnected pongs, names and view IDs that make
// every report differ, connections that never join; its memory and its log
// stay within their limits and a fourth client joins meanwhile. And a
// server's scripts get their arguments whole under collections, and may end
// the game while its state is being sent.
#include "Runtime/Network/NetPeer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStreamPacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Tests/EndToEnd/GameRun.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>

namespace
{
using namespace EndToEnd;
using Clock = std::chrono::steady_clock;

constexpr int kAttackSeconds = 60;
const NetworkViewID kLobbyView{0, 1, NetworkViewID::kScene};

// A client that joins like any other, then sends what no game would.
class Attacker
{
public:
    explicit Attacker(std::uint16_t port)
    {
        m_Server.binaryAddress = htonl(0x7F000001);
        m_Server.port = port;
    }
    ~Attacker()
    {
        if (m_PongSocket >= 0)
            close(m_PongSocket);
    }

    // Until the deadline, or while the server cannot be reached.
    void AttackUntil(Clock::time_point deadline)
    {
        for (int round = 0; Clock::now() < deadline; ++round)
        {
            if (m_Player < 0 && !Join(deadline))
                continue;
            KeepSilentConnections();
            FloodPongs();
            Attack(round);
            for (int i = 0; i < 20; ++i)
            {
                Drain();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Now and then it leaves and joins again as a new player.
            if (round % 40 == 39)
                Leave();
        }
        Leave();
    }

    bool Join(Clock::time_point deadline)
    {
        m_Peer.Shutdown(0);
        if (!m_Peer.Startup(2, 0) || !m_Peer.Connect("127.0.0.1", m_Server.port, ""))
            return false;
        if (!AwaitMessage(kNetConnectionRequestAccepted, deadline))
            return false;
        NetBitStream request;
        request.WriteByte(kServerInitRequest);
        request.WriteInt32(1);
        Send(request);
        const auto init = AwaitMessage(kClientInit, deadline);
        if (init == nullptr)
            return false;
        NetBitStream message(init->data.data(), init->data.size());
        message.IgnoreBits(8);
        std::int32_t version = 0, server = 0, player = 0, batchSize = 0, batchCount = 0;
        message.ReadInt32(version) && message.ReadInt32(server) && message.ReadInt32(player) &&
            message.ReadInt32(batchSize) && message.ReadInt32(batchCount);
        m_OwnIDs.clear();
        for (std::int32_t i = 0; i < batchCount; ++i)
        {
            std::int32_t batch = 0;
            message.ReadInt32(batch);
            for (std::int32_t id = 0; id < batchSize; ++id)
                m_OwnIDs.push_back(std::uint32_t(batch * batchSize + id));
        }
        m_Player = player;
        return true;
    }

    void Leave()
    {
        m_Peer.Shutdown(100);
        m_Player = -1;
    }

    void Drain()
    {
        while (auto packet = m_Peer.Receive())
            LearnBatch(*packet);
    }

private:
    // Connections that never ask to join, from an address of their own, made
    // again once the server drops them: with the attacker and the clients
    // they fill the server.
    void KeepSilentConnections()
    {
        const char* inherited = std::getenv("MIVRA_BIND_ADDRESS");
        const std::string kept = inherited != nullptr ? inherited : "";
        setenv("MIVRA_BIND_ADDRESS", "127.0.0.2", 1);
        for (NetPeer& silent : m_Silent)
        {
            while (silent.Receive() != nullptr)
            {
            }
            if (silent.IsActive() && silent.GetConnectionCount() > 0)
                continue;
            const auto since = m_SilentSince.find(&silent);
            // Give the kit's handshake its time before trying again.
            if (since != m_SilentSince.end() && Clock::now() - since->second < std::chrono::seconds(1))
                continue;
            silent.Shutdown(0);
            if (silent.Startup(2, 0))
                silent.Connect("127.0.0.1", m_Server.port, "");
            m_SilentSince[&silent] = Clock::now();
        }
        if (inherited != nullptr)
            setenv("MIVRA_BIND_ADDRESS", kept.c_str(), 1);
        else
            unsetenv("MIVRA_BIND_ADDRESS");
    }

    // Pongs to pings the server never sent, from a socket of their own.
    void FloodPongs()
    {
        if (m_PongSocket < 0)
            m_PongSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = m_Server.binaryAddress;
        target.sin_port = htons(m_Server.port);
        static const char kPong[] = "\xFF\xFFMIVRA-PONG";
        for (int i = 0; i < 500; ++i)
            sendto(m_PongSocket, kPong, sizeof(kPong) - 1, 0, reinterpret_cast<sockaddr*>(&target),
                   sizeof(target));
    }

    std::unique_ptr<NetPacket> AwaitMessage(std::uint8_t kind, Clock::time_point deadline)
    {
        while (Clock::now() < deadline)
        {
            while (auto packet = m_Peer.Receive())
            {
                if (packet->data.front() == kind)
                    return packet;
                // A server not yet listening, or one that let the peer go.
                if (packet->fromKit && packet->data.front() != kNetNewIncomingConnection)
                    return nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return nullptr;
    }

    // The batches the server hands out on request add to the view IDs it owns.
    void LearnBatch(const NetPacket& packet)
    {
        NetBitStream message(packet.data.data(), packet.data.size());
        std::uint8_t identifier = 0;
        std::string name;
        std::uint32_t bits = 0;
        std::int32_t batch = 0;
        if (message.ReadByte(identifier) && identifier == kNetRPC && DecodeString(message, name) &&
            name == "__RPCReceiveViewIDBatch" && message.ReadUInt32(bits) && message.ReadInt32(batch))
        {
            for (std::uint32_t id = 0; id < 50; ++id)
                m_OwnIDs.push_back(std::uint32_t(batch) * 50 + id);
        }
    }

    void Send(const NetBitStream& message) { m_Peer.Send(message, kNetReliableOrdered, 0, m_Server, false); }

    void Send(std::initializer_list<std::uint8_t> bytes)
    {
        const std::vector<std::uint8_t> data(bytes);
        m_Peer.Send(data.data(), data.size(), kNetReliableOrdered, 0, m_Server, false);
    }

    void Call(const char* name, const NetBitStream& frame)
    {
        const std::uint64_t now = NetClock();
        m_Peer.CallRPC(name, frame, kNetReliableOrdered, 0, m_Server, false, &now);
    }

    // The lobby's question, in a mode, with padding the question does not read.
    void Ask(int mode, std::size_t padding, std::int32_t target = -1)
    {
        NetBitStream frame;
        kLobbyView.Write(frame);
        frame.WriteBits(std::uint32_t(mode), 3);
        if (mode == kRPCSpecificPlayer)
        {
            frame.WriteBit(true);
            frame.WriteInt32(target);
        }
        NetworkStreamPacker packer(frame, false);
        std::int32_t question = 1000;
        packer.SerializeInt(question);
        const std::vector<std::uint8_t> bytes(padding, 0x5A);
        frame.WriteBytes(bytes.data(), bytes.size());
        Call("Ask", frame);
    }

    void Instantiate(std::vector<NetworkViewID> viewIDs)
    {
        NetBitStream frame;
        NetworkStreamPacker packer(frame, false);
        std::int32_t group = 0;
        packer.SerializeInt(group);
        for (std::int32_t word : {11, 22, 33, 44})
            packer.SerializeInt(word);
        std::uint8_t wholeGameObject = 255;
        packer.SerializeChar(wholeGameObject);
        Vector3f position(0.0f, 5.0f, 0.0f);
        Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
        packer.SerializeVector3(position, 0.0f);
        packer.SerializeQuaternion(rotation, 0.0f);
        std::int32_t count = std::int32_t(viewIDs.size());
        packer.SerializeInt(count);
        for (NetworkViewID& viewID : viewIDs)
            packer.SerializeViewID(viewID);
        Call("__RPCNetworkInstantiate", frame);
    }

    NetworkViewID NextOwnID()
    {
        const std::uint32_t id = m_OwnIDs.empty() ? 1u : m_OwnIDs[m_NextID++ % m_OwnIDs.size()];
        return NetworkViewID{0, id, NetworkViewID::kAllocated};
    }

    void Attack(int round)
    {
        switch (round % 8)
        {
        case 0:
            for (const std::uint8_t notice :
                 {kNetConnectionRequestAccepted, kNetConnectionAttemptFailed, kNetNewIncomingConnection,
                  kNetNoFreeIncomingConnections, kNetDisconnectionNotification, kNetConnectionLost,
                  kNetConnectionBanned, kNetInvalidPassword, kNetPong, kNetNatPunchthroughSucceeded})
            {
                Send({notice, 1, 0, 0, 0, 0, 0, 0, 0});
                Send({kNetTimestamp, 0, 0, 0, 0, 0, 0, 0, 1, notice});
            }
            Send({kServerInitRequest, 0, 0, 0, 1});
            break;
        case 1:
            for (int i = 0; i < 20; ++i)
                Call("__RPCRequestViewIDBatch", NetBitStream());
            break;
        case 2:
            for (int i = 0; i < 40; ++i)
                Instantiate({NextOwnID()});
            Instantiate({NetworkViewID()});
            Instantiate({NetworkViewID{0, 1, NetworkViewID::kAllocated}});
            Instantiate({kLobbyView});
            Instantiate({NextOwnID(), NextOwnID(), NetworkViewID{0, m_OwnIDs.empty() ? 1 : m_OwnIDs[0], 0},
                         NetworkViewID{0, m_OwnIDs.empty() ? 1 : m_OwnIDs[0], 0}});
            break;
        case 3:
            for (int i = 0; i < 5; ++i)
                Ask(kRPCOthers | kRPCBuffered, 60 * 1024);
            break;
        case 4:
            Ask(kRPCOthers, 300 * 1024);
            Ask(kRPCSpecificPlayer, 100 * 1024, 1);
            Ask(kRPCAll, 100 * 1024);
            break;
        case 5:
        {
            NetBitStream state;
            state.WriteByte(kStateUpdate);
            kLobbyView.Write(state);
            state.WriteUInt32(0xFFFFFFFFu);
            Send(state);
            NetBitStream remove;
            remove.WriteByte(kRemoveRPCs);
            remove.WriteInt32(-1);
            NetworkViewID().Write(remove);
            remove.WriteUInt32(~0u);
            Send(remove);
            break;
        }
        case 6:
            // Arguments that do not read as the question's.
            for (int mode : {int(kRPCOthers | kRPCBuffered), int(kRPCAll)})
            {
                NetBitStream frame;
                kLobbyView.Write(frame);
                frame.WriteBits(std::uint32_t(mode), 3);
                frame.WriteBits(1, 5);
                Call("Ask", frame);
            }
            break;
        default:
            Send({kClientInit, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 50, 0, 0, 0, 0});
            Send({kNetRPC, 0xFF, 0xFF});
            break;
        }
        // Names and view IDs that make no two reports alike.
        for (int i = 0; i < 20; ++i)
        {
            const std::uint32_t varying = std::uint32_t(round * 20 + i);
            Call((std::string(4000, 'x') + std::to_string(varying)).c_str(), NetBitStream());
            NetBitStream frame;
            NetworkViewID{0, 100000 + varying, NetworkViewID::kAllocated}.Write(frame);
            frame.WriteBits(std::uint32_t(kRPCServer), 3);
            Call("Ask", frame);
        }
    }

    NetPeer m_Peer;
    std::array<NetPeer, 6> m_Silent;
    std::map<const NetPeer*, Clock::time_point> m_SilentSince;
    int m_PongSocket = -1;
    NetAddress m_Server;
    int m_Player = -1;
    std::vector<std::uint32_t> m_OwnIDs;
    std::size_t m_NextID = 0;
};

// The resident set sizes the server logged, in kB, in order.
std::vector<long> MemorySamples(const std::string& log)
{
    std::vector<long> samples;
    for (const std::string& line : LinesStartingWith(log, {"server memory "}))
        samples.push_back(std::stol(line.substr(14)));
    return samples;
}

TEST(HostileClient, TheServerKeepsServingTwoClientsWithinItsMemoryWhileAThirdAttacksItForAMinute)
{
    GameFolder server("ServedGame");
    GameFolder clientA("ServedGame");
    GameFolder clientB("ServedGame");
    // Freed memory held for checks would hide what the server keeps.
    server.SetEnvironment(
        "ASAN_OPTIONS=" + std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
        ":quarantine_size_mb=16");
    const int port = FreeUdpPort();
    const auto run = [port](const GameFolder& folder, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"-batchmode", "-logfile", (folder.Root() / "peer.log").string(),
                                             "-port", std::to_string(port)});
        return std::async(std::launch::async, [&folder, arguments] { return folder.Run(arguments); });
    };
    const std::string seconds = std::to_string(kAttackSeconds + 5);
    auto serverRun = run(server, {"-clients", "3"});
    // The clients would give up on a server still starting.
    const bool serving = AwaitLogLine(server.Root() / "peer.log", "server start NoError", serverRun);
    ASSERT_TRUE(serving) << serverRun.get().output;
    auto aRun = run(clientA, {"-name", "A", "-seconds", seconds});
    auto bRun = run(clientB, {"-name", "B", "-seconds", seconds});
    Attacker attacker{std::uint16_t(port)};
    const auto start = Clock::now();
    attacker.AttackUntil(start + std::chrono::seconds(kAttackSeconds / 3));
    // A newcomer joins the server that the attack keeps full of connections
    // that never join.
    GameFolder clientD("ServedGame");
    auto dRun = run(clientD, {"-name", "D", "-seconds", std::to_string(kAttackSeconds / 3)});
    attacker.AttackUntil(start + std::chrono::seconds(kAttackSeconds));
    const ChildProcessResult results[] = {serverRun.get(), aRun.get(), bRun.get(), dRun.get()};
    const std::string serverText = ReadFile(server.Root() / "peer.log");
    const std::string aText = ReadFile(clientA.Root() / "peer.log");
    const std::string bText = ReadFile(clientB.Root() / "peer.log");
    const std::string dText = ReadFile(clientD.Root() / "peer.log");
    for (const ChildProcessResult& result : results)
        ASSERT_EQ(result.exitCode, 0) << result.output << aText << bText << dText;

    for (const std::string* text : {&aText, &bText, &dText})
    {
        EXPECT_NE(text->find(", all answered; balls of others seen"), std::string::npos) << *text;
        for (const char* failure : {"lost the server", "gave up", "could not join"})
            EXPECT_EQ(text->find(failure), std::string::npos) << failure << "\n" << *text;
    }
    for (const char* line :
         {"server heard goodbye from A", "server heard goodbye from B", "server heard goodbye from D"})
        EXPECT_NE(serverText.find(line), std::string::npos) << line;
    // Each attack was met and reported.
    for (const char* refusal :
         {"Unhandled message 19 from", "Ignored a second initialisation request",
          "view ID batches; the request was refused",
          "refused because it names view IDs the player does not own", "is already in use",
          "because it asked for more than", "was refused because the buffer holds",
          "a forwarded call may carry", "bytes a second to be forwarded",
          "Failed to invoke arriving RPC method because the parameters didn't match", "who does not own it",
          "did not ask to join"})
        EXPECT_NE(serverText.find(refusal), std::string::npos) << refusal;
    // Reports of what the attacker sent stay within its budget, however they vary.
    EXPECT_NE(serverText.find("Further reports like the last from 127.0.0.1:"), std::string::npos);
    EXPECT_LT(serverText.size(), 4u * 1024 * 1024);
    // The connections that never joined came from their own address, and went.
    EXPECT_NE(serverText.find("Closed the connection from 127.0.0.2:"), std::string::npos);
    const std::vector<long> memory = MemorySamples(serverText);
    ASSERT_GE(memory.size(), 4u);
    // What the server holds for a player and for all is bounded: it grows by
    // a few megabytes over the minute.
    const long grown = *std::max_element(memory.begin(), memory.end()) - memory[1];
    std::string samples;
    for (const long sample : memory)
        samples += std::to_string(sample) + " ";
    EXPECT_LT(grown, 48 * 1024) << "kB resident, sampled: " << samples;
}

// The string, made first, would be left to a collection that the byte
// array's allocation runs; the serializer's disconnection would leave the
// state pass sending to players that are gone.
TEST(ServerScripts, GetTheirArgumentsWholeUnderCollectionsAndMayEndTheGameWhileStateIsSent)
{
    GameFolder server("ServerScriptsGame");
    // A small nursery, cleared at each collection: the call's arrays fill it
    // while its arguments are made, and what a collection missed reads as
    // zeros or as what was made after it.
    server.SetEnvironment("MONO_GC_PARAMS=nursery-size=32k");
    server.SetEnvironment("MONO_GC_DEBUG=clear-at-gc");
    const int port = FreeUdpPort();
    const fs::path log = server.Root() / "server.log";
    auto serverRun = std::async(
        std::launch::async,
        [&] {
            return server.Run({"-batchmode", "-logfile", log.string(), "-port", std::to_string(port)});
        });
    Attacker player{std::uint16_t(port)};
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!player.Join(deadline) && Clock::now() < deadline &&
           serverRun.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (serverRun.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        player.Drain();
    const ChildProcessResult result = serverRun.get();
    const std::string text = ReadFile(log);
    ASSERT_EQ(result.exitCode, 0) << result.output << text;
    for (const char* line : {"server start NoError",
                             "server Blob a string made first/then another/and a third/and a "
                             "last/7000:885108 7000:885196 7000:885284 "
                             "7000:885372 7000:885460 7000:885548 ",
                             "server player 1 joins", "server serializer disconnects"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    for (const char* failure : {"Failed to send", "timed out"})
        EXPECT_EQ(text.find(failure), std::string::npos) << failure << "\n" << text;
}
} // namespace
