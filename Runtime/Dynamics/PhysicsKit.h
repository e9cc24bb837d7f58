#pragma once
// The physics kit: our own small layer over Bullet with the scenes, actors,
// shapes, materials, contact reports and queries that the physics components
// expect. A static actor with one solid shape, and a body whose one solid
// shape sits at its centre of mass, hold that shape itself; otherwise an
// actor carries its solid shapes as children of one compound shape. A body's
// centre of mass is a frame of its own, so that the actor's pose stays the
// pose the engine gave it. A trigger shape is a collision object of its own
// without contact response, kept at its actor's pose.

#include "Runtime/Dynamics/PhysicsKitTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KitActor;
class KitCollisionMesh;
class KitClothSet;
class KitContactTracker;
class KitJoint;
class KitJointSet;
class KitScene;
class KitShape;
class KitWheel;
class KitWheelSet;
class MemoryStream;
class btCollisionObject;
class btDiscreteDynamicsWorld;
class btCollisionShape;
class btRigidBody;

// Cooking is a pure function, safe on any thread: true when the description
// was cooked into the stream. A triangle mesh is cooked with its bounding
// volume tree, so that making the mesh later only copies; a convex mesh is
// cooked as the hull of its points (any number of hull points).
bool KitCookTriangleMesh(const KitMeshDesc& desc, MemoryStream& stream);
bool KitCookConvexMesh(const KitMeshDesc& desc, MemoryStream& stream);
// Reads a cooked stream from its start; null when it holds no mesh of the kind.
std::shared_ptr<KitCollisionMesh> KitCreateTriangleMesh(MemoryStream& stream);
std::shared_ptr<KitCollisionMesh> KitCreateConvexMesh(MemoryStream& stream);

// A cooked mesh; shapes and its owner share it, so it goes only when the
// last shape using it has gone.
class KitCollisionMesh
{
public:
    ~KitCollisionMesh();
    KitCollisionMesh(const KitCollisionMesh&) = delete;
    KitCollisionMesh& operator=(const KitCollisionMesh&) = delete;

    bool IsConvex() const { return m_Convex; }
    // Triangle meshes: the points and triangles as cooked (winding flipped
    // when asked). Convex meshes: the hull points, no triangles.
    const std::vector<Vector3f>& GetPoints() const { return m_Points; }
    const std::vector<std::uint32_t>& GetTriangles() const { return m_Triangles; }
    bool IsFlipped() const { return m_Flipped; }
    // The hull's volume, or the bounding box's for a triangle mesh.
    float GetVolume() const { return m_Volume; }
    void GetBounds(Vector3f& min, Vector3f& max) const;
    // A new Bullet shape over the shared data.
    std::unique_ptr<btCollisionShape> MakeShape(bool smoothSphereCollisions) const;

private:
    friend std::shared_ptr<KitCollisionMesh> KitCreateTriangleMesh(MemoryStream& stream);
    friend std::shared_ptr<KitCollisionMesh> KitCreateConvexMesh(MemoryStream& stream);
    static std::shared_ptr<KitCollisionMesh> Read(MemoryStream& stream, bool convex);
    struct Data;
    explicit KitCollisionMesh(bool convex);

    bool m_Convex;
    bool m_Flipped = false;
    float m_Volume = 0.0f;
    std::vector<Vector3f> m_Points;
    std::vector<std::uint32_t> m_Triangles;
    std::unique_ptr<Data> m_Data;
};

// The kit's validity test of a shape description: finite pose and size,
// group below 32, non-negative box extents, positive radii.
bool IsValidShapeDesc(const KitShapeDesc& desc);

// For the components, which check before they store.
inline bool KitIsFinite(float value)
{
    return std::isfinite(value);
}

inline bool KitIsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Reports a value that is not finite, which the kit refuses: true when it
// is refused.
bool KitRefusesNonFinite(bool finite, const char* what);

// The reports a scene hands out after each simulation.
class KitReports
{
public:
    virtual ~KitReports() = default;
    virtual void OnTrigger(KitShape& trigger, KitShape& other, std::uint32_t status) = 0;
    virtual void OnContact(const KitContactPair& pair) = 0;
    // A joint broke with the force it carried; the kit releases it afterwards.
    virtual void OnJointBreak(KitJoint&, float) {}
};

