#pragma once
// The list of objects a level's shared assets file asks to be read before
// the level: the build stores it as that file's object of local ID 1.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <vector>

class PreloadData : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(PreloadData, NamedObject, 150)
    MIVRA_DECLARE_SERIALIZE()

    PreloadData(BaseAllocator* allocator, ObjectCreationMode mode);

    // Instance IDs, in stored order.
    std::vector<SInt32> GetAssets() const;

private:
    std::vector<PPtr<Object>> m_Assets;
};

// Engine start-up and the game builder, before RegisterAllClasses.
void AttachPreloadClasses();
