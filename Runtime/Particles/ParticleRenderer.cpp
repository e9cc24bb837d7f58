/*
 * Turns an emitter's particles into quads and draws them as one chunk of dynamic vertices.
 * UpdateRenderer shows or hides the renderer by whether particles exist, and the bounds methods
 * grow the emitter's box to cover what is drawn around the particle centres. Render has BuildQuads
 * write the corners, already in view space, and then draws them with an identity view matrix. The
 * corner helpers share one QuadContext, filled once per draw. View space looks down negative z, so
 * the farthest particles have the smallest z.
 */
#include "Runtime/Particles/ParticleRenderer.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr TransferMetaFlags kRendererMetaFlag = 0x800;
// Position, normal, colour and texture coordinate 0.
constexpr std::uint32_t kParticleVertexChannels = 1 | 2 | 4 | 8;

// Shared by every particle renderer: grows, never shrinks.
std::vector<float>& SortDepths()
{
    static std::vector<float> depths;
    return depths;
}

// Values common to all quads of a draw. toView leads from the particles' space, world or local, to
// view space; cameraVelocity is held in that same particle space so that it can be subtracted from
// particle velocities.
struct QuadContext
{
    Matrix4x4f toView;
    Vector3f cameraVelocity;
    // The drawn size at view depth z is at most sizeLimitBase + sizeLimitSlope * z.
    float sizeLimitBase = 0.0f;
    float sizeLimitSlope = 0.0f;
    // Axes of the flat quads, in the particles' space; the other modes leave them zero.
    Vector3f right = Vector3f::zero;
    Vector3f up = Vector3f::zero;

    float HalfSize(float size, float depth) const
    {
        // In perspective, a far plane 100 wide at distance 100 with a largest size of 0.25 gives a
        // slope of -0.25. At z = -10 the limit is 2.5, so a particle of size 4 gets a half size of
        // 1.25.
        const float limit = sizeLimitBase + sizeLimitSlope * depth;
        return 0.5f * (limit < size ? limit : size);
    }
};

// Expects the corners as top left, top right, bottom right, bottom left of the texture rectangle,
// with v growing upwards; each corner helper has to keep that order. The fields of ParticleVertex
// must also stay in step with kParticleVertexChannels, by which the buffer is requested.
void WriteQuad(ParticleVertex* out, const Vector3f corners[4], ColorRGBA32 color, const Rectf& uv)
{
    const Vector3f normal(0.0f, 0.0f, 1.0f);
    const float uMax = uv.x + uv.width;
    const float vMax = uv.y + uv.height;
    out[0] = ParticleVertex{corners[0], normal, color, uv.x, vMax};
    out[1] = ParticleVertex{corners[1], normal, color, uMax, vMax};
    out[2] = ParticleVertex{corners[2], normal, color, uMax, uv.y};
    out[3] = ParticleVertex{corners[3], normal, color, uv.x, uv.y};
}

void BillboardCorners(const QuadContext& context, const Particle& p, Vector3f corners[4])
{
    // Only the centre goes through the matrix. Adding the offsets in view space is what makes the
    // quad face the camera.
    const Vector3f q = context.toView.MultiplyPoint3(p.position);
    const float h = context.HalfSize(p.size, q.z);
    // Unrotated particles spare the sine and cosine.
    if (p.rotation == 0.0f)
    {
        corners[0] = Vector3f(q.x - h, q.y + h, q.z);
        corners[1] = Vector3f(q.x + h, q.y + h, q.z);
        corners[2] = Vector3f(q.x + h, q.y - h, q.z);
        corners[3] = Vector3f(q.x - h, q.y - h, q.z);
        return;
    }
    const float s = std::sin(p.rotation);
    const float k = std::cos(p.rotation);
    // The four square corners turned clockwise by the rotation in radians. For a quarter turn, s =
    // 1 and k = 0, the top left corner (-h, h) lands on (h, h).
    corners[0] = q + Vector3f((s - k) * h, (s + k) * h, 0.0f);
    corners[1] = q + Vector3f((s + k) * h, (k - s) * h, 0.0f);
    corners[2] = q + Vector3f((k - s) * h, -(s + k) * h, 0.0f);
    corners[3] = q + Vector3f(-(k + s) * h, (s - k) * h, 0.0f);
}

