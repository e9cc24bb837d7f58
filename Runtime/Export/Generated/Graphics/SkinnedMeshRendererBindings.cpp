/*
 * Gives scripts access to a skinned renderer's mesh, bones and skinning settings. Each call finds
 * the native renderer through Self and forwards to it. Bones cross over as arrays in both
 * directions, converted one by one through instance IDs, so position i means the same bone on both
 * sides.
 */
#include "Runtime/Export/Generated/Graphics/SkinnedMeshRendererBindings.h"

#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <mono/metadata/object.h>

#include <vector>

namespace
{
SkinnedMeshRenderer& Self(MonoObject* self)
{
    return *ScriptingObjectToNative<SkinnedMeshRenderer>(self);
}

int GetQuality(MonoObject* self)
{
    return Self(self).GetQuality();
}

void SetQuality(MonoObject* self, int quality)
{
    Self(self).SetQuality(quality);
}

MonoBoolean GetUpdateWhenOffscreen(MonoObject* self)
{
    return Self(self).GetUpdateWhenOffscreen();
}

void SetUpdateWhenOffscreen(MonoObject* self, MonoBoolean update)
{
    Self(self).SetUpdateWhenOffscreen(update != 0);
}

MonoBoolean GetSkinNormals(MonoObject* self)
{
    return Self(self).GetSkinNormals();
}

void SetSkinNormals(MonoObject* self, MonoBoolean skin)
{
    SkinnedMeshRenderer& renderer = Self(self);
    renderer.SetSkinNormals(skin != 0);
    // This setter marks the renderer as changed itself, after the new value is stored; the other
    // setters here leave everything to the member function they call.
    renderer.SetDirty();
}

MonoObject* GetSharedMesh(MonoObject* self)
{
    // Hands out the mesh the renderer refers to; no copy is made here, so changes a script makes
    // to it are not limited to this renderer.
    return GetOrCreateManagedWrapper(Self(self).GetMesh());
}

// The argument is converted before self is looked up.
void SetSharedMesh(MonoObject* self, MonoObject* mesh)
{
    Mesh* native = ScriptingObjectToNativeOrNull<Mesh>(mesh);
    Self(self).SetMesh(native);
}

MonoArray* GetBones(MonoObject* self)
{
    const std::vector<PPtr<Transform>>& bones = Self(self).GetBones();
    // Typed as an array of Transform and sized to the bone list, so an empty list gives an empty
    // array, not null.
    MonoArray* array = mono_array_new(
        mono_domain_get(), GetMonoManager().GetScriptClassForClassID(Transform::kClassID), bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i)
        mono_array_setref(array, i, InstanceIDToScriptingObject(bones[i].GetInstanceID()));
    return array;
}

// Null elements store no bone; a null array none at all.
void SetBones(MonoObject* self, MonoArray* transforms)
{
    std::vector<PPtr<Transform>> bones;
    // A null array is treated as length 0 and does not end the call: SetBones still runs with an
    // empty list, which replaces the earlier bones.
    const std::size_t count = transforms != nullptr ? mono_array_length(transforms) : 0;
    bones.reserve(count);
    // Each element adds an entry, null ones included, so later bones keep their index: from {a,
    // null, b} come three entries with b still at 2. Skipping nulls would move b to 1.
    for (std::size_t i = 0; i < count; ++i)
        bones.emplace_back(GetScriptingInstanceID(mono_array_get(transforms, MonoObject*, i)));
    Self(self).SetBones(bones);
}
} // namespace

void RegisterSkinnedMeshRendererBindings()
{
    RegisterInternalCall<&GetQuality>("MivraEngine.SkinnedMeshRenderer::get_quality");
    RegisterInternalCall<&SetQuality>("MivraEngine.SkinnedMeshRenderer::set_quality");
    RegisterInternalCall<&GetUpdateWhenOffscreen>("MivraEngine.SkinnedMeshRenderer::get_updateWhenOffscreen");
    RegisterInternalCall<&SetUpdateWhenOffscreen>("MivraEngine.SkinnedMeshRenderer::set_updateWhenOffscreen");
    RegisterInternalCall<&GetSkinNormals>("MivraEngine.SkinnedMeshRenderer::get_skinNormals");
    RegisterInternalCall<&SetSkinNormals>("MivraEngine.SkinnedMeshRenderer::set_skinNormals");
    RegisterInternalCall<&GetSharedMesh>("MivraEngine.SkinnedMeshRenderer::get_sharedMesh");
    RegisterInternalCall<&SetSharedMesh>("MivraEngine.SkinnedMeshRenderer::set_sharedMesh");
    RegisterInternalCall<&GetBones>("MivraEngine.SkinnedMeshRenderer::get_bones");
    RegisterInternalCall<&SetBones>("MivraEngine.SkinnedMeshRenderer::set_bones");
}
