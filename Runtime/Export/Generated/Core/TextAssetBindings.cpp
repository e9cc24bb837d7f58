/*
 * Hands a script text asset's content over in two forms, both built from the same native string: a
 * managed string and a managed byte array.
 */
#include "Runtime/Export/Generated/Core/TextAssetBindings.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/TextAsset.h"

#include <mono/metadata/appdomain.h>

namespace
{
MonoString* GetText(MonoObject* self)
{
    return CStringToManagedString(ScriptingObjectToNative<TextAsset>(self)->GetScript().c_str());
}

MonoArray* GetBytes(MonoObject* self)
{
    const std::string& content = ScriptingObjectToNative<TextAsset>(self)->GetScript();
    // The length comes from size(), not from a terminator, so a NUL inside the content does not
    // cut the array short.
    return CreateManagedArrayFromBuffer(content.data(), static_cast<int>(content.size()),
                                        mono_get_byte_class());
}
} // namespace

void RegisterTextAssetBindings()
{
    RegisterInternalCall<&GetText>("MivraEngine.TextAsset::get_text");
    RegisterInternalCall<&GetBytes>("MivraEngine.TextAsset::get_bytes");
}
