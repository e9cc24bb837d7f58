/*
 * Exposes the detail layers of terrain data, their prototypes and the waving grass settings to
 * scripts, and manages the native detail renderer behind its managed counterpart. Layer calls move
 * blocks of ints between managed arrays and the detail database. Prototype calls copy whole
 * records field by field, using managed fields that are looked up by name. A renderer is created
 * by Construct, kept as a raw pointer in the managed record and freed by Dispose, and the calls
 * between those two reach it through Renderer. The registrar at the end binds it all to the
 * managed names.
 */
#include "Runtime/Export/Generated/Terrain/TerrainBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

// Named: the bindings of the family build as one unit.
namespace DetailCalls
{
// Returns a reference to the database inside the terrain, so changes made through it act on the
// terrain itself.
DetailDatabase& Details(MonoObject* self)
{
    return ScriptingObjectToNative<TerrainData>(self)->GetDetailDatabase();
}

// Script rectangles are at least empty; an array too short for one is refused.
void CheckRectangle(int width, int height)
{
    // A width or height of zero passes, so both callers deal with empty rectangles themselves.
    if (width < 0 || height < 0)
        RaiseMivraException("Trying to access out-of-bounds terrain detail information.");
}

// Copies a rectangle of one layer into a new [height, width] array. Width 4 and height 2 give a
// [2, 4] array of eight ints, in which [1, 0] is the fifth.
MonoArray* GetDetailLayer(MonoObject* self, int xBase, int yBase, int width, int height, int layer)
{
    const DetailDatabase& details = Details(self);
    CheckRectangle(width, height);
    MonoArray* array = CreateManagedArray2D(height, width, mono_get_int32_class());
    // Without elements there is no address to fill from, so an empty rectangle returns the empty
    // array and the database is not asked.
    if (array != nullptr && width > 0 && height > 0)
        details.GetLayer(xBase, yBase, width, height, layer, mono_array_addr(array, int, 0));
    return array;
}

// Writes a rectangle of one layer from a managed array. The checks run before the database is
// touched, so a refused call changes nothing.
void SetDetailLayer(MonoObject* self, int xBase, int yBase, int width, int height, int layer, MonoArray* map)
{
    DetailDatabase& details = Details(self);
    if (map == nullptr)
        RaiseNullReferenceException();
    // Must come before the length test: a negative size cast to size_t would wrap to a huge number
    // and make the product below meaningless.
    CheckRectangle(width, height);
    // Compares the total length only: width 16 and height 8 need at least 128 ints. A longer array
    // is accepted, and its surplus is not part of the rectangle.
    if (std::size_t(ScriptArrayLength(map)) < std::size_t(width) * std::size_t(height))
        RaiseMivraException("Trying to access out-of-bounds terrain detail information.");
    const int* values = width > 0 && height > 0 ? mono_array_addr(map, int, 0) : nullptr;
    // Stands in for the data of an empty rectangle, so that SetLayers is given a valid pointer
    // even when the array has no first element.
    static const int kNone = 0;
    details.SetLayers(xBase, yBase, width, height, layer, values != nullptr ? values : &kNone);
}

// Lists the layers the database reports for a rectangle. The buffer has one entry per prototype,
// and the returned count cuts it to length: with five prototypes and two layers reported, scripts
// get an array of two.
MonoArray* GetSupportedLayers(MonoObject* self, int xBase, int yBase, int width, int height)
{
    const DetailDatabase& details = Details(self);
    std::vector<int> layers(details.GetDetailPrototypes().size());
    const int count = details.GetSupportedLayers(xBase, yBase, width, height, layers.data());
    return CreateManagedArrayFromBuffer(layers.data(), count, mono_get_int32_class());
}

void SetDetailResolution(MonoObject* self, int resolution, int resolutionPerPatch)
{
    Details(self).SetDetailResolution(resolution, resolutionPerPatch);
}

// Registered for the resolution, the width and the height alike, since the detail map is square.
int GetDetailResolution(MonoObject* self)
{
    return Details(self).GetResolution();
}

int GetDetailResolutionPerPatch(MonoObject* self)
{
    return Details(self).GetPatchSamples();
}

void ResetDirtyDetails(MonoObject* self)
{
    Details(self).ResetDirtyDetails();
}

// Refreshes the tree prototypes as well as the detail ones, so one script call covers both
// databases. The trees are validated before their prototypes are refreshed.
void RefreshPrototypes(MonoObject* self)
{
    TerrainData& terrain = *ScriptingObjectToNative<TerrainData>(self);
    terrain.GetDetailDatabase().RefreshPrototypes();
    terrain.GetTreeDatabase().ValidateTrees();
    terrain.GetTreeDatabase().RefreshPrototypes();
}

void RemoveDetailPrototype(MonoObject* self, int index)
{
    Details(self).RemoveDetailPrototype(index);
}

// The managed record's fields, found by name, in the native record's order.
struct DetailPrototypeFields
{
    MonoClassField* prototype;
    MonoClassField* prototypeTexture;
    // Indexed in step with FloatsOf: entry i here and entry i there must mean the same setting.
    MonoClassField* floats[6];
    MonoClassField* healthyColor;
    MonoClassField* dryColor;
    MonoClassField* lightmapFactor;
    MonoClassField* renderMode;
    MonoClassField* usePrototypeMesh;

