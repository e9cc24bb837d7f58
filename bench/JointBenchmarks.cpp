// A swinging chain of 200 hinged bodies stepped through the engine's fixed
// step, against Bullet stepping the same bodies and the same six-degree
// hinge constraints directly in the same run. Both run the same number of
// steps from the same start, so they are in the same phase of the swing;
// the ratio is the figure and the raw chain is the baseline.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/SmokeRun.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kLinks = 200;
const int kSteps = FullOrSmoke(300, 10);
constexpr float kStep = 0.02f;
// Links one unit long along X, starting level, each hinged about Z at its
// left end to the one before (the first to the world).
const Vector3f kLinkSize(1.0f, 0.2f, 0.2f);

Vector3f LinkPosition(int i)
{
    return Vector3f(float(i) + 0.5f, 10.0f, 0.0f);
}

void EngineHingeChain(benchmark::State& state)
{
    StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider, BoxCollider,
                     Joint, HingeJoint>();
    for (auto _ : state)
    {
        state.PauseTiming();
        PhysicsManager* manager = NewObject<PhysicsManager>();
        manager->ResetToDefaults();
        SetManagerInSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
        std::vector<GameObject*> links;
        for (int i = 0; i < kLinks; ++i)
        {
            GameObject* link = CreateGameObjectWithComponents("Link", {"Transform"});
            link->QueryComponent<Transform>()->SetWorldPosition(LinkPosition(i));
            AddComponentsByClassName(*link, {"BoxCollider", "HingeJoint"});
            link->QueryComponent<BoxCollider>()->SetSize(kLinkSize);
            HingeJoint& hinge = *link->QueryComponent<HingeJoint>();
            hinge.SetAnchor(Vector3f(-0.5f, 0.0f, 0.0f));
            hinge.SetAxis(Vector3f::zAxis);
            if (i > 0)
                hinge.SetConnectedBody(links.back()->QueryComponent<Rigidbody>());
            links.push_back(link);
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            manager->FixedStep();
        state.PauseTiming();
        for (GameObject* link : links)
            DestroyObjectLocked(link);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(manager);
        state.ResumeTiming();
    }
    state.counters["steps"] = kSteps;
}
BENCHMARK(EngineHingeChain)->Unit(benchmark::kMillisecond)->Iterations(FullOrSmoke(5, 1));

// The frame of a link's hinge in its body: at its left end, X along the
// axis (Z), Y the normal the engine derives from the anchor and the axis.
btTransform HingeFrame(const btVector3& origin)
{
    btTransform frame;
    frame.getBasis().setValue(0, 0, 1, 0, -1, 0, 1, 0, 0);
    frame.setOrigin(origin);
    return frame;
}

void RawHingeChain(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        btBoxShape shape(btVector3(kLinkSize.x, kLinkSize.y, kLinkSize.z) * 0.5f);
        btVector3 inertia;
        shape.calculateLocalInertia(1.0f, inertia);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        std::vector<std::unique_ptr<btTypedConstraint>> hinges;
        for (int i = 0; i < kLinks; ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &shape, inertia);
            const Vector3f position = LinkPosition(i);
            info.m_startWorldTransform.setOrigin(btVector3(position.x, position.y, position.z));
            info.m_angularDamping = 0.05f;
            info.m_linearSleepingThreshold = 0.15f;
            info.m_angularSleepingThreshold = 0.14f;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
            btRigidBody& own = *bodies.back();
            btRigidBody& other = i > 0 ? *bodies[i - 1] : btTypedConstraint::getFixedBody();
            const btVector3 otherAnchor =
                i > 0 ? btVector3(0.5f, 0, 0) : btVector3(position.x - 0.5f, position.y, position.z);
            auto hinge = std::make_unique<btGeneric6DofSpring2Constraint>(
                own, other, HingeFrame(btVector3(-0.5f, 0, 0)), HingeFrame(otherAnchor), RO_XYZ);
            for (int axis = 0; axis < 6; ++axis)
                hinge->setLimit(axis, 0, 0);
            hinge->setLimit(3, 1, -1);
            world.addConstraint(hinge.get(), true);
            hinges.push_back(std::move(hinge));
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            world.stepSimulation(kStep, 0, kStep);
        state.PauseTiming();
        for (auto& hinge : hinges)
            world.removeConstraint(hinge.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        state.ResumeTiming();
    }
    state.counters["steps"] = kSteps;
}
BENCHMARK(RawHingeChain)->Unit(benchmark::kMillisecond)->Iterations(FullOrSmoke(5, 1));
} // namespace
