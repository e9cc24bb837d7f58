#pragma once
// The Bullet stack behind a kit scene, the Bullet objects behind its actors
// and trigger shapes, and every callback Bullet calls into the kit.

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitContinuous.h"
#include "Runtime/Dynamics/PhysicsKitShapePairs.h"
#include "Runtime/Dynamics/PhysicsKitSolver.h"

#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <btBulletDynamicsCommon.h>

#include <memory>

// Which objects the broadphase lets meet: triggers and cloths by their own
// rules, an actor never itself, solids only where a simulated body takes part.
class KitPairFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

struct KitScene::World
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    std::unique_ptr<btCollisionAlgorithmCreateFunc> singleShapePairs =
        InstallSingleShapePairs(dispatcher, configuration);
    btDbvtBroadphase broadphase;
    KitSolver solver;
    // The world the scene steps and queries.
    KitContinuousWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};
    KitPairFilter filter;

    // Bullet's ticks call back into the scene: before each solve for the
    // velocities the contacts meet, after it for the cloths' one-way contacts.
    explicit World(KitScene& scene);
};

struct KitActor::Object
{
    btCompoundShape compound{true, 0};
    std::unique_ptr<btCollisionObject> object;
};

struct KitShape::TriggerObject
{
    btCollisionObject object;
};

// Sets Bullet's process-wide hooks to the kit's: the compound child pairs'
// layer test and the contact callback that combines materials. They serve
// every world in the process.
void InstallKitBulletCallbacks();
