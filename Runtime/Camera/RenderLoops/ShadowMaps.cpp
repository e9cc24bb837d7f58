/*
 * Renders the shadow map of one light. SetupShadowCullData fills the cull data from the camera
 * first; RenderShadowMap then adds resolution and cascade choices, sizes a pooled texture to the
 * screen and the memory budget, gathers casters and draws them by light type. Gathering appends to
 * a ShadowCasters list in which a caster names a range of parts, one for each material slot that
 * can cast. Point and directional lights draw the same list again for each cube face or cascade,
 * with a flag marking the casters that fall outside.
 */
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderSurfaceDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/MathConstants.h"
#include "Runtime/Math/PolygonClipping.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// While this is null, GetShadowQuality returns a default-built ShadowQuality.
ShadowQuality (*s_ShadowQuality)() = nullptr;

// Set and cleared by CullCastersByMatrix for the current cube face or cascade, and read by
// RenderShadowCasters.
constexpr std::uint32_t kCasterCulled = 1;

void SetBuiltin(int builtin, float x, float y, float z, float w)
{
    float* vector = GetGfxDevice().GetBuiltinVectors()[builtin];
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
    vector[3] = w;
}

void SetProjectionParams(float nearPlane, float farPlane)
{
    static const FastPropertyName name = MakePropertyName("_ShadowProjectionParams");
    if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
        sheet->SetVector(name, Vector4f(0.0f, nearPlane, farPlane, 0.0f));
}

// Of the value truncated to an unsigned integer, negatives taken as 0.
unsigned NextPowerOfTwo(float value)
{
    // The cap at 2^31 keeps the loop below finite: for a larger v, p would shift out to 0 and not
    // reach it. 1000 gives 1024, 1024 stays as it is, and 0.9 or a NaN gives 0.
    const unsigned v = value >= 1.0f ? static_cast<unsigned>(std::min(value, 2147483648.0f)) : 0u;
    if (v == 0)
        return 0;
    unsigned p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& v)
{
    const float x = m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * v.x + m.Get(3, 1) * v.y + m.Get(3, 2) * v.z + m.Get(3, 3);
    // A point on the plane through the eye has no projection; it becomes the origin instead of a
    // division by nearly zero.
    if (std::fabs(w) <= 1e-7f)
        return Vector3f::zero;
    return Vector3f(x / w, y / w, z / w);
}

using Polygon = std::vector<Vector3f>;

// The face's part on the inner side of the plane; its vertices on the plane
// also go to the cap, the face the cut leaves on a closed body.
Polygon ClipFace(const Polygon& face, const Plane& plane, std::vector<Vector3f>& cap)
{
    // Room for twice the vertices while clipping, then cut down to the count the clip returns.
    Polygon clipped(face.size() * 2);
    clipped.resize(ClipPolygonByPlane(face.data(), int(face.size()), plane, clipped.data()));
    // An edge shared by two faces gives its cut vertex twice, and vertices arrive in the order of
    // the faces. The cap therefore serves for bounds and further clipping, not as a tidy outline.
    for (const Vector3f& vertex : clipped)
        if (std::fabs(plane.GetDistanceToPoint(vertex)) <= kPolygonPlaneThickness)
            cap.push_back(vertex);
    return clipped;
}

// Every face clipped by the plane, projected; the bounds of what remains.
Rectf ClipPolygonsAndProjectBounds(const std::vector<Polygon>& faces, const Plane& plane, const Matrix4x4f& m)
{
    // Needs no caps, unlike ClipFrustumSliceToBox: with a single cut, the corners of the cut face
    // are already vertices of the clipped faces, so they are in the bounds.
    MinMaxBox bounds;
    for (const Polygon& face : faces)
    {
        Polygon clipped(face.size() * 2);
        clipped.resize(ClipPolygonByPlane(face.data(), int(face.size()), plane, clipped.data()));
        for (const Vector3f& vertex : clipped)
            bounds.Encapsulate(ProjectPoint(m, vertex));
    }
    // Cuts the bounds to the visible square, then maps -1 to 1 onto 0 to 1. An x range of -0.5 to
    // 1.5 becomes -0.5 to 1, which gives x 0.25 and width 0.75.
    bounds.m_Min.x = std::max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::min(bounds.m_Max.y, 1.0f);
    return Rectf((bounds.m_Min.x + 1.0f) * 0.5f, (bounds.m_Min.y + 1.0f) * 0.5f,
                 (bounds.m_Max.x - bounds.m_Min.x) * 0.5f, (bounds.m_Max.y - bounds.m_Min.y) * 0.5f);
}

