/*
 * Checks how game controller events turn into the joystick keys and axis values that the input
 * manager answers with. The number tables are tested on their own; the fixture tests send events
 * by one of two routes. One attaches a virtual device and lets PumpPlatformEvents collect what the
 * window system reports, the other hands a hand-built event straight to HandlePlatformEvent.
 * Results are read back from m_Input by key name or by joystick and axis number. Attaching,
 * detaching or pressing on a virtual device is followed by a pump before the result is checked.
 */
#include "Platform/Linux/Input/Tests/EventPumpTestFixture.h"
#include "Platform/Linux/Input/Tests/VirtualGameController.h"

#include <string>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
constexpr const char* kVirtualPadName = "Quelt Virtual Pad";

// In button and axis events `which` is the instance number of the pad, not its device index.
SDL_Event ControllerButtonEvent(bool down, int32_t instance, uint8_t button)
{
    SDL_Event event = {};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = instance;
    event.cbutton.button = button;
    return event;
}

// The value is the raw signed 16-bit reading, from -32768 to 32767; scaling it to a float is left
// to the event handler.
SDL_Event ControllerAxisEvent(int32_t instance, uint8_t axis, int16_t value)
{
    SDL_Event event = {};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = instance;
    event.caxis.axis = axis;
    event.caxis.value = value;
    return event;
}

class GameControllersTest : public EventPumpTest
{
protected:
    KeyCode Key(const std::string& name) { return InputManager::GetKeyByName(core::string(name.c_str())); }
};
} // namespace

TEST(GameControllerTablesTest, ControllerButtonsAndAxesMapToTheEnginesNumbering)
{
    // Indexed by SDL's button number. Back (4) becomes 6, start (6) becomes 7, and the shoulders
    // (9 and 10) move down to 4 and 5.
    const int32_t buttons[] = {0, 1, 2, 3, 6, 8, 7, 9, 10, 4, 5};
    for (int32_t button = 0; button < 11; ++button)
        EXPECT_EQ(ControllerButtonToJoystickButton(button), buttons[button]) << "button " << button;
    // Button 15 lies just past the D-pad buttons 11 to 14 and gets 0, the same number as button A.
    EXPECT_EQ(ControllerButtonToJoystickButton(15), 0);
    // The left trigger is SDL axis 4 but column 2, which moves the right stick from 2 and 3 to
    // columns 3 and 4.
    const int32_t axes[] = {0, 1, 3, 4, 2, 5};
    for (int32_t axis = 0; axis < 6; ++axis)
        EXPECT_EQ(ControllerAxisToJoystickAxis(axis), axes[axis]) << "axis " << axis;
    // These arguments are D-pad button numbers, not axes: up (11) belongs to the vertical column 7
    // and right (14) to the horizontal column 6.
    EXPECT_EQ(ControllerAxisToJoystickAxis(11), 7);
    EXPECT_EQ(ControllerAxisToJoystickAxis(14), 6);
    EXPECT_TRUE(IsDPadButton(11));
    EXPECT_FALSE(IsDPadButton(10));
    EXPECT_STREQ(FormatJoystickAxisName(2, 5).c_str(), "joystick 2 axis 5");
}

TEST_F(GameControllersTest, AVirtualPadAppearsByNameAndItsButtonsAreJoystickKeys)
{
    // The test window may not hold the keyboard focus, without which the window system drops
    // joystick input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int deviceIndex = AttachVirtualGameController(kVirtualPadName);
    ASSERT_GE(deviceIndex, 0) << SDL_GetError();
    PumpPlatformEvents();
    ASSERT_EQ(GetOpenControllerCount(), 1) << "the device-added event opened it";
    // The device index is only a position in the current device list; events and
    // SDL_JoystickFromInstanceID go by the instance number.
    const int32_t instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    ASSERT_GE(instance, 0);
    const int32_t joystick = instance + 1;
    // Earlier tests in the same process may have used up instance 0, so the names list is checked
    // only when this pad got that number.
    if (instance == 0)
    {
        dynamic_array<core::string> names;
        GetJoystickNames(names);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_STREQ(names[0].c_str(), kVirtualPadName);
    }

    // Button A of the pad itself, through the window system's own event.
    SDL_Joystick* pad = SDL_JoystickFromInstanceID(instance);
    ASSERT_NE(pad, nullptr);
    // This only sets the state of the virtual device; the button event arises when SDL next
    // updates its joysticks, hence the pump.
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED), 0);
    PumpPlatformEvents();
    const std::string ownKey = "joystick " + std::to_string(joystick) + " button 0";
    // With many pads attached earlier the number can pass 16. The per-pad key is then left out,
    // and the shared key below is still checked.
    if (joystick <= 16)
    {
        EXPECT_TRUE(m_Input->GetKey(Key(ownKey))) << ownKey;
    }
    EXPECT_TRUE(m_Input->GetKey(Key("joystick button 0")));

    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED), 0);
    PumpPlatformEvents();
    EXPECT_TRUE(m_Input->GetKeyUp(Key("joystick button 0")));

    ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex), 0);
    PumpPlatformEvents();
    EXPECT_EQ(GetOpenControllerCount(), 0);

    // Instance numbers are not reused: the next pad is a new joystick, and the names list holds
    // no entry for a number without a controller.
    const int secondIndex = AttachVirtualGameController("Second Pad");
    ASSERT_GE(secondIndex, 0);
    PumpPlatformEvents();
    ASSERT_EQ(GetOpenControllerCount(), 1);
    EXPECT_GT(SDL_JoystickGetDeviceInstanceID(secondIndex), instance);
    dynamic_array<core::string> names;
    GetJoystickNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].empty()) << "instance 0 is gone";
    EXPECT_FALSE(IsJoystickPreconfigured(core::string(kVirtualPadName)));
    SDL_JoystickDetachVirtual(secondIndex);
}

