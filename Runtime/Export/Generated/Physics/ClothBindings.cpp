/*
 * Binds the managed cloth classes to their native counterparts by registering one function per
 * script method. Simple properties go through shared accessor templates, while buffers, object
 * references and the skinning coefficients have functions here that convert their arguments first.
 * A call resolves the managed object with BoundSelf and then forwards to the native method. The
 * coefficients are exchanged as raw records, so both directions first check that the managed
 * structure has the native size.
 */
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/ClothRenderer.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Export/Generated/Physics/PhysicsBindingRecords.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The whole receive buffer, live vertices or not: a snapshot.
template <auto Buffer> MonoArray* GetClothBuffer(MonoObject* self)
{
    // Buffer is a pointer to a member function, which lets positions and normals share this one
    // body.
    const std::vector<Vector3f>& buffer = (BoundSelf<Cloth>(self).*Buffer)();
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager the class is null and is passed on as such, which leaves that case to
    // CreateManagedArrayFromBuffer.
    MonoClass* vector3 = manager != nullptr ? manager->GetCommonClass(kCommonVector3) : nullptr;
    return CreateManagedArrayFromBuffer(buffer.data(), int(buffer.size()), vector3);
}

// Scripts need a managed object and not the native mesh, so the result is wrapped on the way out.
MonoObject* GetClothMesh(MonoObject* self)
{
    return GetOrCreateManagedWrapper(BoundSelf<InteractiveCloth>(self).GetMesh());
}

void SetClothMesh(MonoObject* self, MonoObject* mesh)
{
    // The mesh is handed over as a reference built from its instance ID and not as a raw pointer,
    // so this function never dereferences the mesh.
    const PPtr<Mesh> reference(GetScriptingInstanceID(mesh));
    BoundSelf<InteractiveCloth>(self).SetMesh(reference);
}

// The two vectors arrive by pointer and must be valid, while radius and mode come by value. The
// mode is a bare int that is not checked here.
void AddClothForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, float radius,
                             int mode)
{
    BoundSelf<InteractiveCloth>(self).AddForceAtPosition(*force, *position, radius, mode);
}

void AttachClothToCollider(MonoObject* self, MonoObject* collider, MonoBoolean tearable, MonoBoolean twoWay)
{
    // The OrNull conversion lets a script pass no collider, so AttachToCollider has to cope with a
    // null pointer.
    Collider* native = ScriptingObjectToNativeOrNull<Collider>(collider);
    BoundSelf<InteractiveCloth>(self).AttachToCollider(native, tearable != 0, twoWay != 0);
}

void DetachClothFromCollider(MonoObject* self, MonoObject* collider)
{
    // Null is let through here too and reaches DetachFromCollider.
    Collider* native = ScriptingObjectToNativeOrNull<Collider>(collider);
    BoundSelf<InteractiveCloth>(self).DetachFromCollider(native);
}

void SetClothEnabled(MonoObject* self, MonoBoolean enabled)
{
    BoundSelf<Cloth>(self).SetEnabled(enabled != 0);
}

// The scripting structure must hold the engine's 16-byte coefficients.
MonoClass* CoefficientClass()
{
    // The class is looked up again on each call, so no class pointer is kept that could outlive a
    // reload of the scripting library.
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass =
        manager != nullptr ? FindEngineScriptClass(*manager, "ClothSkinningCoefficient", false) : nullptr;
    // A class that is not found returns null without this report, while one of the wrong size is
    // reported. Callers see null either way and must not touch the elements.
    if (klass != nullptr && mono_class_value_size(klass, nullptr) != int(sizeof(ClothConstrainCoefficients)))
    {
        ErrorString("The scripting library's ClothSkinningCoefficient does not have the engine's layout");
        return nullptr;
    }
    return klass;
}

// Returns a new array holding a copy of the coefficients, or null when the managed structure
// cannot be used. Changed elements take effect only when the array is assigned back.
MonoArray* GetSkinnedClothCoefficients(MonoObject* self)
{
    MonoClass* klass = CoefficientClass();
    const std::vector<ClothConstrainCoefficients>& coefficients =
        BoundSelf<SkinnedCloth>(self).GetCoefficients();
    return klass != nullptr
               ? CreateManagedArrayFromBuffer(coefficients.data(), int(coefficients.size()), klass)
               : nullptr;
}

// Replaces the coefficients as a whole or leaves the cloth as it was: the layout and the count are
// both checked before anything is handed over.
void SetSkinnedClothCoefficients(MonoObject* self, MonoArray* coefficients)
{
    const int count = ScriptArrayLength(coefficients);
    SkinnedCloth& cloth = BoundSelf<SkinnedCloth>(self);
    // The layout is checked first because the elements are reinterpreted as native records below.
    // A size mismatch has already been reported by CoefficientClass.
    if (CoefficientClass() == nullptr)
        return;
    // SetCoefficients gets no count, so the array must match the cloth's own number exactly. With
    // 100 coefficients in the cloth, an array of 99 is reported and dropped, as is one of 101.
    if (std::size_t(count) != cloth.GetCoefficients().size())
    {
        ErrorString("Number of coefficients must match number of vertices!");
        return;
    }
    // Reached with 0 only when the cloth has no coefficients either. There is then nothing to set
    // and no element 0 to take the address of.
    if (count == 0)
        return;
    // The pointer leads into the managed array itself and is meant for reading only during this
    // call.
    cloth.SetCoefficients(reinterpret_cast<const ClothConstrainCoefficients*>(
        mono_array_addr_with_size(coefficients, int(sizeof(ClothConstrainCoefficients)), 0)));
}

