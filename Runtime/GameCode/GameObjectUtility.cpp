/*
 * Adds components to game objects together with what they require, removes them unless something
 * still depends on them, and matches components to script classes. The routes by class name end in
 * AddComponentToGameObject, which starts a chain of pending components and runs the recursive
 * AddComponent; that one adds requirements first and then calls ProduceAndAttachComponent. Script
 * behaviours need the installed ComponentScriptHooks. A refusal gives null or false with optional
 * text, while failed requirements go to the log. Waking a component may run scripts, so a new
 * component is looked up again by instance ID before it is returned.
 */
#include "Runtime/GameCode/GameObjectUtility.h"

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/GameCode/ComponentRequirement.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// The location that log reports carry: ReportAt passes this name with one of the line constants
// below. They are fixed values that tell the failing route apart and do not follow the position of
// the code.
constexpr const char* kReportFile = "Runtime/Misc/GameObjectUtility";
constexpr int kRequiredComponentLine = 138;
constexpr int kScriptRequiredComponentLine = 253;
constexpr int kAddFirstComponentLine = 313;
constexpr int kAddFurtherComponentLine = 323;
constexpr int kCreateFirstComponentLine = 339;
constexpr int kCreateFurtherComponentLine = 350;

// This ID is also in kMultipleAllowedClassIDs, so the duplicate check in AddComponent lets a game
// object hold several script behaviours.
constexpr int kMonoBehaviourClassID = 114;
constexpr const char* kEngineNamespace = "MivraEngine";
constexpr const char* kEngineNamespacePrefix = "MivraEngine.";
// OnAfterLoad modes: the wake-up after a reset, and that of a newly made object.
constexpr int kAfterLoadReset = 0;
constexpr int kAfterLoadNewObject = 4;

// A component being added on the present chain of requirements: its class
// and, for a script behaviour, its script. Meeting one again means the
// requirements form a cycle.
struct PendingComponent
{
    int classID;
    // Null unless the class ID is exactly kMonoBehaviourClassID, so that other classes compare by
    // ID alone.
    Object* script;
    bool operator==(const PendingComponent&) const = default;
};
using PendingChain = std::vector<PendingComponent>;

// Keeps the component on the chain while it is being added.
class PendingScope
{
public:
    PendingScope(PendingChain& chain, PendingComponent pending) : m_Chain(chain)
    {
        m_Chain.push_back(pending);
    }
    // Runs on every return from AddComponent after the push, refusals included. Scopes nest with
    // the recursion, so the last entry is this scope's own.
    ~PendingScope() { m_Chain.pop_back(); }
    PendingScope(const PendingScope&) = delete;
    PendingScope& operator=(const PendingScope&) = delete;

private:
    PendingChain& m_Chain;
};

// Returns false so that a check can refuse and return in one statement; without an error string
// the text is discarded.
bool Refuse(std::string* error, std::string message)
{
    if (error != nullptr)
        *error = std::move(message);
    return false;
}

void ReportAt(const std::string& message, int line)
{
    ReportLogMessage(message.c_str(), 0, kReportFile, line, kLogModeError, 0, 0);
}

bool IsAbstractClass(int classID)
{
    // An ID without a class record counts as not abstract.
    const ClassRecord* record = Object::FindClassRecord(classID);
    return record != nullptr && record->isAbstract;
}

bool IsBehaviourClass(int classID)
{
    return Object::IsDerivedFromClassID(classID, kMonoBehaviourClassID);
}

bool IsComponentClass(int classID)
{
    return Object::IsDerivedFromClassID(classID, Component::kClassID);
}

// Turns a remembered instance ID back into a pointer. A component destroyed in the meantime gives
// null instead of a dangling pointer.
Component* FindLiveComponent(int instanceID)
{
    return CastWithClassTest<Component>(Object::LookupInstanceIDNoLock(instanceID));
}

// The empty name for null.
const char* SafeName(const char* name)
{
    return name != nullptr ? name : "";
}

