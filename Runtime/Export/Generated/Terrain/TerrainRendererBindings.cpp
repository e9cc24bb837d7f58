/*
 * Lets managed scripts drive a native terrain renderer through Mono internal calls. The managed
 * object holds a raw pointer to its TerrainRenderer: Construct creates the renderer and stores the
 * pointer, and Dispose clears it and frees the renderer. The calls in between fetch the pointer
 * through Renderer, which raises when there is none, and then forward their arguments. Terrain
 * data crosses over as an instance ID, while cameras and neighbours cross as pointers that may be
 * null.
 */
#include "Runtime/Export/Generated/Terrain/TerrainBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"

namespace
{
// A null object and a disposed one look the same to the caller, since both give a null pointer.
TerrainRenderer* RendererOrNull(MonoObject* renderer)
{
    return renderer != nullptr ? static_cast<TerrainRenderer*>(GetManagedRecordPointer(renderer)) : nullptr;
}

// A disposed renderer is no renderer: its calls raise instead of reaching
// freed memory.
TerrainRenderer& Renderer(MonoObject* self)
{
    TerrainRenderer* renderer = RendererOrNull(self);
    if (renderer == nullptr)
        RaiseNullReferenceException();
    return *renderer;
}

// The unnamed integer is ignored. The position comes by pointer and is copied from, so a null one
// raises before anything is allocated.
void Construct(MonoObject* self, int, MonoObject* terrainData, const Vector3f* position, int lightmapIndex)
{
    if (self == nullptr || position == nullptr)
        RaiseNullReferenceException();
    auto* renderer = new TerrainRenderer(GetScriptingInstanceID(terrainData), *position, lightmapIndex);
    // When the pointer cannot be stored, no managed object owns the new renderer, so it is freed
    // here.
    if (!SetManagedRecordPointer(self, renderer))
        delete renderer;
}

// Null or already disposed objects return quietly, so a second Dispose does nothing.
void Dispose(MonoObject* self)
{
    TerrainRenderer* renderer = RendererOrNull(self);
    if (renderer == nullptr)
        return;
    renderer->Dispose();
    // Cleared before the delete, so that the managed object does not keep a pointer to freed
    // memory.
    SetManagedRecordPointer(self, nullptr);
    delete renderer;
}

void ReloadAll(MonoObject* self)
{
    Renderer(self).ReloadAll();
}

void ReloadPrecomputedError(MonoObject* self)
{
    Renderer(self).ReloadPrecomputedError();
}

void ReloadBounds(MonoObject* self)
{
    Renderer(self).ReloadBounds();
}

// A null camera is passed on as a null pointer rather than raising here.
void RenderStep1(MonoObject* self, MonoObject* camera, int maxLodLevel, float pixelError,
                 float baseMapDistance)
{
    Renderer(self).RenderStep1(ScriptingObjectToNativeOrNull<Camera>(camera), maxLodLevel, pixelError,
                               baseMapDistance);
}

void RenderStep2(MonoObject* self)
{
    Renderer(self).RenderStep2();
}

void RenderStep3(MonoObject* self, MonoObject* camera, int layer, MonoBoolean castShadows)
{
    Renderer(self).RenderStep3(ScriptingObjectToNativeOrNull<Camera>(camera), layer, castShadows);
}

// Only self must be a live renderer. A null or disposed neighbour becomes a null pointer, which
// stands for no neighbour on that side.
void SetNeighbors(MonoObject* self, MonoObject* left, MonoObject* top, MonoObject* right, MonoObject* bottom)
{
    Renderer(self).SetNeighbors(RendererOrNull(left), RendererOrNull(top), RendererOrNull(right),
                                RendererOrNull(bottom));
}

MonoObject* GetTerrainData(MonoObject* self)
{
    return GetOrCreateManagedWrapper(Renderer(self).GetTerrainData());
}

void SetTerrainData(MonoObject* self, MonoObject* terrainData)
{
    Renderer(self).SetTerrainData(GetScriptingInstanceID(terrainData));
}

int GetLightmapIndex(MonoObject* self)
{
    return Renderer(self).GetLightmapIndex();
}

void SetLightmapIndex(MonoObject* self, int index)
{
    Renderer(self).SetLightmapIndex(index);
}

// Does nothing, not even a check of the object, but stays registered so that the managed call
// resolves.
void SetLightmapSize(MonoObject*, int, int) {}
} // namespace

// Mono finds each function by this string, so it must match the managed namespace, class and
// method exactly.
void RegisterTerrainRendererBindings()
{
    RegisterInternalCall<&Construct>("MivraEngine.TerrainRenderer::INTERNAL_CALL_TerrainRenderer");
    RegisterInternalCall<&Dispose>("MivraEngine.TerrainRenderer::Dispose");
    RegisterInternalCall<&ReloadAll>("MivraEngine.TerrainRenderer::ReloadAll");
    RegisterInternalCall<&ReloadPrecomputedError>("MivraEngine.TerrainRenderer::ReloadPrecomputedError");
    RegisterInternalCall<&ReloadBounds>("MivraEngine.TerrainRenderer::ReloadBounds");
    RegisterInternalCall<&RenderStep1>("MivraEngine.TerrainRenderer::Internal_RenderStep1");
    RegisterInternalCall<&RenderStep2>("MivraEngine.TerrainRenderer::RenderStep2");
    RegisterInternalCall<&RenderStep3>("MivraEngine.TerrainRenderer::RenderStep3");
    RegisterInternalCall<&SetNeighbors>("MivraEngine.TerrainRenderer::SetNeighbors");
    RegisterInternalCall<&GetTerrainData>("MivraEngine.TerrainRenderer::get_terrainData");
    RegisterInternalCall<&SetTerrainData>("MivraEngine.TerrainRenderer::set_terrainData");
    RegisterInternalCall<&GetLightmapIndex>("MivraEngine.TerrainRenderer::get_lightmapIndex");
    RegisterInternalCall<&SetLightmapIndex>("MivraEngine.TerrainRenderer::set_lightmapIndex");
    RegisterInternalCall<&SetLightmapSize>("MivraEngine.TerrainRenderer::SetLightmapSize");
}
