// The network manager as a server, against a rogue kit peer that forges the
// messages of other roles and sends truncated ones.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStreamPacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{
// The kit's clock as the server sees it, moved by the tests.
std::uint64_t g_Now = 0;
// The manager's peer asks this for the time once SetUp has passed it to SetClock. A test that
// leaves g_Now alone therefore stays within one instant of server time, however long its loops run
// on the real clock, and rate limits or timeouts give exact counts.
std::uint64_t TestClock()
{
    return g_Now;
}

// Counts entries, not occurrences: an entry that holds the text twice counts once, and an empty
// text would match each entry. Tests use it where the number of reports matters and Contains would
// say too little.
std::size_t CountEntries(const LogCapture& log, const std::string& text)
{
    // Kept in a local so that begin() and end() below belong to the same list even if Entries()
    // hands out a new copy at each call.
    const std::vector<LogCapture::Entry> entries = log.Entries();
    return std::size_t(std::count_if(entries.begin(), entries.end(),
                                     [&](const LogCapture::Entry& entry)
                                     { return entry.message.find(text) != std::string::npos; }));
}

// A manager and a kit peer of the test's own that plays the other side.
class ManagerAndPeer : public ::testing::Test
{
protected:
    // The object model has to be running before NewObject can make the manager, and the clock is
    // swapped before a derived fixture starts the server, so whatever the server times is timed by
    // TestClock. Derived fixtures call this first. Managers and peers that tests make themselves
    // keep their own clock.
    void SetUp() override
    {
        StartObjectModel<NetworkManager, GameObject, Transform, NetworkView>();
        FillManagerClassIDs(GetManagerTable());
        manager = NewObject<NetworkManager>();
        ASSERT_TRUE(SetManagerInSlot(kNetworkManagerSlot, manager));
        // The server's clock stands still unless a test moves it.
        g_Now = NetClock();
        manager->GetPeer().SetClock(&TestClock);
    }

    // googletest runs this even when SetUp or the test stopped at a fatal failure, so the rogue or
    // the server may never have started here. The slot is emptied before the manager is destroyed;
    // in the other order it would hold a dangling pointer for a moment.
    void TearDown() override
    {
        rogue.Shutdown(0);
        manager->Disconnect(0, true);
        SetManagerInSlot(kNetworkManagerSlot, nullptr);
        DestroyObjectLocked(manager);
    }

