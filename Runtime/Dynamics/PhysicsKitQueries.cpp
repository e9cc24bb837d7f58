/*
 * Answers ray, sweep and overlap queries by running Bullet's tests over the world and turning what
 * they report into shapes through a collector. The collectors drop shapes that fail the filter and
 * keep at most one entry for each shape; the fraction that the ray and sweep collectors return
 * tells Bullet how far it still has to look. Wheels are not in the Bullet world, so every query
 * tests them in a second step and joins the results. The lists of hits and shapes come out
 * unsorted.
 */
#include "Runtime/Dynamics/PhysicsKit.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitWheel.h"
#include "Runtime/Dynamics/PhysicsKitWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
// Bullet's capsule stands along its local Y axis about its centre, so the pose is the midpoint and
// the turn from Y to the segment. For (0, 0, 0) and (4, 0, 0) the origin is (2, 0, 0) and Y turns
// to X. Points closer than about 1e-6 give no usable direction, and the capsule stays upright.
btTransform CapsuleTransform(const Vector3f& point1, const Vector3f& point2)
{
    const btVector3 a = ToBt(point1);
    const btVector3 b = ToBt(point2);
    const btVector3 axis = b - a;
    btQuaternion rotation = btQuaternion::getIdentity();
    if (axis.length2() > 1e-12f)
    {
        btVector3 up(0, 1, 0);
        btVector3 direction = axis.normalized();
        rotation = shortestArcQuatNormalize2(up, direction);
    }
    return btTransform(rotation, (a + b) * 0.5f);
}

// In a world box from -10 to 10 on each axis, half the diagonal is 17.3. From the centre, a ray of
// 10 is returned as it is, and one of 1000 becomes 17.3 + 1 = 18.3. An infinite distance becomes
// finite in the same way, while a negative one or NaN comes back unchanged for the caller to
// refuse.
float ClippedLength(const btBroadphaseInterface& broadphase, const btVector3& origin, float maxDistance)
{
    btVector3 lo, hi;
    broadphase.getBroadphaseAabb(lo, hi);
    // A ray longer than the world would overflow inside Bullet; its far end
    // past every object changes no answer.
    // Every point is at least half the box's diagonal from its farthest
    // corner, so a ray no longer than that (plus the margin) is kept whole.
    const float within = maxDistance - 1.0f;
    if (within <= 0.0f || within * within <= 0.25f * (hi - lo).length2())
        return maxDistance;
    // The farthest corner by its squared distance: one root per ray.
    float reach2 = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const btVector3 c((corner & 1) ? hi.x() : lo.x(), (corner & 2) ? hi.y() : lo.y(),
                          (corner & 4) ? hi.z() : lo.z());
        reach2 = std::max(reach2, (c - origin).length2());
    }
    return std::min(maxDistance, std::sqrt(reach2) + 1.0f);
}

// A null shape fails, so the collectors can pass on a lookup that found nothing. The group is a
// bit number in the filter's mask, and shapes closed to raycasts are dropped only for filters
// marked as rays.
bool Passes(const KitShape* shape, const KitQueryFilter& filter)
{
    if (shape == nullptr || (filter.groups & (1u << shape->GetGroup())) == 0)
        return false;
    return !(filter.ray && shape->IsRaycastingDisabled());
}

// Collects either the closest hit or the nearest hit on each shape. The caller must set from and
// to before the test, since hit points are worked out from them, and the filter must outlive the
// collector, which only refers to it.
struct RayCollector : btCollisionWorld::RayResultCallback
{
    RayCollector(const KitQueryFilter& filter, bool all, float length)
        : filter(filter), all(all), length(length)
    {
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Bullet reports just the fraction along the ray. On a ray of length 20 from x = 0 along
        // X, a fraction of 0.25 gives the point x = 5 and the distance 5.
        const btVector3 point = from + (to - from) * result.m_hitFraction;
        std::uint32_t face = 0;
        KitShape* shape = KitShapeOfHit(result.m_collisionObject, result.m_localShapeInfo, point, face);
        // Returning the fraction unchanged leaves the ray its full reach, so a shape that is
        // filtered out does not hide those behind it.
        if (!Passes(shape, filter))
            return m_closestHitFraction;
        KitRaycastHit hit;
        hit.shape = shape;
        hit.distance = result.m_hitFraction * length;
        hit.point = FromBt(point);
        hit.normal = FromBt(normalInWorldSpace ? result.m_hitNormalLocal
                                               : result.m_collisionObject->getWorldTransform().getBasis() *
                                                     result.m_hitNormalLocal);
        // A part of 0 or more means a triangle of a mesh; -1 marks a compound's child, which has
        // no face to complete.
        if (result.m_localShapeInfo != nullptr && result.m_localShapeInfo->m_shapePart >= 0)
            shape->CompleteMeshHit(face, hit);
        if (!all)
        {
            // Kept in place: a query for the closest hit allocates nothing.
            closest = hit;
            // The shorter fraction makes Bullet skip whatever lies farther away, so a later call
            // can only bring a closer hit. Setting the object is what makes hasHit() true.
            m_closestHitFraction = result.m_hitFraction;
            m_collisionObject = result.m_collisionObject;
            return result.m_hitFraction;
        }
        // A mesh can report many triangles for one ray, so a shape already listed keeps only its
        // nearest hit.
        auto same = std::find_if(hits.begin(), hits.end(),
                                 [shape](const KitRaycastHit& h) { return h.shape == shape; });
        if (same == hits.end())
            hits.push_back(hit);
        else if (hit.distance < same->distance)
            *same = hit;
        // Still the full length, as nothing in this mode shortens it: shapes behind this one must
        // be found too.
        return m_closestHitFraction;
    }

