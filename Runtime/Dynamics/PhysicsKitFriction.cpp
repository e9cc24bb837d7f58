#include "Runtime/Dynamics/PhysicsKitFriction.h"

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>

namespace
{
int CheckedMode(int mode)
{
    return mode >= kKitCombineAverage && mode <= kKitCombineMax ? mode : kKitCombineAverage;
}

btVector3 VelocityAt(const btCollisionObject* object, const btVector3& point)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    return body != nullptr ? body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition())
                           : btVector3(0, 0, 0);
}

// A material's coefficient along one of the contact's friction directions.
float Coefficient(const KitMaterialDesc& material, bool slipping, bool alongAnisotropy)
{
    if (alongAnisotropy && (material.flags & kKitMaterialAnisotropic) != 0)
        return slipping ? material.dynamicFrictionV : material.staticFrictionV;
    return slipping ? material.dynamicFriction : material.staticFriction;
}

// The direction of anisotropy in the world's contact plane, taken from the
// first of the two shapes whose material has one; false when neither has
// one or it stands on the contact plane.
bool AnisotropyDirection(const KitShape& shape0, const KitMaterialDesc& material0, const KitShape& shape1,
                         const KitMaterialDesc& material1, const btVector3& normal, btVector3& direction)
{
    const bool first = (material0.flags & kKitMaterialAnisotropic) != 0;
    if (!first && (material1.flags & kKitMaterialAnisotropic) == 0)
        return false;
    const KitShape& shape = first ? shape0 : shape1;
    const Vector3f local = first ? material0.dirOfAnisotropy : material1.dirOfAnisotropy;
    direction = ToBt(RotateVectorByQuat(shape.GetGlobalPose().rotation, local));
    direction -= normal * direction.dot(normal);
    if (direction.length2() < 1e-6f)
        return false;
    direction.normalize();
    return true;
}

// Sets the point's friction (the coefficient across the anisotropy when it
// has one) and answers the coefficient along it, or a negative value when
// the point's friction is the same every way.
float SetPointFriction(const btPersistentManifold& manifold, btManifoldPoint& point)
{
    point.m_contactPointFlags &= ~BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
    const KitShape* shape0 = KitShapeOfContact(manifold.getBody0(), point.m_index0);
    const KitShape* shape1 = KitShapeOfContact(manifold.getBody1(), point.m_index1);
    if (shape0 == nullptr || shape1 == nullptr)
        return -1.0f;
    const KitScene& scene = shape0->GetActor().GetScene();
    const KitMaterialDesc material0 = scene.GetMaterial(shape0->GetMaterialIndex());
    const KitMaterialDesc material1 = scene.GetMaterial(shape1->GetMaterialIndex());
    if (((material0.flags | material1.flags) & kKitMaterialDisableFriction) != 0)
    {
        point.m_combinedFriction = 0.0f;
        return -1.0f;
    }
    const btVector3& normal = point.m_normalWorldOnB;
    btVector3 slip = VelocityAt(manifold.getBody0(), point.getPositionWorldOnA()) -
                     VelocityAt(manifold.getBody1(), point.getPositionWorldOnB());
    slip -= normal * slip.dot(normal);
    const bool slipping = slip.length2() > kKitStaticSlipSpeed * kKitStaticSlipSpeed;
    const auto combined = [&](bool alongAnisotropy)
    {
        return KitCombine(material0.frictionCombineMode, material1.frictionCombineMode,
                          Coefficient(material0, slipping, alongAnisotropy),
                          Coefficient(material1, slipping, alongAnisotropy));
    };
    point.m_combinedFriction = combined(false);
    btVector3 along;
    if (!AnisotropyDirection(*shape0, material0, *shape1, material1, normal, along))
        return -1.0f;
    point.m_lateralFrictionDir1 = along;
    point.m_lateralFrictionDir2 = along.cross(normal);
    point.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
    return combined(true);
}
} // namespace

float KitCombine(int mode0, int mode1, float value0, float value1)
{
    switch (std::max(CheckedMode(mode0), CheckedMode(mode1)))
    {
    case kKitCombineMin:
        return std::min(value0, value1);
    case kKitCombineMultiply:
        return value0 * value1;
    case kKitCombineMax:
        return std::max(value0, value1);
    default:
        return (value0 + value1) * 0.5f;
    }
}

void KitFrictionSolver::convertContacts(btPersistentManifold** manifolds, int count,
                                        const btContactSolverInfo& info)
{
    // A manifold with an anisotropic point rubs along two directions of our
    // choosing; the others keep Bullet's one direction along the slip.
    btContactSolverInfo twoDirections = info;
    twoDirections.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
    for (int m = 0; m < count; ++m)
    {
        btPersistentManifold& manifold = *manifolds[m];
        float along[MANIFOLD_CACHE_SIZE];
        bool anisotropic = false;
        for (int p = 0; p < manifold.getNumContacts(); ++p)
        {
            along[p] = SetPointFriction(manifold, manifold.getContactPoint(p));
            anisotropic = anisotropic || along[p] >= 0.0f;
        }
        const int first = m_tmpSolverContactFrictionConstraintPool.size();
        convertContact(&manifold, anisotropic ? twoDirections : info);
        if (!anisotropic)
            continue;
        // Each point made its two rows in turn, the first along its first direction.
        for (int row = first; row + 1 < m_tmpSolverContactFrictionConstraintPool.size(); row += 2)
        {
            btSolverConstraint& constraint = m_tmpSolverContactFrictionConstraintPool[row];
            const auto* point = static_cast<const btManifoldPoint*>(
                m_tmpSolverContactConstraintPool[constraint.m_frictionIndex].m_originalContactPoint);
            const std::ptrdiff_t p = point - &manifold.getContactPoint(0);
            if (p >= 0 && p < manifold.getNumContacts() && along[p] >= 0.0f)
                constraint.m_friction = along[p];
        }
    }
}
