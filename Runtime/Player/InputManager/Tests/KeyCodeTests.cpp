/*
 * Pins the table that links key codes with names, in both directions. A lookup by name may go
 * through a map or through the bare table, so the tests switch the map with BuildKeyNameMap and
 * FreeKeyNameMap and expect the same answers. That map is shared state that outlives a test, so a
 * test that depends on it sets it first. Unknown names and impossible joystick buttons must give
 * 0.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/InputManager/KeyCode.h"

namespace
{
// The bounds are inclusive, and a single code is a range with equal ends, such as {37, 37}.
bool IsUnnamedKeyCode(KeyCode code)
{
    struct Range
    {
        KeyCode first;
        KeyCode last;
    };
    // Every code without a name; all others have one.
    const Range unnamed[] = {{0, 7}, {10, 11}, {14, 18}, {20, 26}, {28, 31}, {37, 37}, {65, 90}, {123, 126},
        {128, 159}, {297, 299}};
    for (const Range& range : unnamed)
    {
        if (code >= range.first && code <= range.last)
            return true;
    }
    return false;
}

// Names and codes in both directions, with the map built and without it.
void ExpectEveryNameRoundTrips()
{
    // A name shared by two codes could lead back to only one of them, so duplicates are caught
    // here and not just by the lookup below.
    std::set<std::string> seen;
    for (KeyCode code = 0; code < kKeyCodeCount; ++code)
    {
        SCOPED_TRACE(code);
        const std::string name = KeyCodeName(code);
        EXPECT_EQ(name.empty(), IsUnnamedKeyCode(code));
        if (name.empty())
            continue;
        EXPECT_TRUE(seen.insert(name).second) << "shared name " << name;
        EXPECT_EQ(KeyCodeFromName(core::string(name.c_str())), code);
    }
}
}

TEST(KeyCode, NamesFollowTheTable)
{
    struct Row
    {
        KeyCode code;
        const char* name;
    };
    // Mostly the first and last code of each run of names and the gaps beside them. Joystick
    // buttons follow 330 + joystick * 20 + button: joystick 2 button 5 is 330 + 40 + 5 = 375.
    const Row rows[] = {
        {0, ""}, {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"},
        {32, "space"}, {33, "!"}, {36, "$"}, {37, ""}, {38, "&"}, {48, "0"}, {57, "9"}, {64, "@"}, {65, ""},
        {90, ""}, {91, "["}, {96, "`"}, {97, "a"}, {122, "z"}, {123, ""}, {127, "delete"}, {160, "world 0"},
        {255, "world 95"}, {256, "[0]"}, {265, "[9]"}, {266, "[.]"}, {267, "[/]"}, {268, "[*]"}, {269, "[-]"},
        {270, "[+]"}, {271, "enter"}, {272, "equals"}, {273, "up"}, {276, "left"}, {280, "page up"},
        {281, "page down"}, {282, "f1"}, {296, "f15"}, {297, ""}, {299, ""}, {300, "numlock"}, {303, "right shift"},
        {306, "left ctrl"}, {311, "left super"}, {313, "alt gr"}, {316, "print screen"}, {322, "undo"},
        {323, "mouse 0"}, {329, "mouse 6"}, {330, "joystick button 0"}, {349, "joystick button 19"},
        {350, "joystick 1 button 0"}, {375, "joystick 2 button 5"}, {669, "joystick 16 button 19"},
        // Outside the table.
        {670, ""}, {-1, ""}, {100000, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.code);
        EXPECT_STREQ(KeyCodeName(row.code), row.name);
        EXPECT_STREQ(KeyCodeToString(row.code).c_str(), row.name);
    }
}

TEST(KeyCode, EveryNameIsUniqueAndFindsItsCodeWithAndWithoutTheMap)
{
    // Frees the map first, as an earlier test may have left it built and the first pass would then
    // not test the bare table.
    FreeKeyNameMap();
    ExpectEveryNameRoundTrips();
    BuildKeyNameMap();
    ExpectEveryNameRoundTrips();
}

TEST(KeyCode, LookupIsExactAndCaseSensitive)
{
    BuildKeyNameMap();
    struct Row
    {
        const char* name;
        KeyCode code;
    };
    // Besides case and spaces, the rows try names one past the end of a run, such as "mouse 7" and
    // "f16", and "%", whose code has no name.
    const Row rows[] = {
        {"space", 32}, {"Space", 0}, {"SPACE", 0}, {" space", 0}, {"space ", 0}, {"", 0}, {"A", 0}, {"a", 97},
        {"joystick 2 button 5", 375}, {"Joystick 2 button 5", 0}, {"joystick 17 button 0", 0}, {"mouse 7", 0},
        {"f16", 0}, {"world 96", 0}, {"%", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KeyCodeFromName(core::string(row.name)), row.code);
        EXPECT_EQ(KeyCodeFromName(row.name), row.code);
        EXPECT_EQ(InputManager::GetKeyByName(core::string(row.name)), row.code);
    }
    EXPECT_EQ(KeyCodeFromName(static_cast<const char*>(nullptr)), kKeyNone);
}

TEST(KeyCode, ANameWithBytesAfterAZeroIsNoKeyWithAndWithoutTheMap)
{
    // The explicit lengths keep the bytes from the zero on. A lookup that stopped at the zero
    // would find "space" and return 32.
    const core::string names[] = {core::string("space\0", 6), core::string("space\0x", 7), core::string("a\0b", 3),
        core::string("\0", 1)};
    for (bool withMap : {false, true})
    {
        if (withMap)
            BuildKeyNameMap();
        else
            FreeKeyNameMap();
        for (const core::string& name : names)
        {
            SCOPED_TRACE(testing::Message() << (withMap ? "map " : "table ") << name.size());
            EXPECT_EQ(KeyCodeFromName(name), kKeyNone);
        }
    }
}

TEST(KeyCode, JoystickButtonCodesComeFromTheirNames)
{
    struct Row
    {
        int32_t joystick;
        int32_t button;
        KeyCode code;
    };
    // Out-of-range pairs must not slide into a neighbour: by arithmetic alone, joystick 0 button
    // 20 would be 350, which is joystick 1 button 0, and button -1 would be 329, which is "mouse
    // 6".
    const Row rows[] = {
        {0, 0, 330}, {0, 19, 349}, {0, 20, 0}, {1, 0, 350}, {2, 5, 375}, {16, 19, 669}, {17, 0, 0}, {-1, 0, 0},
        {0, -1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.joystick << " " << row.button);
        EXPECT_EQ(InputManager::GetJoystickButtonKeyCode(row.joystick, row.button), row.code);
    }
}
