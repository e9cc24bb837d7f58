#include "Tools/GameBuilder/GameScripts.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/Generated/ScriptBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <filesystem>

using nlohmann::json;

namespace
{
constexpr const char* kEngineAssemblyName = "MivraEngine.dll";

// The runtime is told its folder by name; the builder accepts no way out of
// the output folder, as for the files it writes.
bool IsInsideFolder(const std::string& path)
{
    return !path.empty() && path[0] != '/' && path.find("..") == std::string::npos;
}
} // namespace

bool GameScripts::Start(const json& scripts, const std::string& outputFolder)
{
    if (scripts.is_null())
        return true;
    const std::string dataFolder = scripts.is_object() ? scripts.value("dataFolder", "") : "";
    const json assemblies = scripts.is_object() ? scripts.value("assemblies", json()) : json();
    if (!IsInsideFolder(dataFolder) || !assemblies.is_array() || scripts.size() != 2)
    {
        ErrorString(
            "The game's \"scripts\" names the data folder (\"dataFolder\", inside the output folder) whose "
            "\"Managed\" holds the assemblies, and the assembly file names (\"assemblies\").");
        return false;
    }
    std::vector<std::string> names;
    for (const json& name : assemblies)
    {
        if (!name.is_string())
        {
            ErrorString("The game's script assemblies are named by strings.");
            return false;
        }
        names.push_back(name.get<std::string>());
    }

    // The runtime resolves assembly paths against the working folder.
    const std::string folder = std::filesystem::absolute(outputFolder + "/" + dataFolder).string();
    // The player loads the first slot and never the second: a game's own
    // assembly there would build here and then be missing in the player.
    const bool engineFirst = !names.empty() && names[0] == kEngineAssemblyName;
    if (!engineFirst || (names.size() > 1 && FileExistsAtPath(folder + "/Managed/" + names[1])))
    {
        ErrorString(std::string("The game's script assemblies are listed in the player's slots: \"") +
                    kEngineAssemblyName +
                    "\" first, then the editor's, which the player never loads (a name of no file, such as "
                    "\"MivraEditor.dll\"), then the game's own from the third on.");
        return false;
    }
    SetBaseDirectory(folder);
    // Writing fields runs engine constructors (a curve field makes its native curve).
    InstallScriptBindings();
    if (!InitializeMonoFromMain({folder + "/Managed"}, kMonoSystemConfigFolder, 0, nullptr))
        return false;
    m_Started = true;
    auto* manager = static_cast<MonoManager*>(
        Object::CreateObjectByClassID(MonoManager::kClassID, 0, nullptr, kCreateObjectDefault));
    manager->SetAssemblyNames(names);
    SetManagerInSlot(kMonoManagerSlot, manager);
    return manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()) == kAssembliesLoaded;
}

std::set<int> GameScripts::BindScripts()
{
    std::set<int> unbound;
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return unbound;
    RebindLoadedScripts(*manager);
    std::vector<Object*> scripts;
    Object::FindLoadedObjectsOfClass(MonoScript::kClassID, &scripts);
    for (Object* object : scripts)
    {
        if (static_cast<const MonoScript&>(*object).GetScriptClass() == nullptr)
            unbound.insert(object->GetInstanceID());
    }
    return unbound;
}

void GameScripts::Stop()
{
    if (!m_Started)
        return;
    if (MonoManager* manager = GetMonoManagerPtr())
    {
        SetManagerInSlot(kMonoManagerSlot, nullptr);
        DestroyObjectLocked(manager);
    }
    CleanupMono();
    m_Started = false;
}
