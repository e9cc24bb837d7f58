/*
 * Connects the script's mesh properties to the native filter: the shared pair works by instance
 * ID, while the other pair works with native mesh pointers.
 */
#include "Runtime/Export/Generated/Graphics/MeshFilterBindings.h"

#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

namespace
{
MeshFilter& FilterSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<MeshFilter>(self);
}

MonoObject* GetFilterSharedMesh(MonoObject* self)
{
    return InstanceIDToScriptingObject(FilterSelf(self).GetSharedMesh().GetInstanceID());
}

// Stored by the argument's instance ID, whatever it is.
void SetFilterSharedMesh(MonoObject* self, MonoObject* mesh)
{
    FilterSelf(self).SetSharedMesh(PPtr<Mesh>(GetScriptingInstanceID(mesh)));
}

// The filter's own mesh is made on the native side and may not have a script object yet, so one is
// created when needed.
MonoObject* GetFilterMesh(MonoObject* self)
{
    return GetOrCreateManagedWrapper(FilterSelf(self).GetInstantiatedMesh());
}

// The argument is resolved first, so a null or destroyed mesh is stored as none, whereas
// SetFilterSharedMesh keeps its ID.
void SetFilterMesh(MonoObject* self, MonoObject* mesh)
{
    Mesh* native = ScriptingObjectToNativeOrNull<Mesh>(mesh);
    FilterSelf(self).SetSharedMesh(native);
}
} // namespace

void RegisterMeshFilterBindings()
{
    RegisterInternalCall<&GetFilterSharedMesh>("MivraEngine.MeshFilter::get_sharedMesh");
    RegisterInternalCall<&SetFilterSharedMesh>("MivraEngine.MeshFilter::set_sharedMesh");
    RegisterInternalCall<&GetFilterMesh>("MivraEngine.MeshFilter::get_mesh");
    RegisterInternalCall<&SetFilterMesh>("MivraEngine.MeshFilter::set_mesh");
}
