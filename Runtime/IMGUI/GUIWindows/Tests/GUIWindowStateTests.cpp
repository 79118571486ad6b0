/*
 * Runs windows through whole GUI passes and checks the records GUIWindowState keeps between them.
 * The fixture registers one behaviour that declares each entry of a list and then runs an optional
 * extra body, so a test changes the list, sends events through the scope and reads back the
 * returned rectangles or the kept state. Window contents are functions stored by window ID in
 * WindowBodies. Most positions are chosen so that a point hits exactly one window.
 */
#include <cfloat>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindowState.h"
#include "Runtime/IMGUI/Manager/Tests/GUIDispatchTestScope.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIControls.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"

namespace
{
// A behaviour that declares windows every pass, keeping what each declaration returned.
class GUIWindowTest : public testing::Test
{
protected:
    struct Declared
    {
        int32_t id;
        Rectf rect;
        bool modal = false;
    };

    // The lambda reads windows and body on each pass, so a test can change them after SetUp and
    // see the effect on the next event.
    void SetUp() override
    {
        behaviour.onGUI = [this](GUIState& state) {
            for (Declared& window : windows)
            {
                GUIWindowDeclaration declaration;
                declaration.id = window.id;
                declaration.rect = window.rect;
                // DoWindow stores this as func, and a window with a null func would never have its
                // callback run.
                declaration.func = GUIDispatchTestScope::FakeManagedObject();
                declaration.isModal = window.modal;
                returned[window.id] = GUIWindowState::DoWindow(state, declaration);
                // As scripts do: rect = GUI.Window(id, rect, ...).
                if (writeBack)
                    window.rect = returned[window.id];
            }
            if (body)
                body(state);
        };
        scope.Register(behaviour);
    }

    // Dereferences the kept state without a check, so call it only after a pass that declared a
    // window.
    GUIWindowState& Windows() { return *scope.Manager().GetKeptWindowState(0); }

    GUIDispatchTestScope scope;
    TestGUIBehaviour behaviour;
    std::vector<Declared> windows;
    std::map<int32_t, Rectf> returned;
    std::function<void(GUIState&)> body;
    // Passing the result back is what keeps a moved window in place, as the record overrides only
    // one declaration.
    bool writeBack = true;
};
} // namespace

TEST_F(GUIWindowTest, AWindowDeclaredInsideAnotherReturnsAZeroRectangle)
{
    LogCapture log;
    windows = {{1, Rectf(10.0f, 10.0f, 100.0f, 100.0f)}};
    // Starts as a nonzero rectangle, so the zero result below shows that the callback ran and
    // assigned it.
    Rectf inner(1.0f, 1.0f, 1.0f, 1.0f);
    GUIDispatchTestScope::WindowBodies()[1] = [&](GUIState& state, int32_t) {
        GUIWindowDeclaration declaration;
        declaration.id = 2;
        declaration.rect = Rectf(0.0f, 0.0f, 5.0f, 5.0f);
        declaration.func = GUIDispatchTestScope::FakeManagedObject();
        inner = GUIWindowState::DoWindow(state, declaration);
    };
    scope.Repaint();
    EXPECT_EQ(inner, Rectf());
    EXPECT_TRUE(log.Contains("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path."));
    // The refused window 2 left no record behind.
    EXPECT_EQ(Windows().GetWindowCount(), 1);
}

TEST_F(GUIWindowTest, AClickFocusesAndFrontsInTheSameMouseDown)
{
    windows = {{1, Rectf(0.0f, 0.0f, 100.0f, 100.0f)}, {2, Rectf(50.0f, 50.0f, 100.0f, 100.0f)}};
    scope.Repaint();
    // Both overlap at (60, 60); window 1 was declared first and is in front.
    EXPECT_EQ(Windows().GetWindowAt(0)->id, 1);
    // Differs from both -1 (no focus) and the window IDs, so a callback that never runs fails the
    // test.
    int32_t focusedDuringClick = -2;
    GUIDispatchTestScope::WindowBodies()[2] = [&](GUIState& state, int32_t) {
        if (state.GetEvent().type == InputEventType::MouseDown)
            focusedDuringClick = state.GetWindowState()->GetFocusedWindowID();
    };
    // Window 2 covers 50 to 150 on both axes and window 1 ends at 100, so only window 2 is hit.
    // The body's check happens during the press, which proves focus was set before the callback.
    scope.Send(InputEventType::MouseDown, Vector2f(140.0f, 140.0f));
    EXPECT_EQ(focusedDuringClick, 2);
    EXPECT_EQ(Windows().GetFocusedWindowID(), 2);
    EXPECT_EQ(Windows().GetWindowAt(0)->id, 2);
    // A click outside every window leaves none focused.
    scope.Send(InputEventType::MouseDown, Vector2f(400.0f, 400.0f));
    EXPECT_EQ(Windows().GetFocusedWindowID(), -1);
}

