/*
 * Exposes terrain data and its height map to scripts, along with the terrain reference of the
 * terrain collider. Each call turns the managed object into its native one and forwards to the
 * height map, the user list or the collider. Block reads and writes are checked against the height
 * map before memory is touched, and they raise a managed exception when they do not fit. Writes
 * come in an immediate and a delayed form, and ComputeDelayedLod follows the delayed one. The
 * registrar at the end binds these functions to their managed names and then runs the other
 * terrain registrars.
 */
#include "Runtime/Export/Generated/Terrain/TerrainBindings.h"

#include "Runtime/Export/Generated/Terrain/TreeBindings.h"

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <mono/metadata/appdomain.h>
#include <vector>

namespace
{
constexpr int kCreatedByCode = 4;

// The result is dereferenced at once, so this is for the object a call is made on. Optional
// arguments go through ScriptingObjectToNativeOrNull instead.
TerrainData& Self(MonoObject* self)
{
    return *ScriptingObjectToNative<TerrainData>(self);
}

// Returns a reference into the terrain, not a copy, so the setters below change the terrain's own
// height map.
Heightmap& HeightmapOf(MonoObject* self)
{
    return Self(self).GetHeightmap();
}

// Stands behind the managed constructor: it makes the native object, gives it defaults and ties it
// to the wrapper that is being constructed. If creation yields null, the wrapper is left unbound.
void Create(MonoObject* self)
{
    auto* terrain = static_cast<TerrainData*>(Object::CreateObjectByClassID(
        TerrainData::kClassID, 0, &GetMivraDefaultAllocator(), kCreateObjectDefault));
    if (terrain == nullptr)
        return;
    terrain->ResetToDefaults();
    // Has to follow ResetToDefaults, so that the resolution requested here is the last one
    // applied.
    terrain->GetHeightmap().SetResolution(0);
    // The wrapper is bound before OnAfterLoad, so the managed and native halves are already joined
    // when that step runs.
    BindManagedWrapper(self, terrain);
    terrain->OnAfterLoad(kCreatedByCode);
}

// Users: anything but a live game object counts as none.
const GameObject* UserOf(MonoObject* user)
{
    return ScriptingObjectToNativeOrNull<GameObject>(user);
}

// HasUser, AddUser and RemoveUser all convert through UserOf, so they agree on which native
// pointer stands for a given user.
MonoBoolean HasUser(MonoObject* self, MonoObject* user)
{
    const GameObject* gameObject = UserOf(user);
    return Self(self).HasUser(gameObject);
}

void AddUser(MonoObject* self, MonoObject* user)
{
    const GameObject* gameObject = UserOf(user);
    Self(self).AddUser(gameObject);
}

void RemoveUser(MonoObject* self, MonoObject* user)
{
    const GameObject* gameObject = UserOf(user);
    Self(self).RemoveUser(gameObject);
}

// Also answers get_heightmapResolution, so scripts read the resolution as the width in samples.
int GetHeightmapWidth(MonoObject* self)
{
    return HeightmapOf(self).GetWidth();
}

int GetHeightmapHeight(MonoObject* self)
{
    return HeightmapOf(self).GetHeight();
}

void SetHeightmapResolution(MonoObject* self, int resolution)
{
    HeightmapOf(self).SetResolution(resolution);
}

Vector3f GetHeightmapScale(MonoObject* self)
{
    return HeightmapOf(self).GetScale();
}

// The size is written through a pointer, which is why it is bound under an INTERNAL_ name, as its
// setter is.
void GetSize(MonoObject* self, Vector3f* size)
{
    *size = HeightmapOf(self).GetSize();
}

void SetSize(MonoObject* self, const Vector3f* size)
{
    HeightmapOf(self).SetSize(*size);
}

// The managed method is an instance method, so the object still arrives, but the answer depends on
// the size alone.
int GetAdjustedSize(MonoObject*, int size)
{
    return Heightmap::GetAdjustedSize(size);
}

float GetHeight(MonoObject* self, int x, int z)
{
    return HeightmapOf(self).GetHeight(x, z);
}

float GetInterpolatedHeight(MonoObject* self, float x, float z)
{
    return HeightmapOf(self).GetInterpolatedHeight(x, z);
}

Vector3f GetInterpolatedNormal(MonoObject* self, float x, float z)
{
    return HeightmapOf(self).GetInterpolatedNormal(x, z);
}

float GetSteepness(MonoObject* self, float x, float z)
{
    return HeightmapOf(self).GetSteepness(x, z);
}

// Being noreturn, it lets the callers carry on after their checks without a return of their own.
[[noreturn]] void RaiseOutOfBounds()
{
    RaiseMivraException("Trying to access out-of-bounds terrain height information.");
}

// Heights travel as [height, width] arrays: the first index runs along z.
MonoArray* GetHeights(MonoObject* self, int xBase, int zBase, int width, int height)
{
    const Heightmap& heightmap = HeightmapOf(self);
    if (!heightmap.IsBlockInside(xBase, zBase, width, height))
        RaiseOutOfBounds();
    // A block of width 3 and height 2 becomes a [2, 3] array of six floats. Rows lie one after
    // another, so [1, 0] is the fourth float and the block can be filled in one run from the
    // first.
    MonoArray* array = CreateManagedArray2D(height, width, mono_get_single_class());
    // An empty block has no first element to take the address of, so the empty array is returned
    // as it is.
    if (array != nullptr && width > 0 && height > 0)
        heightmap.GetHeights(xBase, zBase, width, height, mono_array_addr(array, float, 0));
    return array;
}

void SetHeights(MonoObject* self, int xBase, int zBase, int width, int height, MonoArray* heights,
                bool delayLod)
{
    TerrainData& terrain = Self(self);
    if (heights == nullptr)
        RaiseNullReferenceException();
    // Only the total length is compared, not the shape: width 4 and height 3 need at least 12
    // values. Negative sizes count as 0 here and are left to IsBlockInside. Multiplying as size_t
    // keeps large sizes from overflowing int.
    const bool fits =
        std::size_t(ScriptArrayLength(heights)) >= std::size_t(std::max(width, 0)) * std::max(height, 0);
    if (!fits || !terrain.GetHeightmap().IsBlockInside(xBase, zBase, width, height))
        RaiseOutOfBounds();
    const float* values = width > 0 && height > 0 ? mono_array_addr(heights, float, 0) : nullptr;
    terrain.GetHeightmap().SetHeights(xBase, zBase, width, height, values, delayLod);
    // Tree positions depend on the heights, so an immediate write recalculates them. A delayed
    // write skips this step.
    if (!delayLod)
        terrain.GetTreeDatabase().RecalculateTreePositions();
}

void InternalSetHeights(MonoObject* self, int xBase, int zBase, int width, int height, MonoArray* heights)
{
    SetHeights(self, xBase, zBase, width, height, heights, false);
}

void InternalSetHeightsDelayLod(MonoObject* self, int xBase, int zBase, int width, int height,
                                MonoArray* heights)
{
    SetHeights(self, xBase, zBase, width, height, heights, true);
}

// The height map fills the list with what it recomputed, and scripts receive it as an int array,
// of length 0 when the list is empty.
MonoArray* ComputeDelayedLod(MonoObject* self)
{
    std::vector<int> recomputed;
    HeightmapOf(self).ComputeDelayedLod(recomputed);
    return CreateManagedArrayFromBuffer(recomputed.data(), int(recomputed.size()), mono_get_int32_class());
}

// Here self is a TerrainCollider, so the Self helper, which converts to TerrainData, must not be
// used.
MonoObject* GetColliderTerrainData(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingObjectToNative<TerrainCollider>(self)->GetTerrainData());
}

