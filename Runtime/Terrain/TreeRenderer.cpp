/*
 * Decides for each terrain tree whether it shows as a mesh, as a single billboard or within the
 * billboard mesh of a whole leaf, and queues renderers for that with a camera. Render clamps the
 * distances, lets CullTrees walk the partition into m_MeshTrees, m_BillboardTrees and
 * m_BillboardNodes, brings the imposters up to date and queues the lists. RenderShadowCasters
 * refills m_MeshTrees and relies on the tree distance left by the last Render. The property block
 * is one scratch buffer, copied for each renderer. m_BillboardNodes holds raw pointers into
 * m_Root, so it must be cleared whenever the root is replaced.
 */
#include "Runtime/Terrain/TreeRenderer.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBillboards.h"
#include "Runtime/Terrain/TreeImposterTexture.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kBillboardMaterialHideFlags = 13;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kLightSlots = 4;
constexpr int kTreeLightmapIndex = 254;
constexpr float kShadowCasterCutoff = 0.525f;

// Zero above or below the box, as height is left out. A box from 5 to 15 on both axes and a point
// at x 18, z 10 give 3 * 3 = 9.
float SqrDistanceXZPointAABB(const Vector3f& p, const AABB& box)
{
    const float dx = std::max(std::abs(p.x - box.m_Center.x) - box.m_Extent.x, 0.0f);
    const float dz = std::max(std::abs(p.z - box.m_Center.z) - box.m_Extent.z, 0.0f);
    return dx * dx + dz * dz;
}

float SqrDistanceXZ(const Vector3f& a, const Vector3f& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}

// Besides the draw order this serves the limits on tree numbers, which cut surplus trees from the
// front. sqrViewDistance must be set beforehand.
void SortFarthestFirst(std::vector<TreeInstance>& trees)
{
    std::sort(trees.begin(), trees.end(),
              [](const TreeInstance& a, const TreeInstance& b)
              { return a.sqrViewDistance > b.sqrViewDistance; });
}

bool HasDrawableMaterial(const TreeDatabase& database)
{
    for (const TreePrototypeRenderData& data : database.GetRenderData())
    {
        if (!data.materials.empty())
            return true;
    }
    return false;
}

struct MeshTreeDraw
{
    Mesh* mesh;
    Material* material;
    int subMesh;
    bool shadows;
};

void AddTreeMeshRenderer(const MeshTreeDraw& draw, const Matrix4x4f& matrix, int layer, Camera& camera,
                         const MaterialPropertyBlock& block, const TreeInstance& tree, int lightmapIndex)
{
    auto* renderer = new IntermediateRenderer(matrix, draw.mesh, PPtr<Material>(draw.material), layer,
                                              draw.shadows, draw.shadows, draw.subMesh);
    MaterialPropertyBlock* copy = MaterialPropertyBlock::CreateCopy(block);
    renderer->SetPropertyBlock(copy);
    copy->Release();
    renderer->SetLightmapIndex(lightmapIndex == -1 ? -1 : kTreeLightmapIndex);
    // The shader scales the mesh: the bounds grow with it, the foot stays.
    AABB& bounds = renderer->GetSceneNode().worldAABB;
    // Uses the extent before it is scaled: a box from 0 to 10 at height scale 1.5 gets centre 5 +
    // 0.5 * 5 = 7.5 and then extent 7.5, so it runs from 0 to 15.
    bounds.m_Center.y += (tree.heightScale - 1.0f) * bounds.m_Extent.y;
    bounds.m_Extent = Vector3f(bounds.m_Extent.x * tree.widthScale, bounds.m_Extent.y * tree.heightScale,
                               bounds.m_Extent.z * tree.widthScale);
    camera.GetIntermediateRenderers().push_back(renderer);
}

Matrix4x4f TranslationTo(const Vector3f& position)
{
    Matrix4x4f matrix;
    matrix.SetTRS(position, Quaternionf::identity, Vector3f(1, 1, 1));
    return matrix;
}

Vector3f CameraPosition(const Camera& camera)
{
    GameObject* gameObject = camera.GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetWorldPosition() : Vector3f::zero;
}

