/*
 * Draws renderers with a shader that takes the place of their own. The two entry points differ in
 * their input, visible nodes or already built render objects, but both resolve the tag once, turn
 * material slots into items through AddReplacementItem and hand the list to
 * RenderReplacementItems, which sorts and draws it. Items hold plain pointers to node, material
 * and shader, so these must stay alive until the draw is over.
 */
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/RenderLoops/PassEntries.h"
#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>

namespace
{
struct TagSetUp
{
    explicit TagSetUp(const std::string& tag)
        : noTag(tag.empty()), tagID(noTag ? -1 : ShaderLang::GetShaderTagID(tag))
    {
    }
    // Must stay declared before tagID: members are initialised in declaration order, and the
    // initialiser of tagID reads noTag.
    bool noTag;
    int tagID;
};

Matrix4x4f CurrentWorldToCamera()
{
    const Camera* camera = FindCurrentCamera();
    return camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity;
}

// The third row of the view matrix applied to the point. With a row of (0, 0, -1, 0) a point at z
// 5 gives -5 and one at z 10 gives -10, so the nearer point has the larger value.
float ViewZ(const Matrix4x4f& view, const Vector3f& p)
{
    return view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z + view.Get(2, 3);
}
} // namespace

void AddReplacementItem(std::vector<ReplacementItem>& items, Material* material, Shader& shader, float depth,
                        bool noTag, int tagID, VisibleNode& node, int materialIndex)
{
    if (material == nullptr)
        material = GetRenderLoopMaterial();
    if (material == nullptr)
        return;
    int subShader = 0;
    // With no tag the index stays 0 and the slot's own shader is not looked at.
    if (!noTag)
    {
        Shader* own = material->GetShader();
        const ShaderLang::IntShader* ownShader = own != nullptr ? own->GetRuntimeShader() : nullptr;
        const int value = ownShader != nullptr ? ownShader->GetTag(tagID, true) : -1;
        if (value < 0 || shader.GetRuntimeShader() == nullptr)
            return;
        subShader = shader.GetRuntimeShader()->FindSubShaderWithTag(tagID, value);
        if (subShader < 0)
            return;
    }
    items.push_back(ReplacementItem{depth, subShader, material, &node, &shader, materialIndex});
}

void RenderReplacementItems(std::vector<ReplacementItem>& items, const Matrix4x4f& worldToCamera)
{
    // Sub-shader comes before depth, so nearest first holds within one sub-shader and not across
    // the list. The caller's vector is reordered, and items with equal keys end up in no set
    // order.
    std::sort(items.begin(), items.end(),
              [](const ReplacementItem& a, const ReplacementItem& b) {
                  return a.subShaderIndex != b.subShaderIndex ? a.subShaderIndex < b.subShaderIndex
                                                              : a.depth > b.depth;
              });
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(worldToCamera);
    for (const ReplacementItem& item : items)
    {
        BaseRenderer& renderer = *item.node->sceneNode->renderer;
        // Overwrites what an earlier draw may have left in the object scale, before the item's
        // properties and passes are applied.
        float* scale = device.GetBuiltinVectors()[kBuiltinVectorObjectScale];
        scale[0] = scale[1] = scale[2] = 0.0f;
        scale[3] = 1.0f;
        renderer.ApplyCustomProperties(item.materialIndex);
        const ShaderLang::SubShader* subShader = GetSubShader(*item.shader, item.subShaderIndex);
        const int passCount = subShader != nullptr ? subShader->GetPassCount() : 0;
        for (int pass = 0; pass < passCount; ++pass)
        {
            const ChannelAssigns* channels =
                item.material->SetPassWithShader(pass, *item.shader, item.subShaderIndex);
            if (RenderLoopRecorder* recorder = GetRenderLoopRecorder())
                recorder->PassApplied(*item.material, item.subShaderIndex, pass);
            // The recorder has heard of the pass by now: a pass without channels counts as applied
            // but not as drawn.
            if (channels == nullptr)
                continue;
            SetObjectMatrixOnDevice(item.node->worldMatrix, item.node->transformType);
            RecordRenderLoopDraw(renderer, renderer.GetSubsetIndex(item.materialIndex));
            renderer.Render(renderer.GetSubsetIndex(item.materialIndex), *channels);
        }
    }
}

void RenderWithReplacementShader(const VisibleNodes& nodes, Shader& shader, const std::string& tag)
{
    const TagSetUp tags(tag);
    const Matrix4x4f worldToCamera = CurrentWorldToCamera();
    std::vector<ReplacementItem> items;
    items.reserve(nodes.size() / 4);
    for (VisibleNode* node : nodes)
    {
        if (node == nullptr || node->sceneNode == nullptr || node->sceneNode->renderer == nullptr)
            continue;
        BaseRenderer& renderer = *node->sceneNode->renderer;
        // Taken at the centre of the world box, once per renderer, so the slots of one renderer
        // share a depth and are parted by sub-shader index alone.
        const float depth = ViewZ(worldToCamera, node->sceneNode->worldAABB.m_Center);
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            AddReplacementItem(items, renderer.GetMaterial(i), shader, depth, tags.noTag, tags.tagID, *node,
                               i);
    }
    RenderReplacementItems(items, worldToCamera);
}

void RenderObjectsWithReplacementShader(const RenderObjects& objects, Shader& shader, const std::string& tag)
{
    const TagSetUp tags(tag);
    const Matrix4x4f worldToCamera = CurrentWorldToCamera();
    std::vector<ReplacementItem> items;
    items.reserve(objects.size() / 4);
    for (const RenderObject& object : objects)
    {
        if (object.node == nullptr || object.node->sceneNode == nullptr ||
            object.node->sceneNode->renderer == nullptr)
            continue;
        BaseRenderer& renderer = *object.node->sceneNode->renderer;
        // One object stands for one material slot, and its sort distance serves as the depth
        // unchanged; the camera matrix is needed here just for the device.
        AddReplacementItem(items, renderer.GetMaterial(object.materialIndex), shader, object.sortDistance,
                           tags.noTag, tags.tagID, *object.node, object.materialIndex);
    }
    RenderReplacementItems(items, worldToCamera);
}
