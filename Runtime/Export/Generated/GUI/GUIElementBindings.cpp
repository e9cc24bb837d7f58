/*
 * Carries script calls on screen-space texts, textures and their hit tests over to the native
 * objects. A call arrives with a managed object, which TextSelf, TextureSelf or a direct
 * conversion turns into a native reference; results go back as plain values, through an out
 * pointer, or as a managed wrapper. Material, texture and camera arguments may be missing and then
 * reach the native side as null, while a font travels as an instance ID. No state is kept here
 * between calls, and scripts can reach none of this until RegisterGUIElementBindings has tied the
 * functions to their managed names.
 */
#include "Runtime/Export/Generated/GUI/GUIElementBindings.h"

#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <string>

namespace
{
// The converted pointer is dereferenced with no test here, so a missing object has to be stopped
// inside ScriptingObjectToNative.
GUIText& TextSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<GUIText>(self);
}

GUITexture& TextureSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<GUITexture>(self);
}

// The accessor is a template argument, so each instantiation is a plain function of its own whose
// address can be registered. Get must be const and return exactly Value: a getter returning an
// enum would not fit the int form.
template <class Value, Value (GUIText::*Get)() const> Value TextGetter(MonoObject* self)
{
    return (TextSelf(self).*Get)();
}

template <class Value, void (GUIText::*Set)(Value)> void TextSetter(MonoObject* self, Value value)
{
    (TextSelf(self).*Set)(value);
}

MonoString* GetText(MonoObject* self)
{
    return StringToManagedString(TextSelf(self).GetText());
}

// Converted first: a bad text object still gets its argument read.
void SetText(MonoObject* self, MonoString* text)
{
    const std::string converted = ManagedStringToString(text);
    TextSelf(self).SetText(converted);
}

// The text's own copy of what it is drawn with, made on first read.
MonoObject* GetTextMaterial(MonoObject* self)
{
    Material* material = TextSelf(self).GetMaterial();
    // A text with no material set starts from the built-in font material, so there is something to
    // copy for it.
    if (material == nullptr)
        material = static_cast<Material*>(GetBuiltinResource(Material::kClassID, "Font.mat"));
    GUIText& text = TextSelf(self);
    // This may hand back the same material or another one made for this text. Only another one is
    // stored, so a read that gets the same material back leaves the text unchanged.
    Material* owned = InstantiateMaterialForOwner(material, &text, false);
    if (owned != material)
        text.SetMaterial(owned);
    return GetOrCreateManagedWrapper(owned);
}

void SetTextMaterial(MonoObject* self, MonoObject* material)
{
    // Null is passed on rather than refused. If the text then reports no material, the next
    // GetTextMaterial falls back to the built-in one.
    Material* converted = ScriptingObjectToNativeOrNull<Material>(material);
    TextSelf(self).SetMaterial(converted);
}

void GetPixelOffset(MonoObject* self, Vector2f* out)
{
    *out = TextSelf(self).GetPixelOffset();
}

void SetPixelOffset(MonoObject* self, const Vector2f* offset)
{
    // The offset comes by pointer and must not be null, since it is read without a test.
    TextSelf(self).SetPixelOffset(*offset);
}

MonoObject* GetTextFont(MonoObject* self)
{
    return GetOrCreateManagedWrapper(TextSelf(self).GetFont());
}

// Stored by instance ID, whatever the object is.
void SetTextFont(MonoObject* self, MonoObject* font)
{
    TextSelf(self).SetFont(PPtr<Font>(GetScriptingInstanceID(font)));
}

MonoObject* GetTexture(MonoObject* self)
{
    return GetOrCreateManagedWrapper(TextureSelf(self).GetTexture());
}

void SetTexture(MonoObject* self, MonoObject* texture)
{
    Texture* converted = ScriptingObjectToNativeOrNull<Texture>(texture);
    TextureSelf(self).SetTexture(converted);
}

void GetColor(MonoObject* self, ColorRGBAf* out)
{
    *out = TextureSelf(self).GetColor();
}

void SetColor(MonoObject* self, const ColorRGBAf* color)
{
    TextureSelf(self).SetColor(*color);
}

void GetPixelInset(MonoObject* self, Rectf* out)
{
    *out = TextureSelf(self).GetPixelInset();
}

void SetPixelInset(MonoObject* self, const Rectf* inset)
{
    TextureSelf(self).SetPixelInset(*inset);
}

// Only x and y of the position count.
MonoBoolean ElementHitTest(MonoObject* self, const Vector3f* screenPosition, MonoObject* camera)
{
    Camera* against = ScriptingObjectToNativeOrNull<Camera>(camera);
    // Depth is dropped before the test: a position of (120, 45, 9) is tested as (120, 45, 0).
    const Vector3f point(screenPosition->x, screenPosition->y, 0);
    return ScriptingObjectToNative<GUIElement>(self)->HitTest(point, against);
}

