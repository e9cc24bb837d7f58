// The master server interface of a running server against the loopback
// master server: registration, host lists, updates, removal, redirects, and
// hostile or malformed replies.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/Network/NetworkServiceDoubles.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
// Packs address texts into one cell of 16 bytes apiece, filled up with zero bytes, so two
// addresses give 32 bytes and the second starts at byte 16. A text must fit its 16 bytes, as the
// copy does not cut it; the longest dotted IPv4 text takes 15.
std::vector<std::uint8_t> AddressCell(const std::vector<std::string>& addresses)
{
    std::vector<std::uint8_t> cell(addresses.size() * 16, 0);
    for (std::size_t i = 0; i < addresses.size(); ++i)
        std::copy(addresses[i].begin(), addresses[i].end(), cell.begin() + std::ptrdiff_t(i * 16));
    return cell;
}

// Finds a column by its name, whatever its place in the row. A missing column reads as -1, which
// no check in these tests expects, so it fails the comparison instead of passing as 0.
double Number(const MasterServerDouble::Row& row, const char* column)
{
    for (const DatabaseCellUpdate& update : row.cells)
    {
        if (update.columnName == column)
            return update.cell.number;
    }
    return -1.0;
}

// Runs a real server, its master server interface and the loopback master server in one thread.
// Nothing travels between them unless PumpUntil or Pump services them, so a test decides when a
// message can arrive.
class MasterServerRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<NetworkManager, GameObject, NetworkView, MasterServerInterface>();
        FillManagerClassIDs(GetManagerTable());
        manager = NewObject<NetworkManager>();
        interface = NewObject<MasterServerInterface>();
        ASSERT_TRUE(SetManagerInSlot(kNetworkManagerSlot, manager));
        ASSERT_TRUE(SetManagerInSlot(kMasterServerInterfaceSlot, interface));
        ASSERT_TRUE(masterServer.Start());
        interface->SetMasterServerAddress(masterServer.GetAddress());
        // Port 0 lets the system choose a free port, which the tests read back with GetLocalPort.
        // The limit of 4 leaves out the server itself, which is why the row later shows 5.
        ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    }

    void TearDown() override
    {
        manager->Disconnect(0, true);
        SetManagerInSlot(kMasterServerInterfaceSlot, nullptr);
        SetManagerInSlot(kNetworkManagerSlot, nullptr);
        DestroyObjectLocked(interface);
        DestroyObjectLocked(manager);
    }

    // Services both ends and checks the condition after a round, never before one, so even a
    // condition that already holds costs one full round. The ten seconds are a limit for a failing
    // test; a passing one returns as soon as the condition holds.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            manager->NetworkUpdate();
            interface->NetworkUpdate();
            masterServer.Update();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void Pump()
    {
        // The condition holds at once, so PumpUntil returns after one round and does not reach its
        // sleep: thirty rounds back to back. Tests use this to give an unwanted message its chance
        // to arrive.
        for (int i = 0; i < 30; ++i)
            PumpUntil([] { return true; });
    }

    const std::vector<MasterServerDouble::Row>& Rows(const std::string& table)
    {
        static const std::vector<MasterServerDouble::Row> none;
        const auto found = masterServer.GetTables().find(table);
        return found != masterServer.GetTables().end() ? found->second : none;
    }

    void Register()
    {
        interface->RegisterHost("MivraTestGame", "Loopback game", "a comment");
        ASSERT_TRUE(PumpUntil([this] { return interface->GetHostIdentifier() != -1; }));
    }

    NetworkManager* manager = nullptr;
    MasterServerInterface* interface = nullptr;
    MasterServerDouble masterServer;
};

