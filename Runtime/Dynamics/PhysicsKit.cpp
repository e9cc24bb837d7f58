/*
 * Runs a physics scene on a Bullet world: it owns the actors and materials, decides which shapes
 * may touch and steps the simulation. New actors wait in a pending list and enter the world when
 * it is next asked for or stepped. A step moves kinematic actors, lets joints, cloths and wheels
 * prepare, runs Bullet, and then gathers joint and contact reports in m_Reports. Changes to the
 * collision filters drop the pairs Bullet has cached, so that the new answer takes effect. The SDK
 * at the end is either made by an installed factory or is the Bullet one.
 */
#include "Runtime/Dynamics/PhysicsKit.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"
#include "Runtime/Dynamics/PhysicsKitContacts.h"
#include "Runtime/Dynamics/PhysicsKitJoints.h"
#include "Runtime/Dynamics/PhysicsKitWheel.h"
#include "Runtime/Dynamics/PhysicsKitWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

// The scene and SDK descriptions' hardware, threading and pruning settings
// have no counterpart here: Bullet runs every world on the calling thread.

namespace
{
// A local static is built on first use, so a factory can be installed even from another file's
// static initialization.
KitSDKFactory& Factory()
{
    static KitSDKFactory factory;
    return factory;
}
} // namespace

// -------------------------------------------------------------------------
// Scenes

KitScene::KitScene()
    : m_World(std::make_unique<World>(*this)), m_Joints(std::make_unique<KitJointSet>(*this)),
      m_Cloths(std::make_unique<KitClothSet>(*this)), m_Wheels(std::make_unique<KitWheelSet>()),
      m_Contacts(std::make_unique<KitContactTracker>(*this))
{
    // All bits set: every one of the 32 groups starts out colliding with every other and with
    // itself.
    std::fill(std::begin(m_GroupCollision), std::end(m_GroupCollision), 0xFFFFFFFFu);
    // Slot 0 is the default material: GetMaterial falls back to it, and ReleaseMaterial never
    // frees it.
    m_Materials.push_back(KitMaterialDesc());
    m_MaterialUsed.push_back(true);
    SetGravity(Vector3f::zero);
    ApplyParameters();
}

KitScene::~KitScene()
{
    // The joints and cloths go before the actors they join.
    m_Joints = std::make_unique<KitJointSet>(*this);
    m_Cloths.reset();
    // These are plain pointers to actors that m_Actors owns, so they go first.
    m_PendingActors.clear();
    // Cleared here rather than left to the member destructors, so that the actors go while m_World
    // certainly still exists.
    m_Actors.clear();
}

// Flushes the waiting actors first, so that a caller never sees a world that lacks one already
// created.
btDiscreteDynamicsWorld& KitScene::GetDynamicsWorld() const
{
    AddPendingActors();
    return m_World->dynamics;
}

// Null entries are actors released while they waited. Slots are positions in this list, so an
// actor must no longer report one after the list is cleared.
void KitScene::AddPendingActors() const
{
    for (KitActor* actor : m_PendingActors)
        if (actor != nullptr)
            actor->EnterWorld();
    m_PendingActors.clear();
}

void KitScene::SetGravity(const Vector3f& gravity)
{
    if (KitRefusesNonFinite(IsFinite(gravity), "gravity"))
        return;
    m_Gravity = gravity;
    m_World->dynamics.setGravity(ToBt(gravity));
    // Bullet keeps a separate gravity for soft bodies in the world info, which setGravity does not
    // change.
    m_World->dynamics.getWorldInfo().m_gravity = ToBt(gravity);
    // Bullet's setGravity writes to active bodies and passes over sleeping ones, so each dynamic
    // actor has its own gravity flag applied again.
    for (const auto& actor : m_Actors)
        if (actor->IsDynamic())
            actor->SetUseGravity(actor->GetUseGravity());
}