TEST_F(GUIWindowTest, ADraggedWindowKeepsItsPlaceAlthoughTheScriptPassesTheOldRectangle)
{
    windows = {{1, Rectf(10.0f, 10.0f, 100.0f, 80.0f)}};
    GUIDispatchTestScope::WindowBodies()[1] = [](GUIState& state, int32_t) {
        // The drag area is the top 20 units of the window, in the window's own coordinates.
        GUIWindowState::DragWindow(state, Rectf(0.0f, 0.0f, 100.0f, 20.0f));
    };
    scope.Repaint();
    // Window coordinates (10, 5), inside the drag area, which also becomes the drag offset.
    scope.Send(InputEventType::MouseDown, Vector2f(20.0f, 15.0f));
    EXPECT_NE(scope.State().GetControlCounters().hotControl, 0);
    scope.Send(InputEventType::MouseDrag, Vector2f(50.0f, 35.0f));
    scope.Send(InputEventType::MouseUp, Vector2f(50.0f, 35.0f));
    EXPECT_EQ(scope.State().GetControlCounters().hotControl, 0);
    scope.Repaint();
    // (50, 35) minus the offset (10, 5) gives the corner (40, 30); the size stays 100 by 80.
    EXPECT_EQ(returned[1], Rectf(40.0f, 30.0f, 100.0f, 80.0f));
    EXPECT_EQ(Windows().GetWindowRect(1), Rectf(40.0f, 30.0f, 100.0f, 80.0f));
}

TEST_F(GUIWindowTest, DragWindowOutsideAWindowCallbackIsRefused)
{
    LogCapture log;
    // body runs in the behaviour's own GUI code, where no window callback is active.
    body = [](GUIState& state) { GUIWindowState::DragWindow(state, Rectf(0.0f, 0.0f, 10.0f, 10.0f)); };
    scope.Repaint();
    // Only a lower bound is checked, so the test does not depend on how many GUI passes one
    // Repaint makes.
    EXPECT_GE(log.CountContaining("Dragwindow can only be called within a window callback"), 1u);
}

TEST_F(GUIWindowTest, AnUndeclaredWindowDisappearsAtTheNextLayoutAndTakesTheFocus)
{
    windows = {{1, Rectf(0.0f, 0.0f, 100.0f, 100.0f)}, {2, Rectf(200.0f, 0.0f, 100.0f, 100.0f)}};
    scope.Repaint();
    scope.Send(InputEventType::MouseDown, Vector2f(250.0f, 50.0f));
    EXPECT_EQ(Windows().GetFocusedWindowID(), 2);
    windows = {{1, Rectf(0.0f, 0.0f, 100.0f, 100.0f)}};
    // Windows are dropped only in the layout branch of EndWindows, so the count of 1 also shows
    // that layout ran.
    scope.Repaint();
    EXPECT_EQ(Windows().GetWindowCount(), 1);
    // An unknown ID gives a zero rectangle, and focus fell back to -1 because no remaining window
    // had the focused ID.
    EXPECT_EQ(Windows().GetWindowRect(2), Rectf());
    EXPECT_EQ(Windows().GetFocusedWindowID(), -1);
}

TEST_F(GUIWindowTest, AModalWindowBlocksOtherControlsAndFocusing)
{
    windows = {{1, Rectf(0.0f, 0.0f, 100.0f, 100.0f)}, {9, Rectf(300.0f, 300.0f, 50.0f, 50.0f), true}};
    GUIStyle style;
    GUIContent content;
    bool clicked = false;
    body = [&](GUIState& state) {
        if (DoGUIButton(state, Rectf(150.0f, 150.0f, 50.0f, 20.0f), content, style))
            clicked = true;
    };
    scope.Repaint();
    EXPECT_TRUE(Windows().HasModalWindow());
    // The press lies outside the modal window, which still receives it first; as nothing uses it
    // there, it becomes Ignore before the button's code runs.
    EXPECT_EQ(scope.Send(InputEventType::MouseDown, Vector2f(160.0f, 155.0f)), InputEventType::Ignore);
    scope.Send(InputEventType::MouseUp, Vector2f(160.0f, 155.0f));
    EXPECT_FALSE(clicked);
    Windows().FocusWindow(1);
    // Checks only that the request for window 1 was refused; the modal window's own ID is accepted
    // just below.
    EXPECT_NE(Windows().GetFocusedWindowID(), 1);
    Windows().FocusWindow(9);
    EXPECT_EQ(Windows().GetFocusedWindowID(), 9);

    // Without the modal window the button works.
    windows = {{1, Rectf(0.0f, 0.0f, 100.0f, 100.0f)}};
    scope.Repaint();
    EXPECT_FALSE(Windows().HasModalWindow());
    scope.Send(InputEventType::MouseDown, Vector2f(160.0f, 155.0f));
    scope.Send(InputEventType::MouseUp, Vector2f(160.0f, 155.0f));
    EXPECT_TRUE(clicked);
}

