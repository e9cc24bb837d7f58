/*
 * Builds a kit collision shape from a mesh and rebuilds it when the mesh, the convex or smooth
 * setting or the scale changes. CreateShape is the full path: it drops the old shape, picks a
 * shared or privately cooked kit mesh, links the collider to the mesh's users and hands the result
 * to CreateShapeFromCookedData. RecreateShape is the short path, which keeps the cooked data of
 * the present shape. Class initialization also installs the object through which meshes are
 * cooked, and class cleanup takes it out again.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshCollisionData.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Math/ScaleKind.h"

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshCollider, kConcreteClass, &MeshCollider::InitializeClass,
                                            &MeshCollider::CleanupClass)

namespace
{
class KitMeshCooking : public CollisionMeshCooking
{
public:
    bool Cook(bool convex, const CollisionMeshDesc& desc, MemoryStream& stream) override
    {
        KitMeshDesc kit;
        kit.points = desc.points;
        kit.pointCount = desc.pointCount;
        kit.triangles = desc.triangles;
        kit.triangleCount = desc.triangleCount;
        kit.flipNormals = desc.flipNormals;
        return convex ? KitCookConvexMesh(kit, stream) : KitCookTriangleMesh(kit, stream);
    }

    // The stream must come from Cook with the same convex value, since each kind of kit mesh has
    // its own cooker and its own reader.
    std::shared_ptr<KitCollisionMesh> Create(bool convex, MemoryStream& stream) override
    {
        return convex ? KitCreateConvexMesh(stream) : KitCreateTriangleMesh(stream);
    }
};

KitMeshCooking g_Cooking;
} // namespace

MeshCollider::MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode) {}

void MeshCollider::InitializeClass()
{
    RegisterMessageHandler<&MeshCollider::TransformChanged>(kTransformChanged);
    // Ties the mesh's deletion message to ReleaseShape, so that the shape and the link to the mesh
    // go together.
    RegisterMessageHandler<&MeshCollider::ReleaseShape>(kDidModifyMeshDelete);
    SetCollisionMeshCooking(&g_Cooking);
}

void MeshCollider::CleanupClass()
{
    SetCollisionMeshCooking(nullptr);
}

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
    transfer.Transfer(m_Convex, "m_Convex");
    // Pads after the two bools so that the mesh reference starts aligned; moving or adding a field
    // here changes the saved layout.
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

MIVRA_IMPLEMENT_SERIALIZE(MeshCollider)

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    if (mesh.GetInstanceID() == m_BuiltMesh)
        return;
    SetDirty();
    m_Mesh = mesh;
    // On an inactive object only the reference is stored, and no shape is made here.
    if (GameObject* gameObject = GetGameObject(); gameObject != nullptr && gameObject->IsActive())
        CreateShape();
}

void MeshCollider::SetConvex(bool convex)
{
    if (convex == m_Convex)
        return;
    // Set before CreateShape, which reads it to choose both the cooked mesh and the geometry kind.
    m_Convex = convex;
    if (m_Shape != nullptr)
        CreateShape();
    SetDirty();
}

void MeshCollider::SetSmoothSphereCollisions(bool smooth)
{
    if (smooth == m_SmoothSphereCollisions)
        return;
    m_SmoothSphereCollisions = smooth;
    if (m_Shape != nullptr)
        CreateShape();
    SetDirty();
}

void MeshCollider::OnAfterLoad(int mode)
{
    // Loading has already overwritten m_Mesh, so SetSharedMesh compares with m_BuiltMesh instead:
    // a shape built from mesh 12 is rebuilt when the loaded id is 15 and left alone when it is
    // still 12.
    if (m_Shape != nullptr)
        SetSharedMesh(m_Mesh);
    Super::OnAfterLoad(mode);
}

void MeshCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    GameObject* gameObject = GetGameObject();
    // Only a collider without a mesh takes the one of its object's mesh filter; a mesh already
    // chosen stays.
    if (gameObject != nullptr && m_Mesh.GetInstanceID() == 0)
        if (const MeshFilter* filter = gameObject->QueryComponent<MeshFilter>())
            if (PPtr<Mesh> mesh = filter->GetSharedMesh(); mesh.GetInstanceID() != 0)
            {
                m_Mesh = mesh;
                if (gameObject->IsActive())
                    CreateShape();
            }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

void MeshCollider::CreateShape()
{
    if (m_Shape != nullptr)
        ReleaseShape();
    Mesh* mesh = m_Mesh;
    // Noted before the checks below, so it names the last mesh tried even when no shape comes of
    // it.
    m_BuiltMesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
    if (mesh == nullptr || mesh->m_CollisionTriangles.size() < 3 || mesh->m_CollisionVertexCount == 0)
        return;
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr)
        return;
    Matrix4x4f scale;
    const int kind = transform->GetResidualScaleMatrix(scale);
    std::shared_ptr<KitCollisionMesh> cooked;
    // The shared kit meshes carry no scale, so any residual scale, uniform or not, needs a private
    // cook, as does a stale cooked mesh.
    if ((kind & (kUniformScale | kNonUniformScale)) != 0 || mesh->IsCookedMeshStale())
        cooked = mesh->CreateCookedCollisionMesh(m_Convex, scale, kind);
    else
        cooked = m_Convex ? mesh->GetSharedConvexMesh() : mesh->GetSharedTriangleMesh();
    // A failed cook leaves the collider without a shape, reporting nothing.
    if (cooked == nullptr)
        return;
    // The release above is skipped when there was no shape, so the node is unlinked here in any
    // case before it joins this mesh's list.
    m_MeshUser.Unlink();
    mesh->AddObjectUser(m_MeshUser);
    CreateShapeFromCookedData(std::move(cooked));
}

void MeshCollider::CreateShapeFromCookedData(std::shared_ptr<KitCollisionMesh> mesh)
{
    if (mesh == nullptr)
        return;
    KitShapeDesc desc;
    desc.geometry.kind = m_Convex ? KitGeometry::kConvexMesh : KitGeometry::kTriangleMesh;
    desc.geometry.mesh = std::move(mesh);
    desc.geometry.smoothSphereCollisions = m_SmoothSphereCollisions;
    FinalizeCreate(desc);
}

// The scale is baked into the cooked vertices, so RecreateShape would not do: it would bring back
// the mesh of the old scale.
void MeshCollider::ScaleChanged()
{
    CreateShape();
}

void MeshCollider::ReleaseShape()
{
    m_MeshUser.Unlink();
    // The shape holds its kit mesh: a private one goes with it, a shared
    // one stays with its mesh.
    Collider::ReleaseShape();
}

void MeshCollider::RecreateShape()
{
    if (m_Shape == nullptr)
        return;
    // Holding the kit mesh here keeps a private one alive after its shape is gone.
    std::shared_ptr<KitCollisionMesh> mesh = m_Shape->GetGeometry().mesh;
    // The base version is called on purpose: this class's own ReleaseShape would also unlink
    // m_MeshUser, and nothing below links it again.
    Collider::ReleaseShape();
    CreateShapeFromCookedData(std::move(mesh));
}
