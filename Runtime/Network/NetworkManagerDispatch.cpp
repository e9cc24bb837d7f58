// Dispatch: each packet taken from the kit goes to its handler, the kit's
// notices by their identifier and the peers' messages by theirs; what a
// peer sent is reported within its budget.
#include "Runtime/Network/NetworkManagerInternal.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// The kit's notices and the messages of peers are told apart by where the
// packet came from, never by its first byte: a peer can send any byte.
std::optional<std::string> NetworkManager::AdmitReport(const char* kind, std::string message)
{
    // With no peer set, the report concerns the kit or this program itself, so it passes at full
    // length and spends no budget.
    if (m_ReportingFor == nullptr)
        return message;
    // Shortened before anything is appended, so the note on left-out reports below is never cut
    // off; the final text may exceed the limit by that note.
    message = ShortenedText(message, kMaximumPeerReportBytes);
    // A kind of report for each message it answers.
    const std::uint64_t reportKind =
        std::uint64_t(reinterpret_cast<std::uintptr_t>(kind)) << 8 | m_ReportingIdentifier;
    // The sender's port fills the low bits: address 0x0A000001 with port 0x61A8 gives
    // 0x0A00000161A8, so two peers at one address have separate budgets. The kind above is keyed
    // by its pointer and not by its text, so a caller must pass the same pointer each time for its
    // reports to be counted together.
    const std::uint64_t sender = std::uint64_t(m_ReportingFor->binaryAddress) << 16 | m_ReportingFor->port;
    const ReportBudget::Decision decision = m_PeerReports.Spend({reportKind, sender});
    const std::string senderText = m_ReportingFor->ToString();
    // Tested before allowed: the report at which leaving out starts is replaced by this single
    // notice, and those after it vanish silently until the budget admits one again.
    if (decision.startsLeavingOut)
        return "Further reports like the last from " + senderText + " are counted and left out for now";
    if (!decision.allowed)
        return std::nullopt;
    // The first report admitted after a gap carries the count, so with leftOut at 12 it ends in
    // "(12 more like it from ... were left out)".
    if (decision.leftOut > 0)
        message +=
            "\n(" + std::to_string(decision.leftOut) + " more like it from " + senderText + " were left out)";
    return message;
}

// Sets whom reports are charged to, routes the packet and puts the former values back, so that a
// dispatch begun inside another leaves the outer one's sender and identifier as they were.
NetworkManager::DispatchResult NetworkManager::DispatchPacket(const NetPacket& packet)
{
    // What a peer sent is reported within its budget; the kit's own notices are not.
    const NetAddress* const reportingBefore = m_ReportingFor;
    const std::uint8_t identifierBefore = m_ReportingIdentifier;
    // The pointer refers into the packet itself, so it must not outlive this call; the restore
    // below sees to that.
    m_ReportingFor = packet.fromKit || packet.data.empty() ? nullptr : &packet.sender;
    // This is the raw first byte, so timestamped messages are budgeted together under the stamp's
    // identifier.
    m_ReportingIdentifier = packet.data.empty() ? 0 : packet.data.front();
    const DispatchResult result = RoutePacket(packet);
    // Raised before the restore, while the peer is still the one reported for. Reading front() is
    // valid because RoutePacket answers kHandled for an empty packet.
    if (result == DispatchResult::kUnhandled)
        NetworkError(nullptr, "Unhandled message %d from %s", int(packet.data.front()),
                     packet.sender.ToString().c_str());
    m_ReportingFor = reportingBefore;
    m_ReportingIdentifier = identifierBefore;
    return result;
}

NetworkManager::DispatchResult NetworkManager::RoutePacket(const NetPacket& packet)
{
    // An empty packet has no identifier to read. Dropping it here lets the code after it,
    // MessageIdentifierOf included, call front() without a test of its own.
    if (packet.data.empty())
        return DispatchResult::kHandled;
    if (!packet.fromKit)
        return DispatchMessage(packet);
    // A new connection that is not a player's ends the frame's update.
    if (packet.data.front() == kNetNewIncomingConnection)
        return OnNewIncomingConnection(packet);
    if (packet.data.front() == kNetConnectionRequestAccepted)
        return OnConnectionAccepted(packet);
    return DispatchNotice(packet);
}

