// The script input bindings over the real event pump: SDL events pushed into the window system's
// queue and a virtual game controller reach the input manager, and the bindings answer as
// scripts would read them. Only the bindings that need no managed object are called here; the
// check harness covers the others in the player.
#include "Platform/Linux/Input/Tests/EventPumpTestFixture.h"
#include "Platform/Linux/Input/Tests/VirtualGameController.h"

#include <map>
#include <memory>
#include <string>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/InputBindings.h"
#include "Platform/Linux/LinuxPlayerPlatformServices.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Player/Input/JoystickNameRegistry.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"

namespace
{
// Filled by CaptureInputBinding, which is passed as a plain function pointer and so has no object
// of its own to store into.
std::map<std::string, const void*> s_InputBindings;

// Receives each registered binding under its full name, such as "QueltEngine.Input::GetKeyInt". If
// a name is registered twice, the later function replaces the earlier one.
void CaptureInputBinding(const char* fullName, const void* function)
{
    s_InputBindings[fullName] = function;
}

class InputScriptBindingsTest : public EventPumpTest
{
protected:
    void SetUp() override
    {
        EventPumpTest::SetUp();
        // The map outlives the single test, so pointers from the previous SetUp are dropped before
        // registering again.
        s_InputBindings.clear();
        // Has to exist before RegisterInputBindings runs, so that the functions are handed to
        // CaptureInputBinding; it ends with SetUp, after which the tests use only the map.
        InternalCallSinkScope capturing(&CaptureInputBinding);
        RegisterInputBindings();
    }

    // Function must be the exact signature of the binding, such as bool(int32_t) for GetKeyInt or
    // void(Vector2f*) for a getter that writes through a pointer. The map holds untyped pointers,
    // so neither the compiler nor the lookup notices a mismatch.
    template<class Function>
    Function* Binding(const std::string& method)
    {
        const auto found = s_InputBindings.find("QueltEngine.Input::" + method);
        EXPECT_NE(found, s_InputBindings.end()) << method;
        return found != s_InputBindings.end() ? reinterpret_cast<Function*>(const_cast<void*>(found->second)) : nullptr;
    }

