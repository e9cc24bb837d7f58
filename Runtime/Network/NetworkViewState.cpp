// State synchronisation: the owner of a view packs its observed component
// into state messages; the other peers unpack them into their copy. The
// manager's pass sends them at its rate and checks each one received.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Network/NetBodyState.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStreamPacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Timing.h"

#include <algorithm>
#include <cmath>
#include <mono/metadata/appdomain.h>

namespace
{
// Tolerances handed to the packer with each value. Scales and velocities share the one for
// positions.
constexpr float kPositionDelta = 0.00001f;
constexpr float kRotationDelta = 0.0001f;
constexpr float kAnimationDelta = 0.01f;

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFiniteRotation(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// What was read is applied only when the whole message held it: a truncated
// one would apply whatever the locals held.
bool MayApply(const NetworkStreamPacker& packer)
{
    // False while writing, so packing a component never sets its own values back on it.
    return packer.IsReading() && packer.IsSuccessful();
}

// One function serves both directions: the locals start as the current values, and the packer
// either writes them out or replaces them with what it reads. The values carry no tags, so their
// order here is the message format and must be the same on both peers.
void SerializeTransform(Transform& transform, NetworkStreamPacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.SerializeVector3(position, kPositionDelta);
    packer.SerializeQuaternion(rotation, kRotationDelta);
    packer.SerializeVector3(scale, kPositionDelta);
    // All or nothing: a single NaN or infinity in any of the three leaves the whole transform as
    // it was.
    if (MayApply(packer) && IsFiniteVector(position) && IsFiniteRotation(rotation) && IsFiniteVector(scale))
        transform.SetLocalTRS(position, rotation, scale);
}

void SerializeRigidbody(Rigidbody& body, NetworkStreamPacker& packer)
{
    NetBodyState state{body.GetPosition(), body.GetRotation(), body.GetVelocity(), body.GetAngularVelocity()};
    packer.SerializeVector3(state.position, kPositionDelta);
    packer.SerializeQuaternion(state.rotation, kRotationDelta);
    packer.SerializeVector3(state.velocity, kPositionDelta);
    packer.SerializeVector3(state.angularVelocity, kPositionDelta);
    if (!MayApply(packer))
        return;
    // Tested before the first setter, so a refused state leaves no part of itself on the body.
    if (!IsPlausibleBodyState(state))
    {
        NetworkError(&body, "Refused a rigid body state beyond the physics' bounds (speed %g, position %g)",
                     double(Magnitude(state.velocity)), double(Magnitude(state.position)));
        return;
    }
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

// The states match by position: both peers must list the same clips.
void SerializeAnimation(Animation& animation, NetworkStreamPacker& packer)
{
    animation.BuildAnimationStates();
    struct StateValues
    {
        bool enabled;
        float weight;
        float time;
    };
    // Collected first and applied after the loop, because only the last read shows whether the
    // message was complete. If it ends within the third clip, the first two stay untouched as
    // well.
    std::vector<StateValues> values;
    for (int i = 0; i < animation.GetStateCount(); ++i)
    {
        const AnimationState& state = *animation.GetStateAtIndex(i);
        StateValues value{state.IsEnabled(), state.GetWeight(), float(state.GetTime())};
        packer.SerializeBool(value.enabled);
        packer.SerializeFloat(value.weight, kAnimationDelta);
        packer.SerializeFloat(value.time, kAnimationDelta);
        values.push_back(value);
    }
    if (!MayApply(packer) ||
        std::any_of(values.begin(), values.end(),
                    [](const StateValues& value)
                    { return !std::isfinite(value.weight) || !std::isfinite(value.time); }))
        return;
    // Index i names the same state as in the loop above, which pushed exactly one entry per state.
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        AnimationState& state = *animation.GetStateAtIndex(int(i));
        state.SetEnabled(values[i].enabled);
        state.SetWeight(values[i].weight);
        state.SetTime(values[i].time);
    }
}

// Lets the script do the packing: its serialize method gets a managed stream object that points at
// the packer, and so reads or writes in the packer's direction. With an inactive object, no
// instance or no such method, the packer is left as it came.
bool SerializeMonoBehaviour(MonoBehaviour& behaviour, NetworkStreamPacker& packer,
                            const NetworkMessageInfo& info)
{
    GameObject* gameObject = behaviour.GetGameObject();
    MonoMethod* method = behaviour.GetScriptMethod(kScriptSerializeNetworkView);
    MonoClass* bitStreamClass = GetMonoManager().GetCommonClass(kCommonBitStream);
    if (gameObject == nullptr || !gameObject->IsActive() || behaviour.GetInstance() == nullptr ||
        method == nullptr || bitStreamClass == nullptr)
        return packer.HasWritten();
    MonoObject* stream = mono_object_new(mono_domain_get(), bitStreamClass);
    // The packer lives on the stack of Pack or Unpack, so this raw pointer is good only for the
    // duration of the call.
    SetManagedRecordPointer(stream, &packer);
    // Mono takes a value type argument by pointer. The copy keeps a script that changes its
    // argument from changing the caller's info.
    NetworkMessageInfo copy = info;
    void* arguments[] = {stream, &copy};
    // Receiving the exception here lets control return normally, so the pointer is cleared below
    // in that case too. What the script packed before it threw stays in the packer.
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, behaviour.GetInstance(), arguments, &exception);
    // A kept reference must no longer reach the packer.
    SetManagedRecordPointer(stream, nullptr);
    if (exception != nullptr)
        LogManagedException(exception, behaviour.GetInstanceID(), std::string());
    return packer.HasWritten();
}

// The observed component's values, in the direction the packer runs; false
// for a kind that has no serializer.
bool SerializeObserved(Component& observed, NetworkStreamPacker& packer, const NetworkMessageInfo& info)
{
    // Told by class ID: the network fuzzer links neither physics nor animation.
    const int classID = observed.GetClassID();
    // The class ID test is what makes each static_cast below valid.
    if (Object::IsDerivedFromClassID(classID, Rigidbody::kClassID))
        SerializeRigidbody(static_cast<Rigidbody&>(observed), packer);
    else if (Transform* transform = dynamic_cast<Transform*>(&observed))
        SerializeTransform(*transform, packer);
    else if (Object::IsDerivedFromClassID(classID, Animation::kClassID))
        SerializeAnimation(static_cast<Animation&>(observed), packer);
    else if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&observed))
        SerializeMonoBehaviour(*behaviour, packer, info);
    else
        return false;
    // True says only that the kind has a serializer, even if nothing was written or the values
    // read were refused. Pack asks the packer itself whether there is something to send.
    return true;
}
} // namespace

