/*
 * Finds out how well this machine can be reached from outside, one test at a time, over a peer of
 * its own. RunTest picks the test and opens a connection; Update, called repeatedly, takes in
 * packets, starts the actual test once the connection is accepted and returns the status.
 * m_Running tells which test is under way and m_Status what is known so far. A public address test
 * ends as connectable through CompleteTest, while an answer from the tester itself ends it as
 * blocked.
 */
#include "Runtime/Network/ConnectionTester.h"

#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkServiceHosts.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <ctime>

namespace
{
bool MachineHasPublicAddress()
{
    return HavePublicAddress();
}
} // namespace

ConnectionTester::Environment ConnectionTester::DefaultEnvironment()
{
    return Environment{&WallClockSeconds, &MachineHasPublicAddress};
}

ConnectionTester::ConnectionTester(NetworkManager& manager, const NetAddress& address,
                                   const Environment& environment)
    : m_Manager(manager), m_Environment(environment), m_Peer(std::make_unique<NetPeer>())
{
    StoreAddress(address);
    m_Peer->AttachPlugin(m_NatTypeDetection);
}

ConnectionTester::~ConnectionTester()
{
    // The plugin is declared after m_Peer and so is destroyed before it; without this the peer
    // would outlive a plugin still attached to it.
    m_Peer->DetachPlugin(m_NatTypeDetection);
}

void ConnectionTester::StoreAddress(const NetAddress& address)
{
    m_Address = address;
    if (!ResolveServiceAddress(m_Address, kConnectionTesterService))
        ErrorString("Cannot resolve connection tester address, you must be connected to the internet before "
                    "performing this or set the address to something accessible to you.");
}

void ConnectionTester::SetAddress(const NetAddress& address)
{
    StoreAddress(address);
    // A test against the old address is dropped, so the next RunTest can start at once and
    // connects to the new one.
    m_Peer->Shutdown(0);
    m_Status = kTestUndetermined;
    m_Running = kIdle;
}

int ConnectionTester::RunTest(bool forceNATTest)
{
    // An error is held back from a new attempt for ten seconds, counted from the start of the
    // failed test. If that began at 100, calls up to 110 return kTestError and a call at 111
    // starts afresh.
    if (m_Status == kTestError)
    {
        if (m_Environment.wallSeconds() - m_StartTime <= kTestTimeoutSeconds)
            return kTestError;
        m_Status = kTestUndetermined;
        m_StartTime = m_Environment.wallSeconds();
    }
    // Asking again during a test neither restarts it nor moves its start time.
    if (m_Running != kIdle)
        return kTestUndetermined;
    if (!m_Peer->IsActive() && !m_Peer->Startup(2, 0))
    {
        ErrorString("Failed to initialize network connection before NAT test.");
        return kTestError;
    }
    // A running test has no result yet, whatever the last one gave.
    m_Status = kTestUndetermined;
    m_StartTime = m_Environment.wallSeconds();
    if (m_Environment.havePublicAddress() && !forceNATTest)
        return StartPublicAddressTest();
    return StartNATTest();
}

int ConnectionTester::StartPublicAddressTest()
{
    NetworkInfo(nullptr, "Starting public address connection test\n");
    // Without a server there is no port to connect back to, so the test is over at once. The
    // result is left in m_Status for Update to return; this call still gives kTestUndetermined.
    if (m_Manager.GetPeerType() != kServer)
    {
        m_Status = kPublicIPNoServerStarted;
        m_Running = kIdle;
        m_Peer->Shutdown(200);
        return kTestUndetermined;
    }
    if (!m_Peer->Connect(m_Address.ToString(false), m_Address.port, std::string()))
    {
        ErrorString("Failed to connect the connection tester.\n");
        return kTestError;
    }
    m_Running = kPublicAddressTest;
    return kTestUndetermined;
}

int ConnectionTester::StartNATTest()
{
    if (!m_Peer->IsConnected(m_Address))
    {
        NetworkInfo(nullptr, "Connecting to connection tester at %s", m_Address.ToString().c_str());
        if (!m_Peer->Connect(m_Address.ToString(false), m_Address.port, std::string()))
        {
            ErrorString("Failed to connect to connection tester during NAT test.\n");
            return kTestError;
        }
    }
    m_Running = kNATTest;
    return kTestUndetermined;
}

