#pragma once
// What the scene and the culler keep per renderer: the scene node lives in
// every renderer and links it into the scene's lists; a visible node holds
// what the render loops read of a renderer a culling pass found.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <cstdint>

class BaseRenderer;
struct SceneNode;

struct VisibleNode
{
    // Bits of flags.
    enum
    {
        kRemovedFromScene = 2,
        kTransformDirty = 4,
        kBoundsDirty = 8,
    };

    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    float invScale = 1.0f;
    AABB localAABB = AABB(Vector3f::zero, Vector3f::zero);
    SceneNode* sceneNode = nullptr;
    std::uint16_t flags = 0;
    std::int16_t frameStamp = 0;
    std::uint16_t onWillRenderObject = 0;
    std::uint16_t transformType = 0;
    // Pooled nodes only: the list of every visible renderer's node.
    ListNode<VisibleNode> visibleLink{this};
};

struct SceneNode
{
    explicit SceneNode(BaseRenderer* owner) : renderer(owner), link(this) {}
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    AABB worldAABB = AABB(Vector3f::zero, Vector3f::zero);
    // Non-null while the renderer counts as visible.
    VisibleNode* visibleNode = nullptr;
    BaseRenderer* renderer;
    int layer = 0;
    // Linked while the renderer is registered with the scene.
    ListNode<SceneNode> link;
    // Slot in the scene's static renderer array, -1 when not there.
    int staticIndex = -1;
};
