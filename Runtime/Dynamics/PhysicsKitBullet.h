#pragma once
// Vector conversions between our math and Bullet's, the finiteness test of
// kit descriptions, and the kit shape a query hit or a contact names, for the
// kit's sources.

#include "Runtime/Math/Vector3.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <LinearMath/btVector3.h>

#include <cmath>

inline btVector3 ToBt(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

inline Vector3f FromBt(const btVector3& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}

inline bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class KitActor;
class KitShape;

// The kit actor a Bullet object is the body or static object of, else null.
KitActor* KitActorOfObject(const btCollisionObject* object);

// The kit shape that a ray or sweep hit at the point names; null for objects
// that are not the kit's (queries' own, cloths).
KitShape* KitShapeOfHit(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info,
                        const btVector3& point);
// The kit shape a contact point's object and child index name; null for
// objects that are not the kit's.
KitShape* KitShapeOfContact(const btCollisionObject* object, int childIndex);
