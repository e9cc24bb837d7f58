/*
 * Connects managed scripts to the engine's trees: the tree lists in a terrain asset, the renderer
 * that draws them, wind zones and single trees. Tree instances are copied as raw bytes, which
 * holds only while the managed record has the engine's size, while prototypes are converted field
 * by field. A managed tree renderer holds a pointer to its native one, set by CreateTreeRenderer,
 * cleared by CleanupTreeRenderer and checked by TreeRendererOf in the calls between.
 * RegisterTreeBindings ties the functions to their managed names.
 */
#include "Runtime/Export/Generated/Terrain/TreeBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Size of the fixed light array in RenderTrees; lights past this count are dropped.
constexpr int kMaxLights = 16;

// The reference points into the terrain asset, so edits through it are edits to the asset.
TreeDatabase& TreesOf(MonoObject* self)
{
    return ScriptingObjectToNative<TerrainData>(self)->GetTreeDatabase();
}

// Null when there is no Mono manager, so callers must test the result before using the class.
MonoClass* CommonClass(CommonScriptClass common)
{
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? static_cast<MonoClass*>(manager->GetCommonClass(common)) : nullptr;
}

// Tree instances travel as bytes: the script's record has the engine's layout.
MonoClass* TreeInstanceClass()
{
    MonoClass* klass = CommonClass(kCommonTreeInstance);
    // Mono reports the size of the unboxed value, without an object header, which is what lies in
    // an array of such records. Only the size is compared, so reordering fields of equal size on
    // one side would pass this test and mix up the data.
    if (klass == nullptr || mono_class_value_size(klass, nullptr) != int(sizeof(TreeInstance)))
    {
        ErrorString("The scripting library's TreeInstance does not have the engine's layout");
        return nullptr;
    }
    return klass;
}

// The array is a copy of the stored trees. It is null, with an error logged, when the managed
// record's size does not match.
MonoArray* GetTreeInstances(MonoObject* self)
{
    const std::vector<TreeInstance>& trees = TreesOf(self).GetInstances();
    MonoClass* klass = TreeInstanceClass();
    return klass != nullptr ? CreateManagedArrayFromBuffer(trees.data(), int(trees.size()), klass) : nullptr;
}

// Overwrites the database's own instance list in place and then lets the database know. The checks
// come first, so a null array or a wrong layout leaves the stored trees as they were.
void SetTreeInstances(MonoObject* self, MonoArray* trees)
{
    TreeDatabase& database = TreesOf(self);
    if (trees == nullptr)
        RaiseNullReferenceException();
    if (TreeInstanceClass() == nullptr)
        return;
    const int count = ScriptArrayLength(trees);
    std::vector<TreeInstance>& instances = database.GetInstances();
    // Sized before the copy, so that the destination holds exactly as many records as the managed
    // array.
    instances.resize(std::size_t(count));
    // An empty array has no first element to address; the list is then simply left empty.
    if (count > 0)
        std::memcpy(instances.data(), mono_array_addr_with_size(trees, sizeof(TreeInstance), 0),
                    sizeof(TreeInstance) * std::size_t(count));
    // The list was changed behind the database's back, so this call has to follow the copy.
    database.SetTreeInstances();
}

MonoBoolean HasTreeInstances(MonoObject* self)
{
    return !TreesOf(self).GetInstances().empty();
}

// The tree comes by pointer and is dereferenced here, so null raises instead of crashing.
void AddTree(MonoObject* self, const TreeInstance* tree)
{
    TreeDatabase& database = TreesOf(self);
    if (tree == nullptr)
        RaiseNullReferenceException();
    database.AddTree(*tree);
}

// Returns the database's own result. The position comes by pointer because the managed side passes
// the vector by reference.
int RemoveTrees(MonoObject* self, const Vector2f* position, float radius, int prototypeIndex)
{
    TreeDatabase& database = TreesOf(self);
    if (position == nullptr)
        RaiseNullReferenceException();
    return database.RemoveTrees(position->x, position->y, radius, prototypeIndex);
}

void RecalculateTreePositions(MonoObject* self)
{
    TreesOf(self).RecalculateTreePositions();
}

void RemoveTreePrototype(MonoObject* self, int index)
{
    TreesOf(self).RemoveTreePrototype(index);
}

// Handles to the two prototype fields; usable only after FindPrototypeFields has returned true.
struct PrototypeFields
{
    MonoClassField* prefab;
    MonoClassField* bendFactor;
};