// A closed body around the light's reach: a cube for a point light, and for other types a pyramid
// with its tip at the light. CalculateLightScreenRect answers for directional lights before it
// gets here.
std::vector<Polygon> LightVolumeFaces(const Light& light)
{
    const Vector3f position = light.GetWorldPosition();
    const float range = light.GetRange();
    if (light.GetType() == kLightPoint)
    {
        std::vector<Polygon> faces;
        MinMaxBox cube(position - Vector3f(range, range, range), position + Vector3f(range, range, range));
        Vector3f c[8];
        cube.GetCorners(c);
        // Relies on the corner numbering of GetCorners: 0 to 3 go round one side, and 4 to 7 lie
        // behind them in the same order.
        const int quads[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                 {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
        for (const auto& q : quads)
            faces.push_back({c[q[0]], c[q[1]], c[q[2]], c[q[3]]});
        return faces;
    }
    const Vector3f forward = light.GetWorldAxis(Vector3f(0, 0, 1));
    const Vector3f right = light.GetWorldAxis(Vector3f(1, 0, 0));
    const Vector3f up = light.GetWorldAxis(Vector3f(0, 1, 0));
    // Half the side of the pyramid's base. A spot angle of 90 degrees and a range of 10 give 10
    // times the tangent of 45 degrees, so 10.
    const float half = range * std::tan(light.GetSpotAngle() * 0.5f * kPI / 180.0f);
    const Vector3f centre = position + forward * range;
    const Vector3f b[4] = {centre - right * half - up * half, centre + right * half - up * half,
                           centre + right * half + up * half, centre - right * half + up * half};
    return {{b[0], b[1], b[2], b[3]},
            {position, b[1], b[0]},
            {position, b[2], b[1]},
            {position, b[3], b[2]},
            {position, b[0], b[3]}};
}

// A point is inside a clip plane when w plus or minus the row's coordinate is not negative, so the
// sum or difference of the two matrix rows is the plane itself, facing inwards. Row 0 with sign 1
// is the left plane, x + w >= 0.
Plane PlaneFromRows(const Matrix4x4f& m, int row, float sign)
{
    Vector3f normal(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1),
                    m.Get(3, 2) + sign * m.Get(row, 2));
    float distance = m.Get(3, 3) + sign * m.Get(row, 3);
    const float length = Magnitude(normal);
    // Normalised so that distances come out in world units; a zero normal is left alone to avoid
    // dividing by zero.
    if (length > 0.0f)
    {
        normal = normal / length;
        distance /= length;
    }
    return Plane(normal, distance);
}

// Left, right, bottom and top planes of the matrix.
void ExtractSidePlanes(const Matrix4x4f& m, Plane planes[4])
{
    planes[0] = PlaneFromRows(m, 0, 1.0f);
    planes[1] = PlaneFromRows(m, 0, -1.0f);
    planes[2] = PlaneFromRows(m, 1, 1.0f);
    planes[3] = PlaneFromRows(m, 1, -1.0f);
}

// Tests the side planes alone, so a caster before the near plane or past the far one stays in. The
// flag is written both ways, which lets the next face or cascade start from the same list without
// a reset.
void CullCastersByMatrix(ShadowCasters& casters, const Matrix4x4f& culling)
{
    Plane planes[4];
    ExtractSidePlanes(culling, planes);
    for (ShadowCaster& caster : casters.casters)
    {
        const bool inside = TestPlanesAABB(planes, 4, caster.node->worldAABB);
        caster.flags = inside ? caster.flags & ~kCasterCulled : caster.flags | kCasterCulled;
    }
}

void ClearShadowTarget(RenderTexture& texture, int face)
{
    // The target must be active before the clear. Colour and depth are cleared to 1, the farthest
    // value, so texels that no caster covers stay unshadowed.
    RenderTexture::SetActive(&texture, face);
    GetGfxDevice().Clear(kClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
}

// Clip space to texture space: x, y and z scaled by 0.5 and offset by 0.5.
// A device that stores render textures upside down gets y the other way.
Matrix4x4f ClipToTexture()
{
    Matrix4x4f b = Matrix4x4f::identity;
    b.Get(0, 0) = b.Get(2, 2) = 0.5f;
    b.Get(1, 1) = GetRenderSurfaceDevice().GetCaps().renderTargetsShareScreenOrientation ? 0.5f : -0.5f;
    b.Get(0, 3) = b.Get(1, 3) = b.Get(2, 3) = 0.5f;
    return b;
}

// Draws the casters six times, once into each cube face, with a 90 degree square projection so
// that the faces together cover all directions. It fills no shadow matrix.
void RenderPointLightShadows(RenderTexture& texture, Light& light, ShadowCasters& casters)
{
    // The rows of each face are the right, up and backward axes of its view. The third row of face
    // 0 is (-1, 0, 0), so a point on the positive x side gets a negative view z, which is in
    // front; faces 0 to 5 look along +x, -x, +y, -y, +z and -z.
    static const float kFaceRows[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    GfxDevice& device = GetGfxDevice();
    const Vector3f position = light.GetWorldPosition();
    const float range = light.GetRange();
    // The reciprocal of the range goes into w; a range of zero gives 0 instead of a division by
    // zero.
    SetBuiltin(kBuiltinVectorLightPositionRange, position.x, position.y, position.z,
               range > 0.0f ? 1.0f / range : 0.0f);
    // A range of 10 gives planes at 0.01 and 10.1, a range of 0.5 gives 0.005 and 0.505. The far
    // plane lies a little past the range so that casters at its very end are not clipped.
    const float nearPlane = std::min(0.01f * range, 0.01f);
    const float farPlane = 1.01f * range;
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
    for (int face = 0; face < 6; ++face)
    {
        ClearShadowTarget(texture, face);
        // The face bases already follow the cube map's own orientation.
        device.SetInvertProjectionMatrix(false);
        Matrix4x4f basis = Matrix4x4f::identity;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                basis.Get(row, column) = kFaceRows[face][row][column];
        Matrix4x4f translate;
        translate.SetTranslate(-position);
        // The translation acts first and brings the light to the origin; the basis then turns the
        // world into the face's axes.
        const Matrix4x4f view = basis * translate;
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        SetProjectionParams(nearPlane, farPlane);
        // Flags must be renewed for this face before the draw, which skips the casters they mark.
        CullCastersByMatrix(casters, projection * view);
        RenderShadowCasters(casters);
    }
}

struct CascadeGrid
{
    int columns;
    int rows;
};

// Columns times rows equals the cascade count for 1, 2 and 4, the values ClampedCascades yields.
// The loops over tiles count on this when they index the splits and matrices.
CascadeGrid GetCascadeGrid(int cascades)
{
    return cascades == 4 ? CascadeGrid{2, 2} : cascades == 2 ? CascadeGrid{2, 1} : CascadeGrid{1, 1};
}

// Bounds of points in the frame's axes relative to its origin.
void BoundsInFrame(const Vector3f* points, std::size_t count, const Vector3f& origin, const Vector3f axes[3],
                   MinMaxBox& out)
{
    // Grows the box it is given and does not reset it. The axes must be unit length and at right
    // angles for the dot products to be distances.
    for (std::size_t i = 0; i < count; ++i)
    {
        const Vector3f d = points[i] - origin;
        out.Encapsulate(Vector3f(Dot(d, axes[0]), Dot(d, axes[1]), Dot(d, axes[2])));
    }
}

// Fits an orthographic view along the light to each cascade's slice of the camera frustum and
// draws the casters into that cascade's tile of one texture. Width and height come from the slice,
// or from its part inside the receiver bounds; depth comes from all casters and receivers, so that
// a caster outside the slice can still throw its shadow into it. The matrix it stores leads from
// world space to the tile's texture coordinates.
void RenderDirectionalLightShadows(RenderTexture& texture, const ShadowCullData& data,
                                   const MinMaxBox& receiverBounds, const MinMaxBox& casterBounds,
                                   Light& light, ShadowCasters& casters, Matrix4x4f matrices[4])
{
    GfxDevice& device = GetGfxDevice();
    // One clear for the whole texture, before the loop: a clear inside it could wipe tiles that
    // are already drawn.
    ClearShadowTarget(texture, -1);
    const CascadeGrid grid = GetCascadeGrid(data.cascadeCount);
    const int cascadeWidth = texture.GetWidth() / grid.columns;
    const int cascadeHeight = texture.GetHeight() / grid.rows;
    const Vector3f axes[3] = {light.GetWorldAxis(Vector3f(1, 0, 0)), light.GetWorldAxis(Vector3f(0, 1, 0)),
                              light.GetWorldAxis(Vector3f(0, 0, 1))};
    const Vector3f& right = axes[0];
    const Vector3f& up = axes[1];
    const Vector3f& forward = axes[2];
    const bool fitToReceivers = light.GetShadowSettings().m_Projection == 1;

    Vector3f corners[8];
    CalculateFrustumCorners(data.clipToWorld, corners);
    Vector3f shadowed[8];
    // Shortens the frustum to the shadow distance: 50 of a far clip of 200 interpolates to a
    // quarter. The split fractions below are applied to this shortened frustum, not to the full
    // one.
    InterpolateFrustumSlice(corners, 0.0f, data.farClip > 0.0f ? data.shadowDistance / data.farClip : 1.0f,
                            shadowed);
    Vector3f depthCorners[8];
    MinMaxBox::Union(casterBounds, receiverBounds).GetCorners(depthCorners);
    const Vector3f casterCentre = casterBounds.GetCenter();
    // Length of the half extents, so a sphere of this radius about the centre holds the whole
    // caster box.
    const float radius = Magnitude(casterBounds.GetExtent());

    int cascade = 0;
    for (int row = 0; row < grid.rows; ++row)
    {
        for (int column = 0; column < grid.columns; ++column, ++cascade)
        {
            Vector3f slice[8];
            InterpolateFrustumSlice(shadowed, data.splitFractions[cascade], data.splitFractions[cascade + 1],
                                    slice);
            std::vector<Vector3f> points;
            if (fitToReceivers)
            {
                points = ClipFrustumSliceToBox(slice, receiverBounds);
                // No receiver lies in this slice, so its tile keeps the cleared depth. The cascade
                // index still advances, since it is stepped in the loop header along with the
                // column.
                if (points.empty())
                {
                    matrices[cascade] = Matrix4x4f::identity;
                    continue;
                }
            }
            else
                points.assign(slice, slice + 8);

            // A provisional origin, used just to measure in the light's axes; the final one is set
            // after the snap.
            Vector3f origin = casterCentre - forward * (1.2f * radius);
            MinMaxBox depth;
            BoundsInFrame(depthCorners, 8, origin, axes, depth);
            // Half the depth range and its middle, measured along the light from the provisional
            // origin.
            const float h = (depth.m_Max.z - depth.m_Min.z) * 0.5f;
            const float zc = (depth.m_Min.z + depth.m_Max.z) * 0.5f;
            MinMaxBox extents;
            BoundsInFrame(points.data(), points.size(), origin, axes, extents);
            const float hx = (extents.m_Max.x - extents.m_Min.x) * 0.5f;
            const float hy = (extents.m_Max.y - extents.m_Min.y) * 0.5f;
            // The middle of the wanted box, back in world space.
            const Vector3f q = origin + right * ((extents.m_Min.x + extents.m_Max.x) * 0.5f) +
                               up * ((extents.m_Min.y + extents.m_Max.y) * 0.5f) + forward * zc;
            // Whole texels only, so that the map does not shimmer as the camera moves.
            const float ox = std::fmod(Dot(right, q), hx / float(cascadeWidth / 2));
            const float oy = std::fmod(Dot(up, q), hy / float(cascadeHeight / 2));
            const Vector3f snapped = q - right * ox - up * oy;
            // The origin lies 1.1h before the middle, so the contents span 0.1h to 2.1h and fit
            // the planes below. With h 50 it stands 55 back, contents run from 5 to 105, and the
            // planes are at 5 and 110.
            origin = snapped - forward * (1.1f * h);

            Matrix4x4f projection;
            projection.SetOrtho(-hx, hx, -hy, hy, 0.1f * h, 2.2f * h);
            SetProjectionParams(0.1f * h, 2.2f * h);
            Matrix4x4f frame;
            // The view looks down its negative z, so the frame's third axis is the reverse of the
            // light's direction. Inverting the frame turns it from a placement into a view matrix.
            frame.SetPositionAndAxes(origin, right, up, -forward);
            Matrix4x4f view;
            Matrix4x4f::InvertGeneral(frame, view);
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            // Scales the bias by the depth scale of the projection, from world units to depth
            // units. The projection must already be set on the device, since its own form of the
            // matrix is read back.
            const float bias =
                -device.GetDeviceProjectionMatrix().Get(2, 2) * light.GetShadowSettings().m_Bias;
            SetBuiltin(kBuiltinVectorLightShadowBias, bias, 0, 0, 0);

            const Matrix4x4f culling = projection * view;
            // Squeezes 0 to 1 texture coordinates into the cascade's tile, the same tile the
            // viewport below covers. In a 2 by 2 grid, column 1 and row 0 give x / 2 + 0.5 and y /
            // 2. It has to act last, after ClipToTexture.
            Matrix4x4f toCascade = Matrix4x4f::identity;
            toCascade.Get(0, 0) = 1.0f / float(grid.columns);
            toCascade.Get(1, 1) = 1.0f / float(grid.rows);
            toCascade.Get(0, 3) = float(column) / float(grid.columns);
            toCascade.Get(1, 3) = float(row) / float(grid.rows);
            matrices[cascade] = toCascade * (ClipToTexture() * culling);

            // A single map leaves a border of one texel at the cleared far depth, so a lookup
            // clamped to the edge finds no shadow there. With several cascades the tiles meet
            // without a border.
            if (data.cascadeCount == 1)
                device.SetViewport(column * cascadeWidth + 1, row * cascadeHeight + 1, cascadeWidth - 2,
                                   cascadeHeight - 2);
            else
                device.SetViewport(column * cascadeWidth, row * cascadeHeight, cascadeWidth, cascadeHeight);
            CullCastersByMatrix(casters, culling);
            RenderShadowCasters(casters);
        }
    }
}

// The inverse of the light's position and rotation, without scale, then mirrored in z because
// views look down negative z. Gathering and drawing both use it, so the casters kept match the
// view they are drawn with. Without a transform just the mirroring remains.
Matrix4x4f SpotLightView(const Light& light)
{
    const Transform* transform = light.QueryComponent<Transform>();
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    if (transform != nullptr)
        worldToLocal.SetTRInverse(transform->GetWorldPosition(), transform->GetWorldRotation());
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    return flip * worldToLocal;
}

void RenderSpotLightShadows(RenderTexture& texture, Light& light, ShadowCasters& casters, Matrix4x4f& matrix)
{
    GfxDevice& device = GetGfxDevice();
    ClearShadowTarget(texture, -1);
    const Matrix4x4f view = SpotLightView(light);
    const float range = light.GetRange();
    Matrix4x4f projection;
    // The near plane grows with the range: a range of 25 gives 1 and 25.
    projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.04f * range, range);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    SetBuiltin(kBuiltinVectorLightShadowBias, light.GetShadowSettings().m_Bias, 0, 0, 0);
    matrix = ClipToTexture() * (projection * view);
    SetProjectionParams(0.04f * range, range);
    // No flag pass comes before this: GatherSpotCasters has tested the casters against this
    // light's frustum, and new casters start with clear flags.
    RenderShadowCasters(casters);
}

// Terrains add their patches to the camera's intermediate renderers.
void CullAllTerrainsShadowCaster(Light& light)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* method =
        manager != nullptr ? manager->GetCommonMethod(kCommonCullAllTerrainsShadowCaster) : nullptr;
    if (method == nullptr)
        return;
    void* arguments[] = {GetOrCreateManagedWrapper(&light)};
    InvokeManagedAndLogException(method, arguments);
}

// A material's shader by the material's instance ID while the shader
// bindings stay as they are: most renderers share a few materials, and each
// lookup through the object table costs more than the rest of a caster's test.
class CasterMaterialCache
{
public:
    struct Entry
    {
        // 0 marks an unused entry, which is why Find does not accept a match on ID 0.
        int instanceID = 0;
        Material* material = nullptr;
        Shader* shader = nullptr;
    };

    // The shader is null when the material is gone or cannot cast.
    const Entry& Find(PPtr<Material> reference)
    {
        // Entries found under older bindings may name a shader the material no longer has, so all
        // are dropped at once.
        if (m_Version != GetShaderBindingsVersion())
        {
            std::fill(std::begin(m_Entries), std::end(m_Entries), Entry{});
            m_Version = GetShaderBindingsVersion();
        }
        const int id = reference.GetInstanceID();
        // Multiplicative hashing: the product wraps at 32 bits and its top six bits choose one of
        // 64 entries. ID 1 lands in entry 39 and ID 2 in entry 15. Two IDs that meet in one entry
        // replace each other, so a returned reference holds its answer just until the next call.
        Entry& entry = m_Entries[static_cast<std::uint32_t>(id) * 2654435761u >> (32 - kBits)];
        if (entry.instanceID == id && id != 0)
            return entry;
        // The ID is stored before the lookup, so a material that is gone or cannot cast is
        // remembered too and is not looked up again while the entry lasts.
        entry = Entry{id, nullptr, nullptr};
        if (Material* material = reference)
        {
            Shader* shader = material->GetShader();
            if (shader != nullptr && shader->GetShadowCasterPass() != nullptr)
            {
                entry.material = material;
                entry.shader = shader;
            }
        }
        return entry;
    }

private:
    static constexpr int kBits = 6;
    Entry m_Entries[1 << kBits];
    std::uint32_t m_Version = 0;
};

// Keeps both numbers of a slot: the material index selects custom properties, the subset index
// selects what is drawn. If the second of three materials cannot cast, slots 0 and 2 remain, so a
// position in this list is not a material index.
void FindCasterSlots(BaseRenderer& renderer, CasterMaterialCache& materials,
                     std::vector<ShadowCasterSlot>& slots)
{
    slots.clear();
    const int count = renderer.GetMaterialCount();
    for (int slot = 0; slot < count; ++slot)
    {
        const CasterMaterialCache::Entry& entry = materials.Find(renderer.GetMaterial(slot));
        if (entry.shader != nullptr)
            slots.push_back(
                ShadowCasterSlot{entry.material, entry.shader, renderer.GetSubsetIndex(slot), slot});
    }
}

// False when no slot casts.
bool AppendShadowCaster(SceneNode& node, const std::vector<ShadowCasterSlot>& slots, ShadowCasters& casters)
{
    if (slots.empty())
        return false;
    // The caster stores indices into the shared parts list and not pointers, since growing the
    // list may move its elements. Its range runs from firstPart up to but not including endPart.
    const int firstPart = int(casters.parts.size());
    for (const ShadowCasterSlot& slot : slots)
    {
        // Field by field: a whole temporary copied in stalls on its store.
        ShadowCasterPart& part = casters.parts.emplace_back();
        part.subsetIndex = slot.subsetIndex;
        part.materialIndex = slot.materialIndex;
        part.shader = slot.shader;
        // Points into the material, which must therefore outlive the list of casters, as must the
        // node and its renderer.
        part.properties = &slot.material->GetProperties();
    }
    ShadowCaster& caster = casters.casters.emplace_back();
    caster.node = &node;
    caster.renderer = node.renderer;
    caster.firstPart = firstPart;
    caster.endPart = int(casters.parts.size());
    caster.flags = 0;
    return true;
}

// As encapsulating the box's minimum, then its maximum.
void Grow(MinMaxBox& bounds, const AABB& box)
{
    const Vector3f low = box.GetMin();
    const Vector3f high = box.GetMax();
    bounds.m_Min = Min(Min(bounds.m_Min, low), high);
    bounds.m_Max = Max(Max(bounds.m_Max, low), high);
}

// What one cull shares between its visits. The caster list and the bounds are the caller's and are
// written through references; the material cache and the scratch slots last for this cull alone.
struct CullContext
{
    const Light& light;
    MinMaxBox& casterBounds;
    ShadowCasters& casters;
    const ShadowCullData& data;
    int frameIndex;
    std::uint32_t layerMask;
    CasterMaterialCache materials = {};
    // One-frame renderers find their slots here instead of keeping them.
    std::vector<ShadowCasterSlot> scratch = {};
};

// The slots to append: kept on the renderer, found again when its slots or
// the shader bindings changed since, unless it lives for one frame.
const std::vector<ShadowCasterSlot>& CasterSlotsOf(CullContext& context, SceneNode& node, bool intermediate)
{
    if (intermediate)
    {
        FindCasterSlots(*node.renderer, context.materials, context.scratch);
        // The next one-frame renderer overwrites this list, so the caller must use it up before
        // asking again.
        return context.scratch;
    }
    ShadowCasterSlots& kept = node.renderer->GetShadowCasterSlots();
    const std::uint32_t version = GetShaderBindingsVersion();
    // Any difference counts as stale. While the versions agree, a renderer costs no material
    // lookup at all.
    if (kept.version != version)
    {
        FindCasterSlots(*node.renderer, context.materials, kept.slots);
        kept.version = version;
    }
    return kept.slots;
}

// Refreshes the visible node; false when a handler of the visibility
// message took the renderer out.
bool Refresh(SceneNode& node, bool intermediate, int frameIndex)
{
    if (!intermediate)
        TouchVisibleNode(node, frameIndex);
    return node.visibleNode != nullptr;
}

bool MayCast(const CullContext& context, const SceneNode& node)
{
    // The layer picks one bit of the mask, which joins the light's and the camera's culling masks:
    // layer 8 is tested with bit 256.
    if ((context.layerMask & (1u << (node.layer & 31))) == 0)
        return false;
    const BaseRenderer& renderer = *node.renderer;
    return renderer.m_CastShadows && !(context.data.skipLightmappedCasters && renderer.HasLightmapIndex());
}

// Plane distances grow inwards, so a negative offset pulls the far plane closer: a base of 1000
// with an offset of -900 leaves 100.
float FarDistance(const ShadowCullData& data, const SceneNode& node)
{
    return data.baseFarDistance + data.layerCullOffsets[node.layer & 31];
}

// Every caster in the mask is appended; the bounds grow afterwards, in one
// tight pass over the casters, by those in the camera's frustum.
void GatherDirectionalCasters(CullContext& context, Mivra::Scene& scene)
{
    const ShadowCullData& data = context.data;
    Plane farPlane = data.frustumPlanes[5];
    // Casters already in the list are the caller's; the bounds pass below starts after them.
    const std::size_t firstCaster = context.casters.casters.size();
    scene.VisitRenderers(
        [&](SceneNode& node, bool intermediate)
        {
            if (!MayCast(context, node))
                return;
            // A caster outside the camera's view can still shadow something in it, so there is no
            // frustum test here. Just layers with a cull distance of their own drop what lies
            // beyond it. The plane's distance is set anew for each such node, so one layer's value
            // does not carry over to another.
            if (data.layerCullOffsets[node.layer & 31] != 0.0f)
            {
                farPlane.distance = FarDistance(data, node);
                if (IsAABBOutsidePlane(node.worldAABB, farPlane))
                    return;
            }
            // Last, because refreshing can run visibility handlers and should not touch nodes that
            // are rejected anyway.
            if (Refresh(node, intermediate, context.frameIndex))
                AppendShadowCaster(node, CasterSlotsOf(context, node, intermediate), context.casters);
        },
        data.intermediates);

    // A tight loop of its own: the walk's mispredicted frustum tests would
    // cost the walk its lead on the next renderers.
    const Plane* planes = data.frustumPlanes;
    MinMaxBox bounds = context.casterBounds;
    const std::vector<ShadowCaster>& casters = context.casters.casters;
    // If no caster lies in the frustum the bounds stay as they came in, possibly empty, and
    // RenderShadowMap then falls back to the receiver bounds.
    for (std::size_t i = firstCaster; i < casters.size(); ++i)
    {
        const SceneNode& node = *casters[i].node;
        const AABB& box = node.worldAABB;
        Plane farPlane = planes[5];
        farPlane.distance = FarDistance(data, node);
        if (!IsAABBOutsidePlane(box, planes[0]) && !IsAABBOutsidePlane(box, planes[1]) &&
            !IsAABBOutsidePlane(box, planes[2]) && !IsAABBOutsidePlane(box, planes[3]) &&
            !IsAABBOutsidePlane(box, planes[4]) && !IsAABBOutsidePlane(box, farPlane))
            Grow(bounds, box);
    }
    context.casterBounds = bounds;
}

// Tests the renderer's local box against planes taken from light projection, view and world matrix
// together. That puts the planes in the object's own space, where a turned object has a tighter
// box than in the world.
void GatherSpotCasters(CullContext& context, Mivra::Scene& scene)
{
    const Light& light = context.light;
    Matrix4x4f projection;
    // The near plane is almost at the light, much closer than the one used for drawing, so casters
    // right by the light are still gathered.
    projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0001f, light.GetRange());
    const Matrix4x4f viewProjection = projection * SpotLightView(light);
    scene.VisitRenderers(
        [&](SceneNode& node, bool intermediate)
        {
            // Refreshed before the frustum test, unlike in the other two gatherers, because the
            // test reads the visible node's world matrix.
            if (!MayCast(context, node) || !Refresh(node, intermediate, context.frameIndex))
                return;
            Plane planes[6];
            ExtractProjectionPlanes(viewProjection * node.visibleNode->worldMatrix, planes);
            AABB local;
            node.renderer->GetLocalAABB(local);
            if (TestAABBAgainstFrustum(local, planes))
                AppendShadowCaster(node, CasterSlotsOf(context, node, intermediate), context.casters);
        },
        context.data.intermediates);
}

