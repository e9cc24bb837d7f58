#pragma once
// The component of a tree drawn by its own mesh renderer: whenever a camera
// finds that renderer visible, the tree hands the wind at the renderer's
// bounds to its shader as "_Wind". The player keeps no tree data.

#include "Runtime/BaseClasses/Component.h"

class Tree : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Tree, Component, 193)
    MIVRA_DECLARE_SERIALIZE()

    Tree(BaseAllocator* allocator, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    UInt32 GetSupportedMessages() override;
    void OnWillRenderObject();

    // The script's "data": set is ignored, get is always none.
    void SetData(int) {}
    int GetData() const { return 0; }
};
