/*
 * Takes the script's blit and texture drawing calls, converts their managed references to native
 * objects and passes them to the image filter and GUI drawing code. The two material forms share
 * BlitMaterial, which reports a missing material and makes the call end without drawing. Sources,
 * destinations and DrawTexture's material may be null and are passed on as such.
 */
#include "Runtime/Export/Generated/Graphics/BlitBindings.h"

#include "Runtime/Camera/GUITextureDrawing.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Export/Generated/Graphics/MaterialBindings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/object.h>

namespace
{
// The script's record, field by field; references are the runtime's object
// pointers.
struct DrawTextureArguments
{
    // DrawTexture reads the script's structure through a raw pointer, so field order and sizes
    // must agree on both sides. A field added or moved on one side alone shifts those after it.
    Rectf screenRect;
    MonoObject* texture;
    Rectf sourceRect;
    int leftBorder;
    int rightBorder;
    int topBorder;
    int bottomBorder;
    ColorRGBA32 color;
    MonoObject* material;
};

// Null, with the report, when the script passed no usable material.
Material* BlitMaterial(MonoObject* material, const char* message, int line)
{
    // The line comes from the caller's __LINE__, so the report points at the blit call that
    // failed, not at this helper. Callers must test the result before using it.
    Material* native = ScriptingObjectToNativeOrNull<Material>(material);
    if (native == nullptr)
        ReportLogMessage(message, 0, kGraphicsReportFile, line, kLogModeError, 0, 0);
    return native;
}

void BlitCopy(MonoObject* source, MonoObject* destination)
{
    Blit(ScriptingObjectToNativeOrNull<Texture>(source),
         ScriptingObjectToNativeOrNull<RenderTexture>(destination));
}

void BlitMaterialPass(MonoObject* source, MonoObject* destination, MonoObject* material, int pass)
{
    Material* native = BlitMaterial(material, "Graphics.Blit: material is null", __LINE__);
    if (native == nullptr)
        return;
    BlitWithMaterial(ScriptingObjectToNativeOrNull<Texture>(source),
                     ScriptingObjectToNativeOrNull<RenderTexture>(destination), *native, pass);
}

void BlitMultiTapOffsets(MonoObject* source, MonoObject* destination, MonoObject* material,
                         MonoArray* offsets)
{
    Material* native = BlitMaterial(material, "Graphics.BlitMultiTap: material is null", __LINE__);
    if (native == nullptr)
        return;
    const int count = ScriptArrayLength(offsets);
    // The address of element 0 is taken only when there is one. Three offsets give count 3 and a
    // pointer to the first of three adjacent vectors in the array itself; an empty array gives 0
    // and null.
    const Vector2f* first = count > 0 ? mono_array_addr(offsets, Vector2f, 0) : nullptr;
    BlitMultiTap(ScriptingObjectToNativeOrNull<Texture>(source),
                 ScriptingObjectToNativeOrNull<RenderTexture>(destination), *native, count, first);
}

void DrawTexture(const DrawTextureArguments* arguments)
{
    // Tested before the fields are read, since the structure itself arrives by pointer.
    if (arguments == nullptr)
        RaiseNullReferenceException();
    // Filled by position in the order left, right, top, bottom, which must stay the order of the
    // fields in GUITextureBorders.
    const GUITextureBorders borders{arguments->leftBorder, arguments->rightBorder, arguments->topBorder,
                                    arguments->bottomBorder};
    DrawGUITexture(arguments->screenRect, ScriptingObjectToNativeOrNull<Texture>(arguments->texture),
                   arguments->sourceRect, borders, arguments->color,
                   ScriptingObjectToNativeOrNull<Material>(arguments->material));
}
} // namespace

void RegisterBlitBindings()
{
    RegisterInternalCall<&BlitCopy>("MivraEngine.Graphics::Blit");
    RegisterInternalCall<&BlitMaterialPass>("MivraEngine.Graphics::Internal_BlitMaterial");
    RegisterInternalCall<&BlitMultiTapOffsets>("MivraEngine.Graphics::Internal_BlitMultiTap");
    RegisterInternalCall<&DrawTexture>("MivraEngine.Graphics::DrawTexture");
}
