/*
 * Draws a material over the renderers that lie in both a projector's frustum and the current
 * camera's. The projector registers with the render manager under a queue. RenderRenderable builds
 * the planes and matrices, gathers them in a ProjectorRenderData and has the scene's culling call
 * ProjectorRenderCallback, which draws a renderer again with the projector's material in place of
 * its own. Planes and matrices are worked out from the current fields at each draw, so changing a
 * field leaves nothing to refresh.
 */
#include "Runtime/Camera/Projector.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/Viewport.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <type_traits>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Projector, kConcreteClass, &Projector::InitializeClass,
                                            &Projector::CleanupClass)

namespace
{
constexpr TransferMetaFlags kProjectorMetaFlag = 0x800;
constexpr int kDefaultRenderQueue = 2000;
constexpr int kFarPlane = 5;

// Index 0 is the projection, 1 the distance and 2 the clip matrix; no other index is valid. The
// first call makes all three names, and InitializeClass makes that call early.
const FastPropertyName& ProjectorProperty(int which)
{
    static const FastPropertyName names[3] = {MakePropertyName("_Projector"),
                                              MakePropertyName("_ProjectorDistance"),
                                              MakePropertyName("_ProjectorClip")};
    return names[which];
}

// What one projector draw hands to its per-renderer callback.
struct ProjectorRenderData
{
    Projector* projector;
    Material* material;
    Shader* shader;
    int subShaderIndex;
    int passCount;
    // The camera's own far distance, kept apart because the callback overwrites the far plane for
    // each node.
    float cameraFarDistance;
    float layerFarOffsets[kCameraLayerCount];
    Plane cameraPlanes[6];
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
};

Matrix4x4f ScaleMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f TranslateMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// The identity with its first row replaced by (0, 0, 1, 0): x becomes z.
Matrix4x4f DepthToX()
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}

// The inverse of the world rotation and position (the identity without a transform).
Matrix4x4f WorldToLocalUnscaled(const Component& component)
{
    const Transform* transform = component.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetWorldToLocalTRMatrix() : Matrix4x4f::identity;
}

// A slot without a material, shader or runtime shader does not count as ignoring projectors, so it
// is drawn.
bool SlotIgnoresProjector(const BaseRenderer& renderer, int slot)
{
    const Material* material = renderer.GetMaterial(slot);
    if (material == nullptr)
        return false;
    const Shader* shader = material->GetShader();
    const ShaderLang::IntShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr && runtime->IgnoresProjector();
}

void ProjectorRenderCallback(void* userData, SceneNode& node, const Plane* /*planes*/, int frameStamp,
                             bool intermediate)
{
    ProjectorRenderData& data = *static_cast<ProjectorRenderData*>(userData);
    // Built from the saved distance each time; adding to the plane itself would pile up the
    // offsets of earlier nodes.
    data.cameraPlanes[kFarPlane].distance = data.cameraFarDistance + data.layerFarOffsets[node.layer & 31];
    // The scene culls against the projector's planes, so the camera's frustum has to be tested
    // here.
    if (!TestAABBAgainstFrustum(node.worldAABB, data.cameraPlanes))
        return;
    BaseRenderer& renderer = *node.renderer;
    // Marked seen first, so that a renderer no camera has found yet draws
    // with a fresh world matrix.
    if (!intermediate)
    {
        TouchVisibleNode(node, frameStamp);
        // A handler of the visibility message may have taken it out.
        if (node.visibleNode == nullptr)
            return;
    }
    Matrix4x4f world;
    renderer.GetWorldMatrix(world);
    ShaderLang::PropertySheet& properties = data.material->GetProperties();
    // Multiplying by the world matrix lets each matrix take object-space positions. The property
    // sheet belongs to the one material used for the whole draw, so the values are replaced for
    // each renderer before its passes are set.
    properties.SetMatrix(ProjectorProperty(0), data.projectorMatrix * world);
    properties.SetMatrix(ProjectorProperty(1), data.distanceMatrix * world);
    properties.SetMatrix(ProjectorProperty(2), data.clipMatrix * world);
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // An intermediate renderer may come without a visible node and then gets transform type 0.
    SetObjectMatrixOnDevice(world, node.visibleNode != nullptr ? node.visibleNode->transformType : 0);
    for (int pass = 0; pass < data.passCount; ++pass)
    {
        // A pass that yields no channels is skipped, and the later passes still draw.
        const ChannelAssigns* channels =
            data.material->SetPassWithShader(pass, *data.shader, data.subShaderIndex);
        if (channels == nullptr)
            continue;
        for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        {
            if (!SlotIgnoresProjector(renderer, slot))
                renderer.Render(renderer.GetSubsetIndex(slot), *channels);
        }
    }
    // The view goes back first, since setting it resets the world matrix. The next callback then
    // finds both as this one did.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(savedWorld);
}
} // namespace