int ConnectionTester::Update()
{
    // The limit itself still counts as running: a test begun at 100 goes on at 110 and times out
    // at 111.
    if (m_Running != kIdle && m_Environment.wallSeconds() - m_StartTime > kTestTimeoutSeconds)
    {
        // A timed-out test fails like any other: it holds -2 for ten seconds.
        LogString("Timeout during connection test");
        EndTest(kTestError);
        return kTestError;
    }
    if (!m_Peer->IsActive() || m_Running == kIdle)
        return m_Status;
    // Handling a packet can shut the peer down, so its state is asked again before each Receive.
    while (m_Peer->IsActive())
    {
        const std::unique_ptr<NetPacket> packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        HandlePacket(*packet);
    }
    return m_Status;
}

void ConnectionTester::HandlePacket(const NetPacket& packet)
{
    // An accepted connection to the facilitator must not start the test, which runs against the
    // tester.
    const bool fromFacilitator = packet.sender == m_Manager.GetFacilitatorAddress(false);
    switch (packet.data.front())
    {
    case kNetConnectionRequestAccepted:
        if (!fromFacilitator)
            StartRunningTest();
        return;
    case kNetConnectionAttemptFailed:
        if (fromFacilitator)
            NetworkError(nullptr, "ConnectionTester is unable to connect to the facilitator, test finished.");
        else
            NetworkInfo(nullptr, "Connection tester failed to connect to %s",
                        packet.sender.ToString().c_str());
        EndTest(kTestError);
        return;
    case kNetNoFreeIncomingConnections:
        NetworkError(nullptr, "The facilitator is not accepting new connections, test finished.");
        EndTest(kTestError);
        return;
    case kNetDisconnectionNotification:
    case kNetConnectionBanned:
        EndTest(kTestError);
        return;
    case kNetConnectionLost:
        NetworkError(nullptr, "Connection Tester lost connection with facilitator.");
        EndTest(kTestError);
        return;
    case kNetNatTypeDetectionResult:
        OnNatTypeDetected(packet.data[1]);
        return;
    case kTesterAnswer:
        // An answer from any other address proves nothing about the port and is logged as invalid
        // below.
        if (packet.sender != m_Address)
            break;
        m_Status = kPublicIPPortBlocked;
        m_Running = kIdle;
        m_Peer->Shutdown(200);
        return;
    default:
        break;
    }
    NetworkInfo(nullptr, "ConnectionTester received invalid message type %d from %s",
                int(packet.data.front()), packet.sender.ToString().c_str());
}

// Connected to the tester: the NAT test asks for the NAT's type, the public
// address test for a connection back to this port.
void ConnectionTester::StartRunningTest()
{
    if (m_Running == kNATTest)
    {
        NetworkInfo(nullptr, "Starting NAT connection test\n");
        m_NatTypeDetection.DetectNatType(m_Address);
    }
    else if (m_Running == kPublicAddressTest)
    {
        NetBitStream request;
        request.WriteByte(kTesterRequestTest);
        // This is the game server's port, taken from the manager; the tester's own peer uses a
        // different one, whose reachability is of no interest.
        const std::uint32_t port = std::uint32_t(m_Manager.GetLocalPort());
        request.WriteUInt32(port);
        m_Peer->Send(request, kNetReliable, 0, m_Address, false);
        NetworkInfo(nullptr, "Connection Tester requesting test on external IP and port %d", int(port));
    }
}

void ConnectionTester::OnNatTypeDetected(std::uint8_t natType)
{
    // Indexed by the detected type, 1 to 4; entry 0 only fills the gap. Type 4 gives status 6,
    // while 0 and 5 give kTestError.
    static const int kStatusOfNatType[] = {
        kTestError, kNATPunchthroughFullCone, kNATPunchthroughAddressRestrictedCone,
        kLimitedNATPunchthroughPortRestricted, kLimitedNATPunchthroughSymmetric};
    const int status = natType >= 1 && natType <= 4 ? kStatusOfNatType[natType] : kTestError;
    if (status == kTestError)
        NetworkError(nullptr, "Connection Tester returned invalid NAT type.");
    EndTest(status);
}

void ConnectionTester::EndTest(int status)
{
    // The start time stays as it was, since RunTest measures the wait after an error from it.
    m_Status = status;
    m_Running = kIdle;
    m_Peer->Shutdown(0);
}

void ConnectionTester::CompleteTest()
{
    // The service reaches the game's server and not m_Peer, so this result cannot arrive through
    // HandlePacket and is reported by a call instead.
    m_Status = kPublicIPIsConnectable;
    m_Running = kIdle;
    m_Peer->Shutdown(200);
}
