#pragma once
// Wind over trees. A directional zone blows everywhere along its game
// object's forward axis; a spherical one blows outwards from its position and
// dies away towards its radius. Each frame an active zone eases its strength
// towards its settings and moves its pulse on; the wind at a box is the sum
// of the active zones' contributions: x, y, z the wind, w the turbulence.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/IntrusiveList.h"

class WindZone : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(WindZone, Behaviour, 182)
    MIVRA_DECLARE_SERIALIZE()

    WindZone(BaseAllocator* allocator, ObjectCreationMode mode);
    ~WindZone() override;

    void Update() override;
    // One frame's easing and pulse at that real time in seconds.
    void UpdateWind(double realtime);
    static void UpdateAll(IntrusiveList& zones);
    Vector4f ComputeWindForce(const Vector4f& accumulated, const AABB& bounds) const;

    // A script's setting: one that is not a finite number is refused with a
    // report, as the eased strength would keep it for good.
    void SetSetting(float WindZone::*field, float value);

    int m_Mode = 0;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;

    float GetCurrentMain() const { return m_CurrentMain; }
    float GetCurrentTurbulence() const { return m_CurrentTurbulence; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    float m_CurrentMain = 0.0f;
    float m_CurrentTurbulence = 0.0f;
    float m_PulsePhase = 0.0f;
    ListNode<WindZone> m_Node{this};
};

// The zones that are enabled on active game objects, in the order they
// became so.
IntrusiveList& GetWindZoneList();
Vector4f ComputeTotalWindForce(IntrusiveList& zones, const AABB& bounds);
