/*
 * Checks shape descriptions, builds the Bullet shape for each kind of geometry and answers pose,
 * bounds, ray, inertia and volume questions about it. A description has to pass the check before a
 * shape is made from it, because building uses the mesh or height field without testing for null.
 * Construction and resizing share one build step, which ties the Bullet shape back to its KitShape
 * through the user pointer. Resizing and trigger changes detach the shape from its actor first and
 * attach it again afterwards, while a new local pose just refreshes the actor's child transforms.
 */
#include "Runtime/Dynamics/PhysicsKit.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"
#include "Runtime/Dynamics/PhysicsKitHeightField.h"
#include "Runtime/Dynamics/PhysicsKitWheel.h"
#include "Runtime/Dynamics/PhysicsKitWorld.h"

#include <algorithm>

namespace
{
constexpr float kPi = 3.14159274f;
} // namespace

bool IsValidShapeDesc(const KitShapeDesc& desc)
{
    if (!IsFinitePose(desc.localPose))
        return false;
    // Groups run from 0 to 31, one for each bit of a query filter's 32-bit mask. The highest
    // material index accepted is 65534.
    if (desc.group < 0 || desc.group >= 32 || desc.materialIndex < 0 || desc.materialIndex >= 0xFFFF)
        return false;
    const Vector3f& size = desc.geometry.size;
    if (!IsFinite(size) ||
        !std::ranges::all_of(desc.ccdSkeleton, [](const Vector3f& p) { return IsFinite(p); }))
        return false;
    // A box may be flat in any direction and a capsule may have no cylinder part, but a radius
    // must be above zero. A mesh has to be cooked for the kind that names it, and a height field
    // needs two rows and two columns to form a single cell.
    switch (desc.geometry.kind)
    {
    case KitGeometry::kBox:
        return size.x >= 0.0f && size.y >= 0.0f && size.z >= 0.0f;
    case KitGeometry::kSphere:
        return size.x > 0.0f;
    case KitGeometry::kCapsule:
        return size.x > 0.0f && size.y >= 0.0f;
    case KitGeometry::kTriangleMesh:
    case KitGeometry::kConvexMesh:
        return desc.geometry.mesh != nullptr &&
               desc.geometry.mesh->IsConvex() == (desc.geometry.kind == KitGeometry::kConvexMesh);
    case KitGeometry::kHeightField:
        return desc.geometry.heightField != nullptr && desc.geometry.heightField->GetRows() >= 2 &&
               desc.geometry.heightField->GetColumns() >= 2;
    case KitGeometry::kWheel:
        return size.x > 0.0f && desc.wheel != nullptr && IsValidWheelDesc(*desc.wheel);
    }
    return false;
}

KitShape::KitShape(KitActor& actor, const KitShapeDesc& desc)
    : m_Actor(&actor), m_UserData(desc.userData), m_Geometry(desc.geometry), m_LocalPose(desc.localPose),
      m_Group(desc.group), m_MaterialIndex(desc.materialIndex), m_Trigger(desc.trigger),
      m_DisableRaycasting(desc.disableRaycasting), m_Massless(desc.massless), m_CcdSkeleton(desc.ccdSkeleton),
      m_CcdAgainstDynamic(desc.ccdAgainstDynamic)
{
    if (desc.wheel != nullptr)
        m_Wheel = std::make_unique<KitWheel>(*desc.wheel);
    if (!m_CcdSkeleton.empty() && !m_Trigger && m_Wheel == nullptr)
    {
        // The bounds start at the first point rather than at zero, so a skeleton away from the
        // origin is not stretched to reach it.
        Vector3f min = m_CcdSkeleton.front();
        Vector3f max = min;
        for (const Vector3f& point : m_CcdSkeleton)
        {
            min = Vector3f(std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z));
            max = Vector3f(std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z));
        }
        const Vector3f extents = (max - min) * 0.5f;
        // The radius is the smallest half extent of the skeleton's bounds. Bounds of 2 by 1 by 0.2
        // give half extents of 1, 0.5 and 0.1, hence a radius of 0.1; a flat skeleton gives 0.
        m_CcdRadius = std::max(0.0f, std::min({extents.x, extents.y, extents.z}));
    }
    BuildCollisionShape();
}