void FlatCorners(const QuadContext& context, const Particle& p, Vector3f corners[4])
{
    const float h = context.HalfSize(p.size, context.toView.MultiplyPoint3(p.position).z);
    Vector3f right = context.right;
    Vector3f up = context.up;
    if (p.rotation != 0.0f)
    {
        const float s = std::sin(p.rotation);
        const float k = std::cos(p.rotation);
        // Both lines read the untouched context axes; using the right vector just turned would
        // leave the two axes no longer perpendicular.
        right = context.right * k + context.up * s;
        up = context.up * k - context.right * s;
    }
    right *= h;
    up *= h;
    const Vector3f& pos = p.position;
    // The quad is built in the particles' space and moved to view space afterwards, so it keeps
    // its plane there and is seen at an angle rather than facing the camera.
    const Vector3f local[4] = {pos - right + up, pos + right + up, pos + right - up, pos - right - up};
    for (int i = 0; i < 4; ++i)
        corners[i] = context.toView.MultiplyPoint3(local[i]);
}

// Modes 1 and 3: a strip from the particle to a point ahead (sign 1) or behind (-1).
void StretchedCorners(const QuadContext& context, const ParticleRenderer& renderer, const Particle& p,
                      float sign, Vector3f corners[4])
{
    // The strip follows the motion relative to the camera; a camera velocity scale of 0 leaves the
    // particle's own velocity.
    const Vector3f v = p.velocity - context.cameraVelocity * renderer.GetCameraVelocityScale();
    float length = 0.0f;
    const float speed2 = SqrMagnitude(v);
    // The length is a factor on v, so the strip measures velocity scale * speed + length scale *
    // size. With scales 0 and 2, size 0.5 and speed 4, the factor is 0.25 and the strip 1 unit
    // long. Nearly still particles keep length 0, which also avoids a division by zero.
    if (speed2 > 0.00001f)
        length = renderer.GetVelocityScale() + renderer.GetLengthScale() * p.size / std::sqrt(speed2);
    const Vector3f a = context.toView.MultiplyPoint3(p.position);
    const Vector3f b = context.toView.MultiplyPoint3(p.position + v * (sign * length));
    // The depth of the far end sets the width limit for the whole strip.
    const float h = context.HalfSize(p.size, b.z);
    Vector3f offset = Vector3f::zero;
    if (sign > 0.0f)
    {
        // Forward strips are widened at right angles to their x and y extent in view space. A
        // strip pointing along the view axis has no such direction and is widened straight up
        // instead.
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float d2 = dx * dx + dy * dy;
        offset = d2 < 0.00001f ? Vector3f(0.0f, h, 0.0f) : Vector3f(-dy, dx, 0.0f) * (h / std::sqrt(d2));
    }
    else
    {
        // Backward strips use the cross product of the two end points, the normal of the plane
        // through the eye and the strip. Its x and y part is perpendicular to the strip as seen in
        // perspective. It is zero when the ends coincide or line up with the eye, and the quad
        // then has no width.
        const float ex = b.y * a.z - b.z * a.y;
        const float ey = b.z * a.x - b.x * a.z;
        const float e = std::sqrt(ex * ex + ey * ey);
        if (e != 0.0f)
            offset = Vector3f(ex, ey, 0.0f) * (h / e);
    }
    // Corners 0 and 3 sit at the particle, 1 and 2 at the other end, so the texture's u runs along
    // the strip.
    corners[0] = a + offset;
    corners[1] = b + offset;
    corners[2] = b - offset;
    corners[3] = a - offset;
}
} // namespace

// Energy counts down while frames count up, hence the subtraction from the whole frame count in
// the call. With 4 frames and 1 cycle, m_Scaled is about 3.996: full energy passes 3 and shows 4 -
// 3 - 1 = 0, half energy passes 1 and shows 2, and no energy shows 3.
ParticleFrameSelector::ParticleFrameSelector(int frameCount, float cycles)
    : m_Count(static_cast<std::uint32_t>(frameCount))
{
    const float frames = static_cast<float>(frameCount) * cycles;
    // The detour through 64 bits keeps counts above the 32-bit range defined; they are then
    // reduced modulo 2^32.
    m_Whole = static_cast<std::uint32_t>(static_cast<std::int64_t>(frames));
    // Keeps a new particle on frame 0.
    m_Scaled = frames / 1.001f;
}

int ParticleFrameSelector::operator()(float energy, float startEnergy) const
{
    float t = m_Scaled * energy / startEnergy;
    // Written as a negated test so that NaN, as from 0 / 0 for a particle without a start energy,
    // also becomes 0 along with negative energies.
    if (!(t >= 0.0f))
        t = 0.0f;
    // Converting a float of 2^32 or more to 32 bits is undefined, so it is capped first.
    const std::uint32_t passed = t >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(t);
    const std::uint32_t frame = m_Whole - passed - 1u;
    // Sheets of 2, 4, 8 ... frames spare the division.
    return static_cast<int>((m_Count & (m_Count - 1u)) == 0 ? frame & (m_Count - 1u) : frame % m_Count);
}

