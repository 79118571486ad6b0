/*
 * Checks rebinding of input axes: how entries are numbered and described, how a new key or
 * joystick axis is captured, and how bindings are saved to and loaded from the player preferences.
 * The fixture gives each test the same four axes and empty preferences. CaptureInputBinding holds
 * the test thread until it has an answer, so CaptureWith feeds it events from a second thread. The
 * tests then look at both the changed axis and the saved strings; the loading test goes the other
 * way, from strings to axes.
 */
#include "Platform/Linux/Input/Tests/EventPumpTestFixture.h"

#include <chrono>
#include <string>
#include <thread>

#include "Platform/Linux/Input/InputBindings.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"

namespace
{
// The axes Horizontal (keys, with a negative button), Mouse X (mouse) and Jump (one key), and a
// joystick axis Aim, with fresh preferences.
class InputBindingsTest : public EventPumpTest
{
protected:
    void SetUp() override
    {
        EventPumpTest::SetUp();
        // A failed ASSERT in the base only leaves the base's SetUp, so without this check the code
        // below would go on with an unfinished fixture.
        if (HasFatalFailure())
            return;
        // A copy by value, so clearing the map next does not touch it and TearDown can put the
        // contents back.
        m_SavedPrefs = *PlayerPrefs::GetMap();
        *PlayerPrefs::GetMap() = PlayerPrefsMap();
        InputManager::Axes& axes = m_Input->GetAxes();
        axes.clear();
        InputAxis horizontal("Horizontal");
        // The arguments are the positive key, the negative key, and then the alternates of both:
        // 276 is the left arrow and 'a' its alternate.
        horizontal.MakeAnalogKeyAxis(275, 276, 'd', 'a');
        axes.push_back(horizontal);
        InputAxis mouse("Mouse X");
        mouse.MakeMouseAxis(0);
        axes.push_back(mouse);
        InputAxis jump("Jump");
        jump.MakeButtonAxis(' ', 0);
        axes.push_back(jump);
        InputAxis aim("Aim");
        aim.MakeJoystickAxis(3);
        // Joystick numbers start at 1 and stand for the instance number plus one, while axis 3
        // above is a column counted from 0.
        aim.joyNum = 1;
        axes.push_back(aim);
    }
    void TearDown() override
    {
        *PlayerPrefs::GetMap() = m_SavedPrefs;
        EventPumpTest::TearDown();
    }

    // Takes a position in the axes list, not an entry number. Entries count Horizontal twice and
    // skip Mouse X, so entry 1 is the negative side of Axis(0), while entries 2 and 3 happen to
    // match Axis(2) and Axis(3).
    InputAxis& Axis(size_t index) { return m_Input->GetAxes()[index]; }
    static std::string Pref(const std::string& key)
    {
        return PlayerPrefs::GetString(core::string(key.c_str()), core::string("<none>")).c_str();
    }

    // Pushes the events from another thread once the capture window is up.
    bool CaptureWith(int32_t index, bool alternate, std::vector<SDL_Event> events)
    {
        // The thread owns its copy of the events, and the lambda is mutable because SDL_PushEvent
        // takes a pointer to a non-const event.
        std::thread pusher([events]() mutable {
            // An event pushed before the capture window is up does not count as the answer, so the
            // delay has to outlast its opening.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (SDL_Event& event : events)
                SDL_PushEvent(&event);
        });
        const bool taken = CaptureInputBinding(index, alternate);
        // Joined whether the capture was taken or cancelled, since destroying a thread that is
        // still joinable ends the process.
        pusher.join();
        return taken;
    }

    static SDL_Event AxisMotion(int32_t instance, uint8_t axis, int16_t value)
    {
        SDL_Event event = {};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.which = instance;
        event.caxis.axis = axis;
        event.caxis.value = value;
        return event;
    }

    PlayerPrefsMap m_SavedPrefs;
};
} // namespace

TEST(InputBindingNumberTest, NumbersHaveOneOptionalSignDigitsAndOneSeparator)
{
    // The separator may be a dot or a comma, but only one is accepted. A sign or separator without
    // digits fails, and so does a trailing space.
    const std::pair<const char*, bool> rows[] = {{"3", true}, {"-12", true}, {"+3.7", true}, {"3,5", true},
        {"", false}, {"x3", false}, {"3.5.1", false}, {"-", false}, {".", false}, {"3 ", false}};
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(IsStringNumber(text), expected) << '"' << text << '"';
}

TEST_F(InputBindingsTest, EntriesAreEachKeyOrJoystickAxisAndItsNegativeDirection)
{
    struct Row
    {
        int32_t index;
        const char* axis;
        bool negative;
    };
    const Row rows[] = {{0, "Horizontal", false}, {1, "Horizontal", true}, {2, "Jump", false}, {3, "Aim", false},
        {4, nullptr, false}, {-1, nullptr, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "entry " << row.index);
        const InputBindingEntry entry = FindInputBindingEntry(row.index);
        if (row.axis == nullptr)
        {
            EXPECT_EQ(entry.axis, nullptr);
            continue;
        }
        ASSERT_NE(entry.axis, nullptr);
        EXPECT_STREQ(entry.axis->m_Name.c_str(), row.axis);
        EXPECT_EQ(entry.negative, row.negative);
    }
}

