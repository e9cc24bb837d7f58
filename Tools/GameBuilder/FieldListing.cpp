/*
 * Default field values come from a temporary object rather than from a table: the object is made,
 * its type tree generated and its data written to memory, and the tree then decodes those bytes
 * into JSON. Both listings use one class filter and append the same chain of base classes.
 */
#include "Tools/GameBuilder/FieldListing.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/StoredDataRewriter.h"

#include <map>

namespace
{
// Class IDs of registered classes stay below this.
constexpr int kClassIDLimit = 4096;

const ClassRecord* FindMakeableClass(int classID)
{
    const ClassRecord* record = Object::FindClassRecord(classID);
    return record != nullptr && record->factory != nullptr && !record->isAbstract ? record : nullptr;
}

// The base classes' names, nearest first.
std::string Ancestry(const ClassRecord& record)
{
    std::string text;
    // A root class yields an empty string; bases B, then A, yield " : B : A".
    for (const ClassRecord* base = record.base; base != nullptr; base = base->base)
        text += " : " + base->name;
    return text;
}
} // namespace

std::string ListClasses()
{
    std::string listing;
    for (int classID = 1; classID < kClassIDLimit; ++classID)
    {
        if (const ClassRecord* record = FindMakeableClass(classID))
            listing += std::to_string(classID) + " " + record->name + Ancestry(*record) + "\n";
    }
    return listing;
}

bool ListClassFields(const std::string& className, std::string& listing)
{
    const int classID = Object::GetClassIDByNameString(className);
    const ClassRecord* record = FindMakeableClass(classID);
    if (record == nullptr)
        return false;
    // A build's instance IDs also start at 2, so this object must not outlive the call.
    Object* object = CreateDefaultObject(classID, 2);
    TypeTree tree;
    GenerateTypeTree(*object, tree, kNoTransferInstructionFlags);
    std::vector<UInt8> data;
    // Same flags as for the tree, which has to match these bytes field by field.
    WriteToMemoryBuffer(data, kNoTransferInstructionFlags,
                        [object](StreamWriteTransfer& transfer) { object->DoStreamWriteTransfer(transfer); });
    const nlohmann::json values = ReadFieldValues(tree, data);
    DestroyObjectLocked(object);

    listing = record->name + " (class ID " + std::to_string(classID) + ")" + Ancestry(*record) + "\n";
    // Nested fields appear only inside the dumped JSON. Since `values` is const, every top-level
    // field needs an entry there: indexing a missing key is undefined.
    for (const TypeTree& field : tree.m_Children)
        listing += "  \"" + field.m_Name + "\" " + field.m_Type + " = " + values[field.m_Name].dump() + "\n";
    return true;
}