    // Looks up each field by its managed name. Mono returns null for a name the class lacks, and
    // the constructor stores that as it is, so IsComplete has to be asked before the fields are
    // used.
    explicit DetailPrototypeFields(MonoClass* klass)
    {
        const auto field = [klass](const char* name) { return mono_class_get_field_from_name(klass, name); };
        prototype = field("m_Prototype");
        prototypeTexture = field("m_PrototypeTexture");
        // The order has to match the table in FloatsOf. Index 2, for example, is the minimum
        // height in both, and swapping entries in only one of them would silently exchange values
        // between settings.
        const char* const names[6] = {"m_MinWidth",  "m_MaxWidth",    "m_MinHeight",
                                      "m_MaxHeight", "m_NoiseSpread", "m_BendFactor"};
        for (int i = 0; i < 6; ++i)
            floats[i] = field(names[i]);
        healthyColor = field("m_HealthyColor");
        dryColor = field("m_DryColor");
        lightmapFactor = field("m_LightmapFactor");
        renderMode = field("m_RenderMode");
        usePrototypeMesh = field("m_UsePrototypeMesh");
    }
    // True only if every lookup succeeded. A single renamed or removed managed field makes the
    // whole set unusable.
    bool IsComplete() const
    {
        for (MonoClassField* f : floats)
            if (f == nullptr)
                return false;
        return prototype != nullptr && prototypeTexture != nullptr && healthyColor != nullptr &&
               dryColor != nullptr && lightmapFactor != nullptr && renderMode != nullptr &&
               usePrototypeMesh != nullptr;
    }
};

// Gives the address of the native float that pairs with floats[i], for reading or writing. The
// index must be from 0 to 5, as it is not checked.
float* FloatsOf(DetailPrototype& prototype, int i)
{
    float* const fields[6] = {&prototype.minWidth,  &prototype.maxWidth,    &prototype.minHeight,
                              &prototype.maxHeight, &prototype.noiseSpread, &prototype.bendFactor};
    return fields[i];
}

// Finds the managed prototype class and proves that its fields can be used. A missing manager,
// class or field raises a null reference exception here, so the callers can build their own
// DetailPrototypeFields without testing it again.
MonoClass* DetailPrototypeClass()
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = manager != nullptr ? manager->GetCommonClass(kCommonDetailPrototype) : nullptr;
    if (klass == nullptr || !DetailPrototypeFields(klass).IsComplete())
        RaiseNullReferenceException();
    return klass;
}