Vector3f KitShape::GetCcdCentreInObject() const
{
    // The local position is given in the actor's frame; the inverse carries it into the frame that
    // ObjectFrame describes.
    return FromBt(ToBt(m_Actor->ObjectFrame()).inverse() * ToBt(m_LocalPose.position));
}

KitShape::~KitShape()
{
    // The scene is reached through the actor, so both must still be alive when a shape is
    // destroyed. The cloth set may not exist.
    if (KitClothSet* cloths = m_Actor->GetScene().m_Cloths.get())
        cloths->ForgetShape(*this);
}

// Assigning the new Bullet shape frees the old one, so nothing may still point at the old one when
// this runs.
void KitShape::BuildCollisionShape()
{
    const Vector3f& size = m_Geometry.size;
    m_ShapeOffset = Vector3f::zero;
    switch (m_Geometry.kind)
    {
    case KitGeometry::kBox:
        // The size is already in half extents, as Bullet expects. Half extents of 1, 1 and 0.01
        // get a margin of 0.01, and a cube of 0.5 gets 0.04.
        m_CollisionShape = std::make_unique<btBoxShape>(ToBt(size));
        // Flat boxes keep their thickness: Bullet's margin would round them.
        m_CollisionShape->setMargin(std::min({size.x, size.y, size.z, 0.04f}));
        break;
    case KitGeometry::kSphere:
    // A wheel's sphere only gives its bounds and ray tests: it joins no world.
    case KitGeometry::kWheel:
        m_CollisionShape = std::make_unique<btSphereShape>(size.x);
        break;
    case KitGeometry::kCapsule:
        // Bullet's capsule height also leaves out the caps: a radius of 0.5 with a height of 1
        // stands 2 tall.
        m_CollisionShape = std::make_unique<btCapsuleShape>(size.x, size.y);
        break;
    case KitGeometry::kTriangleMesh:
    case KitGeometry::kConvexMesh:
        m_CollisionShape = m_Geometry.mesh->MakeShape(m_Geometry.smoothSphereCollisions);
        break;
    case KitGeometry::kHeightField:
        m_CollisionShape = m_Geometry.heightField->CreateShape(size);
        // Its placing compound and the height field inside both name this shape.
        static_cast<btCompoundShape&>(*m_CollisionShape).getChildShape(0)->setUserPointer(this);
        break;
    }
    // A rebuild makes a new Bullet shape, so the link back to this shape has to be set every time.
    m_CollisionShape->setUserPointer(this);
}

void KitShape::SetGroup(int group)
{
    m_Group = group;
    // Existing pairs were filtered under the old group, so the scene has to drop them after the
    // new one is stored.
    m_Actor->GetScene().ForgetShapePairs(*this);
}

void KitShape::SetTrigger(bool trigger)
{
    if (trigger == m_Trigger)
        return;
    // The shape leaves under its old flag and returns under the new one, because a trigger is
    // placed through a collision object of its own.
    m_Actor->DetachShape(*this);
    m_Trigger = trigger;
    m_Actor->AttachShape(*this);
    m_Actor->UpdateContinuousCollision();
}

void KitShape::SetGeometrySize(const Vector3f& size)
{
    // Setters pass the size on also when it did not change.
    if (size == m_Geometry.size || KitRefusesNonFinite(IsFinite(size), "size"))
        return;
    // The actor must let go of the old Bullet shape before BuildCollisionShape frees it.
    m_Actor->DetachShape(*this);
    m_Geometry.size = size;
    BuildCollisionShape();
    m_Actor->AttachShape(*this);
}

void KitShape::SetLocalPose(const KitPose& pose)
{
    // Colliders pass their pose on after every change of their settings.
    if (SameBits(pose, m_LocalPose))
        return;
    m_LocalPose = pose;
    // Moving a shape shifts the actor's mass distribution, so mass values worked out from the
    // shapes are out of date. The Bullet shape itself is unchanged and needs no detaching.
    m_Actor->m_MassFromShapesCurrent = false;
    m_Actor->RebuildChildTransforms();
}

KitPose KitShape::GetGlobalPose() const
{
    return FromBt(ToBt(m_Actor->GetGlobalPose()) * ToBt(m_LocalPose));
}

void KitShape::SetGlobalPose(const KitPose& pose)
{
    // Solves global = actor * local for the local pose. With an unrotated actor at x = 1, a global
    // x of 3 is stored as a local x of 2.
    SetLocalPose(FromBt(ToBt(m_Actor->GetGlobalPose()).inverse() * ToBt(pose)));
}

