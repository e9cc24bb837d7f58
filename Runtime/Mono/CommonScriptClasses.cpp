/*
 * Fills a table of untyped pointers to the managed classes and methods that the engine uses often.
 * Each row of kEntries says how one table position is found, and LookUp turns the row's kind into
 * the matching query. FillCommonScriptClasses runs through the rows in order, so the position of a
 * row is its only link to the table. A position holds either a class or a method, and its reader
 * must cast to the right one.
 */
#include "Runtime/Mono/CommonScriptClasses.h"

#include "Runtime/Mono/MonoManager.h"

#include <mono/metadata/class.h>

namespace
{
enum EntryKind
{
    // The script class of the engine's MonoBehaviour, from the class-ID table.
    kMonoBehaviourClass,
    // A class found by name through FindEngineScriptClass.
    kEngineClass,
    // The same lookup as kEngineClass, with the last argument true instead of false.
    kOptionalEngineClass,
    // "className" in the namespace "nameSpace" of the core library.
    kCoreClass,
    // Uses neither string, as the runtime hands out this class directly.
    kEnumBaseClass,
    // A method given by its class name and its own name, found through FindEngineScriptMethod.
    kEngineMethod,
    // Looked up without a report when missing.
    kSilentEngineMethod,
    // Keeps a position occupied with null, so that the rows after it stay at their index.
    kNeverAssigned,
};

struct Entry
{
    // Decides which of the two strings are read and what the second one means.
    EntryKind kind;
    // Null for the kinds that need no name. The MonoBehaviour row has one, but its lookup goes by
    // class ID and does not read it.
    const char* className;
    // The method for the two method kinds, the namespace for kCoreClass, and null otherwise.
    const char* methodOrNameSpace;
};

constexpr int kMonoBehaviourClassID = 114;

// Order is the contract: inserting, removing or moving a row shifts what later positions mean. The
// class "Event" stands in two rows, so both positions receive the result of the same lookup.
constexpr Entry kEntries[] = {
    {kMonoBehaviourClass, "MonoBehaviour", nullptr},
    {kEngineClass, "Component", nullptr},
    {kEngineClass, "ScriptableObject", nullptr},
    {kEngineClass, "Vector2", nullptr},
    {kEngineClass, "Vector3", nullptr},
    {kEngineClass, "Vector4", nullptr},
    {kEngineClass, "Rect", nullptr},
    {kEngineClass, "Quaternion", nullptr},
    {kEngineClass, "Matrix4x4", nullptr},
    {kEngineClass, "Resolution", nullptr},
    {kEngineClass, "Particle", nullptr},
    {kEngineClass, "Color", nullptr},
    {kEngineClass, "RaycastHit", nullptr},
    {kOptionalEngineClass, "AnimationState", nullptr},
    {kEngineClass, "Collider", nullptr},
    {kEngineClass, "Camera", nullptr},
    {kEngineClass, "RenderTexture", nullptr},
    {kEngineClass, "LayerMask", nullptr},
    {kEngineClass, "SerializeField", nullptr},
    {kEnumBaseClass, nullptr, nullptr},
    {kCoreClass, "IEnumerator", "System.Collections"},
    {kCoreClass, "UInt16", "System"},
    {kCoreClass, "UInt32", "System"},
    {kCoreClass, "Int16", "System"},
    {kCoreClass, "Int32", "System"},
    {kCoreClass, "Byte", "System"},
    {kCoreClass, "String", "System"},
    {kCoreClass, "Single", "System"},
    {kCoreClass, "Double", "System"},
    {kEngineClass, "WaitForSeconds", nullptr},
    {kEngineClass, "WaitForFixedUpdate", nullptr},
    {kEngineClass, "WaitForEndOfFrame", nullptr},
    {kOptionalEngineClass, "WWW", nullptr},
    {kNeverAssigned, nullptr, nullptr},
    {kEngineClass, "Mesh", nullptr},
    {kEngineClass, "Coroutine", nullptr},
    {kOptionalEngineClass, "Collision", nullptr},
    {kOptionalEngineClass, "ContactPoint", nullptr},
    {kOptionalEngineClass, "ControllerColliderHit", nullptr},
    {kEngineClass, "Event", nullptr},
    {kEngineClass, "Object", nullptr},
    {kEngineClass, "HideInInspector", nullptr},
    {kEngineClass, "SerializePrivateVariables", nullptr},
    {kOptionalEngineClass, "RPC", nullptr},
    {kOptionalEngineClass, "HostData", nullptr},
    {kOptionalEngineClass, "BitStream", nullptr},
    {kOptionalEngineClass, "NetworkPlayer", nullptr},
    {kOptionalEngineClass, "NetworkViewID", nullptr},
    {kOptionalEngineClass, "NetworkMessageInfo", nullptr},
    {kEngineClass, "GUIStyle", nullptr},
    {kEngineClass, "AnimationCurve", nullptr},
    {kEngineClass, "Keyframe", nullptr},
    {kEngineClass, "BoneWeight", nullptr},
    {kEngineMethod, "SetupCoroutine", "InvokeMember"},
    {kEngineMethod, "SetupCoroutine", "InvokeStatic"},
    {kEngineMethod, "AttributeHelperEngine", "GetRequiredComponents"},
    {kEngineMethod, "AttributeHelperEngine", "CheckIsEditorScript"},
    {kEngineMethod, "StackTraceUtility", "ExtractStackTrace"},
    {kEngineMethod, "StackTraceUtility", "ExtractStringFromExceptionInternal"},
    {kEngineMethod, "StackTraceUtility", "PostprocessStacktrace"},
    {kSilentEngineMethod, "GUIUtility", "BeginGUI"},
    {kSilentEngineMethod, "GUIUtility", "EndGUI"},
    {kSilentEngineMethod, "GUIUtility", "BeginTabControlSearch"},
    {kSilentEngineMethod, "GUIUtility", "EndTabControlSearch"},
    {kEngineMethod, "GUIUtility", "Internal_GetKeyboardControl"},
    {kEngineMethod, "GUIUtility", "Internal_SetKeyboardControl"},
    {kSilentEngineMethod, "GUI", "BeginWindows"},
    {kSilentEngineMethod, "GUI", "EndWindows"},
    {kSilentEngineMethod, "Terrain", "CullAllTerrains"},
    {kSilentEngineMethod, "Terrain", "CullAllTerrainsShadowCaster"},
    {kEngineMethod, "Application", "CallLogCallback"},
    {kEngineClass, "DetailPrototype", nullptr},
    {kEngineClass, "TreePrototype", nullptr},
    {kEngineClass, "TreeInstance", nullptr},
    {kEngineClass, "SplatPrototype", nullptr},
    {kEngineClass, "AnimationEvent", nullptr},
    {kEngineClass, "AssetBundleRequest", nullptr},
    {kEngineClass, "AsyncOperation", nullptr},
    {kEngineClass, "CacheIndex", nullptr},
    {kEngineClass, "IDList", nullptr},
    {kEngineClass, "Event", nullptr},
};
// The array takes its size from its rows, so a forgotten or extra row stops the build. Two swapped
// rows pass unnoticed, as only the count is compared.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == kCommonScriptClassCount);

// Gives null when either the class or the method is missing. The -1 accepts a method with any
// number of parameters, so an overloaded name would not be told apart.
MonoMethod* FindSilently(const MonoManager& manager, const char* className, const char* methodName)
{
    MonoClass* klass = manager.FindScriptClass(className, "MivraEngine");
    return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

void* LookUp(const MonoManager& manager, const Entry& entry)
{
    // The result is a MonoClass or a MonoMethod depending on the kind; the void pointer drops that
    // difference.
    switch (entry.kind)
    {
    case kMonoBehaviourClass:
        return manager.GetScriptClassForClassID(kMonoBehaviourClassID);
    case kEngineClass:
        return FindEngineScriptClass(manager, entry.className, false);
    case kOptionalEngineClass:
        return FindEngineScriptClass(manager, entry.className, true);
    case kCoreClass:
        // Mono takes the namespace before the class name, the reverse of the row's order: the row
        // "IEnumerator", "System.Collections" asks for System.Collections.IEnumerator.
        return mono_class_from_name(mono_get_corlib(), entry.methodOrNameSpace, entry.className);
    case kEnumBaseClass:
        return mono_get_enum_class();
    case kEngineMethod:
        return FindEngineScriptMethod(manager, entry.className, entry.methodOrNameSpace);
    case kSilentEngineMethod:
        return FindSilently(manager, entry.className, entry.methodOrNameSpace);
    case kNeverAssigned:
        break;
    }
    // Reached by kNeverAssigned, whose position is therefore null by design.
    return nullptr;
}
} // namespace

void FillCommonScriptClasses(const MonoManager& manager, void* (&table)[kCommonScriptClassCount])
{
    // Every position is written, with null where a lookup finds nothing, so no pointer from an
    // earlier fill remains.
    for (int i = 0; i < kCommonScriptClassCount; ++i)
        table[i] = LookUp(manager, kEntries[i]);
}
