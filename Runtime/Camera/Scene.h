#pragma once
// The per-level registry of every renderer that may be drawn, and the cull
// that answers which of them a viewer sees: by layer, frustum, per-layer
// distance and, for static renderers, the level's precomputed visibility.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/PVSData.h"
#include "Runtime/Filters/RendererScene.h"
#include "Runtime/Math/Plane.h"

#include <cstdint>
#include <memory>
#include <vector>

// A renderer reference as levels store it.
struct RendererReference
{
    static constexpr bool kIsObjectReference = true;
    static const char* GetTypeString() { return "PPtr<Renderer>"; }
    int GetInstanceIDForTransfer() const { return instanceID; }
    void SetInstanceIDFromTransfer(int id) { instanceID = id; }

    int instanceID = 0;
};

using SceneCullCallback = void (*)(void* userData, SceneNode& node, const Plane* planes, int frameStamp,
                                   bool intermediate);
using SceneVisitFunction = void (*)(void* userData, SceneNode& node, bool intermediate, int userValue);

namespace Mivra
{
class Scene final : public LevelGameManager, public RendererScene
{
    MIVRA_DECLARE_OBJECT_CLASS(Scene, LevelGameManager, 29)
    MIVRA_DECLARE_SERIALIZE()

    static constexpr int kLayerCount = 32;

    Scene(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Scene() override;

    void OnAfterLoad(int mode) override;

    void AddRenderer(BaseRenderer& renderer) override;
    void RemoveRenderer(SceneNode& node) override;
    void UpdateRendererBounds(SceneNode& node) override;
    void UpdateRendererLayer(SceneNode& node) override;

    // Planes left, right, bottom, top, near, far, pointing inwards; the far
    // plane's distance is patched per layer and restored.
    void CullRenderers(const Vector3f& viewerPosition, SceneCullCallback callback, void* userData,
                       Plane* planes, std::uint32_t layerMask, const float layerFarDistances[kLayerCount],
                       const IntermediateRenderers* extraIntermediates, bool usePVS, int frameStamp);
    void ForEachRenderer(SceneVisitFunction visitor, void* userData,
                         const IntermediateRenderers* extraIntermediates, int userValue);
    // The same walk, for a visitor of (node, intermediate) the compiler can
    // inline. The visitor may add and remove renderers, the visited one too,
    // as the cull's callback may.
    template <class Visitor>
    void VisitRenderers(Visitor&& visit, const IntermediateRenderers* extraIntermediates)
    {
        for (IntrusiveList* list : {&m_StaticNodes, &m_DynamicNodes})
            WalkList(*list, [&](SceneNode& node) { visit(node, false); });
        for (const IntermediateRenderers* list :
             {static_cast<const IntermediateRenderers*>(&m_IntermediateRenderers), extraIntermediates})
        {
            if (list == nullptr)
                continue;
            for (std::size_t i = 0; i < list->size(); ++i)
                visit((*list)[i]->GetSceneNode(), true);
        }
    }

    // Drawn by every camera this frame; owned until the end of the frame.
    void AddIntermediateRenderer(IntermediateRenderer* renderer)
    {
        m_IntermediateRenderers.push_back(renderer);
    }
    void ClearIntermediateRenderers() { ::ClearIntermediateRenderers(m_IntermediateRenderers, 0); }

    // Releases the visible nodes no culling pass stamped with the frame, in
    // the order the renderers became visible.
    void ExpireVisibleNodes(std::int16_t frameStamp);
    void ReleaseAllVisibleNodes();

    void PreparePVS();
    void CleanupPVS();
    const PVSData* GetPVS() const { return m_PVS.get(); }

    std::vector<std::uint8_t> m_PVSData;
    std::vector<RendererReference> m_PVSObjectsArray;

private:
    void RebuildStaticRenderers();
    void CullStaticRenderersFromCell(int cell, SceneCullCallback callback, void* userData, Plane* planes,
                                     std::uint32_t layerMask, const float* layerFarDistances, int frameStamp);

    // The next node of each list walk in progress, innermost first.
    struct WalkCursor
    {
        IntrusiveListNode* next;
        WalkCursor* outer;
    };

    // Visits each node of the list; the visitor may add and remove
    // renderers: removals move the walk's next node on. The next node's
    // visible node, which the visitors of passing renderers touch, is asked
    // for a node ahead: the pool holds them far from the renderers.
    template <class Visitor> void WalkList(IntrusiveList& list, Visitor&& visit)
    {
        WalkCursor cursor{list.Head().next, m_WalkCursors};
        m_WalkCursors = &cursor;
        while (cursor.next != &list.Head())
        {
            IntrusiveListNode& link = *cursor.next;
            cursor.next = link.next;
            if (cursor.next != &list.Head())
                __builtin_prefetch(static_cast<ListNode<SceneNode>*>(cursor.next)->GetData()->visibleNode);
            visit(*static_cast<ListNode<SceneNode>&>(link).GetData());
        }
        m_WalkCursors = cursor.outer;
    }

    IntermediateRenderers m_IntermediateRenderers;
    std::vector<SceneNode*> m_StaticRenderers;
    IntrusiveList m_DynamicNodes;
    IntrusiveList m_StaticNodes;
    std::unique_ptr<PVSData> m_PVS;
    bool m_StaticArrayDirty = false;
    WalkCursor* m_WalkCursors = nullptr;
};
} // namespace Mivra

// Null while no level provides one.
Mivra::Scene* GetScene();
// Normalised planes left, right, bottom, top, near, far of a world-to-clip matrix.
void ExtractProjectionPlanes(const Matrix4x4f& worldToClip, Plane planes[6]);
void ExtractNearPlane(const Matrix4x4f& worldToClip, Plane& plane);