// Keeps whatever touches the sphere of the light's range; RenderPointLightShadows sorts the
// casters out by cube face later. Like the spot version it leaves the caster bounds alone, which
// just directional maps read.
void GatherPointCasters(CullContext& context, Mivra::Scene& scene)
{
    const Sphere range(context.light.GetWorldPosition(), context.light.GetRange());
    scene.VisitRenderers(
        [&](SceneNode& node, bool intermediate)
        {
            if (MayCast(context, node) && TestSphereAgainstAABB(node.worldAABB, range) &&
                Refresh(node, intermediate, context.frameIndex))
                AppendShadowCaster(node, CasterSlotsOf(context, node, intermediate), context.casters);
        },
        context.data.intermediates);
}

int ClampedResolution(int resolution)
{
    return std::clamp(resolution, 0, 2);
}

int ClampedCascades(int cascades)
{
    // Rounds down to a count the grid and the split table know: 3 becomes 2, 7 becomes 4, and 0 or
    // less becomes 1.
    return cascades >= 4 ? 4 : cascades >= 2 ? 2 : 1;
}
} // namespace

void SetShadowQualityFunction(ShadowQuality (*function)())
{
    s_ShadowQuality = function;
}

ShadowQuality GetShadowQuality()
{
    // Asked afresh on each call, so a changed setting takes effect with the next shadow map.
    return s_ShadowQuality != nullptr ? s_ShadowQuality() : ShadowQuality();
}

