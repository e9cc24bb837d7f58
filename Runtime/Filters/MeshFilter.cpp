/*
 * Keeps a filter's mesh reference and passes it on to the mesh renderer and to one installed
 * callback. Loading, a kDidAddComponent message and SetSharedMesh each lead to that hand-over. The
 * callback is a single pointer shared by all filters and is skipped while null.
 */
#include "Runtime/Filters/MeshFilter.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Serialize/SerializationRenames.h"

namespace
{
constexpr TransferMetaFlags kMeshMetaFlags = 0x802;
MeshFilterMeshUser g_MeshUser = nullptr;
} // namespace

void SetMeshFilterMeshUser(MeshFilterMeshUser user)
{
    g_MeshUser = user;
}

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshFilter, kConcreteClass, &MeshFilter::InitializeClass,
                                            &MeshFilter::CleanupClass)

template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kMeshMetaFlags);
}

MIVRA_IMPLEMENT_SERIALIZE(MeshFilter)

MeshFilter::MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

void MeshFilter::InitializeClass()
{
    // Stored data that names the field m_LodMesh or the type PPtr<LodMesh> is read into m_Mesh.
    RegisterFieldRename(kClassName, "m_LodMesh", "m_Mesh");
    RegisterTypeRename("PPtr<LodMesh>", "PPtr<Mesh>");
    RegisterMessageHandler<&MeshFilter::AssignMeshToUsers>(kDidAddComponent);
}

void MeshFilter::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    AssignMeshToUsers();
}

void MeshFilter::AssignMeshToUsers()
{
    if (GetGameObject() == nullptr)
        return;
    MeshRenderer* renderer = QueryComponent<MeshRenderer>();
    // The renderer is left alone when it already has this mesh. The callback gets no such test and
    // runs each time.
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
    if (g_MeshUser != nullptr)
        g_MeshUser(*this);
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    if (MeshRenderer* renderer = QueryComponent<MeshRenderer>())
        renderer->SetSharedMesh(m_Mesh);
    if (g_MeshUser != nullptr && GetGameObject() != nullptr)
        g_MeshUser(*this);
    SetDirty();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = InstantiateMeshForOwner(m_Mesh, this);
    // Equal instance IDs mean that m_Mesh already is the copy, so nothing is reassigned or marked
    // dirty.
    if (instance->GetInstanceID() != m_Mesh.GetInstanceID())
        SetSharedMesh(instance);
    return instance;
}
