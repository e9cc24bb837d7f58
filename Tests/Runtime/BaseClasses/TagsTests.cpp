/*
 * Checks the tables that map tags and layers to names and back: the built-in entries, lookups that
 * find nothing, and what registering a taken, empty or out-of-range entry does. The tables are
 * shared by the whole process, so the fixture resets them before each test. Log captures show
 * which registrations are reported.
 */
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

class TagsTest : public ::testing::Test
{
protected:
    // Without this, tags and layers registered by one test would still be there in the next.
    void SetUp() override { ResetTagsAndLayers(); }

    // Returns the captured texts in order and also checks that each was logged as a plain message,
    // not as an error.
    static Strings LoggedMessages(const LogCapture& capture)
    {
        Strings messages;
        for (const LogCapture::Entry& entry : capture.Entries())
        {
            EXPECT_EQ(entry.logType, kLogTypeLog);
            messages.push_back(entry.message);
        }
        return messages;
    }
};

TEST_F(TagsTest, TheBuiltInTagsAndLayersAreThereAfterAReset)
{
    LogCapture capture;
    // SetUp has already reset once, so this second reset shows that the built-in entries do not
    // clash with their earlier selves.
    ResetTagsAndLayers();
    EXPECT_EQ(capture.Count(), 0u);

    struct TagCase
    {
        int number;
        const char* name;
    };
    const TagCase tags[] = {{0, "Untagged"},   {1, "Respawn"}, {2, "Finish"},        {3, "EditorOnly"},
                            {5, "MainCamera"}, {6, "Player"},  {7, "GameController"}};
    for (const TagCase& tag : tags)
    {
        SCOPED_TRACE(tag.name);
        EXPECT_EQ(TagManager::GetTagName(tag.number), tag.name);
        EXPECT_EQ(TagManager::GetTagNumber(tag.name), tag.number);
    }
    // Number 4 lies between built-in tags but has no name, hence seven defined tags for the
    // numbers 0 to 7. An unknown number gives an empty name and an unknown name gives -1; case
    // matters.
    EXPECT_EQ(TagManager::GetTagName(4), "");
    EXPECT_EQ(TagManager::GetTagNumber("player"), -1);
    EXPECT_EQ(TagManager::GetDefinedTags().size(), 7u);

    struct LayerCase
    {
        int layer;
        const char* name;
        UInt32 mask;
    };
    // The mask is 1 shifted left by the layer number, so layer 4 has the mask 16.
    const LayerCase layers[] = {
        {0, "Default", 1}, {1, "TransparentFX", 2}, {2, "Ignore Raycast", 4}, {4, "Water", 16}};
    for (const LayerCase& layer : layers)
    {
        SCOPED_TRACE(layer.name);
        EXPECT_EQ(TagManager::GetLayerName(layer.layer), layer.name);
        EXPECT_EQ(TagManager::GetLayerNumber(layer.name), layer.layer);
        EXPECT_EQ(TagManager::GetLayerMask(layer.name), layer.mask);
    }
    for (int unnamed : {3, 5, 6, 7, 8, 31})
        EXPECT_EQ(TagManager::GetLayerName(unnamed), "") << unnamed;
    EXPECT_EQ(TagManager::GetLayerNumber("No Such Layer"), -1);
    EXPECT_EQ(TagManager::GetLayerMask("No Such Layer"), 0u);
    // Unnamed layers are not found by searching for the empty name.
    EXPECT_EQ(TagManager::GetLayerNumber(""), -1);
}