std::string DisplayNameOf(int classID, Object* script)
{
    if (classID == kMonoBehaviourClassID && script != nullptr)
        return std::string(script->GetName()) + " (Script)";
    return Object::GetClassNameByID(classID);
}

// Whether the script can be attached as a behaviour; refused with the
// reason otherwise. A script that is not usable is refused silently when no
// error text is wanted.
bool CheckScriptForBehaviour(ComponentScriptHooks* hooks, Object* script, std::string* error)
{
    // Missing hooks read the same to the caller as a missing script. Past this point both can be
    // dereferenced.
    if (script == nullptr || hooks == nullptr)
        return Refuse(error, "Can't add script behaviour because the script couldn't be found.");
    const char* name = script->GetName();
    const int state = hooks->GetScriptState(*script);
    if (state == kScriptClassNameMismatch)
        return Refuse(error,
                      FormatString("Can't add script behaviour %s. The scripts file name does not match the "
                                   "name of the class defined in the script!",
                                   name));
    if (state != kScriptUsable)
    {
        if (error == nullptr)
            return false;
        const ScriptClassPtr scriptClass = hooks->GetScriptClass(*script);
        // The order of these tests picks the reason: an editor script that is also not built yet
        // is reported as an editor script.
        if (hooks->IsEditorScript(*script))
            return Refuse(error,
                          FormatString("Can't add script behaviour %s because it is an editor script. To "
                                       "attach a script it needs to be outside the 'Editor' folder.",
                                       name));
        if (state == kScriptNotBuilt)
            return Refuse(error, FormatString("Script %s has not finished compilation yet. Please wait until "
                                              "compilation of the script has finished and try again.",
                                              name));
        // Takes in the state values that have no name of their own, such as 2; only
        // kScriptClassAbstract gets past it, and that state is then split into interfaces and
        // abstract classes.
        if (state != kScriptClassAbstract)
            return Refuse(error,
                          FormatString("Can't add script behaviour %s. The script needs to derive from "
                                       "MonoBehaviour!",
                                       name));
        if (scriptClass != nullptr && hooks->IsInterface(scriptClass))
            return Refuse(
                error,
                FormatString("Can't add script behaviour %s. The script can't be an interface!", name));
        return Refuse(
            error, FormatString("Can't add script behaviour %s. The script class can't be abstract!", name));
    }
    // A usable state does not by itself promise a class. Refusing here lets AddComponent pass the
    // class on without testing it again.
    if (hooks->GetScriptClass(*script) == nullptr)
        return Refuse(error, FormatString("Can't add script behaviour '%s'. The script needs to derive from "
                                          "MonoBehaviour!",
                                          name));
    return true;
}

// Declared ahead because AddScriptDeclaredRequirements and AddComponent call each other.
Component* AddComponent(GameObject& gameObject, int classID, Object* script, std::string* error,
                        PendingChain& chain);

// A component of a derived class counts as well, and so does an engine component whose common
// script class matches, since IsComponentOfScriptClass decides.
bool HasComponentOfScriptClass(GameObject& gameObject, ScriptClassPtr scriptClass)
{
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        Component* component = gameObject.GetComponentAtIndex(index);
        if (component != nullptr && IsComponentOfScriptClass(*component, scriptClass))
            return true;
    }
    return false;
}