// A null or destroyed terrain is turned into an empty reference, which detaches the collider from
// its terrain data.
void SetColliderTerrainData(MonoObject* self, MonoObject* terrainData)
{
    TerrainCollider& collider = *ScriptingObjectToNative<TerrainCollider>(self);
    collider.SetTerrainData(PPtr<TerrainData>(ScriptingObjectToNativeOrNull<TerrainData>(terrainData)));
}
} // namespace

// The strings must match the managed class and method names exactly, since they are what links a
// script call to its function.
void RegisterTerrainBindings()
{
    RegisterInternalCall<&Create>("MivraEngine.TerrainData::.ctor");
    RegisterInternalCall<&HasUser>("MivraEngine.TerrainData::HasUser");
    RegisterInternalCall<&AddUser>("MivraEngine.TerrainData::AddUser");
    RegisterInternalCall<&RemoveUser>("MivraEngine.TerrainData::RemoveUser");
    RegisterInternalCall<&GetHeightmapWidth>("MivraEngine.TerrainData::get_heightmapWidth");
    RegisterInternalCall<&GetHeightmapHeight>("MivraEngine.TerrainData::get_heightmapHeight");
    RegisterInternalCall<&GetHeightmapWidth>("MivraEngine.TerrainData::get_heightmapResolution");
    RegisterInternalCall<&SetHeightmapResolution>("MivraEngine.TerrainData::set_heightmapResolution");
    RegisterInternalCall<&GetHeightmapScale>("MivraEngine.TerrainData::get_heightmapScale");
    RegisterInternalCall<&GetSize>("MivraEngine.TerrainData::INTERNAL_get_size");
    RegisterInternalCall<&SetSize>("MivraEngine.TerrainData::INTERNAL_set_size");
    RegisterInternalCall<&GetAdjustedSize>("MivraEngine.TerrainData::GetAdjustedSize");
    RegisterInternalCall<&GetHeight>("MivraEngine.TerrainData::GetHeight");
    RegisterInternalCall<&GetInterpolatedHeight>("MivraEngine.TerrainData::GetInterpolatedHeight");
    RegisterInternalCall<&GetInterpolatedNormal>("MivraEngine.TerrainData::GetInterpolatedNormal");
    RegisterInternalCall<&GetSteepness>("MivraEngine.TerrainData::GetSteepness");
    RegisterInternalCall<&GetHeights>("MivraEngine.TerrainData::GetHeights");
    RegisterInternalCall<&InternalSetHeights>("MivraEngine.TerrainData::Internal_SetHeights");
    RegisterInternalCall<&InternalSetHeightsDelayLod>("MivraEngine.TerrainData::Internal_SetHeightsDelayLOD");
    RegisterInternalCall<&ComputeDelayedLod>("MivraEngine.TerrainData::ComputeDelayedLod");
    RegisterInternalCall<&GetColliderTerrainData>("MivraEngine.TerrainCollider::get_terrainData");
    RegisterInternalCall<&SetColliderTerrainData>("MivraEngine.TerrainCollider::set_terrainData");
    RegisterTerrainRendererBindings();
    RegisterTerrainSplatBindings();
    RegisterTreeBindings();
    RegisterTerrainDetailBindings();
}
