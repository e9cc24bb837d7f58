#pragma once
// The script runtime in the builder: the game's compiled assemblies loaded,
// so that script components are described, written and stored with the
// fields of their scripts, as the player will read them.

#include <nlohmann/json.hpp>
#include <set>
#include <string>

class GameScripts
{
public:
    // The description's "scripts" section, or null for a game without
    // script fields. False, with a report, when the runtime or the
    // assemblies cannot be loaded.
    bool Start(const nlohmann::json& scripts, const std::string& outputFolder);
    // Binds every script asset to its class; their names are set by then.
    // The instance IDs of those whose class their assembly lacks.
    std::set<int> BindScripts();
    // Stops the runtime when it was started; objects are destroyed first.
    void Stop();

private:
    bool m_Started = false;
};
