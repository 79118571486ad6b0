/*
 * Lists, captures, saves and reloads the keys and joystick axes bound to the input manager's axes.
 * A list index is resolved by FindInputBindingEntry, both for showing a binding and for changing
 * it, so the two agree as long as the axes stay the same. A capture runs its own event loop on a
 * temporary window, writes the result into the axis and then into the preferences.
 * LoadInputBindings reads the same preference keys back, which ties its prefixes and value formats
 * to those used when saving.
 */
#include "Platform/Linux/Input/InputBindings.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Linux/Display/WindowSystem.h"
#include "Platform/Linux/Input/EventPump.h"
#include "Platform/Linux/Input/GameControllers.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/InputManager/InputAxis.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/InputManager/KeyCode.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"

namespace
{
constexpr size_t kInputBindingTextBytes = 8192;
constexpr const char* kKeyPositive = "__Input Key Pos";
constexpr const char* kKeyNegative = "__Input Key Neg";
constexpr const char* kKeyAltPositive = "__Input Key Alt Pos";
constexpr const char* kKeyAltNegative = "__Input Key Alt Neg";
constexpr const char* kJoystickNumber = "__Input Joystick Number ";
constexpr const char* kJoystickAxis = "__Input Joystick Axis ";

void InputBindingCopy(char* buffer, const core::string& text)
{
    // One byte is kept for the terminator: a text of 9000 bytes is cut to 8191, with the zero at
    // index 8191.
    const size_t length = std::min(text.size(), kInputBindingTextBytes - 1);
    std::memcpy(buffer, text.c_str(), length);
    buffer[length] = '\0';
}

core::string InputBindingKey(const char* prefix, const InputAxis& axis)
{
    // Only the axis name tells saved bindings apart, so axes of the same name share their entries,
    // and renaming an axis leaves its old entries unread.
    core::string key(prefix);
    key += axis.m_Name;
    return key;
}

void InputBindingSaveKeys(const InputAxis& axis)
{
    // Keys are stored by name, not by number, because LoadInputBindings turns them back with
    // GetKeyByName. All four are written even if just one has changed.
    PlayerPrefs::SetString(InputBindingKey(kKeyPositive, axis), core::string(KeyCodeName(axis.positiveButton)));
    PlayerPrefs::SetString(InputBindingKey(kKeyNegative, axis), core::string(KeyCodeName(axis.negativeButton)));
    PlayerPrefs::SetString(InputBindingKey(kKeyAltPositive, axis), core::string(KeyCodeName(axis.altPositiveButton)));
    PlayerPrefs::SetString(InputBindingKey(kKeyAltNegative, axis), core::string(KeyCodeName(axis.altNegativeButton)));
}

// The mouse key codes: left 323, right 324, any other button n 323 + n.
int32_t InputBindingMouseKey(uint8_t button)
{
    // SDL numbers left 1, middle 2 and right 3. Left and right need their own cases because the
    // engine puts right before middle; the sum below gives 323 + 2 = 325 for middle.
    if (button == SDL_BUTTON_LEFT)
        return 323;
    if (button == SDL_BUTTON_RIGHT)
        return 324;
    return 323 + button;
}

// The outcome of a capture. Joystick mode fills joystick and axis, the other mode keyCode; none of
// them is meaningful when cancelled is set.
struct InputBindingCapture
{
    bool cancelled = false;
    int32_t keyCode = 0;
    int32_t joystick = 0;
    int32_t axis = 0;
};

// One event of the capture loop; true when it decided the capture.
bool InputBindingHandleEvent(const SDL_Event& event, bool joystickMode, InputBindingCapture& capture)
{
    switch (GetEventType(event))
    {
        case SDL_QUIT:
            capture.cancelled = true;
            return true;
        case SDL_KEYDOWN:
        {
            const int32_t keyCode = SDLKeyToKeyCode(GetKeySymbol(event));
            if (!joystickMode)
            {
                capture.keyCode = keyCode;
                return true;
            }
            // Code 27 is Escape. It cancels only here, in joystick mode; when a key is wanted,
            // Escape has already been taken above as the binding itself.
            if (keyCode == 27)
            {
                capture.cancelled = true;
                return true;
            }
            return false;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (joystickMode)
                return false;
            capture.keyCode = InputBindingMouseKey(GetMouseButton(event));
            return true;
        case SDL_CONTROLLERAXISMOTION:
        {
            const int16_t value = GetControllerAxisValue(event);
            // The stick must pass about half its travel, so slight movement or drift does not
            // decide the capture: 16383 and -16384 are ignored, 16384 and -16385 are taken.
            if (!joystickMode || (value < 16384 && value > -16385))
                return false;
            capture.joystick = GetControllerDevice(event) + 1;
            capture.axis = ControllerAxisToJoystickAxis(GetControllerAxis(event));
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        {
            const int32_t button = GetControllerButton(event);
            if (IsDPadButton(button))
            {
                // The d-pad counts as an axis, as it does during play, so it can answer only a
                // joystick capture. Left, button 13, yields column 6.
                if (!joystickMode)
                    return false;
                capture.joystick = GetControllerDevice(event) + 1;
                capture.axis = ControllerAxisToJoystickAxis(button);
                return true;
            }
            if (joystickMode)
                return false;
            // The code does not say which controller was used. Controller button 4 maps to
            // joystick button 6 and so gives 336.
            capture.keyCode = 330 + ControllerButtonToJoystickButton(button);
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // This loop takes events off the queue itself, so it must open a newly connected
            // controller here; SDL sends no axis or button events for one that is not open.
            HandleControllerAdded(event);
            return false;
        default:
            return false;
    }
}
} // namespace

bool IsStringNumber(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    // A sign is accepted only in first place. "-1,5" passes, "1.2.3" fails at its second
    // separator, and "5-" fails at the sign.
    size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    bool digit = false;
    bool separator = false;
    for (; text[at] != '\0'; ++at)
    {
        const char c = text[at];
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c == '.' || c == ',') && !separator)
            separator = true;
        else
            return false;
    }
    // Rejects texts such as "+" or ".", which contain only permitted characters but no digit.
    return digit;
}

InputBindingEntry FindInputBindingEntry(int32_t index)
{
    InputBindingEntry entry;
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr || index < 0)
        return entry;
    int32_t current = 0;
    for (InputAxis& axis : input->GetAxes())
    {
        if (axis.type != kInputAxisKeyOrMouseButton && axis.type != kInputAxisJoystickAxis)
            continue;
        // The counter moves on for each entry passed. With a first axis that has a negative button
        // and a second that has none, indexes 0 and 1 are the first axis's two directions and
        // index 2 is the second axis.
        if (current++ == index)
        {
            entry.axis = &axis;
            return entry;
        }
        // The zero test comes first so that an axis without a negative button uses up no index.
        if (axis.negativeButton != 0 && current++ == index)
        {
            entry.axis = &axis;
            entry.negative = true;
            return entry;
        }
    }
    return entry;
}

