#include "Runtime/Serialize/Persistent/Remapper.h"

#include "Runtime/Utilities/LogAssert.h"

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
      m_ReverseMap(PoolNodeAllocator<ReverseEntry>(m_Pool))
{
}

SInt32 Remapper::AllocateInstanceID(SerializedObjectIdentifier identifier)
{
    auto found = m_ForwardMap.lower_bound(identifier);
    if (found != m_ForwardMap.end() && found->first == identifier)
        return found->second;
    if (m_HighestID > std::numeric_limits<SInt32>::max() - kInstanceIDStep)
    {
        ReportLogMessage("All instance IDs of stored objects are used up; the object is not mapped.", 0,
                         kRemapperReportFile, __LINE__, kLogModeError, 0, 0);
        return 0;
    }
    m_HighestID += kInstanceIDStep;
    m_ForwardMap.emplace_hint(found, identifier, m_HighestID);
    m_ReverseMap.emplace_hint(m_ReverseMap.end(), m_HighestID, identifier);
    return m_HighestID;
}

bool Remapper::FindStoredObject(SInt32 instanceID, SerializedObjectIdentifier& identifier) const
{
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
