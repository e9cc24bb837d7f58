/*
 * Lays the pictures of the tree kinds side by side in one render texture and draws them with a
 * hidden orthographic camera. The constructor fixes one area per kind known at that time;
 * UpdateImposters then turns the hidden camera like the viewer, clears the texture and calls
 * RenderPrototype for the areas. The angles of the last drawing decide whether a new one is needed
 * and also feed the billboard factors. Where the device lacks support, the constructor stops
 * early, no camera exists and updates return at once.
 */
#include "Runtime/Terrain/TreeImposterTexture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Terrain/TerrainDatabases.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// No real angle equals infinity, so it can mark pictures that were never drawn or were
// invalidated.
constexpr float kNeverRendered = std::numeric_limits<float>::infinity();
constexpr float kTurnToRedraw = 0.0017453292f;
constexpr float kPi = 3.1415927f;
constexpr int kClearColorAndDepth = 2;
constexpr int kDontClear = 4;
constexpr int kImmediateFlags = 10;
constexpr int kHiddenFlags = 13;
constexpr int kTextureHideFlags = 4;
constexpr int kImposterCreatedByCode = 4;

// Doubles up to the first power not below w, then steps back if the lower one is strictly closer:
// 600 gives 512, 768 gives 1024, and 0 gives 1.
unsigned NearestPowerOfTwo(unsigned w)
{
    unsigned p = 1;
    while (p < w)
        p <<= 1;
    // Ties go to the larger power.
    if (p > 1 && int(w) - int(p / 2) < int(p) - int(w))
        p /= 2;
    return p;
}
} // namespace

bool TreeImposterTexture::IsSupportedByDevice()
{
    return RenderTexture::IsRenderTextureSupported() && RenderTexture::IsEnabled() &&
           gGraphicsCaps.hasVertexPrograms;
}

// Aspects 0.5 and 2 need 129 + 257 = 386 pixels, which leads to a width of 512. Their shares are
// 128/386 and 256/386, so the pictures stretch to about 170 and 340 pixels before the margins come
// off.
ImposterLayout TreeImposterTexture::Layout(const std::vector<float>& aspects)
{
    float total = 0.0f;
    for (float aspect : aspects)
        total += kImageHeight * std::min(aspect, 1.0f) + 1.0f;
    const float rounded = total + 0.5f;
    // Converting a negative or NaN float to unsigned is undefined, so such a total becomes 0,
    // which still yields a width of 1 and no division by zero below.
    const unsigned w = rounded > 0.0f ? unsigned(rounded) : 0u;
    ImposterLayout layout;
    layout.width = int(std::min(NearestPowerOfTwo(w), unsigned(kMaximumWidth)));
    const float texel = 1.0f / float(layout.width);
    float left = 0.0f;
    for (float aspect : aspects)
    {
        const float share = kImageHeight * std::min(aspect, 1.0f) / total;
        layout.areas.emplace_back(left + texel, 0.0f, share - 2.0f * texel, 1.0f);
        left += share;
    }
    return layout;
}

float TreeImposterTexture::DeltaAngleRad(float a, float b)
{
    const float turn = 2.0f * kPi;
    const float d = a - b;
    // The floor brings the difference into one turn counted from 0. For 6.2 and 0.1 that is 6.1,
    // which lies above pi and so becomes about -0.18.
    float wrapped = d - turn * std::floor(d / turn);
    if (wrapped > kPi)
        wrapped -= turn;
    return wrapped;
}

BillboardFactors TreeImposterTexture::GetBillboardFactors(float pitch)
{
    // An angle just below a full turn is a small negative tilt: 350 degrees becomes -10, so the
    // factors measure the tilt from the horizon.
    float a = pitch * 0.5f / kPi * 360.0f;
    if (a > 90.0f)
        a -= 360.0f;
    BillboardFactors factors;
    factors.f1 = std::abs(a) / 90.0f;
    factors.f3 = 1.0f - std::cos(a / 360.0f * 2.0f * kPi);
    factors.f2 = 0.1f;
    if (std::abs(a) >= 40.0f)
    {
        // Smooth step from 40 to 90 degrees with a floor of 0.1, so the curve joins the constant
        // without a jump: 45 degrees gives 0.028 and hence 0.1, 65 degrees gives 0.5.
        float s = std::clamp((std::abs(a) - 40.0f) / 50.0f, 0.0f, 1.0f);
        s = 3.0f * s * s - 2.0f * s * s * s;
        factors.f2 = s > 0.1f ? s : 0.1f;
    }
    return factors;
}