TEST_F(MasterServerRegistration, ARegisteredHostIsListedWithItsExactFieldsUpdatedAndRemoved)
{
    Register();
    ASSERT_EQ(Rows("MivraTestGame").size(), 1u);
    const MasterServerDouble::Row& row = Rows("MivraTestGame").front();
    EXPECT_EQ(interface->GetHostIdentifier(), int(row.id));
    EXPECT_EQ(Number(row, "Connected players"), 1.0);
    EXPECT_EQ(Number(row, "Player limit"), 5.0);

    interface->QueryHostList("MivraTestGame");
    ASSERT_TRUE(PumpUntil([this] { return !interface->PollHostList().empty(); }));
    const HostData host = interface->PollHostList().front();
    EXPECT_EQ(host.useNat, 0);
    EXPECT_EQ(host.gameType, "MivraTestGame");
    EXPECT_EQ(host.gameName, "Loopback game");
    EXPECT_EQ(host.connectedPlayers, 1);
    EXPECT_EQ(host.playerLimit, 5);
    EXPECT_EQ(host.ip, GetIPs());
    EXPECT_EQ(host.port, manager->GetLocalPort());
    EXPECT_FALSE(host.passwordProtected);
    EXPECT_EQ(host.comment, "a comment");
    EXPECT_EQ(host.guid, manager->GetLocalGUID());

    // A dedicated server leaves itself out of both counts, in the same row.
    interface->SetDedicatedServer(true);
    manager->SetIncomingPassword("secret");
    interface->SendHostUpdate();
    ASSERT_TRUE(PumpUntil([&] { return Number(Rows("MivraTestGame").front(), "Connected players") == 0.0; }));
    EXPECT_EQ(Rows("MivraTestGame").size(), 1u);
    EXPECT_EQ(Number(Rows("MivraTestGame").front(), "Player limit"), 4.0);
    EXPECT_EQ(Number(Rows("MivraTestGame").front(), "Password protected"), 1.0);

    interface->UnregisterHost();
    ASSERT_TRUE(PumpUntil([&] { return Rows("MivraTestGame").empty(); }));
    EXPECT_EQ(masterServer.GetEvents().back(),
              "removed row " + std::to_string(row.id) + " from MivraTestGame");
    EXPECT_EQ(interface->GetHostIdentifier(), -1);
}

std::int64_t g_Now = 1000;

std::int64_t FakeSeconds()
{
    return g_Now;
}

// Changes the password without asking for an update, then moves the clock by hand. Of the three
// cases only the first is sent again: an update rate of 0 turns the periodic update off, and a row
// registered under a one-letter game name is not sent again even at a rate of 10.
TEST_F(MasterServerRegistration, AChangedRowIsSentAgainEveryUpdatePeriod)
{
    interface->SetClock(&FakeSeconds);
    const auto password = [this] { return Number(Rows("MivraTestGame").front(), "Password protected"); };
    struct Case
    {
        const char* gameName;
        int updateRate;
        bool sent;
    };
    for (const Case& test :
         {Case{"Loopback game", 10, true}, Case{"Loopback game", 0, false}, Case{"L", 10, false}})
    {
        interface->UnregisterHost();
        manager->SetIncomingPassword("");
        interface->SetUpdateRate(test.updateRate);
        interface->RegisterHost("MivraTestGame", test.gameName, "");
        // The identifier is checked first, so the row is read once the registration is through.
        // Waiting for 0 also keeps out a row left from the first case, which ended with the column
        // at 1.
        ASSERT_TRUE(PumpUntil([&] { return interface->GetHostIdentifier() != -1 && password() == 0.0; }));
        manager->SetIncomingPassword("secret");
        // Five seconds are short of the period of 10, so the row must still show the old value.
        // The six added below make 11 and pass it.
        g_Now += 5;
        Pump();
        EXPECT_EQ(password(), 0.0) << test.gameName;
        g_Now += 6;
        if (test.sent)
            EXPECT_TRUE(PumpUntil([&] { return password() == 1.0; })) << test.gameName;
        else
        {
            Pump();
            EXPECT_EQ(password(), 0.0) << test.gameName << test.updateRate;
        }
    }
}

TEST_F(MasterServerRegistration, AQueryCutOffByADisconnectDoesNotBlockTheNext)
{
    Register();
    NetAddress nobody = masterServer.GetAddress();
    // Port 1 of the loopback stands for a master server that does not answer, so the first query
    // is still open when the disconnect comes.
    nobody.port = 1;
    interface->SetMasterServerAddress(nobody);
    interface->QueryHostList("MivraTestGame");
    manager->Disconnect(0, true);
    interface->SetMasterServerAddress(masterServer.GetAddress());
    interface->QueryHostList("MivraTestGame");
    EXPECT_TRUE(PumpUntil(
        [&] {
            return !masterServer.GetEvents().empty() && masterServer.GetEvents().back().starts_with("listed");
        }));
}

