#pragma once
// For the kit's sources: what a Bullet object's user index says it is,
// conversions between our math and Bullet's, the finiteness tests of kit
// descriptions, and the kit shape a query hit or a contact names.

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// What a collision object's user index says its user pointer is.
enum KitObjectKind
{
    kActorObject = 0,
    kTriggerObject = 1,
    kQueryObject = 2,
    // Stands for a wheel, which is no solid, in a query.
    kWheelObject = 3,
};

inline btVector3 ToBt(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

inline Vector3f FromBt(const btVector3& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}

inline btTransform ToBt(const KitPose& pose)
{
    return btTransform(btQuaternion(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w),
                       ToBt(pose.position));
}

inline KitPose FromBt(const btTransform& transform)
{
    const btQuaternion q = transform.getRotation();
    return KitPose{FromBt(transform.getOrigin()), Quaternionf(q.x(), q.y(), q.z(), q.w())};
}

inline bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool IsFiniteRotation(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

inline bool IsFinitePose(const KitPose& pose)
{
    return IsFinite(pose.position) && IsFiniteRotation(pose.rotation);
}

// Setters are passed the same pose again and again: equal bits change nothing.
inline bool SameBits(const KitPose& a, const KitPose& b)
{
    return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
           std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation) == 0;
}

// The kit shape a Bullet shape was made for, else null.
inline KitShape* KitShapeOfChild(const btCollisionShape* shape)
{
    return shape != nullptr ? static_cast<KitShape*>(shape->getUserPointer()) : nullptr;
}

// The kit actor a Bullet object is the body or static object of, else null.
KitActor* KitActorOfObject(const btCollisionObject* object);

// The kit shape that a ray or sweep hit at the point names; null for objects
// that are not the kit's (queries' own, cloths).
KitShape* KitShapeOfHit(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info,
                        const btVector3& point);
// The same, with the face hit (0 when the shape has no faces).
KitShape* KitShapeOfHit(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info,
                        const btVector3& point, std::uint32_t& face);
// The kit shape a contact point's object and child index name; null for
// objects that are not the kit's.
KitShape* KitShapeOfContact(const btCollisionObject* object, int childIndex);
