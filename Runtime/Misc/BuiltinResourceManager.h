#pragma once
// The engine's own assets in the built-in resources file, by exact name and
// class: shaders, the default font, primitive meshes, default materials,
// the GUI skin and a few scripts. The table names them; each loads on first
// lookup.

#include "Runtime/BaseClasses/BuiltinResourceLookup.h"

#include <map>
#include <set>
#include <string>

class Object;
struct BuiltinEntry;

struct BuiltinResource
{
    // -1 when the class is not registered.
    int classID = -1;
    int fileID = 0;
    int instanceID = 0;
    bool optional = false;
};

class BuiltinResourceManager
{
public:
    using Resources = std::multimap<std::string, BuiltinResource>;

    void SetResourcePath(const std::string& path) { m_ResourcePath = path; }
    // Equal names keep their registration order.
    void RegisterResource(const BuiltinEntry& entry);
    // The first entry of the name whose class derives from the class and
    // whose object loads; null when none does. An entry that does not load
    // is reported once, unless it is optional: it is asked for again every
    // frame.
    Object* GetResource(int classID, const std::string& name);
    const Resources& GetResources() const { return m_Resources; }

private:
    // Names the resources file where it is missing, which the loader does
    // not: its callers rely on its silence.
    std::string DescribeMissingFile() const;

    std::string m_ResourcePath;
    Resources m_Resources;
    std::set<int> m_RegisteredFileIDs;
    std::set<int> m_ReportedFileIDs;
};

BuiltinResourceManager& GetBuiltinResourceManager();
// Graphics start-up, once: the 119 entries of the engine's table, and the
// built-in resource lookup.
void InitializeBuiltinResources();
