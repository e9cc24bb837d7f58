#pragma once
// The identifier that names one network view alike on every peer, and the
// allocator through which the server hands out allocated IDs in batches.

#include "Runtime/Network/NetBitStream.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct NetworkViewID
{
    enum Type : std::uint32_t
    {
        kAllocated = 0,
        kScene = 1,
    };

    std::uint32_t levelPrefix = 0;
    std::uint32_t id = 0;
    std::uint32_t type = kAllocated;

    bool operator==(const NetworkViewID&) const = default;
    // Stored with its view; the level prefix is not.
    static const char* GetTypeString() { return "NetworkViewID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "m_ID");
        transfer.Transfer(type, "m_Type");
    }
    bool IsNull() const { return *this == NetworkViewID(); }
    void SetAllocatedID(std::uint32_t allocated) { *this = {0, allocated, kAllocated}; }
    void SetLevelPrefix(std::uint32_t prefix) { levelPrefix = prefix; }
    std::string ToString() const;

    // The compact 16- or 32-bit form; false, writing nothing, for an ID that
    // fits none of its rows.
    bool Write(NetBitStream& stream) const;
    // The null ID and false for a stream too short or the reserved form.
    bool Read(NetBitStream& stream);
};

// Largest allocated ID the compact form carries.
constexpr std::uint32_t kMaximumAllocatedViewID = 536870911;

class NetworkViewIDAllocator
{
public:
    void Initialize(int batchSize, int minimumAvailable, int serverPlayer, int ownPlayer);
    int GetBatchesToRequest() const;
    // Whether an object or a message may still name an ID of the batch.
    using BatchNamedCheck = std::function<bool(int batch)>;
    // The new batch's index: a released one nothing names any more once it
    // has been released for kBatchReuseDelayMs, else the next number.
    int AllocateBatch(int owner, std::uint64_t nowMs = 0, const BatchNamedCheck& isNamed = nullptr);
    void FeedAvailableBatchOnServer(int batch);
    void FeedAvailableBatchOnClient(int batch);
    NetworkViewID AllocateViewID();
    int FindOwner(const NetworkViewID& viewID) const;
    // Batches a player holds on the server.
    int CountBatchesOf(int owner) const;
    // A leaving player's batches belong to nobody from then on. Their IDs
    // wait longer than any connection stays silent before they are handed
    // out again, so that late calls naming them find nothing.
    void ReleaseBatchesOf(int owner, std::uint64_t nowMs = 0);
    static constexpr std::uint64_t kBatchReuseDelayMs = 60000;

    int GetBatchSize() const { return m_BatchSize; }
    void SetMinimumAvailable(int minimum) { m_MinimumAvailable = minimum; }
    void AddPendingRequests(int count) { m_PendingRequests += count; }
    void ReceivedRequest() { --m_PendingRequests; }

private:
    struct ReleasedBatch
    {
        int batch = 0;
        std::uint64_t releasedAt = 0;
    };

    std::vector<int> m_BatchOwners;
    // In the order of release.
    std::deque<ReleasedBatch> m_ReleasedBatches;
    std::vector<int> m_OwnedBatches;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_AvailableRanges;
    int m_BatchSize = 50;
    int m_MinimumAvailable = 100;
    int m_PendingRequests = 0;
    int m_OwnPlayer = -1;
    int m_ServerPlayer = 0;
};
