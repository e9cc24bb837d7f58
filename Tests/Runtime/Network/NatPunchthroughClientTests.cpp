// A client reaches a server known only by its GUID through the loopback
// facilitator; forged punch-through notices and answers change nothing.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Network/NatPunchthroughClient.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/Network/NetworkServiceDoubles.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
// Puts a server, a client and the facilitator in one thread and on one machine. The managers meet
// through the facilitator alone, since the client is given a GUID and no address.
class NatFacilitation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<NetworkManager, GameObject, NetworkView>();
        FillManagerClassIDs(GetManagerTable());
        server = NewObject<NetworkManager>();
        client = NewObject<NetworkManager>();
        // A slot holds one manager. The client takes it, and the server is driven through its
        // pointer.
        ASSERT_TRUE(SetManagerInSlot(kNetworkManagerSlot, client));
        ASSERT_TRUE(facilitator.Start());
        // Assigning to the returned reference sets the address the manager uses, here that of this
        // test's facilitator.
        server->GetFacilitatorAddress(false) = facilitator.GetAddress();
        client->GetFacilitatorAddress(false) = facilitator.GetAddress();
    }

    void TearDown() override
    {
        client->Disconnect(0, true);
        server->Disconnect(0, true);
        SetManagerInSlot(kNetworkManagerSlot, nullptr);
        DestroyObjectLocked(client);
        DestroyObjectLocked(server);
    }

    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            server->NetworkUpdate();
            client->NetworkUpdate();
            facilitator.Update();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void StartServerAtTheFacilitator()
    {
        ASSERT_EQ(server->InitializeServer(4, 0, true), 0);
        // The facilitator can introduce a target that is connected to it and no other, so a test
        // may not connect by GUID before this.
        ASSERT_TRUE(PumpUntil([this] { return server->GetPeer().IsConnected(facilitator.GetAddress()); }));
    }

    std::uint64_t ServerGUID() { return server->GetPeer().GetOwnGUID(); }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    FacilitatorDouble facilitator;
};

TEST_F(NatFacilitation, AClientConnectsByGUIDAfterThePunchThrough)
{
    StartServerAtTheFacilitator();
    server->SetIncomingPassword("secret");
    client->SetDebugLevel(1);
    LogCapture log;
    // A result of 0 means the attempt has begun. The introduction, the punch and the connection
    // follow while PumpUntil services the three ends.
    ASSERT_EQ(client->ConnectToGUID(ServerGUID(), 0, "secret"), 0);
    ASSERT_TRUE(PumpUntil([this] { return client->IsClient(); }));
    EXPECT_EQ(client->GetServerAddress().port, server->GetLocalPort());
    EXPECT_EQ(server->GetPlayerRecords().size(), 1u);
    EXPECT_TRUE(log.Contains("Doing NAT punch through to " + std::to_string(ServerGUID())));
    EXPECT_TRUE(log.Contains("Successfully performed NAT punchthrough to 127.0.0.1:" +
                             std::to_string(server->GetLocalPort())));
    EXPECT_TRUE(client->GetUseNat());
}

TEST_F(NatFacilitation, AnUnknownTargetFailsWithTheFacilitatorsAnswer)
{
    LogCapture log;
    // The number is made up and belongs to no peer here, yet the call still returns 0: the failure
    // comes later, as the facilitator's answer.
    ASSERT_EQ(client->ConnectToGUID(12345, 0, ""), 0);
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("NAT target 12345 not connected to NAT facilitator"); }));
    EXPECT_FALSE(client->IsClient());
}

