/*
 * Registers renderers in two intrusive lists and reports those a viewer can see through a
 * callback. A renderer starts in the dynamic list; the first cull after visibility data was
 * decoded moves those the data names into the static list and gives them an index. When the
 * viewer's cell is known, static renderers come straight from that cell's index list, while
 * dynamic and intermediate ones have their boxes tested against the cell. Layer, per-layer
 * distance and frustum are tested in either case. Callbacks may add and remove renderers, which is
 * why removal also adjusts the walks in progress.
 */
#include "Runtime/Camera/Scene.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
// Matches the order in which ExtractProjectionPlanes fills its array.
constexpr int kFarPlane = 5;
// Index buffers up to this size live on the stack.
constexpr std::size_t kStackIndexCount = 1999 / sizeof(std::int32_t);

SceneNode& NodeOf(IntrusiveListNode& link)
{
    return *static_cast<ListNode<SceneNode>&>(link).GetData();
}

// Steps 1 to 3 of the renderer test: layer, per-layer far plane, frustum.
bool PassesLayerAndFrustum(const SceneNode& node, Plane* planes, std::uint32_t layerMask,
                           const float* layerFarDistances)
{
    // The mask keeps the shift below 32 and the index within the 32 layer distances.
    const std::uint32_t layer = static_cast<std::uint32_t>(node.layer) & 31u;
    if ((layerMask & (1u << layer)) == 0)
        return false;
    // Overwrites the caller's plane and leaves it so. The callback thus sees the far distance of
    // the node's own layer, and CullRenderers has to restore the original at its end.
    planes[kFarPlane].distance = layerFarDistances[layer];
    return TestAABBAgainstFrustum(node.worldAABB, planes);
}

bool PassesBoxTest(const PVSData* pvs, int cell, const SceneNode& node)
{
    // Without data, or with the viewer in no known cell, nothing is rejected here.
    return pvs == nullptr || cell == -1 ||
           pvs->IsBoxVisibleFromCell(cell, node.worldAABB.GetMin(), node.worldAABB.GetMax());
}

// Row 3 plus sign times the row, divided by the length of its normal.
Plane CombinedRowPlane(const Matrix4x4f& m, int row, float sign)
{
    // A point is inside when -w <= x <= w in clip space, so w + x >= 0 gives the left plane and w
    // - x >= 0 the right one, both facing inwards. With row 0 as (0.1, 0, 0, 0) and row 3 as (0,
    // 0, 0, 1), the left plane has normal (0.1, 0, 0) and distance 1; dividing by the length 0.1
    // gives (1, 0, 0) and 10, which is x >= -10. The normal must not be zero.
    const float a = m.Get(3, 0) + sign * m.Get(row, 0);
    const float b = m.Get(3, 1) + sign * m.Get(row, 1);
    const float c = m.Get(3, 2) + sign * m.Get(row, 2);
    const float d = m.Get(3, 3) + sign * m.Get(row, 3);
    const float length = std::sqrt(a * a + b * b + c * c);
    return Plane(Vector3f(a, b, c) / length, d / length);
}
} // namespace

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6])
{
    // Each row gives two planes, plus first: i = 3 takes row 1 with minus, the top plane, and i =
    // 5 takes row 2 with minus, the far plane.
    for (int i = 0; i < 6; ++i)
        planes[i] = CombinedRowPlane(m, i / 2, (i % 2 == 0) ? 1.0f : -1.0f);
}

void ExtractNearPlane(const Matrix4x4f& m, Plane& plane)
{
    // The same plane as index 4 above, without working out the other five.
    plane = CombinedRowPlane(m, 2, 1.0f);
}

namespace Mivra
{
MIVRA_IMPLEMENT_OBJECT_CLASS(Scene, kConcreteClass)

template <class TransferFunction> void Scene::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PVSData, "m_PVSData");
    // The byte array before this can have any length, so the stream is padded before the
    // references.
    transfer.Align();
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
}

MIVRA_IMPLEMENT_SERIALIZE(Scene)

Scene::Scene(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}

Scene::~Scene()
{
    ClearIntermediateRenderers();
    CleanupPVS();
}

void Scene::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    PreparePVS();
}

void Scene::AddRenderer(BaseRenderer& renderer)
{
    SceneNode& node = renderer.GetSceneNode();
    renderer.GetWorldAABB(node.worldAABB);
    node.visibleNode = nullptr;
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    // New renderers are always dynamic; only RebuildStaticRenderers makes them static.
    m_DynamicNodes.PushBack(node.link);
}

