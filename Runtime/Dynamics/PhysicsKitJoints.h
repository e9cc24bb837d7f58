#pragma once
// The kit's joints: revolute, distance and six-degree joints between two
// actors, or an actor and the world, built from descriptions that the kit
// keeps beside each Bullet constraint, so that a live joint can be read back
// and reloaded. Frames are given relative to each actor's pose (unscaled);
// the kit turns them into frames of the Bullet bodies, whose origin is the
// centre of mass. A joint breaks when the force or the torque it carried in
// a step goes above its limits; the scene then reports it and drops it.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class KitActor;
class KitScene;
class btTypedConstraint;

constexpr float kKitLargestFloat = std::numeric_limits<float>::max();

enum KitJointState
{
    kKitJointUnbound = 0,
    kKitJointSimulating = 1,
    kKitJointBroken = 2,
};

// The part every description shares. Index 0 is the first actor's frame.
struct KitJointDesc
{
    KitActor* actor[2] = {nullptr, nullptr};
    Vector3f localAnchor[2] = {Vector3f::zero, Vector3f::zero};
    Vector3f localAxis[2] = {Vector3f::zAxis, Vector3f::zAxis};
    Vector3f localNormal[2] = {Vector3f::xAxis, Vector3f::xAxis};
    float maxForce = kKitLargestFloat;
    float maxTorque = kKitLargestFloat;
    void* userData = nullptr;
};

struct KitJointLimit
{
    float value = 0.0f;
    float restitution = 0.0f;
    float hardness = 1.0f;
};

struct KitMotorDesc
{
    float velTarget = 0.0f;
    float maxForce = kKitLargestFloat;
    bool freeSpin = false;
};

struct KitSpringDesc
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetValue = 0.0f;
};

class KitRevoluteJoint;
class KitDistanceJoint;
class KitD6Joint;

constexpr std::uint32_t kKitRevoluteLimitEnabled = 1;
constexpr std::uint32_t kKitRevoluteMotorEnabled = 2;
constexpr std::uint32_t kKitRevoluteSpringEnabled = 4;

struct KitRevoluteJointDesc : KitJointDesc
{
    using Joint = KitRevoluteJoint;
    KitJointLimit limitLow;
    KitJointLimit limitHigh;
    KitMotorDesc motor;
    KitSpringDesc spring;
    std::uint32_t flags = 0;
    float projectionDistance = 1.0f;
    float projectionAngle = 0.0872f;
};

constexpr std::uint32_t kKitDistanceMaxEnabled = 1;
constexpr std::uint32_t kKitDistanceMinEnabled = 2;
constexpr std::uint32_t kKitDistanceSpringEnabled = 4;

struct KitDistanceJointDesc : KitJointDesc
{
    using Joint = KitDistanceJoint;
    float maxDistance = 0.0f;
    float minDistance = 0.0f;
    KitSpringDesc spring;
    std::uint32_t flags = 0;
};

enum KitD6Motion
{
    kKitMotionLocked = 0,
    kKitMotionLimited = 1,
    kKitMotionFree = 2,
};

struct KitSoftLimit
{
    float value = 0.0f;
    float restitution = 0.0f;
    float spring = 0.0f;
    float damping = 0.0f;
};

// Drive type bits: 1 towards the position or orientation, 2 the velocity.
struct KitJointDrive
{
    int driveType = 0;
    float spring = 0.0f;
    float damping = 0.0f;
    float forceLimit = kKitLargestFloat;
};

constexpr std::uint32_t kKitD6SlerpDrive = 1;

struct KitD6JointDesc : KitJointDesc
{
    using Joint = KitD6Joint;
    int xMotion = kKitMotionFree;
    int yMotion = kKitMotionFree;
    int zMotion = kKitMotionFree;
    int swing1Motion = kKitMotionFree;
    int swing2Motion = kKitMotionFree;
    int twistMotion = kKitMotionFree;
    KitSoftLimit linearLimit;
    KitSoftLimit swing1Limit;
    KitSoftLimit swing2Limit;
    KitSoftLimit twistLimitLow;
    KitSoftLimit twistLimitHigh;
    KitJointDrive xDrive;
    KitJointDrive yDrive;
    KitJointDrive zDrive;
    KitJointDrive swingDrive;
    KitJointDrive twistDrive;
    KitJointDrive slerpDrive;
    Vector3f drivePosition = Vector3f::zero;
    Quaternionf driveOrientation = Quaternionf::identity;
    Vector3f driveLinearVelocity = Vector3f::zero;
    Vector3f driveAngularVelocity = Vector3f::zero;
    int projectionMode = 0;
    float projectionDistance = 0.1f;
    float projectionAngle = 0.0872f;
    float gearRatio = 1.0f;
    std::uint32_t flags = 0;
};

// The kit's validity rules for the common part: the two actors differ, at
// least one is dynamic, the break limits are positive, every frame is finite,
// its axis and normal unit and orthogonal. Each kind also refuses settings
// that are not finite.
bool IsValidJointDesc(const KitJointDesc& desc);

class KitJoint
{
public:
    virtual ~KitJoint();
    KitJoint(const KitJoint&) = delete;
    KitJoint& operator=(const KitJoint&) = delete;

