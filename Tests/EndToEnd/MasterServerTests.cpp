// Two real players meet through the loopback master server: one hosts with
// NAT punch-through and registers, the other lists the hosts, tests its
// connection against the tester service and joins by GUID through the
// facilitator; the host then removes its row.
#include "Runtime/Network/NetworkUtility.h"
#include "Tests/EndToEnd/GameRun.h"
#include "Tests/TestSupport/Network/NetworkServiceDoubles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace
{
using namespace EndToEnd;

// The two games run as child processes on other threads while this thread pumps the three
// services; everything is judged afterwards from the exit codes, the two log files and what the
// services recorded.
TEST(MasterServer, AClientListsARegisteredHostAndJoinsItByGUIDThroughTheFacilitator)
{
    // Also the expected content of the listed host's ip field further down, so the game must list
    // the same addresses in the same order.
    const std::vector<std::string> addresses = GetIPs();
    if (addresses.empty())
        GTEST_SKIP()
            << "a host is listed with its interface addresses, and this machine has none but loopback";
    MasterServerDouble masterServer;
    FacilitatorDouble facilitator;
    ConnectionTesterDouble tester;
    // The services start before their ports go into the command lines and before either game runs.
    ASSERT_TRUE(masterServer.Start() && facilitator.Start() && tester.Start());
    GameFolder host("MasterServerHostGame");
    GameFolder client("MasterServerClientGame");
    const fs::path hostLog = host.Root() / "host.log";
    const fs::path clientLog = client.Root() / "client.log";
    const std::vector<std::string> ports = {"-masterport",      std::to_string(masterServer.GetPort()),
                                            "-facilitatorport", std::to_string(facilitator.GetPort()),
                                            "-testerport",      std::to_string(tester.GetPort())};
    // The inner lambda copies the arguments, which are local to this call, but only refers to the
    // folder, so both folders must outlive the futures.
    const auto run = [&ports](const GameFolder& folder, const fs::path& log)
    {
        std::vector<std::string> arguments = {"-batchmode", "-logfile", log.string()};
        arguments.insert(arguments.end(), ports.begin(), ports.end());
        return std::async(std::launch::async, [&folder, arguments] { return folder.Run(arguments); });
    };
    auto hostRun = run(host, hostLog);
    auto clientRun = run(client, clientLog);
    // The 1 ms wait paces the loop while the host runs; the client is only polled, and only once
    // the host has ended. Pumping goes on until both are done, because the services answer only
    // from these Update calls.
    while (hostRun.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready ||
           clientRun.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    {
        masterServer.Update();
        facilitator.Update();
        tester.Update();
    }
    const ChildProcessResult hostResult = hostRun.get();
    const ChildProcessResult clientResult = clientRun.get();
    const std::string hostText = ReadFile(hostLog);
    const std::string clientText = ReadFile(clientLog);
    ASSERT_EQ(hostResult.exitCode, 0) << hostResult.output << hostText;
    ASSERT_EQ(clientResult.exitCode, 0) << clientResult.output << clientText;

    const std::vector<std::string> guid = LinesStartingWith(hostText, {"host guid "});
    // Exactly one line, which also makes the front() below valid.
    ASSERT_EQ(guid.size(), 1u) << hostText;
    std::string joined;
    // Joined with commas and none at the ends: A and B give "A,B".
    for (const std::string& address : addresses)
        joined += (joined.empty() ? "" : ",") + address;
    // Each line is looked for on its own, so the order in the log is not checked.
    for (const std::string& line :
         {std::string("host start NoError"), std::string("host OnMasterServerEvent Registered"),
          std::string("host OnPlayerConnected 1"), std::string("host OnPlayerDisconnected 1"),
          std::string("host unregistered")})
        EXPECT_NE(hostText.find(line), std::string::npos) << line << "\n" << hostText;
    // The host's row is matched in two pieces, up to " port " and from " password", which leaves
    // the port number itself unchecked. substr(10) cuts the ten characters of "host guid " and
    // keeps the GUID.
    for (const std::string& line :
         {std::string("client master server at 127.0.0.1:") + std::to_string(masterServer.GetPort()) +
              ", facilitator at 127.0.0.1:" + std::to_string(facilitator.GetPort()),
          std::string("client tester at 127.0.0.1:") + std::to_string(tester.GetPort()),
          std::string("client proxy port 4464"), std::string("client connection test FullConeNat"),
          std::string("client OnMasterServerEvent HostReceived"),
          "client host nat True type MivraLoopbackGame name Loopback game players 1 of 5 ip " + joined +
              " port ",
          " password False comment two players and a master server guid " + guid.front().substr(10),
          std::string("client connect NoError"), std::string("client OnConnectedToServer as player 1")})
        EXPECT_NE(clientText.find(line), std::string::npos) << line << "\n" << clientText;
    for (const std::string* text : {&hostText, &clientText})
        EXPECT_EQ(text->find("timed out"), std::string::npos) << *text;

    // The host's row was added and removed by its own request.
    const std::vector<std::string>& events = masterServer.GetEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "added row 1 to MivraLoopbackGame"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "removed row 1 from MivraLoopbackGame"), events.end());
    // at() throws for a game type without a table, so the table must still exist after its last
    // row is gone.
    EXPECT_TRUE(masterServer.GetTables().at("MivraLoopbackGame").empty());
    // One join by GUID leaves one event; a second recorded one fails the test.
    EXPECT_EQ(facilitator.GetEvents().size(), 1u);
}
} // namespace
