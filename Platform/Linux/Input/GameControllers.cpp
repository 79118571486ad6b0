/*
 * Turns controller events into input manager state and keeps a table of the open controllers by
 * instance number. Added and removed events maintain the table; axis and button events do not
 * consult it and take the joystick number from the event's device number plus one. A button sets
 * its own joystick's key at once, while its shared key is only collected until
 * ApplyAnyJoystickButtons runs. The d-pad arrives as buttons but is reported as two axes.
 */
#include "Platform/Linux/Input/GameControllers.h"

#include <map>

#include "Platform/Linux/Display/WindowSystem.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/InputManager/InputManager.h"

namespace
{
std::map<int32_t, PlatformGameController*>& OpenControllers()
{
    static std::map<int32_t, PlatformGameController*> s_Controllers;
    return s_Controllers;
}

std::map<core::string, bool>& AnyJoystickButtons()
{
    static std::map<core::string, bool> s_Buttons;
    return s_Buttons;
}

// Indexed by controller button: button 4 becomes joystick button 6, button 9 becomes 4. The range
// check takes its limit from the array size, so the two cannot drift apart.
constexpr int32_t kControllerButtonMap[] = {0, 1, 2, 3, 6, 8, 7, 9, 10, 4, 5};
constexpr int32_t kControllerAxisMap[] = {0, 1, 3, 4, 2, 5};
constexpr int32_t kDPadUp = 11;
constexpr int32_t kDPadDown = 12;
constexpr int32_t kDPadLeft = 13;
constexpr int32_t kDPadRight = 14;
constexpr int32_t kDPadVerticalColumn = 7;
constexpr int32_t kDPadHorizontalColumn = 6;

void ControllersSetKey(const core::string& name, bool pressed)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(InputManager::GetKeyByName(name), pressed);
}
} // namespace

int32_t ControllerButtonToJoystickButton(int32_t button)
{
    if (button < 0 || button >= static_cast<int32_t>(sizeof(kControllerButtonMap) / sizeof(kControllerButtonMap[0])))
        return 0;
    return kControllerButtonMap[button];
}

int32_t ControllerAxisToJoystickAxis(int32_t axis)
{
    // Axis numbers 0..5 and d-pad button numbers 11..14 do not overlap, which lets one function
    // serve both: axis 2 gives column 3, button 11 gives column 7.
    if (axis >= 0 && axis < static_cast<int32_t>(sizeof(kControllerAxisMap) / sizeof(kControllerAxisMap[0])))
        return kControllerAxisMap[axis];
    if (axis == kDPadUp || axis == kDPadDown)
        return kDPadVerticalColumn;
    if (axis == kDPadLeft || axis == kDPadRight)
        return kDPadHorizontalColumn;
    return 0;
}

bool IsDPadButton(int32_t button)
{
    // Holds only while the four d-pad constants stay consecutive, with up lowest and right
    // highest.
    return button >= kDPadUp && button <= kDPadRight;
}

core::string FormatJoystickAxisName(int32_t joystick, int32_t axis)
{
    return FormatString("joystick %d axis %d", joystick, axis);
}

void HandleControllerAdded(const SDL_Event& event)
{
    // An added event carries a device index, a removed event an instance number. The table needs
    // the instance number, so it is asked of the controller once that is open.
    const int32_t deviceIndex = GetControllerDevice(event);
    if (!IsGameController(deviceIndex))
        return;
    PlatformGameController* controller = OpenGameController(deviceIndex);
    if (controller == nullptr)
        return;
    const int32_t instance = GetGameControllerInstanceId(controller);
    auto& controllers = OpenControllers();
    auto existing = controllers.find(instance);
    // SDL hands out one handle per device, counted: the earlier open is released once.
    if (existing != controllers.end())
    {
        CloseGameController(existing->second);
        existing->second = controller;
        return;
    }
    controllers.emplace(instance, controller);
}

void HandleControllerRemoved(const SDL_Event& event)
{
    auto& controllers = OpenControllers();
    auto found = controllers.find(GetControllerDevice(event));
    if (found == controllers.end())
        return;
    CloseGameController(found->second);
    controllers.erase(found);
}

void HandleControllerAxis(const SDL_Event& event)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const int32_t column = ControllerAxisToJoystickAxis(GetControllerAxis(event));
    // Scales the signed 16-bit reading: 32767 becomes 1.0, 16384 about 0.5.
    const float value = static_cast<float>(GetControllerAxisValue(event)) / 32767.0f;
    input->SetJoystickAxisValue(GetControllerDevice(event) + 1, column, value);
}

void HandleControllerButton(const SDL_Event& event, bool pressed)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const int32_t button = GetControllerButton(event);
    const int32_t joystick = GetControllerDevice(event) + 1;
    if (IsDPadButton(button))
    {
        // Up and left give -1, down and right +1, and a release of any of the four puts its column
        // back to 0.
        float value = 0.0f;
        if (pressed)
            value = button == kDPadUp || button == kDPadLeft ? -1.0f : 1.0f;
        input->SetJoystickAxisValue(joystick, ControllerAxisToJoystickAxis(button), value);
        return;
    }
    const int32_t engineButton = ControllerButtonToJoystickButton(button);
    ControllersSetKey(FormatString("joystick %d button %d", joystick, engineButton), pressed);
    // The emplace adds a released entry only if the name is new; an earlier one keeps its state.
    // Press, then release in one pump therefore gives false, true, true: the press survives.
    auto inserted = AnyJoystickButtons().emplace(FormatString("joystick button %d", engineButton), false);
    inserted.first->second = inserted.first->second || pressed;
}

void ApplyAnyJoystickButtons()
{
    auto& buttons = AnyJoystickButtons();
    for (const auto& entry : buttons)
        ControllersSetKey(entry.first, entry.second);
    // Emptied so that the next pump writes only the shared keys that had an event in it; the
    // others keep their state in the input manager.
    buttons.clear();
}

void GetJoystickNames(dynamic_array<core::string>& names)
{
    names.clear();
    const auto& controllers = OpenControllers();
    const int32_t count = static_cast<int32_t>(controllers.size());
    for (int32_t i = 0; i < count; ++i)
    {
        // Place i in the list stands for joystick number i + 1, so a gap gets an entry too instead
        // of shifting the later names.
        auto found = controllers.find(i);
        names.push_back(core::string(found != controllers.end() ? GetGameControllerName(found->second) : ""));
    }
}

bool IsJoystickPreconfigured(const core::string& name)
{
    const auto& controllers = OpenControllers();
    const int32_t count = static_cast<int32_t>(controllers.size());
    for (int32_t i = 0; i < count; ++i)
    {
        auto found = controllers.find(i);
        if (found != controllers.end() && name == GetGameControllerName(found->second))
            return true;
    }
    return false;
}

int32_t GetOpenControllerCount()
{
    return static_cast<int32_t>(OpenControllers().size());
}

void CloseAllControllers()
{
    for (auto& entry : OpenControllers())
        CloseGameController(entry.second);
    // The handles are dead after the loop, so the table must not keep them. Shared button states
    // still waiting are dropped without being applied.
    OpenControllers().clear();
    AnyJoystickButtons().clear();
}
