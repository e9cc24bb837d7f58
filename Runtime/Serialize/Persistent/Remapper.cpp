#include "Runtime/Serialize/Persistent/Remapper.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <limits>

namespace
{
// Where the remapper's reports say they come from.
constexpr const char* kRemapperReportFile = "Runtime/Serialize/Remapper";
// One red-black tree node of either map: a colour word and three links, then
// the 12-byte entry, rounded up.
constexpr size_t kMapNodeSize = 4 * sizeof(void*) + 16;
constexpr size_t kPoolBubbleSize = 16384;
constexpr SInt32 kInstanceIDStep = 2;
// A stream's table of local IDs grows to at most this many entries beyond
// twice those it holds, so that a few large local IDs cost no memory.
constexpr size_t kLocalIDTableSlack = 1024;
} // namespace

Remapper::Remapper()
    : m_Pool(false, "Remapper pool", kMapNodeSize, kPoolBubbleSize),
      m_ForwardMap(PoolNodeAllocator<ForwardEntry>(m_Pool)),
      m_ReverseMap(PoolNodeAllocator<ReverseEntry>(m_Pool)), m_LastFound(m_ForwardMap.end())
{
}

SInt32 Remapper::AllocateInstanceID(SerializedObjectIdentifier identifier)
{
    // A local ID the range does not cover (a reference to an object the
    // file lacks) is mapped as usual, so that it cannot meet another ID.
    if (identifier.serializedFileIndex == m_RangeFile && identifier.localIdentifierInFile > 0 &&
        identifier.localIdentifierInFile <= (m_RangeEnd - m_RangeBase) / kInstanceIDStep)
        return m_RangeBase + kInstanceIDStep * identifier.localIdentifierInFile;
    SInt32* slot = LocalIDSlot(identifier, true);
    if (slot != nullptr && *slot != 0)
        return *slot;
    auto found = LowerBound(identifier);
    if (found != m_ForwardMap.end() && found->first == identifier)
    {
        m_LastFound = found;
        if (slot != nullptr)
            TableLocalID(identifier, *slot, found->second);
        return found->second;
    }
    if (m_HighestID > std::numeric_limits<SInt32>::max() - kInstanceIDStep)
    {
        ReportLogMessage("All instance IDs of stored objects are used up; the object is not mapped.", 0,
                         kRemapperReportFile, __LINE__, kLogModeError, 0, 0);
        return 0;
    }
    m_HighestID += kInstanceIDStep;
    m_LastFound = m_ForwardMap.emplace_hint(found, identifier, m_HighestID);
    m_ReverseMap.emplace_hint(m_ReverseMap.end(), m_HighestID, identifier);
    if (slot != nullptr)
        TableLocalID(identifier, *slot, m_HighestID);
    return m_HighestID;
}

void Remapper::TableLocalID(SerializedObjectIdentifier identifier, SInt32& slot, SInt32 instanceID)
{
    slot = instanceID;
    m_LocalIDTables[identifier.serializedFileIndex].filled++;
}

SInt32* Remapper::LocalIDSlot(SerializedObjectIdentifier identifier, bool grow)
{
    if (identifier.serializedFileIndex < 0 || identifier.localIdentifierInFile <= 0)
        return nullptr;
    const size_t stream = static_cast<size_t>(identifier.serializedFileIndex);
    const size_t local = static_cast<size_t>(identifier.localIdentifierInFile);
    if (stream >= m_LocalIDTables.size())
    {
        if (!grow || local > kLocalIDTableSlack)
            return nullptr;
        m_LocalIDTables.resize(stream + 1);
    }
    LocalIDTable& table = m_LocalIDTables[stream];
    if (local >= table.ids.size())
    {
        const size_t limit = 2 * table.filled + kLocalIDTableSlack;
        if (!grow || local > limit)
            return nullptr;
        table.ids.resize(std::min(std::max(local + 1, 2 * table.ids.size()), limit + 1), 0);
    }
    return &table.ids[local];
}