float CurrentTime()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}
} // namespace

// The box is centred on the tree's position, not on the middle of its mesh, so wind is sampled
// around that point. A missing kind gives a box without size.
AABB GetTreeWindBounds(const TreeSpace& space, const TreeInstance& tree)
{
    const TreePrototypeRenderData* data = space.RenderDataOf(tree);
    const Vector3f extent = data != nullptr ? data->bounds.m_Extent : Vector3f::zero;
    return AABB(space.WorldPosition(tree), Vector3f(extent.x * tree.widthScale, extent.y * tree.heightScale,
                                                    extent.z * tree.widthScale));
}

// Combines a steady lean along the horizontal wind with a small wobble from noise. Both scale with
// bendAngle, so an angle of 0 gives an unturned tree.
Matrix4x4f ComputeTreeBendMatrix(const AABB& windBounds, float bendAngle, float time)
{
    Vector4f wind = ComputeTotalWindForce(GetWindZoneList(), windBounds);
    // A script may set a zone's strength to anything; a wind that is not a
    // number would bend every tree out of sight.
    if (!std::isfinite(wind.x) || !std::isfinite(wind.y) || !std::isfinite(wind.z) || !std::isfinite(wind.w))
        wind = Vector4f(0, 0, 0, 0);
    float h = std::sqrt(wind.z * wind.z + wind.x * wind.x);
    Vector3f axis = Vector3f::zero;
    // The axis lies flat and at right angles to the wind: wind along +x gives (0, 0, -1), and
    // turning about it tips the top towards +x. Almost no wind would mean dividing by almost 0, so
    // the lean is dropped.
    if (h > 1e-5f)
        axis = Vector3f(wind.z / h, 0.0f, -wind.x / h);
    else
        h = 0.0f;
    const Vector3f& w = windBounds.m_Center;
    // Position and time both enter the noise, so trees at different places sway out of step and
    // keep moving.
    const float nz = PerlinNoise2D(w.z * 0.22f - 4.3f * time, w.z * 9.005f);
    const float nx = PerlinNoise2D(w.x * 0.22f - 4.7f * time, w.x * 9.005f);
    const float g = bendAngle * kDegreesToRadians * wind.w;
    const Quaternionf wobble = QuaternionFromEuler(
        Vector3f(g * 0.7f * (nx + 0.69f) / 1.483f, 0.0f, g * 0.5f * (nz + 0.69f) / 1.483f));
    // A quaternion holds the sine and cosine of half the turn. A bendAngle of 2 and a wind of 0.5
    // lean the tree by 2 * 7 * 0.5 = 7 degrees, so half is 3.5.
    const float half = bendAngle * 7.0f * kDegreesToRadians * h * 0.5f;
    const float s = std::sin(half);
    const Quaternionf bend(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f::zero, bend * wobble, Vector3f(1, 1, 1));
    return matrix;
}

// Afterwards the cross fade is not negative and billboard plus fade does not exceed the tree
// distance: 490, 500 and 20 become 490, 500 and 10. Without imposters both limits meet and nothing
// remains for billboards.
TreeDistances ClampTreeDistances(bool impostersSupported, float b, float t, float f)
{
    if (!impostersSupported)
    {
        f = 0.0f;
        t = b;
    }
    b = std::min(b, t);
    // A NaN is not below 0 and std::min would hand it on, so it is tested by itself.
    f = std::isnan(f) || f < 0.0f ? 0.0f : std::min(f, t - b);
    return {b, t, f};
}

float ComputeTreeFade(float sqrDistance, float billboardDistance, float crossFadeLength)
{
    // No fade length means nothing to divide by; a mesh tree is then shown in full.
    if (std::abs(crossFadeLength) < 1e-6f)
        return 1.0f;
    // Runs from 1 at the billboard distance down to 0 at the end of the fade. With 50 and 20, a
    // tree at 60 gets 0.5, and one at 65 gets l = 0.25 and a fade of about 0.16.
    const float l = std::clamp(
        (crossFadeLength + billboardDistance - std::sqrt(sqrDistance)) / crossFadeLength, 0.0f, 1.0f);
    return 3.0f * l * l - 2.0f * l * l * l;
}

TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition, int lightmapIndex)
    : m_PropertyBlock(MaterialPropertyBlock::Create(MaterialPropertyBlock::kMeshTreeBufferSize)),
      m_LightmapIndex(lightmapIndex)
{
    // Leaving here keeps m_Database and m_Root null, which makes Render and the rebuild calls do
    // nothing. The property block already exists, as the destructor releases it in any case.
    if (!HasDrawableMaterial(database))
        return;
    m_Database = &database;
    m_TerrainInstanceID = database.GetOwner().GetInstanceID();
    m_TerrainSize = database.GetOwner().GetHeightmap().GetSize();
    m_TerrainPosition = terrainPosition;
    m_Imposters = std::make_unique<TreeImposterTexture>(database);
    ScriptMapper* mapper = GetScriptMapperIfExists();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/TerrainEngine/BillboardTree") : nullptr;
    if (shader == nullptr)
    {
        ReportLogMessage("Unable to find Hidden/TerrainEngine/BillboardTree shader", 0,
                         "Runtime/Terrain/TreeRenderer", __LINE__, kLogModeLog, 0, 0);
        shader = Shader::GetDefault();
    }
    Material* material = Material::CreateMaterial(*shader, kBillboardMaterialHideFlags);
    static const FastPropertyName mainTexName = MakePropertyName("_MainTex");
    material->SetTexture(mainTexName, m_Imposters->GetTexture());
    m_BillboardMaterial = material;
    ReplaceRoot(kLeafLimit);
}

TreeRenderer::~TreeRenderer()
{
    // Must come before m_Root is reset, since it reaches the leaves through raw pointers.
    CleanupBillboardMeshes();
    DestroyObjectLocked(m_BillboardMaterial);
    m_Imposters.reset();
    m_Root.reset();
    m_PropertyBlock->Release();
}

Material* TreeRenderer::GetBillboardMaterial() const
{
    return m_BillboardMaterial;
}

TreeSpace TreeRenderer::GetSpace() const
{
    TreeSpace space;
    space.renderData = m_Database != nullptr ? &m_Database->GetRenderData() : nullptr;
    space.terrainPosition = m_TerrainPosition;
    space.terrainSize = m_TerrainSize;
    return space;
}

// Expects m_Database to be set. An empty database leaves no root, and the render calls then return
// at once.
void TreeRenderer::ReplaceRoot(int leafLimit)
{
    m_Root.reset();
    // The old leaves and their billboard meshes are gone with the old root.
    m_BillboardNodes.clear();
    if (m_Database->GetInstances().empty())
        return;
    m_Root = std::make_unique<TreeBSPNode>();
    m_Root->trees = m_Database->GetInstances();
    m_Root->Build(GetSpace(), leafLimit);
}

// Looks the terrain up by ID because m_Database is a plain pointer that would dangle once the
// terrain is destroyed. Callers must ask before they read through it.
bool TreeRenderer::HasLiveDatabase() const
{
    return m_Database != nullptr && Object::LookupInstanceIDNoLock(m_TerrainInstanceID) != nullptr;
}

void TreeRenderer::RebuildPartition(int leafLimit)
{
    if (HasLiveDatabase())
        ReplaceRoot(leafLimit);
}

// Tries the cheap way first: the existing partition takes the tree. With no root, or when Insert
// refuses, the whole partition is built anew.
void TreeRenderer::InjectTree(const TreeInstance& tree)
{
    if (!HasLiveDatabase())
        return;
    if (m_Root != nullptr && m_Root->Insert(tree, GetSpace(), kLeafLimit))
        return;
    // The database holds the injected tree too.
    ReplaceRoot(kLeafLimit);
}

void TreeRenderer::InvalidateImposters()
{
    if (m_Imposters != nullptr)
        m_Imposters->Invalidate();
}

