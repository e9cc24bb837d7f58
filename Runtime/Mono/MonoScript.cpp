/*
 * Turns the stored class, namespace and assembly names of a script into a managed class, and that
 * class into a table of methods the engine can index. Loading ends in BindScriptClass, which
 * settles the script kind and, for a usable class, collects the methods by name and then fills the
 * fixed slots and the message slots from that map. A method with an unfitting signature leaves its
 * slot null, as an absent one does. The base-class and parameter checks compare against the common
 * classes of the MonoManager, so its tables must be built before a script is bound.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/RPCNameHook.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/reflection.h>

namespace
{
// A script message of the log kind that the console shows as an error.
constexpr int kScriptErrorMode = 2052;
// Load modes: read on the loading thread, where the class was bound already.
constexpr int kAfterLoadThreaded = 2;
// The meta flags of the stored class, namespace and assembly names.
constexpr TransferMetaFlags kScriptNameMetaFlags = 0x10;

// Indexed by the fixed method slots, so the order must match their enumeration. "Start" and "Main"
// stand here twice: one slot of each pair also takes a coroutine, the plain one does not (see
// ValidateFixedMethod).
const char* const kFixedMethodNames[kScriptMethodCount] = {"Update",
                                                           "LateUpdate",
                                                           "FixedUpdate",
                                                           "Awake",
                                                           "Start",
                                                           "Main",
                                                           "OnRenderObject",
                                                           "OnEnable",
                                                           "OnDisable",
                                                           "OnDisableINTERNAL",
                                                           "Start",
                                                           "Main",
                                                           "OnRenderImage",
                                                           "OnDrawGizmos",
                                                           "OnGUI",
                                                           "OnValidate",
                                                           "OnSerializeNetworkView",
                                                           "OnNetworkInstantiate",
                                                           "OnDestroy"};

// Null without a manager or while the table entry is empty, so callers must cope with null. The
// table holds classes and methods as untyped pointers; the index has to be that of a class.
MonoClass* CommonClass(int index)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonClass(index) : nullptr;
}

// A null on either side counts as "not derived", which lets callers pass the result of CommonClass
// unchecked. A class counts as derived from itself.
bool DerivesFrom(MonoClass* klass, MonoClass* parent, bool withInterfaces)
{
    return klass != nullptr && parent != nullptr && mono_class_is_subclass_of(klass, parent, withInterfaces);
}

std::string ClassName(MonoClass* klass)
{
    return klass != nullptr ? mono_class_get_name(klass) : "";
}

// The runtime hands out parameters one per call through the iterator, so index 1 takes two calls.
// Check the parameter count first: past the last parameter the result is null.
MonoType* ParameterType(MonoMethod* method, int index)
{
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
        type = mono_signature_get_params(mono_method_signature(method), &iterator);
    return type;
}

// Only a return type of exactly the common IEnumerator class makes a coroutine; a class that
// implements it does not. While that class is not in the table, no method counts as one.
bool ReturnsEnumerator(MonoMethod* method)
{
    MonoType* returned = mono_signature_get_return_type(mono_method_signature(method));
    MonoClass* enumerator = CommonClass(kCommonIEnumerator);
    return returned != nullptr && enumerator != nullptr && mono_class_from_mono_type(returned) == enumerator;
}

// The parameter may be System.Object or a class the expected one derives from.
bool AcceptsParameter(MonoMethod* method, int index, MonoClass* expected)
{
    MonoClass* parameter = mono_class_from_mono_type(ParameterType(method, index));
    // The expected class is asked whether it derives from the parameter, not the reverse: a
    // parameter more derived than what will be passed is refused.
    return parameter == mono_get_object_class() || parameter == expected ||
           DerivesFrom(expected, parameter, false);
}

// A method whose signature the runtime cannot load counts as not callable here. Since the method
// map takes only methods that pass this test, the later checks can use the signature without a
// null test.
bool IsInstanceMethod(MonoMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    return signature != nullptr && mono_signature_is_instance(signature);
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(MonoScript, kConcreteClass)

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text and path of TextAsset are not stored with a script.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptNameMetaFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptNameMetaFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptNameMetaFlags);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kHideInEditorMask);
    // Old data names the assembly by an identifier instead. It is converted after the names above
    // were read, so that it overrides them; an empty identifier leaves them as they are.
    if (transfer.IsVersionAtMost(1))
    {
        std::string identifier;
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        if (!identifier.empty())
            ConvertAssemblyIdentifier(identifier);
    }
}

MIVRA_IMPLEMENT_SERIALIZE(MonoScript)

MonoScript::MonoScript(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode) {}

// Behaviours still loaded would keep instances of a class whose script is gone. They are matched
// by the instance ID of their script reference, so the reference need not be resolved while this
// object is being destroyed.
MonoScript::~MonoScript()
{
    m_MethodsByName.clear();
    std::vector<Object*> behaviours;
    Object::FindLoadedObjectsOfClass(MonoBehaviour::kClassID, &behaviours);
    for (Object* object : behaviours)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        if (behaviour->GetScript().GetInstanceID() == GetInstanceID())
            behaviour->ReleaseScriptInstanceAndDelayedCalls();
    }
}

// "CSharp" becomes "Assembly - CSharp.dll" and keeps the namespace it had; only the two special
// identifiers set the namespace as well.
void MonoScript::ConvertAssemblyIdentifier(const std::string& identifier)
{
    if (identifier == "Mivra Engine Special")
    {
        m_AssemblyName = "MivraEngine.dll";
        m_Namespace = "MivraEngine";
    }
    else if (identifier == "Mivra Editor Special")
    {
        m_AssemblyName = "MivraEditor.dll";
        m_Namespace = "MivraEditor";
    }
    else
        m_AssemblyName = "Assembly - " + identifier + ".dll";
}

void MonoScript::OnAfterLoad(int mode)
{
    TextAsset::OnAfterLoad(mode);
    // With the threaded bit set, OnAfterLoadThreaded has done the binding; repeating it would
    // rebuild the method tables for nothing. Mode 3, for example, contains bit 2 and skips it.
    if ((mode & kAfterLoadThreaded) == 0)
        BindClassOfAssembly();
}

void MonoScript::OnAfterLoadThreaded()
{
    BindClassOfAssembly();
}

// Without a manager the script is bound to null, which still resets the old binding and sets the
// kind to kScriptClassNotFound.
void MonoScript::BindClassOfAssembly()
{
    MonoManager* manager = GetMonoManagerPtr();
    BindScriptClass(manager != nullptr
                        ? manager->GetScriptClassFromAssembly(m_AssemblyName, m_Namespace, m_ClassName)
                        : nullptr);
}

std::string MonoScript::GetQualifiedClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

// Like the other setters below, this changes only the stored value. The bound class, kind and
// method table stay as they were until the script is bound again, for instance by
// RebindLoadedScripts.
void MonoScript::SetScriptClassName(const std::string& className)
{
    m_ClassName = className;
    SetDirty();
}

void MonoScript::SetNamespace(const std::string& nameSpace)
{
    m_Namespace = nameSpace;
    SetDirty();
}

void MonoScript::SetAssemblyName(const std::string& assemblyName)
{
    m_AssemblyName = assemblyName;
    SetDirty();
}

void MonoScript::SetEditorScript(bool editorScript)
{
    m_IsEditorScript = editorScript;
    SetDirty();
}

MonoMethod* MonoScript::FindMethod(const char* name) const
{
    if (m_ScriptClass == nullptr || name == nullptr)
        return nullptr;
    auto found = m_MethodsByName.find(std::string_view(name));
    return found != m_MethodsByName.end() ? found->second : nullptr;
}

// True only when the method tables were filled. After false there are no method slots, and the
// script kind tells the reason.
bool MonoScript::BindScriptClass(MonoClass* scriptClass)
{
    m_ScriptClass = nullptr;
    m_Methods.clear();
    m_Thunks.Reset(0);
    if (scriptClass == nullptr)
    {
        m_ScriptKind = kScriptClassNotFound;
        return false;
    }
    // Kept even if a check below fails, so an abstract class or one with the wrong base is still
    // known as the script's class. FindMethod also needs it set before the tables are filled.
    m_ScriptClass = scriptClass;
    if ((mono_class_get_flags(scriptClass) & MONO_TYPE_ATTR_ABSTRACT) != 0)
    {
        m_ScriptKind = kScriptAbstract;
        return false;
    }
    if (DerivesFrom(scriptClass, CommonClass(kCommonMonoBehaviour), true))
        m_ScriptKind = kScriptBehaviour;
    else if (DerivesFrom(scriptClass, CommonClass(kCommonScriptableObject), true))
        m_ScriptKind = kScriptScriptableObject;
    else
    {
        m_ScriptKind = kScriptWrongBase;
        return false;
    }
    // An editor script must be a scriptable object; a behaviour marked as one is refused like a
    // class with the wrong base.
    if (m_IsEditorScript)
    {
        if (m_ScriptKind != kScriptScriptableObject)
        {
            m_ScriptKind = kScriptWrongBase;
            return false;
        }
        m_ScriptKind = kScriptEditorScriptableObject;
    }
    // The map comes first because both fill steps look their methods up in it.
    FillMethodMap();
    // Fixed methods take the first kScriptMethodCount slots, and message n follows at
    // kScriptMethodCount + n. The thunks get the same size, so one index serves both.
    m_Methods.assign(kScriptMethodCount + GetMessageHandler().GetMessageCount(), nullptr);
    m_Thunks.Reset(m_Methods.size());
    FillFixedMethods();
    FillMessageMethods();
    return true;
}

namespace
{
// Null means RPC methods are not announced. Names are announced while a script is bound, so a hook
// set later hears of earlier scripts only when they are bound again. Binding can happen on the
// loading thread, and the hook is then called there.
RPCNameHook g_RPCNameHook = nullptr;

bool HasRPCAttribute(MonoMethod* method)
{
    MonoClass* rpcClass = CommonClass(kCommonRPC);
    MonoCustomAttrInfo* attributes = rpcClass != nullptr ? mono_custom_attrs_from_method(method) : nullptr;
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, rpcClass) != 0;
    // The attribute info belongs to the caller and must be given back on the path where it was
    // obtained.
    mono_custom_attrs_free(attributes);
    return has;
}
} // namespace

void SetRPCNameHook(RPCNameHook hook)
{
    g_RPCNameHook = hook;
}

void MonoScript::FillMethodMap()
{
    m_MethodsByName.clear();
    MonoClass* engineBehaviour = CommonClass(kCommonMonoBehaviour);
    // Goes from the script class up to its bases. As emplace keeps the first entry for a name, a
    // method of the derived class hides one of the same name below it in the hierarchy. The
    // engine's MonoBehaviour ends the walk and its own methods stay out; a scriptable object never
    // meets it and is walked up to the root class.
    for (MonoClass* k = m_ScriptClass; k != nullptr && k != engineBehaviour; k = mono_class_get_parent(k))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(k, &iterator))
        {
            if (!IsInstanceMethod(method))
                continue;
            m_MethodsByName.emplace(mono_method_get_name(method), method);
            if (g_RPCNameHook != nullptr && HasRPCAttribute(method))
                g_RPCNameHook(mono_method_get_name(method));
        }
    }
}

void MonoScript::FillFixedMethods()
{
    for (int index = 0; index < kScriptMethodCount; ++index)
    {
        if (MonoMethod* method = FindMethod(kFixedMethodNames[index]))
            m_Methods[index] = ValidateFixedMethod(index, method);
    }
}

// Answers the method if it may fill the slot, otherwise null. The network and image callbacks have
// their own parameter rules; all other fixed methods take no parameters.
MonoMethod* MonoScript::ValidateFixedMethod(int index, MonoMethod* method) const
{
    const std::string name = kFixedMethodNames[index];
    switch (index)
    {
    case kScriptRenderImage:
    {
        MonoClass* renderTexture = CommonClass(kCommonRenderTexture);
        return CheckTwoParameters(method, renderTexture, renderTexture) ? method : nullptr;
    }
    case kScriptSerializeNetworkView:
        // The message info is optional: one parameter means the bit stream alone. Any other count
        // goes to the two-parameter check, which reports it unless it is 2.
        if (ParameterCount(method) == 1)
            return CheckOneParameter(method, CommonClass(kCommonBitStream)) ? method : nullptr;
        return CheckTwoParameters(method, CommonClass(kCommonBitStream),
                                  CommonClass(kCommonNetworkMessageInfo))
                   ? method
                   : nullptr;
    case kScriptNetworkInstantiate:
        return CheckOneParameter(method, CommonClass(kCommonNetworkMessageInfo)) ? method : nullptr;
    default:
        break;
    }
    if (ParameterCount(method) != 0)
    {
        ReportScriptError("Script error: " + name + "() can not take parameters.");
        return nullptr;
    }
    if (!ReturnsEnumerator(method) || index == kScriptStart || index == kScriptMain)
        return method;
    // A coroutine Start is accepted for kScriptStart and passed over in silence for
    // kScriptStartPlain, because it is valid, just not as a plain call. An Update returning
    // IEnumerator has no such second slot and is reported.
    if (index != kScriptStartPlain && index != kScriptMainPlain)
        ReportScriptError("Script error: " + name + "() can not be a coroutine.");
    return nullptr;
}

bool MonoScript::CheckOneParameter(MonoMethod* method, MonoClass* expected) const
{
    const char* name = mono_method_get_name(method);
    if (ParameterCount(method) != 1)
    {
        ReportScriptError(FormatString("Script error: %s.\n", name) +
                          "The function must have exactly 1 parameter.\nThe function will be ignored.");
        return false;
    }
    if (AcceptsParameter(method, 0, expected))
        return true;
    ReportScriptError(FormatString("Script error: %s.\n", name) +
                      "The function parameter has to be of type: " + ClassName(expected) +
                      "\nThe function will be ignored.");
    return false;
}

bool MonoScript::CheckTwoParameters(MonoMethod* method, MonoClass* first, MonoClass* second) const
{
    const char* name = mono_method_get_name(method);
    if (ParameterCount(method) != 2)
    {
        ReportScriptError(FormatString("Script error: %s.\n", name) +
                          "The function must have exactly 2 parameters.\nThe function will be ignored.");
        return false;
    }
    if (AcceptsParameter(method, 0, first) && AcceptsParameter(method, 1, second))
        return true;
    ReportScriptError(FormatString("Script error: %s.\n", name) +
                      "The function parameters have to of type: " + ClassName(first) + " and " +
                      ClassName(second) + "\nThe function will be ignored.");
    return false;
}

// Only messages flagged for script methods are looked up; the slots of the others stay null, which
// keeps the slot number equal to the message index plus the fixed count.
void MonoScript::FillMessageMethods()
{
    const MessageHandler& handler = GetMessageHandler();
    for (int messageIndex = 0; messageIndex < handler.GetMessageCount(); ++messageIndex)
    {
        const MessageIdentifier& message = handler.GetMessageIdentifier(messageIndex);
        if ((message.options & kMsgScriptMethods) == 0)
            continue;
        MonoMethod* method = FindMethod(message.messageName);
        if (method != nullptr && ValidateMessageMethod(method, messageIndex))
            m_Methods[kScriptMethodCount + messageIndex] = method;
    }
}

bool MonoScript::ValidateMessageMethod(MonoMethod* method, int messageIndex) const
{
    const MessageIdentifier& message = GetMessageHandler().GetMessageIdentifier(messageIndex);
    const std::string prefix = std::string("Script error: ") + message.messageName + "\n";
    const char* const suffix = "The message will be ignored.";
    const int count = ParameterCount(method);
    const int code = message.parameterClassID;
    if (count > 1)
    {
        ReportScriptError(prefix + "The message must have 0 or 1 parameters.\n" + suffix);
        return false;
    }
    // A method may leave out the parameter even if the message carries one.
    if (count == 0)
        return true;
    if (code == 0)
    {
        ReportScriptError(prefix + "The message may not have any parameters.\n" + suffix);
        return false;
    }

    MonoType* type = ParameterType(method, 0);
    MonoClass* parameter = mono_class_from_mono_type(type);
    const int typeCode = mono_type_get_type(type);
    MonoClass* objectClass = mono_get_object_class();
    MonoManager* manager = GetMonoManagerPtr();
    // The message can name its parameter class directly; this needs an exact match with the class
    // in the engine image, and a base class does not pass here.
    if (message.scriptParameterName != nullptr && manager != nullptr &&
        manager->GetEngineImage() != nullptr &&
        mono_class_from_name(manager->GetEngineImage(), "MivraEngine", message.scriptParameterName) ==
            parameter)
        return true;
    // Only codes in this range are engine class IDs. The others are special markers and must not
    // reach the class hierarchy test.
    const bool isClassCode = code > 0 && code < kMsgParamInt;
    if (isClassCode &&
        (parameter == objectClass || Object::IsDerivedFromClassID(code, ScriptClassToClassID(parameter))))
        return true;
    if (code == kMsgParamCollision &&
        (parameter == CommonClass(kCommonCollision) || parameter == objectClass))
        return true;
    // Any single parameter is accepted for this code; its type is not checked.
    if (code == kMsgParamScriptObject)
        return true;
    // Simple values must match exactly: a float message does not accept an int parameter, as
    // nothing here converts.
    if ((typeCode == MONO_TYPE_BOOLEAN && code == kMsgParamBool) ||
        (typeCode == MONO_TYPE_I4 && code == kMsgParamInt) ||
        (typeCode == MONO_TYPE_R4 && code == kMsgParamFloat))
        return true;

    // The method is refused by now; what follows only finds a type name for the report. Code -1
    // has no class name, so the message's own parameter name is used if there is one.
    std::string expected;
    if (code == kMsgParamCollision)
        expected = "Collision";
    else if (code != -1)
        expected = Object::GetClassNameByID(code);
    else if (message.scriptParameterName != nullptr)
        expected = message.scriptParameterName;
    ReportScriptError(prefix + "This message parameter has to be of type: " + expected + "\n" + suffix);
    return false;
}

// Only logs, tied to this script by its instance ID; dropping the method is left to the caller.
// Works without a manager, whose ID is then given as 0.
void MonoScript::ReportScriptError(const std::string& message) const
{
    MonoManager* manager = GetMonoManagerPtr();
    ReportLogMessageString(message, 0, __FILE__, __LINE__, kScriptErrorMode, GetInstanceID(),
                           manager != nullptr ? manager->GetInstanceID() : 0);
}