TEST_F(GUIWindowTest, ASecondModalWindowIsRefused)
{
    LogCapture log;
    windows = {{8, Rectf(0.0f, 0.0f, 50.0f, 50.0f), true}, {9, Rectf(300.0f, 300.0f, 60.0f, 60.0f), true}};
    scope.Repaint();
    EXPECT_TRUE(log.Contains("You cannot show two modal windows at once"));
    // Window 9 has no record, so this is its declared rectangle handed straight back.
    EXPECT_EQ(returned[9], Rectf(300.0f, 300.0f, 60.0f, 60.0f));
    EXPECT_EQ(Windows().GetModalWindow()->id, 8);
}

TEST_F(GUIWindowTest, BringWindowToBackAndFrontRenumberTheDepths)
{
    windows = {{1, Rectf(0.0f, 0.0f, 10.0f, 10.0f)}, {2, Rectf(20.0f, 0.0f, 10.0f, 10.0f)}, {3, Rectf(40.0f, 0.0f, 10.0f, 10.0f)}};
    scope.Repaint();
    GUIWindowState& state = Windows();
    ASSERT_EQ(state.GetWindowCount(), 3);
    // All three were created with depth -1, and the stable sort numbered them 0, 1, 2 in
    // declaration order.
    EXPECT_EQ(state.FindWindow(1)->depth, 0);
    EXPECT_EQ(state.FindWindow(3)->depth, 2);
    state.BringWindowToBack(1);
    // Largest depth 2 plus 1; the value stands until the sort below turns the order into 2, 3, 1.
    EXPECT_EQ(state.FindWindow(1)->depth, 3);
    state.SortIfNeeded();
    EXPECT_EQ(state.FindWindow(1)->depth, 2);
    EXPECT_EQ(state.FindWindow(2)->depth, 0);
    state.BringWindowToFront(1);
    // The depths are 0 to 2 again, so the smallest, 0, minus 1 gives -1.
    EXPECT_EQ(state.FindWindow(1)->depth, -1);
    state.SortIfNeeded();
    EXPECT_EQ(state.GetWindowAt(0)->id, 1);
}

TEST_F(GUIWindowTest, WindowsBoundsStartFromRightAndBottomZero)
{
    windows = {{1, Rectf(-50.0f, -50.0f, 20.0f, 20.0f)}};
    scope.Repaint();
    // The window's right and bottom edges are at -30, but the maximum starts at 0, so the bounds
    // run from -50 to 0 and are 50 wide and high.
    EXPECT_EQ(Windows().GetWindowsBounds(), Rectf(-50.0f, -50.0f, 50.0f, 50.0f));
    windows.clear();
    // Layout deletes the last window, leaving nothing to include.
    scope.Repaint();
    EXPECT_EQ(Windows().GetWindowsBounds(), Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX));
}

TEST_F(GUIWindowTest, MoveWindowWinsOverTheNextDeclaration)
{
    windows = {{1, Rectf(0.0f, 0.0f, 10.0f, 10.0f)}};
    scope.Repaint();
    Windows().MoveWindow(1, Rectf(5.0f, 6.0f, 7.0f, 8.0f));
    // The first declaration after the move returns the moved rectangle, and write-back stores it
    // in the list for later passes.
    scope.Repaint();
    EXPECT_EQ(returned[1], Rectf(5.0f, 6.0f, 7.0f, 8.0f));
    // Without a move the script's rectangle is stored.
    windows[0].rect = Rectf(1.0f, 2.0f, 3.0f, 4.0f);
    scope.Repaint();
    EXPECT_EQ(returned[1], Rectf(1.0f, 2.0f, 3.0f, 4.0f));
}