void GetInputBinding(int32_t index, char* name, char* primary, char* alternate)
{
    const InputBindingEntry entry = FindInputBindingEntry(index);
    if (entry.axis == nullptr)
    {
        name[0] = primary[0] = alternate[0] = '\0';
        return;
    }
    const InputAxis& axis = *entry.axis;
    InputBindingCopy(name, InputManager::MakeAxisDisplayNames(axis, entry.negative));
    // A joystick axis is shown by joystick and column number, the same for both directions; its
    // alternate text still comes from the key fields.
    if (axis.type == kInputAxisJoystickAxis)
        InputBindingCopy(primary, FormatJoystickAxisName(axis.joyNum, axis.axis));
    else
        InputBindingCopy(primary, GetInputNameForKey(entry.negative ? axis.negativeButton : axis.positiveButton));
    InputBindingCopy(alternate, GetInputNameForKey(entry.negative ? axis.altNegativeButton : axis.altPositiveButton));
}

bool CaptureInputBinding(int32_t index, bool alternate)
{
    const InputBindingEntry entry = FindInputBindingEntry(index);
    if (entry.axis == nullptr)
        return false;
    InputAxis& axis = *entry.axis;
    const bool joystickMode = axis.type == kInputAxisJoystickAxis;
    const core::string displayName = InputManager::MakeAxisDisplayNames(axis, entry.negative);
    const core::string prompt = joystickMode ? FormatString("Move the joystick axis for %s or press escape", displayName.c_str())
                                             : FormatString("Press a button or key for %s", displayName.c_str());

    PlatformWindow* window = CreateSimpleWindow(prompt.c_str(), 640, 480);
    SDL_Renderer* renderer = window != nullptr ? CreateRenderer(window) : nullptr;
    if (renderer != nullptr)
    {
        SetRenderDrawColor(renderer, 255, 0, 255, 255);
        RenderClear(renderer);
        RenderPresent(renderer);
    }
    // The record's size is asked for at run time. The block must be freed with the same label it
    // was allocated with.
    SDL_Event* event = static_cast<SDL_Event*>(AllocateMemory(static_cast<size_t>(GetEventRecordSize()), 16, kMemTempAlloc));
    // What was pressed before the window opened is not the answer.
    PumpEvents();
    // Flushing discards only what is already queued, hence the pump before it. Quit and
    // controller-added events are left in the queue for the loop to handle.
    FlushEvent(SDL_KEYDOWN);
    FlushEvent(SDL_MOUSEBUTTONDOWN);
    FlushEvent(SDL_CONTROLLERBUTTONDOWN);
    FlushEvent(SDL_CONTROLLERAXISMOTION);

    InputBindingCapture capture;
    for (;;)
    {
        // Waiting instead of spinning: the same events arrive, without a busy core.
        if (WaitEvent(event, 100) && InputBindingHandleEvent(*event, joystickMode, capture))
            break;
    }
    FreeMemory(event, kMemTempAlloc);
    DestroyRenderer(renderer);
    DestroyPlatformWindow(window);
    // Leaves before anything is written, so a cancelled capture changes neither the axis nor the
    // preferences.
    if (capture.cancelled)
        return false;

    // A joystick axis has one binding for both directions, so neither the alternate flag nor the
    // entry's direction matters here.
    if (joystickMode)
    {
        axis.joyNum = capture.joystick;
        axis.axis = capture.axis;
        PlayerPrefs::SetString(InputBindingKey(kJoystickNumber, axis), FormatString("%d", capture.joystick));
        PlayerPrefs::SetString(InputBindingKey(kJoystickAxis, axis), FormatString("%d", capture.axis));
        return true;
    }
    // Direction and alternate flag together pick one of four fields: a negative entry with
    // alternate set changes altNegativeButton. It is a reference, so the assignment below changes
    // the axis itself.
    KeyCode& field = entry.negative ? (alternate ? axis.altNegativeButton : axis.negativeButton)
                                    : (alternate ? axis.altPositiveButton : axis.positiveButton);
    field = capture.keyCode;
    // Must follow the assignment, since the names to save are read from the axis.
    InputBindingSaveKeys(axis);
    return true;
}