void TreeRenderer::EnsureImposters()
{
    const bool supported = TreeImposterTexture::IsSupportedByDevice();
    // New kinds need areas of their own.
    const bool kindsChanged =
        supported && m_Imposters->GetAreas().size() != m_Database->GetRenderData().size();
    // Without support the imposters hold no areas, so the number of kinds counts only with it;
    // otherwise they would be made anew on each frame.
    if (supported == m_Imposters->IsSupported() && !kindsChanged)
        return;
    m_Imposters.reset();
    m_Imposters = std::make_unique<TreeImposterTexture>(*m_Database);
    static const FastPropertyName mainTexName = MakePropertyName("_MainTex");
    if (Material* material = m_BillboardMaterial)
        material->SetTexture(mainTexName, m_Imposters->GetTexture());
}

// Walks the partition with the far side of each dividing plane first, so leaves are found roughly
// from far to near, the order in which their billboards are queued. A node too far off or out of
// view drops out with its children.
void TreeRenderer::CullNode(TreeBSPNode* node, const Plane* planes, const Vector3f& c)
{
    if (node == nullptr)
        return;
    const float dxz = SqrDistanceXZPointAABB(c, node->bounds);
    if (dxz > m_SqrTreeDistance || !TestAABBAgainstFrustum(node->bounds, planes))
        return;
    if (!node->IsLeaf())
    {
        const bool cameraBehind = node->plane.GetDistanceToPoint(c) <= 0.0f;
        CullNode(cameraBehind ? node->front.get() : node->back.get(), planes, c);
        CullNode(cameraBehind ? node->back.get() : node->front.get(), planes, c);
        return;
    }
    // dxz is the distance to the leaf's nearest point, so a leaf beyond the fade cannot hold a
    // mesh tree and is drawn whole. Nearer leaves are split tree by tree. Without imposters both
    // limits are equal, and each leaf that gets here takes this branch.
    if (dxz <= m_SqrCrossFadeEnd)
    {
        const TreeSpace space = GetSpace();
        for (TreeInstance& tree : node->trees)
        {
            if (!TestAABBAgainstFrustum(space.WorldBox(tree), planes))
                continue;
            // Stored with the tree because the copies in the lists are sorted, limited and faded
            // by it.
            tree.sqrViewDistance = SqrDistanceXZ(space.WorldPosition(tree), c);
            if (tree.sqrViewDistance < m_SqrCrossFadeEnd)
                m_MeshTrees.push_back(tree);
            else if (tree.sqrViewDistance < m_SqrTreeDistance)
                m_BillboardTrees.push_back(tree);
        }
        return;
    }
    node->direction = GetBillboardSortDirection(node->bounds, c);
    UseNodeBillboardMesh(*node);
    // A new mesh starts with sortedDirection -1, which matches no direction from 0 to 8, so it
    // gets sorted and thereby receives its first indices. Later the sort runs again only when the
    // camera changes sides.
    if (node->direction != node->sortedDirection)
    {
        node->sortedDirection = node->direction;
        SortNodeBillboards(*node, node->direction);
    }
}

void TreeRenderer::CollectShadowCasters(TreeBSPNode* node, const Plane* planes, const Vector3f& c)
{
    if (node == nullptr)
        return;
    // Nodes are tested by distance and not against the frustum, as trees out of view are the ones
    // wanted. m_SqrBillboardDistance holds the shadow distance at this point.
    if (SqrDistanceXZPointAABB(c, node->bounds) > m_SqrBillboardDistance ||
        SqrDistancePointAABB(c, node->bounds) > m_SqrTreeDistance)
        return;
    if (!node->IsLeaf())
    {
        const bool cameraBehind = node->plane.GetDistanceToPoint(c) <= 0.0f;
        CollectShadowCasters(cameraBehind ? node->front.get() : node->back.get(), planes, c);
        CollectShadowCasters(cameraBehind ? node->back.get() : node->front.get(), planes, c);
        return;
    }
    const TreeSpace space = GetSpace();
    for (TreeInstance& tree : node->trees)
    {
        tree.sqrViewDistance = SqrDistanceXZ(space.WorldPosition(tree), c);
        // Trees in view are left to Render; this picks those outside it, whose shadows can still
        // fall into the picture.
        if (tree.sqrViewDistance < m_SqrTreeDistance && !TestAABBAgainstFrustum(space.WorldBox(tree), planes))
            m_MeshTrees.push_back(tree);
    }
}

