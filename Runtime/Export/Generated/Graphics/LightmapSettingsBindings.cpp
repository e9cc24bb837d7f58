/*
 * Copies the lightmaps between LightmapSettings and managed LightmapData records, and passes the
 * lightmaps mode through. FindLightmapDataClass finds the managed class and its field offsets on
 * each call, and both directions use these to reach the textures inside a record. Reading makes
 * new records, so a script that changes one must assign the array back for the scene to change.
 * Without settings, reads give an empty array or 0 and writes change nothing.
 */
#include "Runtime/Export/Generated/Graphics/LightmapSettingsBindings.h"

#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <vector>

namespace
{
// The managed record: its first two instance fields hold the textures.
struct LightmapDataClass
{
    MonoClass* klass = nullptr;
    int lightmapOffset = 0;
    int indirectOffset = 0;
};

// Relies on the order of the fields, not on their names: the first instance field is taken as the
// lightmap and the second as the indirect one. Swapping them in the managed class would swap the
// textures without an error.
LightmapDataClass FindLightmapDataClass()
{
    LightmapDataClass found;
    found.klass = FindEngineScriptClass(GetMonoManager(), "LightmapData", false);
    if (found.klass == nullptr)
        RaiseMivraException("LightmapData is missing from the engine library");
    std::vector<int> offsets;
    // Mono keeps its place in this variable; it must start as null, and the walk ends when no
    // field is returned.
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(found.klass, &iterator))
    {
        // Static fields do not lie inside the object, so their offsets would point to the wrong
        // place in a record.
        if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
            offsets.push_back(static_cast<int>(mono_field_get_offset(field)));
    }
    // Further instance fields are allowed and ignored.
    if (offsets.size() < 2)
        RaiseMivraException("LightmapData needs two texture fields");
    found.lightmapOffset = offsets[0];
    found.indirectOffset = offsets[1];
    return found;
}

// Before any level provides the settings there are no lightmaps.
MonoArray* GetLightmaps()
{
    const LightmapDataClass data = FindLightmapDataClass();
    const LightmapSettings* settings = GetLightmapSettings();
    // With no settings the count is 0, so the loop below does not touch the null pointer.
    const std::size_t count = settings != nullptr ? settings->GetLightmaps().size() : 0;
    MonoArray* array = mono_array_new(mono_domain_get(), data.klass, count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const LightmapData& entry = settings->GetLightmaps()[i];
        MonoObject* record = mono_object_new(mono_domain_get(), data.klass);
        // The record goes into the array before its fields are filled, so the array already keeps
        // it reachable if making a wrapper starts a collection.
        mono_array_setref(array, i, record);
        // The field is written by its raw address, so the write barrier is needed to tell the
        // collector about the new reference.
        mono_gc_wbarrier_set_field(record, &FieldAt<MonoObject*>(record, data.lightmapOffset),
                                   InstanceIDToScriptingObject(entry.m_Lightmap.GetInstanceID()));
        mono_gc_wbarrier_set_field(record, &FieldAt<MonoObject*>(record, data.indirectOffset),
                                   InstanceIDToScriptingObject(entry.m_IndirectLightmap.GetInstanceID()));
    }
    return array;
}

// A record may have an empty texture field: the lookup then gives null, and the entry's reference
// is empty.
PPtr<Texture2D> TextureField(MonoObject* record, int offset)
{
    return PPtr<Texture2D>(ScriptingObjectToNativeOrNull<Texture2D>(FieldAt<MonoObject*>(record, offset)));
}

// A null array or element raises before anything changes.
void SetLightmaps(MonoArray* lightmaps)
{
    if (lightmaps == nullptr)
        RaiseNullReferenceExceptionFormat("%s", "");
    const LightmapDataClass data = FindLightmapDataClass();
    // The unchecked length is enough, as null was turned away above. The entries are gathered here
    // and handed over in one call at the end.
    std::vector<LightmapData> entries(static_cast<std::size_t>(ScriptArrayLengthUnchecked(lightmaps)));
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        MonoObject* record = mono_array_get(lightmaps, MonoObject*, i);
        if (record == nullptr)
            RaiseNullReferenceExceptionFormat("%s", "");
        entries[i].m_Lightmap = TextureField(record, data.lightmapOffset);
        entries[i].m_IndirectLightmap = TextureField(record, data.indirectOffset);
    }
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightmaps(entries);
}

int GetLightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->m_LightmapsMode : 0;
}

void SetLightmapsMode(int mode)
{
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->m_LightmapsMode = mode;
}
} // namespace

void RegisterLightmapSettingsBindings()
{
    RegisterInternalCall<&GetLightmaps>("MivraEngine.LightmapSettings::get_lightmaps");
    RegisterInternalCall<&SetLightmaps>("MivraEngine.LightmapSettings::set_lightmaps");
    RegisterInternalCall<&GetLightmapsMode>("MivraEngine.LightmapSettings::get_lightmapsMode");
    RegisterInternalCall<&SetLightmapsMode>("MivraEngine.LightmapSettings::set_lightmapsMode");
}
