/*
 * Translates between key codes and key names. A constant table with one slot per code, built on
 * first use, feeds both directions: a code indexes it directly, while a name is looked up in a map
 * filled from it or, as long as that map does not exist, by a linear scan of the table. Both
 * routes give the same answer, so BuildKeyNameMap and FreeKeyNameMap change the cost of a lookup
 * but not its result.
 */
#include "Runtime/Player/InputManager/KeyCode.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

namespace
{
// "joystick 16 button 19" is the longest name.
constexpr size_t kKeyNameCapacity = 24;

struct KeyCodeNameTable
{
    char names[kKeyCodeCount][kKeyNameCapacity];
};

void SetKeyName(KeyCodeNameTable& table, KeyCode code, const char* name)
{
    std::snprintf(table.names[code], kKeyNameCapacity, "%s", name);
}

// Names go to consecutive codes from `first`, so an entry added or dropped in the middle shifts
// every name after it.
void SetKeyNames(KeyCodeNameTable& table, KeyCode first, std::initializer_list<const char*> names)
{
    KeyCode code = first;
    for (const char* name : names)
        SetKeyName(table, code++, name);
}

KeyCodeNameTable BuildKeyCodeNameTable()
{
    // The zeroed slots matter twice: a code that gets no name below reads as the empty name, and
    // the one-character names, which write a single byte, find their terminator already there.
    KeyCodeNameTable table{};
    SetKeyName(table, 8, "backspace");
    SetKeyName(table, 9, "tab");
    SetKeyName(table, 12, "clear");
    SetKeyName(table, 13, "return");
    SetKeyName(table, 19, "pause");
    SetKeyName(table, 27, "escape");
    SetKeyName(table, 32, "space");
    // Printable ASCII keys are named by their character; 37 ('%') has no key.
    for (KeyCode code = 33; code <= 64; ++code)
    {
        if (code != 37)
            table.names[code][0] = static_cast<char>(code);
    }
    // Codes 65 to 90 are skipped and stay unnamed: letters are named in lower case, by codes 97 to
    // 122.
    for (KeyCode code = 91; code <= 122; ++code)
        table.names[code][0] = static_cast<char>(code);
    SetKeyName(table, 127, "delete");
    for (int32_t n = 0; n < 96; ++n)
        std::snprintf(table.names[160 + n], kKeyNameCapacity, "world %d", n);
    for (int32_t n = 0; n < 10; ++n)
        std::snprintf(table.names[256 + n], kKeyNameCapacity, "[%d]", n);
    // Sixteen names fill 266 to 281, so "left" is 276 and "f1" follows at 282.
    SetKeyNames(table, 266, {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals", "up", "down", "right", "left",
                                "insert", "home", "end", "page up", "page down"});
    for (int32_t n = 1; n <= 15; ++n)
        std::snprintf(table.names[281 + n], kKeyNameCapacity, "f%d", n);
    // Twenty-three names fill 300 to 322, ending right before the first mouse button at 323.
    SetKeyNames(table, 300, {"numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl",
                                "left ctrl", "right alt", "left alt", "right cmd", "left cmd", "left super",
                                "right super", "alt gr", "compose", "help", "print screen", "sys req", "break",
                                "menu", "power", "euro", "undo"});
    for (int32_t n = 0; n < kMouseButtonCount; ++n)
        std::snprintf(table.names[kKeyMouse0 + n], kKeyNameCapacity, "mouse %d", n);
    // Joystick and button numbers stay below 256: printed as bytes, the compiler can see that every
    // name fits its slot.
    for (int32_t n = 0; n < kJoystickButtonCount; ++n)
        std::snprintf(table.names[kKeyJoystickButton0 + n], kKeyNameCapacity, "joystick button %hhu",
            static_cast<unsigned char>(n));
    // Starts at 1, since j = 0 would overwrite the "joystick button n" slots above. Joystick 3,
    // button 1 lands on 330 + 20 * 3 + 1 = 391.
    for (int32_t j = 1; j <= kNamedJoystickCount; ++j)
    {
        for (int32_t n = 0; n < kJoystickButtonCount; ++n)
        {
            // Even the widest byte values, "joystick 255 button 255", make 23 characters and a
            // terminator, exactly one slot.
            std::snprintf(table.names[kKeyJoystickButton0 + kJoystickButtonCount * j + n], kKeyNameCapacity,
                "joystick %hhu button %hhu", static_cast<unsigned char>(j), static_cast<unsigned char>(n));
        }
    }
    return table;
}

const KeyCodeNameTable& GetKeyCodeNameTable()
{
    // A local static is initialised once even when several threads arrive together, which lets
    // KeyCodeName be called from any of them.
    static const KeyCodeNameTable table = BuildKeyCodeNameTable();
    return table;
}

using KeyNameMap = std::map<core::string, KeyCode, std::less<core::string>,
    stl_allocator<std::pair<const core::string, KeyCode>, kMemResource>>;

KeyNameMap* g_KeyNameMap = nullptr;

KeyCode FindKeyCodeInTable(const core::string& name)
{
    // Before the map exists (or after it is freed) the table answers the same: no two codes
    // share a non-empty name. Every byte counts, those after a zero byte too.
    const KeyCodeNameTable& table = GetKeyCodeNameTable();
    for (KeyCode code = 0; code < kKeyCodeCount; ++code)
    {
        const char* candidate = table.names[code];
        // The lengths are compared first, so memcmp stays inside the candidate and a prefix such
        // as "joystick 1" does not match a longer name.
        if (std::strlen(candidate) == name.size() && std::memcmp(candidate, name.data(), name.size()) == 0)
            return code;
    }
    return kKeyNone;
}
}

const char* KeyCodeName(KeyCode code)
{
    return IsValidKeyCode(code) ? GetKeyCodeNameTable().names[code] : "";
}

core::string KeyCodeToString(KeyCode code)
{
    return core::string(KeyCodeName(code));
}

KeyCode KeyCodeFromName(const core::string& name)
{
    // The map must not see the empty name: it would answer 299, the last code without a name.
    if (name.empty())
        return kKeyNone;
    if (g_KeyNameMap == nullptr)
        return FindKeyCodeInTable(name);
    const auto found = g_KeyNameMap->find(name);
    return found != g_KeyNameMap->end() ? found->second : kKeyNone;
}

KeyCode KeyCodeFromName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return kKeyNone;
    return KeyCodeFromName(core::string(name, kMemTempAlloc));
}

void BuildKeyNameMap()
{
    if (g_KeyNameMap != nullptr)
        return;
    void* block = AllocateMemory(sizeof(KeyNameMap), alignof(KeyNameMap), kMemResource, kAllocateOptionNone);
    KeyNameMap* map = new (block) KeyNameMap();
    // In code order, a later code replacing an earlier one of the same name: only the empty name
    // repeats, and lookups answer the empty name before asking the map.
    const KeyCodeNameTable& table = GetKeyCodeNameTable();
    for (KeyCode code = 0; code < kKeyCodeCount; ++code)
        (*map)[core::string(table.names[code], kMemResource)] = code;
    // Set last, so that the pointer does not expose a half-filled map.
    g_KeyNameMap = map;
}

void FreeKeyNameMap()
{
    if (g_KeyNameMap == nullptr)
        return;
    // The map was built with placement new in a block from AllocateMemory, so it is destroyed by
    // hand and the block goes back under the same label. The null afterwards sends lookups to the
    // table and lets BuildKeyNameMap run again.
    g_KeyNameMap->~KeyNameMap();
    FreeMemory(g_KeyNameMap, kMemResource);
    g_KeyNameMap = nullptr;
}
