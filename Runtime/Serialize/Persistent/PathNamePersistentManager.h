#pragma once
// The persistent manager of the player: streams are named by path, and paths
// that differ only in ASCII letter case name the same stream.

#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <map>
#include <string>
#include <vector>

class PathNamePersistentManager final : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int maxCachedBlocks) : PersistentManager(maxCachedBlocks) {}

    int InsertPathNameByString(const FileIdentifier& reference, bool create) override;
    int InsertPathName(const std::string& path, bool create) override;
    // The path as it was first given; empty for an unknown index.
    std::string StreamIndexToPathName(int index) const override;
    FileIdentifier StreamIndexToReference(int index) const override;

private:
    // Keyed by the lower-cased path.
    std::map<std::string, int> m_PathToIndex;
    std::vector<std::string> m_Paths;
};