ShadowCasters::ShadowCasters()
{
    casters.reserve(64);
    parts.reserve(64);
}

// All conditions must hold together: a device without cube map rendering reports no shadows at
// all, even for lights that need no cube map.
bool AreShadowsSupported()
{
    const GraphicsCaps& caps = gGraphicsCaps;
    return caps.hasRenderToTexture && caps.shaderCaps >= 20 &&
           caps.supportsRenderTextureFormat[kRTFormatDepth] && caps.hasRenderToCubemap &&
           caps.npotTextures != 0;
}

// Count must be 1, 2 or 4, and both arrays need count + 1 entries. The four slices are 1, 2, 4 and
// 8 fifteenths long, each twice the one before, so near slices get more texels per unit. From 0 to
// 150 the splits fall at 10, 30 and 70.
void CalculateShadowCascadeSplits(float nearClip, float farClip, int count, float distances[],
                                  float fractions[])
{
    distances[0] = nearClip;
    distances[count] = farClip;
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 2)
        fractions[1] = 1.0f / 3.0f;
    else if (count == 4)
    {
        fractions[1] = 1.0f / 15.0f;
        fractions[2] = 3.0f / 15.0f;
        fractions[3] = 7.0f / 15.0f;
    }
    for (int i = 1; i < count; ++i)
        distances[i] = nearClip + (farClip - nearClip) * fractions[i];
}