// A null class counts as missing fields, so callers can pass on the result of CommonClass
// untested. Both members are written in any case, and on failure at least one of them is null.
bool FindPrototypeFields(MonoClass* klass, PrototypeFields& fields)
{
    fields.prefab = klass != nullptr ? mono_class_get_field_from_name(klass, "m_Prefab") : nullptr;
    fields.bendFactor = klass != nullptr ? mono_class_get_field_from_name(klass, "m_BendFactor") : nullptr;
    if (fields.prefab == nullptr || fields.bendFactor == nullptr)
    {
        ErrorString("The scripting library's TreePrototype does not have the engine's fields");
        return false;
    }
    return true;
}

// Builds a new array of new objects on each call, so editing it does not alter the terrain.
// Missing fields give null after a logged error, not an exception.
MonoArray* GetTreePrototypes(MonoObject* self)
{
    const std::vector<TreePrototype>& prototypes = TreesOf(self).GetTreePrototypes();
    MonoClass* klass = CommonClass(kCommonTreePrototype);
    PrototypeFields fields;
    if (!FindPrototypeFields(klass, fields))
        return nullptr;
    MonoArray* array = mono_array_new(mono_domain_get(), klass, prototypes.size());
    for (std::size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* element = mono_object_new(mono_domain_get(), klass);
        MonoObject* prefab = GetOrCreateManagedWrapper(static_cast<GameObject*>(prototypes[i].prefab));
        // Copied to a local because Mono's setter takes a non-const address, and the prototypes
        // are const here.
        float bendFactor = prototypes[i].bendFactor;
        // A reference field takes the object itself, while the float below is passed by address.
        mono_field_set_value(element, fields.prefab, prefab);
        mono_field_set_value(element, fields.bendFactor, &bendFactor);
        mono_array_setref(array, i, element);
    }
    return array;
}

// Collects the prototypes in a local list and hands them over at the end, so that a null element
// raises before the database changes.
void SetTreePrototypes(MonoObject* self, MonoArray* array)
{
    TreeDatabase& database = TreesOf(self);
    if (array == nullptr)
        RaiseNullReferenceException();
    PrototypeFields fields;
    if (!FindPrototypeFields(CommonClass(kCommonTreePrototype), fields))
        return;
    std::vector<TreePrototype> prototypes(std::size_t(ScriptArrayLength(array)));
    for (std::size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* element = mono_array_get(array, MonoObject*, i);
        if (element == nullptr)
            RaiseNullReferenceException();
        MonoObject* prefab = nullptr;
        mono_field_get_value(element, fields.prefab, &prefab);
        mono_field_get_value(element, fields.bendFactor, &prototypes[i].bendFactor);
        // A prototype without a prefab is kept, with a null prefab.
        prototypes[i].prefab = ScriptingObjectToNativeOrNull<GameObject>(prefab);
    }
    database.SetTreePrototypes(prototypes);
}

// The renderer of a managed tree renderer; a disposed one raises.
TreeRenderer& TreeRendererOf(MonoObject* self)
{
    // Null and cleaned-up objects both end as a null pointer here and raise the same exception.
    auto* renderer = self != nullptr ? static_cast<TreeRenderer*>(GetManagedRecordPointer(self)) : nullptr;
    if (renderer == nullptr)
        RaiseNullReferenceException();
    return *renderer;
}

// The terrain data is resolved first, because the renderer is built on its tree database rather
// than on the asset.
void CreateTreeRenderer(MonoObject* self, MonoObject* terrainData, const Vector3f* position,
                        int lightmapIndex)
{
    TerrainData& terrain = *ScriptingObjectToNative<TerrainData>(terrainData);
    if (self == nullptr || position == nullptr)
        RaiseNullReferenceException();
    auto* renderer = new TreeRenderer(terrain.GetTreeDatabase(), *position, lightmapIndex);
    // If the managed object cannot take the pointer, nothing else owns the renderer and it is
    // freed here.
    if (!SetManagedRecordPointer(self, renderer))
        delete renderer;
}

// Unlike the other renderer calls, this one accepts a null or already cleaned-up object, so it can
// be called twice.
void CleanupTreeRenderer(MonoObject* self)
{
    auto* renderer = self != nullptr ? static_cast<TreeRenderer*>(GetManagedRecordPointer(self)) : nullptr;
    if (renderer == nullptr)
        return;
    // The managed pointer goes first, so that it does not outlive the renderer it points to.
    SetManagedRecordPointer(self, nullptr);
    delete renderer;
}

