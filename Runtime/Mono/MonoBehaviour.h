#pragma once
// The component whose behaviour is an instance of a script class. It refers
// to a MonoScript, owns the managed instance of that script's class, and
// turns the engine's life-cycle events, update passes, messages and image
// effects into calls of the script's methods, found in the script's method
// table. The same class hosts instances of ScriptableObject scripts, which
// have no game object. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptBehaviourHooks.h"

#include <memory>
#include <mono/metadata/object.h>
#include <string>

class Coroutine;
struct ControlIDRecord;

// The deactivation kind of a behaviour that is being destroyed (beside those
// of Component.h).
constexpr int kDeactivateForDestruction = 2;

class MonoBehaviour : public Behaviour, public ImageFilter
{
    MIVRA_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, 114)
    MIVRA_DECLARE_SERIALIZE()

    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);
    // A ScriptableObject host that woke gets OnDisable, OnDisableINTERNAL and
    // OnDestroy; then the instance is detached.
    ~MonoBehaviour() override;

    // Joins or leaves the managers, then wakes the script: Awake runs now
    // for a clone or a component added to an active game object, at the next
    // delayed-call pass for one read from a file, and at its first enabling
    // on an active game object when it has OnEnable.
    void OnAfterLoad(int mode) override;
    // Calls the script's "Reset" while the world is not playing.
    void ResetWithContext() override;
    // The game object's name; a ScriptableObject host has its own.
    const char* GetName() const override;
    void SetName(const char* name) override;
    // The stored layout depends on the script.
    bool IsMonoBehaviour() const override { return true; }
    UInt32 GetSupportedMessages() override;
    // Stops the coroutines (not before a level unload), then leaves the managers.
    void Deactivate(int deactivationCode) override;

    // The passes of the update managers; each runs Start first when it has
    // not run yet.
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    // The render manager's OnRenderObject pass.
    void RenderObject();
    // The camera's image-effect chain.
    void RenderImageFilter(Object* source, Object* destination) override;
    // The index among the game object's components; -1 without game object.
    int GetImageFilterOrder() const override;

    // Binding to the script. A new reference rebinds the behaviour, leaving
    // and rejoining its managers around it; the given instance, if any, is
    // bound instead of a new one. Setting the reference 0 again while the
    // world is playing reports the missing script.
    void SetScript(PPtr<MonoScript> script, MonoObject* instance = nullptr);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    void RecreateScriptInstance(MonoObject* instance = nullptr);
    // Detaches and forgets the instance; the coroutines are left alone.
    void ReleaseScriptInstance();
    // The same after cancelling every delayed call of the behaviour; nothing
    // at all without an instance.
    void ReleaseScriptInstanceAndDelayedCalls();

    // The managed instance; null without one.
    MonoObject* GetInstance() const { return GetScriptingObject(); }
    // The instance exists and still refers to this behaviour.
    bool IsAlive() const;
    MonoClass* GetScriptClass() const { return m_ScriptClass; }
    // The ScriptKind copied from the script when the instance was made.
    int GetScriptKind() const { return m_ScriptKind; }
    // Null entries without an instance.
    MonoMethod* GetScriptMethod(int index) const;
    // Empty without a script.
    std::string GetScriptClassName() const;
    std::string GetScriptQualifiedClassName() const;
    bool IsAwakeCalled() const { return m_AwakeCalled; }
    bool IsStartCalled() const { return m_StartCalled; }
    bool IsBeingDestroyed() const { return m_BeingDestroyed; }
    // OnDisable is running: destroying the behaviour now would free it
    // under the caller.
    bool IsRunningDisableCallbacks() const { return m_RunningDisableCallbacks; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }

    // The class's initialise callback registers the message handler pair.
    static void InitializeClass();
    static void CleanupClass() {}
    static void DeliverMessage(Object* receiver, int messageID, const MessageData& data);
    static bool HasMessageMethod(Object* receiver, int messageID, const MessageData& data);

    // Calls one script method with an argument or none, converting the
    // argument to its parameter; a result is handed to TryStartCoroutine.
    // Errors are reported and exceptions logged with the behaviour's ID.
    Coroutine* CallMethodWithArgument(MonoMethod* method, MonoObject* argument);
    // A parameterless instance method of exactly that name in the script
    // class or its bases; false when there is none.
    bool CallMethodByName(const char* name);
    // The same, giving the method's result (null for none or an exception).
    bool CallMethodByName(const char* name, MonoObject** result);
    // From the script's method map; null without an instance.
    MonoMethod* FindScriptMethod(const char* name) const;

    void EnsureAwake();
    void RunStartOnce();
    // Without arguments, when the game object exists and is active.
    void CallIfGameObjectActive(MonoMethod* method);
    void CallScriptMethod(MonoMethod* method);

    // Coroutines. The list holds the behaviour's coroutine records, oldest
    // first. A method result that is an enumerator becomes a coroutine.
    IntrusiveList& GetActiveCoroutines() { return m_ActiveCoroutines; }
    Coroutine* TryStartCoroutine(MonoObject* result, MonoMethod* method);
    void StopAllCoroutines();

    // The GUI's control-ID storage (MonoBehaviourGUI.h); null until the
    // first GUI call, freed with the behaviour.
    std::unique_ptr<ControlIDRecord>& GetControlIDRecord() { return m_ControlIDRecord; }

    // The message entries start here in the method table.
    static constexpr int kFirstMessageMethod = kScriptMethodCount;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    template <class TransferFunction> void TransferOwnFields(TransferFunction& transfer);
    // The fields of the script instance, after the behaviour's own.
    template <class TransferFunction> void TransferScriptInstanceFields(TransferFunction& transfer);

    void DetachInstance();
    void ForgetScriptTables();
    MonoScript* ResolveScript() const;
    void ReportScriptProblem(const MonoScript* script, int kind) const;
    void BindInstance(MonoScript& script, MonoObject* instance);
    bool HasMethod(int index) const { return GetScriptMethod(index) != nullptr; }
    bool IsGameObjectActive() const;
    void InvokeLoggingException(MonoMethod* method, void** arguments);
    void UnlinkAll();
    void RemoveImageFilter();
    void DeliverMessageToScript(int messageID, const MessageData& data);
    // Per-frame callbacks run Start first.
    void CallPerFrameMethod(int index);

    PPtr<MonoScript> m_Script;
    std::string m_Name;
    MonoClass* m_ScriptClass = nullptr;
    const ScriptMethodTable* m_Methods = nullptr;
    const ScriptMethodMap* m_MethodsByName = nullptr;
    ScriptThunkTable* m_Thunks = nullptr;
    IntrusiveList m_ActiveCoroutines;
    UpdateListNode m_UpdateNode{this};
    UpdateListNode m_FixedUpdateNode{this};
    UpdateListNode m_LateUpdateNode{this};
    ScriptBehaviourListNode m_GUINode{this};
    ScriptBehaviourListNode m_RenderObjectNode{this};
    int m_ScriptKind = kScriptUnbound;
    bool m_AwakeCalled = false;
    bool m_StartCalled = false;
    bool m_UseGUILayout = true;
    bool m_BeingDestroyed = false;
    bool m_RunningDisableCallbacks = false;
    std::unique_ptr<ControlIDRecord> m_ControlIDRecord;
};
