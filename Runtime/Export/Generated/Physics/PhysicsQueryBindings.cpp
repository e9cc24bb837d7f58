/*
 * Carries script calls on physics settings, scene queries and physic materials to the native
 * engine, and turns native results back into managed objects. Settings and queries go through the
 * physics manager and fall back to zero, false or an empty result while there is none; materials
 * are reached through the wrapper the script holds. Hits leave by two paths, a single record
 * written into the caller's out argument or a new managed array, and both rely on the managed and
 * native layouts agreeing. Collision and controller messages run the other way: native code calls
 * two functions here that build the script object. RegisterPhysicsBindings ties it together,
 * registering every group of calls and installing those two functions.
 */
#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/Generated/Physics/PhysicsBindingRecords.h"
#include "Runtime/Export/Generated/Physics/PhysicsBindings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBehaviourHooks.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstddef>
#include <cstring>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/metadata.h>

namespace
{
// Shortest direction a ray or capsule cast accepts; a length equal to it is still refused.
constexpr float kMinimumDirection = 1e-5f;

// Null when there is no Mono manager, so callers must test the class before they create objects or
// arrays of it.
MonoClass* CommonClass(int index)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonClass(index) : nullptr;
}

// The offset of a field inside a value of a value type, -1 when missing.
int ValueFieldOffset(MonoClass* klass, const char* name)
{
    // Mono counts a field's offset from the start of a boxed object, header included, while array
    // elements and out arguments hold the bare value. With a 16-byte header, a field Mono reports
    // at 56 lies at 40 in the value.
    MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, name) : nullptr;
    return field != nullptr ? int(mono_field_get_offset(field)) - int(sizeof(MonoObject)) : -1;
}

// For instances of reference types. The header stays in the offset because callers add it to the
// object's own address; using ValueFieldOffset here would write a header's length too early.
int ObjectFieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, name) : nullptr;
    return field != nullptr ? int(mono_field_get_offset(field)) : -1;
}

// The scripting assembly's RaycastHit must be laid out as ManagedRaycastHit.
bool RaycastHitLayoutMatches(MonoClass* klass)
{
    // Compared once, on the first call, and kept for later ones. Total size and the place of the
    // collider are what is checked: with three-float vectors and 8-byte pointers the collider lies
    // at 40 and the whole takes 48 bytes. A change to ManagedRaycastHit therefore needs the same
    // change in the scripting library.
    static const bool matches =
        klass != nullptr && mono_class_value_size(klass, nullptr) == int(sizeof(ManagedRaycastHit)) &&
        ValueFieldOffset(klass, "m_Collider") == int(offsetof(ManagedRaycastHit, collider));
    // The comparison is kept but this test is not, so a mismatch is logged again on each call.
    if (!matches)
        ErrorString("The scripting library's RaycastHit does not have the engine's layout");
    return matches;
}

// Nothing is queried for a direction of about no length.
bool NormalizeDirection(Vector3f& direction)
{
    // The negated comparison also turns away a NaN length, which a plain "length <= minimum" would
    // let through.
    const float length = Magnitude(direction);
    if (!(length > kMinimumDirection))
        return false;
    // Reached for a usable length only, so there is no division by zero; (0, 0, 2) becomes (0, 0,
    // 1). On refusal the vector is left as it was.
    direction = direction / length;
    return true;
}

// May be null, which is why each user below tests the result before calling through it.
PhysicsManager* Manager()
{
    return GetPhysicsManager();
}

// Settings

void GetGravity(Vector3f* value)
{
    *value = Manager() != nullptr ? Manager()->GetGravity() : Vector3f::zero;
}

// Without a manager the value is dropped, not kept for later, and a following GetGravity reads
// zero.
void SetGravity(const Vector3f* value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetGravity(*value);
}

// One body for the float settings. The getter is a template argument, so each setting gets a
// function of its own whose address can be registered under its own script name.
template <float (PhysicsManager::*Getter)() const> float GetSetting()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr ? (manager->*Getter)() : 0.0f;
}

// The writing half of GetSetting; the value goes to the manager as the script gave it, with no
// range check at this level.
template <void (PhysicsManager::*Setter)(float)> void SetSetting(float value)
{
    if (PhysicsManager* manager = Manager())
        (manager->*Setter)(value);
}