// The record the script passes to Render, field by field.
struct TreeRenderArguments
{
    // The managed record is read in place through a pointer, so the order and types of these
    // fields must match it. A change on one side needs the same change on the other.
    MonoObject* camera;
    MonoArray* lights;
    float meshTreeDistance;
    float treeDistance;
    float crossFadeLength;
    int maximumMeshTrees;
    int layer;
};

// Converts the managed lights into a fixed array on the stack and draws through the native
// renderer. The camera is required, while the light array may be null.
void RenderTrees(MonoObject* self, const TreeRenderArguments* arguments)
{
    TreeRenderer& renderer = TreeRendererOf(self);
    if (arguments == nullptr)
        RaiseNullReferenceException();
    // An array of 20 lights is cut to the first 16, one of 3 gives 3, and a null array gives 0.
    const int count =
        arguments->lights != nullptr ? std::min(ScriptArrayLength(arguments->lights), kMaxLights) : 0;
    Light* lights[kMaxLights] = {};
    // A null light keeps its slot as a null entry, so the renderer can meet nulls within the
    // count.
    for (int i = 0; i < count; ++i)
        lights[i] = ScriptingObjectToNativeOrNull<Light>(mono_array_get(arguments->lights, MonoObject*, i));
    Camera& camera = *ScriptingObjectToNative<Camera>(arguments->camera);
    // The span covers just the slots filled above, not the whole array.
    renderer.Render(camera, std::span<Light* const>(lights, std::size_t(count)), arguments->meshTreeDistance,
                    arguments->treeDistance, arguments->crossFadeLength, arguments->maximumMeshTrees,
                    arguments->layer);
}

void RenderTreeShadowCasters(MonoObject* self, MonoObject* camera, float distance, int maximum, int layer)
{
    TreeRenderer& renderer = TreeRendererOf(self);
    renderer.RenderShadowCasters(*ScriptingObjectToNative<Camera>(camera), distance, maximum, layer);
}

void ReloadTrees(MonoObject* self)
{
    TreeRendererOf(self).ReloadTrees();
}

// Goes to the renderer alone; AddTree is the call that changes the terrain's stored trees.
void InjectTree(MonoObject* self, const TreeInstance* tree)
{
    TreeRenderer& renderer = TreeRendererOf(self);
    if (tree == nullptr)
        RaiseNullReferenceException();
    renderer.InjectTree(*tree);
}

// Position, radius and prototype are ignored: the renderer is called without them, whatever area
// the script names.
void RemoveRenderedTrees(MonoObject* self, const void*, float, int)
{
    TreeRendererOf(self).RemoveTrees();
}

void InvalidateImposters(MonoObject* self)
{
    TreeRendererOf(self).InvalidateImposters();
}

int GetTreeLightmapIndex(MonoObject* self)
{
    return TreeRendererOf(self).GetLightmapIndex();
}

void SetTreeLightmapIndex(MonoObject* self, int index)
{
    TreeRendererOf(self).SetLightmapIndex(index);
}

// Reads the wind zone member named by the template argument, and the return type follows that
// member. Each instantiation is a function of its own, which is what registration needs: one
// address per managed getter.
template <auto Field> auto GetWind(MonoObject* self)
{
    return ScriptingObjectToNative<WindZone>(self)->*Field;
}

// Goes through SetSetting with the member pointer instead of writing the member directly, so the
// zone learns of the change.
template <auto Field> void SetWind(MonoObject* self, float value)
{
    ScriptingObjectToNative<WindZone>(self)->SetSetting(Field, value);
}

// Unlike the strengths, a new mode leaves the zone unmarked.
void SetWindMode(MonoObject* self, int mode)
{
    ScriptingObjectToNative<WindZone>(self)->m_Mode = mode;
}

// The tree holds its data as an instance ID, which is turned into a managed object on each read.
MonoObject* GetTreeData(MonoObject* self)
{
    return InstanceIDToScriptingObject(ScriptingObjectToNative<Tree>(self)->GetData());
}

// Stores the ID of the given object, the counterpart of the lookup in GetTreeData.
void SetTreeData(MonoObject* self, MonoObject* data)
{
    ScriptingObjectToNative<Tree>(self)->SetData(GetScriptingInstanceID(data));
}
} // namespace

