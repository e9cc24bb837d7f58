/*
 * Connects managed collider properties to the native colliders. A call arrives with a MonoObject,
 * which BoundSelf resolves to the native collider; the answer goes back as a return value, or
 * through a pointer when it is a struct such as the bounds or a raycast hit. Materials and meshes
 * leave as managed wrappers and come in as PPtr handles. Simple properties have no function of
 * their own here: RegisterColliderBindings binds them from accessor templates, and it has to run
 * before managed code makes any of these calls.
 */
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/RaycastCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Export/Generated/Physics/PhysicsBindingRecords.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

namespace
{
MonoObject* GetAttachedRigidbody(MonoObject* self)
{
    return GetOrCreateManagedWrapper(BoundSelf<Collider>(self).GetAttachedRigidbody());
}

// Hands out the assigned material itself, with no copy, so a change made through the result also
// shows wherever else that material is used. GetMaterial is the variant that gives this collider
// its own.
MonoObject* GetSharedMaterial(MonoObject* self)
{
    PhysicMaterial* material = BoundSelf<Collider>(self).GetMaterial();
    return GetOrCreateManagedWrapper(material);
}

// Registered for both set_sharedMaterial and set_material, because assigning makes no copy in
// either case; the two properties differ only in their getters.
void SetSharedMaterial(MonoObject* self, MonoObject* material)
{
    Collider& collider = BoundSelf<Collider>(self);
    collider.SetMaterial(PPtr<PhysicMaterial>(ScriptingObjectToNativeOrNull<PhysicMaterial>(material)));
}

// The collider's private copy, made on first use.
MonoObject* GetMaterial(MonoObject* self)
{
    Collider& collider = BoundSelf<Collider>(self);
    PhysicMaterial* material = GetInstantiatedPhysicMaterial(collider.GetMaterial(), &collider);
    // This write makes the getter change state. Without it the collider would keep its former
    // material, and edits to the returned one would not reach it. After it, GetSharedMaterial
    // returns this same material too.
    collider.SetMaterial(PPtr<PhysicMaterial>(material));
    return GetOrCreateManagedWrapper(material);
}

// The box is a struct, so it is written through the caller's pointer rather than returned, as the
// other INTERNAL_get_ bindings below do.
void GetBounds(MonoObject* self, AABB* bounds)
{
    *bounds = BoundSelf<Collider>(self).GetBounds();
}

void ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    // The native query has a second output besides the point. The managed signature has no place
    // for it, so it lands in this local and is dropped.
    float squared = 0.0f;
    BoundSelf<Collider>(self).ClosestPointOnBounds(*position, *result, squared);
}

// The managed side passes hitInfo before distance, while the native Raycast takes distance before
// the hit; keep the two orders apart when editing.
MonoBoolean ColliderRaycast(MonoObject* self, const Ray* ray, ManagedRaycastHit* hitInfo, float distance)
{
    Collider& collider = BoundSelf<Collider>(self);
    // Cleared before the cast so that a miss cannot leave an old collider reference in the
    // caller's record. On a miss this is the only field written here.
    hitInfo->collider = nullptr;
    RaycastHit hit;
    if (!collider.Raycast(*ray, distance, hit))
        return false;
    WriteRaycastHit(hit, hitInfo);
    return true;
}

MonoObject* GetColliderMesh(MonoObject* self)
{
    Mesh* mesh = BoundSelf<MeshCollider>(self).GetSharedMesh();
    return GetOrCreateManagedWrapper(mesh);
}

// The reverse of GetColliderMesh: the managed mesh becomes a native pointer, then the PPtr that
// SetSharedMesh takes.
void SetColliderMesh(MonoObject* self, MonoObject* mesh)
{
    BoundSelf<MeshCollider>(self).SetSharedMesh(PPtr<Mesh>(ScriptingObjectToNativeOrNull<Mesh>(mesh)));
}
} // namespace