    const KitQueryFilter& filter;
    bool all;
    float length;
    btVector3 from, to;
    std::vector<KitRaycastHit> hits;
    KitRaycastHit closest;
};

// Names the compound child a ray hit, as Bullet's own compound ray test does.
struct ChildRayResult : btCollisionWorld::RayResultCallback
{
    explicit ChildRayResult(btCollisionWorld::RayResultCallback& user) : user(user)
    {
        m_closestHitFraction = user.m_closestHitFraction;
        m_flags = user.m_flags;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override { return user.needsCollision(proxy); }

    // A plain solid reports no shape info, so part -1 and index 0 are filled in to name the
    // compound's only child; a mesh triangle keeps its own. The fraction is copied back afterwards
    // because Bullet reads it from this object, not from the collector behind it.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        btCollisionWorld::LocalShapeInfo child;
        child.m_shapePart = -1;
        child.m_triangleIndex = 0;
        if (result.m_localShapeInfo == nullptr)
            result.m_localShapeInfo = &child;
        const btScalar answer = user.addSingleResult(result, normalInWorldSpace);
        m_closestHitFraction = user.m_closestHitFraction;
        return answer;
    }

    btCollisionWorld::RayResultCallback& user;
};

// The world's ray test, except that an actor holding one solid shape is
// tested through that shape: the compound's own search of its children
// allocates for every object the ray meets, and finds the same child.
class WorldRayTest : public btBroadphaseRayCallback
{
public:
    // Prepares what the broadphase needs for its box tests. An axis the ray does not move along
    // gets a huge inverse instead of a division by zero. For a ray of length 20 down Z, the
    // inverse on Z is -1, its sign entry is 1 and m_lambda_max is 20.
    WorldRayTest(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& result)
        : m_From(btQuaternion::getIdentity(), from), m_To(btQuaternion::getIdentity(), to), m_Result(result)
    {
        const btVector3 direction = (to - from).normalized();
        for (int axis = 0; axis < 3; ++axis)
        {
            m_rayDirectionInverse[axis] =
                direction[axis] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / direction[axis];
            m_signs[axis] = m_rayDirectionInverse[axis] < 0.0f;
        }
        m_lambda_max = direction.dot(to - from);
    }

    // Called for each object whose box the ray may cross. Nothing can be closer than a hit at
    // fraction 0, so the objects after it are skipped.
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (m_Result.m_closestHitFraction == 0.0f)
            return false;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!m_Result.needsCollision(object->getBroadphaseHandle()))
            return true;
        // The shortcut holds only for an actor's compound with exactly one child. Anything else,
        // with several children or of another kind, goes through Bullet's general test.
        const btCollisionShape* shape = object->getCollisionShape();
        if (object->getUserIndex() == kActorObject && shape->isCompound() &&
            static_cast<const btCompoundShape*>(shape)->getNumChildShapes() == 1)
        {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            // The wrapper keeps a reference to the transform.
            const btTransform childTransform = object->getWorldTransform() * compound->getChildTransform(0);
            const btCollisionObjectWrapper child(nullptr, compound->getChildShape(0), object, childTransform,
                                                 -1, 0);
            ChildRayResult result(m_Result);
            btCollisionWorld::rayTestSingleInternal(m_From, m_To, &child, result);
        }
        else
            btSoftRigidDynamicsWorld::rayTestSingle(m_From, m_To, object, shape, object->getWorldTransform(),
                                                    m_Result);
        return true;
    }

