/*
 * Emits particles from the surface or vertices of a mesh. EmitInShape gathers the values common to
 * one emission in a Batch, and EmitFromMesh validates the mesh, completes the batch and picks one
 * of three ways to choose points: vertices in turn, random points on triangles, or random
 * vertices. All three end in InitParticleAt, which sets position, velocity, spin and size. A mesh
 * that fails validation makes the new records disappear again.
 */
#include "Runtime/Particles/MeshParticleEmitter.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstring>

// Worked out once per emission and shared by its particles. The pointers borrow the mesh's own
// arrays, so a batch must not outlive the call that fills it.
struct MeshParticleEmitter::Batch
{
    Vector3f baseVelocity;
    Matrix3x3f rotation;
    Matrix4x4f scale;
    Matrix3x3f normalMatrix;
    float deltaTime = 0.0f;
    const std::vector<Vector3f>* vertices = nullptr;
    // Null when the mesh has no normals.
    const std::vector<Vector3f>* normals = nullptr;
    const UInt16* indices = nullptr;
};

namespace
{
// Strips repeat an index to join separate pieces, which yields triangles without area that must
// not receive particles.
bool IsDegenerate(const UInt16* t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

bool StripHasTriangle(const UInt16* indices, int count)
{
    // Here c is the last corner of each window of three. In 0, 1, 2, 2 the first window is usable;
    // fewer than three indices give no window at all.
    for (int c = 2; c < count; ++c)
    {
        if (!IsDegenerate(indices + c - 2))
            return true;
    }
    return false;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter, kConcreteClass)

MeshParticleEmitter::MeshParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : ParticleEmitter(allocator, mode)
{
}

void MeshParticleEmitter::AssignMeshFromFilter(MeshFilter& filter)
{
    // A filter without a game object has no neighbouring emitter to inform.
    if (filter.GetGameObject() == nullptr)
        return;
    if (MeshParticleEmitter* emitter = filter.QueryComponent<MeshParticleEmitter>())
        emitter->SetMesh(filter.GetSharedMesh());
}

template <class TransferFunction> void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    // The two flags before this are followed by padding, so the floats start on an aligned
    // position. The call belongs to the stored layout and must keep its place.
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}

MIVRA_IMPLEMENT_SERIALIZE(MeshParticleEmitter)

void MeshParticleEmitter::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

// The vertex counter is not reset here; EmitFromMesh checks it against the new mesh before using
// it.
void MeshParticleEmitter::SetMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    SetDirty();
}

void MeshParticleEmitter::EmitInShape(ParticleArray& particles, const Vector3f& baseVelocity,
                                      const Matrix3x3f& rotation, unsigned firstIndex)
{
    Batch batch;
    batch.baseVelocity = baseVelocity;
    batch.rotation = rotation;
    const Mesh* mesh = m_Mesh;
    // Records of a batch the mesh cannot initialise are taken back, never
    // left as garbage particles.
    if (mesh == nullptr || !EmitFromMesh(*mesh, particles, batch, firstIndex))
        particles.resize(firstIndex);
}

