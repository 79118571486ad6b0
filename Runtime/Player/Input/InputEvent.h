#pragma once
// One keyboard, mouse or window event as the platform layer translates it for the immediate-mode
// GUI and for scripts. The platform layer constructs a record for a display, fills its fields and
// hands it to the InputEventQueue; records still of type Ignore are never queued. The script class
// "Event" owns one such record on the heap and reads and writes its fields directly, so the fields
// are public and keep this order.
//
// A record owns its command name (a zero-terminated heap text under the "Input" label): every copy
// duplicates it and destruction frees it. Records are plain values: any thread may own one, but the
// queue that holds them is main-thread only.
#include <cstdint>

#include "Runtime/Math/Vector2.h"

/// Event type codes; 18 to 21 exist without a name (20 and 21 count as mouse events in a dump).
enum class InputEventType : int64_t
{
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    MouseDrag = 3,
    KeyDown = 4,
    KeyUp = 5,
    ScrollWheel = 6,
    Repaint = 7,
    Layout = 8,
    DragUpdated = 9,
    DragPerform = 10,
    Ignore = 11,
    Used = 12,
    ValidateCommand = 13,
    ExecuteCommand = 14,
    ContextClick = 15,
    MouseEnterWindow = 16,
    MouseLeaveWindow = 17,
};

/// Bits of InputEvent::modifiers.
enum InputEventModifier : uint32_t
{
    kInputModifierShift = 1,
    kInputModifierControl = 2,
    kInputModifierAlt = 4,
    kInputModifierCommand = 8,
    kInputModifierNumeric = 16,
    kInputModifierCapsLock = 32,
    kInputModifierFunctionKey = 64,
};

/// The native record of one input event.
struct InputEvent
{
    InputEventType type;
    Vector2f mousePosition;
    Vector2f delta;
    /// Mouse button number.
    int32_t button;
    /// InputEventModifier bits.
    uint32_t modifiers;
    float pressure;
    int32_t clickCount;
    /// Character code of a key event.
    uint16_t character;
    /// Key code of a key event.
    uint16_t keyCode;
    /// The display (window) the event belongs to.
    int32_t displayIndex;
    /// Owned heap text, or null.
    char* commandName;
    bool keyRepeat;

    /// An Ignore record of display 0: every number zero, no command name.
    InputEvent() : InputEvent(0) {}
    /// An Ignore record of the given display: every number zero, no command name.
    explicit InputEvent(int32_t displayIndex);
    /// A command record of display 0: ExecuteCommand when execute, else ValidateCommand; the name is copied.
    InputEvent(const char* commandName, bool execute);
    /// Field-by-field copy with a duplicated command name.
    InputEvent(const InputEvent& other);
    /// Takes the command name over; the source keeps none.
    InputEvent(InputEvent&& other) noexcept;
    /// Field-by-field copy; the old command name is freed, the new one duplicated.
    InputEvent& operator=(const InputEvent& other);
    /// Takes the command name over after freeing the old one; the source keeps none.
    InputEvent& operator=(InputEvent&& other) noexcept;
    /// Frees the command name.
    ~InputEvent();

    /// Replaces the command name with a copy of name (null: none).
    void SetCommandName(const char* name);

    /// Keyboard fix-up: control clears the character, keypad keys lose the function-key bit,
    /// arrow, navigation, function, backspace and delete keys gain it and lose their character,
    /// and a carriage return on any other key becomes a line feed.
    void NormalizeKeyEvent();

    /// True for the mouse event codes (0 to 3, 20 and 21).
    bool IsMouseEvent() const;
    /// True for the key event codes (4 to 6).
    bool IsKeyEvent() const;

    /// Prints the record to the console in one text. Any thread.
    void Dump() const;
};

/// The name of an event type code ("kMouseDown" ...), "<unknown>" for codes without one.
const char* GetInputEventTypeName(InputEventType type);