NetworkManager::DispatchResult NetworkManager::DispatchNotice(const NetPacket& packet)
{
    const std::uint8_t identifier = packet.data.front();
    switch (identifier)
    {
    case kNetConnectionAttemptFailed:
        // A server that cannot reach the master server has not failed to join a game, so the
        // scripts get an event of their own and the host update state starts over. For any other
        // peer type the same failure falls through to kFailedToConnect.
        if (IsFromMasterServer(packet) && m_PeerType == kServer)
        {
            ErrorString(FormatString(
                "The connection request to master server at %s failed. Are you sure it can be connected to?",
                packet.sender.ToString().c_str()));
            GetMasterServerInterfacePtr()->ResetHostUpdateState();
            SendIntToAllGameObjects(kFailedToConnectToMasterServer, kNetConnectionAttemptFailed);
            return DispatchResult::kHandled;
        }
        ErrorString(
            FormatString("The connection request to %s failed. Are you sure the server can be connected to?",
                         packet.sender.ToString().c_str()));
        SendIntToAllGameObjects(kFailedToConnect, kNetConnectionAttemptFailed);
        return DispatchResult::kHandled;
    case kNetNatTargetConnectionLost:
    case kNetNatPunchthroughSucceeded:
        OnNatNotice(packet);
        return DispatchResult::kHandled;
    // The identifier travels on as the code the scripts receive, which lets them tell one refusal
    // from another.
    case kNetNoFreeIncomingConnections:
        OnFailure("The system we attempted to connect to is not accepting new connections.", identifier);
        return DispatchResult::kHandled;
    // Both ways of closing take one path; the identifier goes along as the reason handed to the
    // scripts.
    case kNetDisconnectionNotification:
    case kNetConnectionLost:
        OnConnectionClosed(packet, identifier);
        return DispatchResult::kHandled;
    case kNetRSAPublicKeyMismatch:
        OnFailure(
            "We preset an RSA public key which does not match what the system we connected to is using.",
            identifier);
        return DispatchResult::kHandled;
    case kNetConnectionBanned:
        OnFailure("We are banned from the system we attempted to connect to.", identifier);
        return DispatchResult::kHandled;
    // Only reported: no event is sent and the connection's state stays as it was.
    case kNetModifiedPacket:
        ErrorString("A packet has been tampered with in transit.");
        return DispatchResult::kHandled;
    case kNetInvalidPassword:
        // The proxy and the game server refuse with the same identifier, so only the sender tells
        // which password was wrong.
        OnFailure(packet.sender == m_ProxyAddress
                      ? "The proxy server is using a password and has refused our connection because we did "
                        "not set it correctly."
                      : "The remote system is using a password and has refused our connection because we did "
                        "not set the correct password.",
                  identifier);
        return DispatchResult::kHandled;
    case kNetPong:
        OnPong(packet);
        return DispatchResult::kHandled;
    default:
        return DispatchResult::kUnhandled;
    }
}

NetworkManager::DispatchResult NetworkManager::DispatchMessage(const NetPacket& packet)
{
    // A stamped packet of ten bytes is dispatched by data[9]; one of nine keeps the stamp's
    // identifier, which has no case here. Handlers are given the packet whole, stamp included.
    const std::uint8_t identifier = MessageIdentifierOf(packet.data);
    switch (identifier)
    {
    case kNetRPC:
        // A returned text means failure. It is passed as an argument to "%s" so that percent signs
        // inside it are not read as format directives.
        if (const auto failure =
                m_Peer->HandleRPCFrame(packet.data.data(), packet.data.size(), packet.sender))
            NetworkError(nullptr, "%s", failure->c_str());
        return DispatchResult::kHandled;
    case kNetNatTargetNotConnected:
        OnNatNotice(packet);
        return DispatchResult::kHandled;
    case kNetDatabaseQueryReply:
    case kNetDatabaseUnknownTable:
    case kNetDatabaseIncorrectPassword:
    case kMasterServerIdentifier:
    case kMasterServerMessage:
    case kMasterServerRedirect:
        return DispatchMasterServerMessage(packet, identifier);
    case kStateUpdate:
    case kInitialState:
        ReceiveStateUpdate(packet);
        return DispatchResult::kHandled;
    case kClientInit:
        OnClientInit(packet);
        return DispatchResult::kHandled;
    case kRemoveRPCs:
        OnRemoveRPCsMessage(packet);
        return DispatchResult::kHandled;
    case kServerInitRequest:
        OnServerInitRequest(packet);
        return DispatchResult::kHandled;
    // This answers a request without a proof: CheckPasswordShown on the server sends it with the
    // nonce the client must use.
    case kPasswordChallenge:
        OnPasswordChallenge(packet);
        return DispatchResult::kHandled;
    case kRelayedMessage:
    case kProxyRelay:
        return DispatchProxyMessage(packet, identifier);
    default:
        return DispatchResult::kUnhandled;
    }
}