// What the script declares as required; a failure is reported and the
// adding goes on.
void AddScriptDeclaredRequirements(ComponentScriptHooks& hooks, GameObject& gameObject,
                                   ScriptClassPtr scriptClass, PendingChain& chain)
{
    for (ScriptClassPtr required : hooks.GetRequiredComponents(scriptClass))
    {
        if (required == nullptr || HasComponentOfScriptClass(gameObject, required))
            continue;
        int classID = -1;
        Object* requiredScript = nullptr;
        // A class in the engine namespace, compared without regard to case, is first tried as an
        // engine component. If its name is not that of a registered component class, it falls
        // through to the script lookup below.
        if (CompareStringsNoCase(hooks.GetClassNamespace(required).c_str(), kEngineNamespace) == 0)
        {
            const int engineClassID = Object::GetClassIDByNameString(hooks.GetClassName(required));
            if (engineClassID >= 0 && IsComponentClass(engineClassID))
                classID = engineClassID;
        }
        if (classID < 0)
        {
            requiredScript = hooks.FindScriptByClass(required);
            // Neither an engine component nor a known script: the requirement is passed over
            // without a report.
            if (requiredScript == nullptr)
                continue;
            classID = kMonoBehaviourClassID;
        }
        std::string message;
        // The first test must come before the adding: for an abstract class it names the concrete
        // classes to choose from, where AddComponent would only say that the class is abstract.
        if (!CanAutoAddRequiredComponent(gameObject, classID, message) ||
            AddComponent(gameObject, classID, requiredScript, &message, chain) == nullptr)
            ReportAt(message, kScriptRequiredComponentLine);
    }
}

// Recursive core of adding. It refuses cycles, classes that are not components and duplicates,
// then adds the required classes, checks the script and adds what that declares, and makes the
// component last, so its requirements are in place when it wakes. Components added for
// requirements stay on the game object even when a later step refuses.
Component* AddComponent(GameObject& gameObject, int classID, Object* script, std::string* error,
                        PendingChain& chain)
{
    const PendingComponent pending{classID, classID == kMonoBehaviourClassID ? script : nullptr};
    // Suppose scripts A and B require each other. Adding A puts A on the chain, its requirement
    // puts B there, and B's requirement finds A again and is refused.
    // AddScriptDeclaredRequirements reports that and goes on, so B is attached first and A after
    // it.
    if (std::find(chain.begin(), chain.end(), pending) != chain.end())
    {
        Refuse(error, FormatString("Can't add component '%s' to %s because the components it requires "
                                   "require it in turn.",
                                   DisplayNameOf(classID, pending.script).c_str(), gameObject.GetName()));
        return nullptr;
    }
    const std::string& className = Object::GetClassNameByID(classID);
    if (!IsComponentClass(classID))
    {
        Refuse(error, FormatString("Can't add component because '%s' is not derived from Component.",
                                   className.c_str()));
        return nullptr;
    }
    // The count takes in derived components, but the permission is looked up for this exact class
    // ID.
    if (gameObject.CountDerivedComponents(classID) > 0 && !ComponentAllowsMultiple(classID))
    {
        Refuse(error, FormatString("Can't add component '%s' to %s because such a component is already added "
                                   "to the game object!",
                                   className.c_str(), gameObject.GetName()));
        return nullptr;
    }

    const PendingScope scope(chain, pending);
    // Adding a ConstantForce to a game object with neither Rigidbody nor Transform recurses twice,
    // so Transform is attached first, then Rigidbody, then ConstantForce. A component derived from
    // the required class satisfies the rule too.
    for (int required : GetRequiredComponentClasses(classID))
    {
        if (gameObject.CountDerivedComponents(required) > 0)
            continue;
        std::string message;
        if (!CanAutoAddRequiredComponent(gameObject, required, message) ||
            AddComponent(gameObject, required, nullptr, &message, chain) == nullptr)
        {
            // Unlike a requirement declared by a script, a failed built-in one stops the adding.
            // Its reason goes to the log and not into the caller's error text.
            ReportAt(message, kRequiredComponentLine);
            return nullptr;
        }
    }

    if (classID == kMonoBehaviourClassID)
    {
        ComponentScriptHooks* hooks = GetComponentScriptHooks();
        // Passing this check means that the hooks, the script and the script's class are not null,
        // which the call below depends on.
        if (!CheckScriptForBehaviour(hooks, script, error))
            return nullptr;
        AddScriptDeclaredRequirements(*hooks, gameObject, hooks->GetScriptClass(*script), chain);
    }

    if (IsAbstractClass(classID))
    {
        Refuse(error,
               FormatString("Cannot add component of type '%s' because it is abstract. Add component of "
                            "type that is derived from '%s' instead.",
                            className.c_str(), className.c_str()));
        return nullptr;
    }
    return ProduceAndAttachComponent(gameObject, classID, script, error);
}

