/*
 * Feeds the input manager key, joystick and mouse state by hand and compares what its queries
 * answer. A key's press and release can be queried as soon as SetKeyState returns, while axis
 * values move when ProcessInput runs, and EndFrame then drops what belongs to one frame. A check
 * of an axis therefore sets the input, runs the update and reads afterwards, either through the
 * fixture's Frame or through ProcessInput alone where the frame's input must survive. Each test
 * gets its own manager, but the rows of a table share it, so keys, values and changed axis
 * settings carry over unless the test resets them. Many expected numbers rest on the settings of
 * the default axes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Player/Input/JoystickNameRegistry.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/InputManager/Tests/InputManagerTestSupport.h"

TEST_F(InputManagerTest, KeyStateFollowsPressesAndReleasesFrameByFrame)
{
    struct Event
    {
        bool down;
    };
    struct Row
    {
        const char* what;
        std::vector<Event> events;  // within one frame
        // The key went down in an earlier frame, so its press must no longer show as a key-down in
        // this one.
        bool heldBefore;
        bool key, keyDown, keyUp;
        bool heldNextFrame;
    };
    // GetKey answers for a key that is down now or was pressed during the frame. In the second row
    // the key is already up again when queried, yet key, keyDown and keyUp are all true, so a tap
    // shorter than a frame is not lost. Press and release marks do not cancel each other either:
    // the last row expects both, with the key still held afterwards.
    const Row rows[] = {
        {"a press", {{true}}, false, true, true, false, true},
        {"a press and a release in one frame", {{true}, {false}}, false, true, true, true, false},
        {"a repeated press of a held key", {{true}, {true}}, true, true, false, false, true},
        {"a release of a key not held", {{false}}, false, false, false, false, false},
        {"a release of a held key", {{false}}, true, false, false, true, false},
        {"a release and a press of a held key", {{false}, {true}}, true, true, true, true, true},
    };
    const KeyCode key = Key("space");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The rows share one manager, and some of them leave the key held.
        Input().ResetInputState();
        if (row.heldBefore)
        {
            Input().SetKeyState(key, true);
            // Ending the frame drops the press mark but keeps the key held, which is the starting
            // point heldBefore stands for.
            Input().EndFrame();
        }
        for (const Event& event : row.events)
            Input().SetKeyState(key, event.down);
        EXPECT_EQ(Input().GetKey(key), row.key);
        EXPECT_EQ(Input().GetKeyDown(key), row.keyDown);
        EXPECT_EQ(Input().GetKeyUp(key), row.keyUp);
        EXPECT_EQ(Input().GetAnyKey(), row.key);
        EXPECT_EQ(Input().GetAnyKeyDown(), row.keyDown);

        // The next frame keeps only what is held.
        Input().EndFrame();
        EXPECT_EQ(Input().GetKey(key), row.heldNextFrame);
        EXPECT_FALSE(Input().GetKeyDown(key));
        EXPECT_FALSE(Input().GetKeyUp(key));
    }
}

TEST_F(InputManagerTest, KeyCodesOutsideTheTableAndNoKeyAreIgnored)
{
    // Valid codes lie above kKeyNone and below kKeyCodeCount. The list takes the nearest codes
    // outside that range and two far ones, since a code used unchecked as a bit index would touch
    // memory outside the table.
    for (KeyCode code : {kKeyNone, -1, kKeyCodeCount, kKeyCodeCount + 1, 1 << 20, -(1 << 20)})
    {
        SCOPED_TRACE(code);
        Input().SetKeyState(code, true);
        EXPECT_FALSE(Input().GetKey(code));
        EXPECT_FALSE(Input().GetKeyDown(code));
        EXPECT_FALSE(Input().GetAnyKey());
        // An unset button of an axis is no key being held.
        EXPECT_FALSE(Input().GetButton(core::string("Jump")));
        // Runs the axis update as well, because an ignored code must not move an axis whose button
        // is unset.
        Input().ProcessInput(0.1f);
        EXPECT_EQ(Axis("Fire3"), 0.0f);
        Input().SetKeyState(code, false);
        EXPECT_FALSE(Input().GetKeyUp(code));
    }
    // The highest code and the mouse buttons share the bits with the keys.
    Input().SetKeyState(kKeyCodeCount - 1, true);
    // Button 6 is set and its neighbour 5 is queried below, so a write that touched more than its
    // own bit would show.
    Input().SetKeyState(kKeyMouse0 + 6, true);
    EXPECT_TRUE(Input().GetKey(kKeyCodeCount - 1));
    EXPECT_TRUE(Input().GetKeyDown(kKeyMouse0 + 6));
    EXPECT_FALSE(Input().GetKey(kKeyMouse0 + 5));
}

TEST_F(InputManagerTest, AKeyAxisRisesBySensitivityAndFallsBackByGravity)
{
    // "Horizontal": sensitivity 3, gravity 3, snap; 0.1 s frames.
    struct Step
    {
        const char* held;  // null: nothing held
        float value;
        float raw;
    };
    // The steps form one continuous run without a reset, so each value builds on the one before
    // and the order matters. A frame moves the value by 3 * 0.1 = 0.3: after 0.9 the next step
    // would give 1.2 and is clamped to 1, and on the way back 0.1 - 0.3 stops at 0. The raw column
    // follows the held key at once, without smoothing.
    const Step steps[] = {
        {"right", 0.3f, 1.0f}, {"right", 0.6f, 1.0f}, {"right", 0.9f, 1.0f}, {"right", 1.0f, 1.0f},
        {"d", 1.0f, 1.0f},  // the second positive button
        {nullptr, 0.7f, 0.0f}, {nullptr, 0.4f, 0.0f}, {nullptr, 0.1f, 0.0f}, {nullptr, 0.0f, 0.0f},
        {nullptr, 0.0f, 0.0f},  // gravity stops at 0
        {"left", -0.3f, -1.0f}, {"a", -0.6f, -1.0f},
        {"right", 0.0f, 1.0f},  // snap: the opposite direction first jumps to 0
        {"right", 0.3f, 1.0f},
        {"left", 0.0f, -1.0f}, {"left", -0.3f, -1.0f},
    };
    KeyCode held = kKeyNone;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << (step.held ? step.held : "none") << " -> " << step.value);
        const KeyCode next = step.held != nullptr ? Key(step.held) : kKeyNone;
        // The old key is released only when the key changes. Otherwise both directions would count
        // as held at a switch from "left" to "right", and the value would stand still.
        if (held != next && held != kKeyNone)
            Input().SetKeyState(held, false);
        if (next != kKeyNone)
            Input().SetKeyState(next, true);
        held = next;
        Frame(0.1f);
        // The value is a sum of rounded steps and needs a tolerance; the raw value is exactly -1,
        // 0 or 1.
        EXPECT_NEAR(Axis("Horizontal"), step.value, 1e-5f);
        EXPECT_EQ(AxisRaw("Horizontal"), step.raw);
    }
}

TEST_F(InputManagerTest, KeyAxisEdgeCases)
{
    // A reference into the manager's own axis list, so the settings and values written here are
    // what the next Frame works with.
    InputAxis& axis = FindAxis("Horizontal", kInputAxisKeyOrMouseButton);

    // Both directions held: the value stays, the raw value is 0.
    axis.value = 0.4f;
    Input().SetKeyState(Key("right"), true);
    Input().SetKeyState(Key("left"), true);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(axis.value, 0.4f);
    EXPECT_EQ(AxisRaw("Horizontal"), 0.0f);
    Input().ResetInputState();

    // Without snap a press against the value adds gravity to the sensitivity.
    axis.snap = false;
    // With snap still on, this press would bring the value to 0 in its first frame, as in the
    // steps of the previous test.
    axis.value = -0.5f;
    Input().SetKeyState(Key("right"), true);
    Frame(0.1f);
    EXPECT_NEAR(axis.value, 0.1f, 1e-5f);  // -0.5 + 0.3, still below 0, + 0.3
    Input().ResetInputState();

    // Inverted, the positive button drives the value toward -1.
    axis.invert = true;
    Input().SetKeyState(Key("right"), true);
    // The value starts at 0 after the reset and moves by -0.3 a frame. The fourth frame would
    // reach -1.2 and is clamped to -1; the fifth shows that it stays there.
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.1f);
    EXPECT_FLOAT_EQ(axis.value, -1.0f);
    EXPECT_EQ(axis.rawValue, -1.0f);
    EXPECT_EQ(AxisRaw("Horizontal"), -1.0f);
}

TEST_F(InputManagerTest, JoystickAxesApplySensitivityAndStretchPastTheDeadZone)
{
    // The default joystick "Horizontal": any joystick, column 0, dead 0.19, sensitivity 1.
    struct Row
    {
        float input;
        float value;
    };
    // What lies past the dead zone is stretched to the full range: 0.595 gives (0.595 - 0.19) / (1
    // - 0.19) = 0.405 / 0.81 = 0.5. An input of exactly 0.19 still gives 0, and inputs beyond 1
    // are clamped.
    const Row rows[] = {
        {0.0f, 0.0f}, {0.1f, 0.0f}, {0.19f, 0.0f}, {-0.19f, 0.0f}, {0.595f, 0.5f}, {-0.595f, -0.5f}, {1.0f, 1.0f},
        {-1.0f, -1.0f}, {2.0f, 1.0f}, {-2.0f, -1.0f},
    };
    InputAxis& horizontal = FindAxis("Horizontal", kInputAxisJoystickAxis);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.input);
        Input().SetJoystickAxisValue(3, 0, row.input);  // joystick 3, combined into row 0
        Frame(0.1f);
        EXPECT_NEAR(horizontal.value, row.value, 1e-5f);
        // The field keeps the input as it came in, before dead zone and clamping, so an input of 2
        // stays 2 here while the value is 1.
        EXPECT_EQ(horizontal.rawValue, row.input);
    }

    // The default joystick "Vertical" is inverted.
    Input().SetJoystickAxisValue(3, 1, 0.595f);
    Frame(0.1f);
    EXPECT_NEAR(FindAxis("Vertical", kInputAxisJoystickAxis).value, -0.5f, 1e-5f);
    // Inversion applies to the raw field too.
    EXPECT_EQ(FindAxis("Vertical", kInputAxisJoystickAxis).rawValue, -0.595f);

    // Sensitivity scales before the dead zone; GetAxisRaw of a joystick axis is its value.
    horizontal.sensitivity = 2.0f;
    // Without a dead zone nothing is stretched, and the result is the scaling alone: 0.25 * 2 =
    // 0.5.
    horizontal.dead = 0.0f;
    Input().SetJoystickAxisValue(3, 0, 0.25f);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(horizontal.value, 0.5f);
    EXPECT_FLOAT_EQ(AxisRaw("Horizontal"), 0.5f);
}

TEST_F(InputManagerTest, AJoystickAxisWhoseDeadZoneIsTheWholeRangeGivesOnlyFullDeflection)
{
    // Stored settings may give a dead zone of 1: nothing is left to stretch, and the value stays
    // a number.
    struct Row
    {
        float input;
        float value;
    };
    // Inputs short of full deflection, even -0.999, fall into the dead zone, and 3 is clamped to
    // 1.
    const Row rows[] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {-0.999f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {3.0f, 1.0f}};
    InputAxis& horizontal = FindAxis("Horizontal", kInputAxisJoystickAxis);
    horizontal.dead = 1.0f;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.input);
        Input().SetJoystickAxisValue(1, 0, row.input);
        Input().ProcessInput(0.1f);
        // Stretching by the usual formula would divide by 1 - 1 = 0, and for an input of 1 that is
        // 0 / 0. A NaN equals nothing, itself included, so this comparison would catch it.
        EXPECT_EQ(horizontal.value, row.value);
        EXPECT_EQ(AxisRaw("Horizontal"), row.value);
    }
}

TEST_F(InputManagerTest, TheCombinedJoystickRowKeepsTheLargestMagnitude)
{
    Input().SetJoystickAxisValue(1, 0, 0.4f);
    Input().SetJoystickAxisValue(2, 0, -0.7f);
    Input().SetJoystickAxisValue(1, 5, 0.5f);
    Input().SetJoystickAxisValue(4, 5, -0.5f);  // a tie: the lower joystick wins
    Input().SetJoystickAxisValue(0, 7, 0.9f);   // the combined row is recomputed, not kept
    // The combined row is built in the update, so it must run before row 0 is read. A frame time
    // of 0 is enough, as joystick values do not depend on time.
    Input().ProcessInput(0.0f);
    EXPECT_FLOAT_EQ(Input().GetJoystickAxisValue(0, 0), -0.7f);
    EXPECT_FLOAT_EQ(Input().GetJoystickAxisValue(0, 5), 0.5f);
    // No joystick has a value in column 7, so the 0.9 written straight into row 0 is gone.
    EXPECT_EQ(Input().GetJoystickAxisValue(0, 7), 0.0f);
    EXPECT_FLOAT_EQ(Input().GetJoystickAxisValue(1, 0), 0.4f);

    // A joystick axis reads its own row.
    InputAxis& horizontal = FindAxis("Horizontal", kInputAxisJoystickAxis);
    // The axis now reads row 1 and must give that joystick's 0.4, not the -0.7 that won in the
    // combined row.
    horizontal.joyNum = 1;
    horizontal.dead = 0.0f;
    Input().ProcessInput(0.0f);
    EXPECT_FLOAT_EQ(horizontal.value, 0.4f);
}

TEST_F(InputManagerTest, JoystickPositionsOutsideTheTableAreIgnoredAndReadAsZero)
{
    // The table has 17 rows of 28 columns, and row and column must each be checked on their own:
    // {0, 28} computed as a flat index would land on the first cell of row 1. For the last pair,
    // row * 28 would overflow 32 bits.
    const int32_t outside[][2] = {{-1, 0}, {17, 0}, {20, 3}, {0, -1}, {0, 28}, {16, 28}, {1 << 30, 1 << 30}};
    for (const auto& position : outside)
    {
        SCOPED_TRACE(testing::Message() << position[0] << ", " << position[1]);
        Input().SetJoystickAxisValue(position[0], position[1], 1.0f);
        EXPECT_EQ(Input().GetJoystickAxisValue(position[0], position[1]), 0.0f);
    }
    // The last cell of the table, which must still be accepted.
    Input().SetJoystickAxisValue(16, 27, 1.0f);
    EXPECT_EQ(Input().GetJoystickAxisValue(16, 27), 1.0f);

    // An axis of a joystick the table does not have reads 0.
    InputAxis& horizontal = FindAxis("Horizontal", kInputAxisJoystickAxis);
    horizontal.joyNum = 20;
    Input().ProcessInput(0.1f);
    EXPECT_EQ(horizontal.value, 0.0f);
}

TEST_F(InputManagerTest, MouseAxesScaleTheFramesMovement)
{
    struct Row
    {
        int32_t axis;
        float raw;
    };
    Input().mouseDelta = Vector2f(5.0f, -3.0f);
    Input().mouseScrollDelta = Vector2f(7.0f, 2.0f);
    // Axis 0 and 1 read the movement in x and y, 2 the vertical scroll and 3 the horizontal one.
    // Numbers outside 0 to 3 fall back to the vertical scroll, hence 2 for both 4 and -1.
    const Row rows[] = {{0, 5.0f}, {1, -3.0f}, {2, 2.0f}, {3, 7.0f}, {4, 2.0f}, {-1, 2.0f}};
    InputAxis& mouse = FindAxis("Mouse X", kInputAxisMouseMovement);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.axis);
        mouse.axis = row.axis;
        // The update runs without EndFrame, which would zero both deltas and leave the later rows
        // nothing to read.
        Input().ProcessInput(0.1f);
        EXPECT_EQ(mouse.rawValue, row.raw);
        EXPECT_FLOAT_EQ(mouse.value, row.raw * 0.1f);
        // A mouse axis reports its scaled value as its raw value.
        EXPECT_FLOAT_EQ(AxisRaw("Mouse X"), row.raw * 0.1f);
    }
    // No clamping and no dead zone.
    Input().mouseDelta = Vector2f(400.0f, 0.0f);
    Input().ProcessInput(0.1f);
    EXPECT_FLOAT_EQ(Axis("Mouse Y"), 0.0f);
}

TEST_F(InputManagerTest, AxisQueriesOverSeveralAxesOfOneName)
{
    InputAxis& keys = FindAxis("Horizontal", kInputAxisKeyOrMouseButton);
    InputAxis& joystick = FindAxis("Horizontal", kInputAxisJoystickAxis);
    struct Row
    {
        float keys;
        float joystick;
        float axis;
    };
    // The value with the largest magnitude wins and keeps its sign: -0.5 beats 0.3. On a tie the
    // key axis wins, whichever of the two is negative.
    const Row rows[] = {{0.3f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {0.0f, 0.2f, 0.2f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.keys << " " << row.joystick);
        // Both values are written directly and no update follows, since ProcessInput would compute
        // them anew.
        keys.value = row.keys;
        joystick.value = row.joystick;
        EXPECT_EQ(Axis("Horizontal"), row.axis);
    }
    EXPECT_EQ(Axis("NoSuchAxis"), 0.0f);
    EXPECT_EQ(AxisRaw("NoSuchAxis"), 0.0f);
    // Names are matched with regard to case.
    EXPECT_EQ(Axis("horizontal"), 0.0f);
    EXPECT_EQ(Axis(""), 0.0f);
    EXPECT_FALSE(Input().GetButton(core::string("NoSuchAxis")));
    EXPECT_FALSE(Input().GetButtonDown(core::string("")));
}

TEST_F(InputManagerTest, ButtonsAnswerForEveryAxisOfTheirName)
{
    struct Row
    {
        const char* axis;
        const char* key;
    };
    // Three keys answer for "Fire1" and two for "Submit", so a query must not stop at the first
    // axis of that name. The "a" of "Horizontal" drives the axis toward -1, which shows that a
    // negative button counts as well.
    const Row rows[] = {
        {"Fire1", "left ctrl"}, {"Fire1", "mouse 0"}, {"Fire1", "joystick button 0"}, {"Jump", "space"},
        {"Submit", "enter"}, {"Submit", "space"}, {"Cancel", "joystick button 1"}, {"Horizontal", "a"},
    };
    // None of the keys in the table belongs to this axis, so it must stay unpressed throughout.
    const core::string unrelated("Fire3");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.axis << " " << row.key);
        const core::string name(row.axis);
        Input().SetKeyState(Key(row.key), true);
        EXPECT_TRUE(Input().GetButton(name));
        EXPECT_TRUE(Input().GetButtonDown(name));
        EXPECT_FALSE(Input().GetButtonUp(name));
        EXPECT_FALSE(Input().GetButton(unrelated));
        Input().EndFrame();
        EXPECT_TRUE(Input().GetButton(name));
        EXPECT_FALSE(Input().GetButtonDown(name));
        Input().SetKeyState(Key(row.key), false);
        EXPECT_FALSE(Input().GetButton(name));
        EXPECT_TRUE(Input().GetButtonUp(name));
        // Drops the release mark, so the next row starts clean even if its name was used before,
        // as with "Fire1".
        Input().EndFrame();
    }

    // Presses and releases count only for key axes; holding counts for every type.
    InputAxis& joystick = FindAxis("Vertical", kInputAxisJoystickAxis);
    joystick.positiveButton = Key("x");
    const core::string vertical("Vertical");
    Input().SetKeyState(Key("x"), true);
    EXPECT_TRUE(Input().GetButton(vertical));
    EXPECT_FALSE(Input().GetButtonDown(vertical));
    Input().SetKeyState(Key("x"), false);
    EXPECT_FALSE(Input().GetButtonUp(vertical));
}

TEST_F(InputManagerTest, EndFrameAndResetClearTheirPartOfTheState)
{
    // Leaves something in each part of the state: a held key, a moved axis, a key tapped within
    // the frame, a joystick value, mouse data and both strings. Each clearing call below can then
    // be checked for what it drops and what it keeps.
    auto fill = [&] {
        Input().SetKeyState(Key("right"), true);
        // The update comes before "left" is tapped. A tap still counts as held in its frame, and
        // with both directions held the axis would not leave 0.
        Input().ProcessInput(0.1f);
        Input().SetKeyState(Key("left"), true);
        Input().SetKeyState(Key("left"), false);
        Input().SetJoystickAxisValue(2, 3, 0.5f);
        Input().mouseDelta = Vector2f(1.0f, 2.0f);
        Input().mouseScrollDelta = Vector2f(3.0f, 4.0f);
        Input().mousePosition = Vector2f(5.0f, 6.0f);
        Input().inputString = "typed";
        Input().compositionString = "composing";
    };

    fill();
    // What belongs to one frame goes: press and release marks, mouse movement, scrolling and typed
    // text. What lasts stays: held keys, the mouse position, the composition, joystick values and
    // axis values.
    Input().EndFrame();
    EXPECT_TRUE(Input().GetKey(Key("right")));
    EXPECT_FALSE(Input().GetKeyDown(Key("right")));
    EXPECT_FALSE(Input().GetKeyUp(Key("left")));
    EXPECT_EQ(Input().mouseDelta, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(Input().mouseScrollDelta, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(Input().mousePosition, Vector2f(5.0f, 6.0f));
    EXPECT_TRUE(Input().inputString.empty());
    EXPECT_STREQ(Input().compositionString.c_str(), "composing");
    EXPECT_EQ(Input().GetJoystickAxisValue(2, 3), 0.5f);
    EXPECT_NE(Axis("Horizontal"), 0.0f);

    fill();
    // Lets go of held keys, axis values and joystick values too, but leaves the mouse position
    // and, unlike EndFrame, the typed text.
    Input().ResetInputState();
    EXPECT_FALSE(Input().GetAnyKey());
    EXPECT_FALSE(Input().GetKeyUp(Key("left")));
    EXPECT_EQ(Axis("Horizontal"), 0.0f);
    EXPECT_EQ(AxisRaw("Horizontal"), 0.0f);
    EXPECT_EQ(Input().GetJoystickAxisValue(2, 3), 0.0f);
    EXPECT_EQ(Input().mouseDelta, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(Input().mouseScrollDelta, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(Input().mousePosition, Vector2f(5.0f, 6.0f));
    EXPECT_STREQ(Input().inputString.c_str(), "typed");
    EXPECT_STREQ(Input().compositionString.c_str(), "composing");

    // Check-consistency after loading lets go of everything the same way.
    fill();
    Input().CheckConsistency();
    EXPECT_FALSE(Input().GetAnyKey());
    EXPECT_EQ(Axis("Horizontal"), 0.0f);

    // The object model's reset rebuilds the default axes and drops the composition.
    Input().GetAxes().clear();
    Input().GetAxes().emplace_back("Custom");
    Input().Reset();
    // The custom axis must be replaced: defaults appended to it would make 19.
    EXPECT_EQ(Input().GetAxes().size(), 18u);
    EXPECT_TRUE(Input().compositionString.empty());
}

TEST_F(InputManagerTest, AFreshManagerHasItsDocumentedFields)
{
    const InputManager& input = Input();
    EXPECT_FALSE(input.textFieldInput);
    EXPECT_TRUE(input.eatKeyPressOnTextFieldFocus);
    EXPECT_EQ(input.imeCompositionMode, 0);
    EXPECT_FALSE(input.imeIsSelected);
    EXPECT_FALSE(input.quitRequested);
    EXPECT_FALSE(input.quitRequestedSecondary);
    EXPECT_TRUE(input.simulateMouseWithTouches);
    EXPECT_EQ(input.snapshotReserved0, 0u);
    EXPECT_EQ(input.snapshotReserved1, 0u);
    const JoystickAxisTable& table = input.GetJoystickAxisTable();
    // Row 0 combines all joysticks, and rows 1 to 16 belong to one joystick each.
    EXPECT_EQ(table.GetRowCount(), 17);
    for (int32_t row = 0; row < 17; ++row)
    {
        EXPECT_EQ(table.GetColumnCount(row), 28);
        for (int32_t column = 0; column < 28; ++column)
            EXPECT_EQ(table.Get(row, column), 0.0f);
    }
    EXPECT_FALSE(input.GetAnyKey());
}

TEST_F(InputManagerTest, JoystickNamesComeFromTheGlobalRegistry)
{
    FindOrAddRegisteredJoystick("Input manager test pad");
    // Takes the last registered name to be the pad, which holds as long as no other name is
    // registered after it. The registry is global and may already hold names, so the position
    // cannot be assumed to be 0.
    auto positionOfPad = [] {
        dynamic_array<core::string> registered;
        GetRegisteredJoystickNames(registered);
        return registered.size() - 1;
    };
    const size_t position = positionOfPad();

    dynamic_array<core::string> names;
    // The list must be replaced, not extended; a leftover entry would shift the names by one.
    names.push_back(core::string("stale"));
    Input().GetJoystickNames(names);
    // Ends the test here if the list is too short, before the next line indexes past its end.
    ASSERT_GT(names.size(), position);
    EXPECT_STREQ(names[position].c_str(), "Input manager test pad");

    // A disconnected joystick keeps its position and reports an empty name, so the positions of
    // the others do not shift.
    Input().SetJoystickConnected(core::string("Input manager test pad"), false);
    Input().GetJoystickNames(names);
    ASSERT_GT(names.size(), position);
    EXPECT_STREQ(names[position].c_str(), "");
    // Reconnecting brings the name back at the same position, and the global entry is not left
    // disconnected for whatever runs next.
    Input().SetJoystickConnected(core::string("Input manager test pad"), true);
    Input().GetJoystickNames(names);
    EXPECT_STREQ(names[position].c_str(), "Input manager test pad");
}
