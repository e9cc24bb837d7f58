// The class registry: per-class callbacks handed in by the all-classes list,
// the class records and name map they write, and the derivation matrix that
// answers whether one class derives from another in one bit test.

#include "Runtime/BaseClasses/BaseObject.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <map>

namespace
{
// Where the registry's reports say they come from.
constexpr const char* kRegistryReportFile = "Runtime/BaseClasses/BaseObject";
constexpr int kDuplicateCallbacksLine = 891;
constexpr int kMaxClassIDLine = 732;
constexpr int kDuplicateCallbacksMode = 0x8011;

// One slot per class ID, indexed by the ID itself. IDs nobody registered keep three nulls, which
// the loops below skip.
struct ClassCallbacks
{
    ClassCallback registerCallback = nullptr;
    ClassCallback initCallback = nullptr;
    ClassCallback cleanupCallback = nullptr;
};

// Compares the characters. The default order of const char* keys goes by address and would miss an
// equal name stored elsewhere.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Created on first use, freed after the cleanup callbacks ran.
std::vector<ClassCallbacks>* g_ClassCallbacks = nullptr;
// Map nodes do not move when others are added, so the base pointers between records and the name
// keys below stay valid.
std::map<int, ClassRecord> g_RTTI;
// Keys are the records' own name strings.
std::map<const char*, int, CStringLess> g_ClassIDByName;
// One more than the largest usable ID; 0 means not set yet.
int g_MaxClassID = 0;
// One row per class and one column per possible ancestor, packed 32 bits to a word.
std::vector<std::uint32_t> g_DerivationMatrix;
} // namespace

const std::uint32_t* Object::ms_DerivationBits = nullptr;
std::uint32_t Object::ms_DerivationSide = 0;

void Object::AddClassCallbacks(int classID, ClassCallback registerCallback, ClassCallback initCallback,
                               ClassCallback cleanupCallback)
{
    if (classID < 0)
    {
        ErrorString(FormatString("ClassID: %d is not a valid class ID", classID));
        return;
    }
    if (g_ClassCallbacks == nullptr)
        g_ClassCallbacks = new std::vector<ClassCallbacks>();
    // IDs arrive in any order, and growing fills the gap with empty slots: ID 5 as the first one
    // makes six slots.
    if (g_ClassCallbacks->size() < static_cast<std::size_t>(classID) + 1)
        g_ClassCallbacks->resize(static_cast<std::size_t>(classID) + 1);

    ClassCallbacks& entry = (*g_ClassCallbacks)[classID];
    // A duplicate is reported but not refused: the newer callbacks replace the older ones below.
    if (entry.registerCallback != nullptr || entry.initCallback != nullptr ||
        entry.cleanupCallback != nullptr)
    {
        std::string message =
            FormatString("ClassID: %d is already registered. ClassID's have to be unique", classID);
        ReportLogMessage(message.c_str(), 0, kRegistryReportFile, kDuplicateCallbacksLine,
                         kDuplicateCallbacksMode, 0, 0);
    }
    entry = {registerCallback, initCallback, cleanupCallback};
}

void Object::RegisterClassRecord()
{
    // No record has the ID -1, so the base of Object stays null, and that null ends every walk up
    // the ancestors.
    AddClassRecord(kClassID, -1, kClassName, static_cast<int>(sizeof(Object)), nullptr, true);
}

void Object::AddClassRecord(int classID, int baseClassID, const char* name, int size, ObjectFactory factory,
                            bool isAbstract)
{
    // The first record wins. A base may already have been registered on behalf of a derived class
    // when its own callback runs, and that second call must change nothing.
    if (g_RTTI.count(classID) != 0)
        return;
    ClassRecord& record = g_RTTI[classID];
    // The base has to be registered before this call; otherwise the pointer is null and the
    // ancestor chain ends at this class.
    record.base = FindClassRecord(baseClassID);
    record.factory = factory;
    record.classID = classID;
    record.name = name;
    record.size = size;
    record.isAbstract = isAbstract;
    // The key points into the stored record, not at the caller's string, so it lives as long as
    // the map entry.
    g_ClassIDByName.insert_or_assign(record.name.c_str(), classID);
}

void Object::SetMaxClassID(int maxClassID)
{
    g_MaxClassID = maxClassID;
}

