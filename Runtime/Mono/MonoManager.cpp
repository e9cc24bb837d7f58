/*
 * Loads the game's script assemblies into Mono and keeps the tables that lead from engine class
 * IDs and common script classes to managed classes. Loading the manager starts the work: it finds
 * out which assembly files exist, reports absent ones, takes down script instances and twins,
 * loads the images, rebuilds the tables, rebinds the scripts and recreates the instances, in that
 * order. Assembly names and images are parallel lists under one index, with the engine library at
 * 0. The lookup functions read these lists and tables and give null for what is not there.
 */
#include "Runtime/Mono/MonoManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Mono/BackgroundLoadingDrain.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/NativePlugins.h"
#include "Runtime/Mono/ScriptBehaviourHooks.h"
#include "Runtime/Mono/ScriptClassLayout.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptObjectQueries.h"
#include "Runtime/Mono/ScriptSecurity.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>

namespace
{
constexpr int kEngineAssemblyIndex = 0;
// Entry 1 names an assembly that only the editor uses.
constexpr int kEditorAssemblyIndex = 1;
// A failed script assembly load: an error report of the script compiler kind.
constexpr int kAssemblyFailureMode = 0x44;

const char* const kEngineNameSpace = "MivraEngine";

// The class-ID vtables for twin creation, which must not go through the
// manager table.
MonoVTable* const* g_ClassIDToVTable = nullptr;
// Size of the borrowed table above. Both variables describe m_ClassIDToVTable of the manager that
// rebuilt its tables last, and have to be set again whenever that vector is reassigned.
std::size_t g_ClassIDToVTableSize = 0;

// The names come from "mainData"; an assembly always lies in "Managed".
bool IsPlainAssemblyName(const std::string& name)
{
    // Refuses an empty name, an absolute path and a ".." component, as the name is joined to
    // "Managed". "sub/Game.dll" passes and "../Game.dll" fails; "a..b.dll" passes, because only a
    // whole component is compared.
    if (name.empty() || name[0] == '/')
        return false;
    for (const std::string& component : SplitString(name, '/'))
    {
        if (component == "..")
            return false;
    }
    return true;
}

MonoImage* LoadScriptImage(const std::string& relativePath)
{
    std::string bytes;
    // An unreadable file gives null without a message here; ReportFailedAssemblies names it later.
    if (!LoadFileIntoString(bytes, MakeAbsolutePath(relativePath)))
        return nullptr;
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    // The first true makes Mono copy the data, so the local buffer may go when this function
    // returns.
    MonoImage* image = mono_image_open_from_data_full(bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                                      true, &status, false);
    if (status != MONO_IMAGE_OK || image == nullptr)
    {
        ConsolePrintf("Failed loading assembly %s\n", relativePath.c_str());
        return nullptr;
    }
    std::string symbols;
    // Symbols are optional: without the file the assembly loads all the same.
    if (LoadFileIntoString(symbols, MakeAbsolutePath(AddPathExtension(relativePath, "mdb"))))
        mono_debug_open_image_from_memory(image, reinterpret_cast<const mono_byte*>(symbols.data()),
                                          static_cast<int>(symbols.size()));
    MonoAssembly* assembly = mono_assembly_load_from_full(image, relativePath.c_str(), &status, false);
    if (status != MONO_IMAGE_OK || assembly == nullptr)
    {
        ConsolePrintf("Failed loading assembly '%s'\n", relativePath.c_str());
        return nullptr;
    }
    // Mono may answer with an assembly it already holds, so the image is taken from the assembly
    // and not from the one opened above.
    return mono_assembly_get_image(assembly);
}

void RunClassLibraryInitializer(MonoImage* engineImage)
{
    MonoClass* initializer = mono_class_from_name(engineImage, kEngineNameSpace, "ClassLibraryInitializer");
    // The -1 accepts any parameter count, yet Init is invoked without arguments and so has to be
    // parameterless. A library without the class or method is passed over silently.
    MonoMethod* init =
        initializer != nullptr ? mono_class_get_method_from_name(initializer, "Init", -1) : nullptr;
    if (init != nullptr)
        InvokeManagedAndLogException(init, nullptr);
}

// Twins of the old classes must not outlive a reload.
void DetachManagedTwins()
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(Object::kClassID, &objects);
    for (Object* object : objects)
    {
        if (object->GetScriptingObject() != nullptr)
            object->SetScriptingObject(nullptr);
    }
}