void LoadInputBindings()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    for (InputAxis& axis : input->GetAxes())
    {
        if (axis.type == kInputAxisKeyOrMouseButton)
        {
            struct Slot
            {
                const char* prefix;
                KeyCode* field;
            };
            // Pairs each prefix with its field exactly as InputBindingSaveKeys does; a mismatch
            // would load a key into the wrong direction.
            const Slot slots[] = {{kKeyPositive, &axis.positiveButton}, {kKeyNegative, &axis.negativeButton},
                {kKeyAltPositive, &axis.altPositiveButton}, {kKeyAltNegative, &axis.altNegativeButton}};
            for (const Slot& slot : slots)
            {
                const KeyCode code = InputManager::GetKeyByName(PlayerPrefs::GetString(InputBindingKey(slot.prefix, axis), core::string()));
                // Code 0 means the saved name gave no key, and the axis then keeps the one it has.
                if (code != 0)
                    *slot.field = code;
            }
        }
        else if (axis.type == kInputAxisJoystickAxis)
        {
            const core::string number = PlayerPrefs::GetString(InputBindingKey(kJoystickNumber, axis), core::string());
            // The check is needed because strtol returns 0 for text that is no number, which would
            // overwrite the axis. Parsing stops at a separator, so "2,5" gives 2.
            if (IsStringNumber(number.c_str()))
                axis.joyNum = static_cast<int32_t>(std::strtol(number.c_str(), nullptr, 10));
            const core::string column = PlayerPrefs::GetString(InputBindingKey(kJoystickAxis, axis), core::string());
            if (IsStringNumber(column.c_str()))
                axis.axis = static_cast<int32_t>(std::strtol(column.c_str(), nullptr, 10));
        }
    }
}
