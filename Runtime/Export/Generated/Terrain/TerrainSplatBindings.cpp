/*
 * Gives managed scripts access to the splat database inside a terrain asset: its splat prototypes,
 * its alphamaps and its base map. Every call reaches the database through Splats, starting from
 * the managed terrain data. Prototypes are converted field by field between managed objects and
 * engine records, with the fields looked up by name. Alphamap weights move as one flat block of
 * floats, so the rectangle and the array length are checked before any copying.
 */
#include "Runtime/Export/Generated/Terrain/TerrainBindings.h"

#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Terrain/TerrainData.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

namespace
{
// The reference points into the terrain asset, so changes made through it are changes to the asset
// itself.
SplatDatabase& Splats(MonoObject* self)
{
    return ScriptingObjectToNative<TerrainData>(self)->GetSplatDatabase();
}

// Null when there is no Mono manager; both prototype calls turn that into a null reference
// exception.
MonoClass* SplatPrototypeClass()
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonClass(kCommonSplatPrototype) : nullptr;
}

// The managed record's fields, found by name.
struct SplatPrototypeFields
{
    MonoClassField* texture;
    MonoClassField* tileSize;
    MonoClassField* tileOffset;

    // The class must not be null, so callers test it first. A field that is missing under its name
    // comes back null, which IsComplete reports.
    explicit SplatPrototypeFields(MonoClass* klass)
        : texture(mono_class_get_field_from_name(klass, "m_Texture")),
          tileSize(mono_class_get_field_from_name(klass, "m_TileSize")),
          tileOffset(mono_class_get_field_from_name(klass, "m_TileOffset"))
    {
    }
    bool IsComplete() const { return texture != nullptr && tileSize != nullptr && tileOffset != nullptr; }
};

// Builds new managed objects on each call, so a script that edits the returned array changes
// nothing in the terrain until it assigns the array back.
MonoArray* GetSplatPrototypes(MonoObject* self)
{
    const std::vector<SplatPrototype>& splats = Splats(self).GetSplatPrototypes();
    MonoClass* klass = SplatPrototypeClass();
    // The null test has to come first, because the field lookup reads the class.
    if (klass == nullptr || !SplatPrototypeFields(klass).IsComplete())
        RaiseNullReferenceException();
    const SplatPrototypeFields fields(klass);
    MonoArray* array = mono_array_new(mono_domain_get(), klass, splats.size());
    for (std::size_t i = 0; i < splats.size(); ++i)
    {
        // Mono allocates the object without running a constructor, so a field not set below stays
        // zero.
        MonoObject* element = mono_object_new(mono_domain_get(), klass);
        Vector2f tileSize = splats[i].tileSize;
        Vector2f tileOffset = splats[i].tileOffset;
        // Mono takes a reference field as the object itself, but a value field, like the two
        // below, as the address of the value.
        mono_field_set_value(element, fields.texture,
                             GetOrCreateManagedWrapper(static_cast<Texture2D*>(splats[i].texture)));
        mono_field_set_value(element, fields.tileSize, &tileSize);
        mono_field_set_value(element, fields.tileOffset, &tileOffset);
        // Stores through Mono's reference setter, which tells the garbage collector about the new
        // reference; a plain write would not.
        mono_array_setref(array, i, element);
    }
    return array;
}

// Reads the whole managed array into a local list before the database is touched, so a null
// element raises with the old prototypes still in place.
void SetSplatPrototypes(MonoObject* self, MonoArray* array)
{
    SplatDatabase& database = Splats(self);
    MonoClass* klass = SplatPrototypeClass();
    if (array == nullptr || klass == nullptr || !SplatPrototypeFields(klass).IsComplete())
        RaiseNullReferenceException();
    const SplatPrototypeFields fields(klass);
    std::vector<SplatPrototype> splats(std::size_t(ScriptArrayLength(array)));
    for (std::size_t i = 0; i < splats.size(); ++i)
    {
        MonoObject* element = mono_array_get(array, MonoObject*, i);
        if (element == nullptr)
            RaiseNullReferenceException();
        MonoObject* texture = nullptr;
        mono_field_get_value(element, fields.texture, &texture);
        // A prototype without a texture is accepted and stored with a null one.
        splats[i].texture = ScriptingObjectToNativeOrNull<Texture2D>(texture);
        mono_field_get_value(element, fields.tileSize, &splats[i].tileSize);
        mono_field_get_value(element, fields.tileOffset, &splats[i].tileOffset);
    }
    database.SetSplatPrototypes(splats);
}

int GetAlphamapLayers(MonoObject* self)
{
    return Splats(self).GetDepth();
}

int GetAlphamapResolution(MonoObject* self)
{
    return Splats(self).GetAlphamapResolution();
}

void SetAlphamapResolution(MonoObject* self, int resolution)
{
    Splats(self).SetAlphamapResolution(resolution);
}