std::vector<int> LoadedInstanceIDsOfClass(int classID)
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(classID, &objects);
    std::vector<int> ids;
    ids.reserve(objects.size());
    for (Object* object : objects)
        ids.push_back(object->GetInstanceID());
    return ids;
}

// Behaviours are found again by ID: releasing one script instance can
// destroy other objects.
std::vector<int> ReleaseBehaviourInstances()
{
    std::vector<int> behaviours = LoadedInstanceIDsOfClass(MonoBehaviour::kClassID);
    for (int id : behaviours)
    {
        // A behaviour destroyed by an earlier release in this loop is not found by its ID and is
        // skipped. Its ID stays in the returned list, so RecreateBehaviourInstances has to look
        // each one up again.
        if (auto* behaviour = CastWithClassTest<MonoBehaviour>(Object::LookupInstanceIDNoLock(id)))
            behaviour->ReleaseScriptInstance();
    }
    return behaviours;
}

void RecreateBehaviourInstances(const std::vector<int>& behaviours)
{
    for (int id : behaviours)
    {
        auto* behaviour = CastWithClassTest<MonoBehaviour>(Object::LookupInstanceIDNoLock(id));
        if (behaviour == nullptr)
            continue;
        behaviour->RecreateScriptInstance();
        // Told after the instance is recreated, because the new class may handle other messages
        // than the old one did.
        if (GameObject* gameObject = behaviour->GetGameObject())
            gameObject->SupportedMessagesDidChange();
    }
}

bool IsScriptObjectClass(MonoClass* klass, MonoClass* objectClass)
{
    // The equality test lets Object itself through; the false leaves interfaces out of the check.
    return klass == objectClass || mono_class_is_subclass_of(klass, objectClass, false);
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(MonoManager, kConcreteClass)

void RebindLoadedScripts(const MonoManager& manager)
{
    std::vector<Object*> scripts;
    Object::FindLoadedObjectsOfClass(MonoScript::kClassID, &scripts);
    for (Object* object : scripts)
    {
        auto& script = static_cast<MonoScript&>(*object);
        // A class that is not found is bound as null, which replaces a pointer into the images
        // that were just dropped.
        script.BindScriptClass(manager.GetScriptClassFromAssembly(
            script.GetAssemblyName(), script.GetNamespace(), script.GetScriptClassName()));
    }
}

template <class TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    if (transfer.IsVersionAtMost(1))
    {
        // The engine library was stored under another name, and the editor's
        // entry is not the player's business.
        if (m_AssemblyNames.size() > 1)
        {
            // Slot 1 is emptied and not erased, so the game's assemblies keep their indices from 2
            // up.
            m_AssemblyNames[0] = "MivraEngine.dll";
            m_AssemblyNames[1].clear();
        }
        std::set<std::string> customDlls;
        transfer.Transfer(customDlls, "m_CustomDlls");
        for (const std::string& name : customDlls)
        {
            // Names already listed are not added twice. The list {"Old.dll", "Editor.dll",
            // "Game.dll"} with custom libraries "Game.dll" and "Plugin.dll" ends as
            // {"MivraEngine.dll", "", "Game.dll", "Plugin.dll"}.
            if (std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), name) == m_AssemblyNames.end())
                m_AssemblyNames.push_back(name);
        }
    }
}

MIVRA_IMPLEMENT_SERIALIZE(MonoManager)

MonoManager::MonoManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    RegisterNativePluginLoader();
    // The twin table stays the loaded manager's: a second manager (the game
    // builder makes the described one beside its own) must not empty it.
}

MonoManager::~MonoManager()
{
    // Clears the shared pointers only when they point into this manager's table, so the end of a
    // second manager does not cut off the loaded one's twins.
    if (g_ClassIDToVTable == m_ClassIDToVTable.data())
    {
        g_ClassIDToVTable = nullptr;
        g_ClassIDToVTableSize = 0;
    }
    SetLogPreprocessCallback(nullptr);
    UnregisterNativePluginLoader();
}

void MonoManager::OnAfterLoad(int)
{
    const AssemblyMask available = GetAvailableAssemblyMask();
    // Absent files have to be reported here, since ReloadAssemblies reports only failures among
    // the assemblies the mask asks for.
    ReportMissingGameAssemblies(available);
    ReloadAssemblies(available);
    SetLogPreprocessCallback(ScriptStackTraceLogHook);
}

