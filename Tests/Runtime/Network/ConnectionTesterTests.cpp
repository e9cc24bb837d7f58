// The connection tester of a network manager against the loopback tester
// service, with the machine's clock and public address put in by the test.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/Network/NetworkServiceDoubles.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// Globals, since the tester's environment takes plain function pointers. They outlive each test,
// so SetUp puts them back to their starting values.
std::int64_t g_Now = 1000;
bool g_PublicAddress = true;

std::int64_t FakeSeconds()
{
    return g_Now;
}

bool FakePublicAddress()
{
    return g_PublicAddress;
}

class ConnectionTesting : public ::testing::Test
{
protected:
    // The clock, public address check and service address are set before a test can ask for a
    // result. If an ASSERT fails here, the test body is skipped but TearDown still runs.
    void SetUp() override
    {
        StartObjectModel<NetworkManager, GameObject, NetworkView>();
        FillManagerClassIDs(GetManagerTable());
        manager = NewObject<NetworkManager>();
        ASSERT_TRUE(SetManagerInSlot(kNetworkManagerSlot, manager));
        manager->SetConnectionTesterEnvironment({&FakeSeconds, &FakePublicAddress});
        ASSERT_TRUE(service.Start());
        manager->SetConnectionTesterAddress(service.GetAddress());
        g_Now = 1000;
        g_PublicAddress = true;
    }

    void TearDown() override
    {
        manager->NetworkReset();
        // The slot is emptied before the manager is destroyed, so it never points at a dead
        // object.
        SetManagerInSlot(kNetworkManagerSlot, nullptr);
        DestroyObjectLocked(manager);
    }

    // Updates until the cached status is no longer undetermined.
    int AwaitResult()
    {
        // This limit runs on real time, while the tester sees g_Now, which stands still here.
        // Waiting therefore can't set off the tester's own timeout. If the deadline passes, the
        // caller gets kTestUndetermined and its comparison fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // Both ends have to be driven in turn, since the service runs in this same thread. The
            // status is then read with the second argument false, which asks for the result
            // without requesting another test.
            manager->NetworkUpdate();
            service.Update();
            const int status = manager->TestConnection(false, false);
            if (status != kTestUndetermined)
                return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return kTestUndetermined;
    }

    NetworkManager* manager = nullptr;
    ConnectionTesterDouble service;
};

TEST_F(ConnectionTesting, APublicAddressWithoutServerNeedsNoTraffic)
{
    // The request itself answers undetermined; a single update then settles the status, and the
    // empty event list shows that the service was never contacted.
    EXPECT_EQ(manager->TestConnection(false, true), kTestUndetermined);
    manager->NetworkUpdate();
    EXPECT_EQ(manager->TestConnection(false, false), kPublicIPNoServerStarted);
    EXPECT_TRUE(service.GetEvents().empty());
}

TEST_F(ConnectionTesting, TheServiceConnectsBackToAServerThatTakesIt)
{
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    EXPECT_EQ(manager->TestConnection(false, true), kTestUndetermined);
    EXPECT_EQ(AwaitResult(), kPublicIPIsConnectable);
    // The service is no player.
    EXPECT_TRUE(manager->GetPlayerRecords().empty());
}

TEST_F(ConnectionTesting, AServerThatRefusesTheServiceHasItsPortBlocked)
{
    // The first argument is the only difference from the setup of the previous test: 0 instead of
    // 4 leaves no place for the service's connection.
    ASSERT_EQ(manager->InitializeServer(0, 0, false), 0);
    EXPECT_EQ(manager->TestConnection(false, true), kTestUndetermined);
    EXPECT_EQ(AwaitResult(), kPublicIPPortBlocked);
}

TEST_F(ConnectionTesting, ASilentServiceTimesOutAfterTenSeconds)
{
    service.SetSilent(true);
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    EXPECT_EQ(manager->TestConnection(false, true), kTestUndetermined);
    // About 100 milliseconds of real exchange with a mute service must not end the test, because
    // the fake clock still reads 1000.
    for (int i = 0; i < 100; ++i)
    {
        manager->NetworkUpdate();
        service.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(manager->TestConnection(false, false), kTestUndetermined);
    // One second past the limit, without waiting for it. The capture starts after this, so the
    // logged timeout has to come from the next update.
    g_Now += ConnectionTester::kTestTimeoutSeconds + 1;
    LogCapture log;
    manager->NetworkUpdate();
    EXPECT_TRUE(log.Contains("Timeout during connection test"));
    EXPECT_EQ(manager->TestConnection(false, false), kTestError);
    // A further update must leave the error in place.
    manager->NetworkUpdate();
    EXPECT_EQ(manager->TestConnection(false, false), kTestError);
}

TEST_F(ConnectionTesting, TheNatTypeGivesTheStatusAndAnInvalidTypeBlocksRetestsForTenSeconds)
{
    g_PublicAddress = false;
    struct Case
    {
        std::uint8_t natType;
        int status;
    };
    for (const Case& test :
         {Case{1, kNATPunchthroughFullCone}, Case{2, kNATPunchthroughAddressRestrictedCone},
          Case{3, kLimitedNATPunchthroughPortRestricted}, Case{4, kLimitedNATPunchthroughSymmetric},
          Case{0, kTestError}, Case{9, kTestError}})
    {
        // Moves well past the ten-second block that a failed test leaves, so the case with type 9
        // can start right after the failed case with type 0.
        g_Now += 60;
        service.SetNatType(test.natType);
        LogCapture log;
        EXPECT_EQ(manager->TestConnection(false, true), kTestUndetermined) << int(test.natType);
        EXPECT_EQ(AwaitResult(), test.status) << int(test.natType);
        // Checked in both directions: the message has to appear for types 0 and 9 and stay absent
        // for types 1 to 4.
        EXPECT_EQ(log.Contains("Connection Tester returned invalid NAT type."), test.status == kTestError);
    }
    // Within ten seconds of the failed test nothing is sent; after them a new test starts.
    const std::size_t events = service.GetEvents().size();
    // Six cases at 60 seconds each bring the clock from 1000 to 1360, when the last test failed.
    // At 1365 the old error is returned; at 1371, eleven seconds after the failure, a new test
    // begins.
    g_Now += 5;
    EXPECT_EQ(manager->TestConnection(false, true), kTestError);
    g_Now += 6;
    service.SetNatType(1);
    EXPECT_EQ(manager->TestConnection(false, true), kTestUndetermined);
    // Compared before anything is updated again, so neither of the two requests above has reached
    // the service yet.
    EXPECT_EQ(service.GetEvents().size(), events);
    EXPECT_EQ(AwaitResult(), kNATPunchthroughFullCone);
}

TEST_F(ConnectionTesting, AForcedNatTestRunsOnAPublicAddressToo)
{
    // The first argument forces the NAT test although SetUp left the address public. No type is
    // set, so the result rests on the one a new service double reports.
    EXPECT_EQ(manager->TestConnection(true, true), kTestUndetermined);
    EXPECT_EQ(AwaitResult(), kNATPunchthroughFullCone);
}
} // namespace
