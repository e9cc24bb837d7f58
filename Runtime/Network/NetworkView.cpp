/*
 * Ties an observed component to a network ID and carries script calls to and from other peers.
 * Outgoing calls pass BeginRPCFrame, which checks the state and writes the header; then PackRPC
 * adds the arguments and the manager sends the frame. Incoming calls enter at RPCCallback, which
 * reads that header back, finds the view, and relays the call, runs it or both. A view hangs in
 * the manager's lists by two nodes, one for all views and one for the synced or non-synced list.
 * Per-player scope and initial-state flags are indexed by the player's slot, not by player number.
 */
#include "Runtime/Network/NetworkView.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/RPCNameHook.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <optional>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(NetworkView, kConcreteClass, &NetworkView::InitializeClass,
                                            &NetworkView::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(NetworkView)

namespace
{
constexpr TransferMetaFlags kViewIDMetaFlag = 16;

void RegisterRPCName(const char* name)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterRPC(name);
}

// The slot must be 0 or more; -1 would turn into the largest std::size_t.
std::size_t SlotOf(int slot)
{
    return std::size_t(slot);
}
} // namespace

template <class TransferFunction> void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.TransferWithTypeString(m_Observed, "m_Observed", "PPtr<Component>");
    transfer.Transfer(m_ViewID, "m_ViewID", kViewIDMetaFlag);
}

NetworkView::NetworkView(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
    m_OwnerAddress.binaryAddress = 0;
}

NetworkView::~NetworkView() = default;

void NetworkView::InitializeClass()
{
    SetRPCNameHook(&RegisterRPCName);
}

void NetworkView::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    manager->AddView(m_AllViewsNode);
    // A scene ID gets the manager's level prefix when bit 0 of mode is set; an allocated ID keeps
    // its value.
    if ((mode & 1) != 0 && m_ViewID.type == NetworkViewID::kScene)
        m_ViewID.SetLevelPrefix(std::uint32_t(manager->GetLevelPrefix()));
}

void NetworkView::ResetToDefaults()
{
    // The instance ID can be set while the component no longer exists, so the pointer is resolved
    // too. An observed component that is still there is kept.
    if (m_Observed.GetInstanceID() != 0 && static_cast<Component*>(m_Observed) != nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    m_Observed = gameObject != nullptr ? gameObject->FindComponentOfClass(Transform::kClassID) : nullptr;
}

void NetworkView::AddToManager()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // m_UpdateNode serves both lists, so a view is in at most one of them, and RemoveFromManager
    // needn't know which.
    if (m_StateSynchronization != 0)
        manager->AddSyncedView(m_UpdateNode);
    else
        manager->AddNonSyncedView(m_UpdateNode);
}

void NetworkView::RemoveFromManager()
{
    m_UpdateNode.Unlink();
}

void NetworkView::SetGroup(int group)
{
    // The cast turns a negative group into a large number, so one comparison rejects both ends: -1
    // becomes 4294967295.
    if (unsigned(group) > 31u)
    {
        ErrorString("Groups must be between 0 and 31.");
        return;
    }
    m_Group = group;
}

void NetworkView::SetStateSynchronization(int mode)
{
    m_StateSynchronization = mode;
    SetDirty();
}

void NetworkView::SetObserved(Component* component)
{
    m_Observed = component;
    SetDirty();
}

Component* NetworkView::GetObserved() const
{
    return m_Observed;
}

void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkManager& manager = GetNetworkManager();
    NetworkLog(this, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
               viewID.ToString().c_str());
    // The owner is this peer, or a player whose address the server can look up; otherwise the IPv4
    // part becomes 0, for an unknown owner.
    if (manager.IsViewIDMine(viewID))
        m_OwnerAddress = manager.GetLocalAddress();
    else if (manager.IsServer())
        m_OwnerAddress = manager.GetPlayerAddress(manager.GetViewIDOwner(viewID));
    else
        m_OwnerAddress.binaryAddress = 0;
    // Slots added here start in scope, while those already present keep their bits.
    m_ScopeBits.resize(std::size_t(manager.GetSlotCount()), true);
    m_ViewID = viewID;
}

bool NetworkView::SetScope(int player, bool inScope)
{
    const PlayerRecord* record = GetNetworkManager().FindPlayer(player);
    if (record == nullptr || record->slotIndex < 0)
    {
        NetworkError(this, "Player index %d not found when setting scope in network view %s", player,
                     m_ViewID.ToString().c_str());
        return false;
    }
    const std::size_t slot = SlotOf(record->slotIndex);
    if (slot >= m_ScopeBits.size())
        m_ScopeBits.resize(slot + 1, false);
    m_ScopeBits[slot] = inScope;
    // Deltas would refer to states the player never got: it starts over.
    if (!inScope && slot < m_InitialStateSent.size())
        m_InitialStateSent[slot] = false;
    return true;
}

