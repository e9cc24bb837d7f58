#pragma once
// The managed RaycastHit as the bindings write it: the hit record with the
// collider's wrapper in place of the native collider.

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <mono/metadata/object.h>

struct ManagedRaycastHit
{
    Vector3f point;
    Vector3f normal;
    std::uint32_t faceIndex;
    float distance;
    Vector2f barycentricCoordinate;
    MonoObject* collider;
};

// The component a wrapper stands for; raises for a null or dead one.
template <class T> T& BoundSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<T>(self);
}

// The INTERNAL_get_ and INTERNAL_set_ forms pass the value through a pointer.
template <class T, auto Getter, class Value> void GetThrough(MonoObject* self, Value* value)
{
    *value = (BoundSelf<T>(self).*Getter)();
}

template <class T, auto Setter, class Value> void SetThrough(MonoObject* self, const Value* value)
{
    (BoundSelf<T>(self).*Setter)(*value);
}

template <class T, auto Getter> auto GetPlain(MonoObject* self)
{
    return (BoundSelf<T>(self).*Getter)();
}

template <class T, auto Setter, class Value> void SetPlain(MonoObject* self, Value value)
{
    (BoundSelf<T>(self).*Setter)(value);
}

template <class T, auto Getter> MonoBoolean GetFlag(MonoObject* self)
{
    return (BoundSelf<T>(self).*Getter)() ? 1 : 0;
}

template <class T, auto Setter> void SetFlag(MonoObject* self, MonoBoolean value)
{
    (BoundSelf<T>(self).*Setter)(value != 0);
}

// Into a script's out argument, which lives on the stack.
void WriteRaycastHit(const RaycastHit& hit, ManagedRaycastHit* out);
// A new RaycastHit[]; empty for no hits, never null.
MonoArray* CreateRaycastHitArray(const std::vector<RaycastHit>& hits);

void RegisterPhysicsQueryBindings();
void RegisterRigidbodyBindings();
void RegisterColliderBindings();
void RegisterJointBindings();
void RegisterClothBindings();
// Character controllers and wheels.
void RegisterControllerBindings();
