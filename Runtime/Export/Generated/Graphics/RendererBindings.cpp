/*
 * Lets scripts read and change a renderer's settings, materials and static batch data, draw it by
 * hand, and swap the material of a skybox. Each registered function turns the managed object into
 * its native component and forwards to it; matrices, bounds and the lightmap vector travel through
 * pointers. Materials come out in two ways: the shared getters pass on what a slot holds, while
 * the plain getters go through OwnedMaterial, which may first replace the slot's content with a
 * copy for this renderer. Drawing by hand depends on a material pass having been set beforehand.
 */
#include "Runtime/Export/Generated/Graphics/RendererBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Export/Generated/Graphics/MaterialBindings.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Filters/RendererBounds.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
Renderer& Self(MonoObject* self)
{
    return *ScriptingObjectToNative<Renderer>(self);
}

MonoBoolean GetEnabled(MonoObject* self)
{
    return Self(self).GetEnabled();
}

void SetEnabled(MonoObject* self, MonoBoolean enabled)
{
    Self(self).SetEnabled(enabled);
}

MonoBoolean GetCastShadows(MonoObject* self)
{
    // Read straight from the field, whereas writing goes through SetCastShadows, so that whatever
    // the setter does besides storing is not bypassed. Receiving shadows and the lightmap vector
    // follow the same pattern.
    return Self(self).m_CastShadows;
}

void SetCastShadows(MonoObject* self, MonoBoolean cast)
{
    Self(self).SetCastShadows(cast);
}

MonoBoolean GetReceiveShadows(MonoObject* self)
{
    return Self(self).m_ReceiveShadows;
}

void SetReceiveShadows(MonoObject* self, MonoBoolean receive)
{
    Self(self).SetReceiveShadows(receive);
}

int GetLightmapIndex(MonoObject* self)
{
    return Self(self).GetLightmapIndex();
}

void SetLightmapIndex(MonoObject* self, int index)
{
    Self(self).SetLightmapIndex(index);
}

void GetLightmapTilingOffset(MonoObject* self, Vector4f* out)
{
    *out = Self(self).m_LightmapTilingOffset;
}

void SetLightmapTilingOffset(MonoObject* self, const Vector4f* tilingOffset)
{
    Self(self).SetLightmapTilingOffset(*tilingOffset);
}

MonoBoolean IsVisible(MonoObject* self)
{
    return Self(self).IsVisible();
}

void GetWorldToLocalMatrix(MonoObject* self, Matrix4x4f* out)
{
    *out = Self(self).GetWorldToLocalMatrix();
}

void GetLocalToWorldMatrix(MonoObject* self, Matrix4x4f* out)
{
    *out = Self(self).GetLocalToWorldMatrix();
}

// Out through a pointer: a call through reflection hands a returned
// structure of this size over in a way a by-value result does not match.
void GetBounds(MonoObject* self, AABB* out)
{
    // The bounds are worked out from the game object, so a renderer without one reports an empty
    // box at the origin instead of failing.
    GameObject* gameObject = Self(self).GetGameObject();
    *out = gameObject != nullptr ? GetRendererBounds(*gameObject) : AABB(Vector3f::zero, Vector3f::zero);
}

// Goes from the slot's instance ID to the script object without asking for a Material pointer. The
// slot is not checked here; both callers keep it below GetMaterialCount().
MonoObject* SlotToScripting(const Renderer& renderer, int slot)
{
    return InstanceIDToScriptingObject(renderer.GetMaterial(slot).GetInstanceID());
}

MonoObject* GetSharedMaterial(MonoObject* self)
{
    Renderer& renderer = Self(self);
    // A renderer without slots gives null, since slot 0 may only be read when it exists.
    return renderer.GetMaterialCount() > 0 ? SlotToScripting(renderer, 0) : nullptr;
}

// The argument is stored by its instance ID, whatever it is.
void SetSharedMaterial(MonoObject* self, MonoObject* material)
{
    Renderer& renderer = Self(self);
    // Makes sure slot 0 exists without dropping others: a count of 0 becomes 1, a count of 3 stays
    // 3.
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
    renderer.SetMaterial(PPtr<Material>(GetScriptingInstanceID(material)), 0);
}

// The slot's own copy for this renderer, made on first need.
Material* OwnedMaterial(Renderer& renderer, int slot)
{
    // A slot past the end counts as holding no material instead of being read. GetMaterial relies
    // on this, as it asks for slot 0 even when the renderer has no slots.
    Material* material =
        slot < renderer.GetMaterialCount() ? static_cast<Material*>(renderer.GetMaterial(slot)) : nullptr;
    Material* owned = InstantiateMaterialForOwner(material, &renderer, false);
    // Getting the same pointer back means there is nothing to store. A different material has to
    // go into the slot, or the script would edit a copy the renderer does not use. The count grows
    // only if needed: with no slots and slot 0, max(0, 1) makes one.
    if (owned != nullptr && owned != material)
    {
        renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), slot + 1));
        renderer.SetMaterial(PPtr<Material>(owned->GetInstanceID()), slot);
    }
    return owned;
}

