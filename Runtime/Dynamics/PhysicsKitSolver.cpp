/*
 * Decides how many iterations each simulation island gets and passes the work to the friction
 * solver. If all bodies in a group want the same count, the group goes through in one call.
 * Otherwise each island takes the highest count among its bodies, and bodies, contacts and
 * constraints are sorted into one call per distinct count. The member lists are scratch space
 * refilled as needed, so one solver object must not run two groups at once.
 */
#include "Runtime/Dynamics/PhysicsKitSolver.h"

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>

#include <algorithm>
#include <cmath>

namespace
{
int IslandOf(const btCollisionObject& a, const btCollisionObject& b)
{
    // Bullet tags static objects with -1, so a contact between a box in island 4 and the ground
    // belongs to island 4 whichever comes first.
    return a.getIslandTag() >= 0 ? a.getIslandTag() : b.getIslandTag();
}

// Bullet's iterations for a body's count: the default count of 6 gets the
// 10 that Bullet is tuned for, other counts as many in proportion.
int IterationsOfBody(const btCollisionObject& body, const btContactSolverInfo& info)
{
    const KitActor* actor = KitActorOfObject(&body);
    if (actor == nullptr)
        return info.m_numIterations;
    // A count of 4 becomes 6.67 and rounds to 7, 12 becomes 20, and 0 is raised to 1.
    return std::max(1, int(std::lround(float(actor->GetSolverIterations()) * 10.0f / 6.0f)));
}
} // namespace

int KitSolver::IterationsOfIsland(int island) const
{
    const auto it = std::ranges::find(m_IslandIterations, island, &std::pair<int, int>::first);
    // An island that is not listed gives 0, which no actor's count can equal.
    return it != m_IslandIterations.end() ? it->second : 0;
}

btScalar KitSolver::solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                               int numManifolds, btTypedConstraint** constraints, int numConstraints,
                               const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
                               btDispatcher* dispatcher)
{
    btContactSolverInfo counted = info;
    int fewest = info.m_numIterations;
    int most = fewest;
    for (int i = 0; i < numBodies; ++i)
    {
        const int count = IterationsOfBody(*bodies[i], info);
        // The first body replaces the starting value, so the scene's default does not widen the
        // range; with no bodies the default stands.
        fewest = i == 0 ? count : std::min(fewest, count);
        most = i == 0 ? count : std::max(most, count);
    }
    if (fewest == most)
    {
        counted.m_numIterations = most;
        return KitFrictionSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                             numConstraints, counted, debugDrawer, dispatcher);
    }
    m_IslandIterations.clear();
    for (int i = 0; i < numBodies; ++i)
    {
        const int count = IterationsOfBody(*bodies[i], info);
        const int island = bodies[i]->getIslandTag();
        const auto it = std::ranges::find(m_IslandIterations, island, &std::pair<int, int>::first);
        if (it == m_IslandIterations.end())
            m_IslandIterations.emplace_back(island, count);
        else
            it->second = std::max(it->second, count);
    }
    // If islands 3, 5 and 8 want 10, 7 and 10, the list is 10 and 7: the first call solves 3 and 8
    // together, the second solves 5.
    std::vector<int> counts;
    for (const auto& [island, count] : m_IslandIterations)
        if (std::ranges::find(counts, count) == counts.end())
            counts.push_back(count);
    btScalar residual = 0.0f;
    for (const int count : counts)
    {
        m_Bodies.clear();
        m_Manifolds.clear();
        m_Constraints.clear();
        for (int i = 0; i < numBodies; ++i)
            if (IterationsOfIsland(bodies[i]->getIslandTag()) == count)
                m_Bodies.push_back(bodies[i]);
        // Contacts and constraints are filed by the same island rule as bodies, so they reach the
        // solver in the same call as the bodies they join.
        for (int i = 0; i < numManifolds; ++i)
            if (IterationsOfIsland(IslandOf(*manifolds[i]->getBody0(), *manifolds[i]->getBody1())) == count)
                m_Manifolds.push_back(manifolds[i]);
        for (int i = 0; i < numConstraints; ++i)
            if (IterationsOfIsland(
                    IslandOf(constraints[i]->getRigidBodyA(), constraints[i]->getRigidBodyB())) == count)
                m_Constraints.push_back(constraints[i]);
        counted.m_numIterations = count;
        // The base class is named explicitly, since a virtual call would come back here. The
        // largest residual stands for the whole group.
        residual = std::max(residual, KitFrictionSolver::solveGroup(
                                          m_Bodies.data(), int(m_Bodies.size()), m_Manifolds.data(),
                                          int(m_Manifolds.size()), m_Constraints.data(),
                                          int(m_Constraints.size()), counted, debugDrawer, dispatcher));
    }
    return residual;
}
