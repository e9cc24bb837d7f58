/*
 * Exposes line and trail renderers, projectors and occlusion areas to scripts. Plain values go
 * through the ComponentGet and ComponentSet templates, which are given the component type and its
 * member function at registration. Hand-written functions cover what those do not fit: vectors and
 * colours passed by pointer, materials that need a wrapper, the layer bits and the checked vertex
 * count. RegisterStripAndProjectorBindings runs the two registration halves, one for lines and
 * trails, the other for projectors and areas.
 */
#include "Runtime/Export/Generated/Graphics/StripAndProjectorBindings.h"

#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Export/Generated/Graphics/MaterialBindings.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A getter and a setter of one value of a component, by its member functions.
template <class T, class Value, Value (T::*Get)() const> auto ComponentGet(MonoObject* self)
{
    // Only the chosen branch is compiled for a given Value, which lets the deduced return type
    // differ: MonoBoolean for bool getters, the value's own type otherwise. With an ordinary if,
    // the two returns would conflict for bool.
    if constexpr (std::is_same_v<Value, bool>)
        return static_cast<MonoBoolean>((ScriptingObjectToNative<T>(self)->*Get)());
    else
        return (ScriptingObjectToNative<T>(self)->*Get)();
}

// For values with the same type on both sides, such as the float widths and clip planes. Bool
// properties use ComponentSetFlag, because scripts pass them as MonoBoolean.
template <class T, class Value, void (T::*Set)(Value)> void ComponentSet(MonoObject* self, Value value)
{
    (ScriptingObjectToNative<T>(self)->*Set)(value);
}

// Value is the type the native setter takes, while the script's argument is always a MonoBoolean.
// Comparing with zero maps every non-zero value to true.
template <class T, class Value, void (T::*Set)(Value)>
void ComponentSetFlag(MonoObject* self, MonoBoolean value)
{
    (ScriptingObjectToNative<T>(self)->*Set)(value != 0);
}

LineRenderer& LineOf(MonoObject* self)
{
    return *ScriptingObjectToNative<LineRenderer>(self);
}

void SetLinePosition(MonoObject* self, int index, const Vector3f* position)
{
    LineOf(self).SetPosition(index, *position);
}

// A negative count would arrive as a huge unsigned one: refused, as are
// counts no line could be drawn with.
void SetLineVertexCount(MonoObject* self, int count)
{
    // Looked up before the count is checked, because the error report carries the line's instance
    // ID.
    LineRenderer& line = LineOf(self);
    // The sign is tested first, so the cast only ever sees counts of zero or more; -1 would turn
    // into 4294967295. A count equal to kMaxLineVertexCount is still accepted. A refused count
    // leaves the line as it was.
    if (count < 0 || static_cast<std::uint32_t>(count) > kMaxLineVertexCount)
    {
        ReportLogMessage(count < 0 ? "LineRenderer.SetVertexCount count must not be negative"
                                   : "LineRenderer.SetVertexCount count is too large",
                         0, kGraphicsReportFile, __LINE__, kLogModeError, line.GetInstanceID(), 0);
        return;
    }
    line.SetVertexCount(static_cast<std::uint32_t>(count));
}

void SetLineColors(MonoObject* self, const ColorRGBAf* start, const ColorRGBAf* end)
{
    // The colours arrive as pointers, since they are structures; the two floats of SetLineWidth
    // come by value.
    LineOf(self).SetColors(*start, *end);
}

void SetLineWidth(MonoObject* self, float start, float end)
{
    LineOf(self).SetWidth(start, end);
}

MonoObject* GetProjectorMaterial(MonoObject* self)
{
    // Passes on the projector's own material, with no copy made for the caller as Renderer's
    // material getter may do.
    return GetOrCreateManagedWrapper(ScriptingObjectToNative<Projector>(self)->GetMaterial());
}

void SetProjectorMaterial(MonoObject* self, MonoObject* material)
{
    // Null is allowed and reaches the projector as a null pointer. The argument is converted
    // before self is looked up.
    Material* value = ScriptingObjectToNativeOrNull<Material>(material);
    ScriptingObjectToNative<Projector>(self)->SetMaterial(value);
}

int GetProjectorIgnoreLayers(MonoObject* self)
{
    // The projector keeps the layers unsigned while scripts use a signed int. The cast keeps all
    // 32 bits, so 0xFFFFFFFF reads as -1, and the setter turns -1 back into 0xFFFFFFFF.
    return static_cast<int>(ScriptingObjectToNative<Projector>(self)->GetIgnoreLayers());
}

void SetProjectorIgnoreLayers(MonoObject* self, int layers)
{
    ScriptingObjectToNative<Projector>(self)->SetIgnoreLayers(static_cast<std::uint32_t>(layers));
}

// The field is a template argument, so this one function serves both m_Size and m_Center. The
// vector goes out through a pointer, as the INTERNAL_get_ names registered for it expect.
template <Vector3f OcclusionArea::*Field> void GetAreaVector(MonoObject* self, Vector3f* out)
{
    *out = ScriptingObjectToNative<OcclusionArea>(self)->*Field;
}

template <Vector3f OcclusionArea::*Field> void SetAreaVector(MonoObject* self, const Vector3f* value)
{
    // Stores directly into the chosen field; no member function of OcclusionArea takes part.
    ScriptingObjectToNative<OcclusionArea>(self)->*Field = *value;
}

