/*
 * Passes an animation event to the scripts on the animated game object, and holds back the
 * deletion of animation states while updates run. DispatchAnimationEvent goes through a
 * replaceable function pointer, by default to FireAnimationEvent, which looks the method up on
 * each script and has CallEventMethod build the argument and invoke it. Script code may destroy
 * what the caller still uses, so the component and the game object are looked up again by instance
 * ID after each call. States given to DisposeAnimationState during an update wait in a shared list
 * that the outermost AnimationUpdateScope empties.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <memory>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <vector>

namespace
{
// Counts the nested update scopes; states may be deleted at once only while it is 0.
int g_UpdateDepth = 0;
// Owns the states disposed of during an update until the outermost scope ends.
std::vector<std::unique_ptr<AnimationState>> g_DeferredStates;

// The method's single argument, made from the event; false when the
// method's signature takes none of the kinds an event can pass.
class EventArgument
{
public:
    bool Prepare(MonoMethod* method, AnimationClip::AnimationEvent& event, AnimationState& state)
    {
        MonoMethodSignature* signature = mono_method_signature(method);
        // A method without a readable signature counts as having two parameters, so the check
        // below refuses it.
        const int count =
            signature != nullptr ? static_cast<int>(mono_signature_get_param_count(signature)) : 2;
        if (count == 0)
            return true;
        if (count > 1)
            return false;
        void* iterator = nullptr;
        MonoType* type = mono_signature_get_params(signature, &iterator);
        MonoClass* parameterClass = mono_class_from_mono_type(type);
        switch (mono_type_get_type(type))
        {
        case MONO_TYPE_R4:
            // The runtime takes a value type by address, so the number is copied into a member
            // that outlives this function; a reference type is passed as the object pointer
            // itself.
            m_Float = event.floatParameter;
            m_Argument = &m_Float;
            return true;
        case MONO_TYPE_I4:
            m_Int = event.intParameter;
            m_Argument = &m_Int;
            return true;
        case MONO_TYPE_STRING:
            m_Argument = StringToManagedString(event.data);
            return true;
        case MONO_TYPE_VALUETYPE:
            // An enum receives the event's int parameter; any other struct is refused.
            if (!mono_class_is_enum(parameterClass))
                return false;
            m_Int = event.intParameter;
            m_Argument = &m_Int;
            return true;
        case MONO_TYPE_CLASS:
            return PrepareObject(parameterClass, event, state);
        default:
            return false;
        }
    }

    void* const* Arguments() const { return m_Argument != nullptr ? &m_Argument : nullptr; }

    // The event object no longer refers to the event once the call is over.
    void Release()
    {
        // Only an event object was lent out; the other kinds of argument leave nothing to undo.
        if (m_LentEvent == nullptr)
            return;
        SetManagedRecordPointer(m_LentEvent, nullptr);
        m_Event->stateSender = nullptr;
    }

private:
    bool PrepareObject(MonoClass* parameterClass, AnimationClip::AnimationEvent& event, AnimationState& state)
    {
        const MonoManager* manager = GetMonoManagerPtr();
        // Without a manager both classes stay null, and every class parameter is refused.
        MonoClass* eventClass = manager != nullptr ? manager->GetCommonClass(kCommonAnimationEvent) : nullptr;
        MonoClass* objectClass = manager != nullptr ? manager->GetCommonClass(kCommonObject) : nullptr;
        // Only the exact event class gets the event itself. This is tested before the object
        // classes, which receive the event's object reference instead.
        if (eventClass != nullptr && parameterClass == eventClass)
        {
            m_LentEvent = mono_object_new(mono_domain_get(), eventClass);
            // The managed object points at the native event instead of holding a copy, so the
            // pointer must be cleared by Release before the event can go away.
            SetManagedRecordPointer(m_LentEvent, &event);
            event.stateSender = &state;
            m_Event = &event;
            m_Argument = m_LentEvent;
            return true;
        }
        if (objectClass == nullptr ||
            (parameterClass != objectClass && !mono_class_is_subclass_of(parameterClass, objectClass, false)))
            return false;
        // An object of another class than the parameter's is passed as null.
        MonoObject* object = InstanceIDToScriptingObject(event.objectReferenceParameter.GetInstanceID());
        m_Argument = object != nullptr ? mono_object_isinst(object, parameterClass) : nullptr;
        return true;
    }

    float m_Float = 0.0f;
    int m_Int = 0;
    // May point at m_Float or m_Int of this same object, so an EventArgument must stay where it is
    // between Prepare and the call.
    void* m_Argument = nullptr;
    MonoObject* m_LentEvent = nullptr;
    AnimationClip::AnimationEvent* m_Event = nullptr;
};

void CallEventMethod(MonoBehaviour& behaviour, MonoMethod* method, AnimationClip::AnimationEvent& event,
                     AnimationState& state)
{
    EventArgument argument;
    if (!argument.Prepare(method, event, state))
    {
        ErrorStringWithInstanceID(
            FormatString(
                "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 "
                "parameters and the parameter can only be: string, float, int, enum, Object and "
                "AnimationEvent.",
                mono_method_get_name(method), behaviour.GetScriptClassName().c_str()),
            behaviour.GetInstanceID());
        return;
    }
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, behaviour.GetInstance(),
                                             const_cast<void**>(argument.Arguments()), &exception);
    // The runtime hands an exception back through the out parameter instead of unwinding, so this
    // line is also reached after a failed call.
    argument.Release();
    if (exception != nullptr)
        LogManagedException(exception, behaviour.GetInstanceID(), "");
    else if (result != nullptr)
        behaviour.TryStartCoroutine(result, method);
}
} // namespace

// The result tells only whether the owner survived: it is also true when the game object is
// inactive, when no script has the method, or when a call failed.
bool FireAnimationEvent(AnimationClip::AnimationEvent& event, AnimationState& state, Animation& owner)
{
    GameObject* gameObject = owner.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return true;
    // The IDs are read before any script runs, because afterwards the pointers may be stale and
    // can only be compared, not followed.
    const int ownerID = owner.GetInstanceID();
    const int gameObjectID = gameObject->GetInstanceID();
    // The list is read again at each step: callbacks may add components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentClassIDAtIndex(i) != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject->GetComponentAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        MonoMethod* method = behaviour->FindScriptMethod(event.functionName.c_str());
        if (method == nullptr)
            continue;
        CallEventMethod(*behaviour, method, event, state);
        // The owner is checked first, since its loss must reach the caller, which would otherwise
        // go on using it. Losing just the game object only ends the loop.
        if (Object::LookupInstanceIDNoLock(ownerID) != &owner)
            return false;
        if (Object::LookupInstanceIDNoLock(gameObjectID) != gameObject)
            return true;
    }
    return true;
}

namespace
{
// Null stands for the default, FireAnimationEvent.
AnimationEventDispatcher g_EventDispatcher = nullptr;
}

void SetAnimationEventDispatcher(AnimationEventDispatcher dispatcher)
{
    g_EventDispatcher = dispatcher;
}

bool DispatchAnimationEvent(AnimationClip::AnimationEvent& event, AnimationState& state, Animation& owner)
{
    return g_EventDispatcher != nullptr ? g_EventDispatcher(event, state, owner)
                                        : FireAnimationEvent(event, state, owner);
}

// Takes ownership of the state in both branches; the caller must have taken it off its own lists.
void DisposeAnimationState(AnimationState* state)
{
    if (g_UpdateDepth > 0)
        g_DeferredStates.emplace_back(state);
    else
        delete state;
}

AnimationUpdateScope::AnimationUpdateScope()
{
    ++g_UpdateDepth;
}

AnimationUpdateScope::~AnimationUpdateScope()
{
    // Only the outermost scope frees the states: with two nested updates the inner one goes from 2
    // to 1 and returns, the outer one from 1 to 0 and deletes.
    if (--g_UpdateDepth > 0)
        return;
    // Deleting may run managed code (the twins' release), which may not
    // start another update, but take the list first all the same.
    std::vector<std::unique_ptr<AnimationState>> deferred;
    deferred.swap(g_DeferredStates);
}