KitPose KitShape::GetShapeFrame() const
{
    if (m_ShapeOffset == Vector3f::zero)
        return m_LocalPose;
    return FromBt(ToBt(m_LocalPose) * btTransform(btQuaternion::getIdentity(), ToBt(m_ShapeOffset)));
}

void KitShape::PlaceTriggerObject()
{
    if (m_TriggerObject == nullptr)
        return;
    m_TriggerObject->object.setWorldTransform(ToBt(m_Actor->GetGlobalPose()) * ToBt(GetShapeFrame()));
    // An object outside the world has no broadphase entry whose box could be updated.
    if (m_Actor->m_InWorld)
        m_Actor->GetScene().GetWorld().dynamics.updateSingleAabb(&m_TriggerObject->object);
}

btCollisionObject* KitShape::GetTriggerObject() const
{
    return m_TriggerObject != nullptr ? &m_TriggerObject->object : nullptr;
}

void KitShape::GetWorldBounds(Vector3f& min, Vector3f& max) const
{
    btVector3 lo, hi;
    // The box is aligned to the world axes, so it is looser than the shape itself when the shape
    // is rotated.
    m_CollisionShape->getAabb(ToBt(m_Actor->GetGlobalPose()) * ToBt(GetShapeFrame()), lo, hi);
    min = FromBt(lo);
    max = FromBt(hi);
}

// Tests this one shape without going through the world, so neither its group nor its raycasting
// flag matters. The direction must have unit length for the returned distance to be a true
// distance.
bool KitShape::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                       KitRaycastHit& hit) const
{
    Vector3f lo, hi;
    GetWorldBounds(lo, hi);
    // Reach is at least the distance to the farthest corner of the bounds, so cutting the ray just
    // beyond it loses no hit and keeps an unbounded maxDistance from giving an endless segment.
    // From the origin, bounds of (4,-1,-1) to (6,1,1) give a reach of about 6.16 and a length of
    // at most 7.16.
    const float reach = Magnitude(Max(Abs(hi - origin), Abs(lo - origin)));
    const float length = std::min(maxDistance, reach + 1.0f);
    // Written as a negation so that a NaN length is refused too.
    if (!(length > 0.0f) || !IsFinite(origin) || !IsFinite(direction))
        return false;
    const btVector3 from = ToBt(origin);
    const btVector3 to = from + ToBt(direction) * length;
    struct ClosestWithFace : btCollisionWorld::ClosestRayResultCallback
    {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
        {
            // For a hit inside a compound Bullet may pass the child's index with a part of -1; a
            // part of 0 or more marks a real face. Nearer hits replace earlier ones, so the face
            // kept belongs to the closest hit.
            hasFace = result.m_localShapeInfo != nullptr && result.m_localShapeInfo->m_shapePart >= 0;
            face = hasFace ? std::uint32_t(result.m_localShapeInfo->m_triangleIndex) : 0;
            return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
        }
        bool hasFace = false;
        std::uint32_t face = 0;
    } callback(from, to);
    // A temporary object stands in for the actor's body. Its transform matters as well as the
    // wrapper's, since the callback uses it to turn local normals into world ones.
    btCollisionObject object;
    object.setCollisionShape(m_CollisionShape.get());
    object.setWorldTransform(ToBt(m_Actor->GetGlobalPose()) * ToBt(GetShapeFrame()));
    btCollisionObjectWrapper wrapper(nullptr, m_CollisionShape.get(), &object, object.getWorldTransform(), -1,
                                     -1);
    btCollisionWorld::rayTestSingleInternal(btTransform(btQuaternion::getIdentity(), from),
                                            btTransform(btQuaternion::getIdentity(), to), &wrapper, callback);
    if (!callback.hasHit())
        return false;
    hit.shape = const_cast<KitShape*>(this);
    hit.point = FromBt(callback.m_hitPointWorld);
    hit.normal = FromBt(callback.m_hitNormalWorld);
    hit.faceID = 0;
    hit.distance = callback.m_closestHitFraction * length;
    hit.barycentric = Vector2f(0.0f, 0.0f);
    if (callback.hasFace)
        CompleteMeshHit(callback.face, hit);
    return true;
}