    bool Key(const char* method, int32_t key) { return Binding<bool(int32_t)>(method)(key); }
    bool MouseButton(const char* method, int32_t button) { return Binding<bool(int32_t)>(method)(button); }
};

TEST_F(InputScriptBindingsTest, AKeyPressedAndReleasedWithinOneFrameReadsAsHeldDownAndUp)
{
    SDL_Event down = KeyEvent(true, 'a');
    SDL_Event up = KeyEvent(false, 'a');
    // SDL_PushEvent returns 1 only when the event was queued; 0 means that it was filtered out and
    // a negative value is an error.
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    // One pump takes both events, so the press and the release fall into the same frame.
    PumpPlatformEvents();
    EXPECT_TRUE(Key("GetKeyInt", 'a')) << "a press within the frame still counts as held";
    EXPECT_TRUE(Key("GetKeyDownInt", 'a'));
    EXPECT_TRUE(Key("GetKeyUpInt", 'a'));
    EXPECT_TRUE(Binding<bool()>("get_anyKey")());
    EXPECT_FALSE(Key("GetKeyInt", 'b'));
    EXPECT_FALSE(Key("GetKeyInt", 0)) << "no key";

    // Ending the frame drops the down and up marks, and with them the held state of a key that has
    // already been released.
    m_Input->EndFrame();
    EXPECT_FALSE(Key("GetKeyInt", 'a'));
    EXPECT_FALSE(Key("GetKeyDownInt", 'a'));
    EXPECT_FALSE(Binding<bool()>("get_anyKeyDown")());
}

TEST_F(InputScriptBindingsTest, AHeldKeyStaysHeldAcrossFramesUntilItsRelease)
{
    SDL_Event down = KeyEvent(true, SDLK_SPACE);
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    PumpPlatformEvents();
    // No release has arrived, so this clears only the down mark and the key stays held.
    m_Input->EndFrame();
    EXPECT_TRUE(Key("GetKeyInt", ' '));
    EXPECT_FALSE(Key("GetKeyDownInt", ' '));

    SDL_Event up = KeyEvent(false, SDLK_SPACE);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    PumpPlatformEvents();
    EXPECT_FALSE(Key("GetKeyInt", ' '));
    EXPECT_TRUE(Key("GetKeyUpInt", ' '));
}

TEST_F(InputScriptBindingsTest, MouseButtonsPositionAndWheelReachTheMouseBindings)
{
    // SDL numbers the right button 3, while the bindings know it as mouse button 1.
    SDL_Event press = ButtonEvent(true, SDL_BUTTON_RIGHT, 1, 40, 30);
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    // Both the whole and the precise step count are set to the same single step, so the fields
    // agree whichever of them is read; the script sees 0.5.
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    PumpPlatformEvents();
    EXPECT_TRUE(MouseButton("GetMouseButton", 1)) << "the right button is mouse button 1";
    EXPECT_TRUE(MouseButton("GetMouseButtonDown", 1));
    EXPECT_FALSE(MouseButton("GetMouseButton", 0));
    EXPECT_FALSE(MouseButton("GetMouseButton", 6)) << "button 6 answers";
    Vector2f scroll(0.0f, 0.0f);
    Binding<void(Vector2f*)>("INTERNAL_get_mouseScrollDelta")(&scroll);
    EXPECT_FLOAT_EQ(scroll.y, 0.5f) << "a wheel step counts half";

    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 30;
    // Handed over directly, not through the queue.
    HandlePlatformEvent(motion);
    PumpPlatformEvents();
    // Starting from -1 shows that the binding writes all three components, including the z of 0.
    Vector3f position(-1.0f, -1.0f, -1.0f);
    Binding<void(Vector3f*)>("INTERNAL_get_mousePosition")(&position);
    EXPECT_FLOAT_EQ(position.x, 100.0f);
    // SDL counts y from the top of the window. With a height of 480, an event at y 30 becomes 450
    // for scripts.
    EXPECT_FLOAT_EQ(position.y, 480.0f - 30.0f) << "scripts count from the bottom";
    EXPECT_FLOAT_EQ(position.z, 0.0f);

    SDL_Event release = ButtonEvent(false, SDL_BUTTON_RIGHT, 2, 40, 30);
    ASSERT_EQ(SDL_PushEvent(&release), 1);
    PumpPlatformEvents();
    EXPECT_TRUE(MouseButton("GetMouseButtonUp", 1));
}

TEST_F(InputScriptBindingsTest, AVirtualPadsButtonIsAJoystickKeyAndResetClearsIt)
{
    // The test window may not hold the keyboard focus, without which the window system drops
    // joystick input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int deviceIndex = AttachVirtualGameController("Quelt Script Pad");
    ASSERT_GE(deviceIndex, 0) << SDL_GetError();
    PumpPlatformEvents();
    SDL_Joystick* pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(deviceIndex));
    ASSERT_NE(pad, nullptr);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED), 0);
    PumpPlatformEvents();
    // The code of "joystick button 0", the key that all pads share, so the test does not need to
    // know which joystick number this pad received.
    constexpr int32_t kAnyJoystickButton0 = 330;
    EXPECT_TRUE(Key("GetKeyInt", kAnyJoystickButton0));
    EXPECT_TRUE(Key("GetKeyDownInt", kAnyJoystickButton0));

    // The virtual button is still pressed at this point, so the key is let go by the reset and not
    // by a release event.
    Binding<void()>("ResetInputAxes")();
    EXPECT_FALSE(Key("GetKeyInt", kAnyJoystickButton0)) << "ResetInputAxes lets go of every button";
    ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex), 0);
    // Lets the removal be handled here, so its event is not left in the queue for a later test.
    PumpPlatformEvents();
}

