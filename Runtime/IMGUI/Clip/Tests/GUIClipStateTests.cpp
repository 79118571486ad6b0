/*
 * Checks the clip stack by sending hand-made events through BeginOnGUI, Push, Pop, SetMatrix and
 * EndOnGUI, then reading the event, the rectangles and what the recording device received. Stack
 * misuse is checked through captured log text. Cases that look at the device use a Repaint, since
 * the other event types never reach the projection.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/IMGUI/Clip/GUIClipState.h"
#include "Runtime/IMGUI/Clip/Tests/RecordingGUIDeviceTarget.h"
#include "Runtime/Player/Input/InputEvent.h"

namespace
{
// Without a delta the previous mouse position equals the current one.
InputEvent MakeClipEvent(InputEventType type, Vector2f mouse, Vector2f delta = Vector2f(0.0f, 0.0f))
{
    InputEvent event(0);
    event.type = type;
    event.mousePosition = mouse;
    event.delta = delta;
    return event;
}

void ExpectRect(const Rectf& actual, const Rectf& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}

// gtest builds a new fixture for each test, so a test starts with an empty stack and fresh
// recordings.
class GUIClipStateTest : public testing::Test
{
protected:
    RecordingGUIDeviceTarget device;
    GUIClipState clip;
};
} // namespace

TEST_F(GUIClipStateTest, AfterBeginOnGUIClipAndUnclipAreTheIdentity)
{
    InputEvent event = MakeClipEvent(InputEventType::MouseDown, Vector2f(33.0f, 44.0f));
    clip.BeginOnGUI(event);
    EXPECT_EQ(clip.GetCount(), 1);
    // The last point lies outside a usual screen but inside the root: -500 + 10000 - 10000 is -500
    // again.
    const Vector2f points[] = {Vector2f(0.0f, 0.0f), Vector2f(33.0f, 44.0f), Vector2f(-500.0f, 9000.0f)};
    for (const Vector2f& p : points)
    {
        EXPECT_FLOAT_EQ(clip.ClipPoint(p).x, p.x);
        EXPECT_FLOAT_EQ(clip.ClipPoint(p).y, p.y);
        EXPECT_FLOAT_EQ(clip.UnclipPoint(p).x, p.x);
        EXPECT_FLOAT_EQ(clip.UnclipPoint(p).y, p.y);
    }
    EXPECT_FLOAT_EQ(event.mousePosition.x, 33.0f);
    // (33, 44) lies within the root's -10000 to 30000, so the mouse counts as inside.
    EXPECT_TRUE(clip.GetEnabled());
}

TEST_F(GUIClipStateTest, PushCutsToTheParentAndCorrectsTheScrollOffset)
{
    InputEvent event = MakeClipEvent(InputEventType::Layout, Vector2f(50.0f, 50.0f));
    clip.BeginOnGUI(event);
    // Directly under the root the rectangle keeps its screen place.
    Vector2f scroll(0.0f, 0.0f);
    clip.Push(event, Rectf(10.0f, 10.0f, 200.0f, 200.0f), scroll, Vector2f(0.0f, 0.0f), false);
    ExpectRect(clip.GetTopmostRect(), Rectf(10.0f, 10.0f, 200.0f, 200.0f));
    // The mouse at 50 less the clip's position of 10.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 40.0f);

    Vector2f inner(0.0f, 0.0f);
    // The left edge falls on screen x -20 + 10 = -10, which is 20 left of the parent's edge. The
    // right edge stays at 90, so 80 of the 100 remain and the caller's scroll offset becomes -20.
    clip.Push(event, Rectf(-20.0f, 0.0f, 100.0f, 50.0f), inner, Vector2f(0.0f, 0.0f), false);
    ExpectRect(clip.GetTopmostRect(), Rectf(10.0f, 10.0f, 80.0f, 50.0f));
    EXPECT_FLOAT_EQ(inner.x, -20.0f);
    EXPECT_FLOAT_EQ(inner.y, 0.0f);
    // The pushed rectangle is kept uncut beside the screen one.
    ExpectRect(clip.GetTopRect(), Rectf(-20.0f, 0.0f, 100.0f, 50.0f));
}

TEST_F(GUIClipStateTest, ARectangleRightOfItsParentHasNoWidthAndAnInfiniteClipScale)
{
    // It has to be a Repaint, or no clip matrix would be stored to look at.
    InputEvent event = MakeClipEvent(InputEventType::Repaint, Vector2f(0.0f, 0.0f));
    clip.BeginOnGUI(event);
    Vector2f scroll(0.0f, 0.0f);
    clip.Push(event, Rectf(10.0f, 10.0f, 100.0f, 100.0f), scroll, Vector2f(0.0f, 0.0f), false);
    Vector2f inner(0.0f, 0.0f);
    // The parent ends at 10 + 100 = 110 and this one starts at 310, so nothing of its width is
    // left. Vertically it fits, 10 to 60, and keeps its 50.
    clip.Push(event, Rectf(300.0f, 0.0f, 50.0f, 50.0f), inner, Vector2f(0.0f, 0.0f), false);
    EXPECT_FLOAT_EQ(clip.GetTopmostRect().width, 0.0f);
    EXPECT_FLOAT_EQ(clip.GetVisibleRect().width, 0.0f);
    EXPECT_TRUE(std::isinf(device.clipMatrix.Get(0, 0)));
    EXPECT_FLOAT_EQ(device.clipMatrix.Get(1, 1), 0.875f / 50.0f);
}

TEST_F(GUIClipStateTest, BalanceErrorsOnEndOnGUI)
{
    struct Row
    {
        const char* name;
        InputEventType type;
        int32_t extraPushes;
        int32_t pops;
        const char* message; // null: no message
    };
    // Two pushes and one pop leave the root and one clip, which is reported for a live event only.
    const Row rows[] = {
        {"only the root left", InputEventType::MouseDown, 0, 0, nullptr},
        {"push twice, pop once", InputEventType::MouseDown, 2, 1, "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"},
        {"a used event reports nothing", InputEventType::Used, 2, 1, nullptr},
        {"an ignored event reports nothing", InputEventType::Ignore, 2, 1, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogCapture log;
        InputEvent event = MakeClipEvent(InputEventType::MouseDown, Vector2f(70.0f, 80.0f), Vector2f(3.0f, 4.0f));
        clip.BeginOnGUI(event);
        for (int32_t i = 0; i < row.extraPushes; ++i)
        {
            Vector2f scroll(0.0f, 0.0f);
            clip.Push(event, Rectf(5.0f, 5.0f, 100.0f, 100.0f), scroll, Vector2f(0.0f, 0.0f), false);
        }
        for (int32_t i = 0; i < row.pops; ++i)
            clip.Pop(event);
        // The type changes only now, so that pushes and pops run under the same event in every row
        // and just the check in EndOnGUI differs.
        event.type = row.type;
        clip.EndOnGUI(event);
        if (row.message != nullptr)
            EXPECT_EQ(log.CountContaining(row.message), 1u);
        else
            EXPECT_TRUE(log.Empty());
        // The event is back in screen coordinates either way, and no clip outlives the OnGUI.
        EXPECT_EQ(clip.GetCount(), 0);
        // Inside the clip at 5 the mouse had read 65. The previous y was 80 - 4 = 76, and 80 - 76
        // gives the delta of 4 back.
        EXPECT_FLOAT_EQ(event.mousePosition.x, 70.0f);
        EXPECT_FLOAT_EQ(event.delta.y, 4.0f);
    }
}

TEST_F(GUIClipStateTest, MisuseKeepsAUsableRoot)
{
    LogCapture log;
    InputEvent event = MakeClipEvent(InputEventType::MouseDown, Vector2f(0.0f, 0.0f));
    Vector2f scroll(0.0f, 0.0f);
    // Comes before any BeginOnGUI, so there is no root to serve as the parent.
    clip.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), scroll, Vector2f(0.0f, 0.0f), false);
    EXPECT_TRUE(log.Contains("GUIClip pushing empty stack not allowed."));
    clip.BeginOnGUI(event);
    clip.Pop(event);
    EXPECT_TRUE(log.Contains("Invalid GUIClip stack popping"));
    EXPECT_EQ(clip.GetCount(), 1);
    clip.EndOnGUI(event);
    // The first call emptied the stack; this second one finds no root and reports it.
    clip.EndOnGUI(event);
    EXPECT_TRUE(log.Contains("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)"));
}

TEST_F(GUIClipStateTest, AZeroZMatrixIsRefusedWithTheQuotedText)
{
    LogCapture log;
    InputEvent event = MakeClipEvent(InputEventType::MouseDown, Vector2f(0.0f, 0.0f));
    clip.BeginOnGUI(event);
    Matrix4x4f scaled;
    scaled.SetIdentity();
    scaled.Set(0, 0, 2.0f);
    clip.SetMatrix(event, scaled);
    Matrix4x4f flat;
    flat.SetIdentity();
    // A zero on the diagonal makes the determinant 0, so there is no inverse.
    flat.Set(2, 2, 0.0f);
    clip.SetMatrix(event, flat);
    EXPECT_EQ(log.CountContaining("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"), 1u);
    // The scale from the earlier, accepted call is still in force, which shows that the refusal
    // changed nothing.
    EXPECT_FLOAT_EQ(clip.GetMatrix().Get(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(clip.GetMatrix().Get(2, 2), 1.0f);
    // Under the scaled matrix a point maps through it.
    EXPECT_FLOAT_EQ(clip.UnclipPoint(Vector2f(10.0f, 10.0f)).x, 20.0f);
    // ClipPoint goes through the inverse matrix: 20 / 2 = 10, with no offset under the root.
    EXPECT_FLOAT_EQ(clip.ClipPoint(Vector2f(20.0f, 10.0f)).x, 10.0f);
}

TEST_F(GUIClipStateTest, TheWheelKeepsItsDeltaOtherEventsGetItInLocalCoordinates)
{
    Matrix4x4f scaled;
    scaled.SetIdentity();
    scaled.Set(0, 0, 2.0f);
    scaled.Set(1, 1, 2.0f);
    for (InputEventType type : {InputEventType::ScrollWheel, InputEventType::MouseDrag})
    {
        InputEvent event = MakeClipEvent(type, Vector2f(40.0f, 40.0f), Vector2f(4.0f, 6.0f));
        clip.BeginOnGUI(event);
        // The mouse goes from 40 to 40 / 2 = 20. The previous position was (36, 34) and becomes
        // (18, 17), so the drag's delta turns into (2, 3), while the wheel keeps (4, 6).
        clip.SetMatrix(event, scaled);
        if (type == InputEventType::ScrollWheel)
        {
            EXPECT_FLOAT_EQ(event.delta.x, 4.0f);
            EXPECT_FLOAT_EQ(event.delta.y, 6.0f);
        }
        else
        {
            EXPECT_FLOAT_EQ(event.delta.x, 2.0f);
            EXPECT_FLOAT_EQ(event.delta.y, 3.0f);
        }
        EXPECT_FLOAT_EQ(event.mousePosition.x, 20.0f);
    }
}

TEST_F(GUIClipStateTest, ARepaintProjectsOntoTheActiveRenderTextureElseTheDisplay)
{
    InputEvent event = MakeClipEvent(InputEventType::Repaint, Vector2f(0.0f, 0.0f));
    clip.BeginOnGUI(event);
    // No render texture size is set yet, so these come from the display.
    EXPECT_EQ(device.projectionWidth, 640);
    EXPECT_EQ(device.projectionHeight, 480);
    device.renderTextureWidth = 256;
    device.renderTextureHeight = 128;
    Vector2f scroll(0.0f, 0.0f);
    clip.Push(event, Rectf(0.0f, 0.0f, 256.0f, 128.0f), scroll, Vector2f(0.0f, 0.0f), false);
    EXPECT_EQ(device.projectionWidth, 256);
    EXPECT_EQ(device.projectionHeight, 128);
    // The clip's top-left corner (0, 0) lands at the top-left of clip space.
    const Matrix4x4f& m = device.projection;
    // The last column is where local (0, 0) lands. Clip space has y pointing up, so the top-left
    // corner is (-1, 1).
    EXPECT_NEAR(m.Get(0, 3), -1.0f, 1e-5f);
    EXPECT_NEAR(m.Get(1, 3), 1.0f, 1e-5f);
    // A layout event leaves the device alone.
    const int32_t loads = device.projectionLoads;
    // BeginOnGUI still applies the root for this event, but Apply returns before it touches the
    // device.
    InputEvent layout = MakeClipEvent(InputEventType::Layout, Vector2f(0.0f, 0.0f));
    clip.BeginOnGUI(layout);
    EXPECT_EQ(device.projectionLoads, loads);
}

TEST(GUIClipTextureMatrix, MapsTheRectangleOntoTheOpaqueInterior)
{
    const Matrix4x4f m = ComputeGUIClipTextureMatrix(Rectf(10.0f, 20.0f, 100.0f, 50.0f));
    EXPECT_FLOAT_EQ(m.Get(0, 0) * 10.0f + m.Get(0, 3), 0.0625f);
    EXPECT_FLOAT_EQ(m.Get(0, 0) * 110.0f + m.Get(0, 3), 0.9375f);
    // The bottom edge, 20 + 50: the scale is 0.875 / 50 = 0.0175 and the translation 0.0625 - 0.35
    // = -0.2875, so 70 gives 1.225 - 0.2875 = 0.9375.
    EXPECT_FLOAT_EQ(m.Get(1, 1) * 70.0f + m.Get(1, 3), 0.9375f);
    EXPECT_FLOAT_EQ(m.Get(2, 2), 0.0f);
    EXPECT_FLOAT_EQ(m.Get(2, 3), 1.0f);
}
