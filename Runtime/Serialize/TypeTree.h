#pragma once
// The description of one class's serialized layout: one node per transferred
// field, in transfer order. Files store one per class; the running player
// generates one from the class itself, and equal layouts allow the fast
// stream readers.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TypeTreeChildIndex.h"

#include <atomic>
#include <list>
#include <string>
#include <vector>

class TypeTree
{
public:
    using TypeTreeList = std::list<TypeTree>;

    TypeTree() = default;
    // Deep copy; every copied node's father is its new parent.
    TypeTree(const TypeTree& other);
    // Replaces the children, both names and byte size, index, array flag,
    // version and meta flags; keeps father, byte offset and direct pointer.
    TypeTree& operator=(const TypeTree& other);
    ~TypeTree();

    // Same byte sizes, names, types, versions and alignment, recursively.
    static bool HasSameLayout(const TypeTree& a, const TypeTree& b);

    // Appends a default child whose father is this node.
    TypeTree& AddChild();

    // Built on first use and kept, rebuilt when the children changed since;
    // safe to ask from several threads at once while nobody changes the tree.
    const TypeTreeChildIndex& GetChildIndex() const;

    // Whether the class keyed `classKey`, transferred with `flags`, lays out
    // its data as this tree does, found for the root's version. Worked out
    // once for each class, flags and version that read the tree. Copying a
    // tree or adding a child to it forgets the answers; other edits below
    // the root after a read are not noticed.
    struct LayoutVerdict
    {
        const void* classKey;
        TransferInstructionFlags flags;
        SInt32 version;
        bool sameLayout;
    };
    // The verdict kept for that class, flags and version; null when none is.
    const LayoutVerdict* FindLayoutVerdict(const void* classKey, TransferInstructionFlags flags,
                                           SInt32 version) const;
    // Keeps `verdict` unless one for its class, flags and version is kept
    // already; answers the one kept. Safe from several threads at once.
    const LayoutVerdict& KeepLayoutVerdict(const LayoutVerdict& verdict) const;

    TypeTreeList m_Children;
    TypeTree* m_Father = nullptr;
    std::string m_Type;
    std::string m_Name;
    // -1 for variable-sized data: arrays and whatever holds one.
    SInt32 m_ByteSize = -1;
    SInt32 m_Index = -1;
    SInt32 m_IsArray = 0;
    SInt32 m_Version = 1;
    TransferMetaFlags m_MetaFlag = kNoTransferFlags;
    // Only in generated trees: the field's offset in the object, or -1.
    SInt32 m_ByteOffset = -1;
    void* m_DirectPtr = nullptr;

private:
    void CopyFrom(const TypeTree& other);
    void DropCaches();

    mutable std::atomic<const TypeTreeChildIndex*> m_ChildIndex{nullptr};
    struct KeptVerdict
    {
        LayoutVerdict verdict;
        const KeptVerdict* next;
    };
    // Newest first; entries are only added until the caches are dropped.
    mutable std::atomic<const KeptVerdict*> m_LayoutVerdicts{nullptr};
};

// Fills a default node and its subtree from the stored form, advancing the
// read pointer; never reads at or past `end`. False, with a report, for a
// malformed tree: truncated, nested deeper than 50, a child count outside
// 0..5000, a byte size below -1, or an array node that is not a 4-byte
// "size" followed by one element.
bool ReadTypeTree(TypeTree& node, const UInt8*& iterator, const UInt8* end, SInt32 fileVersion, bool swapped);

// Appends the stored form of the tree, as `ReadTypeTree` reads it.
void WriteTypeTree(const TypeTree& node, std::vector<UInt8>& buffer, SInt32 fileVersion, bool swapped);
