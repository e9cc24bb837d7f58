/*
 * Wraps one Bullet object per actor and keeps it consistent while shapes, poses and collision
 * settings change. The actor's pose is never stored: it is worked out from the object's world
 * transform and the object's frame in the actor, so a change of one must account for the other.
 * Solid shapes stay listed in the compound even while the object holds the single child directly.
 * Attaching or detaching one chooses the object's shape again, drops cached pairs, then refreshes
 * the bounds. Before EnterWorld, changes touch only the actor's own objects, and m_InWorld guards
 * the calls into the world.
 */
#include "Runtime/Dynamics/PhysicsKit.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitJoints.h"
#include "Runtime/Dynamics/PhysicsKitWheel.h"
#include "Runtime/Dynamics/PhysicsKitWorld.h"

#include <algorithm>

// The body is made over the still empty compound; CreateShape fills it later. The settings are
// stored first because the later steps apply them to the finished body.
KitActor::KitActor(KitScene& scene, const KitBodyDesc* body, void* userData)
    : m_Scene(&scene), m_UserData(userData), m_Object(std::make_unique<Object>())
{
    if (body == nullptr)
    {
        MakeStaticObject();
        return;
    }
    m_Mass = body->mass;
    m_LinearDamping = body->linearDamping;
    m_AngularDamping = body->angularDamping;
    m_UseGravity = body->useGravity;
    m_FreezeRotation = body->freezeRotation;
    SetSolverIterations(body->solverIterations);
    m_MaxAngularVelocity = body->maxAngularVelocity;
    m_SleepLinearVelocity = body->sleepLinearVelocity;
    m_SleepAngularVelocity = body->sleepAngularVelocity;
    m_DetectCollisions = body->detectCollisions;
    m_UseConeFriction = body->useConeFriction;
    m_CenterOfMass = body->centerOfMass;
    m_Inertia = body->massSpaceInertia;
    btRigidBody::btRigidBodyConstructionInfo info(m_Mass, nullptr, &m_Object->compound, ToBt(m_Inertia));
    // The object sits at the centre of mass, so a new dynamic actor starts at the identity pose:
    // the frame times its own inverse.
    info.m_startWorldTransform = ToBt(m_CenterOfMass);
    auto rigidBody = std::make_unique<btRigidBody>(info);
    m_Body = rigidBody.get();
    m_Body->setCollisionFlags(m_Body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    m_Body->setUserPointer(this);
    m_Body->setUserIndex(kActorObject);
    // Bullet's own damping stays at zero because the scene's step applies the drags itself;
    // otherwise they would count twice.
    m_Body->setDamping(0.0f, 0.0f);
    m_Object->object = std::move(rigidBody);
    if (body->kinematic)
        m_Body->setCollisionFlags(m_Body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    ApplyMassToBody();
    SetUseGravity(m_UseGravity);
    SetFreezeRotation(m_FreezeRotation);
    ApplySleepThresholds(scene.GetParameters());
    m_Body->setLinearVelocity(ToBt(body->linearVelocity));
    m_Body->setAngularVelocity(ToBt(body->angularVelocity));
    // A kinematic body is kept awake for good, so a request to start asleep counts only for a body
    // that is not kinematic.
    if (IsKinematic())
        m_Body->forceActivationState(DISABLE_DEACTIVATION);
    else if (body->sleeping)
        m_Body->forceActivationState(ISLAND_SLEEPING);
}

// Expects a valid solid shape: it goes straight into the compound, without the validity test and
// the trigger and wheel branches that CreateShape goes through.
KitActor::KitActor(KitScene& scene, const KitPose& pose, const KitShapeDesc& shape, void* userData)
    : m_Scene(&scene), m_UserData(userData), m_Object(std::make_unique<Object>())
{
    MakeStaticObject();
    // The pose must be in place before ChooseCollisionShape, which reads it back and moves the
    // object from there.
    m_Object->object->setWorldTransform(ToBt(pose));
    m_Object->object->setInterpolationWorldTransform(ToBt(pose));
    m_Shapes.push_back(std::unique_ptr<KitShape>(new KitShape(*this, shape)));
    m_Object->compound.addChildShape(ToBt(m_Shapes.back()->GetShapeFrame()),
                                     m_Shapes.back()->m_CollisionShape.get());
    // With the actor at x = 10 and the shape's frame at x = 2, the object moves to x = 12 and
    // m_StaticFrame becomes 2, so GetGlobalPose still answers 10.
    ChooseCollisionShape();
}

void KitActor::MakeStaticObject()
{
    m_Object->object = std::make_unique<btCollisionObject>();
    m_Object->object->setCollisionShape(&m_Object->compound);
    m_Object->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                        btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    m_Object->object->setUserPointer(this);
    m_Object->object->setUserIndex(kActorObject);
}

// Shapes are released while the object and its compound still exist, since detaching edits both.
// The object leaves the world last, before its memory goes.
KitActor::~KitActor()
{
    m_Scene->GetJoints().ForgetActor(*this);
    btDiscreteDynamicsWorld& world = m_Scene->GetWorld().dynamics;
    while (!m_Shapes.empty())
        ReleaseShape(*m_Shapes.back());
    if (!m_InWorld)
        return;
    if (m_Body != nullptr)
        world.removeRigidBody(m_Body);
    else
        world.removeCollisionObject(m_Object->object.get());
}

void KitActor::EnterWorld()
{
    btDiscreteDynamicsWorld& world = m_Scene->GetWorld().dynamics;
    m_InWorld = true;
    if (m_Body != nullptr)
        AddBodyToWorld();
    else
        world.addCollisionObject(m_Object->object.get());
    // Triggers made before this point enter here; later ones are added by AttachShape.
    for (const auto& shape : m_Shapes)
        if (shape->m_TriggerObject != nullptr)
            world.addCollisionObject(&shape->m_TriggerObject->object);
}

void KitActor::AddBodyToWorld()
{
    // A kinematic body has no mass, which Bullet takes for static: it must
    // still enter among the moving bodies, or it could never move once it
    // turns dynamic.
    const int flags = m_Body->getCollisionFlags();
    m_Body->setCollisionFlags(flags & ~btCollisionObject::CF_STATIC_OBJECT);
    m_Scene->GetWorld().dynamics.addRigidBody(m_Body);
    m_Body->setCollisionFlags(flags);
    // Bullet gives every body entering the world its gravity.
    SetUseGravity(m_UseGravity);
}

// Before the actor enters the world its object has no broadphase entry to move, so this does
// nothing.
void KitActor::UpdateBounds()
{
    if (m_InWorld)
        m_Scene->GetWorld().dynamics.updateSingleAabb(m_Object->object.get());
}

btCollisionObject& KitActor::GetCollisionObject() const
{
    return *m_Object->object;
}

// Returns null for an invalid description and leaves the actor unchanged. The returned pointer
// survives growth of m_Shapes, which holds each shape by unique_ptr.
KitShape* KitActor::CreateShape(const KitShapeDesc& desc)
{
    if (!IsValidShapeDesc(desc))
        return nullptr;
    m_Shapes.push_back(std::unique_ptr<KitShape>(new KitShape(*this, desc)));
    AttachShape(*m_Shapes.back());
    UpdateContinuousCollision();
    return m_Shapes.back().get();
}

// The shape must belong to this actor, and the reference is dead afterwards. Ignored pairs hold
// plain pointers, so they go too, or a new shape at the same address could inherit them.
void KitActor::ReleaseShape(KitShape& shape)
{
    DetachShape(shape);
    std::erase_if(m_Scene->m_IgnoredPairs,
                  [&shape](const auto& pair) { return pair.first == &shape || pair.second == &shape; });
    m_Shapes.erase(std::find_if(m_Shapes.begin(), m_Shapes.end(),
                                [&shape](const std::unique_ptr<KitShape>& s) { return s.get() == &shape; }));
    UpdateContinuousCollision();
}

// The strongest mode among the swept shapes wins: one shape asking for 1 and another for 2 give 2.
// Static actors stay at 0.
void KitActor::UpdateContinuousCollision()
{
    m_CcdMode = 0;
    if (m_Body == nullptr)
        return;
    for (const auto& shape : m_Shapes)
        if (shape->m_CcdRadius > 0.0f)
            m_CcdMode = std::max(m_CcdMode, shape->m_CcdAgainstDynamic ? 2 : 1);
}

void KitActor::AttachShape(KitShape& shape)
{
    m_MassFromShapesCurrent = false;
    if (shape.m_Wheel != nullptr)
    {
        m_Scene->GetWheels().Add(shape);
        return;
    }
    if (shape.m_Trigger)
    {
        shape.m_TriggerObject = std::make_unique<KitShape::TriggerObject>();
        btCollisionObject& object = shape.m_TriggerObject->object;
        object.setCollisionShape(shape.m_CollisionShape.get());
        object.setCollisionFlags(
            btCollisionObject::CF_NO_CONTACT_RESPONSE |
            (IsDynamic() ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
        object.setUserPointer(&shape);
        object.setUserIndex(kTriggerObject);
        // Bullet by default skips a pair when neither object is active; a trigger held awake is
        // still tested against sleeping bodies.
        object.forceActivationState(DISABLE_DEACTIVATION);
        object.setWorldTransform(ToBt(GetGlobalPose()) * ToBt(shape.GetShapeFrame()));
        if (m_InWorld)
            m_Scene->GetWorld().dynamics.addCollisionObject(&object);
        return;
    }
    // Children are placed relative to the centre of mass: with that at y = 1, a shape at y = 3
    // becomes a child at y = 2.
    m_Object->compound.addChildShape(ToBt(m_CenterOfMass).inverse() * ToBt(shape.GetShapeFrame()),
                                     shape.m_CollisionShape.get());
    ChooseCollisionShape();
    // The pairs go whatever ChooseCollisionShape returned, because the compound's children changed
    // even if the object still holds the compound.
    m_Scene->ForgetActorPairs(*this);
    UpdateBounds();
}

void KitActor::DetachShape(KitShape& shape)
{
    m_MassFromShapesCurrent = false;
    m_Scene->GetWheels().ForgetShape(shape);
    if (shape.m_Wheel != nullptr)
    {
        m_Scene->GetWheels().Remove(shape);
        return;
    }
    // Pairs are forgotten while the shape's objects still exist, before a trigger's object is
    // removed and freed.
    m_Scene->ForgetShapePairs(shape);
    if (shape.m_TriggerObject != nullptr)
    {
        if (m_InWorld)
            m_Scene->GetWorld().dynamics.removeCollisionObject(&shape.m_TriggerObject->object);
        shape.m_TriggerObject.reset();
        return;
    }
    // Bullet fills the gap with the last child, so child indices do not follow the order of
    // m_Shapes.
    m_Object->compound.removeChildShape(shape.m_CollisionShape.get());
    ChooseCollisionShape();
    m_Scene->ForgetActorPairs(*this);
    UpdateBounds();
}

void KitActor::RebuildChildTransforms()
{
    PlaceChildren();
    UpdateBounds();
    SyncTriggerObjects();
}

void KitActor::PlaceChildren()
{
    btCompoundShape& compound = m_Object->compound;
    const btTransform toCenter = ToBt(m_CenterOfMass).inverse();
    for (const auto& shape : m_Shapes)
    {
        if (shape->m_TriggerObject != nullptr)
            continue;
        // The child is found by pointer, as its index is not kept. A wheel is no child of the
        // compound, so it matches nothing.
        for (int index = 0; index < compound.getNumChildShapes(); ++index)
            if (compound.getChildShape(index) == shape->m_CollisionShape.get())
                compound.updateChildTransform(index, toCenter * ToBt(shape->GetShapeFrame()), false);
    }
    // The child updates above pass false to put off the bounds, which are worked out once here.
    compound.recalculateLocalAabb();
    // Bullet's pairs keep algorithms made for the shape they met.
    if (ChooseCollisionShape())
        m_Scene->ForgetObjectPairs(*m_Object->object);
}

bool KitActor::ChooseCollisionShape()
{
    btCompoundShape& compound = m_Object->compound;
    btCollisionShape* wanted = &compound;
    KitPose staticFrame;
    // With no child, or with two or more, the object keeps the compound and the default frame.
    if (compound.getNumChildShapes() == 1)
    {
        const btTransform& frame = compound.getChildTransform(0);
        const btQuaternion rotation = frame.getRotation();
        // The vector part of a unit quaternion has length sin(angle / 2). The limit of 1e-12 is on
        // its square, so the length may reach 1e-6, a turn of about two microradians.
        const float turn =
            rotation.x() * rotation.x() + rotation.y() * rotation.y() + rotation.z() * rotation.z();
        // Nothing else hangs on a static actor's frame: its object goes where
        // the shape is. A body's frame is its centre of mass; within a
        // micrometre and microradian of it (worked out from the shape, it
        // rarely lands on it bit for bit) the shape can be the body's own.
        if (m_Body == nullptr)
            staticFrame = FromBt(frame);
        if (m_Body == nullptr || (frame.getOrigin().length2() <= 1e-12f && turn <= 1e-12f))
            wanted = compound.getChildShape(0);
    }
    // The pose is read with the old frame before the new one is stored, or the actor would jump.
    // When a second shape brings the frame from x = 2 back to 0, an object at 12 moves to 10 and
    // the actor stays at 10. A body's m_StaticFrame keeps its default, so bodies skip this.
    if (!SameBits(staticFrame, m_StaticFrame))
    {
        const btTransform pose = ToBt(GetGlobalPose());
        m_StaticFrame = staticFrame;
        m_Object->object->setWorldTransform(pose * ToBt(m_StaticFrame));
        m_Object->object->setInterpolationWorldTransform(m_Object->object->getWorldTransform());
    }
    if (m_Object->object->getCollisionShape() == wanted)
        return false;
    m_Object->object->setCollisionShape(wanted);
    return true;
}

void KitActor::SyncTriggerObjects()
{
    for (const auto& shape : m_Shapes)
        shape->PlaceTriggerObject();
}

KitPose KitActor::GetGlobalPose() const
{
    // Undoes the object's frame: without rotation, an object at (5, 1, 0) with its centre of mass
    // at (0, 1, 0) gives the pose (5, 0, 0).
    return FromBt(m_Object->object->getWorldTransform() * ToBt(ObjectFrame()).inverse());
}

void KitActor::SetGlobalPose(const KitPose& pose)
{
    if (KitRefusesNonFinite(IsFinitePose(pose), "pose"))
        return;
    const btTransform transform = ToBt(pose) * ToBt(ObjectFrame());
    m_Object->object->setWorldTransform(transform);
    // Bullet derives a kinematic body's velocity from the difference between these two transforms,
    // so both are set to keep a placement from counting as motion.
    m_Object->object->setInterpolationWorldTransform(transform);
    // Placing the actor cancels a target still waiting from MoveGlobalPose.
    m_HasKinematicTarget = false;
    UpdateBounds();
    SyncTriggerObjects();
}

void KitActor::SetGlobalPosition(const Vector3f& position)
{
    if (KitRefusesNonFinite(IsFinite(position), "position"))
        return;
    KitPose pose = GetGlobalPose();
    pose.position = position;
    SetGlobalPose(pose);
}

void KitActor::SetGlobalRotation(const Quaternionf& rotation)
{
    if (KitRefusesNonFinite(IsFiniteRotation(rotation), "rotation"))
        return;
    KitPose pose = GetGlobalPose();
    pose.rotation = rotation;
    SetGlobalPose(pose);
}

// For a kinematic actor only the target is stored: GetGlobalPose answers the old pose until the
// next simulation, and a second call before then replaces the first.
void KitActor::MoveGlobalPose(const KitPose& pose)
{
    if (KitRefusesNonFinite(IsFinitePose(pose), "pose"))
        return;
    if (!IsKinematic())
    {
        SetGlobalPose(pose);
        return;
    }
    // Bullet derives a kinematic body's velocity from where the step finds it.
    m_KinematicTarget = pose;
    m_HasKinematicTarget = true;
}

void KitActor::SetDetectCollisions(bool detect)
{
    // Setting the same value again must neither drop the pairs nor wake the body.
    if (detect == m_DetectCollisions)
        return;
    m_DetectCollisions = detect;
    // Pairs already in touch are met again, now through the new setting.
    m_Scene->ForgetActorPairs(*this);
    // A body asleep on a support it no longer touches would otherwise stay hanging there.
    WakeUp();
}
