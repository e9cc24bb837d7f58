/*
 * Translates between key codes and names in both directions. One table is built on first use: an
 * array indexed by code is filled from single characters, a fixed list and numbered families, and
 * the name-to-code map is then derived from the finished array. After that the table is const and
 * is shared by both lookups.
 */
#include "Runtime/Input/KeyNames.h"

#include "Runtime/Utilities/Word.h"

#include <array>
#include <map>

namespace
{
struct KeyNameTable
{
    std::array<std::string, kKeyCodeCount> names;
    std::map<std::string, KeyCode> codes;
};

struct ListedName
{
    KeyCode key;
    const char* name;
};

// Keys whose name is not simply the character of their code.
constexpr ListedName kListedNames[] = {
    {8, "backspace"},      {9, "tab"},          {12, "clear"},        {13, "return"},
    {19, "pause"},         {27, "escape"},      {32, "space"},        {127, "delete"},
    {266, "[.]"},          {267, "[/]"},        {268, "[*]"},         {269, "[-]"},
    {270, "[+]"},          {271, "enter"},      {272, "equals"},      {273, "up"},
    {274, "down"},         {275, "right"},      {276, "left"},        {277, "insert"},
    {278, "home"},         {279, "end"},        {280, "page up"},     {281, "page down"},
    {300, "numlock"},      {301, "caps lock"},  {302, "scroll lock"}, {303, "right shift"},
    {304, "left shift"},   {305, "right ctrl"}, {306, "left ctrl"},   {307, "right alt"},
    {308, "left alt"},     {309, "right cmd"},  {310, "left cmd"},    {311, "left super"},
    {312, "right super"},  {313, "alt gr"},     {314, "compose"},     {315, "help"},
    {316, "print screen"}, {317, "sys req"},    {318, "break"},       {319, "menu"},
    {320, "power"},        {321, "euro"},       {322, "undo"},
};

constexpr KeyCode kFirstWorldKey = 160;
constexpr int kWorldKeyCount = 96;
constexpr KeyCode kFirstKeypadDigit = 256;
constexpr KeyCode kFirstFunctionKey = 282;
constexpr int kFunctionKeyCount = 15;
constexpr int kMouseButtonCount = 7;

// Codes 123 to 126 lie outside both ranges as well and stay nameless; 32 and 127 get their names
// from the list instead.
bool IsCharacterKey(KeyCode key)
{
    // Upper-case letters and the per cent sign have no name.
    return (key >= 33 && key <= 64 && key != 37) || (key >= 91 && key <= 122);
}

KeyNameTable BuildKeyNameTable()
{
    KeyNameTable table;
    for (KeyCode key = 0; key < 128; ++key)
    {
        if (IsCharacterKey(key))
            table.names[key] = std::string(1, static_cast<char>(key));
    }
    for (const ListedName& listed : kListedNames)
        table.names[listed.key] = listed.name;
    // Fills codes 160 to 255, ending right below the first keypad digit at 256.
    for (int n = 0; n < kWorldKeyCount; ++n)
        table.names[kFirstWorldKey + n] = FormatString("world %d", n);
    for (int digit = 0; digit < 10; ++digit)
        table.names[kFirstKeypadDigit + digit] = FormatString("[%d]", digit);
    // Function keys count from 1, hence the - 1 in the index: f1 lands on 282 and f15 on 296.
    for (int n = 1; n <= kFunctionKeyCount; ++n)
        table.names[kFirstFunctionKey + n - 1] = FormatString("f%d", n);
    for (int button = 0; button < kMouseButtonCount; ++button)
        table.names[kFirstMouseButton + button] = FormatString("mouse %d", button);
    for (int button = 0; button < kJoystickButtonCount; ++button)
        table.names[kFirstJoystickButton + button] = FormatString("joystick button %d", button);
    // Starts at 1 because the loop above has already named block 0 without a joystick number.
    // Joystick 2 button 3 goes to 330 + 20 * 2 + 3 = 373, and the last entry, joystick 9 button
    // 19, to 529, the final slot of the array.
    for (int joystick = 1; joystick < kJoystickCount; ++joystick)
    {
        for (int button = 0; button < kJoystickButtonCount; ++button)
            table.names[kFirstJoystickButton + kJoystickButtonCount * joystick + button] =
                FormatString("joystick %d button %d", joystick, button);
    }
    // Must run after all names are set, as it only mirrors the array. Skipping nameless codes
    // keeps the empty string out of the map. If two codes shared a name, the higher one would win.
    for (KeyCode key = 0; key < kKeyCodeCount; ++key)
    {
        if (!table.names[key].empty())
            table.codes[table.names[key]] = key;
    }
    return table;
}

const KeyNameTable& GetKeyNameTable()
{
    // A function-local static is initialised exactly once, and threads arriving meanwhile wait for
    // it, so no lock is needed here.
    static const KeyNameTable table = BuildKeyNameTable();
    return table;
}
} // namespace

void InitializeKeyNames()
{
    GetKeyNameTable();
}

const std::string& KeyToString(KeyCode key)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::string noName;
    // Guards the array index, which std::array does not check itself; a nameless code inside the
    // range returns its own empty entry.
    if (key < 0 || key >= kKeyCodeCount)
        return noName;
    return GetKeyNameTable().names[key];
}

KeyCode StringToKey(const std::string& name)
{
    const std::map<std::string, KeyCode>& codes = GetKeyNameTable().codes;
    auto found = codes.find(name);
    return found != codes.end() ? found->second : kNoKey;
}
