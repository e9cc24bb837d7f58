#include "Runtime/Export/Generated/GUI/FontBindings.h"

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <string>
#include <vector>

namespace
{
Font& FontSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<Font>(self);
}

// Through the class-tested reference: an ID stored unchecked that names
// another kind of object reads as null, never as a wrapper of the wrong class.
MonoObject* GetFontMaterial(MonoObject* self)
{
    return GetOrCreateManagedWrapper(FontSelf(self).GetDefaultMaterial());
}

void SetFontMaterial(MonoObject* self, MonoObject* material)
{
    FontSelf(self).SetDefaultMaterial(PPtr<Material>(GetScriptingInstanceID(material)));
}

MonoBoolean HasCharacter(MonoObject* self, mono_unichar2 character)
{
    return FontSelf(self).HasCharacter(character, 0, 0);
}

MonoArray* GetFontNames(MonoObject* self)
{
    return StringVectorToManagedArray(FontSelf(self).GetFontNames());
}

// The whole list is converted before the font is looked up.
void SetFontNames(MonoObject* self, MonoArray* names)
{
    std::vector<std::string> converted;
    ManagedStringArrayToVector(names, converted);
    FontSelf(self).SetFontNames(converted);
}
} // namespace

void RegisterFontBindings()
{
    RegisterInternalCall<&GetFontMaterial>("MivraEngine.Font::get_material");
    RegisterInternalCall<&SetFontMaterial>("MivraEngine.Font::set_material");
    RegisterInternalCall<&HasCharacter>("MivraEngine.Font::HasCharacter");
    RegisterInternalCall<&GetFontNames>("MivraEngine.Font::get_fontNames");
    RegisterInternalCall<&SetFontNames>("MivraEngine.Font::set_fontNames");
}