// The received chain starts over too: a peer that reconnects sends a full state first.
void NetworkView::ClearInitialStateAndOwner()
{
    m_InitialStateSent.clear();
    m_OwnerAddress.binaryAddress = 0;
    m_InitialStateReceived = false;
    m_LastReceivedState.clear();
}

void NetworkView::ResetSlot(int slot)
{
    const std::size_t index = SlotOf(slot);
    // With the flag cleared, the next player in this slot starts from a full state and not from a
    // delta against what an earlier one got.
    if (index < m_InitialStateSent.size())
        m_InitialStateSent[index] = false;
    if (index >= m_ScopeBits.size())
        m_ScopeBits.resize(index + 1, false);
    m_ScopeBits[index] = true;
}

// On success the frame holds the view ID and 3 mode bits, the order in which ReadReceivedCall
// takes them. Both senders rely on true to mean that the manager and the game object exist; on
// false they drop the frame.
bool NetworkView::BeginRPCFrame(const std::string& name, int mode, NetBitStream& frame) const
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || GetGameObject() == nullptr)
        return false;
    if (manager->GetPeerType() == kDisconnected)
    {
        ErrorString("Can't send RPC function since no connection was started.");
        return false;
    }
    if (!manager->GetSendingGlobal(m_Group))
    {
        NetworkInfo(this, "RPC %s is ignored since the group of its network view is disabled.", name.c_str());
        return false;
    }
    if (!m_ViewID.Write(frame))
    {
        ErrorString(FormatString("The view ID %s can't be sent.", m_ViewID.ToString().c_str()));
        return false;
    }
    // The low two bits choose the receivers and the third rides along: mode 5 is written as binary
    // 101, and mode & 3 gives 1.
    frame.WriteBits(std::uint32_t(mode) & 7u, 3);
    return true;
}

void NetworkView::RPC(const std::string& name, int mode, MonoArray* arguments)
{
    NetBitStream frame;
    if (!BeginRPCFrame(name, mode, frame))
        return;
    NetworkManager& manager = GetNetworkManager();
    GameObject& gameObject = *GetGameObject();
    // Marks where the arguments start, so that the local call below can skip the header.
    const std::size_t header = frame.GetWriteOffset();
    if (!PackRPC(gameObject, name, frame, arguments, *this))
        return;
    // In this mode the sender runs the call on its own object too, before the manager gets it to
    // send.
    if ((mode & 3) == kRPCAll)
    {
        frame.SetReadOffset(header);
        InvokeRPC(gameObject, name, frame, manager.GetLocalAddress(), m_ViewID, GetTimestamp(), *this);
    }
    manager.PerformRPC(name, mode & 7, frame, m_ViewID, std::uint32_t(m_Group));
}

void NetworkView::RPCToPlayer(const std::string& name, int target, MonoArray* arguments)
{
    NetBitStream frame;
    if (!BeginRPCFrame(name, kRPCSpecificPlayer, frame))
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    GameObject* gameObject = GetGameObject();
    const PlayerRecord* destination = manager->FindPlayer(target);
    // The bit tells the receiver whether a target follows. A client that doesn't know player 3
    // writes true, then 3, then the arguments, and sends the frame to player 0 for relaying; a
    // known target gets false and the arguments.
    if (destination != nullptr)
        frame.WriteBit(false);
    else if (manager->IsClient())
    {
        frame.WriteBit(true);
        frame.WriteInt32(target);
        destination = manager->FindPlayer(0);
    }
    if (destination == nullptr)
    {
        ErrorStringWithInstanceID(
            "Can't send RPC function because the target is not connected to the server.", GetInstanceID());
        return;
    }
    // A copy, so the send doesn't depend on the manager's table staying unchanged while the
    // arguments are packed.
    const PlayerRecord recipient = *destination;
    if (PackRPC(*gameObject, name, frame, arguments, *this))
        manager->PerformRPCToPlayer(name, recipient, frame, std::uint32_t(m_Group));
}

