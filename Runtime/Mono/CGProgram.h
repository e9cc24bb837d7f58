#pragma once
// The source text of GPU programs that shaders include, as a text asset. It
// is stored exactly as a text asset; its path and name are set at run time.

#include "Runtime/Mono/TextAsset.h"

class CGProgram : public TextAsset
{
    MIVRA_DECLARE_OBJECT_CLASS(CGProgram, TextAsset, 109)
    // A text asset's fields under the root type "CGProgram".
    MIVRA_DECLARE_SERIALIZE()

    CGProgram(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode) {}

    // Also takes the path's last component as the declared name.
    void SetPath(const std::string& path);
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetDeclaredName() const override { return m_LeafName; }

private:
    std::string m_Path;
    std::string m_LeafName;
};
