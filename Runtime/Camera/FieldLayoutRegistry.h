#pragma once
// Describes a block of data made of registered fields (key, size, ordering
// value, type, constructor), computes a layout for them, creates blocks in
// that layout and migrates a block from an older layout to a newer one,
// keeping the fields both share.

#include <cstddef>
#include <map>

// What the registry knows of a field's type. Fields of a type with a move
// function are moved through it, and those with a destroy function destroyed
// through it; without them the bytes are copied and simply freed.
struct FieldType
{
    int identifier;
    std::size_t alignment;
    void (*move)(void* destination, void* source) = nullptr;
    void (*destroy)(void* field) = nullptr;
};

struct FieldLayoutEntry
{
    int offset = -1;
    int size = 0;
    int order = 0;
    const FieldType* type = nullptr;
    // Null: the field starts as zero bytes.
    void (*construct)(void* field) = nullptr;
};

// Owned through a pointer; null for no block.
using FieldBlock = unsigned char*;

class FieldLayoutRegistry
{
public:
    // Sizes below 0 and alignments above that of std::max_align_t are
    // reported and not registered.
    void Register(int key, const FieldType& type, int size, int order, void (*construct)(void*));
    FieldLayoutEntry* Find(int key);
    // Null also when the key's type has another identifier.
    FieldLayoutEntry* FindMatching(int key, const FieldType& type);

    // Fields by ascending order value (ties in any order), each at the next
    // offset its type's alignment allows.
    void ComputeLayout();
    // -1 while the layout has not been computed since the last registration.
    int GetTotalSize() const { return m_TotalSize; }

    static void ConstructField(FieldBlock block, const FieldLayoutEntry& entry);
    // Replaces the block with a new one whose fields are all constructed.
    // False, with a report and the block untouched, without a computed layout.
    static bool CreateBlock(FieldBlock& block, FieldLayoutRegistry& registry);
    // Fields of the new layout whose key and type the old one has take the old
    // values; the others are constructed. The old fields are destroyed. False,
    // with a report and the block untouched, unless both layouts are computed.
    static bool MigrateBlock(FieldBlock& block, FieldLayoutRegistry& oldRegistry,
                             FieldLayoutRegistry& newRegistry);
    // Destroys the fields in the registry's layout and frees the block.
    static void FreeBlock(FieldBlock& block, FieldLayoutRegistry& registry);

private:
    bool CheckLayoutComputed() const;
    static FieldBlock AllocateBlock(const FieldLayoutRegistry& registry);
    static void DestroyFields(FieldBlock block, const FieldLayoutRegistry& registry);

    std::map<int, FieldLayoutEntry> m_Entries;
    int m_TotalSize = -1;
};