Rectf GetScreenRect(MonoObject* self, MonoObject* camera)
{
    GUIElement& element = *ScriptingObjectToNative<GUIElement>(self);
    // The element is converted before the camera, and a missing camera is passed on as null for
    // the element to deal with.
    return element.GetScreenRect(ScriptingObjectToNativeOrNull<Camera>(camera));
}

MonoObject* LayerHitTest(MonoObject* self, const Vector3f* screenPosition)
{
    // Flattened in the same way as in ElementHitTest, but the layer takes no camera and answers
    // with the element it found instead of a yes or no.
    const Vector3f point(screenPosition->x, screenPosition->y, 0);
    return GetOrCreateManagedWrapper(ScriptingObjectToNative<GUILayer>(self)->HitTest(point));
}

void RegisterGUITextBindings()
{
    using T = GUIText;
    const std::string prefix = "MivraEngine.GUIText::";
    // Each name is a temporary string that lives until the end of its statement, so the pointer
    // from c_str() holds only during the registration call. For example, name("get_text") gives
    // "MivraEngine.GUIText::get_text".
    auto name = [&prefix](const char* method) { return prefix + method; };
    RegisterInternalCall<&GetText>(name("get_text").c_str());
    RegisterInternalCall<&SetText>(name("set_text").c_str());
    RegisterInternalCall<&GetTextMaterial>(name("get_material").c_str());
    RegisterInternalCall<&SetTextMaterial>(name("set_material").c_str());
    RegisterInternalCall<&GetPixelOffset>(name("Internal_GetPixelOffset").c_str());
    RegisterInternalCall<&SetPixelOffset>(name("INTERNAL_CALL_Internal_SetPixelOffset").c_str());
    RegisterInternalCall<&GetTextFont>(name("get_font").c_str());
    RegisterInternalCall<&SetTextFont>(name("set_font").c_str());
    RegisterInternalCall<&TextGetter<int, &T::GetAlignment>>(name("get_alignment").c_str());
    RegisterInternalCall<&TextSetter<int, &T::SetAlignment>>(name("set_alignment").c_str());
    RegisterInternalCall<&TextGetter<int, &T::GetAnchor>>(name("get_anchor").c_str());
    RegisterInternalCall<&TextSetter<int, &T::SetAnchor>>(name("set_anchor").c_str());
    RegisterInternalCall<&TextGetter<float, &T::GetLineSpacing>>(name("get_lineSpacing").c_str());
    RegisterInternalCall<&TextSetter<float, &T::SetLineSpacing>>(name("set_lineSpacing").c_str());
    RegisterInternalCall<&TextGetter<float, &T::GetTabSize>>(name("get_tabSize").c_str());
    RegisterInternalCall<&TextSetter<float, &T::SetTabSize>>(name("set_tabSize").c_str());
    RegisterInternalCall<&TextGetter<int, &T::GetFontSize>>(name("get_fontSize").c_str());
    RegisterInternalCall<&TextSetter<int, &T::SetFontSize>>(name("set_fontSize").c_str());
    RegisterInternalCall<&TextGetter<int, &T::GetFontStyle>>(name("get_fontStyle").c_str());
    RegisterInternalCall<&TextSetter<int, &T::SetFontStyle>>(name("set_fontStyle").c_str());
}
} // namespace

// The strings must match the managed declarations letter for letter, as the runtime finds the
// functions by name. A changed parameter list here needs the same change on the managed side,
// because the compiler cannot compare the two.
void RegisterGUIElementBindings()
{
    RegisterGUITextBindings();
    RegisterInternalCall<&GetTexture>("MivraEngine.GUITexture::get_texture");
    RegisterInternalCall<&SetTexture>("MivraEngine.GUITexture::set_texture");
    RegisterInternalCall<&GetColor>("MivraEngine.GUITexture::INTERNAL_get_color");
    RegisterInternalCall<&SetColor>("MivraEngine.GUITexture::INTERNAL_set_color");
    RegisterInternalCall<&GetPixelInset>("MivraEngine.GUITexture::INTERNAL_get_pixelInset");
    RegisterInternalCall<&SetPixelInset>("MivraEngine.GUITexture::INTERNAL_set_pixelInset");
    RegisterInternalCall<&ElementHitTest>("MivraEngine.GUIElement::INTERNAL_CALL_HitTest");
    RegisterInternalCall<&GetScreenRect>("MivraEngine.GUIElement::GetScreenRect");
    RegisterInternalCall<&LayerHitTest>("MivraEngine.GUILayer::INTERNAL_CALL_HitTest");
}
