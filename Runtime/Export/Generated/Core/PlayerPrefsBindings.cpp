/*
 * Gives script access to the stored player preferences. Each function converts its managed strings
 * to the stored form, calls the PlayerPrefs function of the same purpose and passes the result
 * back. Keys go through the same conversion everywhere, so a key written by one call is found by
 * the others. No state is held here.
 */
#include "Runtime/Export/Generated/Core/UtilityBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
// The result of the store is returned and not raised here, so reacting to a refused value is left
// to the script side.
MonoBoolean TrySetInt(MonoString* key, int value)
{
    return PlayerPrefs::SetInt(ManagedStringToStoredString(key), value);
}

MonoBoolean TrySetFloat(MonoString* key, float value)
{
    return PlayerPrefs::SetFloat(ManagedStringToStoredString(key), value);
}

// Key and value both take the stored form, which GetString undoes on the way back.
MonoBoolean TrySetString(MonoString* key, MonoString* value)
{
    return PlayerPrefs::SetString(ManagedStringToStoredString(key), ManagedStringToStoredString(value));
}

int GetInt(MonoString* key, int defaultValue)
{
    return PlayerPrefs::GetInt(ManagedStringToStoredString(key), defaultValue);
}

float GetFloat(MonoString* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ManagedStringToStoredString(key), defaultValue);
}

// The default is converted as well, so when it is the answer it has been through both conversions,
// just like a stored value.
MonoString* GetString(MonoString* key, MonoString* defaultValue)
{
    return StoredStringToManagedString(
        PlayerPrefs::GetString(ManagedStringToStoredString(key), ManagedStringToStoredString(defaultValue)));
}

MonoBoolean HasKey(MonoString* key)
{
    return PlayerPrefs::HasKey(ManagedStringToStoredString(key));
}

void DeleteKey(MonoString* key)
{
    PlayerPrefs::DeleteKey(ManagedStringToStoredString(key));
}

void DeleteAll()
{
    PlayerPrefs::DeleteAll();
}
} // namespace

void RegisterPlayerPrefsBindings()
{
    RegisterInternalCall<&TrySetInt>("MivraEngine.PlayerPrefs::TrySetInt");
    RegisterInternalCall<&TrySetFloat>("MivraEngine.PlayerPrefs::TrySetFloat");
    // Registered with Set doubled; the string is a lookup key and has to match the script
    // declaration exactly.
    RegisterInternalCall<&TrySetString>("MivraEngine.PlayerPrefs::TrySetSetString");
    RegisterInternalCall<&GetInt>("MivraEngine.PlayerPrefs::GetInt");
    RegisterInternalCall<&GetFloat>("MivraEngine.PlayerPrefs::GetFloat");
    RegisterInternalCall<&GetString>("MivraEngine.PlayerPrefs::GetString");
    RegisterInternalCall<&HasKey>("MivraEngine.PlayerPrefs::HasKey");
    RegisterInternalCall<&DeleteKey>("MivraEngine.PlayerPrefs::DeleteKey");
    RegisterInternalCall<&DeleteAll>("MivraEngine.PlayerPrefs::DeleteAll");
}
