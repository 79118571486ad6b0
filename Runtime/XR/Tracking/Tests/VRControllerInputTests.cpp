/*
 * Feeds scripted controller records through VRInputTracking::UpdateControllers and checks what
 * arrives in the input manager and the joystick name registry. A test fills m_Device.controllers,
 * calls UpdateControllers once per simulated frame and reads keys, axes or names back. The fixture
 * puts a fresh input manager in the global slot for each test but does not reset the registry, so
 * the tests use controller names of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Input/JoystickNameRegistry.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/XR/Tracking/Tests/VRTrackingTestSupport.h"
#include "Runtime/XR/Tracking/VRInputTracking.h"

namespace
{
// An input manager of its own in the global slot while the test runs.
class VRControllerInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Previous = GetGlobalManagerByIndex(kGlobalManagerInputManager);
        m_Input = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerInputManager, m_Input);
    }
    void TearDown() override
    {
        // The slot is restored before the manager is destroyed, so that it does not point at a
        // dead object.
        SetGlobalManagerByIndex(kGlobalManagerInputManager, m_Previous);
        DestroyObjectInstance(m_Input);
    }
    static KeyCode Key(const char* name) { return KeyCodeFromName(name); }
    /// The joystick number the registry gave a controller name.
    static int32_t JoystickOf(const char* name) { return FindRegisteredJoystick(name) + 1; }
    // JoystickOf answers 0 for a name the registry does not know (-1 + 1), and 0 is the
    // any-joystick number. So this gives a controller's own key only after an update has
    // registered the name.
    static KeyCode ButtonKey(const char* controller, int32_t button)
    {
        return InputManager::GetJoystickButtonKeyCode(JoystickOf(controller), button);
    }
    static KeyCode AnyButtonKey(int32_t button) { return InputManager::GetJoystickButtonKeyCode(0, button); }

    ScriptedTrackingDevice m_Device;
    GameManager* m_Previous = nullptr;
    InputManager* m_Input = nullptr;
};

std::vector<std::string> VRNamesOf(const dynamic_array<core::string>& names)
{
    std::vector<std::string> out;
    for (const core::string& name : names)
        out.emplace_back(name.c_str());
    return out;
}

// The listener is a bare function with no place for test data, so what it hears is collected in a
// static. That outlives a test, which therefore has to clear it first.
std::vector<std::vector<std::string>>& VRHeardNames()
{
    static std::vector<std::vector<std::string>> s_Heard;
    return s_Heard;
}

void VRHearNames(const dynamic_array<core::string>& names)
{
    VRHeardNames().push_back(VRNamesOf(names));
}
} // namespace

TEST_F(VRControllerInputTest, AControllersButtonsAndAxesReachItsJoystick)
{
    VRInputTracking tracking(&m_Device.block);
    VRControllerState left = VRTestController("Left");
    left.buttons[3] = 1;
    left.buttons[4] = 0;
    // Just below 255, the mark for no value, so it has to count as a reading and arrive unscaled.
    left.axes[2] = 254.9f;
    m_Device.controllers = {left};
    tracking.UpdateControllers();

    const int32_t joystick = JoystickOf("Left");
    // Stops here if the controller got no joystick: number 0 would turn the checks below into
    // checks of the any-joystick keys.
    ASSERT_GE(joystick, 1);
    ASSERT_LE(joystick, 16);
    EXPECT_EQ(ButtonKey("Left", 3), KeyCodeFromName(FormatString("joystick %d button 3", joystick).c_str()));
    EXPECT_TRUE(m_Input->GetKey(ButtonKey("Left", 3)));
    EXPECT_TRUE(m_Input->GetKeyDown(ButtonKey("Left", 3)));
    EXPECT_FALSE(m_Input->GetKey(ButtonKey("Left", 4)));
    EXPECT_FLOAT_EQ(m_Input->GetJoystickAxisValue(joystick, 2), 254.9f);
    // The first of the input manager's joysticks is joystick 1.
    if (FindRegisteredJoystick("Left") == 0)
    {
        EXPECT_EQ(ButtonKey("Left", 3), Key("joystick 1 button 3"));
    }

    // 255 is no value: the axis and the button keep what they had.
    m_Input->SetJoystickAxisValue(joystick, 2, 0.25f);
    // The 0.25 set by hand differs from the earlier 254.9, so the axis check catches both a 255
    // written through and the old reading written again.
    m_Device.controllers = {VRTestController("Left")};
    tracking.UpdateControllers();
    EXPECT_FLOAT_EQ(m_Input->GetJoystickAxisValue(joystick, 2), 0.25f);
    EXPECT_TRUE(m_Input->GetKey(ButtonKey("Left", 3)));
}

TEST_F(VRControllerInputTest, AnEmptyNameEndsTheList)
{
    VRInputTracking tracking(&m_Device.block);
    VRControllerState hidden = VRTestController("Hidden behind an empty name");
    hidden.buttons[0] = 1;
    VRControllerState unterminated = VRTestController("");
    // Fills the whole name array and leaves no terminator, so reading has to stop at the array's
    // 64 characters.
    std::memset(unterminated.name, 'N', sizeof(unterminated.name));
    m_Device.controllers = {unterminated, VRTestController(""), hidden};
    tracking.UpdateControllers();
    EXPECT_EQ(VRNamesOf(tracking.GetControllerNames()), std::vector<std::string>({std::string(64, 'N')}));
    // The empty second record ends the list, so the third is not registered and its pressed button
    // 0 does not reach the any-joystick key.
    EXPECT_EQ(FindRegisteredJoystick("Hidden behind an empty name"), -1);
    EXPECT_FALSE(m_Input->GetKey(AnyButtonKey(0)));
}

// The combined value is 1 when a controller reports 1, and 255 is left out. {0, 1} after a
// combined 1 is unchanged, so the key becomes false OR 1 = true. {1} after 0 is a change: false
// AND 1 = false, but with the key already held true AND 1 = true.
TEST_F(VRControllerInputTest, AnyJoystickButtonsCombineEveryController)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> values; // button 0 of each controller, 255 for no value
        bool heldBefore;             // the any-joystick key held by other input before the update
        uint8_t lastCombined;        // the previous frame's combined value
        bool expected;
    };
    // Unchanged from the previous frame: the press ORs with other input's; changed: it ANDs.
    const std::vector<Case> cases = {
        {"one of two still pressed", {0, 1}, false, 1, true},
        {"one released, one without a value", {0, 255}, false, 0, false},
        {"no value leaves the key alone", {255, 255}, true, 0, true},
        {"still pressed beside other input", {1}, true, 1, true},
        {"a new press alone waits for the next frame", {1}, false, 0, false},
        {"a new press while other input holds it", {1}, true, 0, true},
        {"a new release lets go although other input holds it", {0}, true, 1, false},
        {"still released keeps other input's press", {0}, true, 0, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        VRInputTracking tracking(&m_Device.block);
        m_Input->ResetInputState();
        m_Input->EndFrame();
        m_Device.controllers.clear();
        // The previous frame, from one controller.
        VRControllerState previous = VRTestController("Any A");
        previous.buttons[0] = test.lastCombined;
        m_Device.controllers = {previous};
        tracking.UpdateControllers();
        // Clears the keys the previous frame pressed while the tracking object still remembers its
        // combined value, so heldBefore alone decides whether the key is down at the next update.
        m_Input->ResetInputState();
        m_Input->EndFrame();
        // Held from an earlier frame (a press within this frame would count as held after a release).
        if (test.heldBefore)
            m_Input->SetKeyState(AnyButtonKey(0), true);
        m_Input->EndFrame();

        m_Device.controllers.clear();
        const char* names[] = {"Any A", "Any B"};
        for (size_t i = 0; i < test.values.size(); ++i)
        {
            VRControllerState record = VRTestController(names[i]);
            record.buttons[0] = test.values[i];
            m_Device.controllers.push_back(record);
        }
        tracking.UpdateControllers();
        EXPECT_EQ(m_Input->GetKey(AnyButtonKey(0)), test.expected);
    }
}

// Five updates give three notifications: a repeated list is silent, and the same names in swapped
// order count as a change. The last list adds one letter to a name, which a comparison that
// stopped at the shorter name's end would miss.
TEST_F(VRControllerInputTest, NameListenersHearOnlyChanges)
{
    VRInputTracking tracking(&m_Device.block);
    VRHeardNames().clear();
    ASSERT_TRUE(tracking.GetTrackingCallbacks().Register(&VRHearNames));
    m_Device.controllers = {VRTestController("Names A"), VRTestController("Names B")};
    tracking.UpdateControllers();
    tracking.UpdateControllers();
    m_Device.controllers = {VRTestController("Names B"), VRTestController("Names A")};
    tracking.UpdateControllers();
    tracking.UpdateControllers();
    m_Device.controllers = {VRTestController("Names B"), VRTestController("Names AA")};
    tracking.UpdateControllers();
    EXPECT_EQ(VRHeardNames(), (std::vector<std::vector<std::string>>{
                                  {"Names A", "Names B"}, {"Names B", "Names A"}, {"Names B", "Names AA"}}));
}

TEST_F(VRControllerInputTest, AControllerThatGoesKeepsItsJoystickDisconnected)
{
    VRInputTracking tracking(&m_Device.block);
    m_Device.controllers = {VRTestController("Gone A"), VRTestController("Gone B")};
    tracking.UpdateControllers();
    const int32_t numberA = JoystickOf("Gone A");
    const int32_t numberB = JoystickOf("Gone B");
    m_Device.controllers = {VRTestController("Gone B")};
    tracking.UpdateControllers();
    dynamic_array<core::string> names;
    GetRegisteredJoystickNames(names);
    ASSERT_LT(static_cast<size_t>(numberB - 1), names.size());
    // The missing controller's entry stays in the list with an empty name, so the other
    // controller's number does not shift.
    EXPECT_STREQ(names[numberA - 1].c_str(), "");
    EXPECT_STREQ(names[numberB - 1].c_str(), "Gone B");
    EXPECT_EQ(JoystickOf("Gone B"), numberB);

    // The returning controller is now second in the device's list, yet gets its old number back:
    // the number goes by name, not by position.
    m_Device.controllers = {VRTestController("Gone B"), VRTestController("Gone A")};
    tracking.UpdateControllers();
    EXPECT_EQ(JoystickOf("Gone A"), numberA);
    GetRegisteredJoystickNames(names);
    EXPECT_STREQ(names[numberA - 1].c_str(), "Gone A");
}

TEST_F(VRControllerInputTest, WithoutTheControllerFunctionNothingHappens)
{
    // A zeroed block has no functions to call. The key pressed beforehand shows that the update
    // then leaves input alone instead of releasing it.
    VRDeviceCallbacks block = {};
    VRInputTracking tracking(&block);
    m_Input->SetKeyState(AnyButtonKey(1), true);
    tracking.UpdateControllers();
    EXPECT_TRUE(m_Input->GetKey(AnyButtonKey(1)));
    EXPECT_TRUE(tracking.GetControllerNames().empty());
}
