// Built twice, with its units linked in opposite orders (see CMakeLists.txt):
// whatever the order, the registries end up with the same contents.

#include "Tests/Runtime/BaseClasses/StaticSetup/StaticSetupUnits.h"

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
// The classes built by the object model and by the units.
const std::set<int> kClassesWithFactory = {1, 2, 17, 18, 31, 49, 52, 78};

// Engine start-up's order: attachments, the class registry, then message
// numbering. Returns the reports made meanwhile.
size_t StartUpOnce()
{
    // The lambda runs once per process, however many tests call this, since classes and messages
    // are registered globally. Later calls return the count of the first run.
    static const size_t reports = []
    {
        LogCapture capture;
        AttachBaseClassesClasses();
        // Static set-up has filled this list before main, so each unit's classes are attached
        // before the registry is built from the table.
        for (const UnitRegistrations& unit : RecordedUnits())
            unit.attachClasses();
        RegisterAllClasses();
        Object::InitializeClassRegistry();
        static MessageHandler handler;
        handler.InitializeMessageIdentifiers();
        return capture.Count();
    }();
    return reports;
}

std::vector<const UnitRegistrations*> Units()
{
    std::vector<const UnitRegistrations*> units;
    for (const UnitRegistrations& unit : RecordedUnits())
        units.push_back(&unit);
    return units;
}

TEST(LinkOrder, UnitsWereSetUpInLinkOrder)
{
    // Joins the names with commas, for example "First,Second,Third". The expected text is a macro
    // because it differs between the two builds.
    std::string order;
    for (const UnitRegistrations* unit : Units())
        order += (order.empty() ? "" : ",") + unit->name;
    EXPECT_EQ(order, MIVRA_EXPECTED_UNIT_ORDER);
}

TEST(LinkOrder, NoManagerAndNoObjectExistWhenMainStarts)
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(GetManagerByIndex(slot), nullptr) << slot;
    std::vector<Object*> objects;
    EXPECT_EQ(Object::FindLoadedObjectsOfClass(Object::kClassID, &objects), 0);
}

TEST(LinkOrder, ClassRegistryHoldsTheTable)
{
    EXPECT_EQ(StartUpOnce(), 0u);
    std::vector<int> classIDs;
    Object::FindDerivedClassIDs(Object::kClassID, classIDs, false);
    EXPECT_EQ(classIDs.size(), 123u);
    for (const ClassTableEntry& entry : GetAllClassesTable())
    {
        SCOPED_TRACE(entry.name);
        const ClassRecord* record = Object::FindClassRecord(entry.classID);
        // Stops here when the class is missing, because the checks below dereference the record.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->name, entry.name);
        EXPECT_EQ(Object::GetBaseClassID(entry.classID), entry.baseClassID);
        EXPECT_EQ(record->isAbstract, entry.isAbstract);
        // A class has a factory exactly when its ID is in the set. IDs 17, 31 and 49 come from the
        // units, so a unit whose classes were not attached fails here.
        EXPECT_EQ(record->factory != nullptr, kClassesWithFactory.count(entry.classID) != 0);
    }
}

TEST(LinkOrder, MessagesAreNumberedByName)
{
    // Needed here as well, so that the test also works when it runs alone.
    StartUpOnce();
    std::set<std::string> names;
    for (const MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        // The set sorts the names and drops repeats, so the three definitions of the shared
        // message take a single rank. Messages for notification receivers are left out of this
        // check.
        if ((identifier->options & kMsgNotificationReceivers) == 0)
            names.insert(identifier->messageName);
    }
    const std::vector<std::string> sorted(names.begin(), names.end());
    for (const MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        if ((identifier->options & kMsgNotificationReceivers) != 0)
            continue;
        // The rank is the position among the sorted distinct names: definitions named A, B, B and
        // C would have the IDs 0, 1, 1 and 2.
        const auto rank = std::find(sorted.begin(), sorted.end(), identifier->messageName) - sorted.begin();
        EXPECT_EQ(identifier->messageID, rank) << identifier->messageName;
    }
    EXPECT_GE(kTransformChanged.messageID, 0);

    // Each unit's definitions are listed once; the shared name three times.
    const MessageIdentifierList& list = GetRegisteredMessageIdentifiers();
    for (const UnitRegistrations* unit : Units())
    {
        // This compares addresses, so it counts this very definition and not others of the same
        // name. The shared message is counted by name further down.
        EXPECT_EQ(std::count(list.begin(), list.end(), unit->ownMessage), 1) << unit->name;
        EXPECT_EQ(unit->sharedMessage->messageID, Units().front()->sharedMessage->messageID);
    }
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const MessageIdentifier* m)
                            { return std::string(m->messageName) == "OnLinkOrderShared"; }),
              3);
}

TEST(LinkOrder, PropertyNamesAndKeywordsFollowTheirRules)
{
    // Starting at -1 lets the first unit pass with any index from 0 up.
    int previousProperty = -1;
    int previousKeyword = -1;
    for (const UnitRegistrations* unit : Units())
    {
        SCOPED_TRACE(unit->name);
        EXPECT_STREQ(unit->ownProperty.GetName(), unit->ownPropertyName.c_str());
        EXPECT_STREQ(unit->sharedProperty.GetName(), "_MainTex");
        EXPECT_EQ(unit->sharedProperty, Units().front()->sharedProperty);
        // New names take the next index in the order they are first seen.
        EXPECT_GT(unit->ownProperty.index, previousProperty);
        previousProperty = unit->ownProperty.index;
        // The built-in keyword resolves to index 0 in each unit, while the units' own keywords
        // start no lower than 15 and rise in set-up order.
        EXPECT_EQ(unit->builtinKeyword, 0);
        EXPECT_GE(unit->ownKeyword, 15);
        EXPECT_GT(unit->ownKeyword, previousKeyword);
        previousKeyword = unit->ownKeyword;
    }
}

TEST(LinkOrder, PooledContainersOfEveryUnitShareOnePool)
{
    std::vector<const UnitRegistrations*> units = Units();
    // The indexing below needs at least one unit, and the pool is only shown to be shared when
    // there are others to compare with.
    ASSERT_EQ(units.size(), 3u);
    // A pool hands out the block released last first.
    PooledIntMap& first = *units[0]->pooledMap;
    // Remembers the address of the element, then erases it so that its block goes back to the
    // pool. A map in another unit gets that same address only if it draws from the same pool.
    const void* released = &*first.emplace(1, 1).first;
    first.erase(1);
    for (size_t i = 1; i < units.size(); ++i)
    {
        PooledIntMap& other = *units[i]->pooledMap;
        EXPECT_EQ(static_cast<const void*>(&*other.emplace(1, 1).first), released) << units[i]->name;
        // Releases the block again, so that it is the next one handed out when the following unit
        // is checked.
        other.erase(1);
    }
}
} // namespace