class KitShape
{
public:
    KitActor& GetActor() const { return *m_Actor; }
    void* GetUserData() const { return m_UserData; }
    int GetGroup() const { return m_Group; }
    void SetGroup(int group);
    int GetMaterialIndex() const { return m_MaterialIndex; }
    void SetMaterialIndex(int index) { m_MaterialIndex = index; }
    bool IsTrigger() const { return m_Trigger; }
    void SetTrigger(bool trigger);
    bool IsRaycastingDisabled() const { return m_DisableRaycasting; }
    bool IsMassless() const { return m_Massless; }
    const KitGeometry& GetGeometry() const { return m_Geometry; }
    // Resizes in place (the mass distribution of the actor stays).
    void SetGeometrySize(const Vector3f& size);
    const KitPose& GetLocalPose() const { return m_LocalPose; }
    void SetLocalPose(const KitPose& pose);
    KitPose GetGlobalPose() const;
    // Moves the shape by its local pose against the actor's.
    void SetGlobalPose(const KitPose& pose);
    // The world bounds as minimum and maximum.
    void GetWorldBounds(Vector3f& min, Vector3f& max) const;
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                 KitRaycastHit& hit) const;
    // A mesh hit's face, barycentric coordinate and the face's own normal
    // (which follows the cooked winding), from the hit point.
    void CompleteMeshHit(std::uint32_t face, KitRaycastHit& hit) const;
    bool CheckOverlapSphere(const Vector3f& center, float radius) const;
    float GetVolume() const;
    // Wheels only, else null.
    KitWheel* GetWheel() const { return m_Wheel.get(); }
    const std::vector<Vector3f>& GetCcdSkeleton() const { return m_CcdSkeleton; }
    bool GetCcdAgainstDynamic() const { return m_CcdAgainstDynamic; }
    // The sphere continuous collision sweeps for a solid shape with a
    // skeleton: it fits inside the skeleton, so a motion shorter than its
    // radius cannot pass through anything. Its centre is the shape's, in the
    // frame of the actor's Bullet object; a radius of 0: not swept.
    float GetCcdRadius() const { return m_CcdRadius; }
    Vector3f GetCcdCentreInObject() const;

    ~KitShape();
    KitShape(const KitShape&) = delete;
    KitShape& operator=(const KitShape&) = delete;

private:
    friend class KitActor;
    friend class KitScene;
    KitShape(KitActor& actor, const KitShapeDesc& desc);
    void BuildCollisionShape();
    void PlaceTriggerObject();
    // A trigger's own object, else null.
    btCollisionObject* GetTriggerObject() const;
    // The Bullet shape's frame in the actor: the local pose, moved for
    // shapes Bullet centres on their bounds.
    KitPose GetShapeFrame() const;
    // Bullet has no inertia for shapes without volume: they count as their box.
    Vector3f GetLocalInertia(float mass) const;

    KitActor* m_Actor;
    void* m_UserData;
    KitGeometry m_Geometry;
    KitPose m_LocalPose;
    int m_Group;
    int m_MaterialIndex;
    bool m_Trigger;
    bool m_DisableRaycasting;
    bool m_Massless;
    std::vector<Vector3f> m_CcdSkeleton;
    bool m_CcdAgainstDynamic;
    float m_CcdRadius = 0.0f;
    std::unique_ptr<btCollisionShape> m_CollisionShape;
    // Where Bullet puts the shape's origin against ours (height fields).
    Vector3f m_ShapeOffset = Vector3f::zero;
    // A trigger's own object, else null.
    struct TriggerObject;
    std::unique_ptr<TriggerObject> m_TriggerObject;
    std::unique_ptr<KitWheel> m_Wheel;
};

class KitActor
{
public:
    ~KitActor();
    KitActor(const KitActor&) = delete;
    KitActor& operator=(const KitActor&) = delete;

    KitScene& GetScene() const { return *m_Scene; }
    bool IsDynamic() const { return m_Body != nullptr; }
    // The Bullet object, for the layer's own tests and benchmarks.
    btCollisionObject& GetCollisionObject() const;
    void* GetUserData() const { return m_UserData; }
    int GetGroup() const { return m_Group; }
    void SetGroup(int group) { m_Group = group; }