// Must run before RenderShadowMap, which fills in the resolution shift, the camera mask and the
// cascade data itself. The data keeps pointers to the camera and its renderer list, so the camera
// has to outlive it.
void SetupShadowCullData(Camera& camera, const Vector3f& eyePosition, ShadowCullData& data,
                         bool skipLightmappedCasters)
{
    const Rectf viewport = camera.GetScreenViewportRect();
    data.viewportWidth = viewport.width;
    data.viewportHeight = viewport.height;
    data.worldToClip = camera.GetWorldToClipMatrix();
    // A matrix without an inverse falls back to the identity, so the frustum corners stay finite.
    if (!Matrix4x4f::InvertGeneral(data.worldToClip, data.clipToWorld))
        data.clipToWorld = Matrix4x4f::identity;
    data.eyePosition = eyePosition;
    const Transform* transform = camera.QueryComponent<Transform>();
    data.viewDirection =
        transform != nullptr ? transform->RotateVectorToWorld(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
    // A pointer to the live list and not a copy: terrain patches added later, during
    // RenderShadowMap, are seen by the gatherers.
    data.intermediates = &camera.GetIntermediateRenderers();
    data.camera = &camera;
    data.nearClip = camera.GetNear();
    data.farClip = camera.GetFar();
    data.shadowDistance = GetShadowQuality().distance;
    ExtractProjectionPlanes(data.worldToClip, data.frustumPlanes);
    camera.GetLayerCullDistanceOffsets(data.layerCullOffsets);
    // The unshifted far distance, to which FarDistance adds a layer's offset.
    data.baseFarDistance = data.frustumPlanes[5].distance;
    data.skipLightmappedCasters = skipLightmappedCasters;
}

// Corners 0 to 3 are on the near plane and 4 to 7 on the far plane in the same order.
// InterpolateFrustumSlice pairs i with i + 4 and depends on it.
void CalculateFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    static const Vector3f kClip[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
        corners[i] = ProjectPoint(clipToWorld, kClip[i]);
}

void InterpolateFrustumSlice(const Vector3f corners[8], float a, float b, Vector3f out[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // Both corners are copied before anything is written, so out may be the same array as
        // corners. With depths 1 and 101, a at 0.25 gives 26.
        const Vector3f nearCorner = corners[i];
        const Vector3f farCorner = corners[i + 4];
        out[i] = nearCorner * (1.0f - a) + farCorner * a;
        out[i + 4] = nearCorner * (1.0f - b) + farCorner * b;
    }
}

// Cuts the slice by the six sides of the box in turn and returns the vertices left over,
// duplicates included, or nothing when the two do not meet. The points are meant for bounds.
std::vector<Vector3f> ClipFrustumSliceToBox(const Vector3f slice[8], const MinMaxBox& box)
{
    static const int kQuads[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                     {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<Polygon> faces;
    for (const auto& quad : kQuads)
        faces.push_back({slice[quad[0]], slice[quad[1]], slice[quad[2]], slice[quad[3]]});
    const Plane planes[6] = {Plane(Vector3f(0, 1, 0), -box.m_Min.y), Plane(Vector3f(0, -1, 0), box.m_Max.y),
                             Plane(Vector3f(1, 0, 0), -box.m_Min.x), Plane(Vector3f(-1, 0, 0), box.m_Max.x),
                             Plane(Vector3f(0, 0, 1), -box.m_Min.z), Plane(Vector3f(0, 0, -1), box.m_Max.z)};
    for (int p = 0; p < 6; ++p)
    {
        std::vector<Vector3f> cap;
        std::vector<Polygon> kept;
        for (const Polygon& face : faces)
        {
            Polygon clipped = ClipFace(face, planes[p], cap);
            if (!clipped.empty())
                kept.push_back(std::move(clipped));
        }
        // The cap closes the body again so that later planes can cut it. Without caps a box wholly
        // inside the slice would lose every face and look empty. The last cut needs none, since
        // its corners are already vertices of the kept faces.
        if (p < 5 && !cap.empty())
            kept.push_back(std::move(cap));
        faces = std::move(kept);
    }
    std::vector<Vector3f> points;
    for (const Polygon& face : faces)
        points.insert(points.end(), face.begin(), face.end());
    return points;
}

Rectf CalculateLightScreenRect(const Matrix4x4f& worldToClip, const Light& light)
{
    if (light.GetType() == kLightDirectional)
        return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    Plane nearPlane = PlaneFromRows(worldToClip, 2, 1.0f);
    // Moves the near plane slightly inwards, so that clipped vertices lie clearly in front of the
    // eye before the divide by w. A distance of -0.5 becomes -0.50005.
    nearPlane.distance -= 0.0001f * std::fabs(nearPlane.distance);
    return ClipPolygonsAndProjectBounds(LightVolumeFaces(light), nearPlane, worldToClip);
}

ShadowMapSize CalculateShadowMapSize(const ShadowCullData& data, const Light& light, int cascadeCount)
{
    const bool big = gGraphicsCaps.videoMemoryMB >= 480.0f;
    const int shift = data.resolutionShift;
    int size = 0;
    if (light.GetType() == kLightDirectional)
    {
        const int limit = std::min(big ? 4096 : 2048, gGraphicsCaps.maxRenderTextureSize);
        // A viewport of 1920 by 1080 gives 3648, rounded up to 4096; a shift of 1 makes that 2048.
        // The result is then held between 32 and the limit.
        const float s = float(int(std::max(data.viewportWidth, data.viewportHeight))) * 1.9f;
        size = int(NextPowerOfTwo(s) >> shift);
        size = size < 32 ? 32 : std::min(size, limit);
        // Two cascades lie side by side, so halving the height keeps their tiles square: 2048 by
        // 1024 holds two of 1024.
        return {size, cascadeCount == 2 ? size / 2 : size};
    }
    const Rectf rect = CalculateLightScreenRect(data.worldToClip, light);
    // The larger side in pixels of the light's area on screen. Half of a 1920 by 1080 viewport
    // each way gives 960 and 540, so 960, which rounds up to 1024.
    float s = std::max(rect.height * data.viewportHeight, rect.width * data.viewportWidth);
    int limit = std::min(big ? 2048 : 1024, gGraphicsCaps.maxRenderTextureSize);
    if (light.GetType() == kLightPoint)
    {
        limit = std::min(big ? 1024 : 512, gGraphicsCaps.maxCubeMapSize);
        // One cube face shows just a part of the light's volume, so half the size serves.
        s *= 0.5f;
    }
    size = int(NextPowerOfTwo(s) >> shift);
    size = size <= 15 ? 16 : std::min(size, limit);
    return {size, size};
}

// Three tenths of the video memory left after screen and render textures. With 512 MB and 40 MB in
// use, 483328 KB remain and the budget is 144998. It turns negative when more is used than the
// card reports, and then no map fits. The sum is widened to 64 bits first so that it cannot
// overflow.
int CalculateShadowMemoryBudgetKB(float videoMemoryMB, int screenBytes, int renderTextureBytes)
{
    const std::int64_t used = (std::int64_t(screenBytes) + renderTextureBytes) / 1024;
    return int(0.3 * double(std::int64_t(1024.0f * videoMemoryMB) - used));
}

// Two bytes a pixel for depth, plus six faces of four bytes for a cube map. A 1024 square map
// takes 2048 KB, a cube map of 512 takes 6656 KB.
int EstimateShadowMapKB(int width, int height, bool cubeMap)
{
    const std::int64_t pixels = std::int64_t(width) * height;
    return int((2 * pixels + (cubeMap ? 6 * pixels * 4 : 0)) / 1024);
}

bool FitShadowMapToBudget(ShadowMapSize& size, bool cubeMap, int budgetKB)
{
    // Halves both sides, which keeps their ratio, until the estimate is below the budget; an equal
    // estimate is still too much. At 10000 KB a 4096 square map, 32768 KB, drops to 2048 and 8192
    // KB. Once a side reaches 4 the map is given up and the size left behind must not be used.
    while (EstimateShadowMapKB(size.width, size.height, cubeMap) >= budgetKB)
    {
        size.width /= 2;
        size.height /= 2;
        if (size.width <= 4 || size.height <= 4)
            break;
    }
    return size.width > 4 && size.height > 4;
}

// Adds one node without testing layers, the cast flag or any frustum; that is up to the caller.
// The bounds grow just when a slot can cast.
bool AddShadowCaster(SceneNode& node, ShadowCasters& casters, MinMaxBox* casterBounds)
{
    CasterMaterialCache materials = {};
    std::vector<ShadowCasterSlot> slots;
    FindCasterSlots(*node.renderer, materials, slots);
    if (!AppendShadowCaster(node, slots, casters))
        return false;
    if (casterBounds != nullptr)
        Grow(*casterBounds, node.worldAABB);
    return true;
}

// Appends to the list and the bounds without clearing them, and leaves both as they are when there
// is no scene. The camera mask in the data must be set beforehand.
void CullShadowCasters(const Light& light, MinMaxBox& casterBounds, ShadowCasters& casters,
                       const ShadowCullData& data, int frameIndex)
{
    Mivra::Scene* scene = GetScene();
    if (scene == nullptr)
        return;
    CullContext context{light, casterBounds, casters,
                        data,  frameIndex,   light.GetCullingMask() & data.cameraCullingMask};
    switch (light.GetType())
    {
    case kLightDirectional:
        GatherDirectionalCasters(context, *scene);
        break;
    case kLightSpot:
        GatherSpotCasters(context, *scene);
        break;
    default:
        GatherPointCasters(context, *scene);
        break;
    }
}

// Draws into whatever target, view and projection are current, so the callers set these first, and
// it can run repeatedly on one list.
void RenderShadowCasters(ShadowCasters& casters)
{
    GfxDevice& device = GetGfxDevice();
    for (const ShadowCaster& caster : casters.casters)
    {
        // A visibility handler run for a later node may have taken this one out after it was
        // appended, so the visible node is checked again before it is read.
        if ((caster.flags & kCasterCulled) != 0 || caster.node->visibleNode == nullptr)
            continue;
        SetBuiltin(kBuiltinVectorObjectScale, 0, 0, 0, 1);
        // Placing the object changes matrices on the device; putting them back after each caster
        // gives the next one the same light view.
        const Matrix4x4f view = device.GetViewMatrix();
        const Matrix4x4f world = device.GetWorldMatrix();
        const VisibleNode& visible = *caster.node->visibleNode;
        SetObjectMatrixOnDevice(visible.worldMatrix, visible.transformType);
        for (int p = caster.firstPart; p < caster.endPart; ++p)
        {
            const ShadowCasterPart& part = casters.parts[p];
            caster.renderer->ApplyCustomProperties(part.materialIndex);
            if (const ChannelAssigns* channels = part.shader->SetShadowCasterPass(*part.properties))
                caster.renderer->Render(part.subsetIndex, *channels);
        }
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
}

// Returns a pooled texture that the caller must give back, or null when there is nothing to draw
// or no room for it. On success the shadow texture stays the render target and the light's
// projection stays on the device.
RenderTexture* RenderShadowMap(ShadowCullData& data, const MinMaxBox& receiverBounds, Light& light,
                               Matrix4x4f matrices[4])
{
    if (receiverBounds.IsEmpty())
        return nullptr;
    const ShadowQuality quality = GetShadowQuality();
    // Splitting by distance is for perspective cameras; an orthographic one gets a single cascade.
    const bool cascaded = light.GetType() == kLightDirectional && !data.camera->GetOrthographic();
    const int resolution = light.GetShadowSettings().m_Resolution;
    // A resolution of -1 on the light defers to the quality setting. Level 2 gives shift 0 and the
    // full size, level 0 gives shift 2 and a quarter of it.
    data.resolutionShift = 2 - ClampedResolution(resolution == -1 ? quality.resolution : resolution);
    data.cameraCullingMask = data.camera->GetCullingMask();

    if (cascaded)
    {
        data.cascadeCount = ClampedCascades(quality.cascades);
        CalculateShadowCascadeSplits(data.nearClip, data.shadowDistance, data.cascadeCount,
                                     data.splitDistances, data.splitFractions);
        // Unused splits continue past the last real one, so no distance within the shadow range
        // falls into them. With two cascades ending at 100 the rest are 110 and 121.
        for (int i = data.cascadeCount + 1; i <= 4; ++i)
        {
            data.splitDistances[i] = data.splitDistances[i - 1] * 1.1f;
            data.splitFractions[i] = data.splitFractions[i - 1] * 1.1f;
        }
    }
    else
    {
        data.cascadeCount = 1;
        CalculateShadowCascadeSplits(data.nearClip, data.shadowDistance, 1, data.splitDistances,
                                     data.splitFractions);
    }
    // Matrices of cascades that are not drawn become all zero; this relies on the 16 elements
    // lying in one block.
    for (int i = data.cascadeCount; i < 4; ++i)
        std::fill(&matrices[i].Get(0, 0), &matrices[i].Get(0, 0) + 16, 0.0f);

    ShadowMapSize size = CalculateShadowMapSize(data, light, data.cascadeCount);
    const bool cubeMap = light.GetType() == kLightPoint;
    if (cubeMap && !gGraphicsCaps.hasRenderToCubemap)
        return nullptr;
    const GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
    const int budget = CalculateShadowMemoryBudgetKB(gGraphicsCaps.videoMemoryMB, stats.GetScreenBytes(),
                                                     stats.GetRenderTextureBytes());
    if (!FitShadowMapToBudget(size, cubeMap, budget))
        return nullptr;

    RenderBufferManager& pool = GetRenderBufferManager();
    // A cube map stores its distances in a colour format, with a depth buffer beside it; the other
    // types render straight into a depth texture.
    RenderTexture* texture = pool.GetTempBuffer(size.width, size.height, kDepthFormat16,
                                                cubeMap ? kRTFormatARGB32 : kRTFormatDepth, cubeMap, true);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetIsPowerOfTwo(true);
    if (!texture->IsCreated() && !texture->Create())
    {
        pool.ReleaseTempBuffer(texture);
        return nullptr;
    }

    ShadowCasters casters;
    // Counted before the terrains add their patches, so that clearing back to this number removes
    // those patches and nothing that was there before. Both ways out below have to do it.
    const std::size_t intermediateCount = data.intermediates->size();
    CullAllTerrainsShadowCaster(light);
    MinMaxBox casterBounds;
    const TimeManagerInterface* time = GetTimeManagerInterface();
    CullShadowCasters(light, casterBounds, casters, data, time != nullptr ? time->GetCullingFrameIndex() : 0);
    if (casters.casters.empty())
    {
        data.camera->ClearIntermediateRenderers(intermediateCount);
        pool.ReleaseTempBuffer(texture);
        return nullptr;
    }
    // Happens when the casters all lie outside the camera's view, and for spot and point lights,
    // which gather no bounds. The directional fit needs a box that is not empty.
    if (casterBounds.IsEmpty())
        casterBounds = receiverBounds;

    switch (light.GetType())
    {
    case kLightPoint:
        RenderPointLightShadows(*texture, light, casters);
        break;
    case kLightDirectional:
        RenderDirectionalLightShadows(*texture, data, receiverBounds, casterBounds, light, casters, matrices);
        break;
    default:
        RenderSpotLightShadows(*texture, light, casters, matrices[0]);
        break;
    }
    data.camera->ClearIntermediateRenderers(intermediateCount);
    return texture;
}
