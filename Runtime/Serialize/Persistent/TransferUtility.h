#pragma once
// Running an object's transfer routines outside any serialized file: its
// fields to and from a byte buffer, a copy of one object into another, its
// current type tree, and the two reference visitors: one that collects what
// an object depends on, one that replaces references through a table.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <set>
#include <string_view>
#include <utility>
#include <vector>

class Object;

// Replaces the buffer's content with the object's serialized fields; a
// length that disagrees with the buffer is reported.
void WriteObjectToBuffer(Object& object, std::vector<UInt8>& buffer, TransferInstructionFlags flags);
// Reads the object's fields from the buffer. Needing fewer bytes than it
// holds is fine; needing more, or damaged data, is reported, and the object
// keeps what was read.
void ReadObjectFromBuffer(Object& object, const std::vector<UInt8>& buffer, TransferInstructionFlags flags);
// The target, of the source's class, gets the source's serialized state
// (referring to the same objects), is woken as a copy and marked dirty. A
// target of another class is left alone, with a report.
void CopyObjectViaSerialization(Object& source, Object& target);

// Replaces the tree with the object's current layout.
void GenerateTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags);
// The node reached by child names separated by '.'; null when a name has no
// child. An empty name matches only a child with an empty name.
const TypeTree* FindTypeTreeNodeByPath(const TypeTree& node, std::string_view path);

// Collects the objects reached through references marked to be followed
// (kFollowReferenceMask): each found object once, loading stored ones.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<SInt32>& collected) : m_Collected(&collected) {}

    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override;
    // Adds the object, whatever led to it; false when it cannot be found or
    // was collected before.
    bool Collect(SInt32 instanceID);
    // Visits the references of every object collected and not visited yet,
    // and of what they lead to, until nothing new is found. Without
    // recursion, so that long chains of references cannot exhaust the stack.
    void VisitCollected();

private:
    std::set<SInt32>* m_Collected;
    std::vector<SInt32> m_Unvisited;
};

// Adds the object and everything it depends on.
void CollectPPtrs(Object& object, std::set<SInt32>& collected);

// (old instance ID, new instance ID), sorted by the old ID.
using InstanceIDRemapTable = std::vector<std::pair<SInt32, SInt32>>;

// The entry for the old ID; the table's end when it has none.
InstanceIDRemapTable::const_iterator FindRemapEntry(const InstanceIDRemapTable& table, SInt32 oldID);

enum RemapOptions
{
    // References to objects that no file stores are cleared, unless mapped.
    kClearUnstoredReferences = 1 << 0,
    // References in fields marked kClearReferenceMask are cleared.
    kClearMarkedReferences = 1 << 2,
};

// Replaces references through the table. Fields marked kStrongPPtrMask keep
// theirs; those marked kClearUnmappedReferenceMask lose unmapped ones.
class RemapFunctorVectorMap : public GenerateIDFunctor
{
public:
    RemapFunctorVectorMap(const InstanceIDRemapTable& table, int options)
        : m_Table(&table), m_Options(options)
    {
    }

    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override;

private:
    const InstanceIDRemapTable* m_Table;
    int m_Options;
};

void RemapInstanceIDsInObject(Object& object, const InstanceIDRemapTable& table, int options);
