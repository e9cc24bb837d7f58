#pragma once
// What the tolerant reader needs to find a node's child by name in constant
// time: the children as an array, a hash table from name to child, and each
// child's byte offset from the node's start where no variable-sized or
// aligned sibling comes before it.

#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TypeTree;

// Names are short and looked up once per field: an inline loop beats a call.
inline bool NamesEqual(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        a++;
        b++;
    }
    return *a == *b;
}

class TypeTreeChildIndex
{
public:
    struct Child
    {
        const TypeTree* node;
        const char* name;
        const char* type;
        // From the parent's first byte; -1 when it depends on the data.
        SInt64 offset;
        // The next child of the same name, or -1.
        SInt32 nextSameName;
        // No child before it has its name.
        bool firstOfName;
        // No other child has its name.
        bool onlyOfName;
        // What the offsets were worked out from.
        SInt32 byteSize;
        TransferMetaFlags metaFlag;
        // The last name and type asked for that matched this child, kept only
        // where the text can neither change nor be freed: the same address
        // then spells the same text. Shared by the threads reading the tree.
        mutable const char* knownName;
        mutable const char* knownType;
    };

    // Whether the child's name is `name`.
    static bool NameMatches(const Child& child, const char* name)
    {
        return KnowsName(child, name) || MatchAndRemember(child.knownName, child.name, name);
    }
    // Whether the child is stored with the type spelled `type`.
    static bool TypeMatches(const Child& child, const char* type)
    {
        return KnowsType(child, type) || MatchAndRemember(child.knownType, child.type, type);
    }
    // The same without a compare: true only for the text last matched at that address.
    static bool KnowsName(const Child& child, const char* name)
    {
        return std::atomic_ref<const char*>(child.knownName).load(std::memory_order_relaxed) == name;
    }
    static bool KnowsType(const Child& child, const char* type)
    {
        return std::atomic_ref<const char*>(child.knownType).load(std::memory_order_relaxed) == type;
    }

    // What the field renames under a type name come to among the children.
    struct RenameFacts
    {
        // Null when no child carries an old name of them.
        const FieldRenames* renames;
        // The first child carrying an old name of a renamed field; the child
        // count when none does.
        SInt32 firstOldNameChild;
        // Whether a child carries the current name of a renamed field.
        bool renamedFieldStored;
    };
    // Worked out once per type name whose text can neither change nor be
    // freed, while no rename is registered; shared by the reading threads.
    RenameFacts GetRenameFacts(const char* typeName) const;

    // Keeps `retired`, an index of the node from before its children changed,
    // which a reader may still hold.
    TypeTreeChildIndex(const TypeTree& parent, const TypeTreeChildIndex* retired);

    // Whether the children are still the ones indexed, in number, place,
    // name storage, size and flags. Renaming or retyping a child in place is
    // not seen.
    bool Describes(const TypeTree& parent) const;
    void ForgetRetired() { m_Retired.release(); }

    const std::vector<Child>& GetChildren() const { return m_Children; }
    SInt32 GetCount() const { return m_Count; }
    // The first child of that name, or -1.
    SInt32 Find(const char* name) const;
    // The last child whose offset is known.
    SInt32 GetLastFixedOffsetChild() const { return m_LastFixedOffsetChild; }
    // Of the parent's end, as a child's.
    SInt64 GetEndOffset() const { return m_EndOffset; }

private:
    static bool MatchAndRemember(const char*& known, const char* stored, const char* asked);
    RenameFacts WorkOutRenameFacts(const char* typeName) const;

    struct KnownRenameFacts
    {
        const char* typeName;
        unsigned renameCount;
        RenameFacts facts;
    };

    std::vector<Child> m_Children;
    SInt32 m_Count = 0;
    // Child number + 1 per slot, 0 for an empty slot; a power of two in size.
    std::vector<SInt32> m_Slots;
    SInt32 m_LastFixedOffsetChild = 0;
    SInt64 m_EndOffset = 0;
    std::unique_ptr<const TypeTreeChildIndex> m_Retired;
    // The facts asked for last, one of those kept: a reader may still hold
    // any of them, so they go with the index.
    mutable std::atomic<const KnownRenameFacts*> m_LastRenameFacts{nullptr};
    mutable std::mutex m_RenameFactsMutex;
    mutable std::vector<std::unique_ptr<const KnownRenameFacts>> m_KnownRenameFacts;
};