// Only the master server may answer as one.
NetworkManager::DispatchResult NetworkManager::DispatchMasterServerMessage(const NetPacket& packet,
                                                                           std::uint8_t identifier)
{
    // From any other sender these identifiers count as unknown, so DispatchPacket reports them
    // like any unhandled message.
    if (!IsFromMasterServer(packet))
        return DispatchResult::kUnhandled;
    if (identifier == kMasterServerRedirect)
        OnMasterServerRedirect(packet);
    else
        GetMasterServerInterfacePtr()->HandlePacket(packet);
    return DispatchResult::kHandled;
}

// Only the proxy this server registered with speaks for relayed clients.
NetworkManager::DispatchResult NetworkManager::DispatchProxyMessage(const NetPacket& packet,
                                                                    std::uint8_t identifier)
{
    // The server test is needed as well, because a client may also have a proxy, and there these
    // two messages have no meaning.
    if (m_PeerType != kServer || !IsFromProxy(packet))
        return DispatchResult::kUnhandled;
    if (identifier == kRelayedMessage)
        OnRelayedMessage(packet);
    else
        OnRelayAnswer(packet);
    return DispatchResult::kHandled;
}

// Tells the log and the scripts but leaves m_PeerType and the player list alone.
void NetworkManager::OnFailure(const char* message, int code)
{
    ErrorString(message);
    SendIntToAllGameObjects(kFailedToConnect, code);
}

// The services are ruled out one by one before the sender is taken for a player or the server;
// moving the player branch up would report a lost service as an unknown client.
void NetworkManager::OnConnectionClosed(const NetPacket& packet, int reason)
{
    if (IsFromMasterServer(packet))
    {
        NetworkInfo(nullptr, "Lost connection to master server, reconnecting and resending host info");
        MasterServerInterface& interface = *GetMasterServerInterfacePtr();
        interface.ResetHostUpdateState();
        interface.SendHostUpdate();
        return;
    }
    // A connection to a former master server or facilitator is no longer needed, so its end calls
    // for neither a reconnection nor an event.
    if (m_PeerType == kServer &&
        (packet.sender == m_PreviousMasterServerAddress || packet.sender == m_PreviousFacilitatorAddress))
        return;
    if (IsFromConnectionTester(packet.sender))
        return;
    // A peer may leave before it sends its initialisation request; without this its pending entry
    // would stay behind.
    ForgetPendingJoin(packet.sender);
    if (m_PeerType == kServer && packet.sender == m_FacilitatorAddress)
    {
        // Success means only that the attempt has begun; the outcome arrives later as a notice of
        // its own.
        if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false), m_FacilitatorAddress.port, std::string()))
            ErrorString(FormatString("Failed to reconnect to NAT facilitator at %s\n",
                                     m_FacilitatorAddress.ToString().c_str()));
        else
            LogString("Connection lost to NAT facilitator, reconnecting.\n");
        return;
    }
    if (IsFromProxy(packet))
    {
        NetworkLog(nullptr, "Lost connection to proxy server at %s", packet.sender.ToString().c_str());
        // For a client behind the proxy, losing the proxy is losing the server.
        if (m_PeerType == kClient)
        {
            NotifyDisconnectedFromServer(reason);
            return;
        }
        // Relayed players are reached only through the proxy, so they leave with it. The code goes
        // on past this block only if the proxy's address is itself in the player list.
        if (m_PeerType == kServer)
            DisconnectRelayedPlayers();
        // The proxy's connection may have joined as a player of its own.
        if (FindPlayerByAddress(packet.sender) == nullptr)
            return;
    }
    if (m_PeerType == kServer)
    {
        // Logged first, since ClientDisconnected erases the record that the index is looked up in.
        NetworkInfo(nullptr, "A client has disconnected from this server. Player ID %d, IP %s",
                    FindPlayerIndex(packet.sender), packet.sender.ToString().c_str());
        ClientDisconnected(packet.sender);
        return;
    }
    if (packet.sender != m_ServerAddress)
        return;
    LogString("The server has disconnected from the client. Most likely the server has shut down.");
    NotifyDisconnectedFromServer(reason);
}

// The scripts are told while the type and the players are still in place, so they can still ask
// about them. The type must then return to kDisconnected, or OnClientInit would refuse the next
// server.
void NetworkManager::NotifyDisconnectedFromServer(int reason)
{
    SendIntToAllGameObjects(kDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}
