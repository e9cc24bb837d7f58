#pragma once
// The renderer that leaves a ribbon behind a moving game object: it samples
// the object's world position whenever its transform moved, drops samples
// older than their lifetime, and draws the rest newest first, the head at
// the object's current position. It can destroy its game object once the
// trail has died out.

#include "Runtime/Filters/Misc/LineBuilder.h"
#include "Runtime/Filters/Renderer.h"

#include <deque>

class TrailRenderer : public Renderer
{
    MIVRA_DECLARE_OBJECT_CLASS(TrailRenderer, Renderer, 96)
    MIVRA_DECLARE_SERIALIZE()

    enum AutodestructState
    {
        kAutodestructOff = 0,
        kAutodestructOn = 1,
        kAutodestructArmed = 2,
    };

    TrailRenderer(BaseAllocator* allocator, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    void ResetToDefaults() override;
    void UpdateRenderer() override;

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void GetWorldAABB(AABB& out) const override { out = m_WorldAABB; }
    void GetLocalAABB(AABB& out) const override;

    void TransformChanged() { m_TransformChanged = true; }

    // The setters store the value and mark the object dirty, nothing else.
    float GetTime() const { return m_Time; }
    void SetTime(float time);
    float GetStartWidth() const { return m_Parameters.startWidth; }
    void SetStartWidth(float width);
    float GetEndWidth() const { return m_Parameters.endWidth; }
    void SetEndWidth(float width);
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance);
    bool GetAutodestruct() const { return m_Autodestruct != kAutodestructOff; }
    void SetAutodestruct(bool value);
    int GetAutodestructState() const { return m_Autodestruct; }
    const Gradient& GetColors() const { return m_Colors; }

    int GetSampleCount() const { return static_cast<int>(m_Samples.size()); }

private:
    struct Sample
    {
        Vector3f position;
        float time;
    };

    bool m_TransformChanged = true;
    LineParameters m_Parameters;
    // Newest first.
    std::deque<Sample> m_Samples;
    float m_Time = 5.0f;
    float m_MinVertexDistance = 0.1f;
    Gradient m_Colors;
    AABB m_WorldAABB{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    int m_Autodestruct = kAutodestructOff;
};