void KitShape::CompleteMeshHit(std::uint32_t face, KitRaycastHit& hit) const
{
    hit.faceID = face;
    const KitCollisionMesh* mesh = m_Geometry.mesh.get();
    // Height fields keep just the face index. The kind is tested first because mesh is null for
    // them.
    if (m_Geometry.kind != KitGeometry::kTriangleMesh || 3 * std::size_t(face) >= mesh->GetTriangles().size())
        return;
    const btTransform frame = ToBt(m_Actor->GetGlobalPose()) * ToBt(m_LocalPose);
    const std::uint32_t* t = &mesh->GetTriangles()[3 * std::size_t(face)];
    const btVector3 a = frame * ToBt(mesh->GetPoints()[t[0]]);
    const btVector3 e1 = frame * ToBt(mesh->GetPoints()[t[1]]) - a;
    const btVector3 e2 = frame * ToBt(mesh->GetPoints()[t[2]]) - a;
    const btVector3 p = ToBt(hit.point) - a;
    const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
    const btScalar denominator = d11 * d22 - d12 * d12;
    const btVector3 normal = e1.cross(e2);
    // A triangle without area has no barycentric solution, so Bullet's normal and the zero
    // coordinates stay.
    if (denominator == 0 || normal.length2() == 0)
        return;
    const btScalar p1 = p.dot(e1), p2 = p.dot(e2);
    // Solves p = u * e1 + v * e2 from dot products. With e1 = (2,0,0), e2 = (0,2,0) and p =
    // (1,0.5,0), u is 4 * 2 / 16 = 0.5 and v is 4 * 1 / 16 = 0.25, which leaves 0.25 for the first
    // point.
    float u = float((d22 * p1 - d12 * p2) / denominator);
    float v = float((d11 * p2 - d12 * p1) / denominator);
    // The face's normal follows its winding, so a mirrored mesh shows its flip.
    hit.normal = FromBt(normal.normalized());
    // Flipping swapped the face's last two points: swap back to the mesh's order.
    if (mesh->IsFlipped())
        std::swap(u, v);
    hit.barycentric = Vector2f(u, v);
}

Vector3f KitShape::GetLocalInertia(float mass) const
{
    btVector3 inertia;
    // Bullet's triangle mesh and height field shapes are meant for static bodies and give no
    // usable inertia, so a solid box the size of their bounds is used instead.
    if (m_Geometry.kind == KitGeometry::kTriangleMesh || m_Geometry.kind == KitGeometry::kHeightField)
    {
        btVector3 lo, hi;
        m_CollisionShape->getAabb(btTransform::getIdentity(), lo, hi);
        btBoxShape((hi - lo) * 0.5f).calculateLocalInertia(mass, inertia);
    }
    else
        m_CollisionShape->calculateLocalInertia(mass, inertia);
    return FromBt(inertia);
}

bool KitShape::CheckOverlapSphere(const Vector3f& center, float radius) const
{
    std::vector<KitShape*> shapes;
    // The default filter takes in all groups and, not being a ray query, does not pass over shapes
    // with raycasting disabled.
    KitQueryFilter filter;
    m_Actor->GetScene().OverlapSphere(center, radius, filter, shapes);
    return std::find(shapes.begin(), shapes.end(), this) != shapes.end();
}

float KitShape::GetVolume() const
{
    const Vector3f& s = m_Geometry.size;
    switch (m_Geometry.kind)
    {
    case KitGeometry::kBox:
        // The sizes are half extents, hence the factor 8: a box of 0.5 each way has a volume of 1.
        return 8.0f * s.x * s.y * s.z;
    case KitGeometry::kSphere:
        return 4.0f / 3.0f * kPi * s.x * s.x * s.x;
    case KitGeometry::kCapsule:
        // A cylinder plus the two caps, which together make one sphere: radius 1 and height 2 give
        // about 10.47.
        return kPi * s.x * s.x * s.y + 4.0f / 3.0f * kPi * s.x * s.x * s.x;
    case KitGeometry::kTriangleMesh:
    case KitGeometry::kConvexMesh:
        return m_Geometry.mesh->GetVolume();
    case KitGeometry::kHeightField:
    case KitGeometry::kWheel:
        // Neither encloses a solid volume, so they add nothing to a sum of volumes.
        return 0.0f;
    }
    return 0.0f;
}