TEST_F(MasterServerRegistration, RefusedRegistrationsSendNothing)
{
    LogCapture log;
    interface->RegisterHost("", "name", "");
    interface->RegisterHost("type", "", "");
    // Stopping the server here lets the third registration, whose type and name are both filled,
    // fail for the one reason left. The query below needs no running server, but it does need a
    // game type.
    manager->Disconnect(0, true);
    interface->RegisterHost("type", "name", "");
    interface->QueryHostList("");
    Pump();
    for (const char* text : {"Empty game type given during host registration, aborting",
                             "Empty game name given during host registration, aborting",
                             "It's not possible to register a host until it is running.",
                             "Empty game type given in QueryHostList(), aborting query."})
        EXPECT_TRUE(log.Contains(text)) << text;
    EXPECT_TRUE(masterServer.GetTables().empty());
}

TEST_F(MasterServerRegistration, OnlyTheMasterServerMayRedirectOrNameTheRow)
{
    Register();
    const int identifier = interface->GetHostIdentifier();
    NetPeer rogue;
    ASSERT_TRUE(rogue.Startup(2, 0));
    ASSERT_TRUE(rogue.Connect("127.0.0.1", std::uint16_t(manager->GetLocalPort()), ""));
    ASSERT_TRUE(PumpUntil([&] { return rogue.Receive() != nullptr; }));

    NetAddress elsewhere;
    // Addresses are kept in network byte order, ports in the order of the host. 0x7F000001 is
    // 127.0.0.1.
    elsewhere.binaryAddress = htonl(0x7F000001);
    elsewhere.port = 1;
    // Builds a redirect as the kind byte and two addresses, and sends it from whichever peer is
    // passed. The same message goes out twice in this test, first from the rogue and then from the
    // master server, so the sender makes the difference.
    const auto redirect = [&](NetPeer& from, const NetAddress& target)
    {
        NetBitStream message;
        message.WriteByte(kMasterServerRedirect);
        WriteInvertedAddress(message, elsewhere);
        WriteInvertedAddress(message, elsewhere);
        return from.Send(message, kNetReliableOrdered, 0, target, false);
    };
    NetAddress server;
    server.binaryAddress = htonl(0x7F000001);
    server.port = std::uint16_t(manager->GetLocalPort());
    LogCapture log;
    ASSERT_TRUE(redirect(rogue, server));
    // The kind byte and a four-byte number, most significant byte first. Had it been taken, the
    // identifier would have become 99.
    const std::uint8_t identifierMessage[] = {kMasterServerIdentifier, 0, 0, 0, 99};
    ASSERT_TRUE(
        rogue.Send(identifierMessage, sizeof(identifierMessage), kNetReliableOrdered, 0, server, false));
    for (int i = 0; i < 50; ++i)
    {
        Pump();
        rogue.Receive();
    }
    EXPECT_TRUE(log.Contains("Unhandled message 201"));
    EXPECT_TRUE(log.Contains("Unhandled message 200"));
    EXPECT_EQ(interface->GetMasterServerAddress(), masterServer.GetAddress());
    EXPECT_EQ(interface->GetHostIdentifier(), identifier);

    // The master server itself moves the registration and the facilitator.
    ASSERT_TRUE(redirect(masterServer.GetPeer(), Rows("MivraTestGame").front().owner));
    ASSERT_TRUE(PumpUntil([&] { return interface->GetMasterServerAddress() == elsewhere; }));
    EXPECT_EQ(manager->GetFacilitatorAddress(false), elsewhere);
    rogue.Shutdown(0);
}

// Replies read as packets from the master server, one table of cases.
class MasterServerReplies : public MasterServerRegistration
{
protected:
    // Makes a packet that appears to come from the master server, by taking as its sender the
    // address the interface has now. It goes straight to HandlePacket, so a test can hand in bytes
    // without a network.
    NetPacket FromMasterServer(const NetBitStream& message)
    {
        NetPacket packet;
        packet.sender = interface->GetMasterServerAddress();
        packet.data.assign(message.GetData(), message.GetData() + message.GetByteCount());
        return packet;
    }

    // A row that becomes a host without a report. A test copies it and spoils one cell, so a
    // report can be traced to that cell. The empty comment is valid.
    MasterServerDouble::Row GoodRow()
    {
        MasterServerDouble::Row row;
        row.id = 1;
        row.guid = 77;
        row.cells = {{"NAT", DatabaseCell::Numeric(1)},
                     {"Game name", DatabaseCell::String("Game")},
                     {"Connected players", DatabaseCell::Numeric(2)},
                     {"Player limit", DatabaseCell::Numeric(9)},
                     {"Password protected", DatabaseCell::Numeric(1)},
                     {"IP address", DatabaseCell::Binary(AddressCell({"10.1.2.3", "192.0.2.7"}))},
                     {"Port", DatabaseCell::Numeric(25000)},
                     {"Comment", DatabaseCell::String("")}};
        return row;
    }

