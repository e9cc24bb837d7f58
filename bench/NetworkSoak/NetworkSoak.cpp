// The two ends of the network soak (run.sh runs them): a kit server that
// echoes every message reliably and in order to its sender, and N kit
// clients that each send a numbered reliable message every 50 ms and check
// that the echoes come back complete and in order. Each end prints a line
// every report interval; see README.md.
//
//   network_soak server PORT CLIENTS SECONDS
//   network_soak clients PORT CLIENTS SECONDS
#include "Runtime/Network/NetPeer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// This first byte marks a soak payload. Decode compares it, so it must stay the same in both
// roles.
constexpr std::uint8_t kSoakMessage = 200;
// The length is fixed and Decode rejects anything else. A message uses 1 + 16 = 17 bytes and the
// other 47 are filler, so SoakMessage can grow to 63 bytes before Encode would write past the
// buffer.
constexpr std::size_t kMessageBytes = 64;
constexpr std::uint64_t kSendIntervalMs = 50;
constexpr std::uint64_t kReportIntervalMs = 10000;
// A frame's worth of idling between looks at the queues, as a game does.
constexpr std::chrono::milliseconds kFrame{1};

// Copied to and from the packet as raw memory, so it must stay trivially copyable. The fields take
// 4 + 4 + 8 = 16 bytes with no padding between them.
struct SoakMessage
{
    std::uint32_t client = 0;
    std::uint32_t sequence = 0;
    // Read from the clients' own NetClock and compared with the same clock when the echo returns,
    // so the two ends need no common time.
    std::uint64_t sentAtMs = 0;
};

// Lays out the tag at byte 0 and the struct from byte 1; the bytes after the struct keep the fill
// value.
std::vector<std::uint8_t> Encode(const SoakMessage& message)
{
    std::vector<std::uint8_t> bytes(kMessageBytes, 0x5A);
    bytes[0] = kSoakMessage;
    std::memcpy(bytes.data() + 1, &message, sizeof(message));
    return bytes;
}

// Tells an echoed or incoming soak message from the kit's own notices and copies it out. On false,
// message is left untouched, and the caller goes on to look at the packet as a notice.
bool Decode(const NetPacket& packet, SoakMessage& message)
{
    // The size is tested before data[0] is read, so an empty packet is turned down without being
    // indexed.
    if (packet.fromKit || packet.data.size() != kMessageBytes || packet.data[0] != kSoakMessage)
        return false;
    // The struct starts at an odd offset, so it is copied out with memcpy rather than read through
    // a cast pointer, which could be misaligned.
    std::memcpy(&message, packet.data.data() + 1, sizeof(message));
    return true;
}

// Reads the process's resident memory from the Linux proc file. It returns -1 when the file can't
// be opened or has no such line, so on other systems the report shows -1 and the soak still runs.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        // Searching backwards from position 0 can match only at the start of the line. std::stol
        // then skips the blanks after the six-character label and stops at the unit: "VmRSS:
        // 5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

