#pragma once
// Lets its body turn about one axis relative to the connected body or the
// world, with an optional spring towards a target angle, a motor towards a
// target speed and a pair of angle limits; on the kit's revolute joint.

#include "Runtime/Dynamics/Joint.h"

class HingeJoint : public Joint
{
    MIVRA_DECLARE_OBJECT_CLASS(HingeJoint, Joint, 59)
    MIVRA_DECLARE_SERIALIZE()

    HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode);

    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void Create() override;

    const JointMotor& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor& motor);
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetLimits(const JointLimits& limits);
    const JointSpring& GetSpring() const { return m_Spring; }
    void SetSpring(const JointSpring& spring);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    bool GetUseSpring() const { return m_UseSpring; }
    void SetUseSpring(bool use);
    // Degrees and degrees per second; 0 without a live joint.
    float GetAngle() const;
    float GetVelocity() const;

private:
    KitMotorDesc KitMotor() const;
    void SetFlag(std::uint32_t bit, bool on);

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
};

// The kit's low and high limit from the stored limits, in order.
void HingeLimitPair(const JointLimits& limits, KitJointLimit& low, KitJointLimit& high);
