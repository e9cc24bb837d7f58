/*
 * Stores a renderer's lightmap index in one byte, and unlinks its scene node, calling the virtual
 * OnBecameInvisible afterwards if it was visible.
 */
#include "Runtime/Filters/BaseRenderer.h"

#include "Runtime/Filters/RendererScene.h"
#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::BaseRenderer(RendererType type) : m_SceneNode(this), m_RendererType(type) {}

void BaseRenderer::SetLightmapIndex(int index)
{
    if (index == -1)
    {
        m_LightmapIndex = kNoLightmap;
        return;
    }
    // Unsigned, so that negative values are out of range too.
    if (static_cast<unsigned>(index) > kNoLightmap)
    {
        ErrorString("Lightmap index must be less than 256");
        m_LightmapIndex = kNoLightmap;
        return;
    }
    // 255 gets here without an error but equals kNoLightmap, so GetLightmapIndex returns -1 for
    // it.
    m_LightmapIndex = static_cast<std::uint8_t>(index);
}

void BaseRenderer::RemoveFromScene()
{
    RendererScene* scene = GetRendererScene();
    if (!m_SceneNode.link.IsInList() || scene == nullptr)
        return;
    // Read before the removal, because IsVisible looks at the same node that RemoveRenderer is
    // given.
    const bool wasVisible = IsVisible();
    scene->RemoveRenderer(m_SceneNode);
    if (wasVisible)
        OnBecameInvisible();
}
