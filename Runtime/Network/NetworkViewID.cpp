/*
 * Turns view IDs into a compact bit form and back, and shares out allocated IDs in numbered
 * batches. A batch stands for a run of m_BatchSize consecutive IDs, so one division leads from an
 * ID to its batch and from there to an owner. AllocateBatch picks the batch number and records its
 * owner, the two Feed methods turn a number into a range, and AllocateViewID takes IDs from the
 * front range. ReleaseBatchesOf queues batches that AllocateBatch may later give out again. Peers
 * agree on these numbers only when they were initialized with the same batch size.
 */
#include "Runtime/Network/NetworkViewID.h"

#include <algorithm>
#include <cstdio>

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (type == kScene)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", id, levelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", id);
    return text;
}

// The leading bits tell Read which form follows: 00 and 01 are the 16-bit scene and allocated
// forms, 100 and 101 the 32-bit ones. Scene ID 5 with prefix 2 takes 2 + 4 + 10 = 16 bits; scene
// ID 2000 exceeds 1023 and takes 3 + 15 + 14 = 32.
bool NetworkViewID::Write(NetBitStream& stream) const
{
    if (type != kAllocated)
    {
        if (id <= 1023 && levelPrefix <= 15)
        {
            stream.WriteBits(0, 2);
            stream.WriteLowBytesFirst(levelPrefix, 4);
            stream.WriteLowBytesFirst(id, 10);
            return true;
        }
        if (id <= 16383 && levelPrefix <= 32767)
        {
            stream.WriteBits(0b100, 3);
            stream.WriteLowBytesFirst(levelPrefix, 15);
            stream.WriteLowBytesFirst(id, 14);
            return true;
        }
        return false;
    }
    if (id <= 16383)
    {
        stream.WriteBits(0b01, 2);
        stream.WriteLowBytesFirst(id, 14);
        return true;
    }
    if (id <= kMaximumAllocatedViewID)
    {
        stream.WriteBits(0b101, 3);
        stream.WriteLowBytesFirst(id, 29);
        return true;
    }
    return false;
}

bool NetworkViewID::Read(NetBitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetUnreadBits() < 16)
        return false;
    const std::size_t start = stream.GetReadOffset();
    bool longForm = false;
    stream.ReadBit(longForm);
    if (longForm)
    {
        bool reserved = false;
        stream.ReadBit(reserved);
        // The 64-bit form has no writer: reading on would misalign the rest.
        if (reserved || stream.GetUnreadBits() < 30)
        {
            // Back to where the ID began, so that a refused long form consumes nothing.
            stream.SetReadOffset(start);
            return false;
        }
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    std::uint32_t prefix = 0;
    std::uint32_t value = 0;
    if (allocated)
        stream.ReadLowBytesFirst(value, longForm ? 29 : 14);
    else
    {
        stream.ReadLowBytesFirst(prefix, longForm ? 15 : 4);
        stream.ReadLowBytesFirst(value, longForm ? 14 : 10);
    }
    levelPrefix = prefix;
    id = value;
    type = allocated ? kAllocated : kScene;
    return true;
}

void NetworkViewIDAllocator::Initialize(int batchSize, int minimumAvailable, int serverPlayer, int ownPlayer)
{
    m_BatchOwners.clear();
    m_ReleasedBatches.clear();
    m_OwnedBatches.clear();
    m_AvailableRanges.clear();
    m_PendingRequests = 0;
    // At least 1, because GetBatchesToRequest and FindOwner divide by it.
    m_BatchSize = std::max(batchSize, 1);
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
}

int NetworkViewIDAllocator::GetBatchesToRequest() const
{
    std::int64_t available = std::int64_t(m_BatchSize) * m_PendingRequests;
    for (const auto& range : m_AvailableRanges)
        available += range.second;
    if (available >= m_MinimumAvailable)
        return 0;
    // Division rounded up: with 100 wanted, 60 available and batches of 50, 39 / 50 + 1 asks for
    // 1; with none available, 99 / 50 + 1 asks for 2.
    return int((m_MinimumAvailable - available - 1) / m_BatchSize + 1);
}

int NetworkViewIDAllocator::AllocateBatch(int owner, std::uint64_t nowMs, const BatchNamedCheck& isNamed)
{
    // The queue is in order of release, so the first batch still too young ends the search.
    // Testing releasedAt <= nowMs first keeps the unsigned subtraction from wrapping. A batch
    // released at 5000 is due from 65000 on.
    for (auto released = m_ReleasedBatches.begin();
         released != m_ReleasedBatches.end() && released->releasedAt <= nowMs &&
         nowMs - released->releasedAt >= kBatchReuseDelayMs;
         ++released)
    {
        if (isNamed && isNamed(released->batch))
            continue;
        const int batch = released->batch;
        m_ReleasedBatches.erase(released);
        m_BatchOwners[std::size_t(batch)] = owner;
        return batch;
    }
    m_BatchOwners.push_back(owner);
    return int(m_BatchOwners.size()) - 1;
}

void NetworkViewIDAllocator::FeedAvailableBatchOnServer(int batch)
{
    const std::int64_t first = std::int64_t(batch) * m_BatchSize;
    // Allocated ID 0 would equal the null ID, so batch 0 starts at 1: with batches of 50 it holds
    // 1 to 49, while batch 3 holds 150 to 199.
    if (batch == 0)
        m_AvailableRanges.emplace_back(1, m_BatchSize - 1);
    else
        m_AvailableRanges.emplace_back(first, m_BatchSize);
}

void NetworkViewIDAllocator::FeedAvailableBatchOnClient(int batch)
{
    m_OwnedBatches.push_back(batch);
    m_AvailableRanges.emplace_back(std::int64_t(batch) * m_BatchSize, m_BatchSize);
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    NetworkViewID result;
    // With a batch size of 1, batch 0 yields an empty range, which is dropped here.
    while (!m_AvailableRanges.empty() && m_AvailableRanges.front().second <= 0)
        m_AvailableRanges.erase(m_AvailableRanges.begin());
    if (m_AvailableRanges.empty() || m_AvailableRanges.front().first > kMaximumAllocatedViewID)
        return result;
    auto& range = m_AvailableRanges.front();
    result.SetAllocatedID(std::uint32_t(range.first));
    ++range.first;
    if (--range.second == 0)
        m_AvailableRanges.erase(m_AvailableRanges.begin());
    return result;
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.type == NetworkViewID::kScene)
        return m_ServerPlayer;
    const std::uint32_t batch = viewID.id / std::uint32_t(m_BatchSize);
    // Without client batches the owner table decides, and an unknown or released batch gives -1. A
    // client holding batches tells only its own from the rest. With batches of 50, ID 120 lies in
    // batch 2.
    if (m_OwnedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    return std::find(m_OwnedBatches.begin(), m_OwnedBatches.end(), int(batch)) != m_OwnedBatches.end()
               ? m_OwnPlayer
               : m_ServerPlayer;
}

int NetworkViewIDAllocator::CountBatchesOf(int owner) const
{
    return int(std::count(m_BatchOwners.begin(), m_BatchOwners.end(), owner));
}

void NetworkViewIDAllocator::ReleaseBatchesOf(int owner, std::uint64_t nowMs)
{
    for (std::size_t batch = 0; batch < m_BatchOwners.size(); ++batch)
    {
        if (m_BatchOwners[batch] != owner)
            continue;
        // The entry stays, since its index is the batch number.
        m_BatchOwners[batch] = -1;
        m_ReleasedBatches.push_back({int(batch), nowMs});
    }
}