    KitShape* CreateShape(const KitShapeDesc& desc);
    void ReleaseShape(KitShape& shape);
    const std::vector<std::unique_ptr<KitShape>>& GetShapes() const { return m_Shapes; }

    KitPose GetGlobalPose() const;
    void SetGlobalPose(const KitPose& pose);
    void SetGlobalPosition(const Vector3f& position);
    void SetGlobalRotation(const Quaternionf& rotation);
    // A kinematic actor's target for the next simulation; others are placed.
    void MoveGlobalPose(const KitPose& pose);

    // Dynamic actors only; the others answer defaults and ignore changes.
    KitBodyDesc SaveBodyDesc() const;
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    // Spreads the total mass over the solid shapes by volume and puts the
    // centre of mass and inertia where they imply.
    void UpdateMassFromShapes(float totalMass);
    // The mass of the solid shapes' volume at the density, spread as above.
    void UpdateMassFromDensity(float density);
    // Sweeps the convex shapes along the motion; the hits, at most maxHits
    // of other actors' shapes, carry the fraction of the motion as distance.
    void LinearSweep(const Vector3f& motion, std::size_t maxHits, std::vector<KitRaycastHit>& hits) const;
    KitPose GetCenterOfMassLocalPose() const { return m_CenterOfMass; }
    void SetCenterOfMassLocalPosition(const Vector3f& position);
    void SetCenterOfMassLocalRotation(const Quaternionf& rotation);
    Vector3f GetCenterOfMassGlobalPosition() const;
    Vector3f GetMassSpaceInertia() const;
    void SetMassSpaceInertia(const Vector3f& inertia);
    float GetLinearDamping() const { return m_LinearDamping; }
    void SetLinearDamping(float damping);
    float GetAngularDamping() const { return m_AngularDamping; }
    void SetAngularDamping(float damping);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool useGravity);
    bool IsKinematic() const;
    // A dynamic body that is not kinematic: the solver moves it.
    bool IsSimulated() const;
    void SetKinematic(bool kinematic);
    bool GetFreezeRotation() const { return m_FreezeRotation; }
    void SetFreezeRotation(bool freeze);
    int GetSolverIterations() const { return m_SolverIterations; }
    // Held within 1..255: beyond that the solver gains nothing but time.
    void SetSolverIterations(int count);
    Vector3f GetLinearVelocity() const;
    void SetLinearVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    void AddForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& worldPoint, int mode);
    bool IsSleeping() const;
    void WakeUp();
    void PutToSleep();
    void ApplySleepThresholds(const KitParameters& parameters);
    // The body's own limits and thresholds once set, else the scene's.
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    float GetSleepLinearVelocity() const;
    void SetSleepLinearVelocity(float velocity);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float velocity);
    // An actor that detects no collisions passes through every shape and
    // trigger; queries still see it.
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    // Kept for the game: Bullet's solver treats every body's friction alike.
    bool GetUseConeFriction() const { return m_UseConeFriction; }
    void SetUseConeFriction(bool use) { m_UseConeFriction = use; }
    // Continuous collision of the solid shapes with skeletons: whether the
    // actor's fast motions are swept, each such shape on its own, and
    // against moving bodies too.
    bool HasContinuousCollision() const { return m_CcdMode != 0; }
    bool SweepsAgainstDynamic() const { return m_CcdMode == 2; }
    // The linear velocity as the last step began to solve its contacts.
    Vector3f GetVelocityBeforeSolving() const { return m_VelocityBeforeSolving; }

