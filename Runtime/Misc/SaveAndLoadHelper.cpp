/*
 * Fills the manager table from a data file or from the objects already loaded.
 * PlayerLoadSettingsManagers handles a few slots and creates nothing; PlayerLoadGlobalManagers
 * walks the global slots, loads or creates each manager, and ends with VerifyManagerTable, which
 * rebuilds the whole table from the loaded objects. FillManagerTable takes another way: it loads
 * the listed objects, groups the loaded managers by class and creates what is missing. All of them
 * write the one shared table, so a slot holds what the last of them put there.
 */
#include "Runtime/Misc/SaveAndLoadHelper.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <functional>
#include <map>

namespace
{
// Slots from here up to kManagerCount are not global: the loaders skip them and VerifyManagerTable
// never reports them.
constexpr int kGlobalSlotCount = kMasterServerInterfaceSlot + 1;
constexpr int kSettingsSlots[] = {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot,
                                  kRenderManagerSlot, kQualitySettingsSlot};

// An answer of -1 marks a slot without a class; callers test for it before they look the class up.
int SlotClassID(int slot)
{
    return GetManagerTable().classIDs[slot];
}

// Null when the persistent manager gives instance ID 0 for the pair, or when the load itself
// yields nothing.
Object* LoadStoredObject(const std::string& path, int localID)
{
    const int instanceID = GetPersistentManager()->PathAndLocalIDToInstanceID(path, localID);
    return instanceID != 0 ? Object::GetOrLoadObjectByInstanceID(instanceID) : nullptr;
}

// Accepts null, so the result of a load can be checked for failure and wrong class in one call.
bool IsOfClass(const Object* object, int classID)
{
    return object != nullptr && Object::IsDerivedFromClassID(object->GetClassID(), classID);
}

GameManager* CreateManager(int classID)
{
    Object* object = Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    // Nothing was read from a file, so the defaults must be in place before OnAfterLoad derives
    // values from them, as TimeManager does with the inverse of its fixed step.
    object->ResetToDefaults();
    object->OnAfterLoad(0);
    object->SetName(Object::GetClassNameByID(classID).c_str());
    return static_cast<GameManager*>(object);
}
} // namespace

bool IsManagerSlotBuilt(int slot)
{
    // A class can have a record and still lack a factory; without one no object of it can be
    // created.
    const ClassRecord* record = Object::FindClassRecord(SlotClassID(slot));
    return record != nullptr && record->factory != nullptr;
}

std::string PlayerLoadSettingsManagers(const std::string& path)
{
    ManagerTable& table = GetManagerTable();
    for (const int slot : kSettingsSlots)
    {
        Object* object = LoadStoredObject(path, slot + 1);
        // The slot keeps what was found, so that a later check sees it.
        table.managers[slot] = static_cast<GameManager*>(object);
        if (!IsOfClass(object, SlotClassID(slot)))
            return FormatString("Could not preload global game manager #%i", slot);
    }
    return std::string();
}

std::string PlayerLoadGlobalManagers(const std::string& path)
{
    ManagerTable& table = GetManagerTable();
    for (int slot = 0; slot < kGlobalSlotCount; ++slot)
    {
        const int classID = SlotClassID(slot);
        if (classID == -1 || !IsManagerSlotBuilt(slot))
        {
            table.managers[slot] = nullptr;
            continue;
        }
        // The stored class is looked at before anything is loaded. No object, or one that is not a
        // global manager, leads to a new manager; a global manager of the wrong class is an error.
        const int storedClassID = GetPersistentManager()->GetClassIDInStream(path, slot + 1);
        if (storedClassID != -1 && Object::IsDerivedFromClassID(storedClassID, GlobalGameManager::kClassID))
        {
            Object* object = LoadStoredObject(path, slot + 1);
            if (!IsOfClass(object, classID))
                return FormatString("Could not load global game manager #%i\n", slot);
            table.managers[slot] = static_cast<GameManager*>(object);
        }
        else
        {
            table.managers[slot] = CreateManager(classID);
        }
    }
    // Clears and refills the slots set above, so a manager that exists twice ends up with an empty
    // slot and an error text here.
    const std::string problems = VerifyManagerTable();
    if (!problems.empty())
        return FormatString("PlayerLoadGlobalManagers: %s\n", problems.c_str());
    GetPersistentManager()->ClampInstanceIDCounters();
    return std::string();
}

std::string VerifyManagerTable()
{
    std::vector<Object*> managers;
    Object::FindLoadedObjectsOfClass(GameManager::kClassID, &managers);
    ManagerTable& table = GetManagerTable();
    std::string problems;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        // Cleared first, so a slot with no match or several does not keep an old pointer.
        table.managers[slot] = nullptr;
        const int classID = SlotClassID(slot);
        if (classID == -1)
            continue;
        std::vector<Object*> matches;
        // Derived classes match too, so one object can fill the slot of its base class.
        std::copy_if(managers.begin(), managers.end(), std::back_inserter(matches),
                     [classID](const Object* manager) { return IsOfClass(manager, classID); });
        if (matches.size() == 1)
        {
            table.managers[slot] = static_cast<GameManager*>(matches.front());
            continue;
        }
        // Not reported: any non-global slot, and a missing manager that this build cannot make.
        // Duplicates in a global slot are reported even then.
        if (slot >= kGlobalSlotCount || (matches.empty() && !IsManagerSlotBuilt(slot)))
            continue;
        // Texts are appended without separators, hence the leading spaces: " Missing A Too many
        // instances of B".
        problems += matches.empty() ? " Missing " : " Too many instances of ";
        problems += Object::GetClassNameByID(classID);
    }
    return problems;
}

void FillManagerTable(const std::vector<int>& managerInstanceIDs)
{
    // Loading the listed objects first makes the search below find them. A bad entry is reported
    // and does not stop the filling.
    for (const int instanceID : managerInstanceIDs)
    {
        if (instanceID != 0 &&
            !IsOfClass(Object::GetOrLoadObjectByInstanceID(instanceID), GameManager::kClassID))
            ErrorString("manager == NULL");
    }
    std::vector<Object*> managers;
    Object::FindLoadedObjectsOfClass(GameManager::kClassID, &managers);
    // Grouped by exact class, unlike VerifyManagerTable: a derived manager does not fill its base
    // class's slot.
    std::map<int, std::vector<Object*>> byClass;
    for (Object* manager : managers)
        byClass[manager->GetClassID()].push_back(manager);
    // Orders duplicates by address, so the one kept below does not depend on the search order.
    // std::less is defined for unrelated pointers, where a plain < is not.
    for (auto& [classID, group] : byClass)
        std::sort(group.begin(), group.end(), std::less<Object*>());

    ManagerTable& table = GetManagerTable();
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        table.managers[slot] = nullptr;
        const int classID = SlotClassID(slot);
        if (classID == -1)
            continue;
        const auto group = byClass.find(classID);
        if (group == byClass.end())
        {
            table.managers[slot] = IsManagerSlotBuilt(slot) ? CreateManager(classID) : nullptr;
            continue;
        }
        if (group->second.size() > 1)
            ErrorString("Multiple managers are loaded of type: " + Object::GetClassNameByID(classID));
        // A group exists only once something was pushed into it, so front() is valid.
        table.managers[slot] = static_cast<GameManager*>(group->second.front());
    }
}