// Every false is returned before the first particle is initialised, so the caller can drop the
// records and the bounds have not been widened by them.
bool MeshParticleEmitter::EmitFromMesh(const Mesh& mesh, ParticleArray& particles, Batch& batch,
                                       unsigned firstIndex)
{
    // Only the first submesh supplies indices, and it must have some even in the vertex modes.
    // Those modes still draw from all the vertices of the mesh.
    if (mesh.m_SubMeshes.empty() || mesh.m_SubMeshes[0].indexCount == 0)
        return false;
    if (!mesh.m_Use16BitIndices)
    {
        ErrorString(
            "Mesh particle emitter requires 16 bit index buffers. Please use a mesh with fewer vertices.");
        return false;
    }
    const SubMesh& subMesh = mesh.m_SubMeshes[0];
    const int vertexCount = static_cast<int>(mesh.m_Vertices.size());
    const int indexCount = static_cast<int>(subMesh.indexCount);
    // Indices beyond the buffer or the vertices would be read past the end.
    if (std::size_t(subMesh.firstByte) + std::size_t(indexCount) * 2 > mesh.m_IndexBuffer.size() ||
        (reinterpret_cast<std::uintptr_t>(mesh.m_IndexBuffer.data() + subMesh.firstByte) & 1) != 0)
        return false;
    batch.indices = reinterpret_cast<const UInt16*>(mesh.m_IndexBuffer.data() + subMesh.firstByte);
    // Checked once for the whole batch, so that the per-particle code can index without tests.
    // With 4 vertices the highest index allowed is 3.
    if (GetMaxIndex(batch.indices, indexCount) >= vertexCount)
        return false;
    batch.vertices = &mesh.m_Vertices;
    // Normals are used only when there is one for each vertex. Otherwise the particles get no
    // velocity along the normal.
    batch.normals = mesh.m_Normals.size() == mesh.m_Vertices.size() && !mesh.m_Normals.empty()
                        ? &mesh.m_Normals
                        : nullptr;
    // Stays the identity when there is no transform to ask.
    batch.scale.SetIdentity();
    if (const Transform* transform = QueryComponent<Transform>())
        transform->GetResidualScaleMatrix(batch.scale);
    batch.normalMatrix = batch.rotation;
    batch.normalMatrix *= batch.scale;
    // The inverse transpose keeps normals perpendicular under uneven scale. Stretching x by 2
    // turns the normal (1, 1, 0) into (0.5, 1, 0), which is still at right angles to the stretched
    // surface but no longer of its old length direction, so InitParticleAt normalises it.
    batch.normalMatrix.InvertTranspose();
    batch.deltaTime = GetParticleDeltaTime();

    // Takes precedence over m_InterpolateTriangles when both are set.
    if (m_Systematic)
    {
        if (vertexCount == 0)
            return false;
        // The counter survives from one emission to the next so that the walk over the vertices
        // continues, and the mesh may have become smaller meanwhile.
        if (m_VertexIndex >= vertexCount)
            m_VertexIndex = 0;
        for (std::size_t i = firstIndex; i < particles.size(); ++i)
        {
            InitParticleAtVertex(particles[i], batch, m_VertexIndex);
            m_VertexIndex = m_VertexIndex + 1 == vertexCount ? 0 : m_VertexIndex + 1;
            GrowBox(m_PrivateInfo.aabb, particles[i].position);
        }
        return true;
    }
    if (m_InterpolateTriangles)
    {
        const bool strip = subMesh.isTriStrip != 0;
        // The stored count is capped by the indices really present: 7 indices hold at most 7 / 3 =
        // 2 triangles. Strips do not use this number.
        const int triangleCount = std::min<int>(static_cast<int>(subMesh.triangleCount), indexCount / 3);
        if (strip ? !StripHasTriangle(batch.indices, indexCount) : triangleCount < 1)
            return false;
        for (std::size_t i = firstIndex; i < particles.size(); ++i)
        {
            if (strip)
                InitParticleOnStrip(particles[i], batch, indexCount);
            else
                InitParticleOnTriangle(particles[i], batch, triangleCount);
            GrowBox(m_PrivateInfo.aabb, particles[i].position);
        }
        return true;
    }
    if (vertexCount == 0)
        return false;
    for (std::size_t i = firstIndex; i < particles.size(); ++i)
    {
        const int vertex = RangedRandom(GetMeshEmitterRandom(), 0, vertexCount);
        InitParticleAtVertex(particles[i], batch, vertex);
        GrowBox(m_PrivateInfo.aabb, particles[i].position);
    }
    return true;
}