namespace
{
// What a received call begins with, and the player who sent it.
struct ReceivedCall
{
    NetworkViewID viewID;
    std::uint32_t mode = 0;
    int senderPlayer = -1;
    // True when the frame goes on to name another player as the target.
    bool toOnePlayer = false;
    std::size_t bytes = 0;
};

// Only a connected player may speak, and only to the server or from it.
std::optional<ReceivedCall> ReadReceivedCall(NetworkManager& manager, const NetRPCParameters& call,
                                             NetBitStream& frame)
{
    ReceivedCall received;
    // Rounded up to whole bytes: 13 bits give (13 + 7) / 8 = 2.
    received.bytes = (call.bits + 7) / 8;
    if (!received.viewID.Read(frame) || !frame.ReadBits(received.mode, 3))
    {
        NetworkError(nullptr, "Received a malformed RPC '%s' from %s", call.functionName.c_str(),
                     call.sender.ToString().c_str());
        return std::nullopt;
    }
    NetworkLog(nullptr, "Received RPC '%s'- mode %d - sender %s", call.functionName.c_str(),
               int(received.mode & 3), call.sender.ToString().c_str());
    received.senderPlayer = manager.FindPlayerIndex(call.sender);
    if (received.senderPlayer == -1)
    {
        NetworkError(nullptr, "RPC '%s' from %s was refused because the sender is not a player",
                     call.functionName.c_str(), call.sender.ToString().c_str());
        return std::nullopt;
    }
    // The relay bit is there in this mode alone, as RPCToPlayer writes it.
    if ((received.mode & 3) == kRPCSpecificPlayer && !frame.ReadBit(received.toOnePlayer))
        return std::nullopt;
    return received;
}

// The view the call names, when it is there with its game object and hears
// the sender's group.
NetworkView* ReceivingView(NetworkManager& manager, const NetRPCParameters& call, const NetworkViewID& viewID)
{
    NetworkView* view = manager.ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        NetworkError(nullptr, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist",
                     call.functionName.c_str(), viewID.ToString().c_str());
        return nullptr;
    }
    if (!manager.MayReceiveGroup(call.sender, view->GetGroup()))
    {
        NetworkInfo(view, "RPC %s is ignored since the group of the network view is disabled.",
                    call.functionName.c_str());
        return nullptr;
    }
    // Callers dereference the game object without a further test.
    return view->GetGameObject() != nullptr ? view : nullptr;
}

// A client's call for one other player: the server reads it on its own
// scripts first, then passes it on as a call for that player alone.
void RelayToOnePlayer(NetworkManager& manager, const NetRPCParameters& call, const ReceivedCall& received,
                      NetBitStream& frame, NetworkView& view)
{
    std::int32_t target = 0;
    if (!manager.IsServer() || !frame.ReadInt32(target))
        return;
    NetworkLog(nullptr, "Relay RPC to specifc target - player ID %s", std::to_string(target).c_str());
    if (!manager.MayRelayRPC(call.functionName, received.senderPlayer, int(received.mode), received.bytes) ||
        !RPCArgumentsRead(*view.GetGameObject(), call.functionName, frame, view))
        return;
    // The new frame repeats the ID and mode but says false where the client said true and leaves
    // out the target, so the receiving player runs the call itself instead of relaying it.
    NetBitStream forwarded;
    received.viewID.Write(forwarded);
    forwarded.WriteBits(received.mode, 3);
    forwarded.WriteBit(false);
    forwarded.WriteRemainingOf(frame);
    manager.RelayRPCToPlayer(call.functionName, forwarded, target);
}
} // namespace

void NetworkView::RPCCallback(const NetRPCParameters& call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    NetBitStream frame(call.input, (call.bits + 7) / 8);
    const std::optional<ReceivedCall> received = ReadReceivedCall(*manager, call, frame);
    if (!received)
        return;
    NetworkView* view = ReceivingView(*manager, call, received->viewID);
    if (view == nullptr)
        return;
    if (received->toOnePlayer)
    {
        // A call for another player ends here; it isn't run on this peer's object.
        RelayToOnePlayer(*manager, call, *received, frame, *view);
        return;
    }
    GameObject& gameObject = *view->GetGameObject();
    const std::uint32_t mode = received->mode;
    // What the server forwards or keeps for later must read on its own scripts first.
    const bool forwarded = (mode & 3) == kRPCOthers || (mode & 3) == kRPCAll || (mode & kRPCBuffered) != 0;
    // A refused call is neither passed on nor run here. The argument check has to leave the
    // frame's read position at the arguments, as InvokeRPC reads them from there.
    if (manager->IsServer() && forwarded &&
        (!manager->MayRelayRPC(call.functionName, received->senderPlayer, int(mode), received->bytes) ||
         !RPCArgumentsRead(gameObject, call.functionName, frame, *view)))
        return;
    // A second reader over the same input starts at the header again, which receivers need, while
    // frame already stands at the arguments.
    NetBitStream whole(call.input, received->bytes);
    // The relay comes before the local run, so calls that the script makes in response reach the
    // manager after this one.
    manager->RelayRPC(call.functionName, int(mode), received->viewID, std::uint32_t(view->GetGroup()),
                      call.remoteTimestamp, call.sender, whole);
    InvokeRPC(gameObject, call.functionName, frame, call.sender, received->viewID, call.remoteTimestamp,
              *view);
}