void Scene::RemoveRenderer(SceneNode& node)
{
    if (node.visibleNode != nullptr)
    {
        // The flag is set while the renderer still has its visible node, so the release can tell a
        // removal from a node that merely expired.
        node.visibleNode->flags |= VisibleNode::kRemovedFromScene;
        ReleaseVisibleNode(node);
    }
    // Any walk about to visit this node is moved past it, nested ones included. This has to come
    // before Unlink, while the node's next link still leads on through the list.
    for (WalkCursor* cursor = m_WalkCursors; cursor != nullptr; cursor = cursor->outer)
    {
        if (cursor->next == &node.link)
            cursor->next = node.link.next;
    }
    node.link.Unlink();
    if (node.staticIndex != -1)
    {
        // The slot is emptied and not erased, because the visibility data addresses the other
        // renderers by their position.
        m_StaticRenderers[node.staticIndex] = nullptr;
        node.staticIndex = -1;
    }
}

void Scene::UpdateRendererBounds(SceneNode& node)
{
    node.renderer->GetWorldAABB(node.worldAABB);
    // A renderer that is not visible has nothing to mark; its stored box is enough for the next
    // cull.
    if (node.visibleNode != nullptr)
        node.visibleNode->flags |= VisibleNode::kTransformDirty | VisibleNode::kBoundsDirty;
}

void Scene::UpdateRendererLayer(SceneNode& node)
{
    node.layer = node.renderer->GetLayer();
}

void Scene::CullRenderers(const Vector3f& viewerPosition, SceneCullCallback callback, void* userData,
                          Plane* planes, std::uint32_t layerMask, const float layerFarDistances[kLayerCount],
                          const IntermediateRenderers* extraIntermediates, bool usePVS, int frameStamp)
{
    // Rebuilding waits for the first cull, because it can take only renderers that have been
    // registered by then. It comes before the walks below, as it moves nodes between the lists
    // they follow.
    if (m_StaticArrayDirty)
    {
        m_StaticArrayDirty = false;
        RebuildStaticRenderers();
    }
    const float farDistance = planes[kFarPlane].distance;
    const PVSData* pvs = usePVS ? m_PVS.get() : nullptr;
    const int cell = pvs != nullptr ? pvs->FindCell(viewerPosition) : -1;

    // Handlers that run from the callback (the visibility messages) may add
    // and remove renderers: the walk's next node is a cursor that removals
    // move on, and the intermediate lists are walked by index.
    auto walk = [&](IntrusiveList& list, int boxCell)
    {
        WalkList(list,
                 [&](SceneNode& node)
                 {
                     if (PassesLayerAndFrustum(node, planes, layerMask, layerFarDistances) &&
                         PassesBoxTest(pvs, boxCell, node))
                         callback(userData, node, planes, frameStamp, false);
                 });
    };
    auto walkIntermediates = [&](const IntermediateRenderers& list)
    {
        // The size is read again on each turn, so a renderer appended by a callback is still
        // visited.
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            SceneNode& node = list[i]->GetSceneNode();
            if (PassesLayerAndFrustum(node, planes, layerMask, layerFarDistances) &&
                PassesBoxTest(pvs, cell, node))
                callback(userData, node, planes, frameStamp, true);
        }
    };

    // The static list holds only renderers with an index, so the cell's index list can stand in
    // for walking it. Without a cell the list is walked like the others.
    if (cell != -1)
        CullStaticRenderersFromCell(cell, callback, userData, planes, layerMask, layerFarDistances,
                                    frameStamp);
    else
        walk(m_StaticNodes, -1);
    walk(m_DynamicNodes, cell);
    walkIntermediates(m_IntermediateRenderers);
    if (extraIntermediates != nullptr)
        walkIntermediates(*extraIntermediates);
    planes[kFarPlane].distance = farDistance;
}