int RunServer(std::uint16_t port, int clients, std::uint64_t seconds)
{
    NetPeer server;
    if (!server.Startup(clients + 4, port))
    {
        std::fprintf(stderr, "the server could not start on port %u\n", unsigned(port));
        return 1;
    }
    server.SetMaximumIncomingConnections(clients + 4);
    const std::uint64_t start = NetClock();
    std::uint64_t nextReport = start + kReportIntervalMs;
    std::uint64_t echoed = 0, joined = 0, closed = 0;
    while (NetClock() - start < seconds * 1000)
    {
        bool idle = true;
        // Drains the queue until Receive returns null; each packet is freed at the end of its pass
        // through the loop.
        while (std::unique_ptr<NetPacket> packet = server.Receive())
        {
            idle = false;
            SoakMessage message;
            if (Decode(*packet, message))
            {
                // The received bytes go back unchanged, so the client finds its own sequence and
                // send time in the echo. The delivery arguments match those of the client's send.
                server.Send(packet->data.data(), packet->data.size(), kNetReliableOrdered, 0, packet->sender,
                            false);
                ++echoed;
            }
            else if (packet->fromKit && packet->data[0] == kNetNewIncomingConnection)
            {
                server.MarkJoined(packet->sender);
                ++joined;
            }
            else if (packet->fromKit && (packet->data[0] == kNetConnectionLost ||
                                         packet->data[0] == kNetDisconnectionNotification))
            {
                ++closed;
                std::printf("server t=%llus lost %s (%d)\n",
                            static_cast<unsigned long long>((NetClock() - start) / 1000),
                            packet->sender.ToString().c_str(), int(packet->data[0]));
            }
        }
        // Checked between drains of the queue, so a report can come late but never splits a batch.
        if (NetClock() >= nextReport)
        {
            std::printf("server t=%llus connections=%d joined=%llu closed=%llu echoed=%llu rss_kb=%ld\n",
                        static_cast<unsigned long long>((NetClock() - start) / 1000),
                        server.GetConnectionCount(), static_cast<unsigned long long>(joined),
                        static_cast<unsigned long long>(closed), static_cast<unsigned long long>(echoed),
                        ResidentKilobytes());
            // When stdout goes to a file or pipe it is block-buffered; without the flush a long
            // run would show its lines much later.
            std::fflush(stdout);
            // Stepping from the planned time rather than the current one keeps reports at 10, 20,
            // 30 seconds even if one is late.
            nextReport += kReportIntervalMs;
        }
        // Sleeps only after a pass that received nothing; while packets keep arriving the server
        // looks again at once.
        if (idle)
            std::this_thread::sleep_for(kFrame);
    }
    server.Shutdown(100);
    return 0;
}

// One simulated player with its own peer, so each client has its own connection and its own
// numbering.
struct SoakClient
{
    NetPeer peer;
    bool connected = false;
    std::uint32_t nextSequence = 0;
    // The sequence the next echo should carry. It starts at 0 together with nextSequence, and both
    // must be reset together.
    std::uint32_t expectedEcho = 0;
    // A NetClock time in milliseconds, meaningful only while connected is true; it is set when the
    // connection is accepted.
    std::uint64_t nextSendAt = 0;
    std::uint64_t drops = 0;
    std::uint64_t failedAttempts = 0;
};