// Each string names the managed method that the function serves, so renaming a method on the
// managed side means changing it here as well.
void RegisterColliderBindings()
{
    RegisterInternalCall<&GetAttachedRigidbody>("MivraEngine.Collider::get_attachedRigidbody");
    RegisterInternalCall<&GetFlag<Collider, &Collider::GetIsTrigger>>("MivraEngine.Collider::get_isTrigger");
    RegisterInternalCall<&SetFlag<Collider, &Collider::SetIsTrigger>>("MivraEngine.Collider::set_isTrigger");
    RegisterInternalCall<&GetSharedMaterial>("MivraEngine.Collider::get_sharedMaterial");
    RegisterInternalCall<&SetSharedMaterial>("MivraEngine.Collider::set_sharedMaterial");
    RegisterInternalCall<&GetMaterial>("MivraEngine.Collider::get_material");
    RegisterInternalCall<&SetSharedMaterial>("MivraEngine.Collider::set_material");
    RegisterInternalCall<&GetBounds>("MivraEngine.Collider::INTERNAL_get_bounds");
    RegisterInternalCall<&ClosestPointOnBounds>("MivraEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds");
    RegisterInternalCall<&ColliderRaycast>("MivraEngine.Collider::INTERNAL_CALL_Internal_Raycast");

    // Struct values use GetThrough and SetThrough, with the struct type spelled out and an
    // INTERNAL_ name. Scalars below use GetPlain and SetPlain, where only the setter names its
    // value type.
    RegisterInternalCall<&GetThrough<BoxCollider, &BoxCollider::GetSize, Vector3f>>(
        "MivraEngine.BoxCollider::INTERNAL_get_size");
    RegisterInternalCall<&SetThrough<BoxCollider, &BoxCollider::SetSize, Vector3f>>(
        "MivraEngine.BoxCollider::INTERNAL_set_size");
    RegisterInternalCall<&GetThrough<BoxCollider, &BoxCollider::GetCenter, Vector3f>>(
        "MivraEngine.BoxCollider::INTERNAL_get_center");
    RegisterInternalCall<&SetThrough<BoxCollider, &BoxCollider::SetCenter, Vector3f>>(
        "MivraEngine.BoxCollider::INTERNAL_set_center");
    RegisterInternalCall<&GetPlain<SphereCollider, &SphereCollider::GetRadius>>(
        "MivraEngine.SphereCollider::get_radius");
    RegisterInternalCall<&SetPlain<SphereCollider, &SphereCollider::SetRadius, float>>(
        "MivraEngine.SphereCollider::set_radius");
    RegisterInternalCall<&GetThrough<SphereCollider, &SphereCollider::GetCenter, Vector3f>>(
        "MivraEngine.SphereCollider::INTERNAL_get_center");
    RegisterInternalCall<&SetThrough<SphereCollider, &SphereCollider::SetCenter, Vector3f>>(
        "MivraEngine.SphereCollider::INTERNAL_set_center");
    RegisterInternalCall<&GetPlain<CapsuleCollider, &CapsuleCollider::GetRadius>>(
        "MivraEngine.CapsuleCollider::get_radius");
    RegisterInternalCall<&SetPlain<CapsuleCollider, &CapsuleCollider::SetRadius, float>>(
        "MivraEngine.CapsuleCollider::set_radius");
    RegisterInternalCall<&GetPlain<CapsuleCollider, &CapsuleCollider::GetHeight>>(
        "MivraEngine.CapsuleCollider::get_height");
    RegisterInternalCall<&SetPlain<CapsuleCollider, &CapsuleCollider::SetHeight, float>>(
        "MivraEngine.CapsuleCollider::set_height");
    // The direction crosses as a plain int, unlike the float radius and height beside it.
    RegisterInternalCall<&GetPlain<CapsuleCollider, &CapsuleCollider::GetDirection>>(
        "MivraEngine.CapsuleCollider::get_direction");
    RegisterInternalCall<&SetPlain<CapsuleCollider, &CapsuleCollider::SetDirection, int>>(
        "MivraEngine.CapsuleCollider::set_direction");
    RegisterInternalCall<&GetThrough<CapsuleCollider, &CapsuleCollider::GetCenter, Vector3f>>(
        "MivraEngine.CapsuleCollider::INTERNAL_get_center");
    RegisterInternalCall<&SetThrough<CapsuleCollider, &CapsuleCollider::SetCenter, Vector3f>>(
        "MivraEngine.CapsuleCollider::INTERNAL_set_center");
    RegisterInternalCall<&GetColliderMesh>("MivraEngine.MeshCollider::get_sharedMesh");
    RegisterInternalCall<&SetColliderMesh>("MivraEngine.MeshCollider::set_sharedMesh");
    RegisterInternalCall<&GetFlag<MeshCollider, &MeshCollider::GetConvex>>(
        "MivraEngine.MeshCollider::get_convex");
    RegisterInternalCall<&SetFlag<MeshCollider, &MeshCollider::SetConvex>>(
        "MivraEngine.MeshCollider::set_convex");
    RegisterInternalCall<&GetFlag<MeshCollider, &MeshCollider::GetSmoothSphereCollisions>>(
        "MivraEngine.MeshCollider::get_smoothSphereCollisions");
    RegisterInternalCall<&SetFlag<MeshCollider, &MeshCollider::SetSmoothSphereCollisions>>(
        "MivraEngine.MeshCollider::set_smoothSphereCollisions");
    RegisterInternalCall<&GetThrough<RaycastCollider, &RaycastCollider::GetCenter, Vector3f>>(
        "MivraEngine.RaycastCollider::INTERNAL_get_center");
    RegisterInternalCall<&SetThrough<RaycastCollider, &RaycastCollider::SetCenter, Vector3f>>(
        "MivraEngine.RaycastCollider::INTERNAL_set_center");
    RegisterInternalCall<&GetPlain<RaycastCollider, &RaycastCollider::GetLength>>(
        "MivraEngine.RaycastCollider::get_length");
    RegisterInternalCall<&SetPlain<RaycastCollider, &RaycastCollider::SetLength, float>>(
        "MivraEngine.RaycastCollider::set_length");
}