// Kept apart from GetSetting because that template takes float getters only.
int GetSolverIterationCount()
{
    return Manager() != nullptr ? Manager()->GetSolverIterationCount() : 0;
}

void SetSolverIterationCount(int count)
{
    if (PhysicsManager* manager = Manager())
        manager->SetSolverIterationCount(count);
}

// Reads 0 whatever a script has assigned, since the setter below discards its argument. Both stay
// registered so that the script property has something to bind to.
float GetPenetrationPenaltyForce()
{
    return 0.0f;
}

void SetPenetrationPenaltyForce(float) {}

// The layer numbers are handed on unchecked; only the flag is converted, any nonzero MonoBoolean
// counting as true.
void IgnoreLayerCollision(int layer1, int layer2, MonoBoolean ignore)
{
    if (PhysicsManager* manager = Manager())
        manager->IgnoreLayerCollision(layer1, layer2, ignore != 0);
}

// Without a manager no pair is reported as ignored.
MonoBoolean GetIgnoreLayerCollision(int layer1, int layer2)
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr && manager->GetIgnoreLayerCollision(layer1, layer2);
}

void IgnoreCollision(MonoObject* collider1, MonoObject* collider2, MonoBoolean ignore)
{
    // Both wrappers are resolved before the manager is looked at, so a null or destroyed collider
    // raises in the script even when there is no manager to act on the pair.
    Collider& first = *ScriptingObjectToNative<Collider>(collider1);
    Collider& second = *ScriptingObjectToNative<Collider>(collider2);
    if (PhysicsManager* manager = Manager())
        manager->IgnoreCollision(first, second, ignore != 0);
}

// Queries

MonoBoolean RaycastTest(const Vector3f* origin, const Vector3f* direction, float distance, int layerMask)
{
    // A copy, because NormalizeDirection works in place and the script's vector is const.
    Vector3f unit = *direction;
    PhysicsManager* manager = Manager();
    // The order of the tests matters: the manager is known to exist and the direction to have unit
    // length by the time the ray is built.
    return manager != nullptr && NormalizeDirection(unit) &&
           manager->RaycastTest(Ray(*origin, unit), distance, layerMask);
}

// Returns whether something was hit, and fills hitInfo only in that case.
MonoBoolean Raycast(const Vector3f* origin, const Vector3f* direction, ManagedRaycastHit* hitInfo,
                    float distance, int layerMask)
{
    // Cleared before anything can fail, so a miss never leaves a stale collider in the record. The
    // other fields keep what the caller had in them after a miss.
    hitInfo->collider = nullptr;
    Vector3f unit = *direction;
    PhysicsManager* manager = Manager();
    RaycastHit hit;
    if (manager == nullptr || !NormalizeDirection(unit) ||
        !manager->Raycast(Ray(*origin, unit), distance, hit, layerMask))
        return false;
    // The native hit is converted only after success, so no wrapper is made for a miss.
    WriteRaycastHit(hit, hitInfo);
    return true;
}

// A missing manager and a direction too short to use both give an empty array, so a script can
// loop over it without a special case.
MonoArray* RaycastAll(const Vector3f* origin, const Vector3f* direction, float distance, int layerMask)
{
    Vector3f unit = *direction;
    PhysicsManager* manager = Manager();
    if (manager == nullptr || !NormalizeDirection(unit))
        return CreateRaycastHitArray({});
    return CreateRaycastHitArray(manager->RaycastAll(Ray(*origin, unit), distance, layerMask));
}

// Same steps as Raycast, with the capsule given by two points and a radius. Only the direction is
// normalized; points, radius and distance go to the manager unchanged.
MonoBoolean CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius,
                        const Vector3f* direction, ManagedRaycastHit* hitInfo, float distance, int layerMask)
{
    hitInfo->collider = nullptr;
    Vector3f unit = *direction;
    PhysicsManager* manager = Manager();
    RaycastHit hit;
    if (manager == nullptr || !NormalizeDirection(unit) ||
        !manager->CapsuleCast(*point1, *point2, radius, unit, distance, hit, layerMask))
        return false;
    WriteRaycastHit(hit, hitInfo);
    return true;
}

