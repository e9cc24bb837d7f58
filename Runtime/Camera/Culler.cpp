/*
 * Keeps a pooled record for each renderer that is in view and fills a camera's visible list with
 * pointers to these records. Cull hands the scene a callback that creates or refreshes a record
 * and appends it, then runs the will-render handlers. A depth counter shared by all cullers tells
 * whether culling or rendering is under way. While it is above zero, releasing a record puts null
 * in its place in the cullers' lists, so readers of a visible list must expect null entries.
 */
#include "Runtime/Camera/Culler.h"

#include "Runtime/Camera/Scene.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <algorithm>
#include <set>

namespace
{
constexpr std::size_t kVisibleNodeBubbleSize = 65536;
constexpr int kTransformAndBounds = VisibleNode::kTransformDirty | VisibleNode::kBoundsDirty;
constexpr const char* kFlushWhileRendering = "Flushing Culler but we havent completed rendering. Are you "
                                             "setting material.shader inside of a Render call?";
constexpr const char* kCullerReportFile = "Runtime/Camera/Culler";

// The culler's reports carry its own source lines, which games' logs quote.
void ReportCullerError(const char* message, int line)
{
    ReportLogMessage(message, 0, kCullerReportFile, line, kLogModeError, 0, 0);
}

MemoryPool& GetVisibleNodePool()
{
    static MemoryPool pool(true, "SceneSlot", sizeof(VisibleNode), kVisibleNodeBubbleSize);
    return pool;
}

std::set<Culler*>& GetCullers()
{
    static std::set<Culler*> cullers;
    return cullers;
}

int s_CullingAndRenderingDepth = 0;

IntrusiveList& GetPooledVisibleNodes()
{
    static IntrusiveList nodes;
    return nodes;
}

void RefreshDirtyParts(SceneNode& node, int frameStamp)
{
    VisibleNode& visible = *node.visibleNode;
    // Only the low 16 bits are kept: frame 65541 is stored as 5.
    visible.frameStamp = static_cast<std::int16_t>(frameStamp);
    const int dirty = visible.flags & kTransformAndBounds;
    if (dirty != 0)
    {
        node.renderer->UpdateTransformInfo(visible, dirty);
        visible.flags &= ~kTransformAndBounds;
    }
}
} // namespace

VisibleNode& CreateVisibleNode(SceneNode& node, int frameStamp)
{
    // Built in place in pool memory, so ReleaseVisibleNode must run the destructor itself before
    // it gives the block back.
    VisibleNode* visible = new (GetVisibleNodePool().Allocate()) VisibleNode;
    visible->frameStamp = static_cast<std::int16_t>(frameStamp);
    visible->sceneNode = &node;
    node.visibleNode = visible;
    GetPooledVisibleNodes().PushBack(visible->visibleLink);
    node.renderer->UpdateTransformInfo(*visible, kTransformAndBounds);
    // Sent last, so that a handler finds the record linked to its node and its transform filled
    // in.
    node.renderer->OnBecameVisible();
    return *visible;
}

void TouchNewOrChangedVisibleNode(SceneNode& node, int frameStamp)
{
    if (node.visibleNode == nullptr)
        CreateVisibleNode(node, frameStamp);
    else
        RefreshDirtyParts(node, frameStamp);
}

void ReleaseVisibleNode(SceneNode& node)
{
    VisibleNode* visible = node.visibleNode;
    // Unlinked first, so that handlers of the message below already see the node without a record.
    node.visibleNode = nullptr;
    if (s_CullingAndRenderingDepth > 0)
    {
        for (Culler* culler : GetCullers())
            culler->ForgetNode(visible);
    }
    // Read before the record is destroyed. A renderer already taken out of the scene gets no
    // message.
    const bool removed = (visible->flags & VisibleNode::kRemovedFromScene) != 0;
    visible->~VisibleNode();
    GetVisibleNodePool().Deallocate(visible);
    if (!removed)
        node.renderer->OnBecameInvisible();
}

void ReleasePooledVisibleNodes(bool (*release)(const VisibleNode&, const void*), const void* context)
{
    IntrusiveList& nodes = GetPooledVisibleNodes();
    IntrusiveList pending;
    // Everything moves to a second list and returns one by one, so records created by handlers
    // during the walk join the main list and are not visited.
    pending.AppendList(nodes);
    while (!pending.IsEmpty())
    {
        VisibleNode& visible = *static_cast<ListNode<VisibleNode>&>(*pending.begin()).GetData();
        nodes.PushBack(visible.visibleLink);
        if (release(visible, context))
            ReleaseVisibleNode(*visible.sceneNode);
    }
}