// Reading this property can change the renderer, because OwnedMaterial may put a copy into slot 0.
// GetSharedMaterial reads the slot without that effect.
MonoObject* GetMaterial(MonoObject* self)
{
    return GetOrCreateManagedWrapper(OwnedMaterial(Self(self), 0));
}

// The array is typed with the script class of Material, and its elements start out null until the
// caller fills them.
MonoArray* NewMaterialArray(int count)
{
    return mono_array_new(mono_domain_get(), GetMonoManager().GetScriptClassForClassID(Material::kClassID),
                          count);
}

MonoArray* GetSharedMaterials(MonoObject* self)
{
    Renderer& renderer = Self(self);
    MonoArray* array = NewMaterialArray(renderer.GetMaterialCount());
    // mono_array_setref goes through the garbage collector's write barrier; storing the reference
    // directly into the array would bypass it.
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        mono_array_setref(array, slot, SlotToScripting(renderer, slot));
    return array;
}

MonoArray* GetMaterials(MonoObject* self)
{
    Renderer& renderer = Self(self);
    MonoArray* array = NewMaterialArray(renderer.GetMaterialCount());
    // The array was sized before the loop and stays large enough, because OwnedMaterial cannot add
    // slots here: with 3 slots, even the last one asks for max(3, 3). Each slot may receive its
    // own copy on the way, so this getter can change the whole renderer.
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        mono_array_setref(array, slot, GetOrCreateManagedWrapper(OwnedMaterial(renderer, slot)));
    return array;
}

// The array is checked before self; elements that are no material leave
// their slot empty.
void SetSharedMaterials(MonoObject* self, MonoArray* materials)
{
    if (materials == nullptr)
        RaiseNullReferenceExceptionFormat("material array is null");
    Renderer& renderer = Self(self);
    const int count = static_cast<int>(mono_array_length(materials));
    // The count follows the array exactly, so slots can be lost, unlike in SetSharedMaterial: one
    // element given to a renderer with three slots leaves one. An empty array leaves none, and
    // GetSharedMaterial then returns null.
    renderer.SetMaterialCount(count);
    for (int slot = 0; slot < count; ++slot)
    {
        const Material* material =
            ScriptingObjectToNativeOrNull<Material>(mono_array_get(materials, MonoObject*, slot));
        // ID 0 is written explicitly for an element without a material, as the slot may still hold
        // one from before the call.
        renderer.SetMaterial(PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0), slot);
    }
}

int GetStaticBatchIndex(MonoObject* self)
{
    return Self(self).GetStaticBatchIndex();
}

MonoBoolean IsPartOfStaticBatch(MonoObject* self)
{
    // Index 0 is the value for a renderer that belongs to no static batch.
    return Self(self).GetStaticBatchIndex() != 0;
}

MonoObject* GetStaticBatchRoot(MonoObject* self)
{
    return InstanceIDToScriptingObject(Self(self).GetStaticBatchRoot().GetInstanceID());
}

void SetStaticBatchRoot(MonoObject* self, MonoObject* root)
{
    // The root is passed on as an instance ID, and the getter reads it back the same way, so
    // neither call needs the Transform itself.
    Self(self).SetStaticBatchRoot(PPtr<Transform>(GetScriptingInstanceID(root)));
}

// A negative material index has no slot to grow to: refused.
void SetSubsetIndex(MonoObject* self, int materialIndex, int subMeshIndex)
{
    Renderer& renderer = Self(self);
    if (materialIndex < 0)
    {
        ReportLogMessage("Material index must not be negative", 0, kGraphicsReportFile, __LINE__,
                         kLogModeError, renderer.GetInstanceID(), 0);
        return;
    }
    // The slot must exist before its subset is set. Index 4 on a renderer with 2 materials grows
    // it to max(5, 2) = 5 slots; index 1 on one with 3 leaves the count at 3.
    renderer.SetMaterialCount(std::max(materialIndex + 1, renderer.GetMaterialCount()));
    renderer.SetSubsetIndex(materialIndex, subMeshIndex);
}

