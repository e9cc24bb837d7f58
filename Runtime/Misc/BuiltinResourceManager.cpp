/*
 * Maps built-in asset names to objects in one resource file and loads them when asked. Start-up
 * installs the lookup hook, sets the file path and registers the table, which turns each file ID
 * into an instance ID. Later lookups go through the hook to GetResource, which filters by class
 * before loading and remembers which failures it has reported.
 */
#include "Runtime/Misc/BuiltinResourceManager.h"

#include "Runtime/Misc/BuiltinResourceTable.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

void BuiltinResourceManager::RegisterResource(const BuiltinEntry& entry)
{
    // A repeated ID is only reported; the entry is still added below.
    if (!m_RegisteredFileIDs.insert(entry.fileID).second)
        ErrorString(FormatString("File ID %d is registered twice (%s)", entry.fileID, entry.name));
    BuiltinResource resource;
    // Resolved once, so a class registered after this point leaves the entry at -1.
    resource.classID = Object::GetClassIDByName(entry.className);
    resource.fileID = entry.fileID;
    resource.optional = entry.optional;
    // Without a persistent manager the instance ID stays 0, and GetResource then treats the entry
    // as not loadable.
    if (PersistentManager* manager = GetPersistentManager())
        resource.instanceID = manager->PathAndLocalIDToInstanceID(m_ResourcePath, entry.fileID);
    m_Resources.emplace(entry.name, resource);
}

Object* BuiltinResourceManager::GetResource(int classID, const std::string& name)
{
    const auto range = m_Resources.equal_range(name);
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        const BuiltinResource& resource = entry->second;
        // Tested before loading, so entries of the same name but another class are not loaded
        // needlessly.
        if (!Object::IsDerivedFromClassID(resource.classID, classID))
            continue;
        Object* object =
            resource.instanceID != 0 ? Object::GetOrLoadObjectByInstanceID(resource.instanceID) : nullptr;
        // Checks the class again on the object itself, since the table's class may differ from
        // what was loaded.
        if (object != nullptr && Object::IsDerivedFromClassID(object->GetClassID(), classID))
            return object;
        // The insert succeeds only the first time for a file ID, which limits the message to one.
        if (!resource.optional && m_ReportedFileIDs.insert(resource.fileID).second)
            ErrorString("The resource " + name + " could not be loaded from the resource file!" +
                        DescribeMissingFile());
    }
    return nullptr;
}

std::string BuiltinResourceManager::DescribeMissingFile() const
{
    const PersistentManager* manager = GetPersistentManager();
    const std::string path =
        manager != nullptr ? manager->RemapToAbsolutePath(m_ResourcePath) : m_ResourcePath;
    return FileExistsAtPath(path) ? "" : " Its file '" + path + "' is not there.";
}

namespace
{
Object* LookUpBuiltinResource(int classID, const std::string& name)
{
    return GetBuiltinResourceManager().GetResource(classID, name);
}
} // namespace

BuiltinResourceManager& GetBuiltinResourceManager()
{
    static BuiltinResourceManager s_Manager;
    return s_Manager;
}

void InitializeBuiltinResources()
{
    // Set ahead of the early return, so each call installs the hook even when the table is full.
    SetBuiltinResourceLookup(&LookUpBuiltinResource);
    BuiltinResourceManager& manager = GetBuiltinResourceManager();
    // A second graphics start-up in one process finds the table filled.
    if (!manager.GetResources().empty())
        return;
    // Must precede registration, because RegisterResource combines this path with each file ID.
    manager.SetResourcePath("Library/mivra default resources");
    for (const BuiltinEntry& entry : kBuiltinResources)
        manager.RegisterResource(entry);
}