KitActor* KitScene::CreateActor(const KitBodyDesc* body, void* userData)
{
    // A NaN or infinite value would spread through the solver to other bodies, so the caller gets
    // null and nothing is stored. A null body has no values to check.
    if (body != nullptr && !(std::isfinite(body->mass) && IsFinite(body->linearVelocity) &&
                             IsFinite(body->angularVelocity) && IsFinite(body->massSpaceInertia)))
        return nullptr;
    m_Actors.push_back(std::unique_ptr<KitActor>(new KitActor(*this, body, userData)));
    return AddToPending(*m_Actors.back());
}

KitActor* KitScene::CreateStaticActor(const KitPose& pose, const KitShapeDesc& shape, void* userData)
{
    // Triggers and wheels are refused along with malformed shapes and poses; callers must expect
    // null.
    if (!IsValidShapeDesc(shape) || shape.trigger || shape.wheel != nullptr || !IsFinitePose(pose))
        return nullptr;
    m_Actors.push_back(std::unique_ptr<KitActor>(new KitActor(*this, pose, shape, userData)));
    return AddToPending(*m_Actors.back());
}

KitActor* KitScene::AddToPending(KitActor& actor)
{
    // Taken before the push, when the size equals the index the actor is about to get: with two
    // actors waiting, the third gets slot 2.
    actor.SetPendingSlot(m_PendingActors.size());
    m_PendingActors.push_back(&actor);
    return &actor;
}

void KitScene::ReleaseActor(KitActor& actor)
{
    // The entry is set to null, not erased, because erasing would shift the actors behind it and
    // make their slots wrong.
    if (const std::optional<std::size_t> slot = actor.GetPendingSlot())
        m_PendingActors[*slot] = nullptr;
    // Must come before the erase, which destroys the actor and leaves the reference dangling.
    ForgetActorPairs(actor);
    auto it = std::find_if(m_Actors.begin(), m_Actors.end(),
                           [&actor](const std::unique_ptr<KitActor>& a) { return a.get() == &actor; });
    if (it != m_Actors.end())
        m_Actors.erase(it);
}

void KitScene::ApplyDampingAndLimits(float dt)
{
    for (const auto& actor : m_Actors)
        actor->ApplyDampingAndLimits(dt);
}

void KitScene::RememberVelocitiesBeforeSolving()
{
    for (const auto& actor : m_Actors)
        actor->RememberVelocityBeforeSolving();
}

void KitScene::Simulate(float dt)
{
    // Comes first, so that actors created since the last step take part in this one.
    AddPendingActors();
    for (const auto& actor : m_Actors)
        actor->ApplyKinematicTarget();
    if (dt > 0.0f)
    {
        ApplyDampingAndLimits(dt);
        m_Joints->BeforeStep(dt);
        m_Cloths->BeforeStep();
        m_Wheels->BeforeStep(dt);
        // With zero allowed substeps Bullet takes a single step of the whole time, so a dt of 0.02
        // is one step of 0.02 and is not divided into fixed steps with a remainder carried over.
        m_World->dynamics.stepSimulation(dt, 0, dt);
        m_Joints->AfterStep(dt, m_Reports);
        m_Cloths->AfterStep();
    }
    else
    {
        // Bullet runs no step for no time: detect the contacts only.
        RememberVelocitiesBeforeSolving();
        m_World->dynamics.updateAabbs();
        m_World->dynamics.performDiscreteCollisionDetection();
    }
    // Trigger shapes have collision objects of their own, which must catch up with the bodies the
    // step has moved.
    for (const auto& actor : m_Actors)
        if (actor->IsDynamic())
            actor->SyncTriggerObjects();
    // Runs for a zero step too, so contacts found without moving time on are still reported.
    m_Contacts->Report(m_World->dispatcher, dt, m_Reports);
}

