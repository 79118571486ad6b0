// The controller step of input tracking: each controller the device reports becomes a joystick of
// the input manager named after it, and the any-joystick buttons follow all of them together.
#include <cstring>

#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Input/JoystickNameRegistry.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/Tracking/VRInputTracking.h"

namespace
{
// Order counts as well as content: the same two names swapped compare as different, so
// UpdateControllers reports a mere reordering as a change too.
bool VRSameNames(const dynamic_array<core::string>& a, const dynamic_array<core::string>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}
} // namespace

void VRInputTracking::UpdateControllers()
{
    if (m_Callbacks == nullptr || m_Callbacks->controllerStates == nullptr)
        return;
    constexpr int32_t kButtons = VRControllerState::kButtonCount;
    VRControllerState records[kControllerCount];
    // Every record starts with an empty name and "no value" in all axes and buttons, so whatever
    // the device leaves unwritten is recognised below and does not overwrite input state with
    // zeros.
    for (VRControllerState& record : records)
    {
        std::memset(&record, 0, sizeof(record));
        for (float& axis : record.axes)
            axis = VRControllerState::kNoAxisValue;
        std::memset(record.buttons, VRControllerState::kNoButtonValue, sizeof(record.buttons));
    }
    InputManager* input = GetInputManagerPtr();
    uint8_t combined[kButtons];
    bool earlier[kButtons];
    for (int32_t button = 0; button < kButtons; ++button)
    {
        combined[button] = VRControllerState::kNoButtonValue;
        const KeyCode key = InputManager::GetJoystickButtonKeyCode(0, button);
        // Joystick 0 is the any-joystick. Its keys are read here, before this method writes any
        // key state, because the last step merges them with the controllers' buttons.
        earlier[button] = input != nullptr && (input->GetKey(key) || input->GetKeyDown(key));
    }
    m_Callbacks->controllerStates(records, kControllerCount);

    // Entries are never erased here. A controller missing from this frame's records keeps false,
    // and the final loop passes that on to the registry.
    for (auto& connected : m_ConnectedControllers)
        connected.second = false;
    dynamic_array<core::string> names(kMemDynamicArray);
    for (const VRControllerState& record : records)
    {
        // The device's name may fill all 64 bytes.
        const size_t length = strnlen(record.name, sizeof(record.name));
        // The first empty name ends the list, so later records are ignored even if they are filled
        // in.
        if (length == 0)
            break;
        const core::string name(record.name, length);
        names.push_back(name);
        int32_t index = FindRegisteredJoystick(name.c_str());
        if (index == -1)
            index = FindOrAddRegisteredJoystick(name.c_str());
        // Registry indices start at 0 and joystick numbers at 1: index 2 is joystick 3. An index
        // of -1 would give 0, the any-joystick, hence the index checks before each write.
        const int32_t joystick = index + 1;
        m_ConnectedControllers[name] = true;
        for (int32_t button = 0; button < kButtons; ++button)
        {
            const uint8_t value = record.buttons[button];
            if (value == VRControllerState::kNoButtonValue)
                continue;
            if (input != nullptr && index >= 0)
                input->SetKeyState(InputManager::GetJoystickButtonKeyCode(joystick, button), value != 0);
            // The first reported value replaces the marker and later ones are ORed in: 0 and 1
            // give 1, while a button that no controller reports keeps kNoButtonValue.
            combined[button] = combined[button] == VRControllerState::kNoButtonValue ? value : static_cast<uint8_t>(combined[button] | value);
        }
        if (input == nullptr || index < 0)
            continue;
        for (int32_t axis = 0; axis < VRControllerState::kAxisCount; ++axis)
        {
            // NaN has no value either.
            if (record.axes[axis] < VRControllerState::kNoAxisValue)
                input->SetJoystickAxisValue(joystick, axis, record.axes[axis]);
        }
    }

    if (!VRSameNames(names, m_ControllerNames))
    {
        // Stored before the callbacks run, so a listener that calls GetControllerNames already
        // sees the new list.
        m_ControllerNames = names;
        m_ControllerNamesChangedCallbacks.Invoke(m_ControllerNames);
    }

    for (int32_t button = 0; button < kButtons; ++button)
    {
        if (combined[button] == VRControllerState::kNoButtonValue)
            continue;
        const bool now = combined[button] != 0;
        const bool before = m_LastAnyJoystickButtons[button] != 0;
        // With an unchanged combined value the key is down if it was down or is held now. On a
        // change both must hold: going from 0 to 1 with the key up leaves it up this frame, and
        // the next frame, 1 and 1, puts it down.
        const bool state = now == before ? (earlier[button] || now) : (earlier[button] && now);
        if (input != nullptr)
            input->SetKeyState(InputManager::GetJoystickButtonKeyCode(0, button), state);
    }
    std::memcpy(m_LastAnyJoystickButtons, combined, sizeof(combined));

    for (const auto& connected : m_ConnectedControllers)
        SetRegisteredJoystickConnected(connected.first.c_str(), connected.second);
}
