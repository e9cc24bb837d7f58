#pragma once
// The common base of game objects, components and named assets.

#include "Runtime/BaseClasses/BaseObject.h"

class EditorExtension : public Object
{
    MIVRA_DECLARE_OBJECT_CLASS(EditorExtension, Object, 18)

    EditorExtension(BaseAllocator* allocator, ObjectCreationMode mode);

    // Nothing in the player lives in a prefab.
    virtual bool ResidesInPrefab() const { return false; }
};