void KitScene::ForgetActorPairs(const KitActor& actor)
{
    m_Contacts->ForgetActor(actor);
    ForgetObjectPairs(actor.GetCollisionObject());
    // The actor's main object does not cover its triggers, so the pairs of each trigger object are
    // dropped as well.
    for (const auto& shape : actor.GetShapes())
        if (btCollisionObject* trigger = shape->GetTriggerObject())
            ForgetObjectPairs(*trigger);
}

void KitScene::ForgetShapePairs(const KitShape& shape)
{
    m_Contacts->ForgetShape(shape);
    btCollisionObject* trigger = shape.GetTriggerObject();
    // A shape that is no trigger shares its actor's collision object, and Bullet pairs whole
    // objects, so the pairs of its sibling shapes go too and are found again.
    ForgetObjectPairs(trigger != nullptr ? *trigger : shape.GetActor().GetCollisionObject());
}

void KitScene::ForgetObjectPairs(btCollisionObject& object)
{
    // Bullet forgets the object's pairs too, so that a moved or resized
    // shape is found again on the next step.
    if (object.getBroadphaseHandle() != nullptr)
        m_World->dynamics.getPairCache()->cleanProxyFromPairs(object.getBroadphaseHandle(),
                                                              &m_World->dispatcher);
}

void KitScene::SetGroupCollisionFlag(int group1, int group2, bool collide)
{
    // An unchanged flag returns early, which spares dropping every pair in the scene.
    if (group1 < 0 || group1 >= 32 || group2 < 0 || group2 >= 32 ||
        GetGroupCollisionFlag(group1, group2) == collide)
        return;
    if (collide)
    {
        // Both rows are written to keep the table symmetric: for groups 3 and 5, bit 5 of row 3
        // and bit 3 of row 5 change together, so either order of asking gives the same answer.
        m_GroupCollision[group1] |= 1u << group2;
        m_GroupCollision[group2] |= 1u << group1;
    }
    else
    {
        m_GroupCollision[group1] &= ~(1u << group2);
        m_GroupCollision[group2] &= ~(1u << group1);
    }
    // Pairs already found keep their algorithms: drop them all.
    for (const auto& actor : m_Actors)
        ForgetActorPairs(*actor);
}

bool KitScene::GetGroupCollisionFlag(int group1, int group2) const
{
    if (group1 < 0 || group1 >= 32 || group2 < 0 || group2 >= 32)
        return false;
    return (m_GroupCollision[group1] & (1u << group2)) != 0;
}

void KitScene::SetShapePairIgnored(const KitShape& shape1, const KitShape& shape2, bool ignore)
{
    // Removing the pair in either order first means that ignoring it twice stores it once, and
    // that a false ignore only removes.
    std::erase_if(m_IgnoredPairs,
                  [&](const auto& pair)
                  {
                      return (pair.first == &shape1 && pair.second == &shape2) ||
                             (pair.first == &shape2 && pair.second == &shape1);
                  });
    if (ignore)
        m_IgnoredPairs.emplace_back(&shape1, &shape2);
    // Bullet may hold the pair from before the change; dropping it makes the next detection ask
    // again.
    ForgetShapePairs(shape1);
    ForgetShapePairs(shape2);
}

bool KitScene::ShouldCollide(const KitShape& shape1, const KitShape& shape2) const
{
    // The cheap tests come first, before the walk through the ignored pairs. Shapes of one actor
    // never collide with each other.
    if (&shape1.GetActor() == &shape2.GetActor() || !shape1.GetActor().GetDetectCollisions() ||
        !shape2.GetActor().GetDetectCollisions() ||
        !GetGroupCollisionFlag(shape1.GetGroup(), shape2.GetGroup()))
        return false;
    return std::none_of(m_IgnoredPairs.begin(), m_IgnoredPairs.end(),
                        [&](const auto& pair)
                        {
                            return (pair.first == &shape1 && pair.second == &shape2) ||
                                   (pair.first == &shape2 && pair.second == &shape1);
                        });
}

