/*
 * Lets scripts start level loads and unused-asset passes and follow them while they run. A started
 * operation is wrapped in a managed AsyncOperation that stores the native pointer; the property
 * calls fetch it back through OperationOf, and InternalDestroy gives up the reference at the end.
 * The pointer is stored as a ScriptAsyncOperation, so each read has to cast it back through that
 * same type. The remaining calls pass straight to the level state, the build settings and the
 * preload manager.
 */
#include "Runtime/Export/Generated/Application/LevelBindings.h"

#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Levels/LevelState.h"
#include "Runtime/Misc/Levels/PreloadLevelOperation.h"
#include "Runtime/Misc/Levels/UnloadUnusedAssets.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// The managed object holds the caller's reference, which its finalizer
// releases.
MonoObject* WrapOperation(AsyncOperation* operation)
{
    MonoClass* klass = GetMonoManager().GetCommonClass(kCommonAsyncOperation);
    MonoObject* managed = klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
    // The upcast comes before the pointer is stored, because a base may lie at another address
    // than the whole object. Storing the AsyncOperation pointer itself could break the casts in
    // OperationOf and InternalDestroy.
    if (managed == nullptr ||
        !SetManagedRecordPointer(managed, static_cast<ScriptAsyncOperation*>(operation)))
    {
        // No managed object took over the reference, so no finalizer will release it. Nothing here
        // cancels the work already started.
        operation->Release();
        return nullptr;
    }
    return managed;
}

AsyncOperation* OperationOf(MonoObject* self)
{
    auto* operation = static_cast<ScriptAsyncOperation*>(GetManagedRecordPointer(self));
    // The pointer is null once InternalDestroy has run. The raise leaves this function, so callers
    // can use the result without a test.
    if (operation == nullptr)
        RaiseNullReferenceException();
    return static_cast<AsyncOperation*>(operation);
}

MonoObject* LoadLevelAsync(MonoString* name, int index, MonoBoolean additive,
                           MonoBoolean mustCompleteNextFrame)
{
    LevelToLoad level;
    // A level that cannot be resolved gives the script null, and no operation is started.
    if (!GetLevelAndAssetPath(name != nullptr ? ManagedStringToString(name) : std::string(), index, level))
        return nullptr;
    return WrapOperation(PreloadLevelOperation::LoadLevel(
        level.levelPath, level.sharedAssetsPath, level.index,
        additive ? kLoadLevelAdditive : kLoadLevelSwitch, mustCompleteNextFrame != 0));
}

int GetLoadedLevelBinding()
{
    return GetLoadedLevel();
}

MonoString* GetLoadedLevelNameBinding()
{
    return StringToManagedString(GetLoadedLevelName());
}

int GetLevelCountBinding()
{
    return GetLevelCount();
}

MonoBoolean IsLoadingLevelBinding()
{
    return IsLoadingLevel();
}

// A level of the build settings, or one a downloaded archive brought.
MonoBoolean CanStreamedLevelBeLoadedBinding(MonoString* managedName)
{
    const std::string name = ManagedStringToString(managedName);
    const BuildSettings* settings = GetBuildSettingsPtr();
    // An index of -1 means that the build settings do not list the name; only then is the second
    // lookup made.
    return (settings != nullptr && settings->GetLevelIndex(name) != -1) ||
           CanStreamedLevelBeLoadedByName(name);
}

int GetBackgroundLoadingPriority()
{
    return GetPreloadManager().GetLoadingPriority();
}

// Sets the preload manager's own priority, whereas SetPriority below changes a single operation.
void SetBackgroundLoadingPriority(int priority)
{
    GetPreloadManager().SetLoadingPriority(priority);
}

void DontDestroyOnLoadBinding(MonoObject* target)
{
    DontDestroyOnLoad(ScriptingObjectToNative(target));
}

MonoObject* UnloadUnusedAssetsBinding()
{
    return WrapOperation(UnloadUnusedAssetsOperation::UnloadUnusedAssets());
}

MonoBoolean IsDone(MonoObject* self)
{
    return OperationOf(self)->IsDone();
}

float GetProgress(MonoObject* self)
{
    return OperationOf(self)->GetProgress();
}

int GetPriority(MonoObject* self)
{
    return OperationOf(self)->GetPriority();
}

void SetPriority(MonoObject* self, int priority)
{
    OperationOf(self)->SetPriority(priority);
}

// The finalizer: the pointer is cleared so that a second call does nothing.
void InternalDestroy(MonoObject* self)
{
    auto* operation = static_cast<ScriptAsyncOperation*>(GetManagedRecordPointer(self));
    // Returns quietly where OperationOf raises, since a finalizer has no calling script to catch
    // an exception.
    if (operation == nullptr)
        return;
    // Cleared before the release, which may delete the operation, so the managed object never
    // holds a pointer to freed memory.
    SetManagedRecordPointer(self, nullptr);
    operation->Release();
}
} // namespace

void RegisterLevelBindings()
{
    RegisterInternalCall<&LoadLevelAsync>("MivraEngine.Application::LoadLevelAsync");
    RegisterInternalCall<&GetLoadedLevelBinding>("MivraEngine.Application::get_loadedLevel");
    RegisterInternalCall<&GetLoadedLevelNameBinding>("MivraEngine.Application::get_loadedLevelName");
    RegisterInternalCall<&GetLevelCountBinding>("MivraEngine.Application::get_levelCount");
    RegisterInternalCall<&IsLoadingLevelBinding>("MivraEngine.Application::get_isLoadingLevel");
    RegisterInternalCall<&CanStreamedLevelBeLoadedBinding>(
        "MivraEngine.Application::CanStreamedLevelBeLoadedByName");
    RegisterInternalCall<&GetBackgroundLoadingPriority>(
        "MivraEngine.Application::get_backgroundLoadingPriority");
    RegisterInternalCall<&SetBackgroundLoadingPriority>(
        "MivraEngine.Application::set_backgroundLoadingPriority");
    RegisterInternalCall<&DontDestroyOnLoadBinding>("MivraEngine.Object::DontDestroyOnLoad");
    // Scripts can reach the same function through either class.
    RegisterInternalCall<&DontDestroyOnLoadBinding>("MivraEngine.Application::DontDestroyOnLoad");
    RegisterInternalCall<&UnloadUnusedAssetsBinding>("MivraEngine.Resources::UnloadUnusedAssets");
    RegisterInternalCall<&IsDone>("MivraEngine.AsyncOperation::get_isDone");
    RegisterInternalCall<&GetProgress>("MivraEngine.AsyncOperation::get_progress");
    RegisterInternalCall<&GetPriority>("MivraEngine.AsyncOperation::get_priority");
    RegisterInternalCall<&SetPriority>("MivraEngine.AsyncOperation::set_priority");
    RegisterInternalCall<&InternalDestroy>("MivraEngine.AsyncOperation::InternalDestroy");
}
