#pragma once
// What the object model asks of the script host about an object's managed
// twin. The host installs its hooks at start-up; an object can only get a
// twin through them, so without hooks no object has one.

#include <cstdint>

// Mono's own object type, which the host passes straight through.
struct _MonoObject;
using ScriptingObjectPtr = _MonoObject*;
// A garbage-collector handle; 0 is none.
using ScriptingHandle = std::uint32_t;

class ScriptingHooks
{
public:
    virtual ~ScriptingHooks() = default;

    // A strong handle that also pins the twin.
    virtual ScriptingHandle NewPinnedHandle(ScriptingObjectPtr twin) = 0;
    // A weak handle that tracks resurrection.
    virtual ScriptingHandle NewWeakHandle(ScriptingObjectPtr twin) = 0;
    // The twin a handle holds; null once a weak handle's twin is collected.
    virtual ScriptingObjectPtr GetHandleTarget(ScriptingHandle handle) = 0;
    virtual void FreeHandle(ScriptingHandle handle) = 0;
    // Sets the twin's field that points back at the engine object to 0.
    virtual void ClearNativePointer(ScriptingObjectPtr twin) = 0;
};

// Null uninstalls.
void SetScriptingHooks(ScriptingHooks* hooks);
ScriptingHooks* GetScriptingHooks();