template <class TransferFunction> void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Only SafeBinaryRead can meet the old layout. For other transfer functions the version test
    // is not even compiled, and they use the current layout.
    bool oldLayout = false;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        oldLayout = !transfer.IsCurrentVersion();
    Viewport viewport;
    // The old layout kept the six lens values in one nested Viewport. They are read into a local
    // and copied to the fields below; material and ignored layers are common to both layouts.
    if (oldLayout)
        transfer.Transfer(viewport, "m_Viewport");
    else
    {
        transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", kProjectorMetaFlag);
        transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", kProjectorMetaFlag);
        transfer.Transfer(m_FieldOfView, "m_FieldOfView", kProjectorMetaFlag);
        transfer.Transfer(m_AspectRatio, "m_AspectRatio");
        transfer.Transfer(m_Orthographic, "m_Orthographic");
        transfer.Align();
        transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    }
    transfer.TransferWithTypeString(m_Material, "m_Material", "PPtr<Material>", kProjectorMetaFlag);
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    if (oldLayout)
    {
        m_NearClipPlane = viewport.nearClip;
        m_FarClipPlane = viewport.farClip;
        m_FieldOfView = viewport.fov;
        m_AspectRatio = viewport.aspect;
        m_Orthographic = viewport.orthographic;
        m_OrthographicSize = viewport.orthographicSize;
    }
}

MIVRA_IMPLEMENT_SERIALIZE(Projector)

Projector::Projector(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

Projector::~Projector()
{
    // The manager must not be left holding a projector that no longer exists.
    RemoveFromManager();
}

void Projector::InitializeClass()
{
    // Data stored with the capital G in these two names still loads into the present fields.
    RegisterFieldRename(kClassName, "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename(kClassName, "m_OrthoGraphicSize", "m_OrthographicSize");
    ProjectorProperty(0);
}

void Projector::ResetToDefaults()
{
    // The material is not reset here.
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers.m_Bits = 0;
}

void Projector::AddToManager()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // Removed first, so that a repeated call moves the projector to the material's present queue
    // instead of adding it twice.
    manager->RemoveRenderable(*this);
    Material* material = m_Material;
    const int queue = material != nullptr ? material->GetRenderQueue() : kDefaultRenderQueue;
    // A queue of 2000, or no material, selects kDefaultProjectorQueue; a material with queue 3000
    // keeps 3000.
    manager->AddRenderable(*this, queue == kDefaultRenderQueue ? kDefaultProjectorQueue : queue);
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(*this);
}

Matrix4x4f Projector::GetProjectionMatrix() const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        // The size is half the height. Size 10 with aspect 2 spans -20 to 20 in x and -10 to 10 in
        // y.
        const float s = m_OrthographicSize;
        projection.SetOrtho(-s * m_AspectRatio, s * m_AspectRatio, -s, s, m_NearClipPlane, m_FarClipPlane);
    }
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

Matrix4x4f Projector::GetWorldToClipMatrix() const
{
    // Read from right to left: world to local, then z negated because the projector looks along
    // its local +z while the projection expects -z, then the projection. The transform's scale
    // plays no part.
    return GetProjectionMatrix() * ScaleMatrix(1.0f, 1.0f, -1.0f) * WorldToLocalUnscaled(*this);
}

