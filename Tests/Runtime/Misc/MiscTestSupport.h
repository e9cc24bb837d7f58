/*
 * Replaces the engine's component classes with small recording versions registered under fixed
 * class IDs, and plays the script host that the component code calls through ComponentScriptHooks.
 * StartMiscObjectModel has to run first, since objects and class names are looked up in the
 * registered classes. A test then creates a FakeScriptHost, which installs itself as the hooks and
 * hands out managed classes and scripts. Managed classes are plain structs whose addresses travel
 * as ScriptClassPtr. Setting a script on a MonoBehaviour copies the script's class into it, and
 * the later queries read that copy, while the recorded events show which calls were made.
 */
#pragma once
// The object model as the player starts it, from the all-classes table, with
// the real Transform and stand-ins under the engine's IDs and names for the
// component classes that are built elsewhere; a fake of the script host's
// side of adding components.
// Include it from one file per test program: it defines the stand-ins'
// registration functions.

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/ComponentScriptHooks.h"
#include "Tests/Runtime/BaseClasses/GameObjectTestSupport.h"
#include "Tests/Runtime/BaseClasses/ObjectTestSupport.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace misctest
{
using gameobjecttest::Events;
using gameobjecttest::MeshFilter;
using gameobjecttest::MeshRenderer;
using gameobjecttest::Recording;
using gameobjecttest::Renderer;
using gameobjecttest::TakeEvents;

// Records the resets that adding and the primitive factory run.
template <class Base> class Resetting : public Recording<Base>
{
public:
    Resetting(BaseAllocator* allocator, ObjectCreationMode mode) : Recording<Base>(allocator, mode) {}
    // Neither override calls the base version, so a reset leaves an event and changes no state.
    // Record is reached through this-> because it lives in a base that depends on the template
    // parameter.
    void ResetToDefaults() override { this->Record("ResetToDefaults"); }
    void ResetWithContext() override { this->Record("ResetWithContext"); }
};

// What the broadcast tests send; only the rigid body handles it.
inline MessageIdentifier kBroadcastMessage("TestBroadcast", 0, kMsgParamInt);

// Attached with its own InitializeClass, unlike the other classes here, because its message
// handler has to be registered during class start-up.
class Rigidbody : public Resetting<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(Rigidbody, Resetting<Component>, 54)
    Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode) : Resetting(allocator, mode) {}

    // The value becomes part of the event text, so a broadcast of 7 is received as "TestBroadcast
    // 7".
    void OnBroadcast(int value) { Received("TestBroadcast " + std::to_string(value)); }
    static void InitializeClass() { RegisterMessageHandler<&Rigidbody::OnBroadcast>(kBroadcastMessage); }
};

// Registered as abstract below; the mesh, box, sphere and capsule colliders are the concrete
// classes a test can add.
class Collider : public Resetting<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(Collider, Resetting<Component>, 56)
    Collider(BaseAllocator* allocator, ObjectCreationMode mode) : Resetting(allocator, mode) {}
};

// Defines a class that adds nothing to its base but a class ID and a forwarding constructor.
// BaseName also serves as the constructor initialiser, so it must be a class already defined above
// the use.
#define MISCTEST_DERIVED_STAND_IN(ClassName, BaseName, ID)                                                   \
    class ClassName : public BaseName                                                                        \
    {                                                                                                        \
        MIVRA_DECLARE_OBJECT_CLASS(ClassName, BaseName, ID)                                                  \
        ClassName(BaseAllocator* allocator, ObjectCreationMode mode) : BaseName(allocator, mode) {}          \
    };

MISCTEST_DERIVED_STAND_IN(MeshCollider, Collider, 64)
MISCTEST_DERIVED_STAND_IN(BoxCollider, Collider, 65)
MISCTEST_DERIVED_STAND_IN(SphereCollider, Collider, 135)
MISCTEST_DERIVED_STAND_IN(CapsuleCollider, Collider, 136)

class Joint : public Recording<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(Joint, Recording<Component>, 57)
    Joint(BaseAllocator* allocator, ObjectCreationMode mode) : Recording(allocator, mode) {}
};

MISCTEST_DERIVED_STAND_IN(HingeJoint, Joint, 59)
MISCTEST_DERIVED_STAND_IN(FixedJoint, Joint, 138)
MISCTEST_DERIVED_STAND_IN(SpringJoint, Joint, 145)

