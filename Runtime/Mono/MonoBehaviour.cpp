/*
 * Ties a native behaviour to its managed script object and runs the script's methods. SetScript
 * and RecreateScriptInstance bind an instance with its method tables, OnAfterLoad and AddToManager
 * bring it to life and into the per-frame lists, and RemoveFromManager and the destructor undo
 * this. Engine messages enter through DeliverMessage, and results that are enumerators become
 * coroutines. A script call may disable, rebind or destroy the behaviour, so the code holds it
 * with ObjectInUseScope, tests IsAlive or GetInstance again after such calls, and sets its
 * once-only flags before the call they guard.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviourGUI.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptFieldWalk.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <optional>

namespace
{
// This file's own definitions of the messages it asks scripts about; the
// engine's definitions agree, and both get one message ID.
MessageIdentifier kScriptCollisionEnter("OnCollisionEnter", kMsgScriptMethods, kMsgParamCollision);
MessageIdentifier kScriptCollisionExit("OnCollisionExit", kMsgScriptMethods, kMsgParamCollision);
MessageIdentifier kScriptCollisionStay("OnCollisionStay", kMsgScriptMethods, kMsgParamCollision);
MessageIdentifier kScriptWillRenderObject("OnWillRenderObject", kMsgScriptMethods | kMsgEnabledScriptsOnly);

// After-load modes.
constexpr int kAfterLoadFromFile = 1;
constexpr int kAfterLoadCloned = 4;
constexpr int kAfterLoadAddedToActiveGameObject = 8;
// Awake waits behind every other delayed call of the pass, Start behind Awake.
constexpr float kAwakeDelay = -1000.0f;
constexpr float kStartDelay = -10.0f;
constexpr int kWakeUpCallMode = kDelayedCallFixedStep | kDelayedCallFrame | kDelayedCallFrameStart;
// Supported-message bits of the game object's mask.
constexpr UInt32 kSupportsWillRenderObject = 16;
constexpr int kCameraClassID = 20;

// Only for methods with a parameter; callers test ParameterCount first.
MonoType* FirstParameterType(MonoMethod* method)
{
    void* iterator = nullptr;
    return mono_signature_get_params(mono_method_signature(method), &iterator);
}

// Covers bool, char, the sized integers, float and double, whose codes are consecutive. Enums have
// the code of value types and are not included.
bool IsPrimitiveTypeCode(int code)
{
    return code >= MONO_TYPE_BOOLEAN && code <= MONO_TYPE_R8;
}

// Script floats may hold anything; out-of-range and NaN values must not
// reach the integer conversion.
std::int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // Saturates: 3.9 gives 3, -3.9 gives -3, 1e10 gives 2147483647 and NaN gives 0.
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// What the argument of a one-parameter call becomes: the adapted value, and
// storage for a converted number.
struct AdaptedArgument
{
    void* value = nullptr;
    union
    {
        std::int32_t asInt;
        float asFloat;
        double asDouble;
    } converted{};
};

// Equal types pass the boxed value itself. Otherwise only int, float and double convert among one
// another: an int 7 for a float parameter is stored as 7.0f, while a byte for an int parameter is
// refused and left to the caller's fallback.
bool AdaptNumber(int parameterCode, MonoObject* argument, AdaptedArgument& adapted)
{
    const int argumentCode = TypeCodeOfClass(mono_object_get_class(argument));
    void* boxed = mono_object_unbox(argument);
    if (argumentCode == parameterCode)
    {
        adapted.value = boxed;
        return true;
    }
    double number = 0;
    if (argumentCode == MONO_TYPE_I4)
        number = *static_cast<std::int32_t*>(boxed);
    else if (argumentCode == MONO_TYPE_R4)
        number = *static_cast<float*>(boxed);
    else if (argumentCode == MONO_TYPE_R8)
        number = *static_cast<double*>(boxed);
    else
        return false;
    switch (parameterCode)
    {
    case MONO_TYPE_I4:
        if (argumentCode == MONO_TYPE_I4)
            return false;
        adapted.converted.asInt = TruncateToInt32(number);
        break;
    case MONO_TYPE_R4:
        adapted.converted.asFloat = static_cast<float>(number);
        break;
    case MONO_TYPE_R8:
        adapted.converted.asDouble = number;
        break;
    default:
        return false;
    }
    // Points into the structure itself, so it must not be copied and has to outlive the
    // invocation.
    adapted.value = &adapted.converted;
    return true;
}

// False when the argument cannot be passed directly.
bool AdaptArgument(MonoMethod* method, MonoObject* argument, AdaptedArgument& adapted)
{
    // Decides by the parameter's type code. The runtime takes value types as a pointer to their
    // data and reference types as the object itself, which is why some cases unbox and others do
    // not.
    MonoType* parameter = FirstParameterType(method);
    MonoClass* argumentClass = mono_object_get_class(argument);
    const int code = mono_type_get_type(parameter);
    if (IsPrimitiveTypeCode(code))
        return IsPrimitiveTypeCode(TypeCodeOfClass(argumentClass)) && AdaptNumber(code, argument, adapted);
    switch (code)
    {
    case MONO_TYPE_VALUETYPE:
        // Value types must match exactly, as there is nothing to convert between structs.
        if (argumentClass != mono_class_from_mono_type(parameter))
            return false;
        adapted.value = mono_object_unbox(argument);
        return true;
    case MONO_TYPE_CLASS:
    {
        MonoClass* parameterClass = mono_class_from_mono_type(parameter);
        // Interfaces are not considered here, and arrays and generic types reach the default case;
        // false only means that CallMethodWithArgument tries the managed InvokeMember.
        if (argumentClass != parameterClass &&
            !mono_class_is_subclass_of(argumentClass, parameterClass, false))
            return false;
        adapted.value = argument;
        return true;
    }
    case MONO_TYPE_STRING:
        if (TypeCodeOfClass(argumentClass) != MONO_TYPE_STRING)
            return false;
        adapted.value = argument;
        return true;
    case MONO_TYPE_OBJECT:
        adapted.value = argument;
        return true;
    default:
        return false;
    }
}

// Scripts are only instantiated, and their absence only worth a report,
// while a game plays with the script runtime up.
bool ScriptsArePlaying()
{
    return IsWorldPlaying() && IsMonoRunning();
}

void RunEnsureAwake(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->EnsureAwake();
}

void RunStartOnceCall(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->RunStartOnce();
}

int MessageMethodIndex(const MessageIdentifier& message)
{
    // A message without an ID gives -1, for which GetScriptMethod returns null.
    return message.messageID >= 0 ? MonoBehaviour::kFirstMessageMethod + message.messageID : -1;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MonoBehaviour, kConcreteClass, &MonoBehaviour::InitializeClass,
                                            &MonoBehaviour::CleanupClass)

template <class TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    // The own fields come first because reading m_Script creates the instance whose fields are
    // transferred next. Without an instance the script's fields are skipped.
    TransferOwnFields(transfer);
    if (GetInstance() != nullptr)
        TransferScriptInstanceFields(transfer);
}

template <class TransferFunction> void MonoBehaviour::TransferOwnFields(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Transferred through a copy: SetScript compares the new reference with m_Script and would see
    // no change if the member had been overwritten already.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script", kStrongPPtrMask | 0x20);
    transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
    // An ID remap is not a plain read, but when it writes back, the script reference may have
    // changed and has to be applied as well.
    bool applyScript = TransferFunction::IsReading();
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        applyScript = transfer.IsWritingBack();
    if (applyScript)
        SetScript(script);
}

template <class TransferFunction> void MonoBehaviour::TransferScriptInstanceFields(TransferFunction& transfer)
{
    // Field renames registered under the script class's name apply to its fields.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        transfer.OverrideTypeName(mono_class_get_name(m_ScriptClass));
    TransferScriptInstance(GetInstance(), m_ScriptClass, transfer);
}

MIVRA_IMPLEMENT_SERIALIZE(MonoBehaviour)

void MonoBehaviour::InitializeClass()
{
    // Messages that have no native handler reach the script method of the same message ID this
    // way.
    SetClassMessageFallback(kClassID, &MonoBehaviour::DeliverMessage, &MonoBehaviour::HasMessageMethod);
    // The GUI skin is a script class, whose fields are read under its name.
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
}

MonoBehaviour::MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

MonoBehaviour::~MonoBehaviour()
{
    m_BeingDestroyed = true;
    // Scriptable objects get their last callbacks here; a script behaviour's OnDisable comes from
    // RemoveFromManager. They have to run before DetachInstance, after which CallScriptMethod does
    // nothing.
    const bool isScriptableObject =
        m_ScriptKind == kScriptScriptableObject || m_ScriptKind == kScriptEditorScriptableObject;
    if (isScriptableObject && GetInstance() != nullptr && m_AwakeCalled)
    {
        // Cleared first so that code reached from these callbacks no longer takes the object for
        // an awake one.
        m_AwakeCalled = false;
        CallScriptMethod(GetScriptMethod(kScriptOnDisable));
        CallScriptMethod(GetScriptMethod(kScriptOnDisableInternal));
        CallScriptMethod(GetScriptMethod(kScriptOnDestroy));
    }
    {
        // DetachInstance takes this lock again, so it has to allow nesting.
        ObjectCreationLock lock;
        DetachInstance();
        ReleaseControlIDList(*this);
        ForgetScriptTables();
        // The records in the list point to this behaviour and have to be stopped before its memory
        // goes.
        StopAllCoroutines();
    }
    UnlinkAll();
    m_ActiveCoroutines.Clear();
}

bool MonoBehaviour::IsAlive() const
{
    // Stricter than GetInstance: the managed object must still point back to a native one. An
    // offset of 0 cannot belong to a field, because the object header lies there, and counts as
    // not alive.
    MonoObject* instance = GetInstance();
    const int offset = GetScriptingObjectLayout().nativePointerOffset;
    return instance != nullptr && offset != 0 && FieldAt<Object*>(instance, offset) != nullptr;
}

MonoMethod* MonoBehaviour::GetScriptMethod(int index) const
{
    // Takes indices that are out of range, negative ones included, and a behaviour without tables;
    // each gives null, which the Call methods ignore.
    if (m_Methods == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_Methods->size())
        return nullptr;
    return (*m_Methods)[index];
}

MonoScript* MonoBehaviour::ResolveScript() const
{
    // The loading thread reads behaviours too, and resolves through the
    // persistent manager's threaded read there.
    return CastWithClassTest<MonoScript>(Object::GetOrLoadObjectByInstanceID(m_Script.GetInstanceID()));
}

// Empty when the script asset is missing, so it can go into messages without a test.
std::string MonoBehaviour::GetScriptClassName() const
{
    const MonoScript* script = ResolveScript();
    return script != nullptr ? script->GetScriptClassName() : std::string();
}

std::string MonoBehaviour::GetScriptQualifiedClassName() const
{
    const MonoScript* script = ResolveScript();
    return script != nullptr ? script->GetQualifiedClassName() : std::string();
}

const char* MonoBehaviour::GetName() const
{
    // With a game object the name is the game object's; m_Name serves objects without one, such as
    // scriptable objects.
    if (GameObject* gameObject = GetGameObject())
        return gameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObject())
    {
        gameObject->SetName(name);
        return;
    }
    // A null name is stored as an empty one, since a std::string cannot be assigned from null.
    m_Name = name != nullptr ? name : "";
    SetDirty();
}

// Binding

void MonoBehaviour::SetScript(PPtr<MonoScript> script, MonoObject* instance)
{
    // Setting the script it already has keeps the instance, and the one passed in is not used.
    if (script != m_Script)
    {
        // The script's constructor may destroy the behaviour; loading binds
        // scripts off the main thread too, where no script destroys anything.
        std::optional<ObjectInUseScope> inUse;
        if (IsMainThread())
            inUse.emplace(*this);
        // The old script leaves the managers while its instance and tables still exist, so that
        // its OnDisable runs and its image filter is found. The new one joins them after it is
        // bound.
        const bool wasAdded = IsAddedToManager();
        m_Script = script;
        if (wasAdded)
            RemoveFromManager();
        RecreateScriptInstance(instance);
        // Asked again instead of using wasAdded, because the callbacks and the constructor are
        // script code and may have changed it.
        if (IsAddedToManager())
            AddToManager();
        return;
    }
    if (script.GetInstanceID() == 0 && ScriptsArePlaying())
        ReportScriptProblem(nullptr, kScriptUnbound);
}

void MonoBehaviour::DetachInstance()
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    ObjectCreationLock lock;
    const ScriptingObjectLayout& layout = GetScriptingObjectLayout();
    // The managed object can live on in script variables. With the ID and pointer cleared it no
    // longer leads to this behaviour, and IsAlive turns false.
    FieldAt<int>(instance, layout.instanceIDOffset) = 0;
    FieldAt<Object*>(instance, layout.nativePointerOffset) = nullptr;
    SetScriptingObject(nullptr);
}

void MonoBehaviour::ForgetScriptTables()
{
    // The tables belong to the script asset, so only the pointers are dropped.
    m_ScriptClass = nullptr;
    m_Methods = nullptr;
    m_MethodsByName = nullptr;
    m_ScriptKind = kScriptUnbound;
}

void MonoBehaviour::ReleaseScriptInstance()
{
    DetachInstance();
    ReleaseControlIDList(*this);
    ForgetScriptTables();
}

void MonoBehaviour::ReleaseScriptInstanceAndDelayedCalls()
{
    if (GetInstance() == nullptr)
        return;
    // Pending calls go first, so that none finds the behaviour without its instance.
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->CancelAllCallsOfObject(this);
    ReleaseScriptInstance();
}

void MonoBehaviour::RecreateScriptInstance(MonoObject* instance)
{
    // The old instance and its coroutines go before the new script is looked up, because their
    // enumerators are code of the old class.
    ReleaseScriptInstance();
    StopAllCoroutines();
    MonoScript* script = ResolveScript();
    const int kind = script != nullptr ? script->GetScriptKind() : kScriptUnbound;
    if (ScriptsArePlaying())
        ReportScriptProblem(script, kind);
    // Kept for the problem kinds as well; then no instance is made and the tables stay null.
    m_ScriptKind = kind;
    if (script != nullptr && (kind == kScriptBehaviour || kind == kScriptScriptableObject ||
                              kind == kScriptEditorScriptableObject))
        BindInstance(*script, instance);
}

void MonoBehaviour::ReportScriptProblem(const MonoScript* script, int kind) const
{
    // Stays empty for the usable kinds, for which nothing is logged.
    std::string message;
    if (script == nullptr)
        message = "The referenced script on this Behaviour is missing!";
    else if (kind == kScriptClassNotFound)
        // The class is looked for in the script's assembly, which may be
        // the file that is missing; that detail has a line of its own.
        message = FormatString("The class defined in script file named '%s' does not match the file name!\n"
                               "(class '%s' looked for in the assembly '%s')",
                               script->GetName(), script->GetScriptClassName().c_str(),
                               script->GetAssemblyName().c_str());
    else if (kind == kScriptWrongBase)
        message = "The class defined in the script is not derived from MonoBehaviour or ScriptableObject!";
    else if (kind == kScriptAbstract)
        message =
            FormatString("The class in script file named '%s' is abstract. Change script to be not abstract!",
                         script->GetScriptClassName().c_str());
    else if (kind == kScriptUnbound)
        message = FormatString("The class in script file named '%s' is not yet initialized!",
                               script->GetScriptClassName().c_str());
    if (!message.empty())
        WarningStringWithInstanceID(message, GetInstanceID());
}

void MonoBehaviour::BindInstance(MonoScript& script, MonoObject* instance)
{
    MonoClass* scriptClass = script.GetScriptClass();
    // An instance passed in comes from a script that has already made the object, so its
    // constructor must not be run a second time here.
    const bool madeHere = instance == nullptr;
    if (madeHere)
        instance = scriptClass != nullptr ? mono_object_new(mono_domain_get(), scriptClass) : nullptr;
    // The object is linked to the behaviour before its constructor runs, so a constructor that
    // calls the engine already finds its native side.
    if (instance == nullptr || BindManagedWrapper(instance, this) == nullptr)
    {
        ErrorStringWithInstanceID("The script instance of " + script.GetQualifiedClassName() +
                                      " could not be made",
                                  GetInstanceID());
        // The tables are still null at this point, so the behaviour stays without script methods.
        m_ScriptKind = kScriptUnbound;
        return;
    }
    m_ScriptClass = scriptClass;
    m_Methods = &script.GetMethodTable();
    m_MethodsByName = &script.GetMethodMap();
    if (madeHere)
    {
        // An exception in the constructor is logged only; the instance stays bound and gets its
        // later callbacks.
        MonoObject* exception = nullptr;
        CallDefaultConstructor(GetInstance(), &exception);
        if (exception != nullptr)
            LogManagedException(exception, GetInstanceID(), "");
    }
}

// Calls

void MonoBehaviour::InvokeLoggingException(MonoMethod* method, void** arguments)
{
    // Read before the call, after which the script may have destroyed the behaviour.
    const int instanceID = GetInstanceID();
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, GetInstance(), arguments, &exception);
    if (exception != nullptr)
        LogManagedException(exception, instanceID, "");
}

bool MonoBehaviour::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

void MonoBehaviour::CallIfGameObjectActive(MonoMethod* method)
{
    // The silent variant for callbacks that an inactive object must not get, such as Awake,
    // OnEnable and the per-frame methods. CallScriptMethod leaves that test out, as OnDisable also
    // has to run while the object goes inactive.
    if (method != nullptr && GetInstance() != nullptr && IsGameObjectActive())
        InvokeLoggingException(method, nullptr);
}

void MonoBehaviour::CallScriptMethod(MonoMethod* method)
{
    if (method != nullptr && GetInstance() != nullptr)
        InvokeLoggingException(method, nullptr);
}

Coroutine* MonoBehaviour::CallMethodWithArgument(MonoMethod* method, MonoObject* argument)
{
    // The enumerator it returns starts on this behaviour.
    const ObjectInUseScope inUse(*this);
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return nullptr;
    const int count = ParameterCount(method);
    const int instanceID = GetInstanceID();
    // An argument for a method without parameters is ignored. One argument for two parameters, or
    // none for one, is an error; a null argument counts as none, so null cannot be passed to a
    // one-parameter method.
    if (count > 0 && (argument == nullptr || count > 1))
    {
        const char* name = mono_method_get_name(method);
        const char* form = argument == nullptr
                               ? "Calling function %s with no parameters but the function requires %d."
                               : "Calling function %s with 1 parameter but the function requires %d.";
        ErrorStringWithInstanceID(
            FormatString("Failed to call function %s of class %s\n", name, GetScriptClassName().c_str()) +
                FormatString(form, name, count),
            instanceID);
        return nullptr;
    }
    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    AdaptedArgument adapted;
    // Three ways: no argument, a direct call with the adapted argument, or the managed
    // InvokeMember, which finds the method by name and converts the argument itself.
    if (count == 0)
        result = mono_runtime_invoke(method, instance, nullptr, &exception);
    else if (AdaptArgument(method, argument, adapted))
    {
        void* arguments[] = {adapted.value};
        result = mono_runtime_invoke(method, instance, arguments, &exception);
    }
    else
    {
        MonoManager* manager = GetMonoManagerPtr();
        MonoMethod* invokeMember =
            manager != nullptr ? manager->GetCommonMethod(kCommonInvokeMember) : nullptr;
        if (invokeMember == nullptr)
        {
            ErrorStringWithInstanceID(FormatString("Failed to call function %s of class %s\n",
                                                   mono_method_get_name(method),
                                                   GetScriptClassName().c_str()) +
                                          "Its argument cannot be converted without the engine library.",
                                      instanceID);
            return nullptr;
        }
        // InvokeMember is static, so the instance travels as its first argument.
        void* arguments[] = {instance, CStringToManagedString(mono_method_get_name(method)), argument};
        result = mono_runtime_invoke(invokeMember, nullptr, arguments, &exception);
    }
    if (exception != nullptr)
    {
        LogManagedException(exception, instanceID, "");
        return nullptr;
    }
    // Judged by the script method's own signature, even when InvokeMember made the call and
    // returned a plain object.
    return result != nullptr ? TryStartCoroutine(result, method) : nullptr;
}

bool MonoBehaviour::CallMethodByName(const char* name, MonoObject** result)
{
    *result = nullptr;
    MonoObject* instance = GetInstance();
    // Looks in the instance's class and not in the script's method map, and accepts parameterless
    // methods only.
    MonoMethod* method = instance != nullptr
                             ? FindParameterlessInstanceMethod(mono_object_get_class(instance), name)
                             : nullptr;
    if (method == nullptr)
        return false;
    const int instanceID = GetInstanceID();
    MonoObject* exception = nullptr;
    MonoObject* returned = mono_runtime_invoke(method, instance, nullptr, &exception);
    if (exception != nullptr)
        LogManagedException(exception, instanceID, "");
    else
        *result = returned;
    // True means that the method exists and ran; if it threw, the result stays null and the
    // exception is in the log.
    return true;
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    MonoObject* result = nullptr;
    return CallMethodByName(name, &result);
}

MonoMethod* MonoBehaviour::FindScriptMethod(const char* name) const
{
    if (GetInstance() == nullptr || m_MethodsByName == nullptr || name == nullptr)
        return nullptr;
    auto found = m_MethodsByName->find(std::string_view(name));
    return found != m_MethodsByName->end() ? found->second : nullptr;
}

void MonoBehaviour::ResetWithContext()
{
    // Reset is for objects being set up while no game plays, so a playing world never calls it.
    if (GetInstance() != nullptr && !IsWorldPlaying())
        CallMethodByName("Reset");
}

// Life cycle

void MonoBehaviour::OnAfterLoad(int mode)
{
    // The scripts it runs may destroy the behaviour or its game object: that waits
    // until it is done.
    const ObjectInUseScope inUse(*this);
    // The messages the object supports depend on the methods of its scripts, so its mask is
    // renewed before anything can be sent.
    if (GameObject* gameObject = GetGameObject())
        gameObject->SupportedMessagesDidChange();
    Behaviour::OnAfterLoad(mode);
    // Clones and components added to an active object wake inside the call, so the script that
    // made them gets them awake. Others wait for a delayed call: mode 1 shares no bit with 4 | 8 =
    // 12 and is put off, mode 4 wakes at once.
    if (IsAlive() && !m_AwakeCalled && IsGameObjectActive())
    {
        if ((mode & (kAfterLoadCloned | kAfterLoadAddedToActiveGameObject)) != 0)
            EnsureAwake();
        else
            AddDelayedCall(&RunEnsureAwake, this, kAwakeDelay, nullptr, 0.0f, nullptr, kWakeUpCallMode);
    }
    else if (!m_AwakeCalled && IsAlive() &&
             (m_ScriptKind == kScriptScriptableObject || m_ScriptKind == kScriptEditorScriptableObject))
    {
        // A scriptable object has no game object to be active and gets no delayed call: it wakes
        // here, with OnEnable before Awake.
        m_AwakeCalled = true;
        CallScriptMethod(GetScriptMethod(kScriptOnEnable));
        CallScriptMethod(GetScriptMethod(kScriptAwake));
    }
    // Skipped for objects read from a file. A script behaviour must have a game object for it, a
    // scriptable object need not.
    if ((mode & kAfterLoadFromFile) == 0 && IsAlive() && HasMethod(kScriptValidate) &&
        (m_ScriptKind != kScriptBehaviour || GetGameObject() != nullptr))
        CallScriptMethod(GetScriptMethod(kScriptValidate));
}

void MonoBehaviour::EnsureAwake()
{
    // One that a script destroyed while the engine held it is not woken.
    if (m_AwakeCalled || GetInstance() == nullptr || !IsGameObjectActive() || IsDestructionWaiting(*this))
        return;
    // Set before the call, so that an Awake which leads back here, or throws, is not run twice. An
    // inactive object returns above with the flag unset and can still wake later.
    m_AwakeCalled = true;
    CallIfGameObjectActive(GetScriptMethod(kScriptAwake));
}

void MonoBehaviour::RunStartOnce()
{
    const ObjectInUseScope inUse(*this);
    // Reached from the delayed call and from the first per-frame call, whichever comes first; the
    // flag makes the later one do nothing.
    if (m_StartCalled || GetInstance() == nullptr)
        return;
    m_StartCalled = true;
    // Called through CallMethodWithArgument so that a Main or Start that returns an enumerator
    // runs as a coroutine.
    if (MonoMethod* main = GetScriptMethod(kScriptMain))
        CallMethodWithArgument(main, nullptr);
    if (MonoMethod* start = GetScriptMethod(kScriptStart))
        CallMethodWithArgument(start, nullptr);
}

void MonoBehaviour::AddToManager()
{
    const ObjectInUseScope inUse(*this);
    if (GetInstance() == nullptr)
        return;
    const MonoScript* script = ResolveScript();
    // Scripts with a lower or higher execution order go to different queues of the managers; a
    // script that cannot be resolved gets 0.
    const int queueIndex = script != nullptr ? script->GetExecutionOrder() : 0;
    // Queued again each time the behaviour is enabled; after the first run m_StartCalled turns the
    // call into nothing.
    if (IsAlive() && (HasMethod(kScriptStart) || HasMethod(kScriptMain)))
        AddDelayedCall(&RunStartOnceCall, this, kStartDelay, nullptr, 0.0f, nullptr, kWakeUpCallMode);
    if (IsAlive() && HasMethod(kScriptUpdate))
        if (BehaviourManager* manager = GetBehaviourManager())
            manager->AddBehaviour(m_UpdateNode, queueIndex);
    if (IsAlive() && HasMethod(kScriptFixedUpdate))
        if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
            manager->AddBehaviour(m_FixedUpdateNode, queueIndex);
    if (IsAlive() && HasMethod(kScriptLateUpdate))
        if (LateBehaviourManager* manager = GetLateBehaviourManager())
            manager->AddBehaviour(m_LateUpdateNode, queueIndex);
    if (IsAlive() && HasMethod(kScriptRenderObject))
        if (ScriptRenderHooks* hooks = GetScriptRenderHooks())
            hooks->AddRenderObjectBehaviour(m_RenderObjectNode);
    if (IsAlive() && HasMethod(kScriptOnEnable))
    {
        // Awake has to come before OnEnable, and its delayed call may not have run yet. Awake may
        // destroy or disable the behaviour, hence the test that follows.
        EnsureAwake();
        if (!IsAlive() || !GetEnabled())
            return;
        CallIfGameObjectActive(GetScriptMethod(kScriptOnEnable));
    }
    // OnEnable may have disabled the behaviour; then it joins nothing more.
    if (!IsAlive() || !IsAddedToManager())
        return;
    if (HasMethod(kScriptRenderImage))
    {
        GameObject* gameObject = GetGameObject();
        // An image filter needs a camera on the same game object; without one the method is never
        // registered.
        Component* camera =
            gameObject != nullptr ? gameObject->FindComponentOfClass(kCameraClassID) : nullptr;
        ScriptRenderHooks* hooks = GetScriptRenderHooks();
        if (camera != nullptr && hooks != nullptr)
            hooks->AddImageFilter(*camera, *this);
    }
    if (IsAlive() && HasMethod(kScriptGUI))
        if (ScriptGUIHooks* hooks = GetScriptGUIHooks())
            hooks->AddGUIBehaviour(m_GUINode);
}

void MonoBehaviour::UnlinkAll()
{
    // The coroutine list is left alone: disabling a behaviour does not stop its coroutines,
    // Deactivate does.
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_GUINode.Unlink();
    m_RenderObjectNode.Unlink();
}

void MonoBehaviour::RemoveImageFilter()
{
    GameObject* gameObject = GetGameObject();
    Component* camera = gameObject != nullptr ? gameObject->FindComponentOfClass(kCameraClassID) : nullptr;
    ScriptRenderHooks* hooks = GetScriptRenderHooks();
    if (camera != nullptr && hooks != nullptr)
        hooks->RemoveImageFilter(*camera, *this);
}

void MonoBehaviour::RemoveFromManager()
{
    const ObjectInUseScope inUse(*this);
    // Off the lists before OnDisable runs, so that the script cannot be called for a frame from
    // inside it.
    UnlinkAll();
    if (GetInstance() != nullptr && HasMethod(kScriptRenderImage))
        RemoveImageFilter();
    // A script that was never awake gets no OnDisable either. The second test is needed because
    // OnDisable may destroy the instance.
    if (IsAlive() && m_AwakeCalled)
    {
        m_RunningDisableCallbacks = true;
        CallScriptMethod(GetScriptMethod(kScriptOnDisable));
        if (IsAlive() && m_AwakeCalled)
            CallScriptMethod(GetScriptMethod(kScriptOnDisableInternal));
        m_RunningDisableCallbacks = false;
    }
    // A behaviour disabled before its Start ran must not start while disabled; AddToManager queues
    // the call again.
    if (IsAlive() && (HasMethod(kScriptStart) || HasMethod(kScriptMain)))
        if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
            delayedCalls->CancelDelayedCall(this, &RunStartOnceCall, nullptr, nullptr);
}

void MonoBehaviour::Deactivate(int deactivationCode)
{
    // Coroutines go on through a deactivation for a level load; with the other codes they end
    // here.
    if (deactivationCode != kDeactivateForLevelLoad)
        StopAllCoroutines();
    if (deactivationCode == kDeactivateForDestruction)
        m_BeingDestroyed = true;
    Behaviour::Deactivate(deactivationCode);
}

void MonoBehaviour::CallPerFrameMethod(int index)
{
    const ObjectInUseScope inUse(*this);
    if (GetInstance() == nullptr)
        return;
    // Makes sure Start has run before the first Update, FixedUpdate, LateUpdate or RenderObject,
    // even if its delayed call is still pending.
    if (!m_StartCalled)
        RunStartOnce();
    // Looked up after Start, which may have replaced the script and with it the table.
    CallIfGameObjectActive(GetScriptMethod(index));
}

void MonoBehaviour::Update()
{
    CallPerFrameMethod(kScriptUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallPerFrameMethod(kScriptFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallPerFrameMethod(kScriptLateUpdate);
}

void MonoBehaviour::RenderObject()
{
    CallPerFrameMethod(kScriptRenderObject);
}

void MonoBehaviour::RenderImageFilter(Object* source, Object* destination)
{
    const ObjectInUseScope inUse(*this);
    if (GetInstance() == nullptr)
        return;
    if (!m_StartCalled)
        RunStartOnce();
    MonoMethod* method = GetScriptMethod(kScriptRenderImage);
    // Start may have removed the instance, so it is tested a second time.
    if (method == nullptr || GetInstance() == nullptr)
        return;
    void* arguments[] = {GetOrCreateManagedWrapper(source), GetOrCreateManagedWrapper(destination)};
    InvokeLoggingException(method, arguments);
}

int MonoBehaviour::GetImageFilterOrder() const
{
    GameObject* gameObject = GetGameObject();
    // Filters on one camera are ordered by their component's place in the game object; -1 without
    // a game object.
    return gameObject != nullptr ? gameObject->GetComponentIndex(this) : -1;
}

// Messages

UInt32 MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    UInt32 supported = 0;
    // Enter and exit share one bit, so a script with either method makes the object ask for both.
    if (HasMethod(MessageMethodIndex(kScriptCollisionEnter)) ||
        HasMethod(MessageMethodIndex(kScriptCollisionExit)))
        supported |= kSupportsCollisionEnterExit;
    if (HasMethod(MessageMethodIndex(kScriptCollisionStay)))
        supported |= kSupportsCollisionStay;
    if (HasMethod(MessageMethodIndex(kScriptWillRenderObject)))
        supported |= kSupportsWillRenderObject;
    return supported;
}

bool MonoBehaviour::HasMessageMethod(Object* receiver, int messageID, const MessageData&)
{
    const auto* behaviour = static_cast<const MonoBehaviour*>(receiver);
    return behaviour->GetInstance() != nullptr && behaviour->HasMethod(kFirstMessageMethod + messageID);
}

void MonoBehaviour::DeliverMessage(Object* receiver, int messageID, const MessageData& data)
{
    static_cast<MonoBehaviour*>(receiver)->DeliverMessageToScript(messageID, data);
}

void MonoBehaviour::DeliverMessageToScript(int messageID, const MessageData& data)
{
    const ObjectInUseScope inUse(*this);
    MonoObject* instance = GetInstance();
    MonoMethod* method = GetScriptMethod(kFirstMessageMethod + messageID);
    if (instance == nullptr || method == nullptr)
        return;
    const MessageIdentifier& message = GetMessageHandler().GetMessageIdentifier(messageID);
    // Most messages reach disabled scripts as well; those marked enabled-only, such as
    // OnWillRenderObject, stop here.
    if (!GetEnabled() && (message.options & kMsgEnabledScriptsOnly) != 0)
        return;

    // The message carries 32 bits; a wider parameter reads zeros above them.
    std::int64_t value = static_cast<std::uint32_t>(data.value);
    void* argument = nullptr;
    if (ParameterCount(method) > 0)
    {
        MonoType* parameter = FirstParameterType(method);
        // Primitives are passed by address. An enum parameter has the code of value types, so an
        // int message reaches it through the second test.
        if (IsPrimitiveTypeCode(mono_type_get_type(parameter)) || data.type == kMsgParamInt)
            argument = &value;
        else if (data.type == kMsgParamCollision)
        {
            ManagedCollisionFactory factory = GetManagedCollisionFactory();
            // The collision object is built only when the method takes a parameter; without an
            // installed factory the script gets null.
            argument = factory != nullptr ? factory(reinterpret_cast<const void*>(data.value)) : nullptr;
        }
        else if (data.type == kMsgParamScriptObject)
        {
            auto* object = reinterpret_cast<MonoObject*>(data.value);
            MonoClass* parameterClass = mono_class_from_mono_type(parameter);
            // The runtime does not check argument types on invocation, so a wrong object has to be
            // stopped here. Null fits any class and passes.
            if (object != nullptr && mono_object_isinst(object, parameterClass) == nullptr)
            {
                ErrorStringWithInstanceID(
                    FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                 mono_method_get_name(method),
                                 mono_class_get_name(mono_object_get_class(object)),
                                 mono_class_get_name(parameterClass)),
                    GetInstanceID());
                return;
            }
            argument = object;
        }
        else
            argument = GetOrCreateManagedWrapper(reinterpret_cast<Object*>(data.value));
    }

    const int instanceID = GetInstanceID();
    void* arguments[] = {argument};
    MonoObject* exception = nullptr;
    // A method without parameters is called without the message's value, so scripts may leave the
    // parameter out.
    MonoObject* result =
        mono_runtime_invoke(method, instance, ParameterCount(method) > 0 ? arguments : nullptr, &exception);
    if (exception != nullptr)
        LogManagedException(exception, instanceID, "");
    else if (result != nullptr)
        TryStartCoroutine(result, method);
}
