#pragma once
// A box-shaped region of a level marked as a view volume, a target volume
// or both. The player only loads, saves and exposes it: the level's
// visibility data arrives precomputed.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Vector3.h"

class OcclusionArea : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(OcclusionArea, Component, 192)
    MIVRA_DECLARE_SERIALIZE()

    OcclusionArea(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    static void InitializeClass();
    static void CleanupClass() {}

    void ResetToDefaults() override;

    // Along the game object's local axes, scaled by its world scale.
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    // In the game object's local space.
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    int m_TargetResolution = 0;
    bool m_IsViewVolume = true;
    bool m_IsTargetVolume = true;
};