// Behaviours that join no update manager.
class IdleBehaviour : public Recording<Behaviour>
{
public:
    // Has no class ID or registration of its own; it is just the shared C++ base of the camera,
    // audio and script behaviours.
    IdleBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Recording(allocator, mode) {}

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

MISCTEST_DERIVED_STAND_IN(Camera, IdleBehaviour, 20)
MISCTEST_DERIVED_STAND_IN(AudioBehaviour, IdleBehaviour, 180)
MISCTEST_DERIVED_STAND_IN(AudioListener, AudioBehaviour, 81)
MISCTEST_DERIVED_STAND_IN(AudioSource, AudioBehaviour, 82)

// What the fake host knows of a managed class, addressed as a ScriptClassPtr.
struct FakeScriptClass
{
    std::string nameSpace;
    std::string name;
    // Not owned. The chain ends at null, and IsSubclassOf walks it, so it must not form a loop.
    const FakeScriptClass* parent = nullptr;
    bool isInterface = false;
    // Lists this class's own requirements; those of its parents are not merged in when the host
    // returns it.
    std::vector<ScriptClassPtr> required;
};

// The handle is the struct's own address, so it stays valid just as long as the struct neither
// moves nor dies. Two classes with equal names still have different handles.
inline ScriptClassPtr ClassPtr(FakeScriptClass& scriptClass)
{
    return reinterpret_cast<ScriptClassPtr>(&scriptClass);
}

// Inverse of ClassPtr, with no check that the handle came from there. Null stays null, so callers
// that read through the result need a non-null handle.
inline FakeScriptClass* FakeOf(ScriptClassPtr scriptClass)
{
    return reinterpret_cast<FakeScriptClass*>(scriptClass);
}

class MonoBehaviour : public IdleBehaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(MonoBehaviour, IdleBehaviour, 114)
    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : IdleBehaviour(allocator, mode) {}

    int scriptID = 0;
    // Copied from the script when it is set, so changing the script's class afterwards does not
    // reach this behaviour.
    ScriptClassPtr scriptClass = nullptr;
    // The class of the managed instance; null while there is none.
    ScriptClassPtr instanceClass = nullptr;
};

MISCTEST_DERIVED_STAND_IN(TextAsset, NamedObject, 49)

class MonoScript : public TextAsset
{
    MIVRA_DECLARE_OBJECT_CLASS(MonoScript, TextAsset, 115)
    MonoScript(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode) {}

    // Returned unchanged by GetScriptState. A test assigns another value to try out a script that
    // cannot be used.
    int state = kScriptUsable;
    bool isEditorScript = false;
    ScriptClassPtr scriptClass = nullptr;
};

#undef MISCTEST_DERIVED_STAND_IN