Remapper::ForwardMap::iterator Remapper::LowerBound(SerializedObjectIdentifier identifier)
{
    // A new pair mostly comes after all the others: the last entry is at
    // hand, while stepping past it would climb the whole tree.
    if (m_ForwardMap.empty() || std::prev(m_ForwardMap.end())->first < identifier)
        return m_ForwardMap.end();
    // Objects read in order ask for the pair last asked for or the next one
    // (which exists, the pair not being past the last one).
    auto at = m_LastFound;
    if (at != m_ForwardMap.end() && !(identifier < at->first))
    {
        if (!(at->first < identifier) || !((++at)->first < identifier))
            return at;
    }
    return m_ForwardMap.lower_bound(identifier);
}

bool Remapper::FindStoredObject(SInt32 instanceID, SerializedObjectIdentifier& identifier) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        identifier = {m_RangeFile, (instanceID - m_RangeBase) / kInstanceIDStep};
        return true;
    }
    auto found = m_ReverseMap.find(instanceID);
    if (found == m_ReverseMap.end())
        return false;
    identifier = found->second;
    return true;
}

void Remapper::RemoveInstanceID(SInt32 instanceID)
{
    auto found = m_ReverseMap.find(instanceID);
    if (found == m_ReverseMap.end())
        return;
    m_LastFound = m_ForwardMap.end();
    if (SInt32* slot = LocalIDSlot(found->second, false); slot != nullptr && *slot != 0)
    {
        *slot = 0;
        m_LocalIDTables[found->second.serializedFileIndex].filled--;
    }
    m_ForwardMap.erase(found->second);
    m_ReverseMap.erase(found);
}

void Remapper::RemoveStream(SInt32 serializedFileIndex)
{
    const SInt32 lowest = std::numeric_limits<SInt32>::min();
    const SInt32 highest = std::numeric_limits<SInt32>::max();
    auto begin = m_ForwardMap.lower_bound({serializedFileIndex, lowest});
    auto end = m_ForwardMap.upper_bound({serializedFileIndex, highest});
    for (auto entry = begin; entry != end; ++entry)
    {
        if (entry->first.serializedFileIndex != serializedFileIndex)
            ReportLogMessage("i->first.serializedFileIndex != serializedFileIndex", 0, kRemapperReportFile,
                             __LINE__, kLogModeError, 0, 0);
        m_ReverseMap.erase(entry->second);
    }
    m_LastFound = m_ForwardMap.end();
    m_ForwardMap.erase(begin, end);
    if (serializedFileIndex >= 0 && static_cast<size_t>(serializedFileIndex) < m_LocalIDTables.size())
        m_LocalIDTables[serializedFileIndex] = LocalIDTable();
}

void Remapper::GetInstanceIDsOfStream(SInt32 serializedFileIndex, std::vector<SInt32>& instanceIDs) const
{
    const SInt32 lowest = std::numeric_limits<SInt32>::min();
    for (auto entry = m_ForwardMap.lower_bound({serializedFileIndex, lowest});
         entry != m_ForwardMap.end() && entry->first.serializedFileIndex == serializedFileIndex; ++entry)
        instanceIDs.push_back(entry->second);
}

void Remapper::RaiseHighestID(SInt32 minimum)
{
    if (m_HighestID < minimum)
        m_HighestID = minimum;
}

bool Remapper::BeginPreallocatedRange(SInt32 serializedFileIndex, SInt32 largestLocalID, SInt32& base)
{
    const SInt64 first = static_cast<SInt64>(m_HighestID) + kInstanceIDStep;
    const SInt64 last = first + static_cast<SInt64>(kInstanceIDStep) * std::max<SInt32>(largestLocalID, 0);
    if (last > std::numeric_limits<SInt32>::max())
        return false;
    m_RangeFile = serializedFileIndex;
    m_RangeBase = static_cast<SInt32>(first);
    m_RangeEnd = static_cast<SInt32>(last);
    m_HighestID = m_RangeEnd;
    base = m_RangeBase;
    return true;
}

void Remapper::EndPreallocatedRange()
{
    m_RangeFile = -1;
    m_RangeBase = 0;
    m_RangeEnd = 0;
}

bool Remapper::IsInPreallocatedRange(SInt32 instanceID) const
{
    // Only even IDs are handed out, and the base is even.
    return m_RangeFile != -1 && instanceID >= m_RangeBase && instanceID <= m_RangeEnd &&
           (instanceID - m_RangeBase) % kInstanceIDStep == 0;
}
