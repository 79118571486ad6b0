/*
 * Runs GUIState through short simulated OnGUI passes and checks the control IDs it hands out, the
 * focus neighbours noted in a key-down pass, and the binding of control names. A pass opens with
 * scope.Begin, which replaces the event and attaches a control list, and closes with scope.End.
 * IDs repeat from pass to pass because the same ObjectGUIState is handed in again.
 */
#include <gtest/gtest.h>

#include "Runtime/IMGUI/State/GUIControlIDList.h"
#include "Runtime/IMGUI/State/Tests/GUIStateTestScope.h"
#include "Runtime/Mono/ObjectGUIState.h"

namespace
{
class GUIControlIDTest : public testing::Test
{
protected:
    GUIStateTestScope scope;
    // Declared after scope, so it is destroyed first, while the GUI states still exist.
    ObjectGUIState controls;
};
} // namespace

TEST_F(GUIControlIDTest, IDsOutsideOnGUICountFromTheSharedCounter)
{
    GUIState& state = scope.State();
    const int32_t first = state.GetControlID(5, 0);
    EXPECT_EQ(state.GetControlID(5, 0), first + 1);
    // Another display's state continues the same count: if first is n, the three calls give n, n +
    // 1 and n + 2.
    EXPECT_EQ(GetGUIState(3)->GetControlID(5, 0), first + 2);
    // The same counter feeds the lists.
    scope.Begin(InputEventType::Layout, Vector2f(0.0f, 0.0f), &controls);
    EXPECT_EQ(state.GetControlID(7, 0), first + 3);
    scope.End();
}

TEST_F(GUIControlIDTest, IDsRepeatFromPassToPassAndSkipAheadToAMatchingHint)
{
    GUIState& state = scope.State();
    scope.Begin(InputEventType::Layout, Vector2f(0.0f, 0.0f), &controls);
    const int32_t a = state.GetControlID(1, 0);
    const int32_t b = state.GetControlID(1, 0);
    const int32_t c = state.GetControlID(2, 0);
    const int32_t d = state.GetControlID(3, 0);
    scope.End();
    EXPECT_NE(a, b);

    scope.Begin(InputEventType::Repaint, Vector2f(0.0f, 0.0f), &controls);
    EXPECT_EQ(state.GetControlID(1, 0), a);
    // Equal hints are told apart by their order, so the second request with hint 1 gets b and not
    // a.
    EXPECT_EQ(state.GetControlID(1, 0), b);
    EXPECT_EQ(state.GetControlID(2, 0), c);
    EXPECT_EQ(state.GetControlID(3, 0), d);
    scope.End();

    // The controls of hint 1 vanish: the later controls keep their IDs.
    scope.Begin(InputEventType::Repaint, Vector2f(0.0f, 0.0f), &controls);
    // The list still holds a and b ahead of c; the request for hint 2 passes over both.
    EXPECT_EQ(state.GetControlID(2, 0), c);
    EXPECT_EQ(state.GetControlID(3, 0), d);
    // A control new in this pass is appended with a new ID.
    const int32_t fresh = state.GetControlID(9, 0);
    EXPECT_GT(fresh, d);
    scope.End();
}

TEST_F(GUIControlIDTest, AUsedEventHandsOutMinusOne)
{
    GUIState& state = scope.State();
    InputEvent& event = scope.Begin(InputEventType::MouseDown, Vector2f(0.0f, 0.0f), &controls);
    // Begin returns a reference to the state's own event, so this change is what the next
    // GetControlID calls see.
    event.type = InputEventType::Used;
    EXPECT_EQ(state.GetControlID(1, 1), -1);
    EXPECT_EQ(state.GetControlID(2, 0, Rectf(0.0f, 0.0f, 1.0f, 1.0f)), -1);
    scope.End();
}

