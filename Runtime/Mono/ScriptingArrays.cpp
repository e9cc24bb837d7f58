/*
 * Allocates managed arrays in the current domain and fills the one-dimensional ones from native
 * memory. Both buffer functions go through one allocator that checks the element class and clamps
 * the count, then copy as many elements as the array really has. The multi-dimensional functions
 * only allocate.
 */
#include "Runtime/Mono/ScriptingArrays.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <mono/metadata/appdomain.h>

namespace
{
// Null, after a report, for a class whose elements are references.
MonoArray* NewValueArray(int count, MonoClass* elementClass)
{
    if (elementClass == nullptr || !mono_class_is_valuetype(elementClass))
    {
        ErrorString(std::string("A managed array of ") +
                    (elementClass != nullptr ? mono_class_get_name(elementClass) : "(no class)") +
                    " cannot be filled from a native buffer");
        return nullptr;
    }
    // The clamp comes before the cast: a count of -3 would otherwise turn into a huge unsigned
    // length.
    return mono_array_new(mono_domain_get(), elementClass, static_cast<uintptr_t>(std::max(count, 0)));
}

MonoArray* NewMultiDimensionalArray(MonoClass* elementClass, uintptr_t* lengths, int rank)
{
    // Unlike the buffer functions, a null class gives null here without a report.
    if (elementClass == nullptr)
        return nullptr;
    return mono_array_new_full(mono_domain_get(), mono_array_class_get(elementClass, rank), lengths, nullptr);
}

uintptr_t Length(int length)
{
    return static_cast<uintptr_t>(std::max(length, 0));
}
} // namespace

int ScriptArrayLength(MonoArray* array)
{
    return array != nullptr ? ScriptArrayLengthUnchecked(array) : 0;
}

MonoArray* CreateManagedArrayFromBuffer(const void* source, int count, MonoClass* elementClass)
{
    MonoArray* array = NewValueArray(source != nullptr ? count : 0, elementClass);
    // Taken from the array, not from count: a refused class gives a null array and so length 0,
    // which skips the copy.
    const int length = ScriptArrayLength(array);
    if (length > 0)
    {
        const int size = mono_class_array_element_size(elementClass);
        std::memcpy(mono_array_addr_with_size(array, size, 0), source,
                    static_cast<std::size_t>(length) * size);
    }
    return array;
}

MonoArray* CreateManagedArrayFromStridedBuffer(const void* source, int count, MonoClass* elementClass,
                                               std::size_t stride)
{
    MonoArray* array = NewValueArray(source != nullptr ? count : 0, elementClass);
    const int length = ScriptArrayLength(array);
    if (length > 0)
    {
        const int size = mono_class_array_element_size(elementClass);
        const char* from = static_cast<const char*>(source);
        // Each step copies one element's size, not the stride. With 3 elements of 12 bytes and
        // stride 16, the last copy reads bytes 32 to 43, so the source must hold at least 44
        // bytes.
        for (int i = 0; i < length; ++i)
            std::memcpy(mono_array_addr_with_size(array, size, i), from + i * stride, size);
    }
    return array;
}

MonoArray* CreateManagedArray2D(int length0, int length1, MonoClass* elementClass)
{
    uintptr_t lengths[] = {Length(length0), Length(length1)};
    return NewMultiDimensionalArray(elementClass, lengths, 2);
}

MonoArray* CreateManagedArray3D(int length0, int length1, int length2, MonoClass* elementClass)
{
    uintptr_t lengths[] = {Length(length0), Length(length1), Length(length2)};
    return NewMultiDimensionalArray(elementClass, lengths, 3);
}