// billboardState is 0 without a mesh, 1 when used this frame and -1 when used last frame but not
// yet in this one. A leaf at -1 keeps its mesh and goes back to 1.
void TreeRenderer::UseNodeBillboardMesh(TreeBSPNode& leaf)
{
    if (leaf.billboardState == 0)
    {
        leaf.DestroyBillboardMesh();
        Mesh* mesh = CreateTreeMesh("tree billboard");
        BuildTreeBillboardMesh(*mesh, leaf.trees, GetSpace(), m_Imposters->GetAreas(), false);
        leaf.billboardMesh = mesh;
        leaf.sortedDirection = -1;
    }
    leaf.billboardState = 1;
    m_BillboardNodes.push_back(&leaf);
}

void TreeRenderer::SetBillboardProperties(const Camera& camera)
{
    // Quads must face the way the pictures were taken, so the axes come from the imposter camera's
    // last drawing, while the position is the current camera's. The spare fourth components carry
    // the pitch factors.
    const Matrix4x4f& m = m_Imposters->GetCameraToWorld();
    const BillboardFactors factors = m_Imposters->GetBillboardFactors();
    const Vector3f p = CameraPosition(camera);
    static const FastPropertyName rightName = MakePropertyName("_TreeBillboardCameraRight");
    static const FastPropertyName upName = MakePropertyName("_TreeBillboardCameraUp");
    static const FastPropertyName frontName = MakePropertyName("_TreeBillboardCameraFront");
    static const FastPropertyName positionName = MakePropertyName("_TreeBillboardCameraPos");
    static const FastPropertyName distancesName = MakePropertyName("_TreeBillboardDistances");
    m_PropertyBlock->Clear();
    m_PropertyBlock->AddVector(rightName, Vector4f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0.0f));
    m_PropertyBlock->AddVector(upName, Vector4f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), factors.f2));
    m_PropertyBlock->AddVector(frontName, Vector4f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), factors.f3));
    m_PropertyBlock->AddVector(positionName, Vector4f(p.x, p.y, p.z, factors.f1));
    m_PropertyBlock->AddVector(distancesName, Vector4f(m_SqrTreeDistance, 0.0f, 0.0f, 0.0f));
}

void TreeRenderer::QueueBillboards(Camera& camera, int layer)
{
    Material* material = m_BillboardMaterial;
    for (TreeBSPNode* leaf : m_BillboardNodes)
    {
        if (Mesh* mesh = leaf->billboardMesh)
            AddTreeBillboardRenderer(*mesh, material, layer, camera, *m_PropertyBlock);
    }
    if (!m_Imposters->IsSupported() || m_BillboardTrees.empty())
        return;
    // One mesh per 16250 quads, the most 16-bit indices reach.
    const std::size_t meshCount = (m_BillboardTrees.size() + kMaxQuadsPerMesh - 1) / kMaxQuadsPerMesh;
    // The pool grows and is not cut back, so spare meshes wait for a fuller frame until
    // CleanupBillboardMeshes destroys them.
    while (m_DynamicBillboardMeshes.size() < meshCount)
        m_DynamicBillboardMeshes.push_back(CreateTreeMesh(""));
    const std::span<const TreeInstance> trees(m_BillboardTrees);
    for (std::size_t k = 0; k < meshCount; ++k)
    {
        Mesh* mesh = m_DynamicBillboardMeshes[k];
        if (mesh == nullptr)
            continue;
        // 20000 trees fill one mesh with 16250 and a second with the other 3750. The list is
        // sorted farthest first, so filling in order keeps the far trees in the earlier meshes.
        const std::size_t first = k * kMaxQuadsPerMesh;
        BuildTreeBillboardMesh(
            *mesh, trees.subspan(first, std::min<std::size_t>(kMaxQuadsPerMesh, trees.size() - first)),
            GetSpace(), m_Imposters->GetAreas(), true);
        AddTreeBillboardRenderer(*mesh, material, layer, camera, *m_PropertyBlock);
    }
}

