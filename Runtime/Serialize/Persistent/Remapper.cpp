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
    auto found = LowerBound(identifier);
    if (found != m_ForwardMap.end() && found->first == identifier)
    {
        m_LastFound = found;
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
    return m_HighestID;
}

Remapper::ForwardMap::iterator Remapper::LowerBound(SerializedObjectIdentifier identifier)
{
    // Objects read in order ask for the pair last asked for or the next one.
    auto at = m_LastFound;
    if (at != m_ForwardMap.end() && !(identifier < at->first))
    {
        if (!(at->first < identifier) || ++at == m_ForwardMap.end() || !(at->first < identifier))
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
