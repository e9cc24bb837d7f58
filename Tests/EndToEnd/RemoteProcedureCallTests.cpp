// Three real players on loopback: buffered calls replayed to a late joiner,
// a client's own calls taken back, a call from one client to another
// relayed by the server, and calls that do not fit their declaration.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace
{
using namespace EndToEnd;

void ExpectInOrder(const std::string& log, std::initializer_list<const char*> lines)
{
    std::size_t at = 0;
    for (const char* line : lines)
    {
        const std::size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << log;
        if (found != std::string::npos)
            at = found;
    }
}

TEST(RemoteProcedureCalls, ALateJoinerHearsTheBufferedCallsThatAreLeftAndWhispersToAnotherClient)
{
    GameFolder server("RemoteCallServerGame");
    GameFolder clientA("RemoteCallClientGame");
    GameFolder clientB("RemoteCallClientGame");
    const std::string port = std::to_string(FreeUdpPort());
    const auto run = [&port](const GameFolder& folder, const char* name)
    {
        const std::string log = (folder.Root() / "peer.log").string();
        return std::async(
            std::launch::async,
            [&folder, log, name, port] {
                return folder.Run({"-batchmode", "-logfile", log, "-port", port, "-name", name});
            });
    };
    auto serverRun = run(server, "server");
    auto aRun = run(clientA, "A");
    auto bRun = run(clientB, "B");
    const ChildProcessResult results[] = {serverRun.get(), aRun.get(), bRun.get()};
    const std::string serverText = ReadFile(server.Root() / "peer.log");
    const std::string aText = ReadFile(clientA.Root() / "peer.log");
    const std::string bText = ReadFile(clientB.Root() / "peer.log");
    for (const ChildProcessResult& result : results)
        ASSERT_EQ(result.exitCode, 0) << result.output << serverText << aText << bText;

    // All runs on the sender at once, inside the call.
    ExpectInOrder(serverText, {"server before All", "server Note all from server", "server after All"});
    for (const char* refusal :
         {"Sending RPC failed because 'Note' parameter 0 didn't match the RPC declaration.",
          "Sending RPC 'Note' failed because the number of supplied parameters doesn't match the rpc "
          "declaration.",
          "RPC call failed because the function 'Missing' does not exist in the any script attached"})
        EXPECT_NE(serverText.find(refusal), std::string::npos) << refusal << "\n" << serverText;
    ExpectInOrder(serverText, {"server Note A note", "server Pin A pin", "server heard A is ready"});
    ExpectInOrder(aText, {"A OnConnectedToServer as player 1", "A Note server note", "A Pin server pin",
                          "A Whisper from B"});
    // B joins after A took back its pin: the server's calls and A's note are replayed, A's pin is not.
    EXPECT_NE(bText.find("B OnConnectedToServer as player 2"), std::string::npos) << bText;
    ExpectInOrder(bText, {"B Note server note", "B Pin server pin", "B Note A note", "B WhisperBack from A"});
    EXPECT_EQ(bText.find("A pin"), std::string::npos) << bText;
    EXPECT_EQ(bText.find("all from server"), std::string::npos) << bText;
    for (const std::string* text : {&serverText, &aText, &bText})
    {
        for (const char* failure : {"timed out", "lost the server early"})
            EXPECT_EQ(text->find(failure), std::string::npos) << failure << "\n" << *text;
    }
}
} // namespace