    // Runs the manager's updates until the rogue receives a packet of that kind.
    std::unique_ptr<NetPacket> Await(std::uint8_t kind)
    {
        // The deadline uses the real clock. Measured by g_Now it would never pass, because nothing
        // in this loop moves the test clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            manager->NetworkUpdate();
            // Packets of other kinds are taken from the queue and lost. A test that waits for two
            // kinds must wait for them in the order they arrive, while packets queued behind the
            // one returned stay there for the next call.
            while (auto packet = rogue.Receive())
            {
                if (packet->data.front() == kind)
                    return packet;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A null result means the ten seconds ran out. Callers check it with ASSERT_NE before they
        // read the packet's data.
        return nullptr;
    }

    void Send(std::initializer_list<std::uint8_t> bytes) { Send(std::vector<std::uint8_t>(bytes)); }
    void Send(const std::vector<std::uint8_t>& data)
    {
        // ASSERT_TRUE leaves only this helper when it fails: the failure is recorded, but the
        // calling test runs on. The address in server must have been filled in by the derived
        // fixture before the first call.
        ASSERT_TRUE(rogue.Send(data.data(), data.size(), kNetReliableOrdered, 0, server, false));
    }

    // The rogue joins as player 1.
    void Join()
    {
        // The four bytes behind the identifier are a 32-bit integer, high byte first, here 1.
        Send({kServerInitRequest, 0, 0, 0, 1});
        // The wait is part of joining. Once the answer has arrived the server has given the rogue
        // its player index and view ID batches, so a test may go on to use both.
        ASSERT_NE(Await(kClientInit), nullptr);
    }

    // A few updates so that what the rogue sent is handled.
    void Settle()
    {
        // Fifty updates with a pause of 2 ms each make at least 100 ms. That suits checks that
        // something does not happen, where there is no condition to wait for; for something that
        // must happen, SettleUntil is the right call.
        for (int i = 0; i < 50; ++i)
            Update();
    }

    // Updates until what a test waits for has happened: a loaded machine
    // may take far longer than a few updates to carry the rogue's messages.
    void SettleUntil(const std::function<bool()>& done)
    {
        // Running out of time is no failure here: the function just returns. Each caller therefore
        // repeats its condition as an expectation afterwards. The condition is tested before the
        // first update, so one that already holds costs no time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            Update();
    }

    void Update()
    {
        manager->NetworkUpdate();
        // Takes at most one packet from the rogue and throws it away. An answer that arrives
        // during Settle or SettleUntil is gone for a later Await, so a test that needs the answer
        // must call Await right after sending.
        rogue.Receive();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Made by SetUp and destroyed by TearDown through the object model, which is why it is a raw
    // pointer and no test deletes it.
    NetworkManager* manager = nullptr;
    NetPeer rogue;
    // Where the rogue's messages go. It can't be set before the server runs, since the port is
    // known only then.
    NetAddress server;
};

// A manager that serves directly, with the rogue connected but not yet joined. Each test thus
// starts with one connection and no player records, and calls Join or sends the request itself
// when it needs player 1.
class NetworkServer : public ManagerAndPeer
{
protected:
    void SetUp() override
    {
        ManagerAndPeer::SetUp();
        // Port 0 lets the system choose a free port, so tests don't collide with each other or
        // with other programs. The port chosen is read back two lines below. The result 0 means
        // success.
        ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
        // 0x7F000001 is 127.0.0.1. The address is stored in network byte order, the port beside it
        // in host order.
        server.binaryAddress = htonl(0x7F000001);
        server.port = std::uint16_t(manager->GetLocalPort());
        ASSERT_TRUE(rogue.Startup(2, 0));
        ASSERT_TRUE(rogue.Connect("127.0.0.1", server.port, ""));
        // Await also runs the manager's updates, so the server takes its part in the handshake
        // while the rogue waits for it.
        ASSERT_NE(Await(kNetConnectionRequestAccepted), nullptr);
    }
};

// The batch numbers and the view IDs fit together: with 50 IDs to a batch, batches 1 and 2 hold
// the IDs 50 to 149. ID 120 lies in batch 120 / 50 = 2 and so belongs to player 1, while the
// server's own first ID is 1, from batch 0.
TEST_F(NetworkServer, AJoiningClientGetsItsPlayerIndexAndViewIDBatchesOnce)
{
    Send({kServerInitRequest, 0, 0, 0, 1});
    const auto init = Await(kClientInit);
    ASSERT_NE(init, nullptr);
    NetBitStream message(init->data.data(), init->data.size());
    // Skips the identifier byte, which Await has already matched.
    message.IgnoreBits(8);
    std::int32_t version = 0, serverPlayer = -1, player = 0, batchSize = 0, batchCount = 0, first = 0,
                 second = 0;
    // The fields have no names on the wire, so they must be read in exactly this order; && keeps
    // that order and stops at the first one that is missing. The version is read just to get past
    // it.
    ASSERT_TRUE(message.ReadInt32(version) && message.ReadInt32(serverPlayer) && message.ReadInt32(player) &&
                message.ReadInt32(batchSize) && message.ReadInt32(batchCount) && message.ReadInt32(first) &&
                message.ReadInt32(second));
    EXPECT_EQ(serverPlayer, 0);
    EXPECT_EQ(player, 1);
    EXPECT_EQ(batchSize, 50);
    EXPECT_EQ(batchCount, 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(manager->AllocateViewID().id, 1u);
    EXPECT_EQ(manager->GetViewIDOwner({0, 120, 0}), 1);
    // rfind with start position 0 can match only at the beginning, so this tests a prefix. The
    // round trip time behind it differs from run to run and stays out of the comparison.
    EXPECT_EQ(manager->GetStatisticsText(0).rfind("Player 0\nRound trip time: ", 0), 0u)
        << manager->GetStatisticsText(0);
    EXPECT_EQ(manager->GetStatisticsText(1), "");

    // A second request would leave a ghost player with leaked batches.
    LogCapture log;
    Send({kServerInitRequest, 0, 0, 0, 1});
    // Waiting for the report first gives the count below its meaning: by then the second request
    // has been handled and not merely sent.
    SettleUntil([&] { return log.Contains("Ignored a second initialisation request"); });
    EXPECT_EQ(manager->GetPlayerRecords().size(), 1u);
    EXPECT_TRUE(log.Contains("Ignored a second initialisation request"));
}

// The rogue is connected but has not joined, so none of these messages comes from a player. Each
// has a report of its own to wait for, and the server's role, its player ID and its empty player
// list must be the same afterwards.
TEST_F(NetworkServer, ForgedAndTruncatedMessagesAreReportedAndChangeNothing)
{
    LogCapture log;
    // A client initialisation aimed at the server, before the rogue is a player.
    Send({kClientInit, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 50, 0, 0, 0, 0});
    // A time stamp takes eight bytes and then the identifier it stands before; this one ends after
    // three.
    Send({kNetTimestamp, 1, 2, 3});
    Send({kRemoveRPCs, 0});
    Send({kStateUpdate, 0x40});
    Send({kNetRPC, 0xFF});
    Send({200, 1, 2});
    const std::vector<const char*> reports = {"Unhandled message 129", "Unhandled message 27",
                                              "Unhandled message 130", "malformed state update",
                                              "Malformed RPC header",  "Unhandled message 200"};
    SettleUntil(
        [&]
        {
            return std::all_of(reports.begin(), reports.end(),
                               [&](const char* text) { return log.Contains(text); });
        });
    EXPECT_EQ(manager->GetPeerType(), kServer);
    // The forged initialisation above follows the layout a client reads: version 1, server player
    // 0, player 7, batch size 50, no batches. Had the server acted on it, its player ID would now
    // be 7.
    EXPECT_EQ(manager->GetPlayerID(), 0);
    EXPECT_TRUE(manager->GetPlayerRecords().empty());
    for (const char* text : reports)
        EXPECT_TRUE(log.Contains(text)) << text;
}

// One byte of a kit notice from a player would otherwise drop it while its
// link stays up, or tell scripts of failures that never happened.
TEST_F(NetworkServer, APeerCannotSpeakForTheKit)
{
    Send({kServerInitRequest, 0, 0, 0, 1});
    ASSERT_NE(Await(kClientInit), nullptr);
    LogCapture log;
    // These identifiers are ones the kit uses for its own notices. The same byte sent by a peer
    // over the wire has to be treated as an unknown message.
    const std::uint8_t notices[] = {
        kNetConnectionRequestAccepted, kNetConnectionAttemptFailed,   kNetNewIncomingConnection,
        kNetNoFreeIncomingConnections, kNetDisconnectionNotification, kNetConnectionLost,
        kNetConnectionBanned,          kNetInvalidPassword,           kNetPong,
        kNetNatTargetConnectionLost,   kNetNatPunchthroughSucceeded};
    for (const std::uint8_t notice : notices)
    {
        Send({notice, 1, 0, 0, 0, 0, 0, 0, 0, 0});
        // Behind a time stamp the byte after it would decide.
        Send({kNetTimestamp, 0, 0, 0, 0, 0, 0, 0, 1, notice});
    }
    // Each notice must show up under its own number. The stamped copies are reported as message
    // 27, the stamp's number, and are checked separately below.
    SettleUntil(
        [&]
        {
            return std::all_of(
                std::begin(notices), std::end(notices),
                [&](std::uint8_t notice)
                { return log.Contains("Unhandled message " + std::to_string(notice) + " from 127.0.0.1"); });
        });
    // An ASSERT, because front() on an empty vector in the next line would be undefined. The
    // player must have survived the forged farewell and the forged loss of connection.
    ASSERT_EQ(manager->GetPlayerRecords().size(), 1u);
    EXPECT_EQ(manager->GetPlayerRecords().front().playerIndex, 1);
    EXPECT_EQ(manager->GetPeerType(), kServer);
    for (const std::uint8_t notice : notices)
        EXPECT_TRUE(log.Contains("Unhandled message " + std::to_string(notice) + " from 127.0.0.1"))
            << int(notice);
    EXPECT_TRUE(log.Contains("Unhandled message 27 from 127.0.0.1"));
    // Pieces of the texts the manager logs when it believes such a notice. None may appear, which
    // shows that the notices were refused and not both refused and acted on.
    for (const char* acted : {"failed. Are you sure", "not accepting new connections", "banned", "password",
                              "Received pong", "disconnected"})
        EXPECT_FALSE(log.Contains(acted)) << acted;
}

TEST_F(NetworkServer, APlayerCannotGrowTheServerWithoutBound)
{
    Send({kServerInitRequest, 0, 0, 0, 1});
    ASSERT_NE(Await(kClientInit), nullptr);
    LogCapture log;
    const NetBitStream empty;
    // Five requests beyond the maximum pass the limit whether or not the batches handed out on
    // joining count towards it.
    for (int i = 0; i < NetworkManager::kMaximumBatchesPerPlayer + 5; ++i)
        rogue.CallRPC("__RPCRequestViewIDBatch", empty, kNetReliableOrdered, 0, server, false, nullptr);
    SettleUntil([&] { return log.Contains("view ID batches; the request was refused"); });
    EXPECT_TRUE(log.Contains("view ID batches; the request was refused"));
}

// The parameters of a network instantiation of an asset no game lists.
NetBitStream InstantiateFrame(std::int32_t count, std::vector<NetworkViewID> viewIDs)
{
    // The frame holds, in order: the group, four integers of 7, one byte of 255, the position, the
    // rotation, the count and the view IDs. The count is a parameter of its own and is not taken
    // from the list, so a test can build a frame whose count is a lie.
    NetBitStream frame;
    // With false the packer writes. Its Serialize functions serve reading as well and take their
    // values by reference, which is why even the constants here are variables and the view IDs are
    // passed by value.
    NetworkStreamPacker packer(frame, false);
    std::int32_t group = 0, word = 7;
    std::uint8_t wholeGameObject = 255;
    Vector3f position(1.0f, 2.0f, 3.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    packer.SerializeInt(group);
    for (int i = 0; i < 4; ++i)
        packer.SerializeInt(word);
    packer.SerializeChar(wholeGameObject);
    packer.SerializeVector3(position, 0.0f);
    packer.SerializeQuaternion(rotation, 0.0f);
    packer.SerializeInt(count);
    for (NetworkViewID& viewID : viewIDs)
        packer.SerializeViewID(viewID);
    return frame;
}

// One foreign view ID is enough to refuse the whole call, and a refused call must leave nothing in
// the buffer. With 50 IDs to a batch, ID 1 is the server's and ID 50 is the first that player 1
// owns.
TEST_F(NetworkServer, InstantiationsWithForeignOrMalformedViewIDsAreRefusedAndNotBuffered)
{
    Send({kServerInitRequest, 0, 0, 0, 1});
    ASSERT_NE(Await(kClientInit), nullptr);
    const NetworkViewID serverOwned{0, 1, NetworkViewID::kAllocated};
    const NetworkViewID scene{0, 1, NetworkViewID::kScene};
    const NetworkViewID own{0, 50, NetworkViewID::kAllocated};
    // The count is kept apart from the list for the last two cases: -1 is no possible count, and
    // 1000 promises far more view IDs than the single one that follows. The case with ID 50 twice
    // passes the check of ownership and fails because the ID is used up by its first mention.
    const struct
    {
        std::int32_t count;
        std::vector<NetworkViewID> viewIDs;
        const char* report;
    } cases[] = {
        {2, {own, serverOwned}, "refused because it names view IDs the player does not own"},
        {1, {scene}, "refused because it names view IDs the player does not own"},
        // A failed allocation on an honest client leaves it nothing to send.
        {1, {NetworkViewID()}, "refused because it names view IDs the player does not own"},
        {2, {own, own}, "refused because view ID AllocatedID: 50 is already in use"},
        {-1, {}, "refused because its parameters are malformed"},
        {1000, {own}, "refused because its parameters are malformed"},
    };
    for (const auto& forged : cases)
    {
        // A capture for each case. The first three expect the same report, and with a shared log
        // the entry of an earlier case would end the wait before the new call was handled.
        LogCapture log;
        rogue.CallRPC("__RPCNetworkInstantiate", InstantiateFrame(forged.count, forged.viewIDs),
                      kNetReliableOrdered, 0, server, false, nullptr);
        SettleUntil([&] { return log.Contains(forged.report); });
        EXPECT_TRUE(log.Contains(forged.report)) << forged.report;
        EXPECT_EQ(manager->GetBufferedRPCCount(), 0u) << forged.report;
    }
    // The player's own view IDs pass; the asset is then looked for.
    LogCapture log;
    // ID 50 also stood in three of the refused calls. That it passes here shows those refusals did
    // not leave it marked as in use.
    rogue.CallRPC("__RPCNetworkInstantiate", InstantiateFrame(1, {own}), kNetReliableOrdered, 0, server,
                  false, nullptr);
    SettleUntil([&] { return log.Contains("failed because the asset couldn't be found in the project"); });
    EXPECT_TRUE(log.Contains("failed because the asset couldn't be found in the project"));
}

// A frame of a network instantiation without views, padded to a size.
NetBitStream PaddedInstantiateFrame(std::size_t padding)
{
    // The frame proper is complete and the padding comes after it, so the call stays well formed
    // and just its size changes.
    NetBitStream frame = InstantiateFrame(0, {});
    const std::vector<std::uint8_t> bytes(padding, 0xA5);
    frame.WriteBytes(bytes.data(), bytes.size());
    return frame;
}

// With a limit of 30 a second the loop sends 33 calls: 30 are buffered and 3 are refused. The
// numbers are exact because the server's clock stands still, so the calls fall within one second
// even on a slow machine. The frames name no view IDs, so a check of ownership can't refuse them.
TEST_F(NetworkServer, AClientsInstantiationsAreCutAtTheirRate)
{
    Join();
    LogCapture log;
    for (int i = 0; i < NetworkManager::kMaximumInstantiatesPerSecond + 3; ++i)
        rogue.CallRPC("__RPCNetworkInstantiate", InstantiateFrame(0, {}), kNetReliableOrdered, 0, server,
                      false, nullptr);
    SettleUntil(
        [&] { return CountEntries(log, "was refused because it asked for more than 30 a second") == 3u; });
    EXPECT_EQ(CountEntries(log, "was refused because it asked for more than 30 a second"), 3u);
    EXPECT_EQ(manager->GetBufferedRPCCount(), std::size_t(NetworkManager::kMaximumInstantiatesPerSecond));
    // A second later the budget is back.
    g_Now += 1000;
    rogue.CallRPC("__RPCNetworkInstantiate", InstantiateFrame(0, {}), kNetReliableOrdered, 0, server, false,
                  nullptr);
    SettleUntil(
        [&] {
            return manager->GetBufferedRPCCount() ==
                   std::size_t(NetworkManager::kMaximumInstantiatesPerSecond) + 1;
        });
    // The earlier calls stay in the buffer when the budget is renewed, so the count goes from 30
    // to 31 and does not start again.
    EXPECT_EQ(manager->GetBufferedRPCCount(), std::size_t(NetworkManager::kMaximumInstantiatesPerSecond) + 1);
}

TEST_F(NetworkServer, WhatAClientMayHaveBufferedAndForwardedIsBoundInBytes)
{
    Join();
    LogCapture log;
    // Each call is either buffered or reported, before the clock moves on.
    const auto instantiate = [this, &log](std::size_t padding)
    {
        // A call that is accepted raises the first number, one that is refused the second. Waiting
        // for the sum to change therefore works for both outcomes, and the test need not know
        // beforehand which one to expect.
        const std::size_t before = manager->GetBufferedRPCCount() + log.Entries().size();
        rogue.CallRPC("__RPCNetworkInstantiate", PaddedInstantiateFrame(padding), kNetReliableOrdered, 0,
                      server, false, nullptr);
        SettleUntil([&] { return manager->GetBufferedRPCCount() + log.Entries().size() != before; });
    };
    instantiate(NetworkManager::kMaximumRelayedRPCBytes + 1);
    EXPECT_TRUE(log.Contains("bytes are more than the 262144 a forwarded call may carry"));
    // Each frame carries 61,440 bytes of padding. Four make 245,760 and a fifth would make
    // 307,200, so the fifth is refused and the buffer stays at 4 calls.
    for (int i = 0; i < 5; ++i)
        instantiate(60 * 1024);
    EXPECT_EQ(manager->GetBufferedRPCCount(), 4u);
    EXPECT_LE(manager->GetBufferedRPCBytes(), NetworkManager::kMaximumBufferedRPCBytesPerPlayer);
    EXPECT_TRUE(log.Contains("from player 1 was refused because the buffer holds 4 calls"));
    // Taken back, the calls free the buffer; the second's budget is spent all the same.
    Send({kRemoveRPCs, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    // The removal has no report to wait for, so the byte count falling to 0 is the sign that it
    // was handled.
    SettleUntil([&] { return manager->GetBufferedRPCBytes() == 0u; });
    EXPECT_EQ(manager->GetBufferedRPCBytes(), 0u);
    // The buffer is empty, yet the clock has not moved since the four accepted calls. Their
    // 245,760 bytes and these 61,440 exceed the 262,144 a second allows, so this limit refuses the
    // call where the buffer would have had room.
    instantiate(60 * 1024);
    EXPECT_TRUE(log.Contains("was refused because the player sends more than 262144 bytes a second"));
    // 1000 ms on, the same call is accepted, which shows that the time alone had stood in its way.
    g_Now += 1000;
    instantiate(60 * 1024);
    EXPECT_EQ(manager->GetBufferedRPCCount(), 1u);
}

// What a leaving player had on the server would otherwise stay, and a
// player that comes back again and again would grow it without bound.
TEST_F(NetworkServer, ALeavingPlayerTakesItsObjectsCallsAndBatchesWithIt)
{
    SetWorldPlaying(true);
    Join();
    GameObject* gameObject = NewObject<GameObject>();
    NetworkView* view = NewObject<NetworkView>();
    gameObject->AddComponentInternal(view);
    // ID 60 lies in batch 60 / 50 = 1, one of the two that player 1 received on joining. The view
    // is therefore the player's although the test made it on the server.
    const NetworkViewID owned{0, 60, NetworkViewID::kAllocated};
    view->SetViewID(owned);
    gameObject->Activate();
    rogue.CallRPC("__RPCNetworkInstantiate", InstantiateFrame(0, {}), kNetReliableOrdered, 0, server, false,
                  nullptr);
    SettleUntil([&] { return manager->GetBufferedRPCCount() == 1u; });
    ASSERT_EQ(manager->GetBufferedRPCCount(), 1u);
    // These checks before the farewell matter: without them the expectations at the end would also
    // hold for a call that was never buffered or a view that was never registered.
    ASSERT_EQ(manager->GetViewIDOwner(owned), 1);
    ASSERT_EQ(manager->ViewIDToNetworkView(owned, false), view);

    rogue.Shutdown(100);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop drives the manager alone. SettleUntil would go on receiving from the rogue, which
    // has just been shut down.
    while (!manager->GetPlayerRecords().empty() && std::chrono::steady_clock::now() < deadline)
    {
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(manager->GetPlayerRecords().empty());
    EXPECT_EQ(manager->GetBufferedRPCCount(), 0u);
    EXPECT_EQ(manager->GetBufferedRPCBytes(), 0u);
    // -1 stands for no owner: the batch that ID 60 belongs to has been taken back from the player
    // who left.
    EXPECT_EQ(manager->GetViewIDOwner(owned), -1);
    EXPECT_EQ(manager->ViewIDToNetworkView(owned, false), nullptr);
    DestroyObjectLocked(gameObject);
    SetWorldPlaying(false);
}

// The kit's thread may close a leaving player's connection between the
// frame's messages and its state pass: nothing reaches the player, and that
// is no failure, since its farewell follows.
TEST_F(NetworkServer, StateForAPlayerWhoseConnectionJustClosedIsNoFailure)
{
    SetWorldPlaying(true);
    Join();
    GameObject* gameObject = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    NetworkView* view = NewObject<NetworkView>();
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(view);
    // The ID comes from the server's own batch, so the server owns the view and is the side that
    // sends its state.
    view->SetViewID(manager->AllocateViewID());
    view->SetObserved(transform);
    gameObject->Activate();
    Settle();
    ASSERT_EQ(manager->GetPlayerRecords().size(), 1u);
    // A copy of the address, so the check of the connection below doesn't depend on the player
    // record staying where it is.
    const NetAddress player = manager->GetPlayerRecords()[0].address;

    // This stretches a short moment into a lasting one. With the queue stopped the manager does
    // not take the farewell, so it keeps the player's record although the connection behind it is
    // closed.
    manager->SetMessageQueueRunning(false);
    rogue.Shutdown(100);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits without any manager update: the kit closes the connection on its own thread.
    while (manager->GetPeer().IsConnected(player) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(manager->GetPeer().IsConnected(player));
    LogCapture log;
    // The observed transform has to change, so that the state pass has something new to send.
    transform->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // Longer than a send interval: a state pass runs.
    for (int i = 0; i < 20; ++i)
    {
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(log.Contains("Failed to send"));
    // The record is still there, so the passes did have a player to send to. Had it been removed,
    // the missing failure report would prove nothing.
    EXPECT_EQ(manager->GetPlayerRecords().size(), 1u);

    manager->SetMessageQueueRunning(true);
    DestroyObjectLocked(gameObject);
    SetWorldPlaying(false);
}

// Names and view IDs of the sender's choosing make every report differ; the
// budget is the sender's and the kind's, whatever the text.
TEST_F(NetworkServer, APeersBadInputIsReportedWithinItsBudgetForEachKindAndTheRestIsCounted)
{
    Join();
    // With the name registered, the second call of each round gets past the lookup of the name and
    // is reported for its view ID instead.
    manager->RegisterRPC("Probe");
    LogCapture log;
    const auto attack = [this](int round)
    {
        // The round's number at the end makes each name a new one, and 4,000 characters are far
        // more than a report should repeat.
        rogue.CallRPC(std::string(4000, 'n') + std::to_string(round), NetBitStream(), kNetReliableOrdered, 0,
                      server, false, nullptr);
        NetBitStream frame;
        // IDs from 5000 upwards lie in batch 100 and beyond, which nobody was given, and no view
        // carries them.
        NetworkViewID{0, std::uint32_t(5000 + round), NetworkViewID::kAllocated}.Write(frame);
        frame.WriteBits(0, 3);
        rogue.CallRPC("Probe", frame, kNetReliableOrdered, 0, server, false, nullptr);
    };
    const std::string sender = "127.0.0.1:" + std::to_string(rogue.GetOwnAddress().port);
    // The sender is named with its port, so the count takes in just what was reported about the
    // rogue.
    const std::string leavingOut = "Further reports like the last from " + sender;
    // 500 rounds send 1,000 calls while the clock stands still, so no budget is renewed in
    // between. Between them the two calls of a round raise three kinds of report, each with a
    // budget of its own.
    for (int round = 0; round < 500; ++round)
        attack(round);
    SettleUntil([&] { return CountEntries(log, leavingOut) == 3; });
    // A little longer after the third notice, so that a fourth, or reports past the budget, would
    // have time to show up.
    Settle();
    for (const char* kind : {"is not registered", "doesn't exist", "not found during lookup"})
    {
        EXPECT_GE(CountEntries(log, kind), 1u) << kind;
        EXPECT_LE(CountEntries(log, kind), std::size_t(NetworkManager::kPeerReportBurst)) << kind;
    }
    EXPECT_EQ(CountEntries(log, leavingOut), 3u);
    // The long names must be cut. The 100 bytes on top leave room for the text around the part
    // that is cut.
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_LE(entry.message.size(), NetworkManager::kMaximumPeerReportBytes + 100);

    // A second later the kinds are heard again, with what was left out.
    g_Now += 1000;
    // Round 500 has not been used before, as the loop ended with 499. One call of each sort is
    // enough to bring back the three kinds and, with them, the number of reports left out.
    attack(500);
    const std::string counted = " more like it from " + sender + " were left out";
    SettleUntil([&] { return CountEntries(log, counted) == 3; });
    EXPECT_EQ(CountEntries(log, counted), 3u);
}

TEST_F(NetworkServer, AConnectionThatNeverAsksToJoinIsDropped)
{
    Settle();
    ASSERT_EQ(manager->GetPeer().GetConnectionCount(), 1);
    LogCapture log;
    // The clock has stood still since the rogue connected, so the connection is now exactly as old
    // as the timeout. That is still allowed: at 5,000 ms it stays, at 5,001 ms it is closed.
    g_Now += NetworkManager::kJoinTimeoutMs;
    // Gives the server time to drop the connection too early, which the next line would notice.
    Settle();
    EXPECT_EQ(manager->GetPeer().GetConnectionCount(), 1);
    g_Now += 1;
    SettleUntil(
        [&]
        {
            return log.Contains(
                "Closed the connection from 127.0.0.1:" + std::to_string(rogue.GetOwnAddress().port) +
                ", which did not ask to join within 5 seconds");
        });
    EXPECT_EQ(manager->GetPeer().GetConnectionCount(), 0);
    EXPECT_TRUE(
        log.Contains("Closed the connection from 127.0.0.1:" + std::to_string(rogue.GetOwnAddress().port) +
                     ", which did not ask to join within 5 seconds"));
}

TEST_F(NetworkServer, AClientMayNotDestroyWhatItDoesNotOwn)
{
    Send({kServerInitRequest, 0, 0, 0, 1});
    ASSERT_NE(Await(kClientInit), nullptr);
    GameObject* gameObject = NewObject<GameObject>();
    NetworkView* view = NewObject<NetworkView>();
    gameObject->AddComponentInternal(view);
    view->SetViewID({0, 1, NetworkViewID::kScene});
    gameObject->Activate();
    ASSERT_EQ(manager->ViewIDToNetworkView({0, 1, NetworkViewID::kScene}), view);

    LogCapture log;
    // Two different reasons to fail. Scene ID 1 has a view, but the server owns it; allocated ID
    // 60 is from the player's own batch, since 60 / 50 = 1, but no view has it.
    for (const NetworkViewID& viewID : {NetworkViewID{0, 1, NetworkViewID::kScene}, NetworkViewID{0, 60, 0}})
    {
        NetBitStream frame;
        viewID.Write(frame);
        rogue.CallRPC("__RPCNetworkDestroy", frame, kNetReliableOrdered, 0, server, false, nullptr);
    }
    // Waits for the second report only. The calls are sent reliably and in order, so the first has
    // been handled by then.
    SettleUntil([&] { return log.Contains("'AllocatedID: 60' could not be located."); });
    EXPECT_TRUE(
        log.Contains("Network.Destroy of view ID 'SceneID: 1 Level Prefix: 0' from player 1 was refused "
                     "because player 0 owns it"));
    EXPECT_TRUE(
        log.Contains("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 60' "
                     "could not be located."));
    // The lookup still finds the view, so the refusal was more than a line in the log.
    EXPECT_EQ(manager->ViewIDToNetworkView({0, 1, NetworkViewID::kScene}), view);
    DestroyObjectLocked(gameObject);
}

TEST_F(NetworkServer, AClientWithAWrongPasswordIsRefusedAndAPortInUseCannotServe)
{
    // Set after the rogue connected, so the password is asked of the newcomer and the rogue's link
    // stays as it is.
    manager->SetIncomingPassword("right");
    NetworkManager* other = NewObject<NetworkManager>();
    LogCapture log;
    // The port is held by the manager under test. The failed start returns -2 and leaves the
    // second manager able to connect as a client right after.
    EXPECT_EQ(other->InitializeServer(2, server.port, false), -2);
    EXPECT_TRUE(log.Contains("Failed to initialize network interface. Is the listen port already in use?"));

    // 0 says that the attempt has begun, not that it succeeded. Until the server answers, the peer
    // type is still disconnected and the player ID is -1, and the refusal arrives later, through
    // the updates.
    ASSERT_EQ(other->ConnectToIP("127.0.0.1", server.port, 0, "wrong"), 0);
    EXPECT_EQ(other->GetPeerType(), kDisconnected);
    EXPECT_EQ(other->GetPlayerID(), -1);
    const char* refusal =
        "The remote system is using a password and has refused our connection because we did "
        "not set the correct password.";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both managers run in this process and must be updated in turn; neither gets an answer while
    // the other stands still.
    while (!log.Contains(refusal) && std::chrono::steady_clock::now() < deadline)
    {
        manager->NetworkUpdate();
        other->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(log.Contains(refusal));
    EXPECT_EQ(manager->GetPlayerRecords().size(), 0u);
    other->Disconnect(0, true);
    DestroyObjectLocked(other);
}

TEST_F(NetworkServer, ConnectingToAListJoinsTheFirstHostThatAnswers)
{
    NetworkManager* other = NewObject<NetworkManager>();
    LogCapture log;
    // Without a single usable host the result is -4. A list of empty names counts as an empty
    // list.
    EXPECT_EQ(other->ConnectToIPs({}, server.port, 0, ""), -4);
    // A list without a host would report success and never fail.
    EXPECT_EQ(other->ConnectToIPs({"", ""}, server.port, 0, ""), -4);
    EXPECT_TRUE(log.Contains("Empty host IP list given in Connect"));

    // The empty entry is skipped here, since other entries remain. The last two name the same
    // server, and the client must still join it just once.
    ASSERT_EQ(other->ConnectToIPs({"", "127.0.0.1", "localhost"}, server.port, 0, ""), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (other->GetPeerType() != kClient && std::chrono::steady_clock::now() < deadline)
    {
        manager->NetworkUpdate();
        other->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(other->GetPeerType(), kClient);
    // The rogue is connected but never asked to join, so index 1 is still free for this client.
    EXPECT_EQ(other->GetPlayerID(), 1);
    // Both texts name the host, which answers each once; more pongs, or a
    // stranger's, are not heard.
    NetPeer stranger;
    ASSERT_TRUE(stranger.Startup(2, 0));
    stranger.SetMaximumIncomingConnections(1);
    // Ten pings that the client should not report: five to the host, which has had its answers
    // counted, and five to a peer that was never in the list.
    for (int i = 0; i < 5; ++i)
    {
        other->GetPeer().PingHost("127.0.0.1", server.port);
        other->GetPeer().PingHost("127.0.0.1", stranger.GetOwnAddress().port);
    }
    const std::string fromHost = "Received pong from 127.0.0.1:" + std::to_string(server.port);
    const auto update = [&]
    {
        manager->NetworkUpdate();
        other->NetworkUpdate();
        stranger.Receive();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // Until both answers came, however slow the machine; then a little
    // longer, for any answer that should not come.
    const auto answered = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Stops as soon as two answers are there. The fixed number of updates after it is what would
    // reveal a third, and the equality below then catches it.
    while (CountEntries(log, fromHost) < 2u && std::chrono::steady_clock::now() < answered)
        update();
    for (int i = 0; i < 50; ++i)
        update();
    EXPECT_EQ(CountEntries(log, fromHost), 2u);
    EXPECT_FALSE(
        log.Contains("Received pong from 127.0.0.1:" + std::to_string(stranger.GetOwnAddress().port)));
    other->Disconnect(0, true);
    DestroyObjectLocked(other);
}

// The limit given to the kit is not always the number set. After the start both are 4, but setting
// 10 lets the kit take 12.
TEST_F(NetworkServer, TheConnectionLimitFollowsMaxConnections)
{
    EXPECT_EQ(manager->GetMaxConnections(), 4);
    EXPECT_EQ(manager->GetPeer().GetMaximumIncomingConnections(), 4);
    manager->SetMaxConnections(10);
    EXPECT_EQ(manager->GetMaxConnections(), 10);
    EXPECT_EQ(manager->GetPeer().GetMaximumIncomingConnections(), 12);
    // -1 closes the door to newcomers: the kit's limit becomes 1, the one connection the rogue
    // already holds, and the maximum reads as 0. Other negative numbers, such as -5 below, are
    // refused with a report and change nothing.
    manager->SetMaxConnections(-1);
    EXPECT_EQ(manager->GetPeer().GetMaximumIncomingConnections(), 1);
    EXPECT_EQ(manager->GetMaxConnections(), 0);
    LogCapture log;
    manager->SetMaxConnections(-5);
    EXPECT_EQ(manager->GetMaxConnections(), 0);
    EXPECT_TRUE(log.Contains("Can't set the maximum connections to -5."));
}

TEST_F(NetworkServer, RaisingMaxConnectionsAfterStartLetsTheNewcomersIn)
{
    // Starts the server anew, this time for a single connection. Port 0 may give another port than
    // before, so the clients below ask for it again and don't use the fixture's address.
    ASSERT_EQ(manager->InitializeServer(1, 0, false), 0);
    manager->SetMaxConnections(6);
    std::vector<std::unique_ptr<NetPeer>> clients;
    for (int i = 0; i < 6; ++i)
    {
        clients.push_back(std::make_unique<NetPeer>());
        ASSERT_TRUE(clients.back()->Startup(2, 0));
        ASSERT_TRUE(clients.back()->Connect("127.0.0.1", std::uint16_t(manager->GetLocalPort()), ""));
    }
    // One entry for each client, 0 while it has heard nothing. The first byte of its first packet
    // is kept, so later packets can't hide a refusal or an acceptance.
    std::vector<int> outcome(clients.size(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::count(outcome.begin(), outcome.end(), 0) > 0 && std::chrono::steady_clock::now() < deadline)
    {
        manager->NetworkUpdate();
        for (std::size_t i = 0; i < clients.size(); ++i)
        {
            while (auto packet = clients[i]->Receive())
                outcome[i] = outcome[i] == 0 ? packet->data.front() : outcome[i];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // All six must have been accepted. With the limit of 1 from the start still in force, some
    // would have had another first answer.
    EXPECT_EQ(std::count(outcome.begin(), outcome.end(), int(kNetConnectionRequestAccepted)), 6);
    for (auto& client : clients)
        client->Shutdown(0);
}
} // namespace

namespace
{
// Hands the manager notices as the kit would make them.
class NoticeMaker : public NetPeerPlugin
{
public:
    // The plugin must be attached before this is called, since the packet goes in through the peer
    // it is attached to. It waits there for the next update like a notice of the kit's own.
    void Make(std::uint8_t notice)
    {
        GetPeer()->DeliverFromPlugin(NetAddress{htonl(0x7F000001), 9}, 1, {notice});
    }
};

TEST_F(NetworkServer, TheKitsNoticesOfAForeignKeyAndOfTamperingAreReported)
{
    const struct
    {
        std::uint8_t notice;
        const char* report;
    } cases[] = {
        {kNetRSAPublicKeyMismatch,
         "We preset an RSA public key which does not match what the system we connected to is using."},
        {kNetModifiedPacket, "A packet has been tampered with in transit."},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        NetPacket packet;
        packet.data = {c.notice};
        // This mark separates a notice of the kit from the same byte sent by a peer. Without it
        // the packet would be reported as an unhandled message.
        packet.fromKit = true;
        EXPECT_EQ(manager->DispatchPacket(packet), NetworkManager::DispatchResult::kHandled);
        EXPECT_TRUE(log.Contains(c.report)) << c.report;
    }
}

TEST_F(NetworkServer, ANewConnectionThatIsNoPlayersEndsTheUpdateForTheFrame)
{
    NetworkManager* client = NewObject<NetworkManager>();
    NoticeMaker maker;
    client->GetPeer().AttachPlugin(maker);
    // Both notices are queued before the first update. The first of them ends that update, so the
    // second has to wait for the next, and the log shows which update handled it.
    maker.Make(kNetNewIncomingConnection);
    maker.Make(kNetNoFreeIncomingConnections);
    LogCapture log;
    client->NetworkUpdate();
    EXPECT_TRUE(log.Contains("New incoming connection but not a server."));
    const char* next = "The system we attempted to connect to is not accepting new connections.";
    EXPECT_FALSE(log.Contains(next));
    client->NetworkUpdate();
    EXPECT_TRUE(log.Contains(next));
    // The maker is a local object and the peer refers to it, so it is detached before either of
    // them goes away.
    client->GetPeer().DetachPlugin(maker);
    DestroyObjectLocked(client);

    // On a server a new connection is one more on the way to become a player.
    NetPacket packet;
    packet.data = {kNetNewIncomingConnection};
    packet.fromKit = true;
    EXPECT_EQ(manager->DispatchPacket(packet), NetworkManager::DispatchResult::kHandled);
}

// A server behind a proxy that the rogue plays: it asks to be relayed, and
// takes relayed clients' requests, calls and farewells only from the proxy.
class ProxiedServer : public ManagerAndPeer
{
protected:
    // The roles of the connection are turned round: the rogue listens and the manager connects to
    // it. The proxy's address must be set before Start, because starting the server is what makes
    // it contact the proxy.
    void SetUp() override
    {
        ManagerAndPeer::SetUp();
        ASSERT_TRUE(rogue.Startup(4, 0));
        rogue.SetMaximumIncomingConnections(4);
        manager->SetUseProxy(true);
        manager->GetProxyAddress() = NetAddress{htonl(0x7F000001), rogue.GetOwnAddress().port};
        manager->SetDebugLevel(2);
    }

    // Starts the server and answers its relay request with the port.
    void Start(std::uint16_t relayPort)
    {
        ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
        server = NetAddress{htonl(0x7F000001), std::uint16_t(manager->GetLocalPort())};
        const auto request = Await(kProxyRelay);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->data, (std::vector<std::uint8_t>{kProxyRelay, 0, 0, 0, 1}));
        // The answer carries version 3 and then the port in two bytes, high byte first: 47001 is
        // 0xB799 and goes out as 0xB7, 0x99. Port 0 tells the server that no port was free.
        Send({kProxyRelay, 0, 0, 0, 3, std::uint8_t(relayPort >> 8), std::uint8_t(relayPort)});
        Settle();
    }

    // 135, the client's address, then the client's message.
    static std::vector<std::uint8_t> Relayed(const NetAddress& client,
                                             const std::vector<std::uint8_t>& message)
    {
        NetBitStream stream;
        stream.WriteByte(kRelayedMessage);
        WriteInvertedAddress(stream, client);
        // The identifier and the address fill exactly 1 + 6 = 7 bytes, so the message can be
        // appended as whole bytes and starts at index 7.
        std::vector<std::uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetByteCount());
        bytes.insert(bytes.end(), message.begin(), message.end());
        return bytes;
    }

    // A relayed initialisation request, with a proof of the password when one is given.
    std::vector<std::uint8_t> Request(const NetAddress& client, const NetPasswordProof* proof)
    {
        std::vector<std::uint8_t> bytes = Relayed(client, {kServerInitRequest, 0, 0, 0, 3, 0, 0, 0, 1});
        NetBitStream tail;
        // One bit says whether a proof follows, then come its length and its bytes. They start in
        // the middle of a byte, which is why they are written as a bit stream. The part before
        // them ends on a whole byte, so the two pieces can simply be joined.
        tail.WriteBit(proof != nullptr);
        if (proof != nullptr)
        {
            tail.WriteUInt32(std::uint32_t(proof->size()));
            tail.WriteBytes(proof->data(), proof->size());
        }
        bytes.insert(bytes.end(), tail.GetData(), tail.GetData() + tail.GetByteCount());
        return bytes;
    }

    // A relayed initialisation request that asks for the nonce to prove the password over.
    std::vector<std::uint8_t> NonceRequest(const NetAddress& client)
    {
        std::vector<std::uint8_t> bytes = Relayed(client, {kServerInitRequest, 0, 0, 0, 3, 0, 0, 0, 1});
        NetBitStream tail;
        // The bit is set but the length is 0: a request for the nonce. It differs from a request
        // without any proof, where the bit is clear.
        tail.WriteBit(true);
        tail.WriteUInt32(0);
        bytes.insert(bytes.end(), tail.GetData(), tail.GetData() + tail.GetByteCount());
        return bytes;
    }

    // 0x0A000005 is 10.0.0.5. Nothing connects from there: the address exists only inside the
    // relayed messages and in the reports that name it.
    const NetAddress client{htonl(0x0A000005), 6000};
};

TEST_F(ProxiedServer, TheRelayPortTheProxyReportsDecidesWhetherTheServerIsReady)
{
    const struct
    {
        std::uint16_t relayPort;
        const char* report;
        int port;
    } cases[] = {
        {0, "Failed to initialize relay service from proxy server. No available ports reported.", 0},
        {47001, "Successfully initialized relay service from proxy server. Using port 47001.", 47001},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // The second round starts the same manager again, so it also shows that a failed relay
        // service doesn't stand in the way of a later start.
        Start(c.relayPort);
        EXPECT_TRUE(log.Contains("Proxy version 3"));
        EXPECT_TRUE(log.Contains(c.report)) << c.report;
        EXPECT_EQ(manager->GetPlayerPort(NetworkManager::kRelayEndpoint), c.port);
        EXPECT_EQ(manager->GetPlayerIPAddress(NetworkManager::kRelayEndpoint), "127.0.0.1");
        EXPECT_EQ(manager->GetPlayerGUID(NetworkManager::kRelayEndpoint), std::to_string(rogue.GetOwnGUID()));
    }
    // A server that no longer wants the proxy by the time it answers.
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    // Switched off after the start but before an update has handled the proxy's acceptance, so the
    // manager finds itself connected to a proxy it no longer wants.
    manager->SetUseProxy(false);
    LogCapture log;
    for (int i = 0; i < 500 && !log.Contains("Connected to proxy server but proxy support not enabled."); ++i)
    {
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(log.Contains("Connected to proxy server but proxy support not enabled."));
    EXPECT_EQ(manager->GetPlayerPort(NetworkManager::kRelayEndpoint), 0);
}

TEST_F(ProxiedServer, RelayedClientsJoinCallAndLeaveOnlyThroughTheProxy)
{
    Start(47001);
    Send(Request(client, nullptr));
    const auto init = Await(kToRelayedClient);
    ASSERT_NE(init, nullptr);
    NetBitStream message(init->data.data(), init->data.size());
    NetAddress destination;
    std::uint8_t identifier = 0;
    std::int32_t version = 0, serverPlayer = -1, player = 0;
    message.IgnoreBits(8);
    ASSERT_TRUE(ReadInvertedAddress(message, destination) && message.ReadByte(identifier) &&
                message.ReadInt32(version) && message.ReadInt32(serverPlayer) && message.ReadInt32(player));
    EXPECT_EQ(destination, client);
    EXPECT_EQ(identifier, kClientInit);
    EXPECT_EQ(player, 1);
    ASSERT_EQ(manager->GetPlayerRecords().size(), 1u);
    EXPECT_TRUE(manager->GetPlayerRecords().front().relayed);
    // The GUID is that of the link the client came over, which is the proxy's, while the port in
    // the next line is the client's own.
    EXPECT_EQ(manager->GetPlayerRecords().front().guid, std::to_string(rogue.GetOwnGUID()));
    EXPECT_EQ(manager->GetPlayerPort(1), 6000);

    // A relayed call is answered behind the client's address.
    NetBitStream call;
    // Writes the call into a stream without sending it, so that it can be put behind the client's
    // address first.
    rogue.WriteRPCMessage(call, "__RPCRequestViewIDBatch", NetBitStream(), nullptr);
    Send(Relayed(client, std::vector<std::uint8_t>(call.GetData(), call.GetData() + call.GetByteCount())));
    const auto batch = Await(kToRelayedClient);
    ASSERT_NE(batch, nullptr);
    // Byte 7 is the first one behind the identifier and the address. The size is checked first,
    // because an index past the end of a vector is undefined.
    ASSERT_GT(batch->data.size(), 7u);
    EXPECT_EQ(batch->data[7], kNetRPC);

    LogCapture log;
    Send(Relayed(client, {kNetRPC, 0xFF}));
    Send(Relayed(client, {99}));
    Send(Relayed(NetAddress{htonl(0x0A000009), 6000}, {kNetDisconnectionNotification}));
    NetPeer stranger;
    ASSERT_TRUE(stranger.Startup(2, 0) && stranger.Connect("127.0.0.1", server.port, ""));
    for (int i = 0; i < 500 && stranger.GetConnectionCount() == 0; ++i)
    {
        manager->NetworkUpdate();
        stranger.Receive();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The same bytes are sent twice: here by the stranger, who is not the proxy and is refused,
    // and at the end by the rogue, where they do remove the player. The sender is all that
    // differs.
    const std::vector<std::uint8_t> farewell = Relayed(client, {kNetDisconnectionNotification});
    // An answer that names port 9. If it were believed, the relay port checked below would no
    // longer be 47001.
    const std::vector<std::uint8_t> answer = {kProxyRelay, 0, 0, 0, 3, 0, 9};
    for (const std::vector<std::uint8_t>* forged : {&farewell, &answer})
        ASSERT_TRUE(stranger.Send(forged->data(), forged->size(), kNetReliableOrdered, 0, server, false));
    const std::string proxy = "127.0.0.1:" + std::to_string(rogue.GetOwnAddress().port);
    const std::vector<std::string> reports = {
        "Error receiving proxy RPC", "Unhandled relayed message 99 from " + proxy,
        "Unhandled relayed message 19 from " + proxy, "Unhandled message 135 from 127.0.0.1",
        "Unhandled message 136 from 127.0.0.1"};
    SettleUntil(
        [&]
        {
            return std::all_of(reports.begin(), reports.end(),
                               [&](const std::string& text) { return log.Contains(text); });
        });
    for (const std::string& text : reports)
        EXPECT_TRUE(log.Contains(text)) << text;
    EXPECT_EQ(manager->GetPlayerRecords().size(), 1u);
    EXPECT_EQ(manager->GetPlayerPort(NetworkManager::kRelayEndpoint), 47001);
    stranger.Shutdown(0);

    Send(farewell);
    SettleUntil(
        [&]
        {
            return log.Contains(
                "A proxied client has disconnected from this server. Player ID 1, IP 10.0.0.5:6000");
        });
    EXPECT_TRUE(
        log.Contains("A proxied client has disconnected from this server. Player ID 1, IP 10.0.0.5:6000"));
    EXPECT_TRUE(manager->GetPlayerRecords().empty());
}

// Nobody can reach them once the proxy is gone.
TEST_F(ProxiedServer, ThePlayersBehindTheProxyLeaveWhenTheServerLosesIt)
{
    Start(47001);
    Send(Request(client, nullptr));
    ASSERT_NE(Await(kToRelayedClient), nullptr);
    ASSERT_EQ(manager->GetPlayerRecords().size(), 1u);
    LogCapture log;
    rogue.Shutdown(100);
    // At least ten seconds of updates. The rogue is shut down and so is left out of the loop.
    for (int i = 0; i < 5000 && !manager->GetPlayerRecords().empty(); ++i)
    {
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(manager->GetPlayerRecords().empty());
    EXPECT_TRUE(log.Contains("Lost connection to proxy server at 127.0.0.1:"));
}

// The proof covers a nonce the server chose and the client's address: one
// seen on the way is worth nothing a second time or for another address.
TEST_F(ProxiedServer,
       ARelayedClientShowsThePasswordOverTheServersNonceWithoutSendingItAndCountsAgainstTheLimit)
{
    manager->SetIncomingPassword("secret");
    Start(47001);
    // Asks for a nonce: 134, the client's address, 137 and the nonce.
    const auto challenge = [this]
    {
        // Each call makes the server issue a new nonce in place of the one before. The proof sent
        // next must cover the latest one.
        Send(NonceRequest(client));
        const auto message = Await(kToRelayedClient);
        NetNonce nonce{};
        EXPECT_NE(message, nullptr);
        // 1 + 6 + 1 bytes come before the nonce: the identifier, the address and the challenge's
        // own identifier at index 7. ADD_FAILURE is used because an ASSERT can't leave a function
        // that returns a value; the nonce is then all zeros.
        if (message != nullptr && message->data.size() == 1 + 6 + 1 + nonce.size() &&
            message->data[7] == kPasswordChallenge)
            std::copy(message->data.begin() + 8, message->data.end(), nonce.begin());
        else
            ADD_FAILURE() << "no challenge";
        return nonce;
    };
    const auto prove = [](const char* password, const NetNonce& nonce, const NetAddress& address)
    {
        // The order is part of the proof: the nonce first, then the address in the form it has on
        // the wire.
        NetBitStream covered;
        covered.WriteBytes(nonce.data(), nonce.size());
        WriteInvertedAddress(covered, address);
        return MakePasswordProof(password, covered.GetData(), covered.GetByteCount());
    };
    LogCapture log;
    const NetNonce first = challenge();
    const NetPasswordProof firstProof = prove("secret", first, client);
    const NetAddress elsewhere{htonl(0x0A000006), 6000};
    NetBitStream address;
    WriteInvertedAddress(address, client);
    const NetPasswordProof refused[] = {
        prove("guess", challenge(), client),
        prove("secret", challenge(), elsewhere),
        // Without a nonce, as a proxy could have kept one.
        MakePasswordProof("secret", address.GetData(), address.GetByteCount()),
    };
    for (const NetPasswordProof& proof : refused)
    {
        challenge();
        Send(Request(client, &proof));
        Settle();
    }
    // A proof of a nonce that was answered, or replaced, is replayed; no proof at all.
    challenge();
    Send(Request(client, &firstProof));
    Send(Request(client, nullptr));
    // Five refusals in all: the three proofs from the loop, the replayed first proof and the
    // request without one.
    SettleUntil(
        [&] {
            return CountEntries(log, "The proxied client 10.0.0.5:6000 did not show the server's password") ==
                   5;
        });
    EXPECT_TRUE(manager->GetPlayerRecords().empty());
    EXPECT_EQ(CountEntries(log, "The proxied client 10.0.0.5:6000 did not show the server's password"), 5u);
    // The right password, the latest nonce and the client's own address together. After five
    // refusals the same client is still let in.
    const NetPasswordProof right = prove("secret", challenge(), client);
    Send(Request(client, &right));
    ASSERT_NE(Await(kToRelayedClient), nullptr);
    EXPECT_EQ(manager->GetPlayerRecords().size(), 1u);

    // Relayed clients count against the limit as direct ones do.
    manager->SetIncomingPassword("");
    manager->SetMaxConnections(1);
    Send(Request(NetAddress{htonl(0x0A000006), 6000}, nullptr));
    SettleUntil(
        [&] {
            return log.Contains(
                "The proxied client 10.0.0.6:6000 was refused: the server has 1 of 1 connections.");
        });
    EXPECT_EQ(manager->GetPlayerRecords().size(), 1u);
    EXPECT_TRUE(
        log.Contains("The proxied client 10.0.0.6:6000 was refused: the server has 1 of 1 connections."));
}
} // namespace