// The registry keeps every name for the rest of the process; the test's names leave with it.
class JoystickNameRegistryRestore
{
public:
    // Keeps a reference to the live registry and a full copy of it, so it has to be created before
    // the test adds names. The destructor also runs when an ASSERT leaves the test early. The
    // registry must outlive this object.
    explicit JoystickNameRegistryRestore(JoystickNameRegistry& registry) : m_Registry(registry), m_Saved(registry) {}
    ~JoystickNameRegistryRestore() { m_Registry = m_Saved; }

private:
    JoystickNameRegistry& m_Registry;
    JoystickNameRegistry m_Saved;
};

// The player's platform services for the test's length.
struct LinuxPlatformServicesScope
{
    // Members are built before the constructor body runs, so the registered pointer refers to a
    // finished object. On the way out the destructor body clears the pointer first, and only then
    // is the member destroyed.
    LinuxPlatformServicesScope() { SetPlayerPlatformServices(&platform); }
    ~LinuxPlatformServicesScope() { SetPlayerPlatformServices(nullptr); }
    LinuxPlayerPlatformServices platform;
};

TEST_F(InputScriptBindingsTest, JoystickNamesListThePlatformsPadsFirstThenTheInputManagersEntries)
{
    // Held by pointer so that the test can take the platform away halfway through and ask for the
    // names again.
    auto platform = std::make_unique<LinuxPlatformServicesScope>();
    JoystickNameRegistry* registry = GetJoystickNameRegistry();
    ASSERT_NE(registry, nullptr);
    JoystickNameRegistryRestore restore(*registry);
    FindOrAddRegisteredJoystick("Quelt Tracked Controller");
    FindOrAddRegisteredJoystick("Quelt Parked Controller");
    // A disconnected entry keeps its place in the list but is listed with an empty name, which is
    // the empty string expected at the end.
    SetRegisteredJoystickConnected("Quelt Parked Controller", false);

    const int deviceIndex = AttachVirtualGameController("Quelt Named Pad");
    ASSERT_GE(deviceIndex, 0) << SDL_GetError();
    PumpPlatformEvents();

    // The platform's own list is the expected first part, so the test holds however many pads were
    // attached earlier in this process.
    dynamic_array<core::string> platformNames;
    ::GetJoystickNames(platformNames);
    dynamic_array<core::string> names;
    GetScriptJoystickNames(names);
    std::vector<std::string> listed;
    for (const core::string& name : names)
        listed.push_back(name.c_str());
    std::vector<std::string> expected;
    for (const core::string& name : platformNames)
        expected.push_back(name.c_str());
    ASSERT_FALSE(expected.empty()) << "the pad is one of the platform's joysticks";
    // A pad's slot is its instance number, so in a process that attached pads before only its own
    // slot holds its name.
    const SDL_JoystickID slot = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // The instance number can lie beyond the end of the list, so it is checked before it is used
    // as an index.
    if (slot >= 0 && slot < static_cast<SDL_JoystickID>(expected.size()))
    {
        EXPECT_EQ(expected[slot], "Quelt Named Pad");
    }
    const size_t platformCount = expected.size();
    expected.push_back("Quelt Tracked Controller");
    expected.push_back("");
    EXPECT_EQ(listed, expected);
    EXPECT_GE(platformCount, 1u);

    // Unregisters the platform services and destroys them; the pad itself is still attached, so
    // its name goes missing only because the platform is no longer asked.
    platform.reset();
    // The array still holds the earlier result, so a size of 2 also shows that the call replaces
    // the contents and does not append to them.
    GetScriptJoystickNames(names);
    ASSERT_EQ(names.size(), 2u) << "without the platform only the input manager's entries are left";
    EXPECT_STREQ(names[0].c_str(), "Quelt Tracked Controller");
    ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex), 0);
    PumpPlatformEvents();
}
} // namespace
