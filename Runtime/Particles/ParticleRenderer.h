#pragma once
// Draws the particles of the emitter on its game object: one quad per
// particle, facing the camera, stretched along its velocity, lying flat or
// standing upright by the render mode, coloured by the particle and showing
// the frame of a texture sheet its age picks. It holds no geometry: every
// draw rebuilds the quads from the emitter's particles.

#include "Runtime/Filters/Renderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Particles/ParticleStruct.h"

#include <cstdint>
#include <vector>

class Camera;
class ParticleEmitter;

enum ParticleRenderMode
{
    kBillboard = 0,
    kStretchedForward = 1,
    kSortedBillboard = 2,
    kStretchedBackward = 3,
    kHorizontalBillboard = 4,
    kVerticalBillboard = 5,
};

struct UVAnimation
{
    int xTile = 1;
    int yTile = 1;
    float cycles = 1.0f;

    static const char* GetTypeString() { return "UVAnimation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One particle corner as drawn, in view space.
struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(ParticleVertex) == 36);

// What the quads need of the camera they face.
struct ParticleCameraView
{
    Matrix4x4f worldToCamera;
    Vector3f velocity = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
    float farPlaneWidth = 0.0f;
    float farClip = 1.0f;
    bool orthographic = false;

    static ParticleCameraView Of(const Camera& camera);
};

class ParticleRenderer : public Renderer
{
    MIVRA_DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer, 26)
    MIVRA_DECLARE_SERIALIZE()

    ParticleRenderer(BaseAllocator* allocator, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void UpdateRenderer() override;
    void GetWorldAABB(AABB& out) const override;
    void GetLocalAABB(AABB& out) const override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // Writes the quads of every particle for the camera into the vertices
    // (four per particle), in its view space; sorts the particles in mode 2.
    void BuildQuads(ParticleArray& particles, bool worldSpace, const ParticleCameraView& camera,
                    ParticleVertex* out);

    void BuildUVTiles();
    void SetUVTiles(const Rectf* rectangles, int count);
    const std::vector<Rectf>& GetUVTiles() const { return m_UVTiles; }
    static constexpr int kMaxUVTileCount = 256 * 256;
    void AddTailsToBounds(const ParticleArray& particles, MinMaxBox& box) const;

#define MIVRA_PARTICLE_RENDERER_PROPERTY(Type, Name, field)                                                  \
    Type Get##Name() const                                                                                   \
    {                                                                                                        \
        return field;                                                                                        \
    }                                                                                                        \
    void Set##Name(Type value)                                                                               \
    {                                                                                                        \
        field = value;                                                                                       \
        SetDirty();                                                                                          \
    }
    MIVRA_PARTICLE_RENDERER_PROPERTY(int, RenderMode, m_StretchParticles)
    MIVRA_PARTICLE_RENDERER_PROPERTY(float, LengthScale, m_LengthScale)
    MIVRA_PARTICLE_RENDERER_PROPERTY(float, VelocityScale, m_VelocityScale)
    MIVRA_PARTICLE_RENDERER_PROPERTY(float, CameraVelocityScale, m_CameraVelocityScale)
    MIVRA_PARTICLE_RENDERER_PROPERTY(float, MaxParticleSize, m_MaxParticleSize)
    MIVRA_PARTICLE_RENDERER_PROPERTY(int, UVAnimationXTile, m_UVAnimation.xTile)
    MIVRA_PARTICLE_RENDERER_PROPERTY(int, UVAnimationYTile, m_UVAnimation.yTile)
    MIVRA_PARTICLE_RENDERER_PROPERTY(float, UVAnimationCycles, m_UVAnimation.cycles)
#undef MIVRA_PARTICLE_RENDERER_PROPERTY

private:
    // The particle bounds grown by the tails and half the largest size, in
    // the particles' space; false without an emitter.
    bool GetParticleBox(MinMaxBox& box, bool& worldSpace) const;
    // Reports a frame count beyond the limit.
    bool FitsTheFrameLimit(std::int64_t count) const;

    float m_CameraVelocityScale = 0.0f;
    int m_StretchParticles = kBillboard;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    UVAnimation m_UVAnimation;
    std::vector<Rectf> m_UVTiles;
};

// The sheet frame a particle of a life shows, of frameCount frames (at
// least 1) played `cycles` times over the life.
class ParticleFrameSelector
{
public:
    ParticleFrameSelector(int frameCount, float cycles);
    int operator()(float energy, float startEnergy) const;

private:
    std::uint32_t m_Count;
    std::uint32_t m_Whole;
    float m_Scaled;
};
// The exchange sort of the sorted billboards: ascending depth, particles
// moved with their depths; starts from the order given.
void SortParticlesByDepth(float* depths, Particle* particles, int count);
