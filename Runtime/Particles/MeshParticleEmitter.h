#pragma once
// The emitter whose particles appear on the mesh of its game object's mesh
// filter: at its vertices, at random or in order, or at random points of
// its triangles, with a start speed along the surface normal.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Particles/ParticleEmitter.h"

class MeshFilter;

class MeshParticleEmitter : public ParticleEmitter
{
    MIVRA_DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter, 87)
    MIVRA_DECLARE_SERIALIZE()

    MeshParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);

    // Mesh filters hand their mesh over through this.
    static void AssignMeshFromFilter(MeshFilter& filter);

    void ResetToDefaults() override;

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh);
    void SetSystematic(bool value) { m_Systematic = value; }
    void SetInterpolateTriangles(bool value) { m_InterpolateTriangles = value; }
    void SetNormalVelocity(float min, float max)
    {
        m_MinNormalVelocity = min;
        m_MaxNormalVelocity = max;
    }

protected:
    void EmitInShape(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                     unsigned firstIndex) override;

private:
    struct Batch;
    // Whether the batch could be initialised at all.
    bool EmitFromMesh(const Mesh& mesh, ParticleArray& particles, Batch& batch, unsigned firstIndex);
    void InitParticleAt(Particle& particle, const Batch& batch, const Vector3f& point,
                        const Vector3f& normal) const;
    void InitParticleAtVertex(Particle& particle, const Batch& batch, int vertex) const;
    void InitParticleOnTriangle(Particle& particle, const Batch& batch, int triangleCount) const;
    void InitParticleOnStrip(Particle& particle, const Batch& batch, int indexCount) const;
    void InitParticleInTriangle(Particle& particle, const Batch& batch, const UInt16* triangle) const;

    bool m_InterpolateTriangles = false;
    bool m_Systematic = false;
    float m_MinNormalVelocity = 0.0f;
    float m_MaxNormalVelocity = 0.0f;
    PPtr<Mesh> m_Mesh;
    int m_VertexIndex = 0;
};
