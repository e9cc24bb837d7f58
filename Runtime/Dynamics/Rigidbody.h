#pragma once
// The component that puts its game object under simulation: it owns one
// dynamic kit actor, in the main scene while the game object is active and in
// the never-simulated inactive scene otherwise, so that its state survives.
// The colliders on the game object and below it carry their shapes on it.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <memory>
#include <vector>

struct RaycastHit;
struct RigidbodyInterpolationInfo;

class Rigidbody : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Rigidbody, Component, 54)
    MIVRA_DECLARE_SERIALIZE()

    Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void SupportedMessagesDidChange(UInt32 mask) override;
    void Deactivate(int deactivationCode) override;

    // Creates the actor or moves it between the scenes.
    void Create(bool inMainScene);
    void ReleaseActor();
    void SetActorPoseFromTransform();
    void UpdateMassDistribution();
    void UpdateInterpolationNode();
    void UpdateOrdering();
    void TransformChanged(int flags);

    // Null before the first after-load hook and while physics is unavailable.
    KitActor* GetActor() const { return m_Actor; }
    bool IsReleasingActor() const { return m_IsReleasingActor; }
    bool IsActorInMainScene() const { return m_ActorInMainScene; }
    bool GetKinematicFollowsTransform() const { return m_KinematicFollowsTransform; }
    RigidbodyInterpolationInfo* GetInterpolationInfo() const { return m_InterpolationInfo.get(); }

    float GetMass() const;
    void SetMass(float mass);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    bool GetUseGravity() const;
    void SetUseGravity(bool use);
    bool GetIsKinematic() const;
    void SetIsKinematic(bool kinematic);
    bool GetFreezeRotation() const;
    void SetFreezeRotation(bool freeze);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& center);
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& tensor);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    // Negative velocities and counts below 1 or above 255 are reported and
    // replaced by the bound.
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    int GetSolverIterationCount() const;
    void SetSolverIterationCount(int count);
    float GetSleepVelocity() const;
    void SetSleepVelocity(float velocity);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float velocity);
    bool GetDetectCollisions() const;
    void SetDetectCollisions(bool detect);
    bool GetUseConeFriction() const;
    void SetUseConeFriction(bool use);
    Vector3f GetPosition() const;
    void SetPosition(const Vector3f& position);
    Quaternionf GetRotation() const;
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                           int mode);
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& localPoint) const;
    bool IsSleeping() const;
    void Sleep();
    void WakeUp();
    // The kit mass from the shapes' volume; the stored mass stays and comes
    // back with the next mass distribution.
    void SetDensity(float density);
    // The point of the shapes' bounds nearest to the position.
    Vector3f ClosestPointOnBounds(const Vector3f& position) const;
    // Whether the shapes swept along direction x distance hit anything.
    bool SweepTest(const Vector3f& direction, float distance, RaycastHit& hit) const;
    // Every hit, at most 128; the list lives until the next call.
    const std::vector<RaycastHit>& SweepTestAll(const Vector3f& direction, float distance) const;

private:
    // The actor's closest shape bounds (its centre of mass without shapes)
    // and their squared distance; an actor is required.
    Vector3f NearestBoundsPoint(const Vector3f& position, float& squared) const;
    void ApplySettingsToActor();
    void RecreateAttachedShapes();
    void ClearTeleportedInterpolation();

    KitActor* m_Actor = nullptr;
    ListNode<Rigidbody> m_OrderingLink{this};
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_ActorInMainScene = false;
    bool m_AutoMassDistribution = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    bool m_FreezeRotation = false;
    int m_CollisionDetection = 0;
    int m_ActiveCollisionDetection = 0;
    bool m_IsReleasingActor = false;
    UInt8 m_Interpolate = 0;
    bool m_KinematicFollowsTransform = false;
    std::unique_ptr<RigidbodyInterpolationInfo> m_InterpolationInfo;
};

// The contact-report group of an actor whose game object's scripts handle
// the collision messages of the supported-message mask: 2 with
// OnCollisionStay, 1 with OnCollisionEnter or OnCollisionExit, else 0.
int ContactGroupForMessages(UInt32 mask);
