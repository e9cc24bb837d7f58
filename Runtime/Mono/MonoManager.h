#pragma once
// The global manager that ties the game's scripts to the managed runtime. It
// names the game's script assemblies ("MivraEngine.dll" first; the second
// entry is never loaded by the player), loads them once it has been read,
// and keeps the tables through which the script host finds script classes:
// by engine class ID, and the fixed table of common classes and methods.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/CommonScriptClasses.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <set>
#include <string>
#include <vector>

class MonoScript;

// One bit per entry of the assembly names.
using AssemblyMask = std::vector<bool>;

// What ReloadAssemblies answers.
enum AssemblyLoadResult
{
    kAssembliesLoaded = 0,
    kSomeAssemblyFailed = 1,
    kEngineLibraryMissing = 2,
};

class MonoManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(MonoManager, GlobalGameManager, 116)
    MIVRA_DECLARE_SERIALIZE()

    MonoManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Removes the log hook before anything else goes.
    ~MonoManager() override;

    // Loads every available assembly, then installs the log hook that adds
    // script stack traces.
    void OnAfterLoad(int mode) override;

    // Assemblies by index into the names.
    void SetAssemblyNames(const std::vector<std::string>& names);
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    // "Managed/<name>", relative to the base directory.
    std::string GetAssemblyPath(int index) const;
    // The engine library, and every further assembly whose file exists.
    AssemblyMask GetAvailableAssemblyMask() const;
    void LoadAssemblies(const AssemblyMask& mask);
    // The whole load: assemblies, class tables, then the initializers.
    AssemblyLoadResult ReloadAssemblies(const AssemblyMask& mask);
    int GetAssemblyIndexFromAssemblyName(const std::string& name) const;
    int GetAssemblyIndexFromImage(MonoImage* image) const;
    MonoAssembly* GetAssembly(int index) const;
    // Empty for an image that is not a script image.
    std::string GetAssemblyName(MonoImage* image) const;
    // Script image 0, null until the engine library is loaded.
    MonoImage* GetEngineImage() const;

    // Lookups answer null when nothing is found, without a report.
    // The first script image, in index order, that has the class.
    MonoClass* FindScriptClass(const char* className, const char* nameSpace) const;
    // Split at the last '.' into namespace and class name.
    MonoClass* FindScriptClassByFullName(const std::string& fullName) const;
    // Only in the named assembly.
    MonoClass* GetScriptClassFromAssembly(const std::string& assemblyName, const std::string& nameSpace,
                                          const std::string& className) const;
    // No constructor runs.
    MonoObject* CreateObjectOfClass(MonoClass* klass) const;

    // The script class of an engine class, or of its nearest ancestor that
    // has one; null outside the table.
    MonoClass* GetScriptClassForClassID(int classID) const;
    MonoClass* GetCommonClass(int index) const { return static_cast<MonoClass*>(m_CommonClasses[index]); }
    MonoMethod* GetCommonMethod(int index) const { return static_cast<MonoMethod*>(m_CommonClasses[index]); }

    // Without an image the class-ID tables are sized for every registered
    // class and empty.
    void RebuildClassIDToScriptClass(MonoImage* engineImage);
    void RebuildCommonScriptClasses();

    // The game's runtime scripts. The lookups drop references that no
    // longer resolve, marking the manager dirty.
    void RegisterRuntimeScript(MonoScript* script);
    // By exact class name, the first in instance-ID order.
    MonoScript* FindRuntimeScript(const std::string& className);
    MonoScript* FindRuntimeScriptForClass(MonoClass* scriptClass);
    std::set<MonoScript*> GetAllRuntimeScripts();

private:
    void ReportMissingGameAssemblies(const AssemblyMask& available) const;
    void ReportFailedAssemblies(const AssemblyMask& mask, bool& failed) const;
    void ClearScriptTables();
    // Calls the visitor with each script that resolves until it answers true.
    template <class Visitor> MonoScript* VisitRuntimeScripts(Visitor visitor);

    std::set<PPtr<MonoScript>> m_Scripts;
    std::vector<std::string> m_AssemblyNames;
    // By assembly index; null where an assembly is not loaded.
    std::vector<MonoImage*> m_ScriptImages;
    // By engine class ID.
    std::vector<MonoClass*> m_ClassIDToClass;
    std::vector<MonoVTable*> m_ClassIDToVTable;
    void* m_CommonClasses[kCommonScriptClassCount] = {};
};

MonoManager& GetMonoManager();
// Null while there is none.
MonoManager* GetMonoManagerPtr();

// Binds every loaded script to its class in the manager's assemblies, as
// after a load of the assemblies; also for scripts whose names were set
// after they loaded.
void RebindLoadedScripts(const MonoManager& manager);

// The runtime vtable of the script class for an engine class ID, for making
// managed twins without going through the manager; null outside the table.
MonoVTable* GetScriptVTableForClassID(int classID);

// In script image 0, namespace "MivraEngine". A missing class is reported
// unless it is optional.
MonoClass* FindEngineScriptClass(const MonoManager& manager, const char* className, bool optional);
// In namespace "MivraEngine" of any script image; a missing class or method
// is reported.
MonoMethod* FindEngineScriptMethod(const MonoManager& manager, const char* className, const char* methodName);
// The class in "MivraEngine", "MivraEditor" or "MivraEditorInternal".
MonoMethod* FindMethodInEngineOrEditorClass(const char* className, const char* methodName);
MonoMethod* FindMethodInImage(MonoImage* image, const char* className, const char* nameSpace,
                              const char* methodName);
// A new object of the class, built by its one-parameter constructor with the
// pointer; an exception it throws is logged. A strong handle on the object.
std::uint32_t CreateScriptObjectWithArgument(void* argument, MonoClass* klass);
