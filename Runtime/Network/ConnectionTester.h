#pragma once
// How reachable this machine is, asked of an outside connection-tester
// service through a peer of the tester's own: with a public address the
// service is asked to connect back to this game's server port, else the
// kit's NAT type detection runs against it. Scripts poll the status.

#include "Runtime/Network/NatTypeDetectionClient.h"
#include "Runtime/Network/NetPeer.h"

#include <cstdint>
#include <memory>

class NetworkManager;

enum ConnectionTesterStatus
{
    kTestError = -2,
    kTestUndetermined = -1,
    kPublicIPIsConnectable = 2,
    kPublicIPPortBlocked = 3,
    kPublicIPNoServerStarted = 4,
    kLimitedNATPunchthroughPortRestricted = 5,
    kLimitedNATPunchthroughSymmetric = 6,
    kNATPunchthroughFullCone = 7,
    kNATPunchthroughAddressRestrictedCone = 8,
};

enum ConnectionTesterMessageID : std::uint8_t
{
    kTesterRequestTest = 253,
    kTesterAnswer = 254,
};

class ConnectionTester
{
public:
    // What the tester asks of the machine; tests put in their own.
    struct Environment
    {
        std::int64_t (*wallSeconds)();
        bool (*havePublicAddress)();
    };
    static Environment DefaultEnvironment();

    ConnectionTester(NetworkManager& manager, const NetAddress& address,
                     const Environment& environment = DefaultEnvironment());
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    void SetAddress(const NetAddress& address);
    const NetAddress& GetAddress() const { return m_Address; }
    int RunTest(bool forceNATTest);
    int Update();
    // The service connected to this server: status 2.
    void CompleteTest();

    static constexpr std::int64_t kTestTimeoutSeconds = 10;

private:
    void StoreAddress(const NetAddress& address);
    int StartPublicAddressTest();
    int StartNATTest();
    void HandlePacket(const NetPacket& packet);
    void StartRunningTest();
    void OnNatTypeDetected(std::uint8_t natType);
    void EndTest(int status);

    NetworkManager& m_Manager;
    Environment m_Environment;
    int m_Status = kTestUndetermined;
    enum Running
    {
        kIdle = 0,
        kNATTest = 1,
        kPublicAddressTest = 2,
    } m_Running = kIdle;
    std::unique_ptr<NetPeer> m_Peer;
    NatTypeDetectionClient m_NatTypeDetection;
    NetAddress m_Address;
    std::int64_t m_StartTime = 0;
};
