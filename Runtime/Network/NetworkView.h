#pragma once
// The component that makes a game object a network object: its view ID,
// the observed component, its communication group, and per player slot a
// scope bit and whether that player has the initial state. The manager
// drives it; the view does nothing per frame by itself.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Network/NetPeer.h"
#include "Runtime/Network/NetworkViewID.h"

#include <mono/metadata/object.h>
#include <vector>

class NetworkView : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(NetworkView, Behaviour, 148)
    MIVRA_DECLARE_SERIALIZE()

    NetworkView(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NetworkView() override;

    // Installs the hook through which script RPC names reach the kit.
    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;

    // Groups 0 to 31; others are refused with a report.
    void SetGroup(int group);
    int GetGroup() const { return m_Group; }
    void SetStateSynchronization(int mode);
    int GetStateSynchronization() const { return m_StateSynchronization; }
    void SetObserved(Component* component);
    Component* GetObserved() const;
    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& viewID);
    bool SetScope(int player, bool inScope);
    const NetAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    void ClearInitialStateAndOwner();
    // A slot handed to a new player: in scope, without initial state.
    void ResetSlot(int slot);

    // State synchronisation: broadcast sends to every player but `target`.
    void SendState(const NetAddress& target, bool broadcast);
    void SendStateToAllButOwner() { SendState(m_OwnerAddress, true); }
    void Unpack(NetBitStream& stream, const struct NetworkMessageInfo& info, std::uint8_t messageID);

    // Remote procedure calls from scripts.
    void RPC(const std::string& name, int mode, MonoArray* arguments);
    void RPCToPlayer(const std::string& name, int target, MonoArray* arguments);
    // The kit's handler of every script RPC name.
    static void RPCCallback(const NetRPCParameters& call);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The checks every send makes, then the view ID and the mode.
    bool BeginRPCFrame(const std::string& name, int mode, NetBitStream& frame) const;
    // One state message; true when the observed component wrote something.
    bool Pack(NetBitStream& stream, std::vector<std::uint8_t>* newState,
              const std::vector<std::uint8_t>* previous, std::uint8_t messageID);
    // A failed send makes the player start over from a full state.
    void SendStateTo(const NetBitStream& stream, int reliability, const NetAddress& player, bool initial);

    int m_StateSynchronization = 1;
    PPtr<Component> m_Observed;
    NetworkViewID m_ViewID;
    int m_Group = 0;
    NetAddress m_OwnerAddress;
    std::vector<bool> m_ScopeBits;
    std::vector<bool> m_InitialStateSent;
    std::vector<std::uint8_t> m_LastSentState;
    // Where the next state is packed before it becomes the last one sent.
    std::vector<std::uint8_t> m_PackedState;
    std::vector<std::uint8_t> m_LastReceivedState;
    bool m_InitialStateReceived = false;
    ListNode<NetworkView> m_AllViewsNode{this};
    ListNode<NetworkView> m_UpdateNode{this};
};

// RPC frame modes: the low two bits choose the receivers, bit 2 buffers.
enum RPCMode
{
    kRPCServer = 0,
    kRPCOthers = 1,
    kRPCAll = 2,
    kRPCSpecificPlayer = 3,
    kRPCBuffered = 4,
};