TEST_F(GUIControlIDTest, AKeyDownPassRecordsTheFocusableNeighbours)
{
    GUIState& state = scope.State();
    scope.Begin(InputEventType::Layout, Vector2f(0.0f, 0.0f), &controls);
    const int32_t a = state.GetControlID(1, 1);
    const int32_t b = state.GetControlID(1, 1);
    // This control is requested with 2 instead of 1 and sits between b and c, yet the tab
    // information passes over it: b's successor is c.
    const int32_t passive = state.GetControlID(4, 2);
    const int32_t c = state.GetControlID(1, 1);
    scope.End();

    // The focus must be in place before the pass, because the neighbours are gathered while the
    // IDs are requested.
    state.m_KeyboardControl = b;
    scope.Begin(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), &controls);
    // The requests repeat the layout pass's hints and order, so they stand for a, b, passive and c
    // again.
    state.GetControlID(1, 1);
    state.GetControlID(1, 1);
    state.GetControlID(4, 2);
    state.GetControlID(1, 1);
    const GUIControlIDTabInfo tab = GetGUIControlIDTabInfo(controls);
    scope.End();
    EXPECT_EQ(tab.firstFocusable, a);
    EXPECT_EQ(tab.beforeFocused, a);
    EXPECT_EQ(tab.afterFocused, c);
    EXPECT_EQ(tab.lastFocusable, c);
    EXPECT_EQ(tab.focusedFound, 1);
    (void)passive;

    const ObjectGUIState* lists[] = {&controls};
    // The last argument picks the direction: from b, true leads to c and false to a.
    EXPECT_EQ(FindNextKeyboardControl(lists, 1, true), c);
    EXPECT_EQ(FindNextKeyboardControl(lists, 1, false), a);
}

TEST_F(GUIControlIDTest, FocusCyclesAcrossListsAndWraps)
{
    GUIState& state = scope.State();
    ObjectGUIState second;
    scope.Begin(InputEventType::Layout, Vector2f(0.0f, 0.0f), &controls);
    const int32_t a = state.GetControlID(1, 1);
    scope.End();
    scope.Begin(InputEventType::Layout, Vector2f(0.0f, 0.0f), &second);
    const int32_t b = state.GetControlID(1, 1);
    scope.End();

    // A key-down pass with A focused: A's list holds the focus and has no successor.
    state.m_KeyboardControl = a;
    // A list records only its own neighbours, so both need a key-down pass before the search can
    // join them.
    for (ObjectGUIState* list : {&controls, &second})
    {
        scope.Begin(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), list);
        state.GetControlID(1, 1);
        scope.End();
    }
    const ObjectGUIState* lists[] = {&controls, &second};
    EXPECT_EQ(FindNextKeyboardControl(lists, 2, true), b);
    // Backwards from A wraps to the last list.
    EXPECT_EQ(FindNextKeyboardControl(lists, 2, false), b);
    const ObjectGUIState* none[] = {&controls};
    state.m_KeyboardControl = 0;
    scope.Begin(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), &controls);
    state.GetControlID(1, 1);
    scope.End();
    // With focus 0 no list holds the focused control, and the search falls back to the first
    // focusable one.
    EXPECT_EQ(FindNextKeyboardControl(none, 1, true), a);
    // A count of 0 yields 0, the value for no control.
    EXPECT_EQ(FindNextKeyboardControl(nullptr, 0, true), 0);
}

TEST_F(GUIControlIDTest, ControlNamesBindToTheNextIDAndAreDroppedOtherwise)
{
    GUIState& state = scope.State();
    scope.Begin(InputEventType::Layout, Vector2f(0.0f, 0.0f), &controls);
    // The name waits in the state until the next GetControlID takes it, which is why the two names
    // land on different IDs.
    state.SetNextControlName(core::string("first"));
    const int32_t first = state.GetControlID(1, 1);
    state.SetNextControlName(core::string("second"));
    const int32_t second = state.GetControlID(1, 1);
    // A name with no control after it is dropped at the end of the OnGUI.
    state.SetNextControlName(core::string("dangling"));
    scope.End();
    EXPECT_EQ(state.GetNextControlName(), nullptr);

    state.FocusNamedControl(core::string("second"));
    EXPECT_EQ(state.m_KeyboardControl, second);
    EXPECT_EQ(state.GetNameOfFocusedControl(), core::string("second"));
    state.FocusNamedControl(core::string("dangling"));
    // Focusing an unbound name clears the focus; it does not stay on the previous control.
    EXPECT_EQ(state.m_KeyboardControl, 0);

    // Naming the first control again drops its old name; reusing "second" re-binds it.
    scope.Begin(InputEventType::Layout, Vector2f(0.0f, 0.0f), &controls);
    state.SetNextControlName(core::string("alias"));
    EXPECT_EQ(state.GetControlID(1, 1), first);
    state.SetNextControlName(core::string("second"));
    // Hint 2 is new to this list, so the control gets a new ID and the name moves to it from the
    // old one.
    const int32_t again = state.GetControlID(2, 1);
    scope.End();
    state.FocusNamedControl(core::string("first"));
    EXPECT_EQ(state.m_KeyboardControl, 0);
    state.FocusNamedControl(core::string("alias"));
    EXPECT_EQ(state.m_KeyboardControl, first);
    state.FocusNamedControl(core::string("second"));
    EXPECT_EQ(state.m_KeyboardControl, again);
}
