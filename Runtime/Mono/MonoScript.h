#pragma once
// The asset that names one script class by assembly, namespace and class
// name. Once loaded it finds the class in the loaded assemblies, classifies
// it, and builds the method table through which every script behaviour using
// it reaches the script's callbacks and messages without looking methods up
// by name during a frame, and a name-to-method map for calls by name.

#include "Runtime/Mono/ScriptThunkTable.h"
#include "Runtime/Mono/TextAsset.h"

#include <map>
#include <mono/metadata/class.h>
#include <string>
#include <vector>

// How a script classifies its class.
enum ScriptKind
{
    kScriptUnbound = -1,
    // Derives from MivraEngine.MonoBehaviour.
    kScriptBehaviour = 0,
    // Derives from MivraEngine.ScriptableObject.
    kScriptScriptableObject = 1,
    // Neither, or an editor script that is not a ScriptableObject.
    kScriptWrongBase = 2,
    kScriptEditorScriptableObject = 3,
    kScriptClassNotFound = 4,
    kScriptAbstract = 5,
};

// The fixed entries of the method table; entry kScriptMethodCount + i is
// message i of the message handler.
enum ScriptMethodIndex
{
    kScriptUpdate = 0,
    kScriptLateUpdate = 1,
    kScriptFixedUpdate = 2,
    kScriptAwake = 3,
    // Start and Main when they are no coroutines.
    kScriptStartPlain = 4,
    kScriptMainPlain = 5,
    kScriptRenderObject = 6,
    kScriptOnEnable = 7,
    kScriptOnDisable = 8,
    kScriptOnDisableInternal = 9,
    // Start and Main, coroutines or not.
    kScriptStart = 10,
    kScriptMain = 11,
    kScriptRenderImage = 12,
    kScriptDrawGizmos = 13,
    kScriptGUI = 14,
    kScriptValidate = 15,
    kScriptSerializeNetworkView = 16,
    kScriptNetworkInstantiate = 17,
    kScriptOnDestroy = 18,
    kScriptMethodCount = 19,
};

// Null entries for methods the script lacks or that were refused.
using ScriptMethodTable = std::vector<MonoMethod*>;
// Instance methods of the class and its script bases by name; a derived
// class's method hides its bases' of the same name.
using ScriptMethodMap = std::map<std::string, MonoMethod*, std::less<>>;

class MonoScript : public TextAsset
{
    MIVRA_DECLARE_OBJECT_CLASS(MonoScript, TextAsset, 115)
    MIVRA_DECLARE_SERIALIZE()

    MonoScript(BaseAllocator* allocator, ObjectCreationMode mode);
    // Releases the script instances of the loaded behaviours that use it.
    ~MonoScript() override;

    // Both find the class in the named assembly and bind it; the main-thread
    // step leaves it to the loading-thread step when that ran.
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;
    // A script refers to no other object.
    bool HasNoTrackedReferences() const override { return true; }
    const std::string& GetDeclaredName() const override { return m_ClassName; }

    // Binds, classifies and rebuilds both tables; false for the kinds that
    // cannot be instantiated (wrong base, not found, abstract). Method
    // signatures that the engine cannot call are reported and left out.
    bool BindScriptClass(MonoClass* scriptClass);
    // Null without class.
    MonoMethod* FindMethod(const char* name) const;

    const std::string& GetScriptClassName() const { return m_ClassName; }
    std::string GetNamespace() const { return m_Namespace; }
    // "Namespace.Class", or the class name alone.
    std::string GetQualifiedClassName() const;
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    // For engine code that makes scripts; the next binding uses them.
    void SetScriptClassName(const std::string& className);
    void SetNamespace(const std::string& nameSpace);
    void SetAssemblyName(const std::string& assemblyName);
    void SetEditorScript(bool editorScript);

    // The update queue index of the script's behaviours; always 0.
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    MonoClass* GetScriptClass() const { return m_ScriptClass; }
    // A ScriptKind.
    int GetScriptKind() const { return m_ScriptKind; }
    // Behaviours keep pointers to both while they hold an instance.
    const ScriptMethodTable& GetMethodTable() const { return m_Methods; }
    const ScriptMethodMap& GetMethodMap() const { return m_MethodsByName; }
    // Rebuilt with the method table, by the same indices.
    ScriptThunkTable& GetThunkTable() { return m_Thunks; }

private:
    void BindClassOfAssembly();
    void FillMethodMap();
    void FillFixedMethods();
    void FillMessageMethods();
    MonoMethod* ValidateFixedMethod(int index, MonoMethod* method) const;
    bool ValidateMessageMethod(MonoMethod* method, int messageIndex) const;
    bool CheckOneParameter(MonoMethod* method, MonoClass* expected) const;
    bool CheckTwoParameters(MonoMethod* method, MonoClass* first, MonoClass* second) const;
    void ReportScriptError(const std::string& message) const;
    // Data of version 1 named the assembly by an identifier.
    void ConvertAssemblyIdentifier(const std::string& identifier);

    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    bool m_IsEditorScript = false;
    int m_ExecutionOrder = 0;
    MonoClass* m_ScriptClass = nullptr;
    int m_ScriptKind = kScriptUnbound;
    ScriptMethodTable m_Methods;
    ScriptMethodMap m_MethodsByName;
    ScriptThunkTable m_Thunks;
};