    void SetCell(MasterServerDouble::Row& row, const char* column, const DatabaseCell& cell)
    {
        for (DatabaseCellUpdate& update : row.cells)
        {
            if (update.columnName == column)
                update.cell = cell;
        }
    }
};

TEST_F(MasterServerReplies, MalformedRowsAreReportedAndSkipped)
{
    // The rows carry no game type. The hosts get theirs from this query, which is why it must come
    // before the reply.
    interface->QueryHostList("Listed");
    // Row 0 stays as it is. Rows 1, 2 and 4 lose a cell the host cannot do without; row 3 gets 20
    // address bytes, which is no multiple of 16, and remains as a host without addresses.
    std::vector<MasterServerDouble::Row> rows(5, GoodRow());
    SetCell(rows[1], "Game name", DatabaseCell());
    SetCell(rows[2], "Port", DatabaseCell::Numeric(0));
    SetCell(rows[3], "IP address", DatabaseCell::Binary(std::vector<std::uint8_t>(20, '1')));
    SetCell(rows[4], "Connected players", DatabaseCell::String("many"));
    NetBitStream reply;
    reply.WriteByte(kNetDatabaseQueryReply);
    MasterServerDouble::MakeReply(rows).Write(reply);
    LogCapture log;
    interface->HandlePacket(FromMasterServer(reply));

    const std::vector<HostData> hosts = interface->PollHostList();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].ip, (std::vector<std::string>{"10.1.2.3", "192.0.2.7"}));
    EXPECT_EQ(hosts[0].useNat, 1);
    EXPECT_TRUE(hosts[0].passwordProtected);
    EXPECT_EQ(hosts[0].comment, "");
    EXPECT_EQ(hosts[0].guid, "77");
    EXPECT_EQ(hosts[0].gameType, "Listed");
    EXPECT_TRUE(hosts[1].ip.empty());
    EXPECT_TRUE(log.Contains("Malformed data inside IP information packet. Size was 20"));
    EXPECT_EQ(log.Count(), 4u);

    // A table cut short empties the list.
    NetBitStream truncated;
    truncated.WriteBytes(reply.GetData(), reply.GetByteCount() / 2);
    interface->HandlePacket(FromMasterServer(truncated));
    EXPECT_TRUE(interface->PollHostList().empty());
}

TEST_F(MasterServerReplies, ShortAndHostileMessagesChangeNothing)
{
    Register();
    const int identifier = interface->GetHostIdentifier();
    LogCapture log;
    NetBitStream shortIdentifier;
    shortIdentifier.WriteByte(kMasterServerIdentifier);
    shortIdentifier.WriteUInt16(5);
    interface->HandlePacket(FromMasterServer(shortIdentifier));
    NetBitStream shortRedirect;
    shortRedirect.WriteByte(kMasterServerRedirect);
    shortRedirect.WriteUInt32(0);
    interface->HandlePacket(FromMasterServer(shortRedirect));
    EXPECT_EQ(interface->GetHostIdentifier(), identifier);
    EXPECT_EQ(interface->GetMasterServerAddress(), masterServer.GetAddress());
    EXPECT_EQ(log.Count(), 2u);

    const auto message = [&](std::uint32_t length, const std::string& text)
    {
        NetBitStream stream;
        stream.WriteByte(kMasterServerMessage);
        stream.WriteUInt32(length);
        stream.WriteBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        interface->HandlePacket(FromMasterServer(stream));
    };
    log.Clear();
    // An empty message and one that claims 50 bytes but brings 5 both leave the log untouched; the
    // reports of the short messages above were cleared first.
    message(0, "");
    message(50, "short");
    EXPECT_EQ(log.Count(), 0u);
    // Nine bytes with a line feed and an escape sequence inside. Both control bytes come out as
    // text, \x0A and \x1B, so a message can neither start a log line of its own nor steer a
    // terminal.
    message(9, "hi\n\x1b[2Jok");
    EXPECT_TRUE(log.Contains("Message from master server: hi\\x0A\\x1B[2Jok"));
}
} // namespace