// Turns the byte into a bool and passes the time on unchanged, so a zero or negative time is left
// to the cloth to handle.
void SetSkinnedClothEnabledFading(MonoObject* self, MonoBoolean enabled, float interpolationTime)
{
    BoundSelf<SkinnedCloth>(self).SetEnabledFading(enabled != 0, interpolationTime);
}

// Binds the members that only skinned cloth has; those shared by both kinds are registered under
// the Cloth name.
void RegisterSkinnedClothBindings()
{
    using SC = SkinnedCloth;
    RegisterInternalCall<&GetPlain<SC, &SC::GetWorldVelocityScale>>(
        "MivraEngine.SkinnedCloth::get_worldVelocityScale");
    RegisterInternalCall<&SetPlain<SC, &SC::SetWorldVelocityScale, float>>(
        "MivraEngine.SkinnedCloth::set_worldVelocityScale");
    RegisterInternalCall<&GetPlain<SC, &SC::GetWorldAccelerationScale>>(
        "MivraEngine.SkinnedCloth::get_worldAccelerationScale");
    RegisterInternalCall<&SetPlain<SC, &SC::SetWorldAccelerationScale, float>>(
        "MivraEngine.SkinnedCloth::set_worldAccelerationScale");
    // The coefficients need their own pair of functions because they are an array of structures,
    // which the plain accessor templates do not convert.
    RegisterInternalCall<&GetSkinnedClothCoefficients>("MivraEngine.SkinnedCloth::get_coefficients");
    RegisterInternalCall<&SetSkinnedClothCoefficients>("MivraEngine.SkinnedCloth::set_coefficients");
    RegisterInternalCall<&SetSkinnedClothEnabledFading>("MivraEngine.SkinnedCloth::SetEnabledFading");
}

// Binds the properties common to the cloth classes, with the names carrying the base class. Each
// string has to match the managed declaration exactly.
void RegisterClothBaseBindings()
{
    RegisterInternalCall<&GetPlain<Cloth, &Cloth::GetBendingStiffness>>(
        "MivraEngine.Cloth::get_bendingStiffness");
    RegisterInternalCall<&SetPlain<Cloth, &Cloth::SetBendingStiffness, float>>(
        "MivraEngine.Cloth::set_bendingStiffness");
    RegisterInternalCall<&GetPlain<Cloth, &Cloth::GetStretchingStiffness>>(
        "MivraEngine.Cloth::get_stretchingStiffness");
    RegisterInternalCall<&SetPlain<Cloth, &Cloth::SetStretchingStiffness, float>>(
        "MivraEngine.Cloth::set_stretchingStiffness");
    RegisterInternalCall<&GetPlain<Cloth, &Cloth::GetDamping>>("MivraEngine.Cloth::get_damping");
    RegisterInternalCall<&SetPlain<Cloth, &Cloth::SetDamping, float>>("MivraEngine.Cloth::set_damping");
    RegisterInternalCall<&GetPlain<Cloth, &Cloth::GetThickness>>("MivraEngine.Cloth::get_thickness");
    RegisterInternalCall<&SetPlain<Cloth, &Cloth::SetThickness, float>>("MivraEngine.Cloth::set_thickness");
    // Vectors use the Through templates with INTERNAL_ names, as they are exchanged by pointer,
    // unlike the floats above, which go by value.
    RegisterInternalCall<&GetThrough<Cloth, &Cloth::GetExternalAcceleration, Vector3f>>(
        "MivraEngine.Cloth::INTERNAL_get_externalAcceleration");
    RegisterInternalCall<&SetThrough<Cloth, &Cloth::SetExternalAcceleration, Vector3f>>(
        "MivraEngine.Cloth::INTERNAL_set_externalAcceleration");
    RegisterInternalCall<&GetThrough<Cloth, &Cloth::GetRandomAcceleration, Vector3f>>(
        "MivraEngine.Cloth::INTERNAL_get_randomAcceleration");
    RegisterInternalCall<&SetThrough<Cloth, &Cloth::SetRandomAcceleration, Vector3f>>(
        "MivraEngine.Cloth::INTERNAL_set_randomAcceleration");
    RegisterInternalCall<&GetFlag<Cloth, &Cloth::GetUseGravity>>("MivraEngine.Cloth::get_useGravity");
    RegisterInternalCall<&SetFlag<Cloth, &Cloth::SetUseGravity>>("MivraEngine.Cloth::set_useGravity");
    RegisterInternalCall<&GetFlag<Cloth, &Cloth::GetSelfCollision>>("MivraEngine.Cloth::get_selfCollision");
    RegisterInternalCall<&SetFlag<Cloth, &Cloth::SetSelfCollision>>("MivraEngine.Cloth::set_selfCollision");
    RegisterInternalCall<&GetFlag<Cloth, &Cloth::GetEnabled>>("MivraEngine.Cloth::get_enabled");
    RegisterInternalCall<&SetClothEnabled>("MivraEngine.Cloth::set_enabled");
    // Vertices and normals get no setter, so scripts can read these buffers but not replace them.
    RegisterInternalCall<&GetClothBuffer<&Cloth::GetPositions>>("MivraEngine.Cloth::get_vertices");
    RegisterInternalCall<&GetClothBuffer<&Cloth::GetNormals>>("MivraEngine.Cloth::get_normals");
}

