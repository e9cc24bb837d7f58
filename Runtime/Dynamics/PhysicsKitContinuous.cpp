/*
 * Keeps fast bodies from passing through what they would hit within one step. The world notes the
 * poses of active bodies with continuous collision, lets Bullet integrate, then sweeps a sphere
 * for each of their shapes along the way just travelled. The callback narrows the hits to shapes
 * the swept one may collide with and meets head on. The poses must be noted before Bullet's
 * integration, which overwrites them.
 */
#include "Runtime/Dynamics/PhysicsKitContinuous.h"

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>

namespace
{
// The closest hit of one swept shape on a shape it collides with, met head on.
struct ContinuousHit : btCollisionWorld::ClosestConvexResultCallback
{
    ContinuousHit(const KitShape& swept, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), swept(swept), actor(swept.GetActor())
    {
    }

    // Replaces Bullet's own group and mask test rather than adding to it; which kit shapes collide
    // is settled in addSingleResult, where the shape hit is known.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object != &actor.GetCollisionObject() && object->hasContactResponse() &&
               object->getInternalType() != btCollisionObject::CO_SOFT_BODY;
    }

    // Returning the unchanged closest fraction drops a hit without shortening the sweep, so a
    // shape farther along can still be found.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const KitShape* shape =
            KitShapeOfHit(result.m_hitCollisionObject, result.m_localShapeInfo, result.m_hitPointLocal);
        if (shape == nullptr || shape->IsTrigger() || &shape->GetActor() == &actor ||
            (shape->GetActor().IsDynamic() && !actor.SweepsAgainstDynamic()) ||
            !actor.GetScene().ShouldCollide(swept, *shape))
            return m_closestHitFraction;
        const btVector3 normal =
            normalInWorldSpace
                ? result.m_hitNormalLocal
                : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // A surface the motion leaves or grazes stops nothing.
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= 0.0f)
            return m_closestHitFraction;
        // The normal is in world space by now, so the base is told true and does not rotate it a
        // second time.
        result.m_hitNormalLocal = normal;
        return ClosestConvexResultCallback::addSingleResult(result, true);
    }

    const KitShape& swept;
    const KitActor& actor;
};
} // namespace

KitContinuousWorld::KitContinuousWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                       btConstraintSolver* solver, btCollisionConfiguration* configuration)
    : btSoftRigidDynamicsWorld(dispatcher, broadphase, solver, configuration)
{
    // This world sweeps instead: Bullet's own sweep would clamp the same
    // bodies once more.
    getDispatchInfo().m_useContinuous = false;
}

void KitContinuousWorld::integrateTransforms(btScalar timeStep)
{
    m_Starts.clear();
    if (const auto* scene = static_cast<const KitScene*>(getWorldUserInfo()))
        for (const auto& actor : scene->GetActors())
            if (actor->HasContinuousCollision() && actor->IsSimulated())
            {
                btRigidBody* body = btRigidBody::upcast(&actor->GetCollisionObject());
                // Bullet does not integrate sleeping bodies, so they have no motion to clamp.
                if (body->isActive())
                    m_Starts.push_back({actor.get(), body, body->getWorldTransform()});
            }
    btSoftRigidDynamicsWorld::integrateTransforms(timeStep);
    for (const Start& start : m_Starts)
        ClampMotion(start);
}

void KitContinuousWorld::ClampMotion(const Start& start)
{
    btRigidBody& body = *start.body;
    const btTransform& end = body.getWorldTransform();
    // Each swept shape from where it was to where it is now: the earliest
    // hit of any of them stops the body.
    btScalar earliest = 1.0f;
    btVector3 normal(0, 0, 0);
    for (const auto& shape : start.actor->GetShapes())
    {
        const btScalar radius = shape->GetCcdRadius();
        if (!(radius > 0.0f))
            continue;
        const btVector3 centre = ToBt(shape->GetCcdCentreInObject());
        const btVector3 from = start.transform * centre;
        const btVector3 to = end * centre;
        // A sphere of radius 0.5 whose centre moved 0.4 is skipped, as 0.16 is not above 0.25. The
        // centre turns with the body, so an off-centre shape can need a sweep though the body's
        // origin stayed put.
        if ((to - from).length2() <= radius * radius)
            continue;
        const btSphereShape sphere(radius);
        ContinuousHit hit(*shape, from, to);
        convexSweepTest(&sphere, btTransform(end.getBasis(), from), btTransform(end.getBasis(), to), hit);
        if (hit.hasHit() && hit.m_closestHitFraction < earliest)
        {
            earliest = hit.m_closestHitFraction;
            normal = hit.m_hitNormalWorld;
        }
    }
    if (earliest >= 1.0f)
        return;
    btTransform stopped = end;
    // Only the origin goes back, while the rotation stays that of the end: a motion from x 0 to 10
    // with a hit at 0.25 stops at 2.5.
    stopped.setOrigin(start.transform.getOrigin().lerp(end.getOrigin(), earliest));
    body.proceedToTransform(stopped);
    const btVector3 velocity = body.getLinearVelocity();
    const btScalar inward = velocity.dot(normal);
    // Velocity 10 along x against a normal of -1 along x gives inward -10 and leaves 0 along x.
    // The part along the surface stays, as does a velocity already leading away.
    if (inward < 0.0f)
        body.setLinearVelocity(velocity - inward * normal);
}
