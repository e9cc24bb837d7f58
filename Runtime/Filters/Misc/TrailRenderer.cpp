/*
 * Records where a game object has been and turns that record into a drawn strip. A transform
 * message only sets a flag; the work happens in UpdateRenderer, which expires old samples, takes a
 * new one if the object moved far enough, and shows or hides the trail by the number left. Render
 * draws from the same samples and replaces the world bounds that the scene asks for.
 * UpdateRenderer puts itself back in the queue at its end, so a trail keeps ageing while nothing
 * moves.
 */
#include "Runtime/Filters/Misc/TrailRenderer.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/Misc/StripDrawing.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/TimeManagerInterface.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr TransferMetaFlags kTrailMetaFlag = 0x800;
// Due at once: takes effect at the next pass of delayed calls.
constexpr float kDestroyAtOnce = -100.0f;

// Every trail draw empties and refills it; it keeps its capacity.
std::vector<Vector3f>& TrailScratchPoints()
{
    static std::vector<Vector3f> points;
    return points;
}

float CurrentTime()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    return time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TrailRenderer, kConcreteClass, &TrailRenderer::InitializeClass,
                                            &TrailRenderer::CleanupClass)

template <class TransferFunction> void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", kTrailMetaFlag);
    transfer.Transfer(m_Parameters.startWidth, "m_StartWidth", kTrailMetaFlag);
    transfer.Transfer(m_Parameters.endWidth, "m_EndWidth", kTrailMetaFlag);
    transfer.Transfer(m_Colors, "m_Colors", kTrailMetaFlag);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    // Stored as a plain bool: on and armed both write true, so the data does not tell them apart.
    bool autodestruct = m_Autodestruct != kAutodestructOff;
    transfer.Transfer(autodestruct, "m_Autodestruct");
    if (transfer.IsReading())
    {
        // An armed trail stays armed.
        if (!autodestruct)
            m_Autodestruct = kAutodestructOff;
        else if (m_Autodestruct == kAutodestructOff)
            m_Autodestruct = kAutodestructOn;
    }
}

MIVRA_IMPLEMENT_SERIALIZE(TrailRenderer)

TrailRenderer::TrailRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Renderer(kRendererTrail, allocator, mode)
{
    // Hidden until UpdateRenderer has gathered more than two samples.
    SetVisible(false);
}

void TrailRenderer::InitializeClass()
{
    RegisterMessageHandler<&TrailRenderer::TransformChanged>(kTransformChanged);
}

void TrailRenderer::ResetToDefaults()
{
    for (int i = 0; i < Gradient::kKeyCount - 1; ++i)
        m_Colors.m_Color[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors.m_Color[Gradient::kKeyCount - 1] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    // Makes the next update take a first sample even if the object never moves.
    m_TransformChanged = true;
    m_MinVertexDistance = 0.1f;
    m_Samples.clear();
}

void TrailRenderer::UpdateRenderer()
{
    // Runs first, so the scene is brought in line with the visibility chosen by the previous pass.
    Renderer::UpdateRenderer();
    const float now = CurrentTime();
    // The oldest sample is at the back, so the loop can stop at the first live one. With m_Time 5,
    // a sample taken at 2 goes once the clock passes 7.
    while (!m_Samples.empty() && now > m_Samples.back().time + m_Time)
        m_Samples.pop_back();
    if (m_TransformChanged)
    {
        const Vector3f position = GetTransform().GetWorldPosition();
        // Distance counts from the last stored sample, so slow movement adds up: at 0.1 the
        // squared limit is 0.01, and a move of 0.08 (0.0064) waits. An empty list takes a sample
        // regardless, which keeps front() valid below.
        if (m_Samples.empty() ||
            SqrMagnitude(m_Samples.front().position - position) > m_MinVertexDistance * m_MinVertexDistance)
            m_Samples.push_front(Sample{position, now});
        const Vector3f newest = m_Samples.front().position;
        // The box only grows here; a successful Render sets it anew from the strip.
        const Vector3f min = Min(m_WorldAABB.GetMin(), newest);
        const Vector3f max = Max(m_WorldAABB.GetMax(), newest);
        m_WorldAABB = AABB((max + min) * 0.5f, (max - min) * 0.5f);
    }
    NotifySceneBoundsChanged();
    if (m_Samples.size() > 2)
    {
        SetVisible(true);
        // Armed only once shown, so a trail that has yet to gather its samples is not taken for
        // one that died out.
        if (m_Autodestruct != kAutodestructOff)
            m_Autodestruct = kAutodestructArmed;
    }
    else
    {
        if (m_Autodestruct == kAutodestructArmed && IsWorldPlaying())
            DestroyObjectDelayed(GetGameObject(), kDestroyAtOnce);
        SetVisible(false);
    }
    // Must come after SetVisible, which unlinks the node when it takes the trail out of the scene.
    QueueForUpdate(true);
    m_TransformChanged = false;
}

void TrailRenderer::Render(int /*subsetIndex*/, const ChannelAssigns& channels)
{
    const int count = GetSampleCount();
    if (count < 2)
        return;
    std::vector<Vector3f>& points = TrailScratchPoints();
    points.clear();
    for (const Sample& sample : m_Samples)
        points.push_back(sample.position);
    // The drawn head follows the object between samples.
    points[0] = GetTransform().GetWorldPosition();
    MinMaxBox box;
    m_Parameters.outAABB = &box;
    m_Parameters.gradient = &m_Colors;
    if (!DrawStrip(m_Parameters, points.data(), count, channels))
        return;
    // Each half-size grows by the larger end width: widths 1 and 0.25 add 1 on every side.
    const float width = std::max(m_Parameters.startWidth, m_Parameters.endWidth);
    m_WorldAABB = AABB(box.GetCenter(), box.GetExtent() + Vector3f(width, width, width));
}

// Samples lie in world space, so the local box is derived from the world one, the reverse of the
// base class. Only position and rotation are undone, not scale.
void TrailRenderer::GetLocalAABB(AABB& out) const
{
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetWorldPositionAndRotation(position, rotation);
    InverseTransformAABB(m_WorldAABB, rotation, position, out);
}

void TrailRenderer::SetTime(float time)
{
    m_Time = time;
    SetDirty();
}

void TrailRenderer::SetStartWidth(float width)
{
    m_Parameters.startWidth = width;
    SetDirty();
}

void TrailRenderer::SetEndWidth(float width)
{
    m_Parameters.endWidth = width;
    SetDirty();
}

void TrailRenderer::SetMinVertexDistance(float distance)
{
    m_MinVertexDistance = distance;
    SetDirty();
}

void TrailRenderer::SetAutodestruct(bool value)
{
    // Setting true on an armed trail takes it back to on, so it must be shown again before it can
    // destroy its object.
    m_Autodestruct = value ? kAutodestructOn : kAutodestructOff;
    SetDirty();
}