int GetBaseMapResolution(MonoObject* self)
{
    return Splats(self).GetBaseMapResolution();
}

void SetBaseMapResolution(MonoObject* self, int resolution)
{
    Splats(self).SetBaseMapResolution(resolution);
}

// Counts textures, not layers; GetAlphamapLayers gives the depth.
int GetAlphamapTextureCount(MonoObject* self)
{
    return int(Splats(self).GetAlphaTextures().size());
}

// Null for an index outside the list.
MonoObject* GetAlphamapTexture(MonoObject* self, int index)
{
    return GetOrCreateManagedWrapper(Splats(self).GetAlphaTexture(index));
}

// Shared by the alphamap reader and writer. It does not return, so the code after a failed check
// is not reached.
[[noreturn]] void RaiseAlphamapOutOfBounds()
{
    RaiseMivraException("Trying to access out-of-bounds terrain alphamap information.");
}

// The result is indexed by row, column and layer. A rectangle 4 wide and 2 high with 3 layers
// gives a 2 by 4 by 3 array of 24 floats, which the database fills in one pass.
MonoArray* GetAlphamaps(MonoObject* self, int x, int y, int width, int height)
{
    const SplatDatabase& database = Splats(self);
    if (!database.IsRectangleInside(x, y, width, height))
        RaiseAlphamapOutOfBounds();
    MonoArray* array = CreateManagedArray3D(height, width, database.GetDepth(), mono_get_single_class());
    // An empty array has no first element whose address could be taken, so it is returned
    // unfilled.
    if (array != nullptr && ScriptArrayLength(array) > 0)
        database.GetAlphamaps(x, y, width, height, mono_array_addr(array, float, 0));
    return array;
}

void SetAlphamaps(MonoObject* self, int x, int y, int width, int height, MonoArray* map)
{
    SplatDatabase& database = Splats(self);
    if (map == nullptr)
        RaiseNullReferenceException();
    // Negative sizes count as 0, since converting them to an unsigned type would give a huge
    // product. A width of 4, a height of 2 and 3 layers need 24 floats; a width of -1 needs none
    // and is left to the rectangle check.
    const std::size_t needed =
        std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * std::size_t(database.GetDepth());
    // The array may be longer than needed, in which case the rest is ignored; a shorter one raises
    // before anything is read from it.
    if (!database.IsRectangleInside(x, y, width, height) || std::size_t(ScriptArrayLength(map)) < needed)
        RaiseAlphamapOutOfBounds();
    // With nothing to copy, the array may be empty and its first element must not be addressed.
    if (needed > 0)
        database.SetAlphamaps(x, y, width, height, mono_array_addr(map, float, 0));
}

void SetBasemapDirty(MonoObject* self, MonoBoolean dirty)
{
    Splats(self).SetBasemapDirty(dirty);
}

void RecalculateBasemapIfDirty(MonoObject* self)
{
    Splats(self).RecalculateBasemapIfDirty();
}
} // namespace

void RegisterTerrainSplatBindings()
{
    RegisterInternalCall<&GetSplatPrototypes>("MivraEngine.TerrainData::get_splatPrototypes");
    RegisterInternalCall<&SetSplatPrototypes>("MivraEngine.TerrainData::set_splatPrototypes");
    RegisterInternalCall<&GetAlphamapLayers>("MivraEngine.TerrainData::get_alphamapLayers");
    RegisterInternalCall<&GetAlphamapResolution>("MivraEngine.TerrainData::get_alphamapResolution");
    // Width and height share the resolution getter, because an alphamap is square.
    RegisterInternalCall<&GetAlphamapResolution>("MivraEngine.TerrainData::get_alphamapWidth");
    RegisterInternalCall<&GetAlphamapResolution>("MivraEngine.TerrainData::get_alphamapHeight");
    RegisterInternalCall<&SetAlphamapResolution>("MivraEngine.TerrainData::set_alphamapResolution");
    RegisterInternalCall<&GetBaseMapResolution>("MivraEngine.TerrainData::get_baseMapResolution");
    RegisterInternalCall<&SetBaseMapResolution>("MivraEngine.TerrainData::set_baseMapResolution");
    RegisterInternalCall<&GetAlphamapTextureCount>("MivraEngine.TerrainData::get_alphamapTextureCount");
    RegisterInternalCall<&GetAlphamapTexture>("MivraEngine.TerrainData::GetAlphamapTexture");
    RegisterInternalCall<&GetAlphamaps>("MivraEngine.TerrainData::GetAlphamaps");
    RegisterInternalCall<&SetAlphamaps>("MivraEngine.TerrainData::Internal_SetAlphamaps");
    RegisterInternalCall<&SetBasemapDirty>("MivraEngine.TerrainData::SetBasemapDirty");
    RegisterInternalCall<&RecalculateBasemapIfDirty>("MivraEngine.TerrainData::RecalculateBasemapIfDirty");
}