TreeImposterTexture::TreeImposterTexture(const TreeDatabase& database)
    : m_Database(&database), m_LastPitch(kNeverRendered), m_LastYaw(kNeverRendered)
{
    if (!IsSupportedByDevice())
        return;
    m_Supported = true;
    std::vector<float> aspects;
    for (const TreePrototypeRenderData& data : database.GetRenderData())
        aspects.push_back(data.treeAspect);
    ImposterLayout layout = Layout(aspects);
    m_Areas = std::move(layout.areas);

    auto* texture = static_cast<RenderTexture*>(
        Object::CreateObjectByClassID(RenderTexture::kClassID, 0, nullptr, kCreateObjectDefault));
    texture->ResetToDefaults();
    texture->SetHideFlags(kTextureHideFlags);
    texture->SetWidth(layout.width);
    texture->SetHeight(kImageHeight);
    texture->SetColorFormat(0);
    texture->SetDepthFormat(1);
    texture->SetCubemap(false);
    texture->SetName("Tree Imposter Texture");
    texture->SetIsPowerOfTwo(true);
    texture->SetMipMap(true);
    texture->SetMipMapBias(-1.0f);
    texture->OnAfterLoad(kImposterCreatedByCode);
    m_Texture = texture;

    GameObject* cameraObject = CreateGameObjectWithComponents("Imposter Camera", {"Transform", "Camera"});
    m_CameraObject = cameraObject;
    Camera* camera = cameraObject->QueryComponent<Camera>();
    camera->SetTargetTexture(texture);
    camera->SetClearFlags(kClearColorAndDepth);
    camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    camera->SetOrthographic(true);
    // An empty mask keeps scene objects out: the camera's own rendering clears or sets up the
    // view, and RenderPrototype draws the trees by hand.
    camera->SetCullingMask(0);
    camera->SetEnabled(false);
    cameraObject->SetHideFlags(kHiddenFlags);
}

TreeImposterTexture::~TreeImposterTexture()
{
    DestroyObjectLocked(m_CameraObject);
    DestroyObjectLocked(m_Texture);
}

RenderTexture* TreeImposterTexture::GetTexture() const
{
    return m_Texture;
}

Camera* TreeImposterTexture::GetCamera() const
{
    GameObject* cameraObject = m_CameraObject;
    return cameraObject != nullptr ? cameraObject->QueryComponent<Camera>() : nullptr;
}

void TreeImposterTexture::Invalidate()
{
    m_LastPitch = kNeverRendered;
    m_LastYaw = kNeverRendered;
}

bool TreeImposterTexture::IsTurnBelowRedraw(float lastPitch, float lastYaw, float pitch, float yaw)
{
    return lastPitch != kNeverRendered && std::abs(DeltaAngleRad(pitch, lastPitch)) < kTurnToRedraw &&
           lastYaw != kNeverRendered && std::abs(DeltaAngleRad(yaw, lastYaw)) < kTurnToRedraw;
}

// Angles are compared with those last drawn, not last seen, so slow turns add up: 0.04 degree a
// frame redraws on the third frame.
bool TreeImposterTexture::NeedsUpdate(float pitch, float yaw) const
{
    const RenderTexture* texture = m_Texture;
    return texture == nullptr || !texture->IsCreated() ||
           !IsTurnBelowRedraw(m_LastPitch, m_LastYaw, pitch, yaw);
}