// The array form of CapsuleCast, with the same empty result as RaycastAll when nothing can be
// queried.
MonoArray* CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
                          const Vector3f* direction, float distance, int layerMask)
{
    Vector3f unit = *direction;
    PhysicsManager* manager = Manager();
    if (manager == nullptr || !NormalizeDirection(unit))
        return CreateRaycastHitArray({});
    return CreateRaycastHitArray(
        manager->CapsuleCastAll(*point1, *point2, radius, unit, distance, layerMask));
}

// Has no direction, so the manager is the only thing to test before the query; without one the
// answer is false.
MonoBoolean CheckSphere(const Vector3f* position, float radius, int layerMask)
{
    PhysicsManager* manager = Manager();
    return manager != nullptr && manager->CheckSphere(*position, radius, layerMask);
}

MonoBoolean CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int layerMask)
{
    PhysicsManager* manager = Manager();
    return manager != nullptr && manager->CheckCapsule(*start, *end, radius, layerMask);
}

// Returns the colliders themselves, not hit records, so the array holds plain references and no
// layout check is needed.
MonoArray* OverlapSphere(const Vector3f* position, float radius, int layerMask)
{
    MonoClass* colliderClass = CommonClass(kCommonCollider);
    PhysicsManager* manager = Manager();
    // Without the managed Collider class not even an empty array can be made, so this case alone
    // gives null; a missing manager gives an array of length 0.
    if (colliderClass == nullptr)
        return nullptr;
    if (manager == nullptr)
        return mono_array_new(mono_domain_get(), colliderClass, 0);
    const std::vector<Collider*>& colliders = manager->OverlapSphere(*position, radius, layerMask);
    MonoArray* array = mono_array_new(mono_domain_get(), colliderClass, colliders.size());
    // The setref form stores the reference through the collector's write barrier, which a bare
    // assignment into the heap array would skip.
    for (std::size_t i = 0; i < colliders.size(); ++i)
        mono_array_setref(array, i, GetOrCreateManagedWrapper(colliders[i]));
    return array;
}

// A terrain hit's coordinate is its place across the terrain; a mesh hit's
// comes from the texture coordinates of the triangle it hit.
void TexCoordOfHit(MonoObject* collider, const Vector2f* barycentric, const Vector3f* point, int face,
                   int channel, Vector2f* result)
{
    // The OrNull form lets a hit without a collider through instead of raising. The cast below
    // then yields null as well, and the call falls to the triangle path with a null collider.
    const Collider* native = ScriptingObjectToNativeOrNull<Collider>(collider);
    if (const auto* terrain = dynamic_cast<const TerrainCollider*>(native))
    {
        *result = Vector2f(0.0f, 0.0f);
        // The result is already (0, 0) here, so a terrain without a transform still gives a
        // defined coordinate.
        const Transform* transform = TransformOfComponent(*terrain);
        if (transform == nullptr)
            return;
        const Vector3f origin = transform->GetWorldPosition();
        // Multiplying by the inverse size turns metres from the terrain's corner into a fraction
        // of its extent: with the origin at x = 100 and an inverse of 0.002, a point at x = 350
        // gives 250 * 0.002 = 0.5. World z becomes the second coordinate and height plays no part;
        // face, channel and barycentric are unused for terrain.
        const Vector3f& inverse = terrain->GetInverseSize();
        *result = Vector2f((point->x - origin.x) * inverse.x, (point->z - origin.z) * inverse.z);
        return;
    }
    *result = CalculateRaycastTexCoord(native, *barycentric, *point, std::uint32_t(face), channel);
}

// Physic materials

PhysicMaterial& MaterialSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<PhysicMaterial>(self);
}

// Called with a script object that has no native half yet; makes the material and joins the two.
void CreateDynamicsMaterial(MonoObject* self, MonoString* name)
{
    auto* material = static_cast<PhysicMaterial*>(
        ProduceObject<PhysicMaterial>(&GetMivraDefaultAllocator(), kCreateObjectDefault));
    // On failure the script object is left unbound.
    if (material == nullptr)
        return;
    // The object gets its instance ID and is reset and awakened before it is named, so the name is
    // set on a fully initialized material. A null name skips that step alone.
    Object::AssignNewInstanceIDLocked(material);
    ResetAndAwakeObject(*material);
    if (name != nullptr)
        material->SetName(ManagedStringToString(name).c_str());
    // Binding comes last, so the script object never refers to a half-prepared material.
    BindManagedWrapper(self, material);
}

