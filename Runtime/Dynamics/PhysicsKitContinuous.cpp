#include "Runtime/Dynamics/PhysicsKitContinuous.h"

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitBullet.h"

namespace
{
// The closest hit on a shape the sweeping actor collides with, met head on.
struct ContinuousHit : btCollisionWorld::ClosestConvexResultCallback
{
    ContinuousHit(const KitActor& actor, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), actor(actor)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object != &actor.GetCollisionObject() && object->hasContactResponse() &&
               object->getInternalType() != btCollisionObject::CO_SOFT_BODY;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const KitShape* shape =
            KitShapeOfHit(result.m_hitCollisionObject, result.m_localShapeInfo, result.m_hitPointLocal);
        if (shape == nullptr || shape->IsTrigger() || &shape->GetActor() == &actor ||
            (shape->GetActor().IsDynamic() && !actor.SweepsAgainstDynamic()) || !MeetsSkeleton(*shape))
            return m_closestHitFraction;
        const btVector3 normal =
            normalInWorldSpace
                ? result.m_hitNormalLocal
                : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // A surface the motion leaves or grazes stops nothing.
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= 0.0f)
            return m_closestHitFraction;
        result.m_hitNormalLocal = normal;
        return ClosestConvexResultCallback::addSingleResult(result, true);
    }

    bool MeetsSkeleton(const KitShape& other) const
    {
        const KitScene& scene = actor.GetScene();
        for (const auto& own : actor.GetShapes())
            if (!own->GetCcdSkeleton().empty() && !own->IsTrigger() && scene.ShouldCollide(*own, other))
                return true;
        return false;
    }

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
                if (body->isActive())
                    m_Starts.push_back({actor.get(), body, body->getWorldTransform().getOrigin()});
            }
    btSoftRigidDynamicsWorld::integrateTransforms(timeStep);
    for (const Start& start : m_Starts)
        ClampMotion(start);
}

void KitContinuousWorld::ClampMotion(const Start& start)
{
    btRigidBody& body = *start.body;
    const btVector3 end = body.getWorldTransform().getOrigin();
    if ((end - start.origin).length2() <= body.getCcdSquareMotionThreshold())
        return;
    const btSphereShape sphere(body.getCcdSweptSphereRadius());
    ContinuousHit hit(*start.actor, start.origin, end);
    convexSweepTest(&sphere, btTransform(body.getWorldTransform().getBasis(), start.origin),
                    btTransform(body.getWorldTransform().getBasis(), end), hit);
    if (!hit.hasHit())
        return;
    btTransform stopped = body.getWorldTransform();
    stopped.setOrigin(start.origin.lerp(end, hit.m_closestHitFraction));
    body.proceedToTransform(stopped);
    const btVector3 velocity = body.getLinearVelocity();
    const btScalar inward = velocity.dot(hit.m_hitNormalWorld);
    if (inward < 0.0f)
        body.setLinearVelocity(velocity - inward * hit.m_hitNormalWorld);
}
