/*
 * Keeps two tables, one of type names and one of field names, and answers from them which old
 * stored names are accepted. Field renames are nested: class name, then current field name, then
 * the set of its old names. A counter grows with each field registration, so that a caller holding
 * results worked out earlier can tell when they are out of date.
 */
#include "Runtime/Serialize/SerializationRenames.h"

#include <atomic>
#include <map>

namespace
{
// Keys are copied: registering code may pass names that do not outlive it.
using TypeRenameTable = std::multimap<std::string, std::string, std::less<>>;
using FieldRenameTable = std::map<std::string, FieldRenames, std::less<>>;

// Built on first use, so that registration from static set-up is safe.
TypeRenameTable& GetTypeRenames()
{
    static TypeRenameTable table;
    return table;
}

FieldRenameTable& GetFieldRenames()
{
    static FieldRenameTable table;
    return table;
}

std::atomic<unsigned> g_FieldRenameCount{0};
} // namespace

void RegisterTypeRename(const char* oldTypeName, const char* newTypeName)
{
    GetTypeRenames().emplace(oldTypeName, newTypeName);
}

void RegisterFieldRename(const char* className, const char* oldFieldName, const char* currentFieldName)
{
    GetFieldRenames()[className][currentFieldName].insert(oldFieldName);
    // Raised after the insert, so that a thread seeing the new count also sees the entry.
    // Registering the same rename twice counts twice.
    g_FieldRenameCount.fetch_add(1, std::memory_order_release);
}

unsigned GetFieldRenameCount()
{
    return g_FieldRenameCount.load(std::memory_order_acquire);
}

bool IsTypeRenamedTo(const char* storedTypeName, const char* wantedTypeName)
{
    // With A to B and B to C registered, A is accepted as B but not as C.
    const auto [begin, end] = GetTypeRenames().equal_range(storedTypeName);
    for (auto rename = begin; rename != end; ++rename)
    {
        if (rename->second == wantedTypeName)
            return true;
    }
    return false;
}

const FieldRenames* FindFieldRenames(const char* className)
{
    const FieldRenameTable& table = GetFieldRenames();
    const auto fields = table.find(className);
    // The pointer outlives later registrations, since map nodes do not move.
    return fields != table.end() ? &fields->second : nullptr;
}

const OldFieldNames* FindOldFieldNames(const char* className, const char* currentFieldName)
{
    const FieldRenames* fields = FindFieldRenames(className);
    if (fields == nullptr)
        return nullptr;
    const auto names = fields->find(currentFieldName);
    return names != fields->end() ? &names->second : nullptr;
}
