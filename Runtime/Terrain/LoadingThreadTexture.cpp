#include "Runtime/Terrain/LoadingThreadTexture.h"

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/Graphics/Texture2D.h"

Texture2D* MakeLoadingThreadTexture()
{
    const ClassRecord* record = Object::FindClassRecord(Texture2D::kClassID);
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    auto* texture =
        static_cast<Texture2D*>(record->factory(&GetMivraDefaultAllocator(), kCreateObjectFromLoadingThread));
    texture->ResetToDefaults();
    // Hidden from its making on, so that a level switch closing the scene
    // before its terrain wakes leaves it.
    texture->SetHideFlags(Object::kHideAndDontSave);
    return texture;
}

void RegisterLoadingThreadTexture(Texture2D& texture)
{
    if (texture.GetInstanceID() == 0)
        Object::AssignNewInstanceIDLocked(&texture);
}