void Object::InitializeClassRegistry()
{
    if (g_ClassCallbacks == nullptr)
        return;
    // A register callback may add callbacks, so the size is read every time.
    for (std::size_t i = 0; i < g_ClassCallbacks->size(); ++i)
    {
        if (ClassCallback registerCallback = (*g_ClassCallbacks)[i].registerCallback)
            registerCallback();
    }

    // The map is sorted, so its last key is the highest registered ID.
    const int classCount = g_RTTI.empty() ? 0 : g_RTTI.rbegin()->first + 1;
    if (g_MaxClassID == 0)
        g_MaxClassID = classCount;
    else if (classCount > g_MaxClassID)
        ReportLogMessage("ms_MaxClassID < (--gRTTI.end ())->first + 1", 0, kRegistryReportFile,
                         kMaxClassIDLine, kLogModeError, 0, 0);

    // Classes at or beyond the side stay out: the test answers false for them.
    const std::uint32_t side = static_cast<std::uint32_t>(g_MaxClassID);
    // Rounded up to whole words: a side of 200 gives 40000 bits in 1250 words.
    g_DerivationMatrix.assign((static_cast<std::size_t>(side) * side + 31) / 32, 0);
    for (const auto& [classID, record] : g_RTTI)
    {
        if (classID < 0 || static_cast<std::uint32_t>(classID) >= side)
            continue;
        // The walk starts at the class itself, so a class counts as derived from itself.
        for (const ClassRecord* ancestor = &record; ancestor != nullptr; ancestor = ancestor->base)
        {
            if (ancestor->classID < 0 || static_cast<std::uint32_t>(ancestor->classID) >= side)
                continue;
            // With side 200, class 4 and ancestor 2 give bit 802, which is bit 2 of word 25.
            const std::size_t bit = static_cast<std::size_t>(classID) * side + ancestor->classID;
            g_DerivationMatrix[bit >> 5] |= 1u << (bit & 31);
        }
    }
    ms_DerivationBits = g_DerivationMatrix.data();
    ms_DerivationSide = side;
}

void Object::CallClassInitCallbacks()
{
    if (g_ClassCallbacks == nullptr)
        return;
    // Runs in ascending ID order, which is not base before derived: class 4 comes before its
    // ancestor 18.
    for (std::size_t i = 0; i < g_ClassCallbacks->size(); ++i)
    {
        if (ClassCallback initCallback = (*g_ClassCallbacks)[i].initCallback)
            initCallback();
    }
}

void Object::CallClassCleanupCallbacks()
{
    if (g_ClassCallbacks == nullptr)
        return;
    for (std::size_t i = 0; i < g_ClassCallbacks->size(); ++i)
    {
        if (ClassCallback cleanupCallback = (*g_ClassCallbacks)[i].cleanupCallback)
            cleanupCallback();
    }
    // The records, names and matrix are kept, so lookups still answer after the cleanup.
    delete g_ClassCallbacks;
    g_ClassCallbacks = nullptr;
}

const ClassRecord* Object::FindClassRecord(int classID)
{
    std::map<int, ClassRecord>::const_iterator found = g_RTTI.find(classID);
    return found != g_RTTI.end() ? &found->second : nullptr;
}

int Object::GetClassIDByName(const char* name)
{
    if (name == nullptr)
        return -1;
    std::map<const char*, int, CStringLess>::const_iterator found = g_ClassIDByName.find(name);
    return found != g_ClassIDByName.end() ? found->second : -1;
}

int Object::GetClassIDByNameString(const std::string& name)
{
    return GetClassIDByName(name.c_str());
}

const std::string& Object::GetClassNameByID(int classID)
{
    // Static, because the function returns a reference that must outlive the call even for an
    // unknown ID.
    static const std::string kNoName;
    const ClassRecord* record = FindClassRecord(classID);
    return record != nullptr ? record->name : kNoName;
}

int Object::GetBaseClassID(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    if (record == nullptr)
        return -1;
    // Object has no base and answers 0, which is also its own ID, so a climb through this method
    // must stop at 0; -1 is for unknown IDs.
    return record->base != nullptr ? record->base->classID : 0;
}

void Object::FindDerivedClassIDs(int baseClassID, std::vector<int>& classIDs, bool onlyNonAbstract)
{
    // Appends in ascending ID order without clearing the vector. The base class itself is
    // included, unless it is abstract and only concrete classes are wanted.
    for (const auto& [classID, record] : g_RTTI)
    {
        if (IsDerivedFromClassID(classID, baseClassID) && !(onlyNonAbstract && record.isAbstract))
            classIDs.push_back(classID);
    }
}
