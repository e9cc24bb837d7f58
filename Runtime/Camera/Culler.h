#pragma once
// One camera's culling: the scene's renderers that pass become the camera's
// visible list for the frame. The module also owns the pooled visible nodes
// whose creation and release turn into the visibility messages.

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Math/Plane.h"

#include <cstdint>
#include <vector>

using VisibleNodes = std::vector<VisibleNode*>;

class Culler
{
public:
    Culler();
    ~Culler();
    Culler(const Culler&) = delete;
    Culler& operator=(const Culler&) = delete;

    // Offsets are added per layer to the far plane's distance. A second cull
    // inside this one is reported and does nothing. The culler keeps the
    // visible list until the next cull: it must outlive the culler or be
    // flushed first.
    void Cull(const Vector3f& viewerPosition, const Matrix4x4f& worldToClip, std::uint32_t layerMask,
              const float layerFarOffsets[32], const IntermediateRenderers* cameraIntermediates,
              VisibleNodes& visibleList, bool usePVS, int frameStamp);
    // Empties the list the last cull filled; reported while rendering.
    // Entries may be null: renderers that left the scene meanwhile.
    void Flush();
    // Every culler's list, then every visible node of the scene.
    static void FlushAll();

    // A node released while culling or rendering leaves this culler's lists
    // as a null entry, so that nothing reads it after its release.
    void ForgetNode(VisibleNode* node);

private:
    static void AddVisible(void* userData, SceneNode& node, const Plane* planes, int frameStamp,
                           bool intermediate);

    VisibleNodes* m_VisibleList = nullptr;
    VisibleNodes m_WillRender;
    bool m_Culling = false;
};

// Gives the node a pooled visible node, filled, and tells the renderer.
VisibleNode& CreateVisibleNode(SceneNode& node, int frameStamp);
// The part of TouchVisibleNode that makes or refreshes the visible node.
void TouchNewOrChangedVisibleNode(SceneNode& node, int frameStamp);
// Marks the renderer as seen this frame without listing it.
inline void TouchVisibleNode(SceneNode& node, int frameStamp)
{
    constexpr int kTransformAndBounds = VisibleNode::kTransformDirty | VisibleNode::kBoundsDirty;
    VisibleNode* visible = node.visibleNode;
    if (visible != nullptr && (visible->flags & kTransformAndBounds) == 0)
        visible->frameStamp = static_cast<std::int16_t>(frameStamp);
    else
        TouchNewOrChangedVisibleNode(node, frameStamp);
}
// The scene's release; the renderer hears of it unless it was removed.
void ReleaseVisibleNode(SceneNode& node);
void SetRenderingInProgress(bool inProgress);

// Releases the pooled visible nodes the predicate picks. Each node is put
// back in the list of visible nodes before its release runs, so that the
// renderer told may register, unregister or release others.
void ReleasePooledVisibleNodes(bool (*release)(const VisibleNode&, const void*), const void* context);
template <class Predicate> void ReleasePooledVisibleNodes(Predicate predicate)
{
    ReleasePooledVisibleNodes([](const VisibleNode& node, const void* context)
                              { return (*static_cast<const Predicate*>(context))(node); },
                              &predicate);
}
