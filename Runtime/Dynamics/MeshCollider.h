#pragma once
// A collision shape made from a mesh: its triangles, or the convex hull of
// its vertices. An unscaled collider shares its mesh's cooked kit mesh; a
// scaled one, or one whose mesh changed after cooking, cooks its own with
// the scale baked in.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Mesh;

class MeshCollider : public Collider
{
    MIVRA_DECLARE_OBJECT_CLASS(MeshCollider, Collider, 64)
    MIVRA_DECLARE_SERIALIZE()

    MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    // Also installs the physics layer's cooking for meshes.
    static void InitializeClass();
    static void CleanupClass();

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void CreateShape() override;
    void ScaleChanged() override;
    void ReleaseShape() override;
    void RecreateShape() override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    void SetSmoothSphereCollisions(bool smooth);
    void TransformChanged(int mask) { TransformChangedWithCenter(mask); }

private:
    void CreateShapeFromCookedData(std::shared_ptr<KitCollisionMesh> mesh);

    bool m_SmoothSphereCollisions = false;
    bool m_Convex = false;
    PPtr<Mesh> m_Mesh;
    // The mesh the shape was last built from; 0 when that found no mesh.
    int m_BuiltMesh = 0;
    // Linked into the mesh's users while a shape from it exists, so that
    // the mesh's destruction reaches the collider.
    ListNode<Object> m_MeshUser{this};
};
