#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include "Runtime/Utilities/LogAssert.h"

#include <btBulletDynamicsCommon.h>

#include <limits>
#include <string>

namespace
{
// The distance of a point from the plane of a triangle-mesh shape's face,
// or infinity when the shape has no such face.
float FaceDistance(const KitShape& shape, std::uint32_t face, const btVector3& point)
{
    const KitCollisionMesh* mesh = shape.GetGeometry().mesh.get();
    if (shape.GetGeometry().kind == KitGeometry::kHeightField)
        return 0.0f;
    if (shape.GetGeometry().kind != KitGeometry::kTriangleMesh ||
        3 * std::size_t(face) >= mesh->GetTriangles().size())
        return std::numeric_limits<float>::infinity();
    const btTransform frame = ToBt(shape.GetActor().GetGlobalPose()) * ToBt(shape.GetLocalPose());
    const std::uint32_t* t = &mesh->GetTriangles()[3 * std::size_t(face)];
    const btVector3 a = frame * ToBt(mesh->GetPoints()[t[0]]);
    const btVector3 n =
        (frame * ToBt(mesh->GetPoints()[t[1]]) - a).cross(frame * ToBt(mesh->GetPoints()[t[2]]) - a);
    const btScalar length = n.length();
    return length > 0 ? std::abs((point - a).dot(n)) / length : (point - a).length();
}
} // namespace

KitShape* KitShapeOfContact(const btCollisionObject* object, int childIndex)
{
    if (object->getUserIndex() == kTriggerObject || object->getUserIndex() == kWheelObject)
        return static_cast<KitShape*>(object->getUserPointer());
    if (object->getUserIndex() != kActorObject)
        return nullptr;
    // An actor holding its one shape directly; the compound names none.
    if (KitShape* direct = KitShapeOfChild(object->getCollisionShape()))
        return direct;
    const auto* compound = static_cast<const btCompoundShape*>(object->getCollisionShape());
    if (childIndex < 0 || childIndex >= compound->getNumChildShapes())
        return compound->getNumChildShapes() == 1 ? KitShapeOfChild(compound->getChildShape(0)) : nullptr;
    return KitShapeOfChild(compound->getChildShape(childIndex));
}

// Bullet gives a compound child's index in place of the face, except for
// children with faces of their own, whose face replaces it: that child is
// the one whose face lies at the hit point.
KitShape* KitShapeOfHit(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info,
                        const btVector3& point, std::uint32_t& face)
{
    face = 0;
    if (info == nullptr || info->m_shapePart < 0)
        return KitShapeOfContact(object, info != nullptr ? info->m_triangleIndex : -1);
    face = std::uint32_t(info->m_triangleIndex);
    if (object->getUserIndex() != kActorObject || KitShapeOfChild(object->getCollisionShape()) != nullptr)
        return KitShapeOfContact(object, -1);
    const auto* compound = static_cast<const btCompoundShape*>(object->getCollisionShape());
    if (compound->getNumChildShapes() == 1)
        return KitShapeOfChild(compound->getChildShape(0));
    KitShape* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (KitShape* child = KitShapeOfChild(compound->getChildShape(i)))
            if (const float distance = FaceDistance(*child, face, point); distance < bestDistance)
            {
                best = child;
                bestDistance = distance;
            }
    return best;
}

KitShape* KitShapeOfHit(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info,
                        const btVector3& point)
{
    std::uint32_t face = 0;
    return KitShapeOfHit(object, info, point, face);
}

KitActor* KitActorOfObject(const btCollisionObject* object)
{
    return object->getUserIndex() == kActorObject ? static_cast<KitActor*>(object->getUserPointer())
                                                  : nullptr;
}

bool KitRefusesNonFinite(bool finite, const char* what)
{
    // One NaN spreads through the solver to every body it touches.
    if (!finite)
        WarningString(std::string("The physics kit refused ") +
                      (std::strchr("aeiou", what[0]) ? "an " : "a ") + what + " that is not finite.");
    return !finite;
}