void MonoManager::SetAssemblyNames(const std::vector<std::string>& names)
{
    // Only the names change. The images stay as they are, so the two lists may differ in length
    // until the next load.
    m_AssemblyNames = names;
    SetDirty();
}

std::string MonoManager::GetAssemblyPath(int index) const
{
    // The index is not checked and must lie within m_AssemblyNames. "Game.dll" gives the path of
    // that name inside "Managed".
    return JoinPathNames("Managed", m_AssemblyNames[index]);
}

AssemblyMask MonoManager::GetAvailableAssemblyMask() const
{
    AssemblyMask mask(m_AssemblyNames.size(), false);
    for (std::size_t i = 0; i < mask.size(); ++i)
    {
        const int index = static_cast<int>(i);
        // The engine library is asked for without a look at the disk, so its absence shows up as a
        // failed load. The editor's slot stays false. Three names with the third file present give
        // {true, false, true}.
        if (index == kEngineAssemblyIndex)
            mask[i] = true;
        else if (index != kEditorAssemblyIndex)
            mask[i] = FileExistsAtPath(GetAssemblyPath(index));
    }
    return mask;
}

void MonoManager::LoadAssemblies(const AssemblyMask& mask)
{
    // What is kept about classes belongs to the classes being replaced.
    ClearScriptClassLayouts();
    ForgetScriptClassRelations();
    for (std::size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (i >= mask.size() || !mask[i])
        {
            // A slot left out is set to null and not removed, which keeps images and names under
            // the same index and drops the old image.
            if (i < m_ScriptImages.size())
                m_ScriptImages[i] = nullptr;
            continue;
        }
        // The list grows only up to the last assembly asked for. A mask of {true, false, true,
        // false} gives three images for four names, so readers must check an index against
        // m_ScriptImages and not against the names.
        if (m_ScriptImages.size() < i + 1)
            m_ScriptImages.resize(i + 1, nullptr);
        // Set before the name test, so a refused name leaves null and not the previous image.
        m_ScriptImages[i] = nullptr;
        if (!IsPlainAssemblyName(m_AssemblyNames[i]))
        {
            ErrorString("The script assembly name '" + m_AssemblyNames[i] +
                        "' does not name a file in the Managed folder");
            continue;
        }
        m_ScriptImages[i] = LoadScriptImage(GetAssemblyPath(static_cast<int>(i)));
    }
    // Runs after the loop, when the other assemblies asked for have had their turn to load.
    if (MonoImage* engineImage = GetEngineImage())
        RunClassLibraryInitializer(engineImage);
}