// Binds what only interactive cloth offers, along with the one property of its renderer.
void RegisterInteractiveClothBindings()
{
    using IC = InteractiveCloth;
    RegisterInternalCall<&GetClothMesh>("MivraEngine.InteractiveCloth::get_mesh");
    RegisterInternalCall<&SetClothMesh>("MivraEngine.InteractiveCloth::set_mesh");
    RegisterInternalCall<&GetPlain<IC, &IC::GetFriction>>("MivraEngine.InteractiveCloth::get_friction");
    RegisterInternalCall<&SetPlain<IC, &IC::SetFriction, float>>(
        "MivraEngine.InteractiveCloth::set_friction");
    RegisterInternalCall<&GetPlain<IC, &IC::GetDensity>>("MivraEngine.InteractiveCloth::get_density");
    RegisterInternalCall<&SetPlain<IC, &IC::SetDensity, float>>("MivraEngine.InteractiveCloth::set_density");
    RegisterInternalCall<&GetPlain<IC, &IC::GetPressure>>("MivraEngine.InteractiveCloth::get_pressure");
    RegisterInternalCall<&SetPlain<IC, &IC::SetPressure, float>>(
        "MivraEngine.InteractiveCloth::set_pressure");
    RegisterInternalCall<&GetPlain<IC, &IC::GetCollisionResponse>>(
        "MivraEngine.InteractiveCloth::get_collisionResponse");
    RegisterInternalCall<&SetPlain<IC, &IC::SetCollisionResponse, float>>(
        "MivraEngine.InteractiveCloth::set_collisionResponse");
    RegisterInternalCall<&GetPlain<IC, &IC::GetTearFactor>>("MivraEngine.InteractiveCloth::get_tearFactor");
    RegisterInternalCall<&SetPlain<IC, &IC::SetTearFactor, float>>(
        "MivraEngine.InteractiveCloth::set_tearFactor");
    RegisterInternalCall<&GetPlain<IC, &IC::GetAttachmentTearFactor>>(
        "MivraEngine.InteractiveCloth::get_attachmentTearFactor");
    RegisterInternalCall<&SetPlain<IC, &IC::SetAttachmentTearFactor, float>>(
        "MivraEngine.InteractiveCloth::set_attachmentTearFactor");
    RegisterInternalCall<&GetPlain<IC, &IC::GetAttachmentResponse>>(
        "MivraEngine.InteractiveCloth::get_attachmentResponse");
    RegisterInternalCall<&SetPlain<IC, &IC::SetAttachmentResponse, float>>(
        "MivraEngine.InteractiveCloth::set_attachmentResponse");
    // The name is spelt get_isTeared because the managed side declares it so; correcting it here
    // alone would break the lookup. It has no setter, so scripts can only read the state.
    RegisterInternalCall<&GetFlag<IC, &IC::IsTorn>>("MivraEngine.InteractiveCloth::get_isTeared");
    RegisterInternalCall<&AddClothForceAtPosition>(
        "MivraEngine.InteractiveCloth::INTERNAL_CALL_AddForceAtPosition");
    RegisterInternalCall<&AttachClothToCollider>("MivraEngine.InteractiveCloth::AttachToCollider");
    RegisterInternalCall<&DetachClothFromCollider>("MivraEngine.InteractiveCloth::DetachFromCollider");
    // These two act on a ClothRenderer, so the object passed in is a different component from the
    // one used by the bindings above.
    RegisterInternalCall<&GetFlag<ClothRenderer, &ClothRenderer::GetPauseWhenNotVisible>>(
        "MivraEngine.ClothRenderer::get_pauseWhenNotVisible");
    RegisterInternalCall<&SetFlag<ClothRenderer, &ClothRenderer::SetPauseWhenNotVisible>>(
        "MivraEngine.ClothRenderer::set_pauseWhenNotVisible");
}
} // namespace

// Must run before a script first calls a cloth method. The three groups register separate names,
// so their order is free.
void RegisterClothBindings()
{
    RegisterClothBaseBindings();
    RegisterInteractiveClothBindings();
    RegisterSkinnedClothBindings();
}
