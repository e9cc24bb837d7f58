/*
 * Checks that identifiers defined in several translation units end up in one list, are merged by
 * name and are numbered by the rank of the sorted names. The units agree on TestShared and
 * disagree on TestConflict, which covers silent merging as well as conflict reports. Order is only
 * expected within a unit, not between units. MessageNumbering writes the numbers into the global
 * identifiers, where they outlast the handler, so the test that expects -1 everywhere has to run
 * before any test of that fixture.
 */
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Tests/Runtime/BaseClasses/MessageRegistration/TestMessages.h"
#include "Tests/TestSupport/LogCapture.h"

#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

// This unit's own definitions; the fixture units add the others.
MessageIdentifier gTestUnitZeta("TestZeta");
// Repeats the other units' definitions exactly, so merging it must not log anything.
MessageIdentifier gTestUnitShared("TestShared", kMsgScriptMethods, kMsgParamInt, "NetworkPlayer");
MessageIdentifier gTestUnitAlpha("TestAlpha", kMsgScriptMethods);

namespace
{
const std::string kConflictingParameter =
    "There are conflicting definitions of the message: TestConflict. The "
    "parameter of one message has to be the same across all definitions "
    "of that message.";
const std::string kConflictingOptions = "There are conflicting options of the message: TestConflict";

std::vector<const MessageIdentifier*> Registered()
{
    const MessageIdentifierList& list = GetRegisteredMessageIdentifiers();
    // Copied into a vector so that a position can be computed by subtracting iterators.
    return {list.begin(), list.end()};
}

// Position in the registration list; -1 when absent, -2 when listed twice.
int PositionOf(const MessageIdentifier& identifier)
{
    std::vector<const MessageIdentifier*> all = Registered();
    auto found = std::find(all.begin(), all.end(), &identifier);
    if (found == all.end())
        return -1;
    if (std::find(found + 1, all.end(), &identifier) != all.end())
        return -2;
    return static_cast<int>(found - all.begin());
}

void ExpectListedOnceInOrder(const std::vector<const MessageIdentifier*>& unit)
{
    // Starting at -1 makes both error results of PositionOf fail the comparison, as neither -1 nor
    // -2 is greater. Gaps are fine: positions 4, 9 and 12 pass, since other units' identifiers may
    // lie between.
    int previous = -1;
    for (const MessageIdentifier* identifier : unit)
    {
        SCOPED_TRACE(identifier->messageName);
        const int position = PositionOf(*identifier);
        EXPECT_GT(position, previous);
        previous = position;
    }
}

std::set<std::string> NumberedNames()
{
    // The set sorts byte-wise and drops repeated names, which gives the expected numbering without
    // using the handler's own result.
    std::set<std::string> names;
    for (const MessageIdentifier* identifier : Registered())
        if ((identifier->options & kMsgNotificationReceivers) == 0)
            names.insert(identifier->messageName);
    return names;
}

struct MessageNumbering : testing::Test
{
    void SetUp() override { handler.InitializeMessageIdentifiers(); }
    MessageHandler handler;
};

// Runs first in its process: nothing has numbered the identifiers yet.
TEST(MessageRegistration, EveryUnitsDefinitionsAreListedOnceInDefinitionOrder)
{
    ExpectListedOnceInOrder({&gTestUnitZeta, &gTestUnitShared, &gTestUnitAlpha});
    ExpectListedOnceInOrder({&gFirstUnitShared, &gFirstUnitConflict, &gFirstUnitNotification});
    ExpectListedOnceInOrder({&gSecondUnitLowerCase, &gSecondUnitShared, &gSecondUnitConflict});
    ExpectListedOnceInOrder({&kLayersChanged, &kDestroyedComponent, &kDidAddComponent, &kTransformChanged,
                             &kApplicationPause, &kApplicationFocus, &kSetLightmapIndex});
    for (const MessageIdentifier* identifier : Registered())
        EXPECT_EQ(identifier->messageID, -1) << identifier->messageName;
}

TEST_F(MessageNumbering, IDsAreTheRanksOfTheSortedNames)
{
    const std::set<std::string> names = NumberedNames();
    // Counts names, not definitions: TestShared is defined three times but takes one number.
    ASSERT_EQ(handler.GetMessageCount(), static_cast<int>(names.size()));
    int expectedID = 0;
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(handler.MessageNameToIndex(name), expectedID);
        EXPECT_EQ(handler.GetMessageName(expectedID), name);
        EXPECT_EQ(handler.GetMessageIdentifier(expectedID).messageID, expectedID);
        ++expectedID;
    }
    // Pause is defined before Focus, so this fails if numbers follow definition order instead of
    // the sorted names.
    EXPECT_LT(kApplicationFocus.messageID, kApplicationPause.messageID);
    EXPECT_EQ(gSecondUnitLowerCase.messageID, handler.GetMessageCount() - 1);
    EXPECT_EQ(handler.GetParameterClassID(kTransformChanged.messageID), kMsgParamInt);
    EXPECT_EQ(handler.MessageNameToIndex("NoSuchMessage"), -1);
}

