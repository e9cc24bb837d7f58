/*
 * Holds the checks and draw statistics that vertex buffers share. Both checks report an error and
 * return false, leaving it to the caller to skip the update or draw.
 */
#include "Runtime/GfxDevice/opengl/VBO.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <limits>

AbsoluteTime StartCountedDraw()
{
    return GetGfxDevice().GetFrameStats().IsStatsEnabled() ? GetAbsoluteTime() : 0;
}

void CountDraw(int triangles, int vertices, AbsoluteTime start)
{
    // A start of 0 means no timing: the draw is still counted, with zero duration.
    const AbsoluteTime duration = start != 0 ? ElapsedAbsoluteTime(GetAbsoluteTime(), start) : 0;
    GetGfxDevice().GetFrameStats().AddDrawCall(triangles, vertices, duration);
}

bool VBO::CheckVertexCount(const VertexBufferData& data)
{
    // Computed in 64 bits: a stride of 32 with 100000000 vertices is 3200000000, which would
    // overflow an int but is rejected here.
    const std::int64_t size = std::int64_t(GetVertexStride(GetPresentChannelMask(data))) * data.vertexCount;
    if (data.vertexCount >= 0 && size <= std::numeric_limits<int>::max() - 64)
        return true;
    ErrorString(FormatString("Invalid vertex count %d for a vertex buffer", data.vertexCount));
    return false;
}

bool VBO::IndicesFitVertices(std::uint16_t maxIndex, int indexCount, int vertexCount)
{
    // With 100 vertices, index 99 passes and 100 fails. An empty index list passes.
    if (indexCount <= 0 || maxIndex < vertexCount)
        return true;
    ErrorString(FormatString("Mesh index %d is out of range of its %d vertices; nothing drawn", maxIndex,
                             vertexCount));
    return false;
}

std::uint16_t GetMaxIndex(const void* indices, int indexCount)
{
    if (indices == nullptr || indexCount <= 0)
        return 0;
    const auto* begin = static_cast<const std::uint16_t*>(indices);
    return *std::max_element(begin, begin + indexCount);
}