private:
    btTransform m_From;
    btTransform m_To;
    btCollisionWorld::RayResultCallback& m_Result;
};

void TestRay(KitScene::World& world, const btVector3& from, const btVector3& to,
             btCollisionWorld::RayResultCallback& result)
{
    WorldRayTest test(from, to, result);
    world.broadphase.rayTest(from, to, test);
}

// Collects the hits of a convex shape moved along a straight line. One collector can serve several
// sweeps, provided they share the same motion, since it compares fractions.
struct SweepCollector : btCollisionWorld::ConvexResultCallback
{
    SweepCollector(const KitQueryFilter& filter, std::size_t maxHits) : filter(filter), maxHits(maxHits) {}

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        std::uint32_t face = 0;
        // Despite its name, the hit point Bullet gives for a sweep is in world space, so it is
        // used here and below without a transform.
        KitShape* shape =
            KitShapeOfHit(result.m_hitCollisionObject, result.m_localShapeInfo, result.m_hitPointLocal, face);
        if (!Passes(shape, filter) || &shape->GetActor() == ignored)
            return m_closestHitFraction;
        KitRaycastHit hit;
        hit.shape = shape;
        hit.faceID = face;
        // The distance of a sweep hit is the share of the motion, from 0 to 1, not a length as for
        // rays: a hit halfway along a motion of 8 gives 0.5, not 4.
        hit.distance = result.m_hitFraction;
        hit.point = FromBt(result.m_hitPointLocal);
        hit.normal = FromBt(normalInWorldSpace ? result.m_hitNormalLocal
                                               : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                     result.m_hitNormalLocal);
        auto same = std::find_if(hits.begin(), hits.end(),
                                 [shape](const KitRaycastHit& h) { return h.shape == shape; });
        // Bullet reports only hits within the current fraction, so the newest one replaces the
        // last without a comparison, and the returned fraction shortens the rest of the search.
        if (maxHits == 1)
        {
            hits.assign(1, hit);
            m_closestHitFraction = result.m_hitFraction;
            return result.m_hitFraction;
        }
        // The full motion is searched here. Once maxHits shapes are listed, new ones are left out,
        // but a listed shape can still get a closer hit. The shapes kept are thus the first ones
        // met.
        if (same != hits.end())
        {
            if (hit.distance < same->distance)
                *same = hit;
        }
        else if (hits.size() < maxHits)
            hits.push_back(hit);
        return m_closestHitFraction;
    }

    const KitQueryFilter& filter;
    std::size_t maxHits;
    // The sweeping actor, whose own shapes are no hits.
    const KitActor* ignored = nullptr;
    std::vector<KitRaycastHit> hits;
};

// Gathers each shape that touches the query object once, however many contact points it has.
struct OverlapCollector : btCollisionWorld::ContactResultCallback
{
    OverlapCollector(const KitQueryFilter& filter, const btCollisionObject& query)
        : filter(filter), query(query)
    {
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int index0,
                             const btCollisionObjectWrapper* wrap1, int, int index1) override
    {
        // Bullet also reports points that are merely near; a positive distance is a gap, so those
        // are no overlap.
        if (point.getDistance() > 0.0f)
            return 0;
        // Bullet may pass the query object on either side, so the other side has to be picked
        // before the shape is looked up.
        const bool firstIsQuery = wrap0->getCollisionObject() == &query;
        const btCollisionObjectWrapper* other = firstIsQuery ? wrap1 : wrap0;
        KitShape* shape = KitShapeOfChild(other->getCollisionShape());
        if (shape == nullptr)
            shape = KitShapeOfContact(other->getCollisionObject(), firstIsQuery ? index1 : index0);
        if (Passes(shape, filter) && std::find(shapes.begin(), shapes.end(), shape) == shapes.end())
            shapes.push_back(shape);
        return 0;
    }

    const KitQueryFilter& filter;
    const btCollisionObject& query;
    std::vector<KitShape*> shapes;
};

// Wheels are not solid and so not in the world: the queries meet each as the
// sphere of its radius about its centre.
bool RayHitsWheel(const KitShape& wheel, const KitQueryFilter& filter, const Vector3f& origin,
                  const Vector3f& direction, float length, KitRaycastHit& hit)
{
    return Passes(&wheel, filter) && wheel.Raycast(origin, direction, length, hit);
}