AssemblyLoadResult MonoManager::ReloadAssemblies(const AssemblyMask& mask)
{
    DrainBackgroundLoading();
    // Only a report: the reload goes on regardless.
    if (!m_ScriptImages.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");
    // Instances have to go while their old classes are still in place. The IDs are kept so that
    // the same behaviours can be given new instances at the end.
    const std::vector<int> behaviours = ReleaseBehaviourInstances();
    DetachManagedTwins();
    ConfigureScriptSecurity();
    LoadAssemblies(mask);

    bool failed = false;
    ReportFailedAssemblies(mask, failed);
    // Collects after the old instances and twins were let go and before new ones are made.
    mono_gc_collect(mono_gc_max_generation());

    if (MonoImage* engineImage = GetEngineImage())
    {
        // Each step feeds a later one: the tables must exist before scripts are bound to classes,
        // and scripts must be bound before their behaviours are recreated. A failed game assembly
        // does not stop this; it only changes the result.
        RebuildClassIDToScriptClass(engineImage);
        RebuildCommonScriptClasses();
        RebindLoadedScripts(*this);
        RecreateBehaviourInstances(behaviours);
        if (ScriptGUIHooks* hooks = GetScriptGUIHooks())
            hooks->EngineLibraryLoaded(*this);
        return failed ? kSomeAssemblyFailed : kAssembliesLoaded;
    }
    // The behaviours released above are not recreated on this path. Clearing the tables also drops
    // game images that did load.
    ClearScriptTables();
    return kEngineLibraryMissing;
}

void MonoManager::RegisterRuntimeScript(MonoScript* script)
{
    // The insert reports false for a script already listed, so registering it twice does not mark
    // the manager dirty. Null is ignored.
    if (script != nullptr && m_Scripts.insert(PPtr<MonoScript>(script)).second)
        SetDirty();
}

template <class Visitor> MonoScript* MonoManager::VisitRuntimeScripts(Visitor visitor)
{
    // Walks the list until the visitor returns true and removes entries that resolve to no script
    // on the way. Entries behind a match are not looked at, so a successful search may leave dead
    // ones in the list.
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        MonoScript* script = *it;
        if (script == nullptr)
        {
            // erase returns the next entry, which is why the step forward stands only on the path
            // that keeps the entry.
            it = m_Scripts.erase(it);
            SetDirty();
            continue;
        }
        if (visitor(*script))
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* MonoManager::FindRuntimeScript(const std::string& className)
{
    return VisitRuntimeScripts([&](MonoScript& script) { return script.GetScriptClassName() == className; });
}

MonoScript* MonoManager::FindRuntimeScriptForClass(MonoClass* scriptClass)
{
    // A null class would match the first script that has none; FindScriptByClass in the component
    // hooks turns null away beforehand.
    return VisitRuntimeScripts([&](MonoScript& script) { return script.GetScriptClass() == scriptClass; });
}

std::set<MonoScript*> MonoManager::GetAllRuntimeScripts()
{
    std::set<MonoScript*> scripts;
    VisitRuntimeScripts(
        [&](MonoScript& script)
        {
            scripts.insert(&script);
            // Returning false keeps the walk going to the end, so this call also clears out the
            // dead entries.
            return false;
        });
    return scripts;
}

// A game assembly left out of the folder is not loaded at all, so every
// script of it would fail alone without naming the file.
void MonoManager::ReportMissingGameAssemblies(const AssemblyMask& available) const
{
    for (std::size_t i = 0; i < available.size(); ++i)
    {
        const int index = static_cast<int>(i);
        // The editor's slot is false in the mask by design and would otherwise be reported in each
        // game.
        if (index == kEngineAssemblyIndex || index == kEditorAssemblyIndex || available[i])
            continue;
        ErrorString("The game's script assembly \"" + GetAssemblyPath(index) +
                    "\" is not in the data folder: the scripts whose classes it holds cannot run.");
    }
}

void MonoManager::ReportFailedAssemblies(const AssemblyMask& mask, bool& failed) const
{
    for (std::size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        // An assembly that was asked for but has no image counts as failed, also when the image
        // list ends before its index. The flag is only ever set to true, so the caller has to
        // start it at false.
        if (!mask[i] || (i < m_ScriptImages.size() && m_ScriptImages[i] != nullptr))
            continue;
        ReportLogMessageString("Loading script assembly \"" + GetAssemblyPath(static_cast<int>(i)) +
                                   "\" failed!",
                               0, __FILE__, __LINE__, kAssemblyFailureMode, 0, GetInstanceID());
        failed = true;
    }
}

void MonoManager::ClearScriptTables()
{
    std::fill(m_ScriptImages.begin(), m_ScriptImages.end(), nullptr);
    // A null image still sizes the class ID tables and publishes them, with null in each entry.
    RebuildClassIDToScriptClass(nullptr);
    std::fill(std::begin(m_CommonClasses), std::end(m_CommonClasses), nullptr);
}

int MonoManager::GetAssemblyIndexFromAssemblyName(const std::string& name) const
{
    // The whole name must match, extension included: "Game" does not find "Game.dll".
    auto found = std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), name);
    return found != m_AssemblyNames.end() ? static_cast<int>(found - m_AssemblyNames.begin()) : -1;
}

int MonoManager::GetAssemblyIndexFromImage(MonoImage* image) const
{
    // A null image would match the first empty slot, so GetAssemblyName turns null away before
    // asking.
    auto found = std::find(m_ScriptImages.begin(), m_ScriptImages.end(), image);
    return found != m_ScriptImages.end() ? static_cast<int>(found - m_ScriptImages.begin()) : -1;
}

MonoAssembly* MonoManager::GetAssembly(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_ScriptImages.size()) || m_ScriptImages[index] == nullptr)
        return nullptr;
    return mono_image_get_assembly(m_ScriptImages[index]);
}

