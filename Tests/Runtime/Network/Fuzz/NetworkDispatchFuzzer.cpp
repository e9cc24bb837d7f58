// libFuzzer target over the network manager's dispatch on a server, as its
// update hands it each packet taken from the kit. The input is a stream of
// steps from two fake peers: a notice of the kit, a join, an engine message,
// a call of a built-in or a script procedure by name, state for the scene's
// view, a proxy's relayed message or answer, raw bytes, or the kit's clock
// moved on; the manager's update runs after every step. The server sits
// behind the second peer as its proxy and has one network view in the
// scene, observing its transform; after each input both peers leave, and
// nothing of theirs, nor of the clients behind the proxy, may stay.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Utilities/MainThread.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::uint64_t g_Now = 1000000;

std::uint64_t FuzzClock()
{
    return g_Now;
}

const NetworkViewID kSceneView{0, 1, NetworkViewID::kScene};

const std::uint8_t kNotices[] = {kNetNewIncomingConnection,
                                 kNetDisconnectionNotification,
                                 kNetConnectionLost,
                                 kNetConnectionRequestAccepted,
                                 kNetConnectionAttemptFailed,
                                 kNetNoFreeIncomingConnections,
                                 kNetConnectionBanned,
                                 kNetInvalidPassword,
                                 kNetPong,
                                 kNetNatTargetConnectionLost,
                                 kNetNatPunchthroughSucceeded,
                                 kNetAlreadyConnected,
                                 kNetRSAPublicKeyMismatch,
                                 kNetModifiedPacket};
const std::uint8_t kMessages[] = {kStateUpdate,
                                  kInitialState,
                                  kClientInit,
                                  kRemoveRPCs,
                                  kServerInitRequest,
                                  kMasterServerIdentifier,
                                  kMasterServerRedirect,
                                  kMasterServerMessage,
                                  kNetNatTargetNotConnected,
                                  kNetTimestamp,
                                  kNetRPC,
                                  kNetDatabaseQueryReply};
const std::uint8_t kRelayedInner[] = {
    kServerInitRequest, kStateUpdate, kInitialState, kNetRPC, kRemoveRPCs, kNetDisconnectionNotification,
    kNetTimestamp,      kClientInit};
const char* const kProcedures[] = {"__RPCNetworkInstantiate",
                                   "__RPCNetworkDestroy",
                                   "__RPCRequestViewIDBatch",
                                   "__RPCReceiveViewIDBatch",
                                   "Ask",
                                   "NotRegistered"};

class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}
    bool Empty() const { return m_At >= m_Size; }
    std::uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    std::uint32_t Word()
    {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | Byte();
        return word;
    }
    std::vector<std::uint8_t> Bytes(std::size_t count)
    {
        const std::size_t taken = std::min(count, m_Size - std::min(m_At, m_Size));
        std::vector<std::uint8_t> bytes(m_Data + m_At, m_Data + m_At + taken);
        m_At += taken;
        return bytes;
    }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_At = 0;
};

NetAddress PeerAddress(std::uint8_t peer)
{
    NetAddress address;
    address.binaryAddress = htonl(0x7F000001);
    address.port = std::uint16_t(40000 + peer);
    return address;
}

NetworkManager* StartServer()
{
    RecordMainThread();
    Object::SetMaxClassID(200);
    InitializeObjectModel(
        []
        {
            NetworkManager::AddClassCallbacks();
            GameObject::AddClassCallbacks();
            Transform::AddClassCallbacks();
            NetworkView::AddClassCallbacks();
        });
    FillManagerClassIDs(GetManagerTable());
    SetWorldPlaying(true);
    auto* manager = static_cast<NetworkManager*>(
        Object::CreateObjectByClassID(NetworkManager::kClassID, 0, nullptr, kCreateObjectDefault));
    SetManagerInSlot(kNetworkManagerSlot, manager);
    manager->GetPeer().SetClock(&FuzzClock);
    manager->SetUseProxy(true);
    manager->GetProxyAddress() = PeerAddress(1);

    auto* gameObject = static_cast<GameObject*>(
        Object::CreateObjectByClassID(GameObject::kClassID, 0, nullptr, kCreateObjectDefault));
    auto* transform = static_cast<Transform*>(
        Object::CreateObjectByClassID(Transform::kClassID, 0, nullptr, kCreateObjectDefault));
    auto* view = static_cast<NetworkView*>(
        Object::CreateObjectByClassID(NetworkView::kClassID, 0, nullptr, kCreateObjectDefault));
    gameObject->AddComponentInternal(transform);
    gameObject->AddComponentInternal(view);
    view->SetViewID(kSceneView);
    view->SetObserved(transform);
    gameObject->Activate();
    return manager;
}

void Dispatch(NetworkManager& manager, std::uint8_t peer, const NetBitStream& message, bool fromKit = false)
{
    NetPacket packet;
    packet.sender = PeerAddress(peer);
    packet.guid = 1000 + peer;
    packet.fromKit = fromKit;
    packet.data.assign(message.GetData(), message.GetData() + message.GetByteCount());
    if (!packet.data.empty())
        manager.DispatchPacket(packet);
}

