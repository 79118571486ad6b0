/*
 * Checks which behaviours the GUI manager calls, in what order and with which event types, by
 * reading back each behaviour's seen list or an order vector the test's lambdas fill. Most tests
 * hand events over through the scope's Send and Repaint; one fills the input queue and runs the
 * manager's event pass, and one calls RunGUIPassForBehaviour directly. The display index stack is
 * tested without the fixture, so that test has to leave the stack empty itself.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "Runtime/IMGUI/Manager/Tests/GUIDispatchTestScope.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIControls.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Input/InputEventQueue.h"

namespace
{
// Each test gets a new fixture object and with it a new GUI manager, so focus and registrations do
// not carry over.
class GUIManagerDispatchTest : public testing::Test
{
protected:
    GUIDispatchTestScope scope;
};

std::vector<InputEventType> Types(std::initializer_list<InputEventType> types)
{
    return std::vector<InputEventType>(types);
}
} // namespace

// With nothing registered the hand-over does not even clear keyboard focus: control 17 survives
// the mouse down. The next test shows that one registered behaviour, even one for another display,
// changes that.
TEST_F(GUIManagerDispatchTest, WithoutBehavioursTheEventAndKeyboardControlStayUntouched)
{
    scope.Manager().SetKeyboardControl(0, 17);
    EXPECT_EQ(scope.Send(InputEventType::MouseDown, Vector2f(5.0f, 5.0f)), InputEventType::MouseDown);
    EXPECT_EQ(scope.Manager().GetKeyboardControl(0), 17);
    EXPECT_FALSE(scope.Manager().GetMouseUsedLastEvent());
    EXPECT_EQ(GetDisplayIndexStackDepth(), 0);
}

TEST_F(GUIManagerDispatchTest, AMouseDownOnADisplayNoBehaviourTargetsStillDropsKeyboardFocus)
{
    TestGUIBehaviour other;
    // The mask has one bit per display: 2 is bit 1, so this behaviour takes display 1 and not
    // display 0.
    other.targetMask = 2;
    scope.Register(other);
    scope.Manager().SetKeyboardControl(0, 17);
    scope.Send(InputEventType::MouseDown, Vector2f(5.0f, 5.0f));
    EXPECT_EQ(scope.Manager().GetKeyboardControl(0), 0);
    EXPECT_TRUE(other.seen.empty());
    // The same behaviour sees its own display.
    scope.Send(InputEventType::KeyDown, Vector2f(5.0f, 5.0f), 'a', 0, 1);
    EXPECT_EQ(other.seen, Types({InputEventType::Layout, InputEventType::KeyDown}));
}

TEST_F(GUIManagerDispatchTest, EachHandOverLaysOutThenHandsTheEventOver)
{
    TestGUIBehaviour behaviour;
    scope.Register(behaviour);
    scope.Send(InputEventType::MouseDrag, Vector2f(5.0f, 5.0f));
    scope.Repaint();
    // Two hand-overs give four calls, because a behaviour that uses layout gets a Layout call
    // before the event and another before the repaint.
    EXPECT_EQ(behaviour.seen,
        Types({InputEventType::Layout, InputEventType::MouseDrag, InputEventType::Layout, InputEventType::Repaint}));
}

// Both depths stay at the default 1, so registration order decides. The key goes to a and then b,
// while the repaint runs b and then a: the behaviour that is offered events first is painted last
// and so ends up on top.
TEST_F(GUIManagerDispatchTest, EqualDepthsOrderEventsAndPaintsOppositeWays)
{
    std::vector<char> order;
    TestGUIBehaviour a, b;
    a.onGUI = [&](GUIState& state) { if (state.GetEvent().type != InputEventType::Layout) order.push_back('a'); };
    b.onGUI = [&](GUIState& state) { if (state.GetEvent().type != InputEventType::Layout) order.push_back('b'); };
    scope.Register(a);
    scope.Register(b);
    scope.Send(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), 'x');
    scope.Repaint();
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'b', 'a'}));
}

// The back behaviour is registered first, so registration order alone would give b before f for
// the key. Depths -5 and 7 turn that round: the key goes f, b and the repaint goes b, f.
TEST_F(GUIManagerDispatchTest, LowerDepthsAreOfferedEventsFirstAndPaintLast)
{
    std::vector<char> order;
    TestGUIBehaviour front, back;
    front.depth = -5;
    back.depth = 7;
    front.onGUI = [&](GUIState& state) { if (state.GetEvent().type != InputEventType::Layout) order.push_back('f'); };
    back.onGUI = [&](GUIState& state) { if (state.GetEvent().type != InputEventType::Layout) order.push_back('b'); };
    scope.Register(back);
    scope.Register(front);
    scope.Send(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), 'x');
    scope.Repaint();
    EXPECT_EQ(order, (std::vector<char>{'f', 'b', 'b', 'f'}));
}

// The behaviour without layout is registered second but is still offered the mouse down first, and
// it gets no Layout call of its own. Once it has used the event, the other behaviour gets its
// Layout call and nothing more.
TEST_F(GUIManagerDispatchTest, ANonLayoutBehaviourThatUsesTheEventHidesItFromLayoutBehaviours)
{
    TestGUIBehaviour plain, laidOut;
    plain.usesLayout = false;
    plain.onGUI = [](GUIState& state) { state.GetEvent().type = InputEventType::Used; };
    scope.Register(laidOut);
    scope.Register(plain);
    EXPECT_EQ(scope.Send(InputEventType::MouseDown, Vector2f(0.0f, 0.0f)), InputEventType::Used);
    EXPECT_EQ(plain.seen, Types({InputEventType::MouseDown}));
    // The layout pass still runs.
    EXPECT_EQ(laidOut.seen, Types({InputEventType::Layout}));
}

TEST_F(GUIManagerDispatchTest, TheFirstBehaviourThatUsesAnEventEndsTheWalk)
{
    TestGUIBehaviour first, second;
    first.onGUI = [](GUIState& state) {
        // The function also runs for Layout, so it marks the event only when it is the key; the
        // layout pass then reaches the second behaviour undisturbed.
        if (state.GetEvent().type == InputEventType::KeyDown)
            state.GetEvent().type = InputEventType::Used;
    };
    scope.Register(first);
    scope.Register(second);
    EXPECT_EQ(scope.Send(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), 'q'), InputEventType::Used);
    EXPECT_EQ(second.seen, Types({InputEventType::Layout}));
}

TEST_F(GUIManagerDispatchTest, ABehaviourDestroyedByAnotherOnGUIIsNotCalled)
{
    EnsureAllClassesRegistered();
    Object* victimObject = CreateObjectOfType(GameObject::GetClassTypeRecord());
    ASSERT_NE(victimObject, nullptr);
    TestGUIBehaviour killer;
    TestGUIBehaviour* victim = new TestGUIBehaviour;
    // The manager recognises the victim by this instance ID, so it has to belong to a real object
    // that can be destroyed. The killer keeps ID 0 and is called with no object behind it.
    victim->instanceID = victimObject->GetInstanceID();
    killer.onGUI = [&](GUIState& state) {
        if (state.GetEvent().type == InputEventType::KeyDown && victimObject != nullptr)
        {
            DestroyObjectInstance(victimObject);
            victimObject = nullptr;
        }
    };
    scope.Register(killer);
    scope.Register(*victim);
    scope.Send(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), 'k');
    // The victim's Layout call came before the key was offered to anyone, so that one entry is
    // expected; the key reached the killer first and the victim was gone by its turn.
    EXPECT_EQ(victim->seen, Types({InputEventType::Layout}));
    // Gone for the following hand-overs' layout passes too.
    scope.Repaint();
    EXPECT_EQ(victim->seen, Types({InputEventType::Layout}));
    delete victim;
}

TEST_F(GUIManagerDispatchTest, TabAndBackTabMoveKeyboardFocus)
{
    int32_t ids[3] = {};
    TestGUIBehaviour behaviour;
    behaviour.onGUI = [&](GUIState& state) {
        for (int32_t& id : ids)
            id = state.GetControlID(1, 1);
    };
    scope.Register(behaviour);
    // Runs the OnGUI once beforehand, so ids holds the control IDs when the first row reads
    // ids[row.from].
    scope.Send(InputEventType::Layout, Vector2f(0.0f, 0.0f));
    struct Row
    {
        const char* name;
        uint16_t character;
        uint32_t modifiers;
        int32_t from;
        int32_t to;
    };
    // Shift alone decides the direction, for character 9 and character 25 alike. The from and to
    // columns index ids: row one starts on ids[0] and must end on ids[1], and row three goes from
    // ids[1] to ids[2].
    const Row rows[] = {
        {"tab moves forwards", 9, 0, 0, 1},
        {"shift-tab moves backwards", 9, kInputModifierShift, 1, 0},
        {"back-tab without shift moves forwards", 25, 0, 1, 2},
        {"back-tab with shift moves backwards", 25, kInputModifierShift, 2, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        scope.Manager().SetKeyboardControl(0, ids[row.from]);
        scope.Send(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), row.character, row.modifiers);
        EXPECT_EQ(scope.Manager().GetKeyboardControl(0), ids[row.to]);
    }
    // A tab some control used moves nothing.
    behaviour.onGUI = [&](GUIState& state) {
        // The same three controls are declared again, so there is still a next control to move to
        // and only the Used type can be what keeps the focus on ids[0].
        for (int32_t& id : ids)
            id = state.GetControlID(1, 1);
        if (state.GetEvent().type == InputEventType::KeyDown)
            state.GetEvent().type = InputEventType::Used;
    };
    scope.Manager().SetKeyboardControl(0, ids[0]);
    scope.Send(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), 9);
    EXPECT_EQ(scope.Manager().GetKeyboardControl(0), ids[0]);
}

TEST_F(GUIManagerDispatchTest, AnEventOfADisplayOutsideZeroToSevenIsNotHandedOver)
{
    TestGUIBehaviour behaviour;
    // All bits are set, so the mask cannot be what keeps the event away; 8 and -1 lie just outside
    // the range at either end.
    behaviour.targetMask = -1;
    scope.Register(behaviour);
    EXPECT_EQ(scope.Send(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), 'x', 0, 8), InputEventType::KeyDown);
    EXPECT_EQ(scope.Send(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), 'x', 0, -1), InputEventType::KeyDown);
    EXPECT_TRUE(behaviour.seen.empty());
}

TEST_F(GUIManagerDispatchTest, TheEventPassSkipsMouseMovesAndRemovesUsedEventsOnly)
{
    InputEventQueue* queue = GetInputEventQueue();
    ASSERT_NE(queue, nullptr);
    // The queue does not belong to the scope, so events left by other code are drained first and
    // this test's own are drained at the end.
    while (queue->GetEventCount() > 0)
        queue->RemoveEvent(0);
    TestGUIBehaviour behaviour;
    behaviour.onGUI = [](GUIState& state) {
        if (state.GetEvent().type == InputEventType::KeyDown && state.GetEvent().character == 'u')
            state.GetEvent().type = InputEventType::Used;
    };
    scope.Register(behaviour);
    const uint16_t characters[] = {'u', 'k', 'u'};
    for (uint16_t character : characters)
    {
        InputEvent event(0);
        event.type = InputEventType::KeyDown;
        event.character = character;
        queue->QueueEvent(event);
    }
    InputEvent move(0);
    move.type = InputEventType::MouseMove;
    queue->QueueEvent(move);
    scope.Manager().ProcessInputEvents();
    // Four events went in: u, k, u and the mouse move. Both u events were used and removed, k was
    // offered but not used, and the move was never offered, which leaves k and the move in their
    // old order.
    ASSERT_EQ(queue->GetEventCount(), 2);
    EXPECT_EQ(queue->GetEvent(0)->character, 'k');
    EXPECT_EQ(queue->GetEvent(1)->type, InputEventType::MouseMove);
    for (InputEventType type : behaviour.seen)
        EXPECT_NE(type, InputEventType::MouseMove);
    // The newest event of the display starts its repaint.
    EXPECT_EQ(scope.Manager().GetLastEvent(0).type, InputEventType::MouseMove);
    while (queue->GetEventCount() > 0)
        queue->RemoveEvent(0);
}

TEST_F(GUIManagerDispatchTest, AnOnGUIThatRaisesEmptiesTheClipStackAndIsLogged)
{
    TestGUIBehaviour behaviour;
    scope.Register(behaviour);
    int logged = 0;
    // The lambda below captures nothing, and a static can be used without a capture, so the count
    // is reached through this pointer.
    static int* s_Logged = nullptr;
    s_Logged = &logged;
    GUIManagedCalls calls = GetGUIManagedCalls();
    calls.logException = [](MonoObject*, int32_t) { ++*s_Logged; };
    const GUIManagedCalls previous = SetGUIManagedCalls(calls);
    ObjectGUIState controls;
    // The callback reports an exception by storing a non-null object through its second argument.
    // The pass must then return false, log once, and bring the clip stack and the OnGUI depth back
    // to zero.
    const bool used = RunGUIPassForBehaviour(0, controls, 1, 0, 0,
        [](void*, MonoObject** exception) { *exception = GUIDispatchTestScope::FakeManagedObject(); }, nullptr);
    EXPECT_FALSE(used);
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(scope.State().GetClipState().GetCount(), 0);
    EXPECT_EQ(scope.State().m_OnGUIDepth, 0);
    // Put back before logged goes out of scope, as s_Logged would otherwise point at a dead local.
    SetGUIManagedCalls(previous);
}

TEST(GUIDisplayIndexStackTest, AFullStackRefusesThePush)
{
    LogCapture log;
    int32_t pushed = 0;
    // The remainder keeps each pushed index within 0 to 7; the tenth push, for instance, stores 9
    // % 8 = 1. The loop ends at the first refused push, so pushed counts the accepted ones, the
    // refusal is logged once and the top is still the last accepted index.
    while (PushDisplayIndex(pushed % 8))
        ++pushed;
    EXPECT_EQ(pushed, kGUIDisplayIndexStackSize);
    EXPECT_EQ(log.CountContaining("the GUI display stack is full"), 1u);
    EXPECT_EQ(GetCurrentDisplayIndex(), (kGUIDisplayIndexStackSize - 1) % 8);
    while (GetDisplayIndexStackDepth() > 0)
        PopDisplayIndex();
    // Popping an empty stack gives 0 and leaves it empty, the same answer as asking for the
    // current display.
    EXPECT_EQ(PopDisplayIndex(), 0);
    EXPECT_EQ(GetCurrentDisplayIndex(), 0);
}

namespace
{
class LockedCursorServices final : public ScriptPlatformServices
{
public:
    int32_t GetCursorLockMode() const override { return 1; }
};
} // namespace

TEST_F(GUIManagerDispatchTest, ALockedCursorPutsTheMouseFarOutside)
{
    LockedCursorServices locked;
    ScriptPlatformServices& previous = GetScriptPlatformServices();
    SetScriptPlatformServices(&locked);
    std::vector<Vector2f> seen;
    TestGUIBehaviour behaviour;
    behaviour.onGUI = [&](GUIState& state) { seen.push_back(state.GetEvent().mousePosition); };
    scope.Register(behaviour);
    scope.Send(InputEventType::MouseDown, Vector2f(20.0f, 30.0f));
    scope.Repaint();
    // Restored before the assertions, because a failing ASSERT_EQ returns from the test and would
    // leave the global pointing at the local services object.
    SetScriptPlatformServices(&previous);
    // Layout and MouseDown, then Layout and Repaint: the replaced position shows in all four
    // calls, not just in the one for the event sent at (20, 30).
    ASSERT_EQ(seen.size(), 4u);
    for (const Vector2f& mouse : seen)
        EXPECT_EQ(mouse, Vector2f(-10000.0f, -10000.0f));
}