// After a swap it steps back to compare the moved pair with its predecessor, otherwise it goes
// forward: 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3. Equal depths are not swapped and keep their
// order. The cost is near linear for an almost sorted array but quadratic for a reversed one.
void SortParticlesByDepth(float* depths, Particle* particles, int count)
{
    int pos = 0;
    while (pos < count - 1)
    {
        if (depths[pos] > depths[pos + 1])
        {
            std::swap(depths[pos], depths[pos + 1]);
            std::swap(particles[pos], particles[pos + 1]);
            pos = pos > 0 ? pos - 1 : pos + 1;
        }
        else
            ++pos;
    }
}

template <class TransferFunction> void UVAnimation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(xTile, "x Tile", kRendererMetaFlag);
    transfer.Transfer(yTile, "y Tile", kRendererMetaFlag);
    transfer.Transfer(cycles, "cycles", kRendererMetaFlag);
}

MIVRA_IMPLEMENT_OBJECT_CLASS(ParticleRenderer, kConcreteClass)

ParticleRenderer::ParticleRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Renderer(kRendererParticle, allocator, mode)
{
    // Hidden until UpdateRenderer finds particles to draw.
    SetVisible(false);
}

// Version 1 data fills xTile alone; yTile and cycles keep the values they already had.
template <class TransferFunction> void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", kRendererMetaFlag);
    transfer.Transfer(m_LengthScale, "m_LengthScale", kRendererMetaFlag);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    // The first layout stored only the column count.
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
    else
        transfer.Transfer(m_UVAnimation, "UV Animation");
}

MIVRA_IMPLEMENT_SERIALIZE(ParticleRenderer)

void ParticleRenderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The frame rectangles are not serialized, so they are rebuilt from the tile counts just
    // loaded.
    BuildUVTiles();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The comparison fails for NaN, so NaN turns into 0 like a negative value; cycles below is
    // treated the same way.
    m_MaxParticleSize = m_MaxParticleSize > 0.0f ? m_MaxParticleSize : 0.0f;
    if (m_UVAnimation.xTile <= 1)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile <= 1)
        m_UVAnimation.yTile = 1;
    m_UVAnimation.cycles = m_UVAnimation.cycles > 0.0f ? m_UVAnimation.cycles : 0.0f;
}

// These values repeat the member initialisers in the header; change both together.
void ParticleRenderer::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_CameraVelocityScale = 0.0f;
    m_StretchParticles = kBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
}

// Has to run after the tile counts change, as the property setters only store the number and mark
// the object dirty. An empty list stands for the whole texture, which is also how a 1 x 1 sheet is
// kept.
void ParticleRenderer::BuildUVTiles()
{
    UVAnimation& uv = m_UVAnimation;
    if (uv.xTile <= 0)
        uv.xTile = 1;
    if (uv.yTile <= 0)
        uv.yTile = 1;
    const float w = 1.0f / static_cast<float>(uv.xTile);
    const float h = 1.0f / static_cast<float>(uv.yTile);
    // Multiplied in 64 bits, since two large int counts could overflow before the limit is
    // checked.
    const std::int64_t count = std::int64_t(uv.xTile) * uv.yTile;
    m_UVTiles.clear();
    if (count == 1 || !FitsTheFrameLimit(count))
        return;
    m_UVTiles.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < static_cast<int>(count); ++i)
    {
        const int row = i / uv.xTile;
        const int column = i - row * uv.xTile;
        // Frames run left to right from the top row, while v grows upwards. On a 4 x 2 sheet,
        // frame 5 is row 1, column 1, and gets x 0.25, y 0, width 0.25 and height 0.5.
        m_UVTiles[i] = Rectf(static_cast<float>(column) * w, (1.0f - h) - static_cast<float>(row) * h, w, h);
    }
}

// Replaces the grid with given rectangles until BuildUVTiles next runs. The list is cleared first,
// so an empty or refused set falls back to the whole texture, and the source must not point into
// this renderer's own list.
void ParticleRenderer::SetUVTiles(const Rectf* rectangles, int count)
{
    m_UVTiles.clear();
    if (count <= 0 || !FitsTheFrameLimit(count))
        return;
    m_UVTiles.assign(rectangles, rectangles + count);
}