// The material counterparts of GetSetting and SetSetting: the object comes from the wrapper, so a
// null or dead one raises instead of reading as 0.
template <float (PhysicMaterial::*Getter)() const> float GetMaterialValue(MonoObject* self)
{
    return (MaterialSelf(self).*Getter)();
}

template <void (PhysicMaterial::*Setter)(float)> void SetMaterialValue(MonoObject* self, float value)
{
    (MaterialSelf(self).*Setter)(value);
}

// The combine modes cross the boundary as plain ints, hence a second pair of templates beside the
// float ones.
template <int (PhysicMaterial::*Getter)() const> int GetMaterialMode(MonoObject* self)
{
    return (MaterialSelf(self).*Getter)();
}

template <void (PhysicMaterial::*Setter)(int)> void SetMaterialMode(MonoObject* self, int value)
{
    (MaterialSelf(self).*Setter)(value);
}

void GetFrictionDirection2(MonoObject* self, Vector3f* value)
{
    *value = MaterialSelf(self).GetFrictionDirection2();
}

// Vectors pass by pointer in both directions, matching the INTERNAL_get_ and INTERNAL_set_ names
// they are registered under.
void SetFrictionDirection2(MonoObject* self, const Vector3f* value)
{
    MaterialSelf(self).SetFrictionDirection2(*value);
}

// Collision messages

MonoObject* Wrapper(Object* object)
{
    return GetOrCreateManagedWrapper(object);
}

// References stored in a heap object must go through the collector's barrier, or it may miss that
// the object now points to the value. The offset counts from the object's start, as
// ObjectFieldOffset gives it.
void SetObjectField(MonoObject* object, int offset, MonoObject* value)
{
    mono_gc_wbarrier_set_field(object, reinterpret_cast<char*>(object) + offset, value);
}

// The record as the receiving side sees it.
MonoObject* CreateManagedCollision(const void* native)
{
    // The factory hook passes the record untyped, so whoever calls it must hand over a
    // CollisionRecord.
    const auto& record = *static_cast<const CollisionRecord*>(native);
    MonoClass* collisionClass = CommonClass(kCommonCollision);
    MonoClass* pointClass = CommonClass(kCommonContactPoint);
    if (collisionClass == nullptr || pointClass == nullptr)
        return nullptr;
    // Looked up by name once and reused for later collisions. The class test above has to come
    // first, so that these are never worked out from a null class.
    static const int velocityOffset = ObjectFieldOffset(collisionClass, "m_RelativeVelocity");
    static const int bodyOffset = ObjectFieldOffset(collisionClass, "m_Rigidbody");
    static const int colliderOffset = ObjectFieldOffset(collisionClass, "m_Collider");
    static const int contactsOffset = ObjectFieldOffset(collisionClass, "m_Contacts");
    static const int pointOffset = ValueFieldOffset(pointClass, "m_Point");
    static const int normalOffset = ValueFieldOffset(pointClass, "m_Normal");
    static const int thisOffset = ValueFieldOffset(pointClass, "m_ThisCollider");
    static const int otherOffset = ValueFieldOffset(pointClass, "m_OtherCollider");
    // All eight fields are required: a -1 used as an offset would write before the intended place.
    if (velocityOffset < 0 || bodyOffset < 0 || colliderOffset < 0 || contactsOffset < 0 || pointOffset < 0 ||
        normalOffset < 0 || thisOffset < 0 || otherOffset < 0)
    {
        ErrorString("The scripting library's Collision or ContactPoint lacks the engine's fields");
        return nullptr;
    }
    MonoObject* collision = mono_object_new(mono_domain_get(), collisionClass);
    // The receiver is shown the other side. Unflipped, it sees body1 and collider1, and a stored
    // velocity of (0, -3, 0) reads (0, 3, 0) while normals stay as stored. Flipped, it sees body0
    // and collider0, the velocity stays and the normals turn round.
    const bool second = record.flipped;
    const Vector3f velocity = second ? record.relativeVelocity : -record.relativeVelocity;
    // Vectors hold no references, so a raw copy is enough here; the two fields after it need
    // SetObjectField.
    std::memcpy(reinterpret_cast<char*>(collision) + velocityOffset, &velocity, sizeof(velocity));
    SetObjectField(collision, bodyOffset, Wrapper(second ? record.body0 : record.body1));
    SetObjectField(collision, colliderOffset, Wrapper(second ? record.collider0 : record.collider1));
    // The element stride comes from the managed class, since ContactPoint fields are located by
    // name and no native struct mirrors them.
    const int size = mono_class_value_size(pointClass, nullptr);
    MonoArray* contacts = mono_array_new(mono_domain_get(), pointClass, record.contacts.size());
    // The collision refers to the array before it is filled, so the array is already reachable
    // while the loop creates wrappers.
    SetObjectField(collision, contactsOffset, reinterpret_cast<MonoObject*>(contacts));
    for (std::size_t i = 0; i < record.contacts.size(); ++i)
    {
        const ContactPoint& point = record.contacts[i];
        char* element = mono_array_addr_with_size(contacts, size, i);
        const Vector3f normal = second ? -point.normal : point.normal;
        std::memcpy(element + pointOffset, &point.point, sizeof(Vector3f));
        std::memcpy(element + normalOffset, &normal, sizeof(Vector3f));
        // The element lies inside a heap array, so its references need the barrier too. A flipped
        // record swaps the two, keeping "this" on the receiver's side.
        mono_gc_wbarrier_generic_store(element + thisOffset,
                                       Wrapper(second ? point.otherCollider : point.thisCollider));
        mono_gc_wbarrier_generic_store(element + otherOffset,
                                       Wrapper(second ? point.thisCollider : point.otherCollider));
    }
    return collision;
}