int RunClients(std::uint16_t port, int count, std::uint64_t seconds)
{
    NetAddress server;
    server.binaryAddress = htonl(0x7F000001);
    server.port = port;
    std::vector<std::unique_ptr<SoakClient>> clients;
    for (int i = 0; i < count; ++i)
    {
        clients.push_back(std::make_unique<SoakClient>());
        clients.back()->peer.Startup(2, 0);
        clients.back()->peer.Connect("127.0.0.1", port, "");
    }
    const std::uint64_t start = NetClock();
    std::uint64_t nextReport = start + kReportIntervalMs;
    // intervalWorstMs starts over at each report, while worstRoundTripMs gathers the worst of the
    // whole run.
    std::uint64_t sent = 0, delivered = 0, outOfOrder = 0, worstRoundTripMs = 0, intervalWorstMs = 0;
    while (NetClock() - start < seconds * 1000)
    {
        // One reading serves the whole pass, for send times and the report check. Round trips read
        // the clock afresh, so time spent within the pass counts too.
        const std::uint64_t now = NetClock();
        for (std::size_t index = 0; index < clients.size(); ++index)
        {
            SoakClient& client = *clients[index];
            while (std::unique_ptr<NetPacket> packet = client.peer.Receive())
            {
                SoakMessage message;
                if (Decode(*packet, message))
                {
                    // The expectation follows what arrived, so one gap counts once: if 5 is due
                    // and 7 comes, the count rises by one and 8 is due next.
                    outOfOrder += message.sequence != client.expectedEcho ? 1 : 0;
                    client.expectedEcho = message.sequence + 1;
                    ++delivered;
                    const std::uint64_t roundTrip = NetClock() - message.sentAtMs;
                    intervalWorstMs = std::max(intervalWorstMs, roundTrip);
                    continue;
                }
                if (!packet->fromKit)
                    continue;
                switch (packet->data[0])
                {
                case kNetConnectionRequestAccepted:
                    client.connected = true;
                    // Makes the first message due in this same pass, and keeps a reconnected
                    // client from sending a backlog for the time it was away.
                    client.nextSendAt = now;
                    break;
                case kNetConnectionAttemptFailed:
                    // Attempts are retried without limit and counted apart from drops; they do not
                    // affect the exit code.
                    ++client.failedAttempts;
                    client.peer.Connect("127.0.0.1", port, "");
                    break;
                case kNetConnectionLost:
                case kNetDisconnectionNotification:
                    ++client.drops;
                    std::printf("clients t=%llus client %zu dropped (%d)\n",
                                static_cast<unsigned long long>((now - start) / 1000), index,
                                int(packet->data[0]));
                    // A new connection starts its numbering over.
                    client.connected = false;
                    // If expectedEcho kept its old value, the first echo on the new connection,
                    // number 0, would count as out of order.
                    client.nextSequence = client.expectedEcho = 0;
                    client.peer.Connect("127.0.0.1", port, "");
                    break;
                default:
                    break;
                }
            }
            // Sends at most one message per client and pass, after that client's queue has been
            // drained.
            if (client.connected && now >= client.nextSendAt)
            {
                const std::vector<std::uint8_t> bytes =
                    Encode(SoakMessage{std::uint32_t(index), client.nextSequence++, now});
                client.peer.Send(bytes.data(), bytes.size(), kNetReliableOrdered, 0, server, false);
                // The schedule advances from the due time: due at 1000 and sent at 1003, the next
                // is due at 1050, not 1053. After a stall the client catches up with one message
                // per pass.
                client.nextSendAt += kSendIntervalMs;
                ++sent;
            }
        }
        if (now >= nextReport)
        {
            // The interval's worst must be folded in here, before it is cleared below.
            worstRoundTripMs = std::max(worstRoundTripMs, intervalWorstMs);
            std::uint64_t drops = 0, failedAttempts = 0;
            int connected = 0;
            for (const auto& client : clients)
            {
                drops += client->drops;
                failedAttempts += client->failedAttempts;
                connected += client->connected ? 1 : 0;
            }
            std::printf(
                "clients t=%llus connected=%d drops=%llu failed_attempts=%llu sent=%llu delivered=%llu "
                "out_of_order=%llu worst_round_trip_ms=%llu\n",
                static_cast<unsigned long long>((now - start) / 1000), connected,
                static_cast<unsigned long long>(drops), static_cast<unsigned long long>(failedAttempts),
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(delivered),
                static_cast<unsigned long long>(outOfOrder),
                static_cast<unsigned long long>(intervalWorstMs));
            std::fflush(stdout);
            intervalWorstMs = 0;
            nextReport += kReportIntervalMs;
        }
        std::this_thread::sleep_for(kFrame);
    }
    // Takes in the last, partly filled interval, which no report has covered.
    worstRoundTripMs = std::max(worstRoundTripMs, intervalWorstMs);
    std::uint64_t drops = 0;
    for (const auto& client : clients)
    {
        drops += client->drops;
        client->peer.Shutdown(100);
    }
    std::printf("clients done: %d clients, %llu drops, %llu sent, %llu delivered, %llu out of order, worst "
                "round trip %llu ms\n",
                count, static_cast<unsigned long long>(drops), static_cast<unsigned long long>(sent),
                static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(outOfOrder),
                static_cast<unsigned long long>(worstRoundTripMs));
    // Returns 2 for drops or misordered echoes, apart from the 1 that main returns for bad
    // arguments. Sent and delivered may differ at the end, as the last messages can still be under
    // way.
    return drops == 0 && outOfOrder == 0 ? 0 : 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: %s server|clients PORT CLIENTS SECONDS\n", argv[0]);
        return 1;
    }
    const std::string role = argv[1];
    const auto port = std::uint16_t(std::stoi(argv[2]));
    const int clients = std::stoi(argv[3]);
    const auto seconds = std::uint64_t(std::stoull(argv[4]));
    if (role == "server")
        return RunServer(port, clients, seconds);
    if (role == "clients")
        return RunClients(port, clients, seconds);
    std::fprintf(stderr, "the role is server or clients, not %s\n", role.c_str());
    return 1;
}
