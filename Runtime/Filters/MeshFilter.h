#pragma once
// The component that names the mesh a game object shows and hands it to the
// game object's mesh renderer. Scripts choose between the shared mesh asset
// and a private copy owned by this filter.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/LodMesh.h"

class MeshFilter;
// A component above this library that also takes the filter's mesh (the mesh
// particle emitter) installs the call that hands it over; null for none.
using MeshFilterMeshUser = void (*)(MeshFilter& filter);
void SetMeshFilterMeshUser(MeshFilterMeshUser user);

class MeshFilter : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(MeshFilter, Component, 33)
    MIVRA_DECLARE_SERIALIZE()

    MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Also tells the renderer when unchanged.
    void SetSharedMesh(PPtr<Mesh> mesh);
    // The filter's own copy of the mesh, made on first use.
    Mesh* GetInstantiatedMesh();
    void AssignMeshToUsers();

private:
    PPtr<Mesh> m_Mesh;
};