// A 256 x 256 sheet already has frames smaller than a texel of any texture
// the device takes; far larger counts would only exhaust memory, so such a
// sheet keeps no frames and draws the whole texture.
bool ParticleRenderer::FitsTheFrameLimit(std::int64_t count) const
{
    if (count <= kMaxUVTileCount)
        return true;
    ErrorStringWithInstanceID(
        FormatString("Particle renderer sheet of %lld frames refused: at most %d are drawn",
                     static_cast<long long>(count), kMaxUVTileCount),
        GetInstanceID());
    return false;
}

// Adds the end point of each backward strip, using the same length formula and speed threshold as
// StretchedCorners but the particle's own velocity, as no camera is known here.
void ParticleRenderer::AddTailsToBounds(const ParticleArray& particles, MinMaxBox& box) const
{
    for (const Particle& p : particles)
    {
        const float speed2 = SqrMagnitude(p.velocity);
        if (speed2 <= 0.00001f)
            continue;
        const float length = m_LengthScale * p.size / std::sqrt(speed2) + m_VelocityScale;
        GrowBox(box, p.position - p.velocity * length);
    }
}

void ParticleRenderer::UpdateRenderer()
{
    if (const ParticleEmitter* emitter = QueryComponent<ParticleEmitter>())
    {
        // The bounds are reported as changed only while there are particles; an emptied emitter
        // just hides the renderer.
        const bool hasParticles = !emitter->GetParticles().empty();
        SetVisible(hasParticles);
        if (hasParticles)
            NotifySceneBoundsChanged();
    }
    else
        QueueForUpdate(false);
    Renderer::UpdateRenderer();
}

bool ParticleRenderer::GetParticleBox(MinMaxBox& box, bool& worldSpace) const
{
    const ParticleEmitter* emitter = QueryComponent<ParticleEmitter>();
    if (emitter == nullptr)
        return false;
    const EmitterParticleInfo& info = emitter->GetParticleInfo();
    box = info.aabb;
    if (m_StretchParticles == kStretchedBackward)
        AddTailsToBounds(emitter->GetParticles(), box);
    // The box so far covers points, not quads, so half the largest size is added on each side.
    const float r = 0.5f * info.maxParticleSize;
    box.m_Min -= Vector3f(r, r, r);
    box.m_Max += Vector3f(r, r, r);
    worldSpace = info.useWorldSpace;
    return true;
}

// A box of world space particles is used as it is; a local one is rotated and moved by the
// transform. Without an emitter the result is an empty box at the origin.
void ParticleRenderer::GetWorldAABB(AABB& out) const
{
    MinMaxBox box;
    bool worldSpace = true;
    const Transform* transform = QueryComponent<Transform>();
    if (!GetParticleBox(box, worldSpace))
        out = AABB(Vector3f::zero, Vector3f::zero);
    else if (worldSpace || transform == nullptr)
        out = AABB(box);
    else
        TransformAABBByRotationPosition(AABB(box), transform->GetWorldRotation(),
                                        transform->GetWorldPosition(), out);
}

// The mirror of GetWorldAABB: here the world space box needs converting and the local one passes
// through.
void ParticleRenderer::GetLocalAABB(AABB& out) const
{
    MinMaxBox box;
    bool worldSpace = true;
    const Transform* transform = QueryComponent<Transform>();
    if (!GetParticleBox(box, worldSpace))
        out = AABB(Vector3f::zero, Vector3f::zero);
    else if (worldSpace && transform != nullptr)
        InverseTransformAABB(AABB(box), transform->GetWorldRotation(), transform->GetWorldPosition(), out);
    else
        out = AABB(box);
}

ParticleCameraView ParticleCameraView::Of(const Camera& camera)
{
    ParticleCameraView view;
    view.worldToCamera = camera.GetWorldToCameraMatrix();
    view.velocity = camera.GetVelocity();
    // A camera without a transform keeps the identity rotation.
    if (const Transform* transform = camera.QueryComponent<Transform>())
        view.rotation = transform->GetWorldRotation();
    view.farPlaneWidth = camera.GetFarPlaneWidthInWorld();
    view.farClip = camera.GetFar();
    view.orthographic = camera.GetOrthographic();
    return view;
}