    KitScene& GetScene() const { return *m_Scene; }
    KitJointState GetState() const { return m_State; }
    void* GetUserData() const { return m_UserData; }
    void SetBreakable(float maxForce, float maxTorque);
    // The force and torque about the anchor that the joint carried in the
    // last step; measured only while it can break.
    float GetLastForce() const { return m_LastForce; }
    float GetLastTorque() const { return m_LastTorque; }
    btTypedConstraint* GetConstraint() const { return m_Constraint.get(); }

protected:
    friend class KitJointSet;
    KitJoint(KitScene& scene, const KitJointDesc& desc);
    const KitJointDesc& Common() const;
    // Builds the Bullet constraint from the description and adds it.
    void Bind();
    void Unbind();
    virtual std::unique_ptr<btTypedConstraint> BuildConstraint() = 0;
    // Applies the kind's settings to the built constraint.
    virtual void Configure() {}
    virtual KitJointDesc& CommonDesc() = 0;
    // Runs before each step: springs that Bullet lacks, drives, and free spin.
    virtual void BeforeStep(float) {}
    // Runs after each step the joint came through: projection.
    virtual void AfterStep() {}
    // Drops an actor that goes away; the joint stops simulating.
    void ForgetActor(const KitActor& actor);
    // Whether an actor's centre of mass moved since the frames were built.
    bool FramesOutdated() const;
    bool MeasureAndCheckBreak(float dt);
    bool IsBreakable() const;
    void WatchForBreaks();

    KitScene* m_Scene;
    void* m_UserData = nullptr;
    KitJointState m_State = kKitJointUnbound;
    std::unique_ptr<btTypedConstraint> m_Constraint;
    struct Feedback;
    std::unique_ptr<Feedback> m_Feedback;
    float m_LastForce = 0.0f;
    float m_LastTorque = 0.0f;
};

class KitRevoluteJoint : public KitJoint
{
public:
    void SaveToDesc(KitRevoluteJointDesc& desc) const { desc = m_Desc; }
    bool LoadFromDesc(const KitRevoluteJointDesc& desc);
    void SetLimits(const KitJointLimit& low, const KitJointLimit& high);
    void SetMotor(const KitMotorDesc& motor);
    void SetSpring(const KitSpringDesc& spring);
    std::uint32_t GetFlags() const { return m_Desc.flags; }
    void SetFlags(std::uint32_t flags);
    // Radians, and radians per second, about the axis.
    float GetAngle() const;
    float GetVelocity() const;

private:
    friend class KitJointSet;
    KitRevoluteJoint(KitScene& scene, const KitRevoluteJointDesc& desc);
    std::unique_ptr<btTypedConstraint> BuildConstraint() override;
    KitJointDesc& CommonDesc() override { return m_Desc; }
    void Configure() override;
    void BeforeStep(float dt) override;
    // Takes the settings when they are finite.
    void Change(const KitRevoluteJointDesc& desc);
    KitRevoluteJointDesc m_Desc;
};

class KitDistanceJoint : public KitJoint
{
public:
    void SaveToDesc(KitDistanceJointDesc& desc) const { desc = m_Desc; }
    bool LoadFromDesc(const KitDistanceJointDesc& desc);

private:
    friend class KitJointSet;
    KitDistanceJoint(KitScene& scene, const KitDistanceJointDesc& desc);
    std::unique_ptr<btTypedConstraint> BuildConstraint() override;
    KitJointDesc& CommonDesc() override { return m_Desc; }
    void BeforeStep(float dt) override;
    KitDistanceJointDesc m_Desc;
};

class KitD6Joint : public KitJoint
{
public:
    void SaveToDesc(KitD6JointDesc& desc) const { desc = m_Desc; }
    bool LoadFromDesc(const KitD6JointDesc& desc);
    void SetDrivePosition(const Vector3f& position);
    void SetDriveOrientation(const Quaternionf& orientation);
    void SetDriveLinearVelocity(const Vector3f& velocity);
    void SetDriveAngularVelocity(const Vector3f& velocity);

private:
    friend class KitJointSet;
    KitD6Joint(KitScene& scene, const KitD6JointDesc& desc);
    std::unique_ptr<btTypedConstraint> BuildConstraint() override;
    KitJointDesc& CommonDesc() override { return m_Desc; }
    void Configure() override;
    void BeforeStep(float dt) override;
    void AfterStep() override;
    // Keeps one drive setting only when the whole description stays finite.
    template <class Value> void SetDriveSetting(Value KitD6JointDesc::*setting, const Value& value);
    KitD6JointDesc m_Desc;
};

// A scene's joints. Create gives null, with a warning, when the kit refuses
// the description.
class KitJointSet
{
public:
    explicit KitJointSet(KitScene& scene) : m_Scene(scene) {}
    ~KitJointSet();
    KitJointSet(const KitJointSet&) = delete;
    KitJointSet& operator=(const KitJointSet&) = delete;

    template <class Desc> typename Desc::Joint* Create(const Desc& desc);
    void Release(KitJoint& joint);
    int GetJointCount() const { return int(m_Joints.size()); }
    void ForgetActor(const KitActor& actor);
    void BeforeStep(float dt);
    // Hands each joint that broke in the step to the reports, then releases it.
    void AfterStep(float dt, class KitReports* reports);

private:
    KitScene& m_Scene;
    std::vector<std::unique_ptr<KitJoint>> m_Joints;
};
