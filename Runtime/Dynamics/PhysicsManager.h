#pragma once
// The global manager of the physics kit: the kit's process-wide SDK and
// scenes, the world settings a game stores, the fixed step that simulates the
// main scene, writes the poses back and turns the kit's reports into script
// messages, and the world queries.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <cstdint>
#include <vector>

class Collider;
class Component;
class PhysicMaterial;
class Rigidbody;
struct Ray;

// The hit record of every ray and sweep query; the managed struct of the
// same name has this layout.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    std::uint32_t faceIndex;
    float distance;
    Vector2f barycentricCoordinate;
    Collider* collider;
};

struct ContactPoint
{
    Collider* thisCollider;
    Collider* otherCollider;
    Vector3f point;
    Vector3f normal;
};

// The argument of the collision messages; flipped tells which side receives it.
struct CollisionRecord
{
    std::uint32_t events = 0;
    bool flipped = false;
    Rigidbody* body0 = nullptr;
    Rigidbody* body1 = nullptr;
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f sumNormalForce = Vector3f::zero;
    Vector3f sumFrictionForce = Vector3f::zero;
    Vector3f relativeVelocity = Vector3f::zero;
    std::vector<ContactPoint> contacts;
};

// A joint the kit broke, by the joint component's instance ID (0 for none).
struct BrokenJointEvent
{
    float impulse;
    int joint;
};

struct TriggerEvent
{
    std::uint32_t status;
    Collider* trigger;
    Collider* other;
};

// An interpolated body's pose before the last fixed step.
struct RigidbodyInterpolationInfo
{
    ListNode<RigidbodyInterpolationInfo> link{this};
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
    Rigidbody* body = nullptr;
    bool skip = true;
};

// What the step needs of the player's clock.
struct PhysicsTime
{
    // The current frame's time and the time of the last fixed step.
    double frameTime = 0.0;
    double fixedTime = 0.0;
    float fixedDeltaTime = 0.02f;
};
using PhysicsTimeSource = PhysicsTime (*)();
// Null restores a clock that stands still with 50 steps a second.
void SetPhysicsTimeSource(PhysicsTimeSource source);

// A mesh hit's texture coordinate in UV set 0 or 1 (the first set when the
// mesh has no second); (0, 0) for other colliders and missing faces.
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric,
                                  const Vector3f& point, std::uint32_t face, int uvChannel);

// The hits of sweeping an actor's shapes along direction x distance (not
// normalised; an infinite distance sweeps 1e6), at most maxHits of them.
void SweepActor(const KitActor& actor, const Vector3f& direction, float distance, std::size_t maxHits,
                std::vector<RaycastHit>& results);

KitSDK* GetPhysicsSDK();
KitScene* GetPhysicsScene();
KitScene* GetInactivePhysicsScene();
class PhysicsManager;
PhysicsManager* GetPhysicsManager();

// The number of skinned-cloth worker scene slots for a processor count.
int WorkerSceneSlotCount(int processors);
class SkinnedClothScenes;
// Null while physics is unavailable.
SkinnedClothScenes* GetSkinnedClothScenes();

class PhysicsManager : public GlobalGameManager, private KitReports
{
    MIVRA_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, 55)
    MIVRA_DECLARE_SERIALIZE()

    PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PhysicsManager() override;

    static void InitializeClass();
    static void CleanupClass();

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;

    void AfterUpdate() override;
    void BeforeFixedSteps() override;
    void SyncAtFrameEnd() override;
    void FixedStep() override;
    void AfterFixedSteps() override;
    void RecreateWorld() override;
    bool RaycastAny(const Ray& ray, float distance, int layerMask) override;
    void StepWithoutTime() override;

    Vector3f GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const;
    void SetBounceThreshold(float value);
    float GetSleepVelocity() const;
    void SetSleepVelocity(float value);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float value);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMinPenetrationForPenalty() const;
    void SetMinPenetrationForPenalty(float value);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int count);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool hit) { m_RaycastsHitTriggers = hit; }
    const std::vector<std::uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void IgnoreCollision(Collider& collider1, Collider& collider2, bool ignore);
    void ApplyLayerCollisionMatrix();
    // While off, moving a transform does not re-pose the colliders' shapes.
    void SetMessageEnabledForPhysicsClasses(bool enabled) { m_ColliderNotificationsOn = enabled; }
    bool GetColliderNotificationsOn() const { return m_ColliderNotificationsOn; }
    void ApplyDefaultMaterial();
    bool IsDefaultMaterial(const PhysicMaterial& material) const;
    // Depths of 63 and more share the last list.
    void AddOrderedRigidbody(int depth, IntrusiveListNode& link);
    void AddInterpolatedRigidbody(RigidbodyInterpolationInfo& info);

    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask);
    bool RaycastTest(const Ray& ray, float maxDistance, int layerMask);
    // The list lives until the next call.
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, int layerMask);
    bool CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                     float distance, RaycastHit& hit, int layerMask);
    const std::vector<RaycastHit>& CapsuleCastAll(const Vector3f& point1, const Vector3f& point2,
                                                  float radius, const Vector3f& direction, float distance,
                                                  int layerMask);
    bool CheckSphere(const Vector3f& center, float radius, int layerMask);
    bool CheckCapsule(const Vector3f& point1, const Vector3f& point2, float radius, int layerMask);
    const std::vector<Collider*>& OverlapSphere(const Vector3f& center, float radius, int layerMask);

    // The least loaded skinned-cloth worker scene; null without physics.
    KitScene* GetSkinnedClothScene();
    float GetSmoothedFrameTime() const { return m_SmoothedFrameTime; }

    // A collider or body that loses its shape or actor leaves the queues.
    void ForgetComponent(const Component& component);
    // For tests: the queued events of the current step.
    const std::vector<CollisionRecord>& GetQueuedCollisions() const { return m_Collisions; }

private:
    void OnTrigger(KitShape& trigger, KitShape& other, std::uint32_t status) override;
    void OnContact(const KitContactPair& pair) override;
    CollisionRecord& QueueCollisionRecord();
    void OnJointBreak(KitJoint& joint, float impulse) override;
    void DispatchBrokenJoints();
    void InstallSceneReports();
    void DispatchEvents();
    void WriteBackPoses();

    Vector3f m_Gravity{0.0f, -9.81f, 0.0f};
    bool m_RaycastsHitTriggers = true;
    bool m_ColliderNotificationsOn = true;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    // The resolved default material's instance ID; 0 for none.
    int m_CachedDefaultMaterial = 0;
    std::vector<Collider*> m_OverlapResults;
    std::vector<RaycastHit> m_RaycastAllResults;
    std::vector<RaycastHit> m_CapsuleCastAllResults;
    std::vector<TriggerEvent> m_Triggers;
    std::vector<CollisionRecord> m_Collisions;
    // The records being sent, and those sent whose memory the next step reuses.
    std::vector<CollisionRecord> m_DispatchedCollisions;
    std::vector<CollisionRecord> m_SpareCollisions;
    std::vector<BrokenJointEvent> m_BrokenJoints;
    int m_SolverIterationCount = 6;
    // The frame time skinned cloth steps by, smoothed over frames.
    float m_SmoothedFrameTime = 0.0f;
    IntrusiveList m_Interpolated;
    IntrusiveList m_Ordering[64];
    std::vector<std::uint32_t> m_LayerCollisionMatrix = std::vector<std::uint32_t>(32, 0xFFFFFFFFu);
};