void KitScene::SetActorGroupPairFlags(int group1, int group2, std::uint32_t flags)
{
    if (group1 < 0 || group1 > 2 || group2 < 0 || group2 > 2)
        return;
    // Stored both ways round, so a lookup need not order the two groups.
    m_ActorGroupPairFlags[group1][group2] = flags;
    m_ActorGroupPairFlags[group2][group1] = flags;
}

std::uint32_t KitScene::GetActorGroupPairFlags(int group1, int group2) const
{
    if (group1 < 0 || group1 > 2 || group2 < 0 || group2 > 2)
        return 0;
    return m_ActorGroupPairFlags[group1][group2];
}

int KitScene::CreateMaterial(const KitMaterialDesc& desc)
{
    // The search starts at 1 because slot 0 is the default. If only slot 2 of four is free, 2 is
    // reused; if none is free, the list grows and the new index is 4.
    for (std::size_t i = 1; i < m_Materials.size(); ++i)
        if (!m_MaterialUsed[i])
        {
            // Marked used before SetMaterial, which ignores slots not in use.
            m_MaterialUsed[i] = true;
            // SetMaterial may refuse the description, and the slot must then hold defaults rather
            // than the values of the material that had it before.
            m_Materials[i] = KitMaterialDesc();
            SetMaterial(int(i), desc);
            return int(i);
        }
    m_Materials.push_back(KitMaterialDesc());
    m_MaterialUsed.push_back(true);
    SetMaterial(int(m_Materials.size() - 1), desc);
    return int(m_Materials.size() - 1);
}

void KitScene::ReleaseMaterial(int index)
{
    // The values stay until the slot is reused, but GetMaterial already answers with slot 0 for
    // it.
    if (index > 0 && IsMaterial(index))
        m_MaterialUsed[std::size_t(index)] = false;
}

bool KitScene::IsMaterial(int index) const
{
    return index >= 0 && std::size_t(index) < m_Materials.size() && m_MaterialUsed[std::size_t(index)];
}

KitMaterialDesc KitScene::GetMaterial(int index) const
{
    return IsMaterial(index) ? m_Materials[std::size_t(index)] : m_Materials[0];
}

void KitScene::SetMaterial(int index, const KitMaterialDesc& desc)
{
    // Every contact of the material's shapes would take a coefficient that is no number.
    if (!IsMaterial(index) ||
        KitRefusesNonFinite(std::isfinite(desc.dynamicFriction) && std::isfinite(desc.staticFriction) &&
                                std::isfinite(desc.dynamicFrictionV) && std::isfinite(desc.staticFrictionV) &&
                                std::isfinite(desc.restitution) && IsFinite(desc.dirOfAnisotropy),
                            "material"))
        return;
    KitMaterialDesc& stored = m_Materials[std::size_t(index)];
    stored = desc;
    // Only the restitution is limited: 1.5 is stored as 1 and -0.2 as 0, while the frictions are
    // kept as given.
    stored.restitution = std::clamp(desc.restitution, 0.0f, 1.0f);
}

void KitScene::ApplyParameters()
{
    // The parameter is a negative speed and Bullet wants a positive one: -2 becomes 2, and a
    // positive setting becomes 0. Bullet gives contacts slower than this no bounce.
    m_World->dynamics.getSolverInfo().m_restitutionVelocityThreshold =
        std::max(0.0f, -m_Parameters.bounceThreshold);
    for (const auto& actor : m_Actors)
        actor->ApplySleepThresholds(m_Parameters);
}

// -------------------------------------------------------------------------

std::unique_ptr<KitScene> KitSDK::CreateScene()
{
    return std::make_unique<KitScene>();
}

// Takes effect at the next CreateKitSDK; an SDK that already exists is unaffected.
void SetKitSDKFactory(KitSDKFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<KitSDK> CreateKitSDK()
{
    // The first call fetches the stored factory and the second runs it. The Bullet callbacks are
    // not installed on this path.
    if (Factory())
        return Factory()();
    InstallKitBulletCallbacks();
    return std::make_unique<KitSDK>();
}