void TreeRenderer::SetLights(std::span<Light* const> lights) const
{
    static const FastPropertyName directionNames[kLightSlots] = {
        MakePropertyName("_TerrainTreeLightDirections0"), MakePropertyName("_TerrainTreeLightDirections1"),
        MakePropertyName("_TerrainTreeLightDirections2"), MakePropertyName("_TerrainTreeLightDirections3")};
    static const FastPropertyName colorNames[kLightSlots] = {
        MakePropertyName("_TerrainTreeLightColors0"), MakePropertyName("_TerrainTreeLightColors1"),
        MakePropertyName("_TerrainTreeLightColors2"), MakePropertyName("_TerrainTreeLightColors3")};
    ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties();
    if (sheet == nullptr)
        return;
    // Global values last from frame to frame, so slots without a light must be written too; lights
    // past the fourth are ignored.
    for (int i = 0; i < kLightSlots; ++i)
    {
        const Light* light = i < int(lights.size()) ? lights[i] : nullptr;
        GameObject* gameObject = light != nullptr ? light->GetGameObject() : nullptr;
        const Transform* transform =
            gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        if (transform == nullptr)
        {
            // Slots without a light are dark and keep their old direction.
            sheet->SetVector(colorNames[i], Vector4f(0, 0, 0, 0));
            continue;
        }
        // Local +z is where the light points; its negative leads from the tree back towards the
        // light.
        const Vector3f v = transform->RotateVectorToWorld(Vector3f(0, 0, 1));
        sheet->SetVector(directionNames[i], Vector4f(-v.x, -v.y, -v.z, 0.0f));
        const ColorRGBAf& color = light->GetColor();
        const float intensity = light->GetIntensity();
        sheet->SetVector(colorNames[i], Vector4f(color.r * intensity, color.g * intensity,
                                                 color.b * intensity, color.a * intensity));
    }
}

// The outer loop runs over slots, so the first sub-mesh of each tree is handled before any second
// one. Sub-meshes past the second are not visited.
template <class Draw> void TreeRenderer::ForEachMeshTreeSlot(const TreeSpace& space, Draw&& draw)
{
    for (int slot = 0; slot < 2; ++slot)
    {
        for (const TreeInstance& tree : m_MeshTrees)
        {
            const TreePrototypeRenderData* r = space.RenderDataOf(tree);
            Mesh* mesh = r != nullptr ? static_cast<Mesh*>(r->mesh) : nullptr;
            if (mesh != nullptr && int(mesh->GetSubMeshCount()) > slot && slot < int(r->materials.size()))
                draw(tree, r, mesh, slot);
        }
    }
}