// Holds the client in the middle of a punch-through, the state in which a forged success, loss or
// punch could do the most, and sends the server a forged connection request as well.
TEST_F(NatFacilitation, ForgedNoticesChangeNothing)
{
    StartServerAtTheFacilitator();
    // A target that is connected to the facilitator but never punches back.
    NetPeer silent;
    ASSERT_TRUE(silent.Startup(2, 0));
    ASSERT_TRUE(silent.Connect("127.0.0.1", facilitator.GetPort(), ""));
    // This is the last time the silent peer is serviced. Nothing after it calls its Receive, so it
    // does not answer the introduction.
    ASSERT_TRUE(PumpUntil([&] { return silent.Receive() != nullptr; }));
    ASSERT_EQ(client->ConnectToGUID(silent.GetOwnGUID(), 0, ""), 0);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return facilitator.GetEvents().size() == 1 &&
                   facilitator.GetEvents()[0].starts_with("introduced");
        }));

    // Over the wire, even from the facilitator, no punch can be claimed or lost.
    LogCapture log;
    // The facilitator's address lends its loopback IP; with the port replaced it names the client.
    NetAddress clientAddress = facilitator.GetAddress();
    clientAddress.port = std::uint16_t(client->GetLocalPort());
    NetBitStream succeeded;
    succeeded.WriteByte(kNetNatPunchthroughSucceeded);
    succeeded.WriteByte(1);
    NetBitStream lost;
    lost.WriteByte(kNetNatTargetConnectionLost);
    lost.WriteUInt64(silent.GetOwnGUID());
    ASSERT_TRUE(facilitator.Send(succeeded, clientAddress));
    ASSERT_TRUE(facilitator.Send(lost, clientAddress));
    // A connection request from someone who is not the server's facilitator.
    NetPeer rogue;
    ASSERT_TRUE(rogue.Startup(2, 0));
    ASSERT_TRUE(rogue.Connect("127.0.0.1", std::uint16_t(server->GetLocalPort()), ""));
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            // The rogue must be accepted by the server before it sends, as its request goes over
            // the connection.
            const auto packet = rogue.Receive();
            return packet != nullptr && packet->data.front() == kNetConnectionRequestAccepted;
        }));
    NetBitStream connectAt;
    connectAt.WriteByte(kNetNatConnectAt);
    connectAt.WriteUInt64(1);
    connectAt.WriteUInt32(0x7F000001);
    connectAt.WriteUInt16(9);
    connectAt.WriteByte(0);
    NetAddress serverAddress = facilitator.GetAddress();
    serverAddress.port = std::uint16_t(server->GetLocalPort());
    ASSERT_TRUE(rogue.Send(connectAt, kNetReliableOrdered, 0, serverAddress, false));
    // PumpUntil does not service the rogue, so what it sent is pushed out here.
    rogue.Flush();
    // A punch for the awaited target, but not from where the facilitator said it is.
    NetBitStream punch;
    const char magic[] = "\xFF\xFFMIVRA-PUNCH";
    // The size of the array counts the closing zero byte, which is no part of the mark.
    punch.WriteBytes(reinterpret_cast<const std::uint8_t*>(magic), sizeof(magic) - 1);
    punch.WriteUInt64(silent.GetOwnGUID());
    ASSERT_TRUE(rogue.SendDatagram(clientAddress, punch.GetData(), punch.GetByteCount()));
    // Three reports are due: one for either forged notice and one for the forged request. The
    // punch from the wrong address is not among them, so fifty more rounds give it time to take
    // effect.
    ASSERT_TRUE(PumpUntil([&] { return log.Count() >= 3; }));
    for (int i = 0; i < 50; ++i)
        PumpUntil([] { return true; });
    for (const std::uint8_t notice : {kNetNatPunchthroughSucceeded, kNetNatTargetConnectionLost})
        EXPECT_TRUE(log.Contains("Unhandled message " + std::to_string(notice) +
                                 " from 127.0.0.1:" + std::to_string(facilitator.GetPort())));
    EXPECT_TRUE(log.Contains("Ignored a NAT connection request from 127.0.0.1:" +
                             std::to_string(rogue.GetOwnAddress().port)));
    // The one connection is the facilitator's. A punch that was believed would have led to a
    // second one, and to a server address.
    EXPECT_EQ(client->GetPeer().GetConnectionCount(), 1);
    EXPECT_FALSE(client->IsClient());
    EXPECT_TRUE(client->GetServerAddress().IsUnassigned());
}
} // namespace
