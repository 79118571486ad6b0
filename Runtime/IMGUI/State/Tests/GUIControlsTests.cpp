/*
 * Drives buttons, labels and toggles with one event per pass and checks their result, whether they
 * used the event, and what they leave in the state. The hot control and the keyboard focus live in
 * the GUI state and outlast a pass, so a press and its release can be two separate Begin and End
 * pairs. The remaining tests cover null contents, colour packing and the filtering of event types
 * for the whole GUI and for a single control.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIControls.h"
#include "Runtime/IMGUI/State/GUIEventTypes.h"
#include "Runtime/IMGUI/State/Tests/GUIStateTestScope.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Mono/ObjectGUIState.h"

namespace
{
// Spans x from 10 to 110 and y from 10 to 30. The right and bottom edges are outside, so (20, 15)
// hits and (110, 15) misses.
const Rectf kButtonRect(10.0f, 10.0f, 100.0f, 20.0f);

class GUIControlsTest : public testing::Test
{
protected:
    // One OnGUI over the same control list: the button keeps its ID from pass to pass.
    bool Button(InputEventType type, Vector2f mouse, InputEventType* after = nullptr, uint16_t character = 0)
    {
        InputEvent& event = scope.Begin(type, mouse, &controls);
        // Set after Begin, which replaces the whole event and would wipe it.
        event.character = character;
        const bool result = DoGUIButton(scope.State(), kButtonRect, content, style);
        // Read before End, while the event still belongs to this pass; Used tells that the button
        // consumed it.
        if (after != nullptr)
            *after = event.type;
        scope.End();
        return result;
    }

    GUIStateTestScope scope;
    ObjectGUIState controls;
    GUIContent content;
    GUIStyle style;
};
} // namespace

TEST_F(GUIControlsTest, AButtonIsTrueOnlyOnAReleaseInside)
{
    InputEventType after = InputEventType::Ignore;
    EXPECT_FALSE(Button(InputEventType::MouseDown, Vector2f(20.0f, 15.0f), &after));
    EXPECT_EQ(after, InputEventType::Used);
    // The press makes the button hot and takes the mouse capture, but the click counts only at the
    // release.
    EXPECT_NE(scope.State().GetControlCounters().hotControl, 0);
    EXPECT_EQ(GUIStateTestScope::Counts().takeCapture, 1);
    // A hot button consumes the drag even at x = 200 and stays hot, so the release back inside
    // still counts as a click.
    EXPECT_FALSE(Button(InputEventType::MouseDrag, Vector2f(200.0f, 15.0f), &after));
    EXPECT_EQ(after, InputEventType::Used);
    EXPECT_TRUE(Button(InputEventType::MouseUp, Vector2f(20.0f, 15.0f), &after));
    EXPECT_EQ(scope.State().GetControlCounters().hotControl, 0);
    EXPECT_EQ(GUIStateTestScope::Counts().removeCapture, 1);
    EXPECT_EQ(scope.State().m_Changed, 1);

    // Pressed inside, released outside: false, and the hot control is released.
    EXPECT_FALSE(Button(InputEventType::MouseDown, Vector2f(20.0f, 15.0f)));
    // x = 110 is exactly 10 + 100 and so already outside. The hot control must be given up here
    // too, or later mouse events would stay tied to the button.
    EXPECT_FALSE(Button(InputEventType::MouseUp, Vector2f(110.0f, 15.0f), &after));
    EXPECT_EQ(after, InputEventType::Used);
    EXPECT_EQ(scope.State().GetControlCounters().hotControl, 0);

    // A press on the right or bottom edge is outside.
    EXPECT_FALSE(Button(InputEventType::MouseDown, Vector2f(110.0f, 30.0f), &after));
    EXPECT_EQ(after, InputEventType::MouseDown);
    // A release without a press does nothing.
    EXPECT_FALSE(Button(InputEventType::MouseUp, Vector2f(20.0f, 15.0f), &after));
    EXPECT_EQ(after, InputEventType::MouseUp);
}

TEST_F(GUIControlsTest, SpacePressesAButtonOnlyWithKeyboardFocus)
{
    InputEventType after = InputEventType::Ignore;
    // Character 32 is the space. Without focus the event stays a KeyDown, and this pass also
    // creates the ID that the next lines work out.
    EXPECT_FALSE(Button(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), &after, 32));
    EXPECT_EQ(after, InputEventType::KeyDown);
    // The button's ID: the first of this list.
    const int32_t id = scope.State().GetControlCounters().nextPermanentControlID - 1;
    scope.State().m_KeyboardControl = id;
    EXPECT_TRUE(Button(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), &after, 32));
    EXPECT_EQ(after, InputEventType::Used);
}

TEST_F(GUIControlsTest, ALabelTooltipOnlyOnRepaintInsideTheVisibleClip)
{
    GUIState& state = scope.State();
    content.tooltip.AssignUTF8("tip");
    struct Row
    {
        const char* name;
        InputEventType type;
        Vector2f mouse;
        bool clipAway; // push a clip that hides the label's place
        bool expectTooltip;
    };
    const Row rows[] = {
        {"repaint inside", InputEventType::Repaint, Vector2f(20.0f, 15.0f), false, true},
        {"layout inside", InputEventType::Layout, Vector2f(20.0f, 15.0f), false, false},
        {"repaint outside", InputEventType::Repaint, Vector2f(200.0f, 15.0f), false, false},
        {"repaint inside but clipped away", InputEventType::Repaint, Vector2f(20.0f, 15.0f), true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        scope.Begin(row.type, row.mouse, &controls);
        if (row.clipAway)
        {
            // A group at (0, 0, 15, 15): the label's rect in its coordinates still holds the mouse,
            // but the mouse lies outside what the group shows.
            Vector2f scroll(0.0f, 0.0f);
            // The clip starts at the origin without scrolling, so coordinates do not shift: the
            // mouse at (20, 15) stays inside the label, but lies past the clip's right edge 15 and
            // its bottom edge 14.
            state.GetClipState().Push(state.GetEvent(), Rectf(0.0f, 0.0f, 15.0f, 14.0f), scroll, Vector2f(0.0f, 0.0f), false);
        }
        DoGUILabel(state, kButtonRect, content, style);
        // Checked before End, which drops the tooltip, as the last check of the loop confirms.
        EXPECT_EQ(state.GetMouseTooltip() != nullptr, row.expectTooltip);
        if (row.clipAway)
            state.GetClipState().Pop(state.GetEvent());
        scope.End();
        EXPECT_EQ(state.GetMouseTooltip(), nullptr);
    }
}

TEST_F(GUIControlsTest, AToggleReleasedOutsideKeepsItsValue)
{
    GUIState& state = scope.State();
    // Requested outside a pass and handed to the toggle explicitly, so the ID stays the same
    // although the passes below have no control list.
    const int32_t id = state.GetControlID(0, 1);
    // Returns the toggle's new value. Nothing is stored between calls; the old value is passed in
    // each time.
    const auto toggle = [&](InputEventType type, Vector2f mouse, bool value) {
        scope.Begin(type, mouse, nullptr);
        const bool result = DoGUIToggle(state, kButtonRect, id, value, content, style);
        scope.End();
        return result;
    };
    EXPECT_FALSE(toggle(InputEventType::MouseDown, Vector2f(20.0f, 15.0f), false));
    EXPECT_EQ(state.GetControlCounters().hotControl, id);
    // A release outside returns the value passed in and still frees the hot control.
    EXPECT_FALSE(toggle(InputEventType::MouseUp, Vector2f(300.0f, 15.0f), false));
    EXPECT_EQ(state.GetControlCounters().hotControl, 0);
    EXPECT_FALSE(toggle(InputEventType::MouseDown, Vector2f(20.0f, 15.0f), false));
    EXPECT_TRUE(toggle(InputEventType::MouseUp, Vector2f(20.0f, 15.0f), false));
    state.m_KeyboardControl = id;
    // Written out without the lambda, because the character has to be set between Begin and the
    // toggle.
    scope.Begin(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), nullptr);
    state.GetEvent().character = 32;
    // The space key with focus flips true to false.
    EXPECT_FALSE(DoGUIToggle(state, kButtonRect, id, true, content, style));
    scope.End();
}

TEST_F(GUIControlsTest, TooltipsNeverOutliveOneOnGUI)
{
    GUIState& state = scope.State();
    scope.Begin(InputEventType::Repaint, Vector2f(0.0f, 0.0f), &controls);
    state.SetTooltip(UTF16String("both"));
    // Stops the test on null, since the next lines dereference the pointer. One SetTooltip call is
    // expected to fill both the tooltip and the mouse tooltip.
    ASSERT_NE(state.GetTooltip(), nullptr);
    EXPECT_EQ(state.GetTooltip()->GetLength(), 4);
    EXPECT_EQ(state.GetMouseTooltip()->GetLength(), 4);
    scope.End();
    EXPECT_EQ(state.GetTooltip(), nullptr);
}

TEST(GUIContentConversion, ANullContentWarnsEachTime)
{
    LogCapture log;
    GUIContent content;
    // A nonzero image makes visible that the report also resets the content.
    content.image = 7;
    ReportNullGUIContent(content);
    ReportNullGUIContent(content);
    EXPECT_EQ(log.CountContaining("GUIContent is null. Use GUIContent.none."), 2u);
    EXPECT_EQ(content.image, 0);
    EXPECT_EQ(content.text.GetLength(), 0);
}

TEST(GUIColorPacking, PacksRoundedClampedChannels)
{
    struct Row
    {
        ColorRGBAf color;
        // Red is the lowest byte and alpha the highest: channels 0.5, 2, -1 and 1 become the bytes
        // 80, FF, 00 and FF from low to high, which reads 0xFF00FF80.
        uint32_t packed;
    };
    const Row rows[] = {
        {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0xFFFFFFFFu},
        {ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0x00000000u},
        {ColorRGBAf(0.5f, 2.0f, -1.0f, 1.0f), 0xFF00FF80u}, // 127.5 + 0.5 truncates to 128
        {ColorRGBAf(0.001f, 0.0f, 0.0f, 0.0019f), 0x00000000u}, // 0.48 + 0.5 truncates to 0
        {ColorRGBAf(0.0f, 0.0f, 0.0f, 0.002f), 0x01000000u},
        {ColorRGBAf(0.0f / 0.0f, 0.0f, 0.0f, 1.0f), 0xFF000000u}, // NaN packs as 0
    };
    for (const Row& row : rows)
        EXPECT_EQ(PackGUIColor(row.color), row.packed);
}

TEST_F(GUIControlsTest, EventTypesForTheGUIAndForOneControl)
{
    GUIState& state = scope.State();
    InputEvent& event = scope.Begin(InputEventType::KeyDown, Vector2f(20.0f, 15.0f), &controls);
    state.m_Enabled = 0;
    // A disabled GUI sees a key press as Ignore, while the event itself keeps its type; Repaint
    // still gets through, so disabled controls are drawn.
    EXPECT_EQ(GetGUIEventType(state, event), InputEventType::Ignore);
    EXPECT_EQ(event.type, InputEventType::KeyDown);
    event.type = InputEventType::Repaint;
    EXPECT_EQ(GetGUIEventType(state, event), InputEventType::Repaint);
    state.m_Enabled = 1;

    // A hot control and the mouse outside the clip: mouse events are the hot control's alone.
    Vector2f scroll(0.0f, 0.0f);
    // The mouse at (20, 15) is far outside a clip at (100, 100), which turns the clip state off.
    // The assertion settles this before the filter checks depend on it.
    state.GetClipState().Push(event, Rectf(100.0f, 100.0f, 10.0f, 10.0f), scroll, Vector2f(0.0f, 0.0f), false);
    ASSERT_FALSE(state.GetClipState().GetEnabled());
    state.GetControlCounters().hotControl = 42;
    event.type = InputEventType::MouseDrag;
    EXPECT_EQ(GetGUIEventTypeForControl(state, event, 42), InputEventType::MouseDrag);
    EXPECT_EQ(GetGUIEventTypeForControl(state, event, 43), InputEventType::Ignore);
    event.type = InputEventType::KeyDown;
    // Key events follow the keyboard focus and not the hot control: 44 gets the event although 42
    // is hot.
    state.m_KeyboardControl = 44;
    EXPECT_EQ(GetGUIEventTypeForControl(state, event, 44), InputEventType::KeyDown);
    EXPECT_EQ(GetGUIEventTypeForControl(state, event, 43), InputEventType::Ignore);
    state.GetControlCounters().hotControl = 0;
    event.type = InputEventType::MouseDown;
    // With no hot control, a press outside the clip belongs to nobody.
    EXPECT_EQ(GetGUIEventTypeForControl(state, event, 43), InputEventType::Ignore);
    state.GetClipState().Pop(event);
    scope.End();
}