void AddComponentsForNames(GameObject& gameObject, std::initializer_list<const char*> classNames,
                           int firstLine, int furtherLine)
{
    // One text for all names, as the callers of this list form expect.
    std::string error;
    int line = firstLine;
    for (const char* className : classNames)
    {
        // A name that fails is reported and the remaining names are still added. The first name
        // reports under firstLine, every later one under furtherLine.
        if (AddComponentByClassName(gameObject, className, &error) == nullptr)
            ReportAt(error, line);
        line = furtherLine;
    }
}
} // namespace

Component* AddComponentToGameObject(GameObject& gameObject, int classID, Object* script, std::string* error)
{
    int instanceID = 0;
    {
        // A script woken on the way, of the component or of one it requires,
        // may destroy the game object.
        const ObjectInUseScope inUse(gameObject);
        // Each call from outside starts with an empty chain, so a script that adds components
        // while it wakes is not measured against the chain of the adding that woke it.
        PendingChain chain;
        const Component* component = AddComponent(gameObject, classID, script, error, chain);
        if (component == nullptr)
            return nullptr;
        // Read while the game object is still held in use. After the scope ends the pointer may be
        // stale, so only the ID leaves it.
        instanceID = component->GetInstanceID();
    }
    return FindLiveComponent(instanceID);
}

// Makes the component, attaches it and wakes it, with no test for duplicates, requirements or
// abstract classes; AddComponent does those before it calls this.
Component* ProduceAndAttachComponent(GameObject& gameObject, int classID, Object* script, std::string* error)
{
    Object* object = Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault);
    Component* component = CastWithClassTest<Component>(object);
    if (component == nullptr)
    {
        // The cast also gives null for an object that is not a component; nothing else refers to
        // that object, so it is destroyed here.
        DestroyObjectLocked(object);
        Refuse(error, FormatString("Can't add component because the component '%s' can't be produced.",
                                   Object::GetClassNameByID(classID).c_str()));
        return nullptr;
    }
    const int instanceID = component->GetInstanceID();
    {
        // Its script's constructor, Awake or OnEnable may destroy it or its
        // game object: that waits until it is set up, and then it is gone.
        const ObjectInUseScope gameObjectInUse(gameObject);
        // Declared after the game object's scope and therefore released before it.
        const ObjectInUseScope componentInUse(*component);
        component->ResetToDefaults();
        gameObject.AddComponentInternal(component);
        if (IsBehaviourClass(classID))
        {
            if (ComponentScriptHooks* hooks = GetComponentScriptHooks())
                hooks->SetBehaviourScript(*component, script != nullptr ? script->GetInstanceID() : 0);
        }
        // From here on the component is attached and a behaviour has its script, so this second
        // reset, the reset with context and the wake-up run with both in place. Moving them above
        // the attaching would take that away.
        component->ResetToDefaults();
        component->ResetWithContext();
        component->OnAfterLoad(kAfterLoadNewObject);
        component->SetDirty();
    }
    return FindLiveComponent(instanceID);
}

// Tells whether a required class can be made without a choice by the user. A concrete class passes
// and leaves the error text alone. For an abstract one with the concrete classes A and B the text
// offers 'A' or 'B', and the caller must not add anything.
bool CanAutoAddRequiredComponent(GameObject& gameObject, int classID, std::string& error)
{
    if (!IsAbstractClass(classID))
        return true;
    std::vector<int> concrete;
    Object::FindDerivedClassIDs(classID, concrete, true);
    std::string candidates;
    for (int candidate : concrete)
    {
        if (!candidates.empty())
            candidates += " or ";
        candidates += "'" + Object::GetClassNameByID(candidate) + "'";
    }
    error = FormatString(
        "Adding component failed. Add required component of type %s to the game object '%s' first.",
        candidates.c_str(), gameObject.GetName());
    return false;
}