// A controller's touch as the script object OnControllerColliderHit takes.
void SendControllerColliderHit(GameObject& receiver, const ControllerColliderHit& hit)
{
    MonoClass* hitClass = CommonClass(kCommonControllerColliderHit);
    // These lookups may run ahead of the null test below because ObjectFieldOffset answers -1 for
    // a null class.
    static const int controllerOffset = ObjectFieldOffset(hitClass, "m_Controller");
    static const int colliderOffset = ObjectFieldOffset(hitClass, "m_Collider");
    static const int pointOffset = ObjectFieldOffset(hitClass, "m_Point");
    static const int normalOffset = ObjectFieldOffset(hitClass, "m_Normal");
    static const int directionOffset = ObjectFieldOffset(hitClass, "m_MoveDirection");
    static const int lengthOffset = ObjectFieldOffset(hitClass, "m_MoveLength");
    if (hitClass == nullptr || controllerOffset < 0 || colliderOffset < 0 || pointOffset < 0 ||
        normalOffset < 0 || directionOffset < 0 || lengthOffset < 0)
    {
        ErrorString("The scripting library's ControllerColliderHit lacks the engine's fields");
        return;
    }
    // The push flag stays 0, as a new object has it.
    MonoObject* object = mono_object_new(mono_domain_get(), hitClass);
    SetObjectField(object, controllerOffset, Wrapper(hit.controller));
    SetObjectField(object, colliderOffset, Wrapper(hit.collider));
    char* base = reinterpret_cast<char*>(object);
    std::memcpy(base + pointOffset, &hit.point, sizeof(Vector3f));
    std::memcpy(base + normalOffset, &hit.normal, sizeof(Vector3f));
    std::memcpy(base + directionOffset, &hit.moveDirection, sizeof(Vector3f));
    std::memcpy(base + lengthOffset, &hit.moveLength, sizeof(float));
    // The object travels as an integer in the message data, tagged as a script object so the
    // receiving end can tell what it holds.
    receiver.SendMessage(kControllerColliderHit,
                         MessageData(kMsgParamScriptObject, reinterpret_cast<std::intptr_t>(object)));
}
} // namespace

// The collider is assigned directly, which suits a stack destination only; CreateRaycastHitArray
// copies the same fields itself because its reference must go through the barrier.
void WriteRaycastHit(const RaycastHit& hit, ManagedRaycastHit* out)
{
    out->point = hit.point;
    out->normal = hit.normal;
    out->faceIndex = hit.faceIndex;
    out->distance = hit.distance;
    out->barycentricCoordinate = hit.barycentricCoordinate;
    out->collider = GetOrCreateManagedWrapper(hit.collider);
}