void Render(MonoObject* self, int subMeshIndex)
{
    // The draw takes its vertex channels from the last material pass, so the script has to call
    // SetPass first. Without a usable pass the call logs an error and returns before
    // GetLastPassChannels() is dereferenced.
    if (!HasUsableLastPass())
    {
        ReportLogMessage("Render requires material.SetPass before!", 0, kGraphicsReportFile, __LINE__,
                         kLogModeError, 0, 0);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Held by value, not by reference, so that they keep the old matrices while the draw changes
    // the device's state.
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    Renderer& renderer = Self(self);
    // Sets the object's matrix from its own transform before drawing, so the renderer appears
    // where it stands in the scene, whatever world matrix the script had set.
    SetObjectMatrixFromTransform(renderer.GetTransform());
    renderer.Render(subMeshIndex, *GetLastPassChannels());
    // Both matrices go back to what they were, so that whatever the script draws next is not
    // placed by this renderer's transform.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

MonoObject* GetSkyboxMaterial(MonoObject* self)
{
    // Looks up a Skybox, not a Renderer, so Self does not fit. The material is passed on without
    // going through OwnedMaterial.
    return GetOrCreateManagedWrapper(ScriptingObjectToNative<Skybox>(self)->GetMaterial());
}

void SetSkyboxMaterial(MonoObject* self, MonoObject* material)
{
    // Null is accepted and reaches SetMaterial as a null pointer. The argument is converted before
    // the skybox is looked up.
    Material* value = ScriptingObjectToNativeOrNull<Material>(material);
    ScriptingObjectToNative<Skybox>(self)->SetMaterial(value);
}
} // namespace

void RegisterRendererBindings()
{
    RegisterInternalCall<&GetEnabled>("MivraEngine.Renderer::get_enabled");
    RegisterInternalCall<&SetEnabled>("MivraEngine.Renderer::set_enabled");
    RegisterInternalCall<&GetCastShadows>("MivraEngine.Renderer::get_castShadows");
    RegisterInternalCall<&SetCastShadows>("MivraEngine.Renderer::set_castShadows");
    RegisterInternalCall<&GetReceiveShadows>("MivraEngine.Renderer::get_receiveShadows");
    RegisterInternalCall<&SetReceiveShadows>("MivraEngine.Renderer::set_receiveShadows");
    RegisterInternalCall<&GetLightmapIndex>("MivraEngine.Renderer::get_lightmapIndex");
    RegisterInternalCall<&SetLightmapIndex>("MivraEngine.Renderer::set_lightmapIndex");
    RegisterInternalCall<&GetLightmapTilingOffset>("MivraEngine.Renderer::INTERNAL_get_lightmapTilingOffset");
    RegisterInternalCall<&SetLightmapTilingOffset>("MivraEngine.Renderer::INTERNAL_set_lightmapTilingOffset");
    RegisterInternalCall<&IsVisible>("MivraEngine.Renderer::get_isVisible");
    RegisterInternalCall<&GetWorldToLocalMatrix>("MivraEngine.Renderer::INTERNAL_get_worldToLocalMatrix");
    RegisterInternalCall<&GetLocalToWorldMatrix>("MivraEngine.Renderer::INTERNAL_get_localToWorldMatrix");
    RegisterInternalCall<&GetBounds>("MivraEngine.Renderer::get_bounds");
    RegisterInternalCall<&GetSharedMaterial>("MivraEngine.Renderer::get_sharedMaterial");
    RegisterInternalCall<&SetSharedMaterial>("MivraEngine.Renderer::set_sharedMaterial");
    // Assigning material does the same as assigning sharedMaterial: the given material itself goes
    // into the slot. A copy can only come about later, when get_material is read. The same holds
    // for set_materials and set_sharedMaterials further down.
    RegisterInternalCall<&SetSharedMaterial>("MivraEngine.Renderer::set_material");
    RegisterInternalCall<&GetMaterial>("MivraEngine.Renderer::get_material");
    RegisterInternalCall<&GetSharedMaterials>("MivraEngine.Renderer::get_sharedMaterials");
    RegisterInternalCall<&GetMaterials>("MivraEngine.Renderer::get_materials");
    RegisterInternalCall<&SetSharedMaterials>("MivraEngine.Renderer::set_sharedMaterials");
    RegisterInternalCall<&SetSharedMaterials>("MivraEngine.Renderer::set_materials");
    RegisterInternalCall<&GetStaticBatchIndex>("MivraEngine.Renderer::get_staticBatchIndex");
    RegisterInternalCall<&IsPartOfStaticBatch>("MivraEngine.Renderer::get_isPartOfStaticBatch");
    RegisterInternalCall<&GetStaticBatchRoot>("MivraEngine.Renderer::get_staticBatchRootTransform");
    RegisterInternalCall<&SetStaticBatchRoot>("MivraEngine.Renderer::set_staticBatchRootTransform");
    RegisterInternalCall<&SetSubsetIndex>("MivraEngine.Renderer::SetSubsetIndex");
    RegisterInternalCall<&Render>("MivraEngine.Renderer::Render");
    RegisterInternalCall<&GetSkyboxMaterial>("MivraEngine.Skybox::get_material");
    RegisterInternalCall<&SetSkyboxMaterial>("MivraEngine.Skybox::set_material");
}
