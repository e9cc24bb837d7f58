#pragma once
// What the graphics bindings share: the script classes of their arrays and
// the elements of the arrays that scripts hand in.

#include "Runtime/Mono/ScriptingArrays.h"

#include <mono/metadata/object.h>

// Null while no game assemblies are loaded.
MonoClass* GetGraphicsCommonClass(int index);

// The elements of a value-type array read in place; null for a null or
// empty array.
template <class T> T* ScriptArrayElements(MonoArray* array)
{
    if (ScriptArrayLength(array) == 0)
        return nullptr;
    return reinterpret_cast<T*>(mono_array_addr_with_size(array, sizeof(T), 0));
}

// For the web requests: a downloaded image without cross-domain permission
// reached a texture, so scripts may no longer read the screen.
void ForbidScreenRead();

void RegisterTextureBindings();
void RegisterMeshBindings();
void RegisterRenderTextureBindings();
void RegisterMovieTextureBindings();