// The types given here must fit the member functions exactly: a getter has to be const and return
// Value itself, or the template argument does not match and the build fails. That catches a
// changed getter at compile time.
void RegisterLineAndTrail()
{
    RegisterInternalCall<&ComponentGet<LineRenderer, bool, &LineRenderer::GetUseWorldSpace>>(
        "MivraEngine.LineRenderer::get_useWorldSpace");
    RegisterInternalCall<&ComponentSetFlag<LineRenderer, bool, &LineRenderer::SetUseWorldSpace>>(
        "MivraEngine.LineRenderer::set_useWorldSpace");
    RegisterInternalCall<&SetLinePosition>("MivraEngine.LineRenderer::INTERNAL_CALL_SetPosition");
    RegisterInternalCall<&SetLineVertexCount>("MivraEngine.LineRenderer::INTERNAL_CALL_SetVertexCount");
    RegisterInternalCall<&SetLineColors>("MivraEngine.LineRenderer::INTERNAL_CALL_SetColors");
    RegisterInternalCall<&SetLineWidth>("MivraEngine.LineRenderer::INTERNAL_CALL_SetWidth");

    using Trail = TrailRenderer;
    RegisterInternalCall<&ComponentGet<Trail, float, &Trail::GetTime>>("MivraEngine.TrailRenderer::get_time");
    RegisterInternalCall<&ComponentSet<Trail, float, &Trail::SetTime>>("MivraEngine.TrailRenderer::set_time");
    RegisterInternalCall<&ComponentGet<Trail, float, &Trail::GetStartWidth>>(
        "MivraEngine.TrailRenderer::get_startWidth");
    RegisterInternalCall<&ComponentSet<Trail, float, &Trail::SetStartWidth>>(
        "MivraEngine.TrailRenderer::set_startWidth");
    RegisterInternalCall<&ComponentGet<Trail, float, &Trail::GetEndWidth>>(
        "MivraEngine.TrailRenderer::get_endWidth");
    RegisterInternalCall<&ComponentSet<Trail, float, &Trail::SetEndWidth>>(
        "MivraEngine.TrailRenderer::set_endWidth");
    RegisterInternalCall<&ComponentGet<Trail, bool, &Trail::GetAutodestruct>>(
        "MivraEngine.TrailRenderer::get_autodestruct");
    RegisterInternalCall<&ComponentSetFlag<Trail, bool, &Trail::SetAutodestruct>>(
        "MivraEngine.TrailRenderer::set_autodestruct");
}

// Both components need more than the templates offer: the projector's layers and material have
// functions of their own, and the area's vectors go through field pointers.
void RegisterProjectorAndArea()
{
    using P = Projector;
    RegisterInternalCall<&ComponentGet<P, float, &P::GetNearClipPlane>>(
        "MivraEngine.Projector::get_nearClipPlane");
    RegisterInternalCall<&ComponentSet<P, float, &P::SetNearClipPlane>>(
        "MivraEngine.Projector::set_nearClipPlane");
    RegisterInternalCall<&ComponentGet<P, float, &P::GetFarClipPlane>>(
        "MivraEngine.Projector::get_farClipPlane");
    RegisterInternalCall<&ComponentSet<P, float, &P::SetFarClipPlane>>(
        "MivraEngine.Projector::set_farClipPlane");
    RegisterInternalCall<&ComponentGet<P, float, &P::GetFieldOfView>>(
        "MivraEngine.Projector::get_fieldOfView");
    RegisterInternalCall<&ComponentSet<P, float, &P::SetFieldOfView>>(
        "MivraEngine.Projector::set_fieldOfView");
    RegisterInternalCall<&ComponentGet<P, float, &P::GetAspectRatio>>(
        "MivraEngine.Projector::get_aspectRatio");
    RegisterInternalCall<&ComponentSet<P, float, &P::SetAspectRatio>>(
        "MivraEngine.Projector::set_aspectRatio");
    RegisterInternalCall<&ComponentGet<P, bool, &P::GetOrthographic>>(
        "MivraEngine.Projector::get_orthographic");
    RegisterInternalCall<&ComponentSetFlag<P, bool, &P::SetOrthographic>>(
        "MivraEngine.Projector::set_orthographic");
    RegisterInternalCall<&ComponentGet<P, float, &P::GetOrthographicSize>>(
        "MivraEngine.Projector::get_orthographicSize");
    RegisterInternalCall<&ComponentSet<P, float, &P::SetOrthographicSize>>(
        "MivraEngine.Projector::set_orthographicSize");
    RegisterInternalCall<&GetProjectorIgnoreLayers>("MivraEngine.Projector::get_ignoreLayers");
    RegisterInternalCall<&SetProjectorIgnoreLayers>("MivraEngine.Projector::set_ignoreLayers");
    RegisterInternalCall<&GetProjectorMaterial>("MivraEngine.Projector::get_material");
    RegisterInternalCall<&SetProjectorMaterial>("MivraEngine.Projector::set_material");

    // Size and centre differ only in the field named here, so the getter and setter of one
    // property must name the same field.
    RegisterInternalCall<&GetAreaVector<&OcclusionArea::m_Size>>(
        "MivraEngine.OcclusionArea::INTERNAL_get_size");
    RegisterInternalCall<&SetAreaVector<&OcclusionArea::m_Size>>(
        "MivraEngine.OcclusionArea::INTERNAL_set_size");
    RegisterInternalCall<&GetAreaVector<&OcclusionArea::m_Center>>(
        "MivraEngine.OcclusionArea::INTERNAL_get_center");
    RegisterInternalCall<&SetAreaVector<&OcclusionArea::m_Center>>(
        "MivraEngine.OcclusionArea::INTERNAL_set_center");
}
} // namespace

// The only function here visible to other files. The two halves register different script names,
// so neither depends on the other having run.
void RegisterStripAndProjectorBindings()
{
    RegisterLineAndTrail();
    RegisterProjectorAndArea();
}
