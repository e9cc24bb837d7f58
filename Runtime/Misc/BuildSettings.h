#pragma once
// How the game was built: its levels in build order, the editor version that
// built it and a few build switches. Level 0 is stored in "mainData", level i
// in "level<i-1>".

#include "Runtime/BaseClasses/GameManager.h"

#include <string>
#include <vector>

// Packs "major.minor.fix", a release letter and a number into one integer
// whose order is the order of the versions: "2.6.1f3" is 0x02618003.
int GetNumericVersion(const std::string& version);

class BuildSettings : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager, 141)
    MIVRA_DECLARE_SERIALIZE()

    BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode);

    // Derives the level file names; a build without levels gets level 0,
    // without name, in "mainData".
    void OnAfterLoad(int mode) override;

    // Empty for an index out of range.
    std::string GetLevelPathName(int index) const;
    // The level's file name without folders and extension; empty out of range.
    std::string GetLevelName(int index) const;
    // The first level whose name matches ignoring case; -1 when none does.
    int GetLevelIndex(const std::string& name) const;
    int GetLevelCount() const { return static_cast<int>(m_Levels.size()); }

    bool GetEnableDynamicBatching() const { return m_EnableDynamicBatching; }
    bool IsDebugBuild() const { return m_IsDebugBuild; }
    const std::string& GetVersion() const { return m_Version; }
    int GetNumericVersion() const { return m_NumericVersion; }

private:
    std::vector<std::string> m_Levels;
    std::vector<std::string> m_LevelFileNames;
    // Read and written back; they mean nothing to this player.
    bool m_UnusedFlags[5] = {true, true, true, true, true};
    std::string m_UnusedString;
    bool m_EnableDynamicBatching = true;
    bool m_IsDebugBuild = true;
    std::string m_Version;
    int m_NumericVersion;
};

// The manager of its slot; the slot must be filled.
BuildSettings& GetBuildSettings();
// Null while the slot is empty.
BuildSettings* GetBuildSettingsPtr();