void TreeRenderer::QueueMeshTrees(Camera& camera, int layer, float b, float f)
{
    const float time = CurrentTime();
    const BillboardFactors factors = m_Imposters->GetBillboardFactors();
    GameObject* viewer = camera.GetGameObject();
    const Transform* viewerTransform = viewer != nullptr ? viewer->QueryComponent<Transform>() : nullptr;
    const Vector3f u = viewerTransform != nullptr ? viewerTransform->RotateVectorToWorld(Vector3f(0, 0, 1))
                                                  : Vector3f(0, 0, 1);
    static const FastPropertyName bendName = MakePropertyName("_TerrainEngineBendTree");
    static const FastPropertyName colorName = MakePropertyName("_Color");
    static const FastPropertyName cutoffName = MakePropertyName("_Cutoff");
    static const FastPropertyName scaleName = MakePropertyName("_Scale");
    static const FastPropertyName squashNormalName = MakePropertyName("_SquashPlaneNormal");
    static const FastPropertyName squashAmountName = MakePropertyName("_SquashAmount");
    const TreeSpace space = GetSpace();
    ForEachMeshTreeSlot(
        space,
        [&](const TreeInstance& tree, const TreePrototypeRenderData* r, Mesh* mesh, int slot)
        {
            // The fade also weakens the bend, so a tree comes to rest as it nears its billboard,
            // whose picture is drawn without bend.
            const float fade = ComputeTreeFade(tree.sqrViewDistance, b, f);
            const Matrix4x4f bend =
                ComputeTreeBendMatrix(GetTreeWindBounds(space, tree), fade * r->bendFactor, time);
            const ColorRGBAf& base = r->colors[slot];
            const ColorRGBA32& c = tree.color;
            const ColorRGBA32& l = tree.lightmapColor;
            m_PropertyBlock->Clear();
            m_PropertyBlock->AddMatrix(bendName, bend);
            m_PropertyBlock->AddVector(colorName, Vector4f(base.r * (c.r / 255.0f) * (l.r / 255.0f),
                                                           base.g * (c.g / 255.0f) * (l.g / 255.0f),
                                                           base.b * (c.b / 255.0f) * (l.b / 255.0f),
                                                           base.a * (c.a / 255.0f) * (l.a / 255.0f)));
            m_PropertyBlock->AddFloat(cutoffName, 0.5f / r->halfOverCutoff[slot]);
            m_PropertyBlock->AddVector(scaleName,
                                       Vector4f(tree.widthScale, tree.heightScale, tree.widthScale, 1.0f));
            m_PropertyBlock->AddVector(
                squashNormalName,
                Vector4f(u.x, u.y, u.z, (r->treeTop - r->treeHeight / 2.0f) * tree.heightScale * factors.f2));
            // Goes from 1 for a full tree to 0.04 at the end of the fade, with 0.52 halfway, so it
            // does not reach 0.
            m_PropertyBlock->AddFloat(squashAmountName, (1.0f - fade) * 0.04f + fade);
            // The shadow flags go off as soon as the fade begins.
            const MeshTreeDraw draw{mesh, r->materials[slot], slot, fade >= 1.0f};
            AddTreeMeshRenderer(draw, TranslationTo(space.WorldPosition(tree)), layer, camera,
                                *m_PropertyBlock, tree, m_LightmapIndex);
        });
}

// Leaf meshes are kept by mark and sweep: last frame's leaves go to -1, culling puts those still
// in use back to 1, and the rest lose their mesh.
void TreeRenderer::CullTrees(const TreeDistances& distances, const Plane* planes,
                             const Vector3f& cameraPosition)
{
    m_CrossFadeLength = distances.crossFade;
    m_SqrTreeDistance = distances.tree * distances.tree;
    m_SqrBillboardDistance = distances.billboard * distances.billboard;
    m_SqrCrossFadeEnd =
        (distances.billboard + distances.crossFade) * (distances.billboard + distances.crossFade);
    // A copy is needed, since culling refills m_BillboardNodes while the sweep still has to visit
    // the old leaves.
    const std::vector<TreeBSPNode*> lastFrame = m_BillboardNodes;
    for (TreeBSPNode* leaf : lastFrame)
    {
        if (leaf->billboardState == 1)
            leaf->billboardState = -1;
    }
    m_BillboardNodes.clear();
    m_MeshTrees.clear();
    m_BillboardTrees.clear();
    CullNode(m_Root.get(), planes, cameraPosition);
    for (TreeBSPNode* leaf : lastFrame)
    {
        if (leaf->billboardState == -1)
        {
            leaf->DestroyBillboardMesh();
            leaf->billboardState = 0;
        }
    }
}

