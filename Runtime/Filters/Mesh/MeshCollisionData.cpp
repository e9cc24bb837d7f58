// The mesh as collision geometry: its collision triangles cooked through the
// physics layer, the shared unscaled kit meshes, and pre-cooking on the
// loading thread.
#include "Runtime/Filters/Mesh/MeshCollisionData.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryStream.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// Not owned: the installer has to keep the object alive for as long as it is set here.
CollisionMeshCooking* g_Cooking = nullptr;
} // namespace

void SetCollisionMeshCooking(CollisionMeshCooking* cooking)
{
    g_Cooking = cooking;
}

CollisionMeshCooking* GetCollisionMeshCooking()
{
    return g_Cooking;
}

// Checks the stored collision data, gathers points and triangles in the form the kit takes, and
// passes them on. False means nothing usable is in the stream: too few indices, no vertices, no
// cooking installed, indices out of range, or a cook that failed.
bool Mesh::CookCollisionMesh(bool convex, const Matrix4x4f& matrix, int scaleKind, MemoryStream& stream) const
{
    if (m_CollisionTriangles.size() < 3 || m_CollisionVertexCount <= 0 || g_Cooking == nullptr)
        return false;
    // Stored data is not trusted: the cook must not read past the vertices.
    const std::size_t vertexCount = static_cast<std::size_t>(m_CollisionVertexCount);
    // With 8 collision vertices, the mesh must hold at least 8 and every index must be 0 to 7.
    // This runs before any point is transformed, as the transform reads vertexCount vertices too.
    if (vertexCount > m_Vertices.size() ||
        std::any_of(m_CollisionTriangles.begin(), m_CollisionTriangles.end(),
                    [vertexCount](UInt32 index) { return index >= vertexCount; }))
    {
        ErrorStringWithInstanceID(FormatString("Mesh '%s': the collision triangles reach past the vertices; "
                                               "no collision mesh is cooked",
                                               GetName()),
                                  GetInstanceID());
        return false;
    }
    // Declared at this level because the description only points at the data; the vector has to
    // live until Cook returns. The same holds for the doubled triangle below.
    std::vector<Vector3f> scaled;
    const Vector3f* points = m_Vertices.data();
    // The matrix is used only when the scale kind has a scale in it; at unit scale the mesh's own
    // vertices are handed over without a copy.
    if (scaleKind & (kUniformScale | kNonUniformScale))
    {
        scaled.resize(vertexCount);
        matrix.TransformDirections(m_Vertices.data(), scaled.data(), vertexCount);
        points = scaled.data();
    }
    // The kit needs two triangles at least: a single one is given twice.
    std::vector<UInt32> doubled;
    const UInt32* triangles = m_CollisionTriangles.data();
    // Whole triangles only: 7 indices give 2, and the leftover index is ignored.
    std::size_t triangleCount = m_CollisionTriangles.size() / 3;
    if (triangleCount == 1)
    {
        doubled.assign(m_CollisionTriangles.begin(), m_CollisionTriangles.begin() + 3);
        doubled.insert(doubled.end(), m_CollisionTriangles.begin(), m_CollisionTriangles.begin() + 3);
        triangles = doubled.data();
        triangleCount = 2;
    }
    CollisionMeshDesc desc;
    desc.points = points;
    desc.pointCount = static_cast<std::uint32_t>(vertexCount);
    desc.triangles = triangles;
    desc.triangleCount = static_cast<std::uint32_t>(triangleCount);
    // An odd number of mirrored axes turns the winding, so the kit is told to flip the normals
    // back.
    desc.flipNormals = (scaleKind & kOddNegativeScale) != 0;
    return g_Cooking->Cook(convex, desc, stream);
}

// Cooks and creates in one go, for a mesh that is not shared. The result is null when either step
// fails; g_Cooking needs no check of its own here, since the cook already fails without it.
std::shared_ptr<KitCollisionMesh> Mesh::CreateCookedCollisionMesh(bool convex, const Matrix4x4f& matrix,
                                                                  int scaleKind) const
{
    MemoryStream stream(nullptr, 0);
    if (!CookCollisionMesh(convex, matrix, scaleKind, stream))
        return nullptr;
    return g_Cooking->Create(convex, stream);
}

// Cooks on first use and keeps the result in the slot for that shape. A failed attempt leaves the
// slot null, so the next call tries again.
std::shared_ptr<KitCollisionMesh> Mesh::GetSharedCollisionMesh(bool convex)
{
    std::shared_ptr<KitCollisionMesh>& slot = convex ? m_SharedConvexMesh : m_SharedTriangleMesh;
    if (slot == nullptr)
        slot = CreateCookedCollisionMesh(convex, Matrix4x4f::identity, kUnitScale);
    return slot;
}

std::shared_ptr<KitCollisionMesh> Mesh::GetSharedConvexMesh()
{
    return GetSharedCollisionMesh(true);
}

std::shared_ptr<KitCollisionMesh> Mesh::GetSharedTriangleMesh()
{
    return GetSharedCollisionMesh(false);
}

// Only raises the flag; the cooked meshes and streams stay in place. A mesh with nothing cooked
// has nothing to go stale and is left unmarked.
void Mesh::MarkCookedMeshStale()
{
    if (m_SharedConvexMesh != nullptr || m_SharedTriangleMesh != nullptr ||
        m_PrecookedConvexMesh != nullptr || m_PrecookedTriangleMesh != nullptr)
        m_CookedMeshStale = true;
}

void Mesh::OnAfterLoadThreaded()
{
    // No other thread sees the mesh yet; only the two slots are written. A
    // failed cook keeps its stream, which then yields no kit mesh.
    auto precook = [this](bool convex)
    {
        auto stream = std::make_unique<MemoryStream>(nullptr, 0);
        CookCollisionMesh(convex, Matrix4x4f::identity, kUnitScale, *stream);
        return stream;
    };
    // Only the stream is produced here, because creating the kit mesh belongs to the main thread;
    // CompletePrecookedMeshes does that later.
    if (m_MeshUsageFlags & kPrecookTriangleMesh)
        m_PrecookedTriangleMesh = precook(false);
    if (m_MeshUsageFlags & kPrecookConvexMesh)
        m_PrecookedConvexMesh = precook(true);
}

// Second half of OnAfterLoadThreaded: turns waiting streams into the shared meshes. The stale
// check comes first, while the streams still count as cooked data.
void Mesh::CompletePrecookedMeshes(int mode)
{
    // Data that did not come from a file may differ from what was cooked.
    if ((mode & kAfterLoadFromFile) == 0)
        MarkCookedMeshStale();
    auto complete =
        [](bool convex, std::unique_ptr<MemoryStream>& stream, std::shared_ptr<KitCollisionMesh>& slot)
    {
        // No stream means no pre-cooking was asked for, and the slot keeps what it had.
        if (stream == nullptr)
            return;
        if (g_Cooking != nullptr)
            slot = g_Cooking->Create(convex, *stream);
        // Released even when no kit mesh came out of it, so a stream is used once. A slot left
        // null is cooked on demand by GetSharedCollisionMesh.
        stream.reset();
    };
    complete(false, m_PrecookedTriangleMesh, m_SharedTriangleMesh);
    complete(true, m_PrecookedConvexMesh, m_SharedConvexMesh);
}