// Whether the wheel's sphere reaches the segment from a to b thickened by the radius.
bool WheelTouchesSegment(const KitShape& wheel, const btVector3& a, const btVector3& b, float radius)
{
    const btVector3 centre = ToBt(wheel.GetGlobalPose().position);
    const btVector3 ab = b - a;
    const btScalar length2 = ab.length2();
    // The point of the segment nearest the centre, held between its ends. With a = (0, 0, 0), b =
    // (4, 0, 0) and a centre at (5, 1, 0), 20 / 16 is held to 1, which is b. The squared distance
    // is 2, so a radius of 0.5 and a wheel of 1 touch it: 1.5 squared is 2.25. Equal ends give 0,
    // which makes this a plain test of two spheres.
    const btScalar t =
        length2 > 0 ? std::clamp((centre - a).dot(ab) / length2, btScalar(0), btScalar(1)) : btScalar(0);
    const float reach = radius + wheel.GetGeometry().size.x;
    return (a + ab * t - centre).length2() <= reach * reach;
}

void AddWheelsTouchingSegment(const KitWheelSet& wheels, const btVector3& a, const btVector3& b, float radius,
                              const KitQueryFilter& filter, std::vector<KitShape*>& shapes)
{
    for (KitShape* wheel : wheels.GetShapes())
        if (Passes(wheel, filter) && WheelTouchesSegment(*wheel, a, b, radius))
            shapes.push_back(wheel);
}

// Sweeps the shape against a temporary sphere for each wheel, labelled with the wheel's shape so
// that the hit can lead back to it. Using the same collector as the world's sweep lets wheel hits
// and solid hits compete by fraction, and applies the filter to both.
void SweepWheels(const KitWheelSet& wheels, const btConvexShape& shape, const btTransform& from,
                 const btTransform& to, SweepCollector& collector)
{
    for (KitShape* wheel : wheels.GetShapes())
    {
        if (&wheel->GetActor() == collector.ignored)
            continue;
        btSphereShape sphere(wheel->GetGeometry().size.x);
        btCollisionObject object;
        object.setCollisionShape(&sphere);
        object.setUserPointer(wheel);
        object.setUserIndex(kWheelObject);
        const btTransform pose(btQuaternion::getIdentity(), ToBt(wheel->GetGlobalPose().position));
        object.setWorldTransform(pose);
        btCollisionWorld::objectQuerySingle(&shape, from, to, &object, &sphere, pose, collector, 0.0f);
    }
}
} // namespace

// Leaves hit untouched when it returns false. The direction should have length one, as distances
// are fractions of the clipped length.
bool KitScene::RaycastClosest(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                              const KitQueryFilter& filter, KitRaycastHit& hit) const
{
    // This comes before the clipping, which depends on the broadphase's current bounds.
    AddPendingActors();
    const float length = ClippedLength(m_World->broadphase, ToBt(origin), maxDistance);
    // Written as a negation so that a NaN length is refused along with zero and negative ones.
    if (!(length > 0.0f) || !IsFinite(origin) || !IsFinite(direction))
        return false;
    RayCollector collector(filter, false, length);
    collector.from = ToBt(origin);
    collector.to = ToBt(origin) + ToBt(direction) * length;
    TestRay(*m_World, collector.from, collector.to, collector);
    bool found = collector.hasHit();
    KitRaycastHit closest = collector.closest;
    KitRaycastHit wheelHit;
    // A wheel wins only when strictly closer, so at equal distances the solid shape stays the
    // answer.
    for (const KitShape* wheel : m_Wheels->GetShapes())
        if (RayHitsWheel(*wheel, filter, origin, direction, length, wheelHit) &&
            (!found || wheelHit.distance < closest.distance))
        {
            closest = wheelHit;
            found = true;
        }
    if (found)
        hit = closest;
    return found;
}

// The list is cleared before the checks, so refused input gives an empty list and not the last
// query's hits. Wheels come after the solid shapes, whatever their distance.
void KitScene::RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                          const KitQueryFilter& filter, std::vector<KitRaycastHit>& hits) const
{
    hits.clear();
    AddPendingActors();
    const float length = ClippedLength(m_World->broadphase, ToBt(origin), maxDistance);
    if (!(length > 0.0f) || !IsFinite(origin) || !IsFinite(direction))
        return;
    RayCollector collector(filter, true, length);
    collector.from = ToBt(origin);
    collector.to = ToBt(origin) + ToBt(direction) * length;
    TestRay(*m_World, collector.from, collector.to, collector);
    hits = std::move(collector.hits);
    KitRaycastHit wheelHit;
    for (const KitShape* wheel : m_Wheels->GetShapes())
        if (RayHitsWheel(*wheel, filter, origin, direction, length, wheelHit))
            hits.push_back(wheelHit);
}

