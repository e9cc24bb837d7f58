#pragma once
// The base of every asset class: adds the serialized name.

#include "Runtime/BaseClasses/AllocatorAdapter.h"
#include "Runtime/BaseClasses/EditorExtension.h"

#include <string>

class NamedObject : public EditorExtension
{
    MIVRA_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension, 130)
    MIVRA_DECLARE_SERIALIZE()

    NamedObject(BaseAllocator* allocator, ObjectCreationMode mode);

    const char* GetName() const override { return m_Name.c_str(); }
    // Marks the object dirty only when the name changes; null is the empty name.
    void SetName(const char* name) override;

protected:
    // The characters come from the object's own allocator.
    std::basic_string<char, std::char_traits<char>, AllocatorAdapter<char>> m_Name;
};