void TreeRenderer::Render(Camera& camera, std::span<Light* const> lights, float b, float t, float f,
                          int maxMeshTrees, int layer)
{
    if (m_Root == nullptr || !HasLiveDatabase())
        return;
    // Comes before culling, which builds leaf meshes from the imposters' areas.
    EnsureImposters();
    const bool supported = m_Imposters->IsSupported();
    const TreeDistances distances = ClampTreeDistances(supported, b, t, f);
    b = distances.billboard;
    f = distances.crossFade;
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    CullTrees(distances, planes, CameraPosition(camera));

    SortFarthestFirst(m_MeshTrees);
    // A negative limit means none. With 120 mesh trees and a limit of 100, the 20 farthest move to
    // the billboards, which is why those are sorted only afterwards.
    if (maxMeshTrees >= 0 && int(m_MeshTrees.size()) > maxMeshTrees)
    {
        const auto surplus = m_MeshTrees.begin() + (m_MeshTrees.size() - std::size_t(maxMeshTrees));
        m_BillboardTrees.insert(m_BillboardTrees.end(), m_MeshTrees.begin(), surplus);
        m_MeshTrees.erase(m_MeshTrees.begin(), surplus);
    }
    SortFarthestFirst(m_BillboardTrees);

    SetLights(lights);
    const RenderSettings* settings = GetRenderSettings();
    if (GfxDevice* device = GetGfxDevicePtr(); device != nullptr && settings != nullptr)
    {
        const ColorRGBAf& ambient = settings->GetAmbientLight();
        device->SetAmbient(
            ColorRGBAf(ambient.r * 0.5f, ambient.g * 0.5f, ambient.b * 0.5f, ambient.a * 0.5f));
    }
    // The billboard properties and mesh trees below read the camera matrix and pitch of this
    // drawing, so it has to come first.
    if (supported)
        m_Imposters->UpdateImposters(camera);
    SetBillboardProperties(camera);
    QueueBillboards(camera, layer);
    QueueMeshTrees(camera, layer, b, f);
}

void TreeRenderer::QueueShadowCasters(Camera& camera, int layer)
{
    const float time = CurrentTime();
    static const FastPropertyName bendName = MakePropertyName("_TerrainEngineBendTree");
    static const FastPropertyName cutoffName = MakePropertyName("_Cutoff");
    static const FastPropertyName scaleName = MakePropertyName("_Scale");
    const TreeSpace space = GetSpace();
    ForEachMeshTreeSlot(
        space,
        [&](const TreeInstance& tree, const TreePrototypeRenderData* r, Mesh* mesh, int slot)
        {
            m_PropertyBlock->Clear();
            m_PropertyBlock->AddMatrix(
                bendName, ComputeTreeBendMatrix(GetTreeWindBounds(space, tree), r->bendFactor, time));
            m_PropertyBlock->AddFloat(cutoffName, kShadowCasterCutoff);
            m_PropertyBlock->AddVector(scaleName,
                                       Vector4f(tree.widthScale, tree.heightScale, tree.widthScale, 1.0f));
            const MeshTreeDraw draw{mesh, r->materials[slot], slot, true};
            AddTreeMeshRenderer(draw, TranslationTo(space.WorldPosition(tree)), layer, camera,
                                *m_PropertyBlock, tree, m_LightmapIndex);
        });
}

void TreeRenderer::RenderShadowCasters(Camera& camera, float shadowDistance, int maxTrees, int layer)
{
    if (m_Root == nullptr || !HasLiveDatabase())
        return;
    // Borrows the field that CollectShadowCasters tests; the next CullTrees sets it again.
    m_SqrBillboardDistance = shadowDistance * shadowDistance;
    const Vector3f c = CameraPosition(camera);
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    m_MeshTrees.clear();
    CollectShadowCasters(m_Root.get(), planes, c);
    // Sorting is needed just for the cut: 150 trees and a limit of 100 drop the 50 farthest. A
    // negative limit keeps the whole list.
    if (maxTrees >= 0 && int(m_MeshTrees.size()) > maxTrees)
    {
        SortFarthestFirst(m_MeshTrees);
        m_MeshTrees.erase(m_MeshTrees.begin(),
                          m_MeshTrees.begin() + (m_MeshTrees.size() - std::size_t(maxTrees)));
    }
    QueueShadowCasters(camera, layer);
}

// Leaves with a mesh are found in m_BillboardNodes, as CullTrees destroys the meshes of leaves
// that dropped out. State 0 makes the next use build a new one.
void TreeRenderer::CleanupBillboardMeshes()
{
    for (TreeBSPNode* leaf : m_BillboardNodes)
    {
        if (leaf->billboardState != 0)
        {
            leaf->DestroyBillboardMesh();
            leaf->billboardState = 0;
        }
    }
    m_BillboardNodes.clear();
    for (PPtr<Mesh> mesh : m_DynamicBillboardMeshes)
        DestroyObjectLocked(mesh);
    m_DynamicBillboardMeshes.clear();
}