// Builds one whole message in the stream: an optional proxy byte, the timestamp marker and time,
// the message ID, the view ID, then the component's values. ReceiveStateUpdate reads the same
// order from the timestamp marker on. The caller may drop the message when the result is false, as
// SendState does with updates.
bool NetworkView::Pack(NetBitStream& stream, std::vector<std::uint8_t>* newState,
                       const std::vector<std::uint8_t>* previous, std::uint8_t messageID)
{
    Component* observed = GetObserved();
    stream.Reset();
    // Cleared before the values are packed, so newState and previous must never be the same
    // vector: the state to compare with would be lost.
    if (newState != nullptr)
        newState->clear();
    const NetworkManager& manager = GetNetworkManager();
    if (manager.IsClient() && manager.GetUseProxy())
        stream.WriteByte(kToServerThroughProxy);
    stream.WriteByte(kNetTimestamp);
    stream.WriteUInt64(GetTimestamp());
    stream.WriteByte(messageID);
    if (!m_ViewID.Write(stream))
        return false;
    // A null newState records nothing, and a null previous gives the packer no earlier state to
    // compare with. SendState passes null for both in the modes other than 1.
    NetworkStreamPacker packer(stream, newState, previous != nullptr ? previous->data() : nullptr,
                               previous != nullptr ? previous->size() : 0, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    if (observed == nullptr)
        return false;
    if (SerializeObserved(*observed, packer, info))
        return packer.HasWritten();
    NetworkError(
        this, "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
        observed->GetClassName().c_str());
    return false;
}

// Takes an address rather than a record, because the record is looked up anew for each send. On
// failure it only clears the player's initial state mark; the next SendState that reaches the
// player then sends the full state.
void NetworkView::SendStateTo(const NetBitStream& stream, int reliability, const NetAddress& address,
                              bool initial)
{
    NetworkManager& manager = GetNetworkManager();
    // The script that packed the state may have disconnected the player.
    const PlayerRecord* player = manager.FindPlayerByAddress(address);
    if (player == nullptr)
        return;
    if (player->relayed)
        NetworkLog(this,
                   initial ? "Sending initial state relay message through proxy, destination is %s"
                           : "Sending state update relay message through proxy, destination is %s",
                   address.ToString().c_str());
    // A connection the kit's thread has just closed takes nothing; the
    // player's farewell follows.
    if (manager.SendToPlayer(stream, reliability, *player) || !manager.IsPlayerConnected(*player))
        return;
    if (player->relayed)
        NetworkError(this, initial ? "Failed to send relayed initial update"
                                   : "Failed to send relayed state update");
    else
        NetworkError(this, initial ? "Failed to send initial update" : "Failed to send state update");
    // A player that missed a delta starts over from a full state.
    const std::size_t slot = std::size_t(player->slotIndex);
    // A slot beyond the end already counts as lacking the initial state in SendState, so there is
    // nothing to clear.
    if (slot < m_InitialStateSent.size())
        m_InitialStateSent[slot] = false;
}

// Sorts the players into those that get an update and those that still need the initial state,
// then packs at most one message for each group and sends that same message to all of its members.
// No component is serialized while the player records are being walked.
void NetworkView::SendState(const NetAddress& target, bool broadcast)
{
    NetworkManager& manager = GetNetworkManager();
    // A script's serialisation may change the player list, so the players
    // are kept by address; the scratch lives on so that a pass allocates
    // nothing.
    thread_local std::vector<NetAddress> updates;
    thread_local std::vector<NetAddress> initials;
    thread_local NetBitStream stream;
    updates.clear();
    initials.clear();
    for (const PlayerRecord& player : manager.GetPlayerRecords())
    {
        const bool selected = broadcast ? player.address != target : player.address == target;
        // A client skips both the choice by target and the group test, and goes on with each
        // record it holds; the scope bits below still apply to it.
        if (!manager.IsClient() && !(selected && manager.MaySendGroup(player.address, m_Group)))
            continue;
        const std::size_t slot = std::size_t(player.slotIndex);
        if (slot < m_ScopeBits.size() && !m_ScopeBits[slot])
            continue;
        // Slots not seen before start in scope. With two bits stored and a player in slot 4, slots
        // 2 to 4 all become true.
        if (slot >= m_ScopeBits.size())
            m_ScopeBits.resize(slot + 1, true);
        if (slot < m_InitialStateSent.size() && m_InitialStateSent[slot])
            updates.push_back(player.address);
        else
        {
            initials.push_back(player.address);
            if (slot >= m_InitialStateSent.size())
                m_InitialStateSent.resize(slot + 1, false);
            // Marked before anything is sent, because SendStateTo clears the mark again on
            // failure. Marking after the send would wipe out that result.
            m_InitialStateSent[slot] = true;
        }
    }
    const bool reliable = m_StateSynchronization == 1;
    const bool logged = manager.GetDebugLevel() >= 2;
    std::vector<std::uint8_t>* packed = reliable ? &m_PackedState : nullptr;
    // Updates go before initial states: packing an initial state replaces m_LastSentState, and the
    // update must be compared with the state sent earlier. When nothing was written, no message
    // goes out and m_LastSentState stays as it is.
    if (!updates.empty() && Pack(stream, packed, reliable ? &m_LastSentState : nullptr, kStateUpdate))
    {
        // In mode 1 an update builds on the one before it, so it must arrive, and in order. In the
        // other modes it is packed without an earlier state, and a lost one is made up for by the
        // next.
        for (const NetAddress& player : updates)
            SendStateTo(stream, reliable ? kNetReliableOrdered : kNetUnreliableSequenced, player, false);
        if (logged)
            NetworkLog(this, "Sending generic state update, broadcast %s, view ID '%s'\n",
                       broadcast ? "on" : "off", m_ViewID.ToString().c_str());
        // Swapping keeps both buffers allocated. The old content left in m_PackedState does no
        // harm, since Pack clears it before use.
        m_LastSentState.swap(m_PackedState);
    }
    if (!initials.empty())
    {
        // Packed with no previous state, since these players have nothing an update could build
        // on, and sent reliably in every mode.
        Pack(stream, packed, nullptr, kInitialState);
        for (const NetAddress& player : initials)
            SendStateTo(stream, kNetReliableOrdered, player, true);
        if (logged)
            NetworkLog(this, "Sending generic initial state update, broadcast %s, view ID '%s'\n",
                       broadcast ? "on" : "off", m_ViewID.ToString().c_str());
        m_LastSentState.swap(m_PackedState);
    }
}

// Expects the stream to stand just behind the view ID, where ReceiveStateUpdate leaves it. Any
// message ID other than kInitialState is treated as an update.
void NetworkView::Unpack(NetBitStream& stream, const NetworkMessageInfo& info, std::uint8_t messageID)
{
    const bool reliable = m_StateSynchronization == 1;
    if (messageID == kInitialState)
    {
        m_InitialStateReceived = true;
        // The initial state builds on nothing, so what came before must not be compared with it.
        m_LastReceivedState.clear();
    }
    else if (!m_InitialStateReceived && reliable)
    {
        // Only mode 1 needs this refusal: its updates are read against the last received state,
        // which does not exist yet.
        NetworkError(this,
                     "Received state update for view ID %s but no initial state has ever been sent. Ignoring "
                     "message.\n",
                     m_ViewID.ToString().c_str());
        return;
    }
    // The new state is gathered beside the old one, which the packer still reads from, so they
    // need separate buffers.
    m_PackedState.assign(reliable ? m_LastReceivedState.size() : 0, 0);
    NetworkStreamPacker packer(stream, reliable ? &m_PackedState : nullptr,
                               reliable ? m_LastReceivedState.data() : nullptr, m_LastReceivedState.size(),
                               true);
    Component* observed = GetObserved();
    if (observed == nullptr)
        LogString("Receiving state for an object whose network view exists but the observed object no longer "
                  "exists");
    else if (!SerializeObserved(*observed, packer, info))
        ErrorStringWithInstanceID(
            "Network View synchronization error. Received packet but the observed class is not "
            "supported as a synchronization type",
            GetInstanceID());
    if (GetNetworkManager().GetDebugLevel() >= 2)
        NetworkLog(this, "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    // What was just gathered becomes the state that the next update is read against.
    if (reliable)
        m_LastReceivedState.swap(m_PackedState);
}

// Sends the state of the synced views at most m_Sendrate times per second: at a rate of 10, a pass
// at 10.0 is followed by the next one after 10.1. Without players it returns before the time is
// noted, so an idle spell does not delay the first pass once somebody joins.
void NetworkManager::SendStatePass()
{
    const float now = float(GetTimeSinceStartup());
    if (!(now > m_LastStateSendTime + 1.0f / m_Sendrate) || m_Players.empty())
        return;
    // A script's serialisation may destroy views: they are found again by ID.
    std::vector<int> views;
    for (IntrusiveListNode& node : m_SyncedViews)
        views.push_back(static_cast<ListNode<NetworkView>&>(node).GetData()->GetInstanceID());
    const NetAddress local = GetLocalAddress();
    for (const int instanceID : views)
    {
        NetworkView* view = dynamic_cast<NetworkView*>(Object::LookupInstanceIDNoLock(instanceID));
        // The cast gives null for a view destroyed since the list was made, and also when the ID
        // no longer belongs to a network view.
        if (view == nullptr || !GetSendingGlobal(view->GetGroup()))
            continue;
        // The server passes a view's state on to everybody but its owner, from whom that state
        // comes. A client sends only views whose owner address is its own.
        if (m_PeerType == kServer)
            view->SendStateToAllButOwner();
        else if (m_PeerType == kClient && view->GetOwnerAddress() == local)
            view->SendState(m_ServerAddress, false);
    }
    // Set to the present time, not to the time the pass was due, so a late pass is not followed by
    // a burst. At a rate of 10, a pass due at 10.1 but run at 10.25 puts the next one after 10.35.
    m_LastStateSendTime = now;
}

// Reads the head of the message and lets it through to Unpack only after a row of checks: a
// readable view ID, an existing view, a group open for this sender, and a sender entitled to set
// the state. Each failed check reports and returns before the view has changed.
void NetworkManager::ReceiveStateUpdate(const NetPacket& packet)
{
    m_MessageStream.SetData(packet.data.data(), packet.data.size());
    std::uint8_t messageID = 0;
    NetworkMessageInfo info;
    m_MessageStream.ReadByte(messageID);
    if (messageID == kNetTimestamp)
    {
        std::uint64_t timestamp = 0;
        m_MessageStream.ReadUInt64(timestamp);
        // Divided by 1000: a timestamp of 2500 reaches the script as 2.5. Without the marker, info
        // keeps its default time.
        info.timestamp = double(timestamp) / 1000.0;
        m_MessageStream.ReadByte(messageID);
    }
    if (!info.viewID.Read(m_MessageStream))
    {
        NetworkError(nullptr, "Received a malformed state update from %s", packet.sender.ToString().c_str());
        return;
    }
    info.sender = FindPlayerIndex(packet.sender);
    NetworkView* view = ViewIDToNetworkView(info.viewID, false);
    if (view == nullptr)
    {
        NetworkWarning(nullptr, "Received state update for view id' %s' but the NetworkView doesn't exist",
                       info.viewID.ToString().c_str());
        return;
    }
    const PlayerRecord* record = FindPlayerByAddress(packet.sender);
    // receiveGroups holds one bit per group, so a view in group 3 needs the bit GroupBit(3) gives.
    // A sender without a player record is turned away in the same manner.
    if (record == nullptr || (record->receiveGroups & GroupBit(view->GetGroup())) == 0)
    {
        NetworkInfo(
            view, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
            info.viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    if (m_PeerType == kServer && GetViewIDOwner(info.viewID) != record->playerIndex)
    {
        // Honest clients send only the views they own.
        NetworkError(view,
                     "State update for view %s from player %d, who does not own it. Packet was ignored.",
                     info.viewID.ToString().c_str(), record->playerIndex);
        return;
    }
    if (m_PeerType == kClient)
    {
        // On a client, a non-zero owner address marks the view as its own. It is the source of
        // that state, and applying a received one would overwrite the local values.
        if (view->GetOwnerAddress().binaryAddress != 0)
        {
            NetworkError(
                view, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (packet.sender != m_ServerAddress)
        {
            NetworkError(view,
                         "State update was received from someone else than the server. Packet was ignored. "
                         "Sender was %s",
                         packet.sender.ToString().c_str());
            return;
        }
    }
    // The stream now stands at the first packed value, and info carries the sender, the time and
    // the view ID on to the script.
    view->Unpack(m_MessageStream, info, messageID);
}