void TreeImposterTexture::UpdateImposters(const Camera& camera)
{
    Camera* imposterCamera = GetCamera();
    GameObject* viewer = camera.GetGameObject();
    const Transform* viewerTransform = viewer != nullptr ? viewer->QueryComponent<Transform>() : nullptr;
    if (imposterCamera == nullptr || viewerTransform == nullptr)
        return;
    const Vector3f euler = QuaternionToEuler(viewerTransform->GetWorldRotation());
    if (!NeedsUpdate(euler.x, euler.y))
        return;
    m_LastPitch = euler.x;
    m_LastYaw = euler.y;
    Transform* transform = imposterCamera->GetGameObject()->QueryComponent<Transform>();
    constexpr float kDegrees = 57.295776f;
    transform->SetLocalEulerAngles(Vector3f(euler.x * kDegrees, euler.y * kDegrees, 0.0f));
    // Taken before RenderPrototype moves the camera from kind to kind; the rotation columns are
    // what TreeRenderer reads from it.
    m_CameraToWorld = imposterCamera->GetCameraToWorldMatrix();

    RenderManager* manager = GetRenderManagerPtr();
    Camera* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    imposterCamera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    imposterCamera->SetClearFlags(kClearColorAndDepth);
    // This pass over the full texture does the clearing; the later ones use kDontClear so that one
    // picture does not wipe another.
    imposterCamera->RenderImmediately(kImmediateFlags, nullptr, "");
    const std::vector<TreePrototypeRenderData>& renderData = m_Database->GetRenderData();
    const std::size_t pictured = std::min(renderData.size(), m_Areas.size());
    for (std::size_t i = 0; i < pictured; ++i)
        RenderPrototype(m_Areas[i], renderData[i]);
    // Rendering with the hidden camera changes the current camera, so the one in use before is put
    // back.
    if (current != nullptr)
        current->MakeCurrent();
}

void TreeImposterTexture::RenderPrototype(const Vector4f& area, const TreePrototypeRenderData& data)
{
    Mesh* mesh = data.mesh;
    Camera* camera = GetCamera();
    if (data.billboardMaterials.empty() || mesh == nullptr || camera == nullptr)
        return;
    Transform* transform = camera->GetGameObject()->QueryComponent<Transform>();
    const Vector3f middle(0.0f, data.treeTop - data.treeHeight / 2.0f, 0.0f);
    // An orthographic view keeps its scale at any distance, so stepping back 2 * (4 + 10) = 28
    // units for a tree 4 wide and 10 high just keeps it in front of the camera.
    const Vector3f back = RotateVectorByQuat(
        transform->GetWorldRotation(), Vector3f(0.0f, 0.0f, -2.0f * (data.treeWidth + data.treeHeight)));
    transform->SetWorldPosition(middle + back);
    camera->SetClearFlags(kDontClear);
    camera->SetNormalizedViewportRect(Rectf(area.x, area.y, area.z, area.w));
    camera->SetAspect(std::min(data.treeAspect, 1.0f));
    // With the aspect capped at 1, a tree 4 by 10 is seen through a view of 4 by 10, and a tree 10
    // by 4 through one of 10 by 10.
    camera->SetOrthographicSize(std::max(data.treeWidth, data.treeHeight) / 2.0f);
    camera->RenderImmediately(kImmediateFlags, nullptr, "");

    static const FastPropertyName colorName = MakePropertyName("_Color");
    static const FastPropertyName cutoffName = MakePropertyName("_HalfOverCutoff");
    static const FastPropertyName bendName = MakePropertyName("_TerrainEngineBendTree");
    for (std::size_t i = 0; i < data.billboardMaterials.size(); ++i)
    {
        Material* material = data.billboardMaterials[i];
        if (material == nullptr)
            continue;
        material->SetColor(colorName, data.colors[i]);
        material->SetFloat(cutoffName, data.halfOverCutoff[i]);
        material->SetMatrix(bendName, Matrix4x4f::identity);
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
        {
            if (const ChannelAssigns* channels = material->SetPass(pass))
                DrawMeshNow(*channels, *mesh, Vector3f::zero, Quaternionf::identity, int(i));
        }
    }
}