private:
    friend class KitScene;
    friend class KitShape;
    struct Object;
    KitActor(KitScene& scene, const KitBodyDesc* body, void* userData);
    KitActor(KitScene& scene, const KitPose& pose, const KitShapeDesc& shape, void* userData);
    void MakeStaticObject();
    // Puts the actor's object and its trigger objects into the world.
    void EnterWorld();
    void AddBodyToWorld();
    // Moves the object's bounds in the broadphase, once it is in the world.
    void UpdateBounds();
    // Puts the shape into the compound, or into a trigger object of its own.
    void AttachShape(KitShape& shape);
    void DetachShape(KitShape& shape);
    void RebuildChildTransforms();
    // The compound's child frames for the shapes' poses and the centre of
    // mass; the bounds in the world are left as they are.
    void PlaceChildren();
    // The object holds the compound, or its one child when that sits at
    // the centre of mass or the actor is static: true when the object's
    // shape changed. The object is put where its shape then wants it.
    bool ChooseCollisionShape();
    // Where the Bullet object sits in the actor's frame.
    const KitPose& ObjectFrame() const { return m_Body != nullptr ? m_CenterOfMass : m_StaticFrame; }
    void SyncTriggerObjects();
    void ApplyMassToBody();
    // The continuous-collision mode from the shapes that are swept.
    void UpdateContinuousCollision();
    // The shapes that carry mass, with their summed volume.
    std::vector<const KitShape*> SolidShapes(float& volume) const;
    // What the scene's step does to each actor: a kinematic target is
    // taken up before the step, drags and the angular limit apply before
    // the solver, and the velocity it meets the contacts with is kept.
    void ApplyKinematicTarget();
    void ApplyDampingAndLimits(float dt);
    void RememberVelocityBeforeSolving();
    // Where the actor waits in the scene's list of actors to add, until it
    // enters the world.
    void SetPendingSlot(std::size_t slot) { m_PendingSlot = slot; }
    std::optional<std::size_t> GetPendingSlot() const
    {
        return m_InWorld ? std::nullopt : std::optional<std::size_t>(m_PendingSlot);
    }

    KitScene* m_Scene;
    void* m_UserData;
    int m_Group = 0;
    std::vector<std::unique_ptr<KitShape>> m_Shapes;
    std::unique_ptr<Object> m_Object;
    // The object of a dynamic actor, else null.
    btRigidBody* m_Body = nullptr;
    KitPose m_CenterOfMass;
    // A static actor's object sits at its one solid shape.
    KitPose m_StaticFrame;
    Vector3f m_Inertia = Vector3f::one;
    float m_Mass = 1.0f;
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    bool m_UseGravity = true;
    bool m_FreezeRotation = false;
    int m_SolverIterations = 6;
    // 0 none, 1 against static actors, 2 also against moving ones.
    int m_CcdMode = 0;
    float m_MaxAngularVelocity = -1.0f;
    float m_SleepLinearVelocity = -1.0f;
    float m_SleepAngularVelocity = -1.0f;
    bool m_DetectCollisions = true;
    bool m_UseConeFriction = false;
    KitPose m_KinematicTarget;
    bool m_HasKinematicTarget = false;
    Vector3f m_VelocityBeforeSolving = Vector3f::zero;
    // The mass, centre and inertia follow from the shapes as they are now.
    bool m_MassFromShapesCurrent = false;
    bool m_InWorld = false;
    // Where the actor waits in the scene's list of actors to add.
    std::size_t m_PendingSlot = 0;
};

class KitScene
{
public:
    KitScene();
    ~KitScene();
    KitScene(const KitScene&) = delete;
    KitScene& operator=(const KitScene&) = delete;

    void SetGravity(const Vector3f& gravity);
    Vector3f GetGravity() const { return m_Gravity; }
    void SetReports(KitReports* reports) { m_Reports = reports; }
    KitReports* GetReports() const { return m_Reports; }

    // A null body description makes a static actor. A new actor enters the
    // world at the next simulation or query, or when the world is asked
    // for: an actor made, posed and given several shapes in between meets
    // the broadphase once, with its final bounds, and one made and released
    // in between never does.
    KitActor* CreateActor(const KitBodyDesc* body, void* userData);
    // A static actor made at its pose with its one solid shape. Null for an
    // invalid shape, a trigger or a wheel.
    KitActor* CreateStaticActor(const KitPose& pose, const KitShapeDesc& shape, void* userData);
    void ReleaseActor(KitActor& actor);
    int GetActorCount() const { return int(m_Actors.size()); }
    const std::vector<std::unique_ptr<KitActor>>& GetActors() const { return m_Actors; }

    // Advances by exactly dt (0 runs only collision detection) and reports.
    void Simulate(float dt);

    void SetGroupCollisionFlag(int group1, int group2, bool collide);
    bool GetGroupCollisionFlag(int group1, int group2) const;
    void SetShapePairIgnored(const KitShape& shape1, const KitShape& shape2, bool ignore);
    bool ShouldCollide(const KitShape& shape1, const KitShape& shape2) const;
    // Event bits reported for a pair of actor groups.
    void SetActorGroupPairFlags(int group1, int group2, std::uint32_t flags);
    std::uint32_t GetActorGroupPairFlags(int group1, int group2) const;