void Scene::CullStaticRenderersFromCell(int cell, SceneCullCallback callback, void* userData, Plane* planes,
                                        std::uint32_t layerMask, const float* layerFarDistances,
                                        int frameStamp)
{
    const int count = m_PVS->CountVisible(cell);
    if (count == 0)
        return;
    std::int32_t stackIndices[kStackIndexCount];
    std::vector<std::int32_t> heapIndices;
    std::int32_t* indices = stackIndices;
    // With 4-byte indices the stack buffer holds 1999 / 4 = 499 of them; a count of 500 goes to
    // the heap.
    if (static_cast<std::size_t>(count) > kStackIndexCount)
    {
        heapIndices.resize(count);
        indices = heapIndices.data();
    }
    m_PVS->GetVisible(cell, indices);
    for (int i = 0; i < count; ++i)
    {
        // The data may name objects the level does not have.
        if (indices[i] < 0 || static_cast<std::size_t>(indices[i]) >= m_StaticRenderers.size())
            continue;
        // Null stands for a reference that did not resolve to a registered renderer, or for one
        // removed since, perhaps by an earlier callback of this loop.
        SceneNode* node = m_StaticRenderers[indices[i]];
        if (node != nullptr && PassesLayerAndFrustum(*node, planes, layerMask, layerFarDistances))
            callback(userData, *node, planes, frameStamp, false);
    }
}

void Scene::ForEachRenderer(SceneVisitFunction visitor, void* userData,
                            const IntermediateRenderers* extraIntermediates, int userValue)
{
    VisitRenderers([&](SceneNode& node, bool intermediate)
                   { visitor(userData, node, intermediate, userValue); },
                   extraIntermediates);
}

void Scene::RebuildStaticRenderers()
{
    // One slot per stored reference, empty ones included, so that a slot's number equals the index
    // the visibility data uses.
    m_StaticRenderers.assign(m_PVSObjectsArray.size(), nullptr);
    for (std::size_t i = 0; i < m_PVSObjectsArray.size(); ++i)
    {
        Object* object = Object::LookupInstanceIDNoLock(m_PVSObjectsArray[i].instanceID);
        if (object == nullptr || !Object::IsDerivedFromClassID(object->GetClassID(), kRendererClassID))
            continue;
        BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(object);
        // A renderer outside the scene's lists is left out, and its slot stays null. If it is
        // added later, it is culled as a dynamic one.
        if (renderer == nullptr || !renderer->GetSceneNode().link.IsInList())
            continue;
        SceneNode& node = renderer->GetSceneNode();
        // This takes the node out of the dynamic list, so it is not visited twice.
        m_StaticNodes.PushBack(node.link);
        node.staticIndex = static_cast<int>(i);
        m_StaticRenderers[i] = &node;
    }
}

void Scene::PreparePVS()
{
    CleanupPVS();
    if (m_PVSData.empty())
        return;
    auto pvs = std::make_unique<PVSData>();
    // Decoded into a local object, so m_PVS is never set to half-read data. After a failure every
    // renderer stays dynamic and is culled by layer, distance and frustum alone.
    if (!pvs->Decode(m_PVSData))
    {
        ErrorStringWithInstanceID("The level's visibility data is damaged; it is culled without it",
                                  GetInstanceID());
        return;
    }
    m_PVS = std::move(pvs);
    m_StaticArrayDirty = true;
}

void Scene::CleanupPVS()
{
    m_PVS.reset();
    // The indices must be reset before the array is cleared, or a later RemoveRenderer would write
    // outside it. It also has to happen before the append, after which static nodes can no longer
    // be told from dynamic ones.
    for (IntrusiveListNode& link : m_StaticNodes)
        NodeOf(link).staticIndex = -1;
    m_DynamicNodes.AppendList(m_StaticNodes);
    m_StaticRenderers.clear();
    m_StaticArrayDirty = false;
}

void Scene::ExpireVisibleNodes(std::int16_t frameStamp)
{
    ReleasePooledVisibleNodes([frameStamp](const VisibleNode& visible)
                              { return visible.frameStamp != frameStamp; });
}

void Scene::ReleaseAllVisibleNodes()
{
    ReleasePooledVisibleNodes([](const VisibleNode&) { return true; });
}
} // namespace Mivra

Mivra::Scene* GetScene()
{
    return GetManagerOfClass<Mivra::Scene>(kSceneSlot);
}

namespace
{
// Renderers find the scene from the lower library they live in.
const bool g_RendererSceneLookupInstalled = []
{
    // Runs during static initialisation, before any level exists. The scene is looked up on each
    // call, so renderers get the current one, or null while there is none.
    SetRendererSceneLookup([]() -> RendererScene* { return GetScene(); });
    return true;
}();
} // namespace