void Projector::GetProjectorMatrices(Matrix4x4f& projector, Matrix4x4f& distance, Matrix4x4f& clip) const
{
    const Matrix4x4f worldToLocal = WorldToLocalUnscaled(*this);
    const float f = m_FarClipPlane;
    const float n = m_NearClipPlane;
    // Halving x and y before the projection and adding 0.5 after it turns the range -1 to 1 into 0
    // to 1. The addition is multiplied by w, so it is still 0.5 after the divide: the left edge
    // gets 0, the center 0.5.
    projector = TranslateMatrix(0.5f, 0.5f, 0.0f) * GetProjectionMatrix() * ScaleMatrix(1.0f, 1.0f, -1.0f) *
                ScaleMatrix(0.5f, 0.5f, 1.0f) * worldToLocal;
    // x becomes local z divided by the far distance: with far 100, a point 25 ahead gets 0.25.
    distance = DepthToX() * ScaleMatrix(1.0f / f, 1.0f / f, 1.0f / f) * worldToLocal;
    const float range = 1.0f / (f - n);
    // x becomes (z - n) / (f - n), which is 0 at the near plane and 1 at the far one. With near 20
    // and far 100, z 40 gives 20 / 80 = 0.25.
    clip = DepthToX() * ScaleMatrix(range, range, range) * TranslateMatrix(-n, -n, -n) * worldToLocal;
}

void Projector::RenderRenderable()
{
    Material* material = m_Material;
    Camera* camera = FindCurrentCamera();
    Mivra::Scene* scene = GetScene();
    if (material == nullptr || camera == nullptr || scene == nullptr)
        return;
    // This tests the projector's own layer against the camera's mask. m_IgnoreLayers, used for the
    // culling below, concerns the layers of the renderers it falls on.
    if ((camera->GetCullingMask() & (1u << (GetGameObject()->GetLayer() & 31))) == 0)
        return;
    Plane projectorPlanes[6];
    ExtractProjectionPlanes(GetWorldToClipMatrix(), projectorPlanes);

    ProjectorRenderData data;
    ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), data.cameraPlanes);
    data.cameraFarDistance = data.cameraPlanes[kFarPlane].distance;
    camera->GetLayerCullDistanceOffsets(data.layerFarOffsets);
    GetProjectorMatrices(data.projectorMatrix, data.distanceMatrix, data.clipMatrix);
    data.projector = this;
    data.material = material;
    data.shader = material->GetShader();
    data.subShaderIndex = 0;
    data.passCount = material->GetPassCount();
    if (data.shader == nullptr)
        return;

    // Vertex lights left enabled by an earlier draw could otherwise affect the projector's passes.
    DisableVertexLights();
    // The projector's far plane applies to every layer alike.
    float farDistances[Mivra::Scene::kLayerCount];
    for (float& distance : farDistances)
        distance = projectorPlanes[kFarPlane].distance;
    const TimeManagerInterface* time = GetTimeManagerInterface();
    // The ignored layers are inverted into the layers to draw on: a mask of 0x100 leaves out layer
    // 8 alone, and 0 leaves out none. The callbacks get a pointer to a local, so they have to run
    // before CullRenderers returns.
    scene->CullRenderers(Vector3f(0.0f, 0.0f, 0.0f), &ProjectorRenderCallback, &data, projectorPlanes,
                         ~m_IgnoreLayers.m_Bits, farDistances, &camera->GetIntermediateRenderers(), false,
                         time != nullptr ? time->GetCullingFrameIndex() : 0);
}

Material* Projector::GetMaterial() const
{
    return m_Material;
}

void Projector::SetMaterial(Material* material)
{
    m_Material = material;
}

// Each setter stores the value as given and marks the object dirty. For IgnoreLayers the value is
// the raw mask, with bit n standing for layer n.
#define MIVRA_PROJECTOR_SETTER(Name, Type, field)                                                            \
    void Projector::Set##Name(Type value)                                                                    \
    {                                                                                                        \
        field = value;                                                                                       \
        SetDirty();                                                                                          \
    }
MIVRA_PROJECTOR_SETTER(NearClipPlane, float, m_NearClipPlane)
MIVRA_PROJECTOR_SETTER(FarClipPlane, float, m_FarClipPlane)
MIVRA_PROJECTOR_SETTER(FieldOfView, float, m_FieldOfView)
MIVRA_PROJECTOR_SETTER(AspectRatio, float, m_AspectRatio)
MIVRA_PROJECTOR_SETTER(Orthographic, bool, m_Orthographic)
MIVRA_PROJECTOR_SETTER(OrthographicSize, float, m_OrthographicSize)
MIVRA_PROJECTOR_SETTER(IgnoreLayers, std::uint32_t, m_IgnoreLayers.m_Bits)
#undef MIVRA_PROJECTOR_SETTER