// The names must match the managed declarations exactly, since Mono looks the functions up by
// these strings.
void RegisterTreeBindings()
{
    RegisterInternalCall<&GetTreeInstances>("MivraEngine.TerrainData::get_treeInstances");
    RegisterInternalCall<&SetTreeInstances>("MivraEngine.TerrainData::set_treeInstances");
    RegisterInternalCall<&HasTreeInstances>("MivraEngine.TerrainData::HasTreeInstances");
    RegisterInternalCall<&AddTree>("MivraEngine.TerrainData::AddTree");
    RegisterInternalCall<&RemoveTrees>("MivraEngine.TerrainData::INTERNAL_CALL_RemoveTrees");
    RegisterInternalCall<&RecalculateTreePositions>("MivraEngine.TerrainData::RecalculateTreePositions");
    RegisterInternalCall<&RemoveTreePrototype>("MivraEngine.TerrainData::RemoveTreePrototype");
    RegisterInternalCall<&GetTreePrototypes>("MivraEngine.TerrainData::get_treePrototypes");
    RegisterInternalCall<&SetTreePrototypes>("MivraEngine.TerrainData::set_treePrototypes");

    RegisterInternalCall<&CreateTreeRenderer>("MivraEngine.TreeRenderer::INTERNAL_CALL_TreeRenderer");
    RegisterInternalCall<&CleanupTreeRenderer>("MivraEngine.TreeRenderer::Cleanup");
    RegisterInternalCall<&RenderTrees>("MivraEngine.TreeRenderer::Render");
    RegisterInternalCall<&RenderTreeShadowCasters>("MivraEngine.TreeRenderer::RenderShadowCasters");
    RegisterInternalCall<&ReloadTrees>("MivraEngine.TreeRenderer::ReloadTrees");
    RegisterInternalCall<&InjectTree>("MivraEngine.TreeRenderer::InjectTree");
    RegisterInternalCall<&RemoveRenderedTrees>("MivraEngine.TreeRenderer::INTERNAL_CALL_RemoveTrees");
    RegisterInternalCall<&InvalidateImposters>("MivraEngine.TreeRenderer::InvalidateImposters");
    RegisterInternalCall<&GetTreeLightmapIndex>("MivraEngine.TreeRenderer::get_lightmapIndex");
    RegisterInternalCall<&SetTreeLightmapIndex>("MivraEngine.TreeRenderer::set_lightmapIndex");

    // The mode shares the getter template with the other settings but has its own setter.
    RegisterInternalCall<&GetWind<&WindZone::m_Mode>>("MivraEngine.WindZone::get_mode");
    RegisterInternalCall<&SetWindMode>("MivraEngine.WindZone::set_mode");
    RegisterInternalCall<&GetWind<&WindZone::m_Radius>>("MivraEngine.WindZone::get_radius");
    RegisterInternalCall<&SetWind<&WindZone::m_Radius>>("MivraEngine.WindZone::set_radius");
    RegisterInternalCall<&GetWind<&WindZone::m_WindMain>>("MivraEngine.WindZone::get_windMain");
    RegisterInternalCall<&SetWind<&WindZone::m_WindMain>>("MivraEngine.WindZone::set_windMain");
    RegisterInternalCall<&GetWind<&WindZone::m_WindTurbulence>>("MivraEngine.WindZone::get_windTurbulence");
    RegisterInternalCall<&SetWind<&WindZone::m_WindTurbulence>>("MivraEngine.WindZone::set_windTurbulence");
    RegisterInternalCall<&GetWind<&WindZone::m_WindPulseMagnitude>>(
        "MivraEngine.WindZone::get_windPulseMagnitude");
    RegisterInternalCall<&SetWind<&WindZone::m_WindPulseMagnitude>>(
        "MivraEngine.WindZone::set_windPulseMagnitude");
    RegisterInternalCall<&GetWind<&WindZone::m_WindPulseFrequency>>(
        "MivraEngine.WindZone::get_windPulseFrequency");
    RegisterInternalCall<&SetWind<&WindZone::m_WindPulseFrequency>>(
        "MivraEngine.WindZone::set_windPulseFrequency");

    RegisterInternalCall<&GetTreeData>("MivraEngine.Tree::get_data");
    RegisterInternalCall<&SetTreeData>("MivraEngine.Tree::set_data");
}
