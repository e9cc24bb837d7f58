#pragma once
// The scenes' constraint solver: contacts take their materials' friction,
// and each island is solved with as many iterations as the most demanding
// of its bodies asks for.

#include "Runtime/Dynamics/PhysicsKitFriction.h"

#include <vector>

class KitSolver : public KitFrictionSolver
{
public:
    // Islands that Bullet hands over together are solved together when
    // they ask for the same count, else in one call per count.
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                        int numManifolds, btTypedConstraint** constraints, int numConstraints,
                        const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
                        btDispatcher* dispatcher) override;

private:
    int IterationsOfIsland(int island) const;

    // The count of each island in the group, by island tag.
    std::vector<std::pair<int, int>> m_IslandIterations;
    std::vector<btCollisionObject*> m_Bodies;
    std::vector<btPersistentManifold*> m_Manifolds;
    std::vector<btTypedConstraint*> m_Constraints;
};