// Builds a new managed array with a new object for each prototype. Scripts get copies: editing an
// element has no effect on the terrain until the array is assigned back through
// SetDetailPrototypes.
MonoArray* GetDetailPrototypes(MonoObject* self)
{
    // Taken as a copy because FloatsOf needs a prototype it may modify, and the field setters
    // below take plain pointers to its members.
    std::vector<DetailPrototype> prototypes = Details(self).GetDetailPrototypes();
    MonoClass* klass = DetailPrototypeClass();
    const DetailPrototypeFields fields(klass);
    MonoArray* array = mono_array_new(mono_domain_get(), klass, prototypes.size());
    for (std::size_t i = 0; i < prototypes.size(); ++i)
    {
        DetailPrototype& prototype = prototypes[i];
        // Mono allocates the object without running its constructor, so the fields hold zeros
        // until they are set below.
        MonoObject* element = mono_object_new(mono_domain_get(), klass);
        // For a reference field Mono expects the object itself, while for a value field it expects
        // the address of the value. That is why the two wrappers are passed directly and the later
        // fields by address.
        mono_field_set_value(element, fields.prototype,
                             GetOrCreateManagedWrapper(static_cast<GameObject*>(prototype.prototype)));
        mono_field_set_value(element, fields.prototypeTexture,
                             GetOrCreateManagedWrapper(static_cast<Texture2D*>(prototype.prototypeTexture)));
        for (int f = 0; f < 6; ++f)
            mono_field_set_value(element, fields.floats[f], FloatsOf(prototype, f));
        mono_field_set_value(element, fields.healthyColor, &prototype.healthyColor);
        mono_field_set_value(element, fields.dryColor, &prototype.dryColor);
        mono_field_set_value(element, fields.lightmapFactor, &prototype.lightmapFactor);
        mono_field_set_value(element, fields.renderMode, &prototype.renderMode);
        mono_field_set_value(element, fields.usePrototypeMesh, &prototype.usePrototypeMesh);
        // Storing through mono_array_setref keeps the garbage collector informed of the new
        // reference, which a plain write into the array would not.
        mono_array_setref(array, i, element);
    }
    return array;
}

// Reads the managed records into a local list and hands it over in one step at the end. A null
// array or a null element raises before that, so the database keeps its old prototypes.
void SetDetailPrototypes(MonoObject* self, MonoArray* array)
{
    DetailDatabase& details = Details(self);
    if (array == nullptr)
        RaiseNullReferenceException();
    MonoClass* klass = DetailPrototypeClass();
    const DetailPrototypeFields fields(klass);
    std::vector<DetailPrototype> prototypes(std::size_t(ScriptArrayLength(array)));
    for (std::size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* element = mono_array_get(array, MonoObject*, i);
        if (element == nullptr)
            RaiseNullReferenceException();
        DetailPrototype& prototype = prototypes[i];
        MonoObject* object = nullptr;
        // Reading a reference field stores the object pointer in the variable, so its address is
        // passed, unlike in the matching setter.
        mono_field_get_value(element, fields.prototype, &object);
        // An unset or destroyed game object becomes null instead of raising, and the texture below
        // is treated the same way. A prototype may therefore lack either.
        prototype.prototype = ScriptingObjectToNativeOrNull<GameObject>(object);
        object = nullptr;
        mono_field_get_value(element, fields.prototypeTexture, &object);
        prototype.prototypeTexture = ScriptingObjectToNativeOrNull<Texture2D>(object);
        // Mono copies straight into the native members, as many bytes as the managed field has.
        // The native member types must keep the same size as their managed fields, here and in the
        // lines that follow.
        for (int f = 0; f < 6; ++f)
            mono_field_get_value(element, fields.floats[f], FloatsOf(prototype, f));
        mono_field_get_value(element, fields.healthyColor, &prototype.healthyColor);
        mono_field_get_value(element, fields.dryColor, &prototype.dryColor);
        mono_field_get_value(element, fields.lightmapFactor, &prototype.lightmapFactor);
        mono_field_get_value(element, fields.renderMode, &prototype.renderMode);
        mono_field_get_value(element, fields.usePrototypeMesh, &prototype.usePrototypeMesh);
    }
    // The list replaces the prototypes as a whole. To add one, a script passes the full array with
    // the new entry in it.
    details.SetDetailPrototypes(prototypes);
}

