/*
 * Numbers paths in the order they are first inserted and maps between path and stream index,
 * matching by lower-cased key while keeping the spelling first given.
 */
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"

#include "Runtime/Utilities/Word.h"

int PathNamePersistentManager::InsertPathNameByString(const FileIdentifier& reference, bool create)
{
    return InsertPathName(reference.pathName, create);
}

int PathNamePersistentManager::InsertPathName(const std::string& path, bool create)
{
    std::string key = LowerCaseCopy(path);
    auto found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    // The new index is the path's place in m_Paths. AddStreamRecord must run once for each path
    // added, so that the base class has a record at the same index.
    const int index = static_cast<int>(m_Paths.size());
    m_PathToIndex.emplace(std::move(key), index);
    m_Paths.push_back(path);
    AddStreamRecord();
    return index;
}

std::string PathNamePersistentManager::StreamIndexToPathName(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_Paths.size()))
        return std::string();
    return m_Paths[index];
}

FileIdentifier PathNamePersistentManager::StreamIndexToReference(int index) const
{
    FileIdentifier reference;
    reference.pathName = StreamIndexToPathName(index);
    return reference;
}
