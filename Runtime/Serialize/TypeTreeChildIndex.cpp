/*
 * Finds a node's children by name and keeps what would be costly to work out again: fixed byte
 * offsets, name and type pointers that matched before, and facts about renamed fields. The
 * constructor makes one pass over the children, filling a hash table, chaining duplicates and
 * adding up offsets. Entries point at the tree's own nodes and strings, so an index is good only
 * while Describes accepts the tree. Pointers passed in by callers are remembered only when they
 * lie in the executable's read-only segments, because they are later compared by address.
 */
#include "Runtime/Serialize/TypeTreeChildIndex.h"

#include "Runtime/Serialize/TypeTree.h"

#include <link.h>

#include <utility>

namespace
{
// Field names are short and differ mostly in their last characters; a
// rotate and add per character is quick and spreads them well enough.
UInt32 HashName(const char* name)
{
    UInt32 hash = 0;
    for (; *name != 0; name++)
        hash = ((hash << 5) | (hash >> 27)) + static_cast<UInt8>(*name);
    // The low bits choose the slot, and before this fold they come almost wholly from the last
    // character. For "ab" the sum is 97 * 32 + 98 = 3202, folded to 3227, which is slot 3 of 8.
    return hash ^ (hash >> 7);
}

// Stepped over by adding the byte size, wherever it starts.
bool HasPositionIndependentSize(const TypeTree& node)
{
    // An aligned node ends in padding whose length depends on where the node starts, so its byte
    // size alone does not give the next position.
    return node.m_ByteSize >= 0 && (node.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) == 0;
}
// The program's read-only segments: what lies there is never written or freed.
class ReadOnlyImage
{
public:
    ReadOnlyImage()
    {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data)
            {
                auto& image = *static_cast<ReadOnlyImage*>(data);
                for (ElfW(Half) i = 0; i < info->dlpi_phnum && image.m_Count < kMaxSegments; i++)
                {
                    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) == 0)
                    {
                        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                        image.m_Segments[image.m_Count++] = {start, start + segment.p_memsz};
                    }
                }
                // The executable comes first; libraries may be unloaded.
                return 1;
            },
            this);
    }
    bool Holds(const char* text) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(text);
        for (int i = 0; i < m_Count; i++)
        {
            if (address >= m_Segments[i].first && address < m_Segments[i].second)
                return true;
        }
        return false;
    }

private:
    // Segments beyond this number are not recorded; text in them merely counts as not fixed and is
    // not remembered.
    static constexpr int kMaxSegments = 8;
    std::pair<uintptr_t, uintptr_t> m_Segments[kMaxSegments];
    int m_Count = 0;
};

// Text at the same address there is the same text.
bool IsFixedText(const char* text)
{
    static const ReadOnlyImage image;
    return image.Holds(text);
}
} // namespace

bool TypeTreeChildIndex::MatchAndRemember(const char*& known, const char* stored, const char* asked)
{
    if (!NamesEqual(stored, asked))
        return false;
    // A buffer could later hold other text at the same address, so only fixed text is kept.
    // Relaxed order is enough: whichever thread stores last, the pointer leads to constant text
    // equal to the stored one.
    if (IsFixedText(asked))
        std::atomic_ref<const char*>(known).store(asked, std::memory_order_relaxed);
    return true;
}

TypeTreeChildIndex::RenameFacts TypeTreeChildIndex::GetRenameFacts(const char* typeName) const
{
    const unsigned renameCount = GetFieldRenameCount();
    const KnownRenameFacts* last = m_LastRenameFacts.load(std::memory_order_acquire);
    // The usual case needs no lock. The rename count is part of the key, so facts found with 3
    // renames are not used once there are 4.
    if (last != nullptr && last->typeName == typeName && last->renameCount == renameCount)
        return last->facts;
    const RenameFacts facts = WorkOutRenameFacts(typeName);
    if (IsFixedText(typeName))
    {
        // The facts were worked out before taking the lock, so two threads may both have done it;
        // the search below lets the second reuse the first one's entry. Entries are held by
        // pointer, which keeps m_LastRenameFacts valid while the list grows.
        std::lock_guard<std::mutex> lock(m_RenameFactsMutex);
        // Type names taking turns reuse what they found before.
        const KnownRenameFacts* known = nullptr;
        for (const auto& kept : m_KnownRenameFacts)
        {
            if (kept->typeName == typeName && kept->renameCount == renameCount)
                known = kept.get();
        }
        if (known == nullptr)
            known = m_KnownRenameFacts.emplace_back(new KnownRenameFacts{typeName, renameCount, facts}).get();
        m_LastRenameFacts.store(known, std::memory_order_release);
    }
    return facts;
}