// The strength, amount and speed of the grass are plain floats and pass by value. The tint further
// down is a struct and goes through a pointer.
float GetWavingGrassStrength(MonoObject* self)
{
    return Details(self).GetWavingGrassStrength();
}
void SetWavingGrassStrength(MonoObject* self, float value)
{
    Details(self).SetWavingGrassStrength(value);
}
float GetWavingGrassAmount(MonoObject* self)
{
    return Details(self).GetWavingGrassAmount();
}
void SetWavingGrassAmount(MonoObject* self, float value)
{
    Details(self).SetWavingGrassAmount(value);
}
float GetWavingGrassSpeed(MonoObject* self)
{
    return Details(self).GetWavingGrassSpeed();
}
void SetWavingGrassSpeed(MonoObject* self, float value)
{
    Details(self).SetWavingGrassSpeed(value);
}
// The colour is written to memory the caller supplies, so the pointer is checked before the
// database is read.
void GetWavingGrassTint(MonoObject* self, ColorRGBAf* value)
{
    RaiseIfNullValueReference(value);
    *value = Details(self).GetWavingGrassTint();
}
void SetWavingGrassTint(MonoObject* self, const ColorRGBAf* value)
{
    RaiseIfNullValueReference(value);
    Details(self).SetWavingGrassTint(*value);
}

// Unlike terrain data, the renderer is reached through a raw pointer held in the managed record. A
// null object and a record without a renderer both give null, which lets Dispose tell that there
// is nothing to free.
DetailRenderer* RendererOrNull(MonoObject* renderer)
{
    return renderer != nullptr ? static_cast<DetailRenderer*>(GetManagedRecordPointer(renderer)) : nullptr;
}

// A disposed renderer raises instead of reaching freed memory.
DetailRenderer& Renderer(MonoObject* self)
{
    DetailRenderer* renderer = RendererOrNull(self);
    // Dispose leaves null in the record, so a call made after it ends here.
    if (renderer == nullptr)
        RaiseNullReferenceException();
    return *renderer;
}

// Creates the native renderer for a managed one. The terrain is passed on as an instance ID, not
// as a pointer, and the position is dereferenced at once, so a null one has to be refused first.
void Construct(MonoObject* self, MonoObject* terrainData, const Vector3f* position, int lightmapIndex)
{
    if (self == nullptr || position == nullptr)
        RaiseNullReferenceException();
    auto* renderer = new DetailRenderer(GetScriptingInstanceID(terrainData), *position, lightmapIndex);
    // If the record does not take the pointer, nothing else would own the renderer, so it is
    // deleted here. Otherwise it lives until Dispose.
    if (!SetManagedRecordPointer(self, renderer))
        delete renderer;
}

// May be called repeatedly: the first call clears the record, and later ones find null and return.
void Dispose(MonoObject* self)
{
    DetailRenderer* renderer = RendererOrNull(self);
    if (renderer == nullptr)
        return;
    // Cleared before the delete, so the record does not point at a renderer that is already being
    // destroyed.
    SetManagedRecordPointer(self, nullptr);
    delete renderer;
}

// A disposed renderer raises, but a null or destroyed camera is passed on as null for the renderer
// to handle.
void Render(MonoObject* self, MonoObject* camera, float viewDistance, int layer, float density)
{
    Renderer(self).Render(ScriptingObjectToNativeOrNull<Camera>(camera), viewDistance, layer, density);
}

void ReloadDirtyDetails(MonoObject* self)
{
    Renderer(self).ReloadDirtyDetails();
}

void ReloadAllDetails(MonoObject* self)
{
    Renderer(self).ReloadAllDetails();
}

int GetLightmapIndex(MonoObject* self)
{
    return Renderer(self).GetLightmapIndex();
}

void SetLightmapIndex(MonoObject* self, int index)
{
    Renderer(self).SetLightmapIndex(index);
}
} // namespace DetailCalls

