// The proxy: a client that cannot reach the server directly connects
// through it, proving the server's password over the server's nonce; a server
// behind it hears its relayed clients' messages and answers them through it.
#include "Runtime/Network/NetworkManagerInternal.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/NetworkServiceHosts.h"
#include "Runtime/Utilities/LogAssert.h"

// Carries traffic between this peer and a proxy, both for a client that reaches its server through
// one and for a server whose clients sit behind one. The client's init request goes out without a
// proof first, and OnPasswordChallenge sends it again once a nonce arrives. The server asks for
// relaying in OnProxyAccepted, learns its port in OnRelayAnswer, and then unwraps client messages
// in OnRelayedMessage, which passes init requests on for admission. Players admitted that way
// carry the relayed flag, which decides whose relayed messages are accepted and whom
// DisconnectRelayedPlayers drops.
bool NetworkManager::ConnectToProxy()
{
    // A failed lookup is only logged. The connect is still tried, and its result is what the
    // caller gets.
    if (!ResolveServiceAddress(m_ProxyAddress, kProxyService))
        ErrorString("Cannot resolve proxy address, make sure you are connected to the internet before "
                    "connecting to a server.");
    return m_Peer->Connect(m_ProxyAddress.ToString(false), m_ProxyAddress.port, m_ProxyPassword);
}

// The password is proven over the server's nonce and the address the proxy
// sees, never sent; the first request asks for the nonce.
void NetworkManager::SendInitRequestThroughProxy(const NetNonce* nonce)
{
    m_MessageStream.Reset();
    m_MessageStream.WriteByte(kInitRequestThroughProxy);
    m_MessageStream.WriteInt32(kProtocolVersion);
    WriteInvertedAddress(m_MessageStream, m_ServerAddress);
    // The bit says whether a password block follows. With a password but no nonce yet, the block
    // is just a length of 0; with no password the length is left out altogether, so a reader must
    // test the bit before reading it.
    m_MessageStream.WriteBit(!m_ConnectPassword.empty());
    if (!m_ConnectPassword.empty())
    {
        const std::optional<NetPasswordProof> proof =
            nonce != nullptr ? std::optional(ProvePassword(m_ConnectPassword, *nonce, GetExternalAddress()))
                             : std::nullopt;
        m_MessageStream.WriteUInt32(proof ? std::uint32_t(proof->size()) : 0u);
        if (proof)
            m_MessageStream.WriteBytes(proof->data(), proof->size());
    }
    m_MessageStream.WriteBit(m_UseNat);
    // The version is written a second time, after the NAT bit; the first copy stands ahead of the
    // server's address. Both belong to the message layout.
    m_MessageStream.WriteInt32(kProtocolVersion);
    NetworkInfo(nullptr, "Sending init req. to %s, relayed through proxy",
                m_ServerAddress.ToString().c_str());
    if (!m_Peer->Send(m_MessageStream, kNetReliableOrdered, 0, m_ProxyAddress, false))
        ErrorString("Failed to send client init to server.");
}

void NetworkManager::OnPasswordChallenge(const NetPacket& packet)
{
    NetBitStream message(packet.data.data(), packet.data.size());
    message.IgnoreBits(8);
    NetNonce nonce{};
    // A challenge is answered only by a proxy client that is not yet connected, holds a password
    // and hears it from its own proxy. The nonce is read last, so a message too short to hold one
    // fails here like a wrong sender.
    if (m_PeerType != kDisconnected || !m_UseProxy || packet.sender != m_ProxyAddress ||
        m_ConnectPassword.empty() || !message.ReadBytes(nonce.data(), nonce.size()))
    {
        NetworkError(nullptr, "Unhandled message %d from %s", int(kPasswordChallenge),
                     packet.sender.ToString().c_str());
        return;
    }
    SendInitRequestThroughProxy(&nonce);
}

NetworkManager::DispatchResult NetworkManager::OnProxyAccepted()
{
    if (!m_UseProxy)
    {
        ErrorString("Connected to proxy server but proxy support not enabled.");
        return DispatchResult::kEndUpdate;
    }
    m_MessageStream.Reset();
    m_MessageStream.WriteByte(kProxyRelay);
    m_MessageStream.WriteInt32(kProtocolVersion);
    // A failed send is logged but still counts as handled; only a proxy that was never enabled
    // ends the update.
    if (!m_Peer->Send(m_MessageStream, kNetReliableOrdered, 0, m_ProxyAddress, false))
        ErrorString("Failed to send server init to proxy server.");
    else
        NetworkInfo(nullptr, "Sending init req. to proxy server at %s", m_ProxyAddress.ToString().c_str());
    return DispatchResult::kHandled;
}

void NetworkManager::OnRelayAnswer(const NetPacket& packet)
{
    NetBitStream answer(packet.data.data(), packet.data.size());
    answer.IgnoreBits(8);
    std::int32_t version = 0;
    std::uint16_t port = 0;
    if (!answer.ReadInt32(version) || !answer.ReadUInt16(port))
    {
        NetworkError(nullptr, "Received a malformed relay answer from %s", packet.sender.ToString().c_str());
        return;
    }
    NetworkLog(nullptr, "Proxy version %d", version);
    // Port 0 is the proxy's refusal. m_RelayPort is left as it was, and game objects get
    // kServerInitialized with -1.
    if (port == 0)
    {
        NetworkLog(nullptr,
                   "Failed to initialize relay service from proxy server. No available ports reported.");
        SendIntToAllGameObjects(kServerInitialized, -1);
        return;
    }
    m_RelayPort = port;
    NetworkLog(nullptr, "Successfully initialized relay service from proxy server. Using port %u.",
               unsigned(port));
    // Success is negative too: -2 here against -1 for a refusal, so a receiver has to compare the
    // value and not just its sign.
    SendIntToAllGameObjects(kServerInitialized, -2);
}

// Wraps a finished message as identifier, client address and payload bytes, and sends it to the
// proxy. The wrapper has a stream of its own because Reset would otherwise wipe the payload before
// it is copied; never pass m_RelayStream as the stream.
bool NetworkManager::SendToRelayedClient(const NetBitStream& stream, int reliability,
                                         const NetAddress& client)
{
    m_RelayStream.Reset();
    m_RelayStream.WriteByte(kToRelayedClient);
    WriteInvertedAddress(m_RelayStream, client);
    m_RelayStream.WriteBytes(stream.GetData(), stream.GetByteCount());
    return m_Peer->Send(m_RelayStream, reliability, 0, m_ProxyAddress, false);
}

void NetworkManager::OnRelayedMessage(const NetPacket& packet)
{
    NetBitStream header(packet.data.data(), packet.data.size());
    header.IgnoreBits(8);
    NetPacket inner;
    // The header is 7 bytes, the identifier and the address. A 7-byte packet has no inner message
    // and is refused, while 8 bytes leave an inner message of one byte, so the front() below has
    // something to read.
    if (!ReadInvertedAddress(header, inner.sender) || packet.data.size() <= 7)
    {
        NetworkError(nullptr, "Received a malformed relayed message from %s",
                     packet.sender.ToString().c_str());
        return;
    }
    // The guid is the outer packet's, so clients behind one proxy are told apart by address and
    // not by guid.
    inner.guid = packet.guid;
    inner.data.assign(packet.data.begin() + 7, packet.data.end());
    // Converted against the outer sender, since that is the peer this connection is with, not the
    // client behind it.
    m_Peer->ToLocalTimestamp(inner.data.data(), inner.data.size(), packet.sender);
    const std::uint8_t identifier = MessageIdentifierOf(inner.data);
    // A client asking to join has no player record yet, so its request must be taken before the
    // lookup below.
    if (inner.data.front() == kServerInitRequest)
    {
        OnRelayedInitRequest(inner);
        return;
    }
    // The proxy speaks only for the clients it relays.
    const PlayerRecord* record = FindPlayerByAddress(inner.sender);
    const bool relayed = record != nullptr && record->relayed;
    // A sender that is not a relayed player is switched on 0 instead of its identifier; the error
    // at the end still reports the identifier that came.
    switch (relayed ? identifier : 0)
    {
    case kStateUpdate:
    case kInitialState:
        NetworkLog(nullptr, "State update from client %s, through proxy", inner.sender.ToString().c_str());
        ReceiveStateUpdate(inner);
        return;
    case kNetRPC:
        // A true result is the failure here.
        if (m_Peer->HandleRPCFrame(inner.data.data(), inner.data.size(), inner.sender))
            NetworkError(nullptr, "Error receiving proxy RPC");
        return;
    case kRemoveRPCs:
        OnRemoveRPCsMessage(inner);
        return;
    case kNetDisconnectionNotification:
        NetworkInfo(nullptr, "A proxied client has disconnected from this server. Player ID %d, IP %s",
                    record->playerIndex, inner.sender.ToString().c_str());
        ClientDisconnected(inner.sender);
        return;
    default:
        break;
    }
    NetworkError(nullptr, "Unhandled relayed message %d from %s", int(identifier),
                 packet.sender.ToString().c_str());
}

// A relayed client shows the password here, over the server's nonce, and
// counts against the connection limit, which the proxy does not hold.
void NetworkManager::OnRelayedInitRequest(const NetPacket& request)
{
    if (!OpenInitRequest(request))
        return;
    const NetAddress& client = request.sender;
    std::int32_t proxyVersion = 0;
    m_MessageStream.ReadInt32(proxyVersion);
    NetworkLog(nullptr, "Proxy version %d", proxyVersion);
    ReadProtocolVersion();
    const PasswordCheck password = CheckPasswordShown(m_MessageStream, client);
    // Not a refusal: the client repeats its request with a proof, and that arrives as a new call.
    if (password == PasswordCheck::kChallenged)
        return;
    if (password == PasswordCheck::kRefused)
    {
        NetworkError(nullptr, "The proxied client %s did not show the server's password and was refused.",
                     client.ToString().c_str());
        return;
    }
    // Direct and relayed players share m_Players and so share the limit. With a maximum of 4, a
    // client finding 3 players is admitted and one finding 4 is refused.
    if (int(m_Players.size()) >= m_MaxConnections)
    {
        NetworkError(nullptr, "The proxied client %s was refused: the server has %d of %d connections.",
                     client.ToString().c_str(), int(m_Players.size()), m_MaxConnections);
        return;
    }
    PlayerRecord newcomer;
    newcomer.address = client;
    newcomer.relayed = true;
    newcomer.guid = std::to_string(request.guid);
    NetworkInfo(nullptr, "Registering new proxied client %s", client.ToString().c_str());
    AdmitPlayer(std::move(newcomer));
}

// Nothing reaches the players behind a lost proxy any more.
void NetworkManager::DisconnectRelayedPlayers()
{
    // The addresses are gathered first, so the walk over m_Players is finished before
    // ClientDisconnected starts dropping players.
    std::vector<NetAddress> relayed;
    for (const PlayerRecord& player : m_Players)
    {
        if (player.relayed)
            relayed.push_back(player.address);
    }
    for (const NetAddress& address : relayed)
        ClientDisconnected(address);
}