TypeTreeChildIndex::RenameFacts TypeTreeChildIndex::WorkOutRenameFacts(const char* typeName) const
{
    // Child numbers end at m_Count - 1, so m_Count stands for "no old name found". Old names at
    // children 5 and 2 give 2.
    RenameFacts facts{
        .renames = FindFieldRenames(typeName), .firstOldNameChild = m_Count, .renamedFieldStored = false};
    if (facts.renames == nullptr)
        return facts;
    for (const auto& field : *facts.renames)
    {
        for (const std::string& oldName : field.second)
        {
            const SInt32 child = Find(oldName.c_str());
            if (child >= 0 && child < facts.firstOldNameChild)
                facts.firstOldNameChild = child;
        }
    }
    // Renames whose old names no child carries find nothing here.
    if (facts.firstOldNameChild == m_Count)
    {
        facts.renames = nullptr;
        return facts;
    }
    for (const auto& field : *facts.renames)
        facts.renamedFieldStored = facts.renamedFieldStored || Find(field.first.c_str()) >= 0;
    return facts;
}

TypeTreeChildIndex::TypeTreeChildIndex(const TypeTree& parent, const TypeTreeChildIndex* retired)
    : m_Retired(retired)
{
    m_Children.reserve(parent.m_Children.size());
    size_t slotCount = 8;
    // A power of two lets a mask replace the division, and at most half the slots fill, so every
    // probe meets an empty one. Four children get 8 slots, five get 16.
    while (slotCount < parent.m_Children.size() * 2)
        slotCount *= 2;
    m_Slots.assign(slotCount, 0);

    SInt64 offset = 0;
    for (const TypeTree& child : parent.m_Children)
    {
        const SInt32 number = static_cast<SInt32>(m_Children.size());
        m_Children.push_back({.node = &child,
                              .name = child.m_Name.c_str(),
                              .type = child.m_Type.c_str(),
                              .offset = offset,
                              .nextSameName = -1,
                              .firstOfName = true,
                              .onlyOfName = false,
                              .byteSize = child.m_ByteSize,
                              .metaFlag = child.m_MetaFlag,
                              // The stored text itself until an asked one is kept.
                              .knownName = child.m_Name.c_str(),
                              .knownType = child.m_Type.c_str()});
        if (offset >= 0)
            m_LastFixedOffsetChild = number;
        // Once a child's size depends on data or position, the offsets after it are unknown. Sizes
        // 4, 8, -1, 4 give offsets 0, 4, 12, -1, and the last fixed child is number 2.
        offset = offset >= 0 && HasPositionIndependentSize(child) ? offset + child.m_ByteSize : -1;

        for (size_t slot = HashName(child.m_Name.c_str()) & (slotCount - 1);;
             slot = (slot + 1) & (slotCount - 1))
        {
            if (m_Slots[slot] == 0)
            {
                // Stored plus one, since 0 marks an empty slot.
                m_Slots[slot] = number + 1;
                break;
            }
            Child& first = m_Children[m_Slots[slot] - 1];
            if (first.node->m_Name == child.m_Name)
            {
                // Chained behind the last child of that name.
                Child* last = &first;
                while (last->nextSameName >= 0)
                    last = &m_Children[last->nextSameName];
                // Only the first child of a name owns a slot, so Find answers that one and the
                // others are reached through the chain in stored order.
                last->nextSameName = number;
                m_Children.back().firstOfName = false;
                break;
            }
        }
    }
    m_EndOffset = offset;
    m_Count = static_cast<SInt32>(m_Children.size());
    // Needs its own pass, because a later child can still join the chain of an earlier one.
    for (Child& child : m_Children)
        child.onlyOfName = child.firstOfName && child.nextSameName < 0;
}

SInt32 TypeTreeChildIndex::Find(const char* name) const
{
    const size_t mask = m_Slots.size() - 1;
    // Must hash and step just as the constructor does; an empty slot proves that the name is
    // absent.
    for (size_t slot = HashName(name) & mask; m_Slots[slot] != 0; slot = (slot + 1) & mask)
    {
        const SInt32 number = m_Slots[slot] - 1;
        if (NamesEqual(m_Children[number].name, name))
            return number;
    }
    return -1;
}

bool TypeTreeChildIndex::Describes(const TypeTree& parent) const
{
    if (parent.m_Children.size() != m_Children.size())
        return false;
    auto indexed = m_Children.begin();
    for (const TypeTree& child : parent.m_Children)
    {
        // Names and types are compared by address, not by text, which keeps this check cheap
        // enough to run on every GetChildIndex call.
        if (indexed->node != &child || indexed->name != child.m_Name.c_str() ||
            indexed->type != child.m_Type.c_str() || indexed->byteSize != child.m_ByteSize ||
            indexed->metaFlag != child.m_MetaFlag)
            return false;
        ++indexed;
    }
    return true;
}