// RegisterTerrainBindings calls this as its last step. The names must match the managed ones, and
// several of them may share a function, as the three resolution getters do.
void RegisterTerrainDetailBindings()
{
    RegisterInternalCall<&DetailCalls::GetDetailLayer>("MivraEngine.TerrainData::GetDetailLayer");
    RegisterInternalCall<&DetailCalls::SetDetailLayer>("MivraEngine.TerrainData::Internal_SetDetailLayer");
    RegisterInternalCall<&DetailCalls::GetSupportedLayers>("MivraEngine.TerrainData::GetSupportedLayers");
    RegisterInternalCall<&DetailCalls::SetDetailResolution>("MivraEngine.TerrainData::SetDetailResolution");
    RegisterInternalCall<&DetailCalls::GetDetailResolution>("MivraEngine.TerrainData::get_detailResolution");
    RegisterInternalCall<&DetailCalls::GetDetailResolution>("MivraEngine.TerrainData::get_detailWidth");
    RegisterInternalCall<&DetailCalls::GetDetailResolution>("MivraEngine.TerrainData::get_detailHeight");
    RegisterInternalCall<&DetailCalls::GetDetailResolutionPerPatch>(
        "MivraEngine.TerrainData::get_detailResolutionPerPatch");
    RegisterInternalCall<&DetailCalls::ResetDirtyDetails>("MivraEngine.TerrainData::ResetDirtyDetails");
    RegisterInternalCall<&DetailCalls::GetDetailPrototypes>("MivraEngine.TerrainData::get_detailPrototypes");
    RegisterInternalCall<&DetailCalls::SetDetailPrototypes>("MivraEngine.TerrainData::set_detailPrototypes");
    RegisterInternalCall<&DetailCalls::RefreshPrototypes>("MivraEngine.TerrainData::RefreshPrototypes");
    RegisterInternalCall<&DetailCalls::RemoveDetailPrototype>(
        "MivraEngine.TerrainData::RemoveDetailPrototype");
    RegisterInternalCall<&DetailCalls::GetWavingGrassStrength>(
        "MivraEngine.TerrainData::get_wavingGrassStrength");
    RegisterInternalCall<&DetailCalls::SetWavingGrassStrength>(
        "MivraEngine.TerrainData::set_wavingGrassStrength");
    RegisterInternalCall<&DetailCalls::GetWavingGrassAmount>(
        "MivraEngine.TerrainData::get_wavingGrassAmount");
    RegisterInternalCall<&DetailCalls::SetWavingGrassAmount>(
        "MivraEngine.TerrainData::set_wavingGrassAmount");
    RegisterInternalCall<&DetailCalls::GetWavingGrassSpeed>("MivraEngine.TerrainData::get_wavingGrassSpeed");
    RegisterInternalCall<&DetailCalls::SetWavingGrassSpeed>("MivraEngine.TerrainData::set_wavingGrassSpeed");
    RegisterInternalCall<&DetailCalls::GetWavingGrassTint>(
        "MivraEngine.TerrainData::INTERNAL_get_wavingGrassTint");
    RegisterInternalCall<&DetailCalls::SetWavingGrassTint>(
        "MivraEngine.TerrainData::INTERNAL_set_wavingGrassTint");
    // The managed constructor reaches Construct through this helper name, as the position is
    // passed by pointer.
    RegisterInternalCall<&DetailCalls::Construct>("MivraEngine.DetailRenderer::INTERNAL_CALL_DetailRenderer");
    RegisterInternalCall<&DetailCalls::Dispose>("MivraEngine.DetailRenderer::Dispose");
    RegisterInternalCall<&DetailCalls::Render>("MivraEngine.DetailRenderer::Render");
    RegisterInternalCall<&DetailCalls::ReloadDirtyDetails>("MivraEngine.DetailRenderer::ReloadDirtyDetails");
    RegisterInternalCall<&DetailCalls::ReloadAllDetails>("MivraEngine.DetailRenderer::ReloadAllDetails");
    RegisterInternalCall<&DetailCalls::GetLightmapIndex>("MivraEngine.DetailRenderer::get_lightmapIndex");
    RegisterInternalCall<&DetailCalls::SetLightmapIndex>("MivraEngine.DetailRenderer::set_lightmapIndex");
}