TEST_F(GameControllersTest, FirstPadIsJoystickOneAndItsDPadDrivesAxisColumns)
{
    // The events below name instance 0 themselves, so the joystick 1 results do not depend on the
    // instance number this pad receives.
    const int deviceIndex = AttachVirtualGameController(kVirtualPadName);
    ASSERT_GE(deviceIndex, 0) << SDL_GetError();
    PumpPlatformEvents();
    ASSERT_EQ(GetOpenControllerCount(), 1);
    // The events of instance 0 stand for the first pad ever plugged in.
    HandlePlatformEvent(ControllerButtonEvent(true, 0, SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(m_Input->GetKey(Key("joystick 1 button 0")));
    HandlePlatformEvent(ControllerButtonEvent(true, 0, SDL_CONTROLLER_BUTTON_START));
    EXPECT_TRUE(m_Input->GetKey(Key("joystick 1 button 7")));

    // A D-pad press is read as an axis value: left puts -1 in column 6 and its release returns the
    // column to 0. Down gives +1 in column 7.
    HandlePlatformEvent(ControllerButtonEvent(true, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    EXPECT_FLOAT_EQ(m_Input->GetJoystickAxisValue(1, 6), -1.0f);
    HandlePlatformEvent(ControllerButtonEvent(false, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    EXPECT_FLOAT_EQ(m_Input->GetJoystickAxisValue(1, 6), 0.0f);
    HandlePlatformEvent(ControllerButtonEvent(true, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    EXPECT_FLOAT_EQ(m_Input->GetJoystickAxisValue(1, 7), 1.0f);

    // The value is divided by 32767 without clamping, so the lowest reading ends slightly below
    // -1, at about -1.00003.
    HandlePlatformEvent(ControllerAxisEvent(0, SDL_CONTROLLER_AXIS_RIGHTX, -32768));
    EXPECT_LT(m_Input->GetJoystickAxisValue(1, 3), -1.0f) << "-32768 / 32767";
    HandlePlatformEvent(ControllerAxisEvent(0, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767));
    EXPECT_FLOAT_EQ(m_Input->GetJoystickAxisValue(1, 2), 1.0f);
    SDL_JoystickDetachVirtual(deviceIndex);
}

TEST_F(GameControllersTest, APressOnAnyPadWinsTheSharedButtonWithinOnePump)
{
    // The release from instance 1 arrives after the press from instance 0. If the last event alone
    // decided, the shared button would read as up.
    HandlePlatformEvent(ControllerButtonEvent(true, 0, SDL_CONTROLLER_BUTTON_A));
    HandlePlatformEvent(ControllerButtonEvent(false, 1, SDL_CONTROLLER_BUTTON_A));
    PumpPlatformEvents();
    EXPECT_TRUE(m_Input->GetKey(Key("joystick button 0")));
    EXPECT_TRUE(m_Input->GetKey(Key("joystick 1 button 0")));
    EXPECT_FALSE(m_Input->GetKey(Key("joystick 2 button 0")));
}

TEST_F(GameControllersTest, ADeviceThatIsNoGameControllerIsIgnored)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    // SDL checks the version field when attaching, so it is set after the struct has been zeroed.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_WHEEL;
    desc.naxes = 1;
    desc.nbuttons = 1;
    desc.name = "Plain Wheel";
    const int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(deviceIndex, 0);
    SDL_Event added = {};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // For a device-added event `which` is the device index, unlike the instance number in button
    // and axis events.
    added.cdevice.which = deviceIndex;
    // SDL decides from its mappings what counts as a game controller, so the expectation applies
    // only if it does not recognise this wheel as one.
    if (!SDL_IsGameController(deviceIndex))
    {
        HandlePlatformEvent(added);
        EXPECT_EQ(GetOpenControllerCount(), 0);
    }
    SDL_JoystickDetachVirtual(deviceIndex);
}