std::string MonoManager::GetAssemblyName(MonoImage* image) const
{
    const int index = image != nullptr ? GetAssemblyIndexFromImage(image) : -1;
    // The second bound matters when SetAssemblyNames has shortened the names since the images were
    // loaded.
    return index >= 0 && index < static_cast<int>(m_AssemblyNames.size()) ? m_AssemblyNames[index]
                                                                          : std::string();
}

MonoImage* MonoManager::GetEngineImage() const
{
    // Null before the first load and also when the engine library failed to load.
    return m_ScriptImages.empty() ? nullptr : m_ScriptImages[kEngineAssemblyIndex];
}

MonoClass* MonoManager::FindScriptClass(const char* className, const char* nameSpace) const
{
    // Images are searched in index order, so the engine library wins when two assemblies hold a
    // class of the same name and namespace.
    for (MonoImage* image : m_ScriptImages)
    {
        if (image == nullptr)
            continue;
        if (MonoClass* klass = mono_class_from_name(image, nameSpace, className))
            return klass;
    }
    return nullptr;
}

MonoClass* MonoManager::FindScriptClassByFullName(const std::string& fullName) const
{
    // Splits at the last dot: "Game.UI.Button" becomes class "Button" in namespace "Game.UI". A
    // name without a dot is looked up in the global namespace.
    const std::size_t dot = fullName.rfind('.');
    if (dot == std::string::npos)
        return FindScriptClass(fullName.c_str(), "");
    return FindScriptClass(fullName.substr(dot + 1).c_str(), fullName.substr(0, dot).c_str());
}

MonoClass* MonoManager::GetScriptClassFromAssembly(const std::string& assemblyName,
                                                   const std::string& nameSpace,
                                                   const std::string& className) const
{
    const int index = GetAssemblyIndexFromAssemblyName(assemblyName);
    // Looks in the named assembly alone, unlike FindScriptClass, so a class of the same name
    // elsewhere is not picked up.
    if (index < 0 || index >= static_cast<int>(m_ScriptImages.size()) || m_ScriptImages[index] == nullptr)
        return nullptr;
    return mono_class_from_name(m_ScriptImages[index], nameSpace.c_str(), className.c_str());
}

MonoObject* MonoManager::CreateObjectOfClass(MonoClass* klass) const
{
    // Mono only allocates and zeroes the object here; no constructor runs.
    return klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
}

MonoClass* MonoManager::GetScriptClassForClassID(int classID) const
{
    if (classID < 0 || classID >= static_cast<int>(m_ClassIDToClass.size()))
        return nullptr;
    return m_ClassIDToClass[classID];
}

void MonoManager::RebuildClassIDToScriptClass(MonoImage* engineImage)
{
    std::vector<int> classIDs;
    Object::FindDerivedClassIDs(Object::kClassID, classIDs, false);
    const int largest = classIDs.empty() ? 0 : *std::max_element(classIDs.begin(), classIDs.end());
    // The class ID itself is the index, so a largest ID of 5 needs six entries. IDs without a
    // class stay null.
    m_ClassIDToClass.assign(largest + 1, nullptr);
    m_ClassIDToVTable.assign(largest + 1, nullptr);
    // Published after the assignments, which may move the vector's storage, and before the early
    // return, so that GetScriptVTableForClassID does not read the old table.
    g_ClassIDToVTable = m_ClassIDToVTable.data();
    g_ClassIDToVTableSize = m_ClassIDToVTable.size();

    MonoClass* objectClass =
        engineImage != nullptr ? mono_class_from_name(engineImage, kEngineNameSpace, "Object") : nullptr;
    // Without the twin layout no class gets a twin.
    if (objectClass == nullptr || !LoadScriptingObjectLayout(objectClass))
        return;
    MonoDomain* domain = mono_domain_get();
    for (int classID : classIDs)
    {
        // The class itself, then its bases up to and including Object.
        for (int candidate = classID; candidate >= 0; candidate = Object::GetBaseClassID(candidate))
        {
            const std::string& name = Object::GetClassNameByID(candidate);
            MonoClass* klass = mono_class_from_name(engineImage, kEngineNameSpace, name.c_str());
            // A managed class that merely shares the name but does not derive from Object is
            // passed over. An engine class without a managed class of its own thus gets the class
            // and vtable of its nearest base that has one.
            if (klass != nullptr && IsScriptObjectClass(klass, objectClass))
            {
                m_ClassIDToClass[classID] = klass;
                m_ClassIDToVTable[classID] = mono_class_vtable(domain, klass);
                break;
            }
            if (candidate == Object::kClassID)
                break;
        }
    }
}

