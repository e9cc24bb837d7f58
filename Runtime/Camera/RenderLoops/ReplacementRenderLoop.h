#pragma once
// Drawing visible renderers with one replacement shader: each material slot
// is drawn with the replacement sub-shader whose tag value matches the one
// its own shader's first sub-shader gives that tag, with the material's own
// properties. An empty tag draws every slot with the first sub-shader.

#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include <string>

class Material;
class Shader;

struct ReplacementItem
{
    // Larger is nearer the camera.
    float depth;
    int subShaderIndex;
    Material* material;
    VisibleNode* node;
    Shader* shader;
    int materialIndex;
};

// The current camera's visible renderers.
void RenderWithReplacementShader(const VisibleNodes& nodes, Shader& shader, const std::string& tag);
// Objects the dispatcher has already built, nearest by their sort distance.
void RenderObjectsWithReplacementShader(const RenderObjects& objects, Shader& shader, const std::string& tag);

// Appends nothing when the slot's shader lacks the tag or no replacement
// sub-shader has its value; a missing material draws as the shared one.
void AddReplacementItem(std::vector<ReplacementItem>& items, Material* material, Shader& shader, float depth,
                        bool noTag, int tagID, VisibleNode& node, int materialIndex);
// Sub-shader order first, then nearest first.
void RenderReplacementItems(std::vector<ReplacementItem>& items, const Matrix4x4f& worldToCamera);