TEST_F(MessageNumbering, EveryDefinitionCarriesItsNamesID)
{
    for (const MessageIdentifier* identifier : Registered())
    {
        SCOPED_TRACE(identifier->messageName);
        EXPECT_EQ(identifier->messageID, handler.MessageNameToIndex(identifier->messageName));
    }
    EXPECT_GE(gTestUnitShared.messageID, 0);
    // Each definition of a shared name receives the number, not just the one kept by the merge, so
    // a unit can use its own identifier.
    EXPECT_EQ(gFirstUnitShared.messageID, gTestUnitShared.messageID);
    EXPECT_EQ(gSecondUnitShared.messageID, gTestUnitShared.messageID);
}

TEST_F(MessageNumbering, NotificationMessagesAreNotNumbered)
{
    // The handler passes over notification messages, so their identifiers keep the initial -1 even
    // after numbering.
    EXPECT_EQ(kDestroyedComponent.messageID, -1);
    EXPECT_EQ(gFirstUnitNotification.messageID, -1);
    EXPECT_EQ(handler.MessageNameToIndex("OnDestroyedComponent"), -1);
}

TEST(MessageRegistration, DisagreeingDefinitionsAreReportedAndTheFirstIsKept)
{
    LogCapture log;
    MessageIdentifiersByName byName = CollectMessageIdentifiersByName(false);

    std::vector<std::string> messages;
    std::vector<int> lines;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        messages.push_back(entry.message);
        lines.push_back(entry.line);
        EXPECT_EQ(entry.logType, kLogTypeError);
        EXPECT_EQ(entry.file, "Runtime/BaseClasses/MessageIdentifier");
    }
    // Parameter class and script type both differ, and so do the options.
    EXPECT_EQ(messages,
              (std::vector<std::string>{kConflictingParameter, kConflictingParameter, kConflictingOptions}));
    // Both parameter conflicts log the same text, so only the line tells them apart: 55 and 63,
    // then 70 for the options.
    EXPECT_EQ(lines, (std::vector<int>{55, 63, 70}));

    // C++ leaves the order in which translation units initialize their globals open, so the test
    // looks up which definition registered first. If it was the first unit's, the kept parameter
    // class is kMsgParamInt, otherwise kMsgParamFloat.
    const bool firstUnitFirst = PositionOf(gFirstUnitConflict) < PositionOf(gSecondUnitConflict);
    const MessageIdentifier& first = firstUnitFirst ? gFirstUnitConflict : gSecondUnitConflict;
    const MessageIdentifier& kept = byName.at("TestConflict");
    EXPECT_EQ(kept.options, first.options);
    EXPECT_EQ(kept.parameterClassID, first.parameterClassID);
    EXPECT_EQ(kept.scriptParameterName, first.scriptParameterName);
}

TEST(MessageRegistration, NotificationMessagesAreCollectedApart)
{
    LogCapture log;
    MessageIdentifiersByName byName = CollectMessageIdentifiersByName(true);
    std::vector<std::string> names;
    for (const auto& [name, identifier] : byName)
        names.push_back(name);
    // The map iterates in name order. The TestConflict disagreement must not be logged here,
    // because only notification messages are collected.
    EXPECT_EQ(names, (std::vector<std::string>{"OnDestroyedComponent", "TestNotification"}));
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace
