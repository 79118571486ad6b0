/*
 * Implements an input event that holds plain values plus one owned string, the command name.
 * Construction, assignment and renaming keep that string either null or a private kMemInput copy,
 * which the destructor releases. Key events can be brought to a common form across platforms with
 * NormalizeKeyEvent, and Dump prints an event as text, choosing its details by the type queries.
 */
#include "Runtime/Player/Input/InputEvent.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
const char* const kInputEventTypeNames[] = {
    "kMouseDown", "kMouseUp", "kMouseMove", "kMouseDrag", "kKeyDown", "kKeyUp",
    "kScrollWheel", "kRepaint", "kLayout", "kDragUpdated", "kDragPerform", "kIgnore",
    "kUsed", "kValidateCommand", "kExecuteCommand", "kContextClick", "kMouseEnterWindow", "kMouseLeaveWindow",
};

// The modifier words of a dump, in bit order.
const char* const kInputModifierWords[] = {"shift ", "ctrl ", "alt ", "cmd ", "num ", "capslock ", "fkey "};

// Null stays null, so an event without a command remains distinct from one with an empty name. The
// result belongs to the caller and goes back through FreeInputCommandName, which uses the same
// memory label.
char* DuplicateInputCommandName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The extra byte holds the terminator, which the copy below includes.
    const size_t length = strlen(name);
    char* copy = static_cast<char*>(AllocateMemory(length + 1, 1, kMemInput));
    memcpy(copy, name, length + 1);
    return copy;
}

void FreeInputCommandName(char* name)
{
    FreeMemory(name, kMemInput);
}

// Every field but the owned command name.
void CopyInputEventValues(InputEvent& to, const InputEvent& from)
{
    // A value field added to InputEvent has to be added here too: both assignments use this list,
    // and the copy and move constructors go through them.
    to.type = from.type;
    to.mousePosition = from.mousePosition;
    to.delta = from.delta;
    to.button = from.button;
    to.modifiers = from.modifiers;
    to.pressure = from.pressure;
    to.clickCount = from.clickCount;
    to.character = from.character;
    to.keyCode = from.keyCode;
    to.displayIndex = from.displayIndex;
    to.keyRepeat = from.keyRepeat;
}
} // namespace

// The other constructors delegate here, so each starts with a null commandName.
InputEvent::InputEvent(int32_t displayIndexValue)
    : type(InputEventType::Ignore), mousePosition(), delta(), button(0), modifiers(0), pressure(0.0f),
      clickCount(0), character(0), keyCode(0), displayIndex(displayIndexValue), commandName(nullptr), keyRepeat(false)
{
}

InputEvent::InputEvent(const char* name, bool execute) : InputEvent(0)
{
    type = execute ? InputEventType::ExecuteCommand : InputEventType::ValidateCommand;
    commandName = DuplicateInputCommandName(name);
}

// Delegating first matters because the assignment releases the current commandName, which must not
// be an indeterminate pointer.
InputEvent::InputEvent(const InputEvent& other) : InputEvent(0)
{
    *this = other;
}

InputEvent::InputEvent(InputEvent&& other) noexcept : InputEvent(0)
{
    *this = std::move(other);
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    // Without this test, self-assignment would free the name and then store a copy of it for no
    // gain.
    if (&other == this)
        return *this;
    char* name = DuplicateInputCommandName(other.commandName);
    FreeInputCommandName(commandName);
    CopyInputEventValues(*this, other);
    commandName = name;
    return *this;
}

// Takes over the name pointer instead of duplicating it, so moving allocates nothing.
InputEvent& InputEvent::operator=(InputEvent&& other) noexcept
{
    if (&other == this)
        return *this;
    FreeInputCommandName(commandName);
    CopyInputEventValues(*this, other);
    commandName = other.commandName;
    // Leaves the source without a name, or both destructors would free the same string. Its other
    // fields keep their values.
    other.commandName = nullptr;
    return *this;
}