void ParticleRenderer::BuildQuads(ParticleArray& particles, bool worldSpace, const ParticleCameraView& camera,
                                  ParticleVertex* out)
{
    QuadContext context;
    const int mode = m_StretchParticles;
    if (mode == kHorizontalBillboard)
    {
        context.right = Vector3f(1.0f, 0.0f, 0.0f);
        context.up = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (mode == kVerticalBillboard)
    {
        const Vector3f forward = RotateVectorByQuat(camera.rotation, Vector3f(0.0f, 0.0f, 1.0f));
        // The view direction turned a quarter about the y axis and flattened: forward (0, 0, 1)
        // gives right (1, 0, 0).
        const Vector3f right(forward.z, 0.0f, -forward.x);
        const float length = Magnitude(right);
        // Looking straight up or down leaves no horizontal direction; the zero axis then collapses
        // the quads to lines instead of dividing by almost nothing.
        context.right = length > 0.00001f ? right / length : Vector3f::zero;
        context.up = Vector3f(0.0f, 1.0f, 0.0f);
    }
    const Transform* transform = QueryComponent<Transform>();
    if (worldSpace || transform == nullptr)
    {
        context.toView = camera.worldToCamera;
        context.cameraVelocity = camera.velocity;
    }
    else
    {
        context.toView = camera.worldToCamera * transform->GetWorldTRMatrix();
        // Particle velocities are local here, so the camera's velocity is brought into the same
        // space.
        context.cameraVelocity = transform->InverseTransformDirection(camera.velocity);
    }
    // The limit is a share of the view's width. An orthographic view is equally wide at each
    // depth, so the limit is constant; in perspective the width grows with distance, and the minus
    // sign makes the limit positive for the negative z ahead of the camera.
    if (camera.orthographic)
        context.sizeLimitBase = camera.farPlaneWidth * m_MaxParticleSize;
    else
        context.sizeLimitSlope = -camera.farPlaneWidth * m_MaxParticleSize / camera.farClip;

    const int count = static_cast<int>(particles.size());
    if (mode == kSortedBillboard)
    {
        std::vector<float>& depths = SortDepths();
        // The shared buffer may be longer than this array and hold old depths at its end, so the
        // sort is given the count.
        if (depths.size() < particles.size())
            depths.resize(particles.size());
        const Matrix4x4f& m = context.toView;
        for (int i = 0; i < count; ++i)
        {
            const Vector3f& p = particles[i].position;
            // The matrix's translation is left out: it adds the same amount to every depth and
            // cannot change the order.
            depths[i] = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z;
        }
        // Ascending z draws the farthest first, as blending needs. The emitter's own array is
        // reordered, so particle indices do not survive a draw, but the next sort starts from a
        // nearly sorted array if little has moved.
        SortParticlesByDepth(depths.data(), particles.data(), count);
    }

    const int frameCount = static_cast<int>(m_UVTiles.size());
    const ParticleFrameSelector frameOf(std::max(frameCount, 1), m_UVAnimation.cycles);
    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        const Particle& p = particles[i];
        Vector3f corners[4];
        switch (mode)
        {
        case kStretchedForward:
            StretchedCorners(context, *this, p, 1.0f, corners);
            break;
        case kStretchedBackward:
            StretchedCorners(context, *this, p, -1.0f, corners);
            break;
        case kHorizontalBillboard:
        case kVerticalBillboard:
            FlatCorners(context, p, corners);
            break;
        default:
            // Modes outside the table draw as plain billboards.
            BillboardCorners(context, p, corners);
            break;
        }
        // The selector's result is below the frame count and can index the list directly.
        const Rectf& uv = frameCount < 1 ? whole : m_UVTiles[frameOf(p.energy, p.startEnergy)];
        WriteQuad(out + 4 * i, corners, p.color, uv);
    }
}

void ParticleRenderer::Render(int /*subsetIndex*/, const ChannelAssigns& channels)
{
    ParticleEmitter* emitter = QueryComponent<ParticleEmitter>();
    if (emitter == nullptr || emitter->GetParticles().empty())
        return;
    const Camera* camera = FindCurrentCamera();
    if (camera == nullptr)
        return;
    ParticleArray& particles = emitter->GetParticles();
    const int vertexCount = 4 * static_cast<int>(particles.size());
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& stream = device.GetDynamicVBO();
    void* vertices = nullptr;
    // Without a chunk there is nowhere to write, and this draw is skipped.
    if (!stream.GetChunk(kParticleVertexChannels, vertexCount, 0, DynamicVBO::kQuads, &vertices, nullptr))
        return;
    BuildQuads(particles, emitter->GetParticleInfo().useWorldSpace, ParticleCameraView::Of(*camera),
               static_cast<ParticleVertex*>(vertices));
    // The chunk is released with the number of vertices written before it is drawn.
    stream.ReleaseChunk(vertexCount, 0);
    // The corners are in view space already: only the projection acts.
    const Matrix4x4f view = device.GetViewMatrix();
    device.SetViewMatrix(Matrix4x4f::identity);
    stream.DrawChunk(channels);
    // Puts back the copy taken above, so that later draws do not inherit the identity matrix.
    device.SetViewMatrix(view);
}
