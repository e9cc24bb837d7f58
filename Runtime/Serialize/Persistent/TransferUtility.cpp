/*
 * Each function here picks a transfer and runs it over an object's own transfer routines, so the
 * same field descriptions serve for copying, layout trees and reference work. A copy is a write
 * into a temporary buffer followed by a read into the target. For references, the object's routine
 * hands each ID with its field's flags to a functor and gets back the ID to use: the collector
 * returns it unchanged and queues the object behind it, the remapper returns a replacement. The
 * remap table must be sorted by old ID, because lookups are binary searches.
 */
#include "Runtime/Serialize/Persistent/TransferUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

void WriteObjectToBuffer(Object& object, std::vector<UInt8>& buffer, TransferInstructionFlags flags)
{
    WriteToMemoryBuffer(buffer, flags,
                        [&object](StreamWriteTransfer& transfer) { object.DoStreamWriteTransfer(transfer); });
}

void ReadObjectFromBuffer(Object& object, const std::vector<UInt8>& buffer, TransferInstructionFlags flags)
{
    ReadFromMemoryBuffer<StreamReadTransfer>(
        buffer, flags, [&object](StreamReadTransfer& transfer) { object.DoStreamReadTransfer(transfer); });
}

void CopyObjectViaSerialization(Object& source, Object& target)
{
    // Another class's data read through this one's routine is garbage.
    if (source.GetClassID() != target.GetClassID())
    {
        ErrorStringWithInstanceID("Cannot copy a " + source.GetClassName() + " into a " +
                                      target.GetClassName(),
                                  target.GetInstanceID());
        return;
    }
    // References travel as instance IDs: the copy refers to the same objects.
    std::vector<UInt8> buffer;
    // Both passes take the same flags, so the reader expects the layout the writer produced.
    WriteObjectToBuffer(source, buffer, kNoTransferInstructionFlags);
    ReadObjectFromBuffer(target, buffer, kNoTransferInstructionFlags);
    target.ClearFlagsAndReferences();
    target.OnAfterLoad(kAfterLoadCloned);
    target.SetDirty();
}

void GenerateTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags)
{
    tree = TypeTree();
    const ClassRecord* record = Object::FindClassRecord(object.GetClassID());
    // A class without a record passes a size of 0.
    TypeTreeTransfer transfer(tree, flags, &object, record != nullptr ? record->size : 0);
    object.DoTypeTreeTransfer(transfer);
}

const TypeTree* FindTypeTreeNodeByPath(const TypeTree& node, std::string_view path)
{
    const TypeTree* current = &node;
    while (true)
    {
        // For "a.b" the first round looks up "a" and cuts the path to "b"; the second finds no
        // dot, so "b" is the last name and its node is returned. The result points into the given
        // tree and lasts only as long as that tree is unchanged.
        const size_t dot = path.find('.');
        const std::string_view name = path.substr(0, dot);
        auto child = std::find_if(current->m_Children.begin(), current->m_Children.end(),
                                  [name](const TypeTree& candidate) { return candidate.m_Name == name; });
        if (child == current->m_Children.end())
            return nullptr;
        if (dot == std::string_view::npos)
            return &*child;
        current = &*child;
        path.remove_prefix(dot + 1);
    }
}

bool IDCollectorFunctor::Collect(SInt32 instanceID)
{
    if (instanceID == 0 || Object::GetOrLoadObjectByInstanceID(instanceID) == nullptr)
        return false;
    // The insert doubles as the visited check, so cycles of references end here.
    if (!m_Collected->insert(instanceID).second)
        return false;
    m_Unvisited.push_back(instanceID);
    return true;
}

SInt32 IDCollectorFunctor::GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kFollowReferenceMask) != 0)
        Collect(instanceID);
    return instanceID;
}

void IDCollectorFunctor::VisitCollected()
{
    IDRemapTransfer transfer(false);
    transfer.SetGenerateIDFunctor(this);
    while (!m_Unvisited.empty())
    {
        // The ID is taken off before the visit, because the visit calls back into Collect, which
        // pushes onto this same list.
        const SInt32 instanceID = m_Unvisited.back();
        m_Unvisited.pop_back();
        if (Object* object = Object::GetOrLoadObjectByInstanceID(instanceID))
            object->DoIDRemapTransfer(transfer);
    }
}

void CollectPPtrs(Object& object, std::set<SInt32>& collected)
{
    IDCollectorFunctor collector(collected);
    // An object already in the set is not visited again, so its references are not followed if the
    // caller put it there beforehand.
    if (collector.Collect(object.GetInstanceID()))
        collector.VisitCollected();
}

InstanceIDRemapTable::const_iterator FindRemapEntry(const InstanceIDRemapTable& table, SInt32 oldID)
{
    auto found =
        std::lower_bound(table.begin(), table.end(), oldID,
                         [](const std::pair<SInt32, SInt32>& entry, SInt32 id) { return entry.first < id; });
    // With entries for 5 and 9, a search for 7 stops at 9, and the comparison turns that into "not
    // found".
    return found != table.end() && found->first == oldID ? found : table.end();
}

SInt32 RemapFunctorVectorMap::GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags)
{
    // The order of these tests decides: clearing a marked field wins over keeping a strong one,
    // and a strong one is kept even if the table maps it.
    if ((metaFlags & kClearReferenceMask) != 0 && (m_Options & kClearMarkedReferences) != 0)
        return 0;
    if ((metaFlags & kStrongPPtrMask) != 0)
        return instanceID;
    auto found = FindRemapEntry(*m_Table, instanceID);
    if (found != m_Table->end())
        return found->second;
    if ((metaFlags & kClearUnmappedReferenceMask) != 0)
        return 0;
    // Only unmapped references get this far. Without a persistent manager no path can be found, so
    // the reference is cleared too.
    if ((m_Options & kClearUnstoredReferences) != 0)
    {
        PersistentManager* manager = GetPersistentManager();
        if (manager == nullptr || manager->InstanceIDToPathName(instanceID).empty())
            return 0;
    }
    return instanceID;
}

void RemapInstanceIDsInObject(Object& object, const InstanceIDRemapTable& table, int options)
{
    RemapFunctorVectorMap remap(table, options);
    IDRemapTransfer transfer(true);
    transfer.SetGenerateIDFunctor(&remap);
    object.DoIDRemapTransfer(transfer);
}
