#pragma once
// Managed arrays made from native buffers, and their lengths.

#include <cstddef>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

// 0 for null.
int ScriptArrayLength(MonoArray* array);
inline int ScriptArrayLengthUnchecked(MonoArray* array)
{
    return static_cast<int>(mono_array_length(array));
}

// An array of count elements of a value-type class, filled with one block
// copy of count x element size bytes. A null source or a count below 1
// gives an empty array; a class that is not a value type is reported and
// gives null, since raw bytes cannot stand for references.
MonoArray* CreateManagedArrayFromBuffer(const void* source, int count, MonoClass* elementClass);
// The same, element i taken from source offset i x stride.
MonoArray* CreateManagedArrayFromStridedBuffer(const void* source, int count, MonoClass* elementClass,
                                               std::size_t stride);

// Rank-2 and rank-3 arrays with zero lower bounds and zeroed elements;
// negative lengths count as 0.
MonoArray* CreateManagedArray2D(int length0, int length1, MonoClass* elementClass);
MonoArray* CreateManagedArray3D(int length0, int length1, int length2, MonoClass* elementClass);