MonoArray* CreateRaycastHitArray(const std::vector<RaycastHit>& hits)
{
    MonoClass* hitClass = CommonClass(kCommonRaycastHit);
    // Elements are written through ManagedRaycastHit, so a differing layout would corrupt the
    // array; null is returned in that case.
    if (!RaycastHitLayoutMatches(hitClass))
        return nullptr;
    MonoArray* array = mono_array_new(mono_domain_get(), hitClass, hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i)
    {
        // The stride may be the native struct's size because the check above found it equal to the
        // managed one.
        auto* element = reinterpret_cast<ManagedRaycastHit*>(
            mono_array_addr_with_size(array, sizeof(ManagedRaycastHit), i));
        element->point = hits[i].point;
        element->normal = hits[i].normal;
        element->faceIndex = hits[i].faceIndex;
        element->distance = hits[i].distance;
        element->barycentricCoordinate = hits[i].barycentricCoordinate;
        // A heap array's reference slot takes the collector's barrier.
        mono_gc_wbarrier_generic_store(&element->collider, GetOrCreateManagedWrapper(hits[i].collider));
    }
    return array;
}

// Each string must match the extern method's full name in the scripting library, and each
// function's parameters and return type must fit that declaration, as the string itself carries no
// signature.
void RegisterPhysicsQueryBindings()
{
    RegisterInternalCall<&GetGravity>("MivraEngine.Physics::INTERNAL_get_gravity");
    RegisterInternalCall<&SetGravity>("MivraEngine.Physics::INTERNAL_set_gravity");
    RegisterInternalCall<&GetSetting<&PhysicsManager::GetMinPenetrationForPenalty>>(
        "MivraEngine.Physics::get_minPenetrationForPenalty");
    RegisterInternalCall<&SetSetting<&PhysicsManager::SetMinPenetrationForPenalty>>(
        "MivraEngine.Physics::set_minPenetrationForPenalty");
    RegisterInternalCall<&GetSetting<&PhysicsManager::GetBounceThreshold>>(
        "MivraEngine.Physics::get_bounceThreshold");
    RegisterInternalCall<&SetSetting<&PhysicsManager::SetBounceThreshold>>(
        "MivraEngine.Physics::set_bounceThreshold");
    RegisterInternalCall<&GetSetting<&PhysicsManager::GetSleepVelocity>>(
        "MivraEngine.Physics::get_sleepVelocity");
    RegisterInternalCall<&SetSetting<&PhysicsManager::SetSleepVelocity>>(
        "MivraEngine.Physics::set_sleepVelocity");
    RegisterInternalCall<&GetSetting<&PhysicsManager::GetSleepAngularVelocity>>(
        "MivraEngine.Physics::get_sleepAngularVelocity");
    RegisterInternalCall<&SetSetting<&PhysicsManager::SetSleepAngularVelocity>>(
        "MivraEngine.Physics::set_sleepAngularVelocity");
    RegisterInternalCall<&GetSetting<&PhysicsManager::GetMaxAngularVelocity>>(
        "MivraEngine.Physics::get_maxAngularVelocity");
    RegisterInternalCall<&SetSetting<&PhysicsManager::SetMaxAngularVelocity>>(
        "MivraEngine.Physics::set_maxAngularVelocity");
    RegisterInternalCall<&GetSolverIterationCount>("MivraEngine.Physics::get_solverIterationCount");
    RegisterInternalCall<&SetSolverIterationCount>("MivraEngine.Physics::set_solverIterationCount");
    RegisterInternalCall<&GetPenetrationPenaltyForce>("MivraEngine.Physics::get_penetrationPenaltyForce");
    RegisterInternalCall<&SetPenetrationPenaltyForce>("MivraEngine.Physics::set_penetrationPenaltyForce");
    RegisterInternalCall<&IgnoreLayerCollision>("MivraEngine.Physics::IgnoreLayerCollision");
    RegisterInternalCall<&GetIgnoreLayerCollision>("MivraEngine.Physics::GetIgnoreLayerCollision");
    RegisterInternalCall<&IgnoreCollision>("MivraEngine.Physics::IgnoreCollision");
    RegisterInternalCall<&RaycastTest>("MivraEngine.Physics::INTERNAL_CALL_Internal_RaycastTest");
    RegisterInternalCall<&Raycast>("MivraEngine.Physics::INTERNAL_CALL_Internal_Raycast");
    RegisterInternalCall<&RaycastAll>("MivraEngine.Physics::INTERNAL_CALL_RaycastAll");
    RegisterInternalCall<&CapsuleCast>("MivraEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast");
    RegisterInternalCall<&CapsuleCastAll>("MivraEngine.Physics::INTERNAL_CALL_CapsuleCastAll");
    RegisterInternalCall<&CheckSphere>("MivraEngine.Physics::INTERNAL_CALL_CheckSphere");
    RegisterInternalCall<&CheckCapsule>("MivraEngine.Physics::INTERNAL_CALL_CheckCapsule");
    RegisterInternalCall<&OverlapSphere>("MivraEngine.Physics::INTERNAL_CALL_OverlapSphere");
    RegisterInternalCall<&TexCoordOfHit>("MivraEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord");

    RegisterInternalCall<&CreateDynamicsMaterial>(
        "MivraEngine.PhysicMaterial::Internal_CreateDynamicsMaterial");
    RegisterInternalCall<&GetMaterialValue<&PhysicMaterial::GetDynamicFriction>>(
        "MivraEngine.PhysicMaterial::get_dynamicFriction");
    RegisterInternalCall<&SetMaterialValue<&PhysicMaterial::SetDynamicFriction>>(
        "MivraEngine.PhysicMaterial::set_dynamicFriction");
    RegisterInternalCall<&GetMaterialValue<&PhysicMaterial::GetStaticFriction>>(
        "MivraEngine.PhysicMaterial::get_staticFriction");
    RegisterInternalCall<&SetMaterialValue<&PhysicMaterial::SetStaticFriction>>(
        "MivraEngine.PhysicMaterial::set_staticFriction");
    RegisterInternalCall<&GetMaterialValue<&PhysicMaterial::GetBounciness>>(
        "MivraEngine.PhysicMaterial::get_bounciness");
    RegisterInternalCall<&SetMaterialValue<&PhysicMaterial::SetBounciness>>(
        "MivraEngine.PhysicMaterial::set_bounciness");
    RegisterInternalCall<&GetFrictionDirection2>(
        "MivraEngine.PhysicMaterial::INTERNAL_get_frictionDirection2");
    RegisterInternalCall<&SetFrictionDirection2>(
        "MivraEngine.PhysicMaterial::INTERNAL_set_frictionDirection2");
    RegisterInternalCall<&GetMaterialValue<&PhysicMaterial::GetDynamicFriction2>>(
        "MivraEngine.PhysicMaterial::get_dynamicFriction2");
    RegisterInternalCall<&SetMaterialValue<&PhysicMaterial::SetDynamicFriction2>>(
        "MivraEngine.PhysicMaterial::set_dynamicFriction2");
    RegisterInternalCall<&GetMaterialValue<&PhysicMaterial::GetStaticFriction2>>(
        "MivraEngine.PhysicMaterial::get_staticFriction2");
    RegisterInternalCall<&SetMaterialValue<&PhysicMaterial::SetStaticFriction2>>(
        "MivraEngine.PhysicMaterial::set_staticFriction2");
    RegisterInternalCall<&GetMaterialMode<&PhysicMaterial::GetFrictionCombine>>(
        "MivraEngine.PhysicMaterial::get_frictionCombine");
    RegisterInternalCall<&SetMaterialMode<&PhysicMaterial::SetFrictionCombine>>(
        "MivraEngine.PhysicMaterial::set_frictionCombine");
    RegisterInternalCall<&GetMaterialMode<&PhysicMaterial::GetBounceCombine>>(
        "MivraEngine.PhysicMaterial::get_bounceCombine");
    RegisterInternalCall<&SetMaterialMode<&PhysicMaterial::SetBounceCombine>>(
        "MivraEngine.PhysicMaterial::set_bounceCombine");
}

// The single entry point for the physics bindings, covering the groups defined in other files as
// well.
void RegisterPhysicsBindings()
{
    RegisterPhysicsQueryBindings();
    RegisterRigidbodyBindings();
    RegisterColliderBindings();
    RegisterJointBindings();
    RegisterClothBindings();
    RegisterControllerBindings();
    // Both functions have internal linkage, so these hooks are the only way the dynamics code
    // reaches them. Until they are set, it has no way from here to build a managed Collision or
    // send a controller hit.
    SetManagedCollisionFactory(&CreateManagedCollision);
    SetControllerHitSender(&SendControllerColliderHit);
}
