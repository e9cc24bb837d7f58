/*
 * Places registered fields at aligned offsets in one allocation and runs their constructors, moves
 * and destructors there. Register fills the map, ComputeLayout turns it into offsets, and only
 * then do CreateBlock and MigrateBlock agree to work; an m_TotalSize of -1 marks a stale layout. A
 * block carries no record of its layout, so it must be passed with the registry whose offsets it
 * was built with.
 */
#include "Runtime/Camera/FieldLayoutRegistry.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// Blocks are allocated at this alignment, whatever their layout.
constexpr std::size_t kBlockAlignment = alignof(std::max_align_t);
} // namespace

// Registering a key again overwrites its entry. The type is kept by address, so it must live as
// long as the entry is used.
void FieldLayoutRegistry::Register(int key, const FieldType& type, int size, int order,
                                   void (*construct)(void*))
{
    if (type.alignment > kBlockAlignment || size < 0)
    {
        ErrorString("Field layout: the field's size or alignment is not supported");
        return;
    }
    FieldLayoutEntry& entry = m_Entries[key];
    entry.size = size;
    entry.order = order;
    entry.type = &type;
    entry.construct = construct;
    // The entry's offset is still the old one, or -1, so new blocks are refused until
    // ComputeLayout runs again.
    m_TotalSize = -1;
}

FieldLayoutEntry* FieldLayoutRegistry::Find(int key)
{
    auto found = m_Entries.find(key);
    return found != m_Entries.end() ? &found->second : nullptr;
}

// Compares identifiers, not addresses, so two registries can describe one type with separate
// FieldType objects.
FieldLayoutEntry* FieldLayoutRegistry::FindMatching(int key, const FieldType& type)
{
    FieldLayoutEntry* entry = Find(key);
    return entry != nullptr && entry->type->identifier == type.identifier ? entry : nullptr;
}

void FieldLayoutRegistry::ComputeLayout()
{
    std::vector<FieldLayoutEntry*> sorted;
    sorted.reserve(m_Entries.size());
    for (auto& [key, entry] : m_Entries)
        sorted.push_back(&entry);
    // Only the pointers are sorted. The map stays in key order, which is the order fields are
    // constructed and destroyed in.
    std::sort(sorted.begin(), sorted.end(),
              [](const FieldLayoutEntry* a, const FieldLayoutEntry* b) { return a->order < b->order; });

    std::size_t total = 0;
    for (FieldLayoutEntry* entry : sorted)
    {
        // A misaligned field would be undefined to read as its type.
        const std::size_t alignment = std::max<std::size_t>(entry->type->alignment, 1);
        // Rounds up to a multiple of the alignment: with 5 bytes used and an alignment of 4, (5 +
        // 3) / 4 * 4 gives offset 8.
        total = (total + alignment - 1) / alignment * alignment;
        entry->offset = static_cast<int>(total);
        total += entry->size;
    }
    m_TotalSize = static_cast<int>(total);
}

bool FieldLayoutRegistry::CheckLayoutComputed() const
{
    if (m_TotalSize != -1)
        return true;
    ErrorString("The field layout has not been computed since the last registration");
    return false;
}

void FieldLayoutRegistry::ConstructField(FieldBlock block, const FieldLayoutEntry& entry)
{
    void* field = block + entry.offset;
    if (entry.construct != nullptr)
        entry.construct(field);
    else
        std::memset(field, 0, entry.size);
}

FieldBlock FieldLayoutRegistry::AllocateBlock(const FieldLayoutRegistry& registry)
{
    // An empty layout has a total of 0 and still gets a block of one byte.
    const std::size_t size = std::max(registry.m_TotalSize, 1);
    return static_cast<FieldBlock>(::operator new(size, std::align_val_t(kBlockAlignment)));
}

void FieldLayoutRegistry::DestroyFields(FieldBlock block, const FieldLayoutRegistry& registry)
{
    for (const auto& [key, entry] : registry.m_Entries)
    {
        if (entry.type->destroy != nullptr)
            entry.type->destroy(block + entry.offset);
    }
}

bool FieldLayoutRegistry::CreateBlock(FieldBlock& block, FieldLayoutRegistry& registry)
{
    if (!registry.CheckLayoutComputed())
        return false;
    // The old block is destroyed through this registry's offsets, so it must be null or in the
    // registry's present layout.
    FreeBlock(block, registry);
    block = AllocateBlock(registry);
    for (const auto& [key, entry] : registry.m_Entries)
        ConstructField(block, entry);
    return true;
}

bool FieldLayoutRegistry::MigrateBlock(FieldBlock& block, FieldLayoutRegistry& oldRegistry,
                                       FieldLayoutRegistry& newRegistry)
{
    if (!oldRegistry.CheckLayoutComputed() || !newRegistry.CheckLayoutComputed())
        return false;
    // Built beside the old block, which has to stay readable until its last field is taken over.
    FieldBlock migrated = AllocateBlock(newRegistry);
    for (const auto& [key, entry] : newRegistry.m_Entries)
    {
        FieldLayoutEntry* old = block != nullptr ? oldRegistry.FindMatching(key, *entry.type) : nullptr;
        // Equal identifiers with unequal sizes would copy past one field.
        if (old == nullptr || old->size != entry.size)
        {
            ConstructField(migrated, entry);
            continue;
        }
        void* destination = migrated + entry.offset;
        void* source = block + old->offset;
        if (entry.type->move != nullptr)
            entry.type->move(destination, source);
        else
            std::memcpy(destination, source, entry.size);
    }
    // This also destroys the fields just moved from, so a move function must leave its source fit
    // for destruction.
    FreeBlock(block, oldRegistry);
    block = migrated;
    return true;
}

void FieldLayoutRegistry::FreeBlock(FieldBlock& block, FieldLayoutRegistry& registry)
{
    if (block == nullptr)
        return;
    DestroyFields(block, registry);
    ::operator delete(block, std::align_val_t(kBlockAlignment));
    // Cleared through the reference, so freeing the same variable twice does nothing the second
    // time.
    block = nullptr;
}