InputEvent::~InputEvent()
{
    FreeInputCommandName(commandName);
}

void InputEvent::SetCommandName(const char* name)
{
    // Copied before the old name is freed, so passing the event's own commandName works. Null
    // removes the name.
    char* copy = DuplicateInputCommandName(name);
    FreeInputCommandName(commandName);
    commandName = copy;
}

// Edits character and modifiers in place and leaves keyCode alone. For example, key code 8 ends
// with character 0 and the function-key bit set, while an ordinary key that delivers '\r' ends
// with '\n'.
void InputEvent::NormalizeKeyEvent()
{
    if ((modifiers & kInputModifierControl) != 0)
        character = 0;
    // Keypad keys (256..272) are never function keys, whatever the platform says.
    if (keyCode >= 256 && keyCode <= 272)
        modifiers &= ~static_cast<uint32_t>(kInputModifierFunctionKey);
    // The arrows, navigation and function keys (273..296 without insert, 277), backspace and delete
    // carry no character of their own.
    const bool functionKey = (keyCode >= 273 && keyCode <= 276) || (keyCode >= 278 && keyCode <= 296) ||
        keyCode == 8 || keyCode == 127;
    // The keypad range does not overlap these codes, so a bit cleared above is not set again here.
    // Insert, 277, keeps both its character and whatever function-key bit it came with.
    if (functionKey)
    {
        modifiers |= kInputModifierFunctionKey;
        character = 0;
    }
    else if (character == '\r')
    {
        character = '\n';
    }
}

bool InputEvent::IsMouseEvent() const
{
    const int64_t code = static_cast<int64_t>(type);
    return (code >= 0 && code <= 3) || code == 20 || code == 21;
}

bool InputEvent::IsKeyEvent() const
{
    const int64_t code = static_cast<int64_t>(type);
    return code >= 4 && code <= 6;
}

// Collects the whole text first and prints it with one call. Events that are neither mouse nor key
// events show only the heading and the modifiers.
void InputEvent::Dump() const
{
    core::string text = FormatString("Event: %s for display %d\n", GetInputEventTypeName(type), displayIndex);
    if (IsMouseEvent())
    {
        text += FormatString("  Pos (%f, %f) \t   Delta: (%f, %f)\n", mousePosition.x, mousePosition.y, delta.x, delta.y);
        text += FormatString("  Button: %d", button);
        text += FormatString("  Click count: %d", clickCount);
    }
    else if (IsKeyEvent())
    {
        // Codes outside 32 to 127 are written as numbers, so a newline appears as "code 10" and
        // does not break the line.
        if (character >= 32 && character <= 127)
            text += FormatString("  character: '%c'\n", static_cast<char>(character));
        else
            text += FormatString("  character: code %d\n", static_cast<int>(character));
        text += FormatString("  keycode: '%d'\n", static_cast<int>(keyCode));
        text += FormatString("  keyRepeat: %s\n", keyRepeat ? "true" : "false");
    }
    text += "  Mod: ";
    // The mask covers the seven bits that have a word; a value with only higher bits set still
    // prints "none".
    if ((modifiers & 0x7Fu) == 0)
        text += "none ";
    // Bit n selects word n, so modifiers 5 gives "shift alt ".
    for (int bit = 0; bit < 7; ++bit)
    {
        if ((modifiers & (1u << bit)) != 0)
            text += kInputModifierWords[bit];
    }
    text += "\n";
    // The text is passed as an argument, not as the format, because a typed '%' may be part of it.
    PrintConsole("%s", text.c_str());
}

// Codes outside the table, negative ones included, give "<unknown>" instead of an out-of-range
// read. The returned text is static and must not be freed.
const char* GetInputEventTypeName(InputEventType type)
{
    const int64_t code = static_cast<int64_t>(type);
    if (code < 0 || code >= static_cast<int64_t>(sizeof(kInputEventTypeNames) / sizeof(kInputEventTypeNames[0])))
        return "<unknown>";
    return kInputEventTypeNames[code];
}
