/*
 * Gathers per-frame counters and screen memory figures for the device. The adding methods check
 * the gathering switch first and do nothing while it is off, whereas the resets and the screen
 * setters work in either state. Immediate-mode batches are turned into a primitive count and then
 * take the ordinary draw-call path, so they land in the same totals with a duration of zero.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace
{
int PrimitivesOfImmediateBatch(int primitiveType, int vertexCount)
{
    switch (primitiveType)
    {
    case kPrimitiveTriangles:
        return vertexCount / 3;
    case kPrimitiveTriangleStrip:
        return std::max(vertexCount - 2, 0);
    case kPrimitiveQuads:
        // Whole quads first, then two triangles for each: 10 vertices make 2 quads and 4
        // primitives, and the 2 left over count for nothing.
        return vertexCount / 4 * 2;
    case kPrimitiveLines:
        return vertexCount / 2;
    default:
        return 0;
    }
}
} // namespace

GfxDeviceStats::GfxDeviceStats()
{
    // The counters and screen figures have no initialisers in the class, so these two calls give
    // them their first values.
    ResetFrame();
    ResetScreenParams();
}

void GfxDeviceStats::AddStateChange(StateChange slot, int amount)
{
    if (m_StatsEnabled)
        m_StateChanges[slot] += amount;
}

void GfxDeviceStats::AddRedundantStateChange(StateChange slot)
{
    if (m_StatsEnabled)
        ++m_RedundantStateChanges[slot];
}

void GfxDeviceStats::AddDrawCall(int primitives, int vertices, AbsoluteTime duration)
{
    if (!m_StatsEnabled)
        return;
    ++m_DrawCalls;
    m_Triangles += primitives;
    m_Primitives += primitives;
    m_Vertices += vertices;
    m_DrawTime += duration;
}

void GfxDeviceStats::AddImmediateDrawCall(int primitiveType, int vertexCount)
{
    AddDrawCall(PrimitivesOfImmediateBatch(primitiveType, vertexCount), vertexCount, 0);
}

void GfxDeviceStats::AddBatch(int objects, int primitives, int vertices, AbsoluteTime duration)
{
    if (!m_StatsEnabled)
        return;
    ++m_Batches;
    m_BatchedObjects += objects;
    m_BatchedTriangles += primitives;
    m_BatchedVertices += vertices;
    m_BatchTime += duration;
}

void GfxDeviceStats::AddClearTime(AbsoluteTime duration)
{
    if (m_StatsEnabled)
        m_ClearTime += duration;
}

void GfxDeviceStats::ResetFrame()
{
    std::fill(std::begin(m_StateChanges), std::end(m_StateChanges), 0);
    std::fill(std::begin(m_RedundantStateChanges), std::end(m_RedundantStateChanges), 0);
    m_DrawCalls = 0;
    m_Triangles = 0;
    m_Primitives = 0;
    m_Vertices = 0;
    m_DrawTime = 0;
    m_Batches = 0;
    m_BatchedObjects = 0;
    m_BatchedTriangles = 0;
    m_BatchedVertices = 0;
    m_BatchTime = 0;
    m_ClearTime = 0;
}

void GfxDeviceStats::SetScreenParams(int width, int height, int colorBytes, int frontBytes, int depthBytes,
                                     int samples)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    m_ScreenSamples = samples;
    // The cast widens the product before it can overflow. For 1920 x 1080 with 4 bytes each of
    // colour, front and depth and 0 samples, this is 2073600 * (8 * 1 + 4) = 24883200.
    const long long bytes =
        static_cast<long long>(width) * height *
        ((colorBytes + depthBytes) * static_cast<long long>(std::max(samples, 1)) + frontBytes);
    // A huge screen saturates instead of wrapping to a negative size.
    m_ScreenBytes = static_cast<int>(std::clamp<long long>(bytes, 0, std::numeric_limits<int>::max()));
}

void GfxDeviceStats::ResetScreenParams()
{
    m_ScreenWidth = 64;
    m_ScreenHeight = 64;
    m_ScreenSamples = 0;
    m_ScreenBytes = 64 * 64 * 12;
    m_RenderTextureBytes = 0;
}

void GfxDeviceStats::SetStatsEnabled(bool on)
{
    // Repeating the current state must not go further: a second "on" would move the start and lose
    // the time since the first, and a second "off" would add the same interval twice.
    if (on == m_StatsEnabled)
        return;
    const double now = GetTimeSinceStartup();
    if (on)
        m_GatheringStart = now;
    else
        m_GatheringTime += static_cast<float>(now - m_GatheringStart);
    m_StatsEnabled = on;
}