void KitScene::CapsuleSweep(const Vector3f& point1, const Vector3f& point2, float radius,
                            const Vector3f& motion, const KitQueryFilter& filter, std::size_t maxHits,
                            std::vector<KitRaycastHit>& hits) const
{
    hits.clear();
    if (!(radius > 0.0f) || !IsFinite(point1) || !IsFinite(point2) || !IsFinite(motion) || maxHits == 0)
        return;
    // The height Bullet takes is the distance between the centres of the two round ends: points 1
    // apart with a radius of 0.5 make a capsule 2 long.
    const btCapsuleShape capsule(radius, (ToBt(point2) - ToBt(point1)).length());
    const btTransform from = CapsuleTransform(point1, point2);
    // Only the origin moves; both poses share one rotation, so the capsule slides without turning.
    btTransform to = from;
    to.setOrigin(from.getOrigin() + ToBt(motion));
    SweepCollector collector(filter, maxHits);
    GetDynamicsWorld().convexSweepTest(&capsule, from, to, collector);
    SweepWheels(*m_Wheels, capsule, from, to, collector);
    hits = std::move(collector.hits);
}

// Sweeps each convex shape of the actor from its present place, skipping the others because Bullet
// can sweep only convex shapes. The actor's own shapes are never reported.
void KitActor::LinearSweep(const Vector3f& motion, std::size_t maxHits,
                           std::vector<KitRaycastHit>& hits) const
{
    hits.clear();
    if (!IsFinite(motion) || maxHits == 0)
        return;
    // A named variable, since the collector keeps a reference to it through all the sweeps.
    const KitQueryFilter filter;
    // One collector for all shapes: a single-hit sweep keeps the closest.
    SweepCollector collector(filter, maxHits);
    collector.ignored = this;
    for (const auto& shape : m_Shapes)
    {
        if (!shape->m_CollisionShape->isConvex())
            continue;
        // The shape's frame is relative to the actor, so the actor's pose is applied on the left.
        const btTransform from = ToBt(GetGlobalPose()) * ToBt(shape->GetShapeFrame());
        btTransform to = from;
        to.setOrigin(from.getOrigin() + ToBt(motion));
        const auto& convex = static_cast<const btConvexShape&>(*shape->m_CollisionShape);
        m_Scene->GetDynamicsWorld().convexSweepTest(&convex, from, to, collector);
        SweepWheels(m_Scene->GetWheels(), convex, from, to, collector);
    }
    hits = std::move(collector.hits);
}

// The sphere is tested as a temporary object that is never added to the world. Wheels are appended
// after the collector's list is moved in, because that assignment replaces what the vector held.
void KitScene::OverlapSphere(const Vector3f& center, float radius, const KitQueryFilter& filter,
                             std::vector<KitShape*>& shapes) const
{
    shapes.clear();
    if (!(radius > 0.0f) || !std::isfinite(radius) || !IsFinite(center))
        return;
    btSphereShape sphere(radius);
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setUserIndex(kQueryObject);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCollector collector(filter, query);
    GetDynamicsWorld().contactTest(&query, collector);
    shapes = std::move(collector.shapes);
    // A sphere is a segment whose two ends are the same point.
    AddWheelsTouchingSegment(*m_Wheels, ToBt(center), ToBt(center), radius, filter, shapes);
}

// Works as OverlapSphere does, with the wheels measured against the segment between the two
// points, which is the capsule's core.
void KitScene::OverlapCapsule(const Vector3f& point1, const Vector3f& point2, float radius,
                              const KitQueryFilter& filter, std::vector<KitShape*>& shapes) const
{
    shapes.clear();
    if (!(radius > 0.0f) || !std::isfinite(radius) || !IsFinite(point1) || !IsFinite(point2))
        return;
    btCapsuleShape capsule(radius, (ToBt(point2) - ToBt(point1)).length());
    btCollisionObject query;
    query.setCollisionShape(&capsule);
    query.setUserIndex(kQueryObject);
    query.setWorldTransform(CapsuleTransform(point1, point2));
    OverlapCollector collector(filter, query);
    GetDynamicsWorld().contactTest(&query, collector);
    shapes = std::move(collector.shapes);
    AddWheelsTouchingSegment(*m_Wheels, ToBt(point1), ToBt(point2), radius, filter, shapes);
}