TEST_F(TagsTest, LayerNamesOutsideTheRangeAndForMasks)
{
    for (int layer : {-1, 32, 1 << 30})
        EXPECT_EQ(TagManager::GetLayerName(layer), "") << layer;
    struct Case
    {
        UInt32 mask;
        const char* name;
    };
    // The highest set bit decides: 0x11 has bits 0 and 4 and gives layer 4, "Water", and 0x7 gives
    // layer 2. Bit 31 gives an empty name until that layer is registered below.
    const Case cases[] = {
        {0x11, "Water"}, {0, ""}, {1, "Default"}, {0x7, "Ignore Raycast"}, {0x80000000u, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TagManager::GetLayerNameForMask(c.mask), c.name) << c.mask;
    TagManager::RegisterLayer(31, "Top");
    EXPECT_EQ(TagManager::GetLayerNameForMask(0x80000001u), "Top");
}

TEST_F(TagsTest, ClashingRegistrationsAreLoggedAndTheFirstStays)
{
    LogCapture capture;
    // As loading a game's settings registers its own tags and layers.
    TagManager::RegisterTag(20000, "Player");
    // Number to name and name to number are separate entries, and each keeps what it got first.
    // "Enemy" takes both for 20001; "Boss" then finds the number taken but still gets its own name
    // entry.
    TagManager::RegisterTag(20001, "Enemy");
    TagManager::RegisterTag(20001, "Boss");
    TagManager::RegisterLayer(9, "Water");
    TagManager::RegisterLayer(4, "Sea");
    EXPECT_EQ(LoggedMessages(capture),
              (Strings{"Default GameObject Tag: Player already registered",
                       "Default GameObject Tag for name: Boss already registered",
                       "Default GameObject BitMask: Water already registered",
                       "Default GameObject BitMask for name: Sea already registered"}));

    // 20000 is a new number and gets its name, while looking up "Player" still gives the built-in
    // 6.
    EXPECT_EQ(TagManager::GetTagName(20000), "Player");
    EXPECT_EQ(TagManager::GetTagNumber("Player"), 6);
    EXPECT_EQ(TagManager::GetTagName(20001), "Enemy");
    // The name went in although the number was taken.
    EXPECT_EQ(TagManager::GetTagNumber("Boss"), 20001);
    // Layers behave alike: 9 is named "Water" but the name still leads to 4, and "Sea" leads to 4,
    // which stays "Water".
    EXPECT_EQ(TagManager::GetLayerName(9), "Water");
    EXPECT_EQ(TagManager::GetLayerNumber("Water"), 4);
    EXPECT_EQ(TagManager::GetLayerName(4), "Water");
    EXPECT_EQ(TagManager::GetLayerNumber("Sea"), 4);
}

TEST_F(TagsTest, EmptyNamesAreEnteredButNotListedOrReported)
{
    LogCapture capture;
    TagManager::RegisterTag(20000, "");
    TagManager::RegisterTag(20001, "");
    TagManager::RegisterLayer(8, "");
    TagManager::RegisterLayer(9, "");
    EXPECT_EQ(capture.Count(), 0u);
    // The second empty name clashes with the first without a report, so the first number, 20000,
    // stays. The same holds for layer 8 below.
    EXPECT_EQ(TagManager::GetTagNumber(""), 20000);
    EXPECT_EQ(TagManager::GetTagName(20001), "");
    EXPECT_EQ(TagManager::GetDefinedTags().count(20000), 0u);
    EXPECT_EQ(TagManager::GetLayerNumber(""), 8);

    // A reset also removes the entries for the empty name, so both lookups find nothing again.
    ResetTagsAndLayers();
    EXPECT_EQ(TagManager::GetTagNumber(""), -1);
    EXPECT_EQ(TagManager::GetLayerNumber(""), -1);
}

TEST_F(TagsTest, LayerNumbersOutsideTheRangeAreRefused)
{
    // These are the nearest numbers outside the valid range of 0 to 31. Each is reported as an
    // error, and the name is not entered either.
    for (int layer : {-1, 32})
    {
        LogCapture capture;
        TagManager::RegisterLayer(layer, "Outside");
        EXPECT_EQ(capture.Count(), 1u);
        EXPECT_EQ(capture.Entries()[0].logType, kLogTypeError);
        EXPECT_EQ(TagManager::GetLayerNumber("Outside"), -1);
    }
}
} // namespace