void Step(NetworkManager& manager, Input& input)
{
    const std::uint8_t head = input.Byte();
    const std::uint8_t peer = head & 1;
    NetBitStream message;
    switch ((head >> 1) % 10)
    {
    case 0:
        message.WriteByte(kNotices[input.Byte() % std::size(kNotices)]);
        Dispatch(manager, peer, message, true);
        return;
    case 1:
    {
        // Connected, then asking to join as a client does.
        message.WriteByte(kNetNewIncomingConnection);
        Dispatch(manager, peer, message, true);
        NetBitStream request;
        request.WriteByte(kServerInitRequest);
        request.WriteInt32(std::int32_t(input.Byte()));
        Dispatch(manager, peer, request);
        return;
    }
    case 2:
    {
        message.WriteByte(kMessages[input.Byte() % std::size(kMessages)]);
        const std::vector<std::uint8_t> body = input.Bytes(input.Byte());
        message.WriteBytes(body.data(), body.size());
        Dispatch(manager, peer, message);
        return;
    }
    case 3:
    case 4:
    {
        // A call by name: to the scene's view in a mode, or any frame.
        const std::uint8_t shape = input.Byte();
        NetBitStream frame;
        if ((head >> 1) % 10 == 4)
        {
            kSceneView.Write(frame);
            frame.WriteBits(shape & 7, 3);
            if ((shape & 3) == kRPCSpecificPlayer)
            {
                frame.WriteBit(true);
                frame.WriteInt32(std::int32_t(input.Byte() % 4));
            }
        }
        const std::vector<std::uint8_t> arguments =
            input.Bytes(input.Byte() * std::size_t(1 + (shape >> 7) * 15));
        frame.WriteBytes(arguments.data(), arguments.size());
        if ((shape & 8) != 0)
        {
            message.WriteByte(kNetTimestamp);
            message.WriteUInt64(g_Now);
        }
        message.WriteByte(kNetRPC);
        EncodeString(message, kProcedures[input.Byte() % std::size(kProcedures)]);
        // Now and then the bit count does not match the frame.
        message.WriteUInt32(std::uint32_t(frame.GetWriteOffset()) - ((shape >> 4) & 7));
        message.WriteBytes(frame.GetData(), frame.GetByteCount());
        Dispatch(manager, peer, message);
        return;
    }
    case 5:
    {
        message.WriteByte((input.Byte() & 1) != 0 ? kStateUpdate : kInitialState);
        kSceneView.Write(message);
        const std::vector<std::uint8_t> state = input.Bytes(input.Byte() % 64);
        message.WriteBytes(state.data(), state.size());
        Dispatch(manager, peer, message);
        return;
    }
    case 6:
        g_Now += std::uint64_t(input.Word() % 100000);
        return;
    case 7:
    {
        // For one of three clients behind the proxy; a join as the proxy makes it.
        message.WriteByte(kRelayedMessage);
        WriteInvertedAddress(message, PeerAddress(std::uint8_t(10 + input.Byte() % 3)));
        const std::uint8_t inner = kRelayedInner[input.Byte() % std::size(kRelayedInner)];
        message.WriteByte(inner);
        if (inner == kServerInitRequest)
        {
            message.WriteInt32(3);
            message.WriteInt32(1);
            message.WriteBit(false);
        }
        const std::vector<std::uint8_t> body = input.Bytes(input.Byte());
        message.WriteBytes(body.data(), body.size());
        Dispatch(manager, peer, message);
        return;
    }
    case 8:
    {
        message.WriteByte(kProxyRelay);
        const std::vector<std::uint8_t> body = input.Bytes(input.Byte() % 8);
        message.WriteBytes(body.data(), body.size());
        Dispatch(manager, peer, message);
        return;
    }
    default:
    {
        const std::vector<std::uint8_t> body = input.Bytes(input.Byte());
        message.WriteBytes(body.data(), body.size());
        Dispatch(manager, peer, message);
        return;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static NetworkManager* const manager = StartServer();
    // Starting a kit host costs more than most inputs: the server stays up,
    // and each input ends with both peers gone.
    if (!manager->IsServer() && manager->InitializeServer(8, 0, false) != 0)
        return 0;
    Input input(data, size);
    while (!input.Empty())
    {
        Step(*manager, input);
        manager->NetworkUpdate();
    }
    for (std::uint8_t peer = 0; peer < 2; ++peer)
    {
        NetBitStream notice;
        notice.WriteByte(kNetDisconnectionNotification);
        Dispatch(*manager, peer, notice, true);
    }
    manager->NetworkUpdate();
    // What a player had on the server leaves with it.
    if (!manager->GetPlayerRecords().empty() || manager->GetBufferedRPCCount() != 0 ||
        manager->GetBufferedRPCBytes() != 0)
    {
        std::fprintf(stderr, "The server kept %zu players and %zu buffered calls of %zu bytes\n",
                     manager->GetPlayerRecords().size(), manager->GetBufferedRPCCount(),
                     manager->GetBufferedRPCBytes());
        std::abort();
    }
    return 0;
}
