#pragma once
// Draws queued by the render loops while the pass state stays the same; a
// flush draws one entry on its own and hands a longer run to the mesh
// renderer's batching, which combines what it can.

#include "Runtime/Filters/MeshRenderer.h"

#include <vector>

class BaseRenderer;
class ChannelAssigns;
struct VisibleNode;

class DrawBatchQueue
{
public:
    DrawBatchQueue() { m_Entries.reserve(128); }

    // Other renderers than mesh renderers draw at once.
    void Add(BaseRenderer& renderer, int subsetIndex, const ChannelAssigns* channels, const VisibleNode& node,
             int transformType);
    void Flush();
    int GetCount() const { return static_cast<int>(m_Entries.size()); }

private:
    std::vector<BatchInstance> m_Entries;
    const ChannelAssigns* m_Channels = nullptr;
};