void SetRenderingInProgress(bool inProgress)
{
    // A count rather than a flag, so renders can nest: 1, 2, and back to 1 with the outer one
    // still under way.
    s_CullingAndRenderingDepth += inProgress ? 1 : -1;
}

Culler::Culler()
{
    GetCullers().insert(this);
}

Culler::~Culler()
{
    // Clears the list given to the last Cull, which must therefore still exist.
    Flush();
    GetCullers().erase(this);
}

void Culler::Cull(const Vector3f& viewerPosition, const Matrix4x4f& worldToClip, std::uint32_t layerMask,
                  const float layerFarOffsets[32], const IntermediateRenderers* cameraIntermediates,
                  VisibleNodes& visibleList, bool usePVS, int frameStamp)
{
    SetRenderingInProgress(true);
    if (m_Culling)
    {
        ReportCullerError("Recursive culling with the same camera is not possible", 182);
        SetRenderingInProgress(false);
        return;
    }
    m_Culling = true;
    // Stays set after Cull returns, for ForgetNode and Flush. The list is not emptied here; new
    // nodes are appended to what it holds.
    m_VisibleList = &visibleList;
    m_WillRender.clear();
    Mivra::Scene* scene = GetScene();
    if (layerMask != 0 && scene != nullptr)
    {
        Plane planes[6];
        ExtractProjectionPlanes(worldToClip, planes);
        float farDistances[Mivra::Scene::kLayerCount];
        // An offset of 0 keeps the distance of planes[5]; with 1000 there, an offset of -900 gives
        // the layer 100.
        for (int layer = 0; layer < Mivra::Scene::kLayerCount; ++layer)
            farDistances[layer] = planes[5].distance + layerFarOffsets[layer];
        scene->CullRenderers(viewerPosition, &Culler::AddVisible, this, planes, layerMask, farDistances,
                             cameraIntermediates, usePVS, frameStamp);
    }
    // The list may grow while its renderers run their handlers.
    for (std::size_t i = 0; i < m_WillRender.size(); ++i)
    {
        // Null when an earlier handler caused this record to be released.
        if (m_WillRender[i] != nullptr)
            m_WillRender[i]->sceneNode->renderer->OnWillRenderObject();
    }
    // Cleared only after the handlers, so one that culls with this culler again gets the recursion
    // report.
    m_Culling = false;
    SetRenderingInProgress(false);
}

void Culler::AddVisible(void* userData, SceneNode& node, const Plane*, int frameStamp, bool intermediate)
{
    Culler& culler = *static_cast<Culler*>(userData);
    if (!intermediate)
    {
        TouchVisibleNode(node, frameStamp);
        // A handler of the visibility message may have taken the renderer out.
        if (node.visibleNode == nullptr)
            return;
        if (node.visibleNode->onWillRenderObject != 0)
            culler.m_WillRender.push_back(node.visibleNode);
    }
    // Intermediate nodes come straight here with the record they already have, unrefreshed and
    // without a will-render call.
    culler.m_VisibleList->push_back(node.visibleNode);
}

void Culler::ForgetNode(VisibleNode* node)
{
    // Replaces rather than erases, so the index loop in Cull skips nothing: A, B, C without B
    // becomes A, null, C.
    auto forget = [node](VisibleNodes& list)
    { std::replace(list.begin(), list.end(), node, static_cast<VisibleNode*>(nullptr)); };
    forget(m_WillRender);
    if (m_VisibleList != nullptr)
        forget(*m_VisibleList);
}

void Culler::Flush()
{
    if (m_VisibleList == nullptr)
        return;
    // The report does not stop the flush; the list is emptied either way.
    if (s_CullingAndRenderingDepth > 0 && !m_VisibleList->empty())
        ReportCullerError(kFlushWhileRendering, 168);
    m_VisibleList->clear();
}

void Culler::FlushAll()
{
    if (s_CullingAndRenderingDepth > 0)
        ReportCullerError(kFlushWhileRendering, 225);
    // The lists are emptied before the scene releases the records they point to.
    for (Culler* culler : GetCullers())
        culler->Flush();
    if (Mivra::Scene* scene = GetScene())
        scene->ReleaseAllVisibleNodes();
}