    // Index 0 always exists. Released indices are reused.
    int CreateMaterial(const KitMaterialDesc& desc);
    void ReleaseMaterial(int index);
    bool IsMaterial(int index) const;
    KitMaterialDesc GetMaterial(int index) const;
    void SetMaterial(int index, const KitMaterialDesc& desc);

    KitParameters& GetParameters() { return m_Parameters; }
    // Every body takes the current sleep thresholds and the solver the bounce threshold.
    void ApplyParameters();

    bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                        const KitQueryFilter& filter, KitRaycastHit& hit) const;
    // One hit per shape, in the order found.
    void RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                    const KitQueryFilter& filter, std::vector<KitRaycastHit>& hits) const;
    // Sweeps a capsule (two end points and a radius) by the motion; hits
    // carry their fraction of the motion as distance. At most maxHits, the
    // closest first when only one is wanted.
    void CapsuleSweep(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& motion,
                      const KitQueryFilter& filter, std::size_t maxHits,
                      std::vector<KitRaycastHit>& hits) const;
    // Shapes whose volume overlaps the sphere or capsule.
    void OverlapSphere(const Vector3f& center, float radius, const KitQueryFilter& filter,
                       std::vector<KitShape*>& shapes) const;
    void OverlapCapsule(const Vector3f& point1, const Vector3f& point2, float radius,
                        const KitQueryFilter& filter, std::vector<KitShape*>& shapes) const;

    struct World;
    World& GetWorld() const { return *m_World; }
    // The world with every actor made so far in it.
    btDiscreteDynamicsWorld& GetDynamicsWorld() const;
    KitJointSet& GetJoints() const { return *m_Joints; }
    KitClothSet& GetCloths() const { return *m_Cloths; }
    KitWheelSet& GetWheels() const { return *m_Wheels; }

private:
    friend class KitActor;
    friend class KitShape;
    // The new actors enter the world in the order they were made.
    void AddPendingActors() const;
    KitActor* AddToPending(KitActor& actor);
    void ForgetActorPairs(const KitActor& actor);
    void ForgetShapePairs(const KitShape& shape);
    void ForgetObjectPairs(btCollisionObject& object);
    void ApplyDampingAndLimits(float dt);
    void RememberVelocitiesBeforeSolving();

    std::unique_ptr<World> m_World;
    std::vector<std::unique_ptr<KitActor>> m_Actors;
    // Actors not in the world yet; released ones leave a null.
    mutable std::vector<KitActor*> m_PendingActors;
    std::unique_ptr<KitJointSet> m_Joints;
    // Null only while the scene is destroyed.
    std::unique_ptr<KitClothSet> m_Cloths;
    std::unique_ptr<KitWheelSet> m_Wheels;
    std::unique_ptr<KitContactTracker> m_Contacts;
    Vector3f m_Gravity = Vector3f::zero;
    KitReports* m_Reports = nullptr;
    std::uint32_t m_GroupCollision[32];
    std::uint32_t m_ActorGroupPairFlags[3][3] = {};
    std::vector<std::pair<const KitShape*, const KitShape*>> m_IgnoredPairs;
    std::vector<KitMaterialDesc> m_Materials;
    std::vector<bool> m_MaterialUsed;
    KitParameters m_Parameters;
};

// The process-wide kit: made once, may fail.
class KitSDK
{
public:
    virtual ~KitSDK() = default;
    virtual std::unique_ptr<KitScene> CreateScene();
};

using KitSDKFactory = std::function<std::unique_ptr<KitSDK>()>;
// Replaces how the SDK is made (tests make it fail); null restores Bullet.
void SetKitSDKFactory(KitSDKFactory factory);
// Makes the kit through the factory, when one is set. Otherwise it first
// installs Bullet's process-wide hooks (the compound child pairs' layer test
// and the contact callback that combines materials), which every Bullet
// world in the process calls from then on: call it before any scene is made,
// as writing the hooks while a world steps on another thread is a race.
std::unique_ptr<KitSDK> CreateKitSDK();