// Everything after the start energy and the choice of the point.
void MeshParticleEmitter::InitParticleAt(Particle& particle, const Batch& batch, const Vector3f& point,
                                         const Vector3f& normal) const
{
    Rand& random = GetMeshEmitterRandom();
    Vector3f startNormal = Vector3f::zero;
    if (batch.normals != nullptr)
    {
        const Vector3f turned = batch.normalMatrix.MultiplyVector3(normal);
        const float length = Magnitude(turned);
        // A zero normal stays zero instead of being divided by its length.
        if (length > 0.0f)
            startNormal = turned / length;
    }
    InitSpawnPosition(random, particle, batch.baseVelocity, batch.deltaTime);
    // The spawn position set just above is the base for this sum. The scale is applied to the mesh
    // point before the rotation.
    particle.position += batch.rotation.MultiplyVector3(batch.scale.MultiplyPoint3(point));
    const float u = random.GetFloat();
    // Blends between the two limits: with 1 and 3, u = 0.25 gives 0.25 + 2.25 = 2.5.
    const float speed = m_MinNormalVelocity * u + m_MaxNormalVelocity * (1.0f - u);
    particle.velocity = batch.baseVelocity + startNormal * speed;
    AddRandomVelocity(random, particle, batch.rotation);
    InitRotationAndSpin(random, particle);
    InitSize(random, particle);
}

void MeshParticleEmitter::InitParticleAtVertex(Particle& particle, const Batch& batch, int vertex) const
{
    InitParticleEnergy(GetMeshEmitterRandom(), particle, batch.deltaTime);
    const Vector3f normal = batch.normals != nullptr ? (*batch.normals)[vertex] : Vector3f::zero;
    InitParticleAt(particle, batch, (*batch.vertices)[vertex], normal);
}

// Triangles are picked by number, not by area, so small ones receive as many particles as large
// ones.
void MeshParticleEmitter::InitParticleOnTriangle(Particle& particle, const Batch& batch,
                                                 int triangleCount) const
{
    Rand& random = GetMeshEmitterRandom();
    InitParticleEnergy(random, particle, batch.deltaTime);
    InitParticleInTriangle(particle, batch, batch.indices + 3 * RangedRandom(random, 0, triangleCount));
}

void MeshParticleEmitter::InitParticleOnStrip(Particle& particle, const Batch& batch, int indexCount) const
{
    Rand& random = GetMeshEmitterRandom();
    InitParticleEnergy(random, particle, batch.deltaTime);
    // The batch has a usable triangle, so the search ends.
    int c = RangedRandom(random, 2, indexCount);
    // Redraws from a random place and scans forward to the next usable window. In 0, 1, 2, 2, 2,
    // 3, 4 a draw of 4 moves on to 6. When the scan runs off the end, c is left alone and another
    // draw follows.
    while (IsDegenerate(batch.indices + c - 2))
    {
        int next = RangedRandom(random, 2, indexCount);
        while (next < indexCount && IsDegenerate(batch.indices + next - 2))
            ++next;
        if (next < indexCount)
            c = next;
    }
    InitParticleInTriangle(particle, batch, batch.indices + c - 2);
}

void MeshParticleEmitter::InitParticleInTriangle(Particle& particle, const Batch& batch,
                                                 const UInt16* triangle) const
{
    Rand& random = GetMeshEmitterRandom();
    float a = random.GetFloat();
    float b = random.GetFloat();
    // Pairs in the far half of the unit square are mirrored back, which keeps the spread even. For
    // a = 0.8 and b = 0.6 the third weight would be -0.4, outside the triangle; mirrored, the
    // weights are 0.2, 0.4 and 0.4.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    const auto blend = [&](const std::vector<Vector3f>& values)
    { return values[triangle[0]] * a + values[triangle[1]] * b + values[triangle[2]] * (1.0f - a - b); };
    // Uses the same weights as the position. The blend of unit normals is usually shorter than
    // one, which InitParticleAt corrects.
    const Vector3f normal = batch.normals != nullptr ? blend(*batch.normals) : Vector3f::zero;
    InitParticleAt(particle, batch, blend(*batch.vertices), normal);
}