void MonoManager::RebuildCommonScriptClasses()
{
    FillCommonScriptClasses(*this, m_CommonClasses);
    if (MonoMethod* setFolder = FindEngineScriptMethod(*this, "StackTraceUtility", "SetProjectFolder"))
    {
        std::string folder = GetBaseDirectory();
        // An empty folder stays empty, since a lone "/" would name the file system's root.
        if (!folder.empty())
            folder += '/';
        void* arguments[] = {CStringToManagedString(folder.c_str())};
        InvokeManagedAndLogException(setFolder, arguments);
    }
}

MonoManager& GetMonoManager()
{
    // Must only be called while a manager exists; GetMonoManagerPtr is the one to use when there
    // may be none.
    return *GetMonoManagerPtr();
}

MonoManager* GetMonoManagerPtr()
{
    return GetManagerOfClass<MonoManager>(kMonoManagerSlot);
}

MonoVTable* GetScriptVTableForClassID(int classID)
{
    // The size is 0 until a table is published, so early calls get null. The negative test comes
    // first because the cast would turn -1 into a huge index.
    if (classID < 0 || static_cast<std::size_t>(classID) >= g_ClassIDToVTableSize)
        return nullptr;
    return g_ClassIDToVTable[classID];
}

MonoClass* FindEngineScriptClass(const MonoManager& manager, const char* className, bool optional)
{
    MonoImage* engineImage = manager.GetEngineImage();
    MonoClass* klass =
        engineImage != nullptr ? mono_class_from_name(engineImage, kEngineNameSpace, className) : nullptr;
    // The flag only silences the report; the caller gets null either way.
    if (klass == nullptr && !optional)
        ErrorString(FormatString(
            "Mono Class %s couldn't be found! This might lead to random crashes later on!", className));
    return klass;
}

MonoMethod* FindEngineScriptMethod(const MonoManager& manager, const char* className, const char* methodName)
{
    // Searches all loaded images for the engine's namespace, whereas FindEngineScriptClass looks
    // in the engine library only. The -1 below ignores the parameter count, so overloads are not
    // told apart.
    MonoClass* klass = manager.FindScriptClass(className, kEngineNameSpace);
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    if (method == nullptr)
        ErrorString(FormatString("Mono Class %s and method %s couldn't be found! This might lead to random "
                                 "crashes later on!",
                                 className, methodName));
    return method;
}

MonoMethod* FindMethodInEngineOrEditorClass(const char* className, const char* methodName)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    for (const char* nameSpace : {"MivraEngine", "MivraEditor", "MivraEditorInternal"})
    {
        // The first namespace that has the class decides. If the method is missing there the
        // result is null, and later namespaces are not tried.
        if (MonoClass* klass = manager->FindScriptClass(className, nameSpace))
            return mono_class_get_method_from_name(klass, methodName, -1);
    }
    return nullptr;
}

MonoMethod* FindMethodInImage(MonoImage* image, const char* className, const char* nameSpace,
                              const char* methodName)
{
    MonoClass* klass = image != nullptr ? mono_class_from_name(image, nameSpace, className) : nullptr;
    // A missing image, class or method gives null without a report, unlike FindEngineScriptMethod.
    return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

std::uint32_t CreateScriptObjectWithArgument(void* argument, MonoClass* klass)
{
    if (klass == nullptr)
        return 0;
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    // Without a one-parameter constructor the object is still returned, with its fields at zero.
    if (MonoMethod* constructor = mono_class_get_method_from_name(klass, ".ctor", 1))
    {
        // The constructor is to receive the pointer as a value, so Mono is given the address of
        // the variable that holds it.
        void* arguments[] = {&argument};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(constructor, object, arguments, &exception);
        // The exception is logged, and the caller still gets a handle to the object.
        if (exception != nullptr)
            LogManagedException(exception, 0, "");
    }
    // A strong handle that does not pin the object. The caller owns it and has to free it, as
    // ReleaseControlIDList does for the ID list.
    return mono_gchandle_new(object, false);
}
