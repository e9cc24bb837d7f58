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
    // After Bullet has moved the bodies, each shape of a body that moved
    // further than its swept sphere's radius is swept from where it started:
    // at the earliest hit of any of them the body stops there and loses the
    // velocity that carried it in.
    void integrateTransforms(btScalar timeStep) override;

private:
    struct Start
    {
        KitActor* actor;
        btRigidBody* body;
        btTransform transform;
    };
    void ClampMotion(const Start& start);

    std::vector<Start> m_Starts;
};
