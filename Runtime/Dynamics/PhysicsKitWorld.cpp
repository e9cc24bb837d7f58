#include "Runtime/Dynamics/PhysicsKitWorld.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletSoftBody/btSoftBody.h>

namespace
{
bool ShapesMayCollide(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    const KitShape* a = KitShapeOfChild(shape0);
    const KitShape* b = KitShapeOfChild(shape1);
    if (a == nullptr || b == nullptr)
        return true;
    return a->GetActor().GetScene().ShouldCollide(*a, *b);
}

bool IsSmoothMesh(const KitShape& shape)
{
    return shape.GetGeometry().kind == KitGeometry::kTriangleMesh &&
           shape.GetGeometry().smoothSphereCollisions;
}

// The compound child a contact's wrapper stands for: a mesh's triangle lies
// one level below its mesh, whose wrapper carries the child's index.
const btCollisionObjectWrapper& ChildWrapper(const btCollisionObjectWrapper* wrap)
{
    while (wrap->m_parent != nullptr && KitShapeOfChild(wrap->getCollisionShape()) == nullptr)
        wrap = wrap->m_parent;
    return *wrap;
}

bool CombineMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int part0, int index0,
                      const btCollisionObjectWrapper* wrap1, int part1, int index1)
{
    // A mesh's triangle index took the child's place: the reports find the
    // point's shapes by the child.
    const btCollisionObjectWrapper& child0 = ChildWrapper(wrap0);
    const btCollisionObjectWrapper& child1 = ChildWrapper(wrap1);
    point.m_index0 = child0.m_index;
    point.m_index1 = child1.m_index;
    const KitShape* a = KitShapeOfChild(child0.getCollisionShape());
    const KitShape* b = KitShapeOfChild(child1.getCollisionShape());
    if (a == nullptr || b == nullptr)
        return false;
    if (IsSmoothMesh(*a))
        btAdjustInternalEdgeContacts(point, wrap0, wrap1, part0, index0);
    else if (IsSmoothMesh(*b))
        btAdjustInternalEdgeContacts(point, wrap1, wrap0, part1, index1);
    // The friction is the solver's to set, each step.
    const KitScene& scene = a->GetActor().GetScene();
    const KitMaterialDesc ma = scene.GetMaterial(a->GetMaterialIndex());
    const KitMaterialDesc mb = scene.GetMaterial(b->GetMaterialIndex());
    point.m_combinedRestitution =
        KitCombine(ma.restitutionCombineMode, mb.restitutionCombineMode, ma.restitution, mb.restitution);
    return true;
}

bool CollidesWithNothing(const btCollisionObject& cloth)
{
    return static_cast<const btSoftBody&>(cloth).m_cfg.collisions == 0;
}

// Compounds test their children's layers themselves; two objects that hold
// their shapes directly are tested here, on every step as a compound does,
// so that a layer or ignored pair set later drops contacts already found.
void FilteredNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                          const btDispatcherInfo& info)
{
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!ShapesMayCollide(a->getCollisionShape(), b->getCollisionShape()))
    {
        if (pair.m_algorithm != nullptr)
        {
            pair.m_algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
            pair.m_algorithm = nullptr;
        }
        return;
    }
    KitClothNearCallback(pair, dispatcher, info);
}
} // namespace

bool KitPairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    if (a->getUserIndex() == kQueryObject || b->getUserIndex() == kQueryObject)
        return true;
    const bool triggerA = a->getUserIndex() == kTriggerObject;
    const bool triggerB = b->getUserIndex() == kTriggerObject;
    if (triggerA && triggerB)
        return false;
    // A cloth meets every solid object, never a trigger; one whose
    // collision is off meets nothing.
    const bool clothA = a->getInternalType() == btCollisionObject::CO_SOFT_BODY;
    const bool clothB = b->getInternalType() == btCollisionObject::CO_SOFT_BODY;
    if (clothA || clothB)
        return !triggerA && !triggerB && !(clothA && CollidesWithNothing(*a)) &&
               !(clothB && CollidesWithNothing(*b));
    const KitActor* actorA = triggerA ? &static_cast<const KitShape*>(a->getUserPointer())->GetActor()
                                      : static_cast<const KitActor*>(a->getUserPointer());
    const KitActor* actorB = triggerB ? &static_cast<const KitShape*>(b->getUserPointer())->GetActor()
                                      : static_cast<const KitActor*>(b->getUserPointer());
    if (actorA == actorB)
        return false;
    // A trigger on a static actor still sees kinematic and sleeping
    // bodies; solid shapes touch only where a simulated body takes part.
    if (triggerA || triggerB)
        return actorA->IsDynamic() || actorB->IsDynamic();
    return actorA->IsSimulated() || actorB->IsSimulated();
}

KitScene::World::World(KitScene& scene)
{
    dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    dispatcher.setNearCallback(&FilteredNearCallback);
    dynamics.setInternalTickCallback(
        [](btDynamicsWorld* world, btScalar)
        { static_cast<KitScene*>(world->getWorldUserInfo())->RememberVelocitiesBeforeSolving(); },
        &scene, true);
    dynamics.setInternalTickCallback(
        [](btDynamicsWorld* world, btScalar)
        { static_cast<KitScene*>(world->getWorldUserInfo())->GetCloths().HoldBodiesOfOneWayContacts(); },
        &scene, false);
}

void InstallKitBulletCallbacks()
{
    gCompoundChildShapePairCallback = &ShapesMayCollide;
    gCompoundCompoundChildShapePairCallback = &ShapesMayCollide;
    gContactAddedCallback = &CombineMaterials;
}