TEST_F(InputBindingsTest, TheDialogSeesDisplayNamesAndKeyTexts)
{
    char name[8192], primary[8192], alternate[8192];
    GetInputBinding(1, name, primary, alternate);
    EXPECT_STREQ(name, "Horizontal (-)");
    EXPECT_STREQ(primary, "left");
    EXPECT_STREQ(alternate, "a");
    GetInputBinding(3, name, primary, alternate);
    EXPECT_STREQ(name, "Aim");
    EXPECT_STREQ(primary, "joystick 1 axis 3");
    // 323 is the key code of the first mouse button. The dialog text is "Left Mouse", whereas
    // saved preferences use key names such as "mouse 1".
    Axis(2).altPositiveButton = 323;
    GetInputBinding(2, name, primary, alternate);
    EXPECT_STREQ(primary, "space");
    EXPECT_STREQ(alternate, "Left Mouse");
    // An unknown entry has to empty all three buffers, or the dialog would keep showing the texts
    // of the previous call.
    GetInputBinding(9, name, primary, alternate);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(primary, "");
    EXPECT_STREQ(alternate, "");
}

TEST_F(InputBindingsTest, CapturingTheRightMouseButtonAsJumpsAlternateSavesTheFourKeys)
{
    // Pressed before the window opened: not the answer.
    SDL_Event early = KeyEvent(true, 'q');
    SDL_PushEvent(&early);
    ASSERT_TRUE(CaptureWith(2, true, {ButtonEvent(true, SDL_BUTTON_RIGHT, 0)}));
    // Mouse button 1 follows 323, the code of button 0.
    EXPECT_EQ(Axis(2).altPositiveButton, 324);
    EXPECT_EQ(Axis(2).positiveButton, ' ');
    // The preference name joins a prefix for the button's role with the axis name. All four roles
    // are written although only one changed, and unset buttons are saved as empty strings.
    EXPECT_EQ(Pref("__Input Key Alt PosJump"), "mouse 1");
    EXPECT_EQ(Pref("__Input Key PosJump"), "space");
    EXPECT_EQ(Pref("__Input Key NegJump"), "");
    EXPECT_EQ(Pref("__Input Key Alt NegJump"), "");
}

TEST_F(InputBindingsTest, InKeyModeEscapeIsAKeyAndInJoystickModeItCancels)
{
    // Entry 1 is the negative direction of Horizontal, so the captured key goes to negativeButton
    // and positiveButton is not involved.
    ASSERT_TRUE(CaptureWith(1, false, {KeyEvent(true, SDLK_ESCAPE)}));
    EXPECT_EQ(Axis(0).negativeButton, 27);
    EXPECT_EQ(Pref("__Input Key NegHorizontal"), "escape");

    EXPECT_FALSE(CaptureWith(3, false, {KeyEvent(true, SDLK_ESCAPE)}));
    EXPECT_EQ(Axis(3).axis, 3) << "a cancelled capture changes nothing";
    EXPECT_EQ(Pref("__Input Joystick Axis Aim"), "<none>");
}

TEST_F(InputBindingsTest, AJoystickCaptureTakesOnlyAFirmAxisMotion)
{
    // The two values lie on either side of half deflection: 16383 is too weak, while -16385 is
    // enough, whatever its sign. The weak motion comes first, so accepting it would leave axis 0
    // instead of 4.
    const std::vector<SDL_Event> events = {AxisMotion(0, SDL_CONTROLLER_AXIS_LEFTX, 16383),
        AxisMotion(0, SDL_CONTROLLER_AXIS_RIGHTY, -16385)};
    ASSERT_TRUE(CaptureWith(3, false, events));
    EXPECT_EQ(Axis(3).joyNum, 1) << "instance 0 is joystick 1";
    EXPECT_EQ(Axis(3).axis, 4) << "right y is column 4; the weak left x motion was ignored";
    EXPECT_EQ(Pref("__Input Joystick Number Aim"), "1");
    EXPECT_EQ(Pref("__Input Joystick Axis Aim"), "4");
}

TEST_F(InputBindingsTest, ClosingTheCaptureWindowCancels)
{
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(CaptureWith(0, false, {quit}));
    EXPECT_EQ(Axis(0).positiveButton, 275);
    // Called without a pusher thread, so it has to return at once for an unknown entry; nothing
    // would arrive to end a capture.
    EXPECT_FALSE(CaptureInputBinding(7, false)) << "no such entry";
}

TEST_F(InputBindingsTest, SavedBindingsApplyAtStartAndBadOnesAreSkipped)
{
    PlayerPrefs::SetString(core::string("__Input Key PosJump"), core::string("return"));
    PlayerPrefs::SetString(core::string("__Input Key Alt PosJump"), core::string("no such key"));
    // A fraction still passes as a number and Aim ends up on axis 3, while "x3" is not a number
    // and leaves joyNum alone.
    PlayerPrefs::SetString(core::string("__Input Joystick Axis Aim"), core::string("3.7"));
    PlayerPrefs::SetString(core::string("__Input Joystick Number Aim"), core::string("x3"));
    LoadInputBindings();
    EXPECT_EQ(Axis(2).positiveButton, 13);
    EXPECT_EQ(Axis(2).altPositiveButton, 0) << "an unknown name leaves the button";
    EXPECT_EQ(Axis(3).axis, 3);
    EXPECT_EQ(Axis(3).joyNum, 1) << "not a number: skipped";

    // Aim already stood at 3, so a different number is needed to see the preference reach the
    // axis.
    PlayerPrefs::SetString(core::string("__Input Joystick Axis Aim"), core::string("5"));
    LoadInputBindings();
    EXPECT_EQ(Axis(3).axis, 5);
}
