#pragma once
// Holds the distance between its anchor and the connected body's (or a
// world point) between a minimum and a maximum, with a damped spring; on the
// kit's distance joint.

#include "Runtime/Dynamics/Joint.h"

class SpringJoint : public Joint
{
    MIVRA_DECLARE_OBJECT_CLASS(SpringJoint, Joint, 145)
    MIVRA_DECLARE_SERIALIZE()

    SpringJoint(BaseAllocator* allocator, ObjectCreationMode mode);

    void ResetToDefaults() override;
    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void Create() override;

    float GetSpring() const { return m_Spring; }
    void SetSpring(float spring);
    float GetDamper() const { return m_Damper; }
    void SetDamper(float damper);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);

private:
    // The kit's maximum and minimum from the stored distances, in order.
    void WriteDistances(KitDistanceJointDesc& desc) const;
    template <class Change> void ChangeLiveJoint(Change change);

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Spring = 0.0f;
    float m_Damper = 0.0f;
};