// Collider, Joint and AudioBehaviour are marked abstract, as they serve as bases here; the others
// can be created.
MIVRA_IMPLEMENT_OBJECT_CLASS(Rigidbody, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Collider, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(MeshCollider, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(BoxCollider, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(SphereCollider, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(CapsuleCollider, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Joint, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(HingeJoint, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(FixedJoint, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(SpringJoint, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Camera, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(AudioBehaviour, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(AudioListener, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(AudioSource, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(MonoBehaviour, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(TextAsset, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(MonoScript, kConcreteClass)

inline void NoClassCallback() {}

// The table says which classes pass an initialise and a cleanup callback.
template <class T> void AttachStandIn()
{
    // The callbacks passed must agree with the table's flag, so they are chosen from the entry
    // instead of being written out per class. A class without an entry is attached with no
    // callbacks.
    const ClassTableEntry* entry = FindClassTableEntry(T::kClassID);
    if (entry != nullptr && entry->hasInitAndCleanup)
        AttachClass<T>(&NoClassCallback, &NoClassCallback);
    else
        AttachClass<T>();
}

// Every class of the table registered, the classes above with factories; the
// rest (Light, Cloth, ...) only with their names and bases. Once per process.
inline void StartMiscObjectModel()
{
    StartObjectModelWith(
        []
        {
            AttachBaseClassesClasses();
            AttachClass<Transform>();
            AttachStandIn<MeshFilter>();
            AttachStandIn<Renderer>();
            AttachStandIn<MeshRenderer>();
            // AttachStandIn would pass the empty callback here, and the handler for
            // kBroadcastMessage would then never be registered.
            AttachClass<Rigidbody>(&Rigidbody::InitializeClass, &NoClassCallback);
            AttachStandIn<Collider>();
            AttachStandIn<MeshCollider>();
            AttachStandIn<BoxCollider>();
            AttachStandIn<SphereCollider>();
            AttachStandIn<CapsuleCollider>();
            AttachStandIn<Joint>();
            AttachStandIn<HingeJoint>();
            AttachStandIn<FixedJoint>();
            AttachStandIn<SpringJoint>();
            AttachStandIn<Camera>();
            AttachStandIn<AudioBehaviour>();
            AttachStandIn<AudioListener>();
            AttachStandIn<AudioSource>();
            AttachStandIn<MonoBehaviour>();
            AttachStandIn<TextAsset>();
            AttachStandIn<MonoScript>();
            // Comes after the attachments, so that registering the table finds the factories and
            // callbacks supplied above.
            RegisterAllClasses();
        });
}

// The script host's side: managed classes, scripts and behaviours as the
// stand-ins above hold them. Installs itself while it lives.
class FakeScriptHost : public ComponentScriptHooks
{
    // First: the members below take classes from it.
    std::deque<FakeScriptClass> m_Classes;

public:
    // The hooks are a single global pointer, so keep one host alive at a time: a second would
    // replace the first, and destroying either clears the pointer.
    FakeScriptHost() { SetComponentScriptHooks(this); }
    ~FakeScriptHost() override
    {
        // Uninstalled before the scripts go, so that destroying them cannot call back into a
        // half-destroyed host. The host owns its scripts; a test must not destroy them itself.
        SetComponentScriptHooks(nullptr);
        for (MonoScript* script : m_Scripts)
            DestroyObjectLocked(script);
    }

    FakeScriptClass& AddClass(const std::string& nameSpace, const std::string& name,
                              const FakeScriptClass* parent = nullptr)
    {
        // Growing a deque at its end leaves existing elements in place, so earlier references and
        // handles stay good. A vector could move them and break each ScriptClassPtr and parent
        // pointer.
        FakeScriptClass& scriptClass = m_Classes.emplace_back();
        scriptClass.nameSpace = nameSpace;
        scriptClass.name = name;
        scriptClass.parent = parent;
        return scriptClass;
    }
    // A behaviour class derived from MonoBehaviour with its script, usable.
    MonoScript& AddScript(const std::string& name, FakeScriptClass** scriptClass = nullptr)
    {
        FakeScriptClass& added = AddClass("", name, &monoBehaviourClass);
        if (scriptClass != nullptr)
            *scriptClass = &added;
        MonoScript& script = AddScriptWithoutClass(name);
        script.scriptClass = ClassPtr(added);
        return script;
    }
    // The script's class stays null, which gives tests a script whose class could not be found. It
    // still belongs to the host and is destroyed with it.
    MonoScript& AddScriptWithoutClass(const std::string& name)
    {
        MonoScript* script = NewObject<MonoScript>();
        script->SetName(name.c_str());
        m_Scripts.push_back(script);
        return *script;
    }
    // The engine class's script class, in namespace "MivraEngine".
    FakeScriptClass& AddEngineClass(int classID, const FakeScriptClass* parent = nullptr)
    {
        FakeScriptClass& scriptClass = AddClass("MivraEngine", Object::GetClassNameByID(classID), parent);
        // Adding the same ID again replaces the mapping, while the earlier class stays alive for
        // those still holding it.
        m_CommonClasses[classID] = ClassPtr(scriptClass);
        return scriptClass;
    }

    int GetScriptState(Object& script) override { return static_cast<MonoScript&>(script).state; }
    bool IsEditorScript(Object& script) override { return static_cast<MonoScript&>(script).isEditorScript; }
    ScriptClassPtr GetScriptClass(Object& script) override
    {
        return static_cast<MonoScript&>(script).scriptClass;
    }
    Object* FindScriptByClass(ScriptClassPtr scriptClass) override
    {
        for (MonoScript* script : m_Scripts)
        {
            // Compares handles, not names, and returns the earliest added match.
            if (script->scriptClass == scriptClass)
                return script;
        }
        return nullptr;
    }
    Object* FindScriptByClassName(const std::string& className) override
    {
        for (MonoScript* script : m_Scripts)
        {
            // Skips scripts without a class, whose null handle could not be read. The namespace is
            // ignored, so among classes with equal names the script added first wins.
            if (script->scriptClass != nullptr && FakeOf(script->scriptClass)->name == className)
                return script;
        }
        return nullptr;
    }
    ScriptClassPtr GetBehaviourScriptClass(Component& behaviour) override
    {
        return static_cast<MonoBehaviour&>(behaviour).scriptClass;
    }
    Object* GetBehaviourScript(Component& behaviour) override
    {
        // The behaviour keeps an instance ID and not a pointer, so the script is looked up afresh
        // on each call.
        return Object::LookupInstanceIDNoLock(static_cast<MonoBehaviour&>(behaviour).scriptID);
    }
    // As the engine's behaviour does: takes the script's class and makes
    // the managed instance.
    void SetBehaviourScript(Component& behaviour, int scriptInstanceID) override
    {
        MonoBehaviour& monoBehaviour = static_cast<MonoBehaviour&>(behaviour);
        monoBehaviour.scriptID = scriptInstanceID;
        // An ID that yields no MonoScript leaves both class fields null and records "SetScript
        // none", though scriptID keeps the given value.
        MonoScript* script = CastWithClassTest<MonoScript>(Object::LookupInstanceIDNoLock(scriptInstanceID));
        monoBehaviour.scriptClass = script != nullptr ? script->scriptClass : nullptr;
        // The instance exists as soon as the script is set. The field is separate from scriptClass
        // so that a test can clear it and have a behaviour with a script class but no instance.
        monoBehaviour.instanceClass = monoBehaviour.scriptClass;
        monoBehaviour.Record("SetScript " + std::string(script != nullptr ? script->GetName() : "none"));
    }
    ScriptClassPtr GetScriptingObjectClass(Object& object) override
    {
        MonoBehaviour* behaviour = CastWithClassTest<MonoBehaviour>(&object);
        return behaviour != nullptr ? behaviour->instanceClass : nullptr;
    }
    ScriptClassPtr GetCommonScriptClass(int classID) override
    {
        // Uses find because operator[] would insert a null entry for each unknown ID.
        std::map<int, ScriptClassPtr>::const_iterator found = m_CommonClasses.find(classID);
        return found != m_CommonClasses.end() ? found->second : nullptr;
    }
    bool IsSubclassOf(ScriptClassPtr scriptClass, ScriptClassPtr parent) override
    {
        // Starts at the class itself, so a class counts as its own subclass. For a class made by
        // AddScript, the walk visits that class, then monoBehaviourClass, then stops at null and
        // returns false if neither matched. A null scriptClass gives false at once.
        for (const FakeScriptClass* current = FakeOf(scriptClass); current != nullptr;
             current = current->parent)
        {
            if (current == FakeOf(parent))
                return true;
        }
        return false;
    }
    bool IsInterface(ScriptClassPtr scriptClass) override { return FakeOf(scriptClass)->isInterface; }
    std::string GetClassNamespace(ScriptClassPtr scriptClass) override
    {
        return FakeOf(scriptClass)->nameSpace;
    }
    std::string GetClassName(ScriptClassPtr scriptClass) override { return FakeOf(scriptClass)->name; }
    std::vector<ScriptClassPtr> GetRequiredComponents(ScriptClassPtr scriptClass) override
    {
        return FakeOf(scriptClass)->required;
    }

    // Initialised before m_Scripts and m_CommonClasses exist, which works because AddClass touches
    // m_Classes alone; AddEngineClass could not be used here. It is therefore absent from the
    // common classes, and GetCommonScriptClass(114) returns null unless a test adds that ID.
    FakeScriptClass& monoBehaviourClass = AddClass("MivraEngine", "MonoBehaviour");

private:
    std::vector<MonoScript*> m_Scripts;
    std::map<int, ScriptClassPtr> m_CommonClasses;
};

// The class IDs of the game object's components, in list order.
inline std::vector<int> ComponentClassIDs(const GameObject& gameObject)
{
    // Duplicates are kept, so a list holding one Rigidbody and then two BoxColliders gives 54, 65,
    // 65.
    std::vector<int> classIDs;
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
        classIDs.push_back(gameObject.GetComponentClassIDAtIndex(index));
    return classIDs;
}
} // namespace misctest
