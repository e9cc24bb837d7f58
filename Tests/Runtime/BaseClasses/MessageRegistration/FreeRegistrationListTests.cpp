/*
 * Checks that the registration list can be freed and used again: the only identifier constructed
 * afterwards gets number 0.
 */
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Tests/Runtime/BaseClasses/MessageRegistration/TestMessages.h"

#include <gtest/gtest.h>

namespace
{
TEST(FreeRegistrationList, FreedListStartsAgainEmpty)
{
    ASSERT_FALSE(GetRegisteredMessageIdentifiers().empty());
    FreeMessageIdentifierRegistrationList();
    EXPECT_TRUE(GetRegisteredMessageIdentifiers().empty());

    // Static, because the list refers to the identifier itself.
    static MessageIdentifier lateDefinition("TestLateDefinition");
    MessageHandler handler;
    handler.InitializeMessageIdentifiers();
    EXPECT_EQ(handler.GetMessageCount(), 1);
    EXPECT_EQ(lateDefinition.messageID, 0);
    FreeMessageIdentifierRegistrationList();
}
} // namespace