// Resolves a name to an engine component first and to a script second, so an engine component wins
// over a script of the same name. The name of a registered class that is not a component can still
// find a script.
Component* AddComponentByClassName(GameObject& gameObject, const char* className, std::string* error)
{
    // A null name becomes an empty one, since a std::string must not be built from null.
    std::string name = SafeName(className);
    // "MivraEngine.Light" is looked up as "Light". The shortened name also serves the script
    // lookup and the error texts.
    if (HasPrefix(name, kEngineNamespacePrefix))
        name.erase(0, std::strlen(kEngineNamespacePrefix));
    const int classID = Object::GetClassIDByNameString(name);
    if (classID >= 0 && IsComponentClass(classID))
        return AddComponentToGameObject(gameObject, classID, nullptr, error);
    if (ComponentScriptHooks* hooks = GetComponentScriptHooks())
    {
        if (Object* script = hooks->FindScriptByClassName(name))
            return AddComponentToGameObject(gameObject, kMonoBehaviourClassID, script, error);
    }
    if (classID < 0)
        Refuse(error, FormatString("Can't add component because class '%s' doesn't exist!", name.c_str()));
    else
        Refuse(error,
               FormatString("Can't add component because '%s' is not derived from Component.", name.c_str()));
    return nullptr;
}

// Returns null only when the game object itself cannot be made; components that fail are logged
// and the game object is returned without them.
GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> classNames)
{
    GameObject* gameObject = static_cast<GameObject*>(
        ProduceObject<GameObject>(&GetMivraDefaultAllocator(), kCreateObjectDefault));
    if (gameObject == nullptr)
        return nullptr;
    Object::AssignNewInstanceIDLocked(gameObject);
    gameObject->ResetToDefaults();
    gameObject->SetName(SafeName(name));
    gameObject->OnAfterLoad(kAfterLoadNewObject);
    gameObject->Activate();
    // Comes after the wake-up and Activate, so the components are added to a game object that is
    // already set up.
    AddComponentsForNames(*gameObject, classNames, kCreateFirstComponentLine, kCreateFurtherComponentLine);
    return gameObject;
}

void AddComponentsByClassName(GameObject& gameObject, std::initializer_list<const char*> classNames)
{
    AddComponentsForNames(gameObject, classNames, kAddFirstComponentLine, kAddFurtherComponentLine);
}

// Removes the component unless another one on the same game object requires it and no second
// component of its kind would remain. One pass over the entries gathers both the dependents and
// the count. A component without a game object gives true with nothing removed.
bool RemoveComponentChecked(Component& component, int deactivationCode, std::string* error)
{
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr)
        return true;
    ComponentScriptHooks* hooks = GetComponentScriptHooks();
    const int classID = component.GetClassID();
    // Stays null for anything but a script behaviour, and then matches no entry below because the
    // entries' script classes are tested for null first.
    const ScriptClassPtr ownScriptClass =
        hooks != nullptr && IsBehaviourClass(classID) ? hooks->GetBehaviourScriptClass(component) : nullptr;

    // The dependents are looked for whether or not the caller wants the text.
    std::string dependents;
    bool dependentFound = false;
    // Counts the component itself as well, so a value above 1 means that another remains. If
    // script B requires script A, one of two A components can go (count 2), but the last one is
    // refused (count 1).
    int sameKindCount = 0;
    const auto nameDependent = [&](const std::string& name)
    {
        if (dependentFound)
            dependents += ", ";
        dependents += name;
        dependentFound = true;
    };
    for (int index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        const int entryClassID = gameObject->GetComponentClassIDAtIndex(index);
        const std::vector<int>& required = GetRequiredComponentClasses(entryClassID);
        // A component is never its own dependent, not even a script that
        // declares its own class as required.
        if (std::binary_search(required.begin(), required.end(), classID) &&
            gameObject->GetComponentAtIndex(index) != &component)
            nameDependent(Object::GetClassNameByID(entryClassID));
        if (entryClassID == kMonoBehaviourClassID)
        {
            Component* behaviour = gameObject->GetComponentAtIndex(index);
            const ScriptClassPtr scriptClass = behaviour != nullptr && hooks != nullptr
                                                   ? hooks->GetBehaviourScriptClass(*behaviour)
                                                   : nullptr;
            // A behaviour without a script class can neither declare requirements nor count as the
            // same kind.
            if (scriptClass == nullptr)
                continue;
            if (behaviour != &component)
            {
                for (ScriptClassPtr requiredClass : hooks->GetRequiredComponents(scriptClass))
                {
                    if (IsComponentOfScriptClass(component, requiredClass))
                        nameDependent(hooks->GetClassName(scriptClass) + " (Script)");
                }
            }
            // Script behaviours share one class ID, so their kind is told by the script class;
            // comparing IDs as in the branch below would let any other script stand in for the
            // removed one.
            if (scriptClass == ownScriptClass)
                ++sameKindCount;
        }
        else if (entryClassID == classID)
            ++sameKindCount;
    }

    if (!dependentFound || sameKindCount > 1)
    {
        // Wipes text left in the string by an earlier call, so a successful removal leaves no
        // message.
        if (error != nullptr)
            error->clear();
        gameObject->RemoveComponent(&component, deactivationCode);
        return true;
    }
    if (error != nullptr)
    {
        Object* script =
            hooks != nullptr && IsBehaviourClass(classID) ? hooks->GetBehaviourScript(component) : nullptr;
        const std::string displayName =
            script != nullptr ? std::string(script->GetName()) + " (Script)" : component.GetClassName();
        *error =
            FormatString("Can't remove %s because %s depends on it", displayName.c_str(), dependents.c_str());
    }
    return false;
}

// Puts an existing object through the closing steps of ProduceAndAttachComponent, with the wake-up
// mode for a reset; attachment and script reference are not set here.
void ResetAndAwakeObject(Object& object)
{
    object.ResetToDefaults();
    object.ResetWithContext();
    object.OnAfterLoad(kAfterLoadReset);
    object.SetDirty();
}

bool IsComponentOfScriptClass(Component& component, ScriptClassPtr scriptClass)
{
    ComponentScriptHooks* hooks = GetComponentScriptHooks();
    if (hooks == nullptr || scriptClass == nullptr)
        return false;
    const int classID = component.GetClassID();
    // A behaviour is judged by the class of its script, any other component by the script class
    // that belongs to its engine class ID. Either may be null, which counts as no match.
    const ScriptClassPtr facingClass = IsBehaviourClass(classID) ? hooks->GetBehaviourScriptClass(component)
                                                                 : hooks->GetCommonScriptClass(classID);
    return facingClass != nullptr && hooks->IsSubclassOf(facingClass, scriptClass);
}

// Outside the MonoBehaviour ID the script argument is ignored and the game object does the search.
// For scripts the first behaviour in list order whose class is the script's class or derives from
// it is returned.
Component* FindComponentOfClassOrScript(GameObject& gameObject, int classID, Object* script)
{
    if (classID != kMonoBehaviourClassID)
        return gameObject.FindComponentOfClass(classID);
    ComponentScriptHooks* hooks = GetComponentScriptHooks();
    if (hooks == nullptr || script == nullptr)
        return nullptr;
    const ScriptClassPtr scriptClass = hooks->GetScriptClass(*script);
    if (scriptClass == nullptr)
        return nullptr;
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        if (!IsBehaviourClass(gameObject.GetComponentClassIDAtIndex(index)))
            continue;
        Component* component = gameObject.GetComponentAtIndex(index);
        if (component == nullptr)
            continue;
        // Goes by the class of the managed twin and not by the script reference, unlike
        // IsComponentOfScriptClass, so a behaviour without a twin is passed over.
        const ScriptClassPtr instanceClass = hooks->GetScriptingObjectClass(*component);
        if (instanceClass != nullptr && hooks->IsSubclassOf(instanceClass, scriptClass))
            return component;
    }
    return nullptr;
}
