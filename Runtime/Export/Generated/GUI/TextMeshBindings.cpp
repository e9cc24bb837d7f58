/*
 * Lets scripts read and write a text mesh's text, font, font size and font style. TextMeshSelf
 * turns the managed object into the native mesh, and the accessors then work on it directly
 * without keeping state here. RegisterTextMeshBindings must run before scripts use these
 * properties.
 */
#include "Runtime/Export/Generated/GUI/TextMeshBindings.h"

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <string>

namespace
{
TextMesh& TextMeshSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<TextMesh>(self);
}

// Size and style are both plain ints, so one template serves both, with the accessor fixed at
// compile time. Get must be a const member returning int, or the instantiation fails.
template <int (TextMesh::*Get)() const> int TextMeshGetter(MonoObject* self)
{
    return (TextMeshSelf(self).*Get)();
}

template <void (TextMesh::*Set)(int)> void TextMeshSetter(MonoObject* self, int value)
{
    (TextMeshSelf(self).*Set)(value);
}

MonoString* GetTextMeshText(MonoObject* self)
{
    return StringToManagedString(TextMeshSelf(self).GetText());
}

// Converted first: a bad text mesh still gets its argument read.
void SetTextMeshText(MonoObject* self, MonoString* text)
{
    const std::string converted = ManagedStringToString(text);
    TextMeshSelf(self).SetText(converted);
}

MonoObject* GetTextMeshFont(MonoObject* self)
{
    // The mesh's font is returned as a managed object, although SetTextMeshFont stores it by
    // instance ID.
    return GetOrCreateManagedWrapper(TextMeshSelf(self).GetFont());
}

// Stored by instance ID, whatever the object is; the mesh is not rebuilt.
void SetTextMeshFont(MonoObject* self, MonoObject* font)
{
    TextMeshSelf(self).SetFont(PPtr<Font>(GetScriptingInstanceID(font)));
}
} // namespace

// Getter and setter are registered separately, so a new property needs both lines, with names
// equal to the managed accessors.
void RegisterTextMeshBindings()
{
    RegisterInternalCall<&GetTextMeshText>("MivraEngine.TextMesh::get_text");
    RegisterInternalCall<&SetTextMeshText>("MivraEngine.TextMesh::set_text");
    RegisterInternalCall<&GetTextMeshFont>("MivraEngine.TextMesh::get_font");
    RegisterInternalCall<&SetTextMeshFont>("MivraEngine.TextMesh::set_font");
    RegisterInternalCall<&TextMeshGetter<&TextMesh::GetFontSize>>("MivraEngine.TextMesh::get_fontSize");
    RegisterInternalCall<&TextMeshSetter<&TextMesh::SetFontSize>>("MivraEngine.TextMesh::set_fontSize");
    RegisterInternalCall<&TextMeshGetter<&TextMesh::GetFontStyle>>("MivraEngine.TextMesh::get_fontStyle");
    RegisterInternalCall<&TextMeshSetter<&TextMesh::SetFontStyle>>("MivraEngine.TextMesh::set_fontStyle");
}
