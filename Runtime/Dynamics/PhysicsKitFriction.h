#pragma once
// Friction from the shapes' materials, set on every contact each step just
// before Bullet turns the contacts into constraints: the static coefficient
// while the two surfaces stick, the dynamic one once they slip, and, where a
// material has a direction of anisotropy, its second pair of coefficients
// along that direction with the first pair across it.

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

// Surfaces slower than this over each other (metres per second) stick.
constexpr float kKitStaticSlipSpeed = 0.1f;

// Two materials' values by the higher of their combine modes; modes outside
// the table count as average.
float KitCombine(int mode0, int mode1, float value0, float value1);

class KitFrictionSolver : public btSequentialImpulseConstraintSolver
{
protected:
    void convertContacts(btPersistentManifold** manifolds, int count,
                         const btContactSolverInfo& info) override;
};
