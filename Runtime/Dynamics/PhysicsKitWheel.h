#pragma once
// The kit's wheels: a wheel is a shape of a body's actor that is not solid.
// Once per simulation step it casts a ray along its -Y axis; where the ray
// meets the ground within the suspension's travel, a spring and damper push
// the body up and two tire force curves, on the slip velocities along and
// across the rolling direction, push it along the ground, while the motor
// and brake torques turn the axle.

#include "Runtime/Dynamics/PhysicsKitJoints.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class KitShape;
class btVector3;

// The force a tire makes at a slip: rising to the extremum, then easing to
// the asymptote, held there, all scaled by the stiffness.
struct KitTireFunctionDesc
{
    float extremumSlip = 1.0f;
    float extremumValue = 0.02f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 0.01f;
    float stiffnessFactor = 1000000.0f;
};

// The force for a slip of either sign, as a magnitude.
float EvaluateTireFunction(const KitTireFunctionDesc& function, float slip);

// The slip inputs are slip velocities; the wheel takes no other mode.
constexpr std::uint32_t kKitWheelInputLateralSlipVelocity = 2;
constexpr std::uint32_t kKitWheelInputLongitudalSlipVelocity = 4;

struct KitWheelDesc
{
    float radius = 1.0f;
    float suspensionTravel = 1.0f;
    // The target value says where along the travel the spring is relaxed:
    // 0 fully extended, 1 fully compressed.
    KitSpringDesc suspension;
    float inverseWheelMass = 1.0f;
    std::uint32_t wheelFlags = 0;
    KitTireFunctionDesc longitudalTireForceFunction;
    KitTireFunctionDesc lateralTireForceFunction;
    float motorTorque = 0.0f;
    float brakeTorque = 0.0f;
    float steerAngle = 0.0f;
};

// What the kit takes: finite values, a radius and inverse mass above 0, a
// travel, brake torque, spring and damper not below 0, and for each tire
// curve an extremum slip above 0 and below the asymptote slip, positive
// values and a stiffness not below 0.
bool IsValidWheelDesc(const KitWheelDesc& desc);

struct KitWheelContactData
{
    Vector3f contactPoint = Vector3f::zero;
    Vector3f contactNormal = Vector3f::zero;
    Vector3f longitudalDirection = Vector3f::zero;
    Vector3f lateralDirection = Vector3f::zero;
    float contactForce = 0.0f;
    // The wheel's surface speed over the ground's, and the speed across.
    float longitudalSlip = 0.0f;
    float lateralSlip = 0.0f;
    KitShape* otherShape = nullptr;
};

class KitWheel
{
public:
    explicit KitWheel(const KitWheelDesc& desc) : m_Desc(desc) {}

    float GetRadius() const { return m_Desc.radius; }
    void SetRadius(float radius) { m_Desc.radius = radius; }
    float GetSuspensionTravel() const { return m_Desc.suspensionTravel; }
    void SetSuspensionTravel(float travel) { m_Desc.suspensionTravel = travel; }
    void SetSuspension(const KitSpringDesc& spring) { m_Desc.suspension = spring; }
    float GetInverseWheelMass() const { return m_Desc.inverseWheelMass; }
    void SetInverseWheelMass(float inverseMass) { m_Desc.inverseWheelMass = inverseMass; }
    void SetLongitudalTireForceFunction(const KitTireFunctionDesc& f)
    {
        m_Desc.longitudalTireForceFunction = f;
    }
    void SetLateralTireForceFunction(const KitTireFunctionDesc& f) { m_Desc.lateralTireForceFunction = f; }
    float GetMotorTorque() const { return m_Desc.motorTorque; }
    void SetMotorTorque(float torque) { m_Desc.motorTorque = torque; }
    float GetBrakeTorque() const { return m_Desc.brakeTorque; }
    void SetBrakeTorque(float torque) { m_Desc.brakeTorque = torque; }
    // Radians about the wheel's Y axis.
    float GetSteerAngle() const { return m_Desc.steerAngle; }
    void SetSteerAngle(float angle) { m_Desc.steerAngle = angle; }
    // Radians per second, positive rolling along the wheel's Z axis.
    float GetAxleSpeed() const { return m_AxleSpeed; }
    void SetAxleSpeed(float speed) { m_AxleSpeed = speed; }
    // False while the wheel touches nothing.
    bool GetContact(KitWheelContactData& contact) const;

private:
    friend class KitWheelSet;
    // The pushes of a step of dt for the wheel of the shape.
    void Update(KitShape& shape, float dt);
    // Motor and brake turn a wheel that has no ground to push against.
    void TurnFreely(float dt);
    float InverseInertia() const;
    // The steps of a wheel on the ground, each pushing the bodies: the
    // suspension, answering its load, the tire along its rolling direction,
    // which also turns the axle, and across, each answering its slip.
    struct GroundTouch;
    float Suspend(const GroundTouch& touch, const btVector3& up, float distance, float reach, float dt) const;
    float Roll(const GroundTouch& touch, float dt);
    float Grip(const GroundTouch& touch, float dt) const;

    KitWheelDesc m_Desc;
    float m_AxleSpeed = 0.0f;
    bool m_HasContact = false;
    KitWheelContactData m_Contact;
};

// The wheels of a scene. They push their bodies before each simulation
// step, so that the step integrates their pushes with gravity and the
// bodies' velocities after it are what the wheels and gravity made.
class KitWheelSet
{
public:
    KitWheelSet() = default;
    KitWheelSet(const KitWheelSet&) = delete;
    KitWheelSet& operator=(const KitWheelSet&) = delete;

    void Add(KitShape& wheel);
    void Remove(KitShape& wheel);
    // A shape that goes leaves no wheel standing on it.
    void ForgetShape(const KitShape& shape);

    void BeforeStep(float dt);
    const std::vector<KitShape*>& GetShapes() const { return m_Wheels; }

private:
    std::vector<KitShape*> m_Wheels;
};
