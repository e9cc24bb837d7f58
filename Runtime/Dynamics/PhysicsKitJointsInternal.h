#pragma once
// For the joints' sources: the Bullet bodies a joint joins and its frames in
// them, the six-degree constraint the angular kinds build on, and the
// finiteness tests of each kind's settings.

#include "Runtime/Dynamics/PhysicsKitJoints.h"
#include "Runtime/Utilities/LogAssert.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <LinearMath/btTransform.h>

#include <initializer_list>
#include <memory>
#include <string>

class btRigidBody;

bool AllFinite(std::initializer_list<float> values);
bool IsFiniteSettings(const KitRevoluteJointDesc& d);
bool IsFiniteSettings(const KitDistanceJointDesc& d);
bool IsFiniteSettings(const KitD6JointDesc& d);

// A kind's settings must be finite too: NaN would spread through the solver.
template <class Desc> bool RefusedSettings(const Desc& desc, const char* kind)
{
    if (IsFiniteSettings(desc))
        return false;
    WarningString(std::string("The physics kit refused the ") + kind +
                  " joint's settings: they must be finite.");
    return true;
}

btRigidBody* DynamicBodyOf(const KitActor* actor);
btRigidBody& BodyOrWorld(const KitActor* actor);

// The joint frame of a slot in its Bullet body's space: an actor's frame
// goes from the actor's pose to its centre of mass; a static actor's, and
// the world's, into world space.
btTransform BodyFrame(const KitJointDesc& desc, int slot);

void SetAxisMotion(btGeneric6DofSpring2Constraint& constraint, int index, int motion, float low, float high,
                   float bounce);

// A six-degree constraint of the kind, locked every way, between the
// description's actors (or the world).
template <class Constraint, class... Extra>
std::unique_ptr<Constraint> Make6Dof(const KitJointDesc& desc, const Extra&... extra)
{
    auto constraint = std::make_unique<Constraint>(BodyOrWorld(desc.actor[0]), BodyOrWorld(desc.actor[1]),
                                                   BodyFrame(desc, 0), BodyFrame(desc, 1), extra...);
    for (int i = 0; i < 6; ++i)
        constraint->setLimit(i, 0, 0);
    return constraint;
}
