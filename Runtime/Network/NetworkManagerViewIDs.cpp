// View IDs: the server's batches for each player, a client asking the
// server for more, and finding the view an ID names.
#include "Runtime/Network/NetworkManagerInternal.h"

#include "Runtime/Network/NetworkView.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
constexpr const char* kRequestViewIDBatch = "__RPCRequestViewIDBatch";
constexpr const char* kReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
} // namespace

void NetworkManager::RegisterViewIDRPCs()
{
    // Both handlers are registered whatever the role; each checks m_PeerType itself, so a call
    // that arrives at the wrong side is refused there.
    m_Peer->RegisterRPC(kRequestViewIDBatch,
                        [this](const NetRPCParameters& call) { OnRequestViewIDBatch(call); });
    m_Peer->RegisterRPC(kReceiveViewIDBatch,
                        [this](const NetRPCParameters& call) { OnReceiveViewIDBatch(call); });
}

void NetworkManager::SetMinimumAllocatableViewIDs(int minimum)
{
    m_MinimumAllocatableViewIDs = minimum;
    m_ViewIDAllocator.SetMinimumAvailable(minimum);
}

int NetworkManager::AllocateViewIDBatch(int player)
{
    // Tells whether an ID of the batch is still in use, by a view or by a buffered call; the
    // allocator gets this test together with the current time.
    const auto isNamed = [this](int batch)
    {
        const auto inBatch = [this, batch](const NetworkViewID& viewID)
        {
            // Batches are consecutive runs of IDs: with a batch size of 50, ID 120 lies in batch
            // 120 / 50 = 2. IDs of another type don't count, whatever their number.
            return viewID.type == NetworkViewID::kAllocated &&
                   int(viewID.id / std::uint32_t(m_ViewIDAllocator.GetBatchSize())) == batch;
        };
        // m_AllViews can also hold views that are in neither update list, which
        // ViewIDToNetworkView would miss.
        for (IntrusiveListNode& node : m_AllViews)
        {
            if (inBatch(static_cast<ListNode<NetworkView>&>(node).GetData()->GetViewID()))
                return true;
        }
        return std::any_of(m_RPCBuffer.begin(), m_RPCBuffer.end(),
                           [&](const BufferedRPC& call) { return inBatch(call.viewID); });
    };
    return m_ViewIDAllocator.AllocateBatch(player, m_Peer->Now(), isNamed);
}

NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& viewID, bool reportMissing)
{
    // The two update lists are searched in turn and the first match wins. A view taken off them by
    // RemoveFromManager isn't found, even if it still exists.
    for (IntrusiveList* list : {&m_SyncedViews, &m_NonSyncedViews})
    {
        for (IntrusiveListNode& node : *list)
        {
            NetworkView* view = static_cast<ListNode<NetworkView>&>(node).GetData();
            if (view->GetViewID() == viewID)
                return view;
        }
    }
    if (reportMissing)
        // The ID often comes from a peer: its budget holds.
        NetworkError(nullptr, "View ID %s not found during lookup. Strange behaviour may occur",
                     viewID.ToString().c_str());
    return nullptr;
}

NetworkViewID NetworkManager::AllocateViewID()
{
    // The stock is topped up before an ID is taken. The server gets its batches at once, while a
    // client's arrive later through OnReceiveViewIDBatch, so a client draws on what it already
    // has.
    const int batches = m_ViewIDAllocator.GetBatchesToRequest();
    if (batches > 0 && m_PeerType == kServer)
    {
        for (int i = 0; i < batches; ++i)
            m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(m_PlayerID));
    }
    else if (batches > 0 && m_PeerType == kClient)
    {
        m_ViewIDAllocator.AddPendingRequests(batches);
        // The request carries no data: the server tells the asker by the sender's address.
        const NetBitStream empty;
        for (int i = 0; i < batches; ++i)
        {
            if (!CallRPCToServer(kRequestViewIDBatch, empty, nullptr))
                ErrorString("Failed to request view id batch");
        }
    }
    const NetworkViewID id = m_ViewIDAllocator.AllocateViewID();
    if (id.IsNull())
    {
        ErrorString(
            "Failed to allocate view id because no NetworkView's were available to allocate from. You "
            "should increase the minimum client NetworkViewID count.");
        return id;
    }
    if (m_DebugLevel >= 1)
        LogString(FormatString("Allocating view ID %s.\n", id.ToString().c_str()));
    return id;
}

void NetworkManager::OnRequestViewIDBatch(const NetRPCParameters& call)
{
    const PlayerRecord* record = FindPlayerByAddress(call.sender);
    // A null record gives -1 and is refused below, so *record is valid where the answer is sent.
    const int player = record != nullptr ? record->playerIndex : -1;
    if (m_PeerType != kServer || player == -1)
    {
        NetworkError(nullptr, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // Counted before allocating, so the limit holds however often a player asks.
    if (m_ViewIDAllocator.CountBatchesOf(player) >= kMaximumBatchesPerPlayer)
    {
        NetworkError(nullptr, "Player %d asked for more than %d view ID batches; the request was refused.",
                     player, kMaximumBatchesPerPlayer);
        return;
    }
    NetBitStream frame;
    frame.WriteInt32(AllocateViewIDBatch(player));
    if (!CallRPCToPlayer(kReceiveViewIDBatch, frame, *record, nullptr))
        NetworkError(nullptr, "Failed to send RPC batch to client!");
}

void NetworkManager::OnReceiveViewIDBatch(const NetRPCParameters& call)
{
    NetBitStream frame(call.input, (call.bits + 7) / 8);
    std::int32_t batch = 0;
    // The index is read first, since the next test uses it. A negative index, a peer that isn't a
    // client, or a sender other than the server leaves the allocator untouched.
    if (!frame.ReadInt32(batch) || batch < 0 || m_PeerType != kClient || call.sender != m_ServerAddress)
    {
        NetworkError(nullptr, "Failed receiving RPC batch index");
        return;
    }
    m_ViewIDAllocator.FeedAvailableBatchOnClient(batch);
    m_ViewIDAllocator.ReceivedRequest();
}
