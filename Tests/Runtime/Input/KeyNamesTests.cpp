/*
 * Checks the table that turns key codes into names and back. One test walks the whole range of
 * codes and demands that each either belongs to a hand-written set of unnamed codes or survives
 * the trip to its name and back. The other two compare chosen pairs, in both directions or with
 * near misses that must not be found.
 */
#include "Runtime/Input/KeyNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// The codes the table leaves without a name.
std::set<KeyCode> UnnamedCodes()
{
    std::set<KeyCode> codes;
    auto addRange = [&codes](KeyCode first, KeyCode last)
    {
        for (KeyCode key = first; key <= last; ++key)
            codes.insert(key);
    };
    // Both ends of a range are included, so this adds eight codes. All the ranges and the single
    // 37 do not overlap and make 92 codes.
    addRange(0, 7);
    addRange(10, 11);
    addRange(14, 18);
    addRange(20, 26);
    addRange(28, 31);
    codes.insert(37);
    addRange(65, 90);
    addRange(123, 126);
    addRange(128, 159);
    addRange(297, 299);
    return codes;
}

TEST(KeyNames, EveryNamedCodeRoundTripsAndTheOthersHaveNoName)
{
    InitializeKeyNames();
    const std::set<KeyCode> unnamed = UnnamedCodes();
    std::set<std::string> names;
    for (KeyCode key = 0; key < kKeyCodeCount; ++key)
    {
        SCOPED_TRACE(key);
        const std::string& name = KeyToString(key);
        EXPECT_EQ(name.empty(), unnamed.count(key) == 1);
        // An unnamed code cannot make the round trip, because the empty name converts to 0
        // whatever code it came from.
        if (name.empty())
            continue;
        EXPECT_EQ(StringToKey(name), key) << name;
        names.insert(name);
    }
    // 530 codes less the 92 unnamed ones leave 438. The set drops duplicates, so this count also
    // proves that no two codes share a name.
    EXPECT_EQ(names.size(), 438u);
    EXPECT_EQ(kKeyCodeCount, 530);
    for (KeyCode outside : {-1, 530, 100000})
        EXPECT_EQ(KeyToString(outside), "") << outside;
}

TEST(KeyNames, NamesOfEachKindOfKey)
{
    struct Case
    {
        KeyCode key;
        const char* name;
    };
    const Case cases[] = {
        {8, "backspace"},
        {13, "return"},
        {27, "escape"},
        {32, "space"},
        {33, "!"},
        {34, "\""},
        {43, "+"},
        {48, "0"},
        {61, "="},
        {64, "@"},
        {91, "["},
        {92, "\\"},
        {96, "`"},
        {97, "a"},
        {122, "z"},
        {127, "delete"},
        {160, "world 0"},
        {255, "world 95"},
        {256, "[0]"},
        {265, "[9]"},
        {270, "[+]"},
        {271, "enter"},
        {272, "equals"},
        {274, "down"},
        {281, "page down"},
        {282, "f1"},
        {296, "f15"},
        {300, "numlock"},
        {313, "alt gr"},
        {322, "undo"},
        {323, "mouse 0"},
        {329, "mouse 6"},
        {330, "joystick button 0"},
        {337, "joystick button 7"},
        {349, "joystick button 19"},
        {350, "joystick 1 button 0"},
        {397, "joystick 3 button 7"},
        {529, "joystick 9 button 19"},
    };
    // Joystick codes run in blocks of twenty buttons: joystick 3 button 7 is 350 + 2 * 20 + 7 =
    // 397.
    for (const Case& c : cases)
    {
        EXPECT_EQ(KeyToString(c.key), c.name) << c.key;
        EXPECT_EQ(StringToKey(c.name), c.key) << c.name;
    }
}

TEST(KeyNames, NamesAreMatchedExactly)
{
    struct Case
    {
        const char* name;
        KeyCode key;
    };
    // A name that is not found gives 0, a code that has no name itself.
    const Case cases[] = {
        {"joystick 3 button 7", 397},
        {"joystick button 7", 337},
        // There is no tenth joystick, nor a twentieth button.
        {"joystick 10 button 7", 0},
        {"joystick 3 button 20", 0},
        {"[+]", 270},
        {"+", 43},
        {"enter", 271},
        {"return", 13},
        {"equals", 272},
        {"=", 61},
        {"A", 0},
        {"Space", 0},
        {" space", 0},
        {"space ", 0},
        {"page  up", 0},
        {"", 0},
        {"%", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringToKey(c.name), c.key) << '"' << c.name << '"';
    EXPECT_EQ(KeyToString(37), "");
    EXPECT_EQ(KeyToString(300), "numlock");
    EXPECT_EQ(KeyToString(529), "joystick 9 button 19");
}
} // namespace
