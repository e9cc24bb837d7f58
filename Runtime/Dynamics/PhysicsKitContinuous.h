#pragma once
// The world the kit's scenes step. Fast bodies with continuous collision are
// swept here rather than by Bullet, whose own sweep skips compound shapes and
// knows neither the layer matrix nor bodies that sweep only against static
// geometry.

#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <vector>

class KitActor;

class KitContinuousWorld : public btSoftRigidDynamicsWorld
{
public:
    KitContinuousWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                       btConstraintSolver* solver, btCollisionConfiguration* configuration);

protected:
    // After Bullet has moved the bodies, a body that moved further than its
    // motion threshold is swept from where it started: at the first hit it
    // stops there and loses the velocity that carried it in.
    void integrateTransforms(btScalar timeStep) override;

private:
    struct Start
    {
        KitActor* actor;
        btRigidBody* body;
        btVector3 origin;
    };
    void ClampMotion(const Start& start);

    std::vector<Start> m_Starts;
};
