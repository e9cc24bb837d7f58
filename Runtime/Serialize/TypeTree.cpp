/*
 * Converts layout trees to and from their stored bytes, copies and compares them, and keeps two
 * caches on a node: an index of its children and a list of layout verdicts. Stored nodes run
 * parent first, each with its strings, its numbers and then its children, and LayoutForVersion
 * tells reader and writer alike which numbers are present. The caches are filled on demand through
 * atomics, so several threads may ask at once. Adding a child or assigning a tree deletes them,
 * and with them every reference handed out, so no other thread may be using the node then.
 */
#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <utility>

namespace
{
const int kMaxTypeTreeDepth = 50;
const SInt32 kMaxTypeTreeChildren = 5000;

// Which numbers a file version stores per node.
struct StoredNodeLayout
{
    bool skippedWord;
    bool index;
    bool metaFlags;
};

// After its two strings a node has seven numbers in version 2, four in version 3 and six in any
// other, which makes 28, 16 or 24 bytes.
StoredNodeLayout LayoutForVersion(SInt32 fileVersion)
{
    if (fileVersion == 2)
        return {true, true, true};
    if (fileVersion == 3)
        return {false, false, false};
    return {false, true, true};
}

class StoredTreeReader
{
public:
    StoredTreeReader(const UInt8*& iterator, const UInt8* end, SInt32 fileVersion, bool swapped)
        : m_Iterator(iterator), m_End(end), m_Layout(LayoutForVersion(fileVersion)), m_Swapped(swapped)
    {
    }

    bool ReadNode(TypeTree& node, int depth)
    {
        ReadString(node.m_Type);
        ReadString(node.m_Name);
        SInt32 skipped = 0;
        SInt32 metaFlags = 0;
        SInt32 childCount = 0;
        // The operands stand in stored order, and the chain stops at the first number that does
        // not fit. An index that is not stored leaves the node's own value, -1 in a default node.
        bool complete = ReadNumber(node.m_ByteSize) && (!m_Layout.skippedWord || ReadNumber(skipped)) &&
                        (!m_Layout.index || ReadNumber(node.m_Index)) && ReadNumber(node.m_IsArray) &&
                        ReadNumber(node.m_Version) && (!m_Layout.metaFlags || ReadNumber(metaFlags)) &&
                        ReadNumber(childCount);
        node.m_MetaFlag = static_cast<TransferMetaFlags>(metaFlags);
        // The child count is checked before any child is made, so damaged bytes cannot ask for
        // millions of nodes here. The root has depth 1, so level 50 is still read and level 51
        // refused.
        if (!complete || depth > kMaxTypeTreeDepth || childCount < 0 || childCount > kMaxTypeTreeChildren ||
            node.m_ByteSize < -1)
            return Fail();
        for (SInt32 i = 0; i < childCount; i++)
        {
            // The call that failed has already reported, so the levels above only pass the result
            // on.
            if (!ReadNode(node.AddChild(), depth + 1))
                return false;
        }
        // The tolerant reader steps over an array as its 4-byte count and its
        // element node.
        if (node.m_IsArray != 0 && (node.m_Children.size() != 2 || node.m_Children.front().m_ByteSize != 4))
            return Fail();
        return true;
    }

private:
    static bool Fail()
    {
        ErrorString("Fatal error while reading file. Header is invalid!");
        return false;
    }

    // Up to the first zero byte or the end, whichever comes first.
    void ReadString(std::string& out)
    {
        if (m_Iterator == m_End)
        {
            out.clear();
            return;
        }
        const UInt8* zero = static_cast<const UInt8*>(std::memchr(m_Iterator, 0, m_End - m_Iterator));
        // Text without a zero byte takes all that is left. The next ReadNumber then finds no 4
        // bytes and the node is refused, so a cut-off string never passes as complete.
        const UInt8* stop = zero ? zero : m_End;
        out.assign(reinterpret_cast<const char*>(m_Iterator), stop - m_Iterator);
        m_Iterator = zero ? zero + 1 : m_End;
    }

    bool ReadNumber(SInt32& out)
    {
        if (m_End - m_Iterator < 4)
            return false;
        // Copied bytewise because numbers follow strings of any length and may lie at any address.
        std::memcpy(&out, m_Iterator, 4);
        if (m_Swapped)
            SwapEndianBytes(out);
        m_Iterator += 4;
        return true;
    }

    // The caller's own pointer, so after a successful read it stands just behind the tree.
    const UInt8*& m_Iterator;
    const UInt8* m_End;
    StoredNodeLayout m_Layout;
    bool m_Swapped;
};

void WriteNumber(std::vector<UInt8>& buffer, SInt32 value, bool swapped)
{
    if (swapped)
        SwapEndianBytes(value);
    const UInt8* bytes = reinterpret_cast<const UInt8*>(&value);
    buffer.insert(buffer.end(), bytes, bytes + 4);
}

void WriteString(std::vector<UInt8>& buffer, const std::string& text)
{
    buffer.insert(buffer.end(), text.begin(), text.end());
    buffer.push_back(0);
}
} // namespace

