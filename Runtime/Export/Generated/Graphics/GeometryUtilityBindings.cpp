/*
 * Two script calls that work on a managed Plane array in place, without copying its elements. Both
 * use PlanesOf to view the array as a span and then hand the work to the engine's math routines.
 * The registrar ties each function to its script name.
 */
#include "Runtime/Export/Generated/Graphics/GeometryUtilityBindings.h"

#include "Runtime/Camera/Scene.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"

#include <mono/metadata/object.h>

#include <span>

namespace
{
static_assert(sizeof(Plane) == 16, "the script's Plane is four floats");

std::span<Plane> PlanesOf(MonoArray* planes)
{
    // The address of element 0 is taken only when there is such an element; otherwise the span is
    // null with a length of 0.
    const int count = ScriptArrayLength(planes);
    return {count > 0 ? mono_array_addr(planes, Plane, 0) : nullptr, static_cast<std::size_t>(count)};
}

// A shorter array would be written past its end.
void ExtractPlanes(MonoArray* planes, const Matrix4x4f* matrix)
{
    const std::span<Plane> out = PlanesOf(planes);
    if (out.size() < 6)
        RaiseMivraException("GeometryUtility.ExtractPlanes needs an array of 6 planes");
    ExtractProjectionPlanes(*matrix, out.data());
}

// An empty or null array passes every box.
MonoBoolean TestPlanes(MonoArray* planes, const AABB* box)
{
    const std::span<Plane> in = PlanesOf(planes);
    return TestPlanesAABB(in, static_cast<int>(in.size()), *box);
}
} // namespace

void RegisterGeometryUtilityBindings()
{
    RegisterInternalCall<&ExtractPlanes>("MivraEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes");
    RegisterInternalCall<&TestPlanes>("MivraEngine.GeometryUtility::INTERNAL_CALL_TestPlanesAABB");
}
