/*
 * Collects mesh draws that share one set of channels and sends them out as a run. Add queues a
 * mesh renderer's draw, and Flush draws what waits and empties the queue. The queue notices a
 * change of channels but no other change of state, so the caller has to apply the pass before Add
 * and call Flush before it changes that state.
 */
#include "Runtime/Camera/RenderLoops/DrawBatchQueue.h"

#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/SceneNode.h"

void DrawBatchQueue::Add(BaseRenderer& renderer, int subsetIndex, const ChannelAssigns* channels,
                         const VisibleNode& node, int transformType)
{
    if (channels != m_Channels)
        Flush();
    // Set after the flush, which draws with the old channels and then clears them.
    m_Channels = channels;
    // The type alone does not prove the class: only real mesh renderers can batch.
    MeshRenderer* mesh =
        renderer.GetRendererType() == kRendererMesh ? dynamic_cast<MeshRenderer*>(&renderer) : nullptr;
    if (mesh == nullptr)
    {
        SetObjectMatrixOnDevice(node.worldMatrix, transformType);
        RecordRenderLoopDraw(renderer, subsetIndex);
        renderer.Render(subsetIndex, *channels);
        return;
    }
    m_Entries.push_back(
        BatchInstance{node.worldMatrix, mesh, static_cast<UInt32>(subsetIndex), transformType, 0});
}

void DrawBatchQueue::Flush()
{
    if (m_Entries.size() == 1)
    {
        BatchInstance& entry = m_Entries.front();
        SetObjectMatrixOnDevice(entry.matrix, entry.transformType);
        RecordRenderLoopDraw(*entry.renderer, static_cast<int>(entry.subMeshIndex));
        entry.renderer->Render(static_cast<int>(entry.subMeshIndex), *m_Channels);
    }
    else if (m_Entries.size() > 1)
    {
        // Each draw is recorded separately, although the run goes out in one call.
        for (const BatchInstance& entry : m_Entries)
            RecordRenderLoopDraw(*entry.renderer, static_cast<int>(entry.subMeshIndex));
        MeshRenderer::RenderDynamicBatch(m_Entries.data(), static_cast<int>(m_Entries.size()), *m_Channels);
    }
    m_Entries.clear();
    m_Channels = nullptr;
}