// Offset and direct pointer are copied here but not by assignment. CopyFrom makes children with
// this constructor, so nodes below the top get theirs in both cases. The father of the new node
// stays null until its owner sets it.
TypeTree::TypeTree(const TypeTree& other)
{
    CopyFrom(other);
    m_ByteOffset = other.m_ByteOffset;
    m_DirectPtr = other.m_DirectPtr;
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    // CopyFrom clears the children before it reads the other tree, so assigning a tree to itself
    // would empty it.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

TypeTree::~TypeTree()
{
    DropCaches();
}

void TypeTree::DropCaches()
{
    delete m_ChildIndex.exchange(nullptr, std::memory_order_acquire);
    // The exchange in the loop moves on to the next entry before the current one is deleted.
    for (const KeptVerdict* kept = m_LayoutVerdicts.exchange(nullptr, std::memory_order_acquire);
         kept != nullptr;)
        delete std::exchange(kept, kept->next);
}

namespace
{
// A template because KeptVerdict is private to TypeTree: the type can be deduced here but not
// named.
template <class Kept>
const TypeTree::LayoutVerdict* FindIn(const Kept* kept, const void* classKey, TransferInstructionFlags flags,
                                      SInt32 version)
{
    for (; kept != nullptr; kept = kept->next)
        if (kept->verdict.classKey == classKey && kept->verdict.flags == flags &&
            kept->verdict.version == version)
            return &kept->verdict;
    return nullptr;
}
} // namespace

const TypeTree::LayoutVerdict*
TypeTree::FindLayoutVerdict(const void* classKey, TransferInstructionFlags flags, SInt32 version) const
{
    return FindIn(m_LayoutVerdicts.load(std::memory_order_acquire), classKey, flags, version);
}

const TypeTree::LayoutVerdict& TypeTree::KeepLayoutVerdict(const LayoutVerdict& verdict) const
{
    auto* made = new KeptVerdict{verdict, m_LayoutVerdicts.load(std::memory_order_acquire)};
    // Another thread may have kept one for the same reader meanwhile.
    do
    {
        // A failed exchange below puts the new head into made->next, so each round searches the
        // list as it now stands, including what other threads added. If the key is found, the
        // earlier verdict wins and the new entry, never published, can be deleted.
        if (const LayoutVerdict* kept = FindIn(made->next, verdict.classKey, verdict.flags, verdict.version))
        {
            delete made;
            return *kept;
        }
    } while (!m_LayoutVerdicts.compare_exchange_weak(made->next, made, std::memory_order_acq_rel,
                                                     std::memory_order_acquire));
    return made->verdict;
}

const TypeTreeChildIndex& TypeTree::GetChildIndex() const
{
    const TypeTreeChildIndex* index = m_ChildIndex.load(std::memory_order_acquire);
    // The child list is public and can change without AddChild, so a kept index is compared with
    // the children on every call. When another thread publishes first, the failed exchange loads
    // its index, which is then tested in the same way.
    while (index == nullptr || !index->Describes(*this))
    {
        // Threads that race build one each; the first published is kept.
        TypeTreeChildIndex* built = new TypeTreeChildIndex(*this, index);
        if (m_ChildIndex.compare_exchange_strong(index, built, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
            return *built;
        built->ForgetRetired();
        delete built;
    }
    return *index;
}

void TypeTree::CopyFrom(const TypeTree& other)
{
    DropCaches();
    m_Children.clear();
    for (const TypeTree& child : other.m_Children)
    {
        // The list builds the copy in place and never moves it, so the father pointers set inside
        // the subtree stay valid as siblings are added.
        TypeTree& copy = m_Children.emplace_back(child);
        copy.m_Father = this;
    }
    m_Type = other.m_Type;
    m_Name = other.m_Name;
    m_ByteSize = other.m_ByteSize;
    m_Index = other.m_Index;
    m_IsArray = other.m_IsArray;
    m_Version = other.m_Version;
    m_MetaFlag = other.m_MetaFlag;
}

TypeTree& TypeTree::AddChild()
{
    DropCaches();
    TypeTree& child = m_Children.emplace_back();
    child.m_Father = this;
    return child;
}

bool TypeTree::HasSameLayout(const TypeTree& a, const TypeTree& b)
{
    // Index, array flag and meta flags other than alignment are left out, so trees that differ
    // only there count as equal. The child counts must match before the loop, which tests only the
    // first list for its end.
    if (a.m_ByteSize != b.m_ByteSize || a.m_Name != b.m_Name || a.m_Type != b.m_Type ||
        a.m_Version != b.m_Version || (a.m_MetaFlag & kAlignBytesFlag) != (b.m_MetaFlag & kAlignBytesFlag) ||
        a.m_Children.size() != b.m_Children.size())
        return false;
    for (auto i = a.m_Children.begin(), j = b.m_Children.begin(); i != a.m_Children.end(); ++i, ++j)
    {
        if (!HasSameLayout(*i, *j))
            return false;
    }
    return true;
}

bool ReadTypeTree(TypeTree& node, const UInt8*& iterator, const UInt8* end, SInt32 fileVersion, bool swapped)
{
    StoredTreeReader reader(iterator, end, fileVersion, swapped);
    return reader.ReadNode(node, 1);
}

void WriteTypeTree(const TypeTree& node, std::vector<UInt8>& buffer, SInt32 fileVersion, bool swapped)
{
    const StoredNodeLayout layout = LayoutForVersion(fileVersion);
    WriteString(buffer, node.m_Type);
    WriteString(buffer, node.m_Name);
    WriteNumber(buffer, node.m_ByteSize, swapped);
    if (layout.skippedWord)
        WriteNumber(buffer, 0, swapped);
    if (layout.index)
        WriteNumber(buffer, node.m_Index, swapped);
    WriteNumber(buffer, node.m_IsArray, swapped);
    WriteNumber(buffer, node.m_Version, swapped);
    if (layout.metaFlags)
        WriteNumber(buffer, static_cast<SInt32>(node.m_MetaFlag), swapped);
    WriteNumber(buffer, static_cast<SInt32>(node.m_Children.size()), swapped);
    for (const TypeTree& child : node.m_Children)
        WriteTypeTree(child, buffer, fileVersion, swapped);
}
