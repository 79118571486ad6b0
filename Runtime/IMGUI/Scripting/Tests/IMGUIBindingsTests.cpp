// The GUI's internal calls as the runtime calls them (found by their registered names) on the fake
// runtime: an Event's record life, including records it only adopts, its type as the GUI sees it,
// the command name's copies, and the clip stack reached through GUIClip.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "Runtime/IMGUI/Scripting/EventBindings.h"
#include "Runtime/IMGUI/Scripting/IMGUIBindings.h"
#include "Runtime/IMGUI/State/Tests/GUIStateTestScope.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/IMGUI/Styles/Tests/MonospaceTextModule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ObjectGUIState.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include <set>

namespace
{
using Obj = ScriptingObjectPtr;

// Full managed name to native function. It is filled once per process and shared by all tests
// here, which is possible because it holds plain function addresses and nothing of a fake runtime.
std::map<std::string, const void*> s_IMGUIBound;

// Stands in for the runtime's registration. A name registered twice overwrites its first entry, so
// the size of the map counts distinct names.
void CollectIMGUIBinding(const char* fullName, const void* function)
{
    s_IMGUIBound[fullName] = function;
}

// Finds a call the way the runtime does, by name, and casts it to the signature the test states.
// The cast is unchecked: the template argument must match the native function exactly, hidden self
// parameter included. An unknown name fails the test and gives null.
template <class Signature>
Signature* BoundIMGUI(const char* managedClass, const char* member)
{
    if (s_IMGUIBound.empty())
    {
        // Registrations go to the collector only while this scope lives, so the registrars have to
        // run inside the block.
        InternalCallSinkScope scope(&CollectIMGUIBinding);
        RegisterIMGUIScriptBindings();
    }
    // Keys have the form "QueltEngine.Event::Init".
    const auto found = s_IMGUIBound.find(std::string("QueltEngine.") + managedClass + "::" + member);
    EXPECT_NE(found, s_IMGUIBound.end()) << managedClass << "::" << member;
    return found != s_IMGUIBound.end() ? reinterpret_cast<Signature*>(const_cast<void*>(found->second)) : nullptr;
}

// Gives each test a GUI state, a fake scripting runtime and the managed Event class, and cleans up
// the events it made.
class IMGUIBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime has to exist before a class can be requested from it.
        m_Fake = std::make_unique<FakeScriptingRuntime>();
        m_EventClass = m_Fake->EngineClass("Event");
    }
    void TearDown() override
    {
        // The wrappers belong to the fake runtime, so their native records are released before it
        // is reset.
        for (Obj event : m_Events)
            BoundIMGUI<void(Obj)>("Event", "Cleanup")(event);
        m_Fake.reset();
    }
    // Follows the managed constructor: a wrapper without a native side first, then Init, which
    // attaches a record. Events made here are cleaned up by TearDown, so a test must not do it as
    // well.
    Obj NewEvent(int32_t display = 0)
    {
        Obj event = m_Fake->NewWrapper(m_EventClass, nullptr);
        BoundIMGUI<void(Obj, int32_t)>("Event", "Init")(event, display);
        m_Events.push_back(event);
        return event;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the GUI state is still
    // there while the events are cleaned up.
    GUIStateTestScope scope;
    std::unique_ptr<FakeScriptingRuntime> m_Fake;
    ScriptingClassPtr m_EventClass = nullptr;
    std::vector<Obj> m_Events;
};
} // namespace

// Pins the number of calls per script class, so a binding that is dropped or added by accident
// shows up under its class.
TEST_F(IMGUIBindingsTest, TheFamiliesRegisterTheirCounts)
{
    // Called for its side effect: the first lookup fills the map. The returned function is not
    // run.
    BoundIMGUI<void()>("GUIClip", "Reapply");
    size_t events = 0, clips = 0;
    for (const auto& [name, function] : s_IMGUIBound)
    {
        (void)function;
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // "::" in the prefix keeps similar names apart: "GUI::" does not match GUIClip, and
        // "GUIStyle::" does not match GUIStyleState.
        events += name.rfind("QueltEngine.Event::", 0) == 0 ? 1 : 0;
        clips += name.rfind("QueltEngine.GUIClip::", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(events, 33u);
    EXPECT_EQ(clips, 16u);
    size_t utilities = 0, settings = 0, layout = 0;
    for (const auto& [name, function] : s_IMGUIBound)
    {
        (void)function;
        utilities += name.rfind("QueltEngine.GUIUtility::", 0) == 0 ? 1 : 0;
        settings += name.rfind("QueltEngine.GUISettings::", 0) == 0 ? 1 : 0;
        layout += name.rfind("QueltEngine.GUILayoutUtility::", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(utilities, 26u);
    size_t gui = 0;
    for (const auto& [name, function] : s_IMGUIBound)
    {
        (void)function;
        gui += name.rfind("QueltEngine.GUI::", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(gui, 36u);
    size_t styles = 0, states = 0;
    for (const auto& [name, function] : s_IMGUIBound)
    {
        (void)function;
        styles += name.rfind("QueltEngine.GUIStyle::", 0) == 0 ? 1 : 0;
        states += name.rfind("QueltEngine.GUIStyleState::", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(styles, 54u);
    EXPECT_EQ(states, 7u);
    EXPECT_EQ(settings, 1u);
    EXPECT_EQ(layout, 3u);
}

// Covers small calls that return a constant, read one field of the GUI state or report a null
// argument.
TEST_F(IMGUIBindingsTest, UtilityCallsKeepTheirFixedAnswers)
{
    EXPECT_TRUE(BoundIMGUI<bool()>("GUI", "get_usePageScrollbars")());
    BoundIMGUI<void()>("GUI", "InternalRepaintEditorWindow")();
    // A label without a native style is a null reference.
    Rectf rect(0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_EQ(CatchManagedText([&] { BoundIMGUI<void(const Rectf*, Obj, const void*)>("GUI", "INTERNAL_CALL_DoLabel")(&rect, nullptr, nullptr); }),
        "System.NullReferenceException: GetRef");
    // Written straight into the native state, so the getter has to read that state and not a copy
    // of its own.
    scope.State().m_Depth = 4;
    EXPECT_EQ(BoundIMGUI<int32_t()>("GUI", "get_depth")(), 4);
    EXPECT_EQ(BoundIMGUI<float()>("GUISettings", "Internal_GetCursorFlashSpeed")(), 2.0f);
    // Setting the hot control to 0 releases the capture; another value takes it.
    BoundIMGUI<void(int32_t)>("GUIUtility", "Internal_SetHotControl")(5);
    // The counters belong to the test scope's managed calls, so no managed method is needed to see
    // the capture being taken.
    EXPECT_EQ(GUIStateTestScope::Counts().takeCapture, 1);
    EXPECT_EQ(BoundIMGUI<int32_t()>("GUIUtility", "Internal_GetHotControl")(), 5);
    BoundIMGUI<void(int32_t)>("GUIUtility", "Internal_SetHotControl")(0);
    EXPECT_EQ(GUIStateTestScope::Counts().removeCapture, 1);
    EXPECT_EQ(BoundIMGUI<int32_t()>("GUIUtility", "Internal_GetHotControl")(), 0);
    // The starting value is not fixed, so only the step is checked: two calls in a row differ by
    // exactly 1.
    const int32_t first = BoundIMGUI<int32_t()>("GUIUtility", "GetPermanentControlID")();
    EXPECT_EQ(BoundIMGUI<int32_t()>("GUIUtility", "GetPermanentControlID")(), first + 1);
    // Starts with values other than the expected ones, so the comparison fails if the call leaves
    // its output untouched.
    Rectf bounds(1.0f, 1.0f, 1.0f, 1.0f);
    BoundIMGUI<void(Rectf*)>("GUILayoutUtility", "INTERNAL_CALL_GetWindowsBounds")(&bounds);
    EXPECT_EQ(bounds, Rectf());
}

// The event is a key down (4) with the tab character (9). It is tried without a control state
// first, then with two controls, where it should move the keyboard focus from the first to the
// second.
TEST_F(IMGUIBindingsTest, TabEventsCycleTheCurrentControlsAndAreUsed)
{
    Obj event = NewEvent();
    // Without a current control state nothing happens.
    BoundIMGUI<void(Obj, int32_t)>("Event", "set_type")(event, 4);
    BoundIMGUI<void(Obj, uint16_t)>("Event", "set_character")(event, 9);
    EXPECT_FALSE(BoundIMGUI<bool(Obj)>("GUIUtility", "CheckForTabEvent")(event));
    ObjectGUIState controls;
    // The first pass exists to learn the IDs of the two controls. Its control state is kept and
    // given to the second pass.
    scope.Begin(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), &controls);
    const int32_t a = scope.State().GetControlID(1, 1);
    const int32_t b = scope.State().GetControlID(1, 1);
    scope.End();
    // Focus starts on the first control, so the tab has a definite next one to reach.
    scope.State().m_KeyboardControl = a;
    // The second pass makes the same two ID requests in the same order, so the controls are known
    // to this pass when the tab is handled.
    scope.Begin(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), &controls);
    scope.State().GetControlID(1, 1);
    scope.State().GetControlID(1, 1);
    EXPECT_TRUE(BoundIMGUI<bool(Obj)>("GUIUtility", "CheckForTabEvent")(event));
    EXPECT_EQ(scope.State().m_KeyboardControl, b);
    // The event's raw type has gone from 4 to 12, the used type, so later readers do not handle
    // the same key again.
    EXPECT_EQ(BoundIMGUI<int32_t(Obj)>("Event", "get_rawType")(event), 12);
    scope.End();
}

// Raw and filtered type agree at 11 here, and the display index given to Init, 3, can be read
// back. The command name is an empty string and not a failure.
TEST_F(IMGUIBindingsTest, ANewEventReadsIgnoreAndAnEmptyCommandName)
{
    Obj event = NewEvent(3);
    EXPECT_EQ(BoundIMGUI<int32_t(Obj)>("Event", "get_rawType")(event), 11);
    EXPECT_EQ(BoundIMGUI<int32_t(Obj)>("Event", "get_type")(event), 11);
    EXPECT_EQ(BoundIMGUI<int32_t(Obj)>("Event", "get_displayIndex")(event), 3);
    EXPECT_EQ(m_Fake->StringText(BoundIMGUI<ScriptingStringPtr(Obj)>("Event", "get_commandName")(event)), "");
}

// The filtering happens on reading: the stored type stays 4 throughout, so enabling the GUI again
// brings the key down back without setting the event anew.
TEST_F(IMGUIBindingsTest, WithTheGUIDisabledAKeyDownReadsAsIgnoreButItsRawTypeStays)
{
    Obj event = NewEvent();
    BoundIMGUI<void(Obj, int32_t)>("Event", "set_type")(event, 4);
    scope.State().m_Enabled = 0;
    EXPECT_EQ(BoundIMGUI<int32_t(Obj)>("Event", "get_type")(event), 11);
    EXPECT_EQ(BoundIMGUI<int32_t(Obj)>("Event", "get_rawType")(event), 4);
    scope.State().m_Enabled = 1;
    EXPECT_EQ(BoundIMGUI<int32_t(Obj)>("Event", "get_type")(event), 4);
}

// Each record must own its command name. If the copy shared the pointer, setting "Paste" on the
// source would change or free the text that the copy still uses.
TEST_F(IMGUIBindingsTest, CommandNameThenInitCopyMakesTwoCopies)
{
    Obj event = NewEvent();
    BoundIMGUI<void(Obj, ScriptingStringPtr)>("Event", "set_commandName")(event, m_Fake->NewString("Copy"));
    Obj copy = m_Fake->NewWrapper(m_EventClass, nullptr);
    BoundIMGUI<void(Obj, Obj)>("Event", "InitCopy")(copy, event);
    // This wrapper was not made by NewEvent, so it is added by hand for TearDown to clean up.
    m_Events.push_back(copy);
    BoundIMGUI<void(Obj, ScriptingStringPtr)>("Event", "set_commandName")(event, m_Fake->NewString("Paste"));
    EXPECT_EQ(m_Fake->StringText(BoundIMGUI<ScriptingStringPtr(Obj)>("Event", "get_commandName")(copy)), "Copy");
    EXPECT_EQ(m_Fake->StringText(BoundIMGUI<ScriptingStringPtr(Obj)>("Event", "get_commandName")(event)), "Paste");
    // Different addresses show that the text was duplicated, which equal or unequal contents alone
    // would not prove.
    EXPECT_NE(GetManagedEventRecord(copy)->commandName, GetManagedEventRecord(event)->commandName);
}

// InitPtr attaches a record that something else owns; here the owner is this function's stack.
// Cleanup may detach such a record but must not free it.
TEST_F(IMGUIBindingsTest, AnAdoptedEventSurvivesItsManagedObjectsCleanup)
{
    InputEvent queued(0);
    queued.type = InputEventType::KeyDown;
    queued.SetCommandName("Kept");
    Obj adopter = m_Fake->NewWrapper(m_EventClass, nullptr);
    BoundIMGUI<void(Obj, InputEvent*)>("Event", "InitPtr")(adopter, &queued);
    // The same address, so the wrapper refers to the caller's record and not to a copy of it.
    EXPECT_EQ(GetManagedEventRecord(adopter), &queued);
    // Written through the wrapper and read from the local record below, after the cleanup.
    BoundIMGUI<void(Obj, int32_t)>("Event", "set_button")(adopter, 2);
    BoundIMGUI<void(Obj)>("Event", "Cleanup")(adopter);
    // The record is intact and still its owner's: no double free when it goes.
    EXPECT_EQ(queued.button, 2);
    EXPECT_STREQ(queued.commandName, "Kept");
    // The wrapper forgets the record. It is also not in m_Events, so TearDown does not clean it up
    // a second time.
    EXPECT_EQ(GetManagedEventRecord(adopter), nullptr);
    // A cleaned-up object raises on use.
    EXPECT_EQ(CatchManagedText([&] { BoundIMGUI<int32_t(Obj)>("Event", "get_button")(adopter); }),
        "System.NullReferenceException: GetRef");
}

// Three places where null can enter: the object itself, the source of a copy and the record to
// adopt. The last two use a valid wrapper, so the exception comes from the argument.
TEST_F(IMGUIBindingsTest, NullEventsRaiseGetRef)
{
    EXPECT_EQ(CatchManagedText([&] { BoundIMGUI<int32_t(Obj)>("Event", "get_rawType")(nullptr); }), "System.NullReferenceException: GetRef");
    Obj empty = m_Fake->NewWrapper(m_EventClass, nullptr);
    EXPECT_EQ(CatchManagedText([&] { BoundIMGUI<void(Obj, Obj)>("Event", "InitCopy")(empty, nullptr); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(CatchManagedText([&] { BoundIMGUI<void(Obj, InputEvent*)>("Event", "InitPtr")(empty, nullptr); }), "System.NullReferenceException: GetRef");
}

// Runs the clip calls between BeginOnGUI and EndOnGUI, which open and close the stack for the
// event. The push and pop in between have to balance.
TEST_F(IMGUIBindingsTest, GUIClipCallsActOnTheCurrentDisplaysStack)
{
    InputEvent event(0);
    event.type = InputEventType::Layout;
    event.mousePosition = Vector2f(50.0f, 60.0f);
    scope.State().SetEvent(event);
    scope.State().GetClipState().BeginOnGUI(scope.State().GetEvent());
    Rectf rect(10.0f, 10.0f, 200.0f, 200.0f);
    Vector2f scroll(0.0f, 0.0f), render(0.0f, 0.0f);
    BoundIMGUI<void(const Rectf*, Vector2f*, const Vector2f*, bool)>("GUIClip", "INTERNAL_CALL_Internal_Push")(&rect, &scroll, &render, false);
    // Two entries: the one BeginOnGUI made and the one just pushed.
    EXPECT_EQ(BoundIMGUI<int32_t()>("GUIClip", "Internal_GetCount")(), 2);
    Vector2f local;
    const Vector2f screen(50.0f, 60.0f);
    BoundIMGUI<void(const Vector2f*, Vector2f*)>("GUIClip", "INTERNAL_CALL_Clip_Vector2")(&screen, &local);
    // The pushed rectangle starts at (10, 10) and the scroll is zero, so (50, 60) becomes (50 -
    // 10, 60 - 10) = (40, 50).
    EXPECT_EQ(local, Vector2f(40.0f, 50.0f));
    Vector2f mouse;
    BoundIMGUI<void(Vector2f*)>("GUIClip", "Internal_GetAbsoluteMousePosition")(&mouse);
    // The absolute position ignores the pushed clip and stays at the event's (50, 60).
    EXPECT_EQ(mouse, Vector2f(50.0f, 60.0f));
    BoundIMGUI<void()>("GUIClip", "Internal_Pop")();
    scope.State().GetClipState().EndOnGUI(scope.State().GetEvent());
}

// Compares the registered names with the internal calls declared in the managed assembly, in both
// directions. It needs no fake runtime because it never runs a bound function, so it does not use
// the fixture.
TEST(IMGUIAssemblyTest, TheAssemblyDeclaresExactlyTheBoundCalls)
{
    BoundIMGUI<void()>("GUIClip", "Reapply");
    std::string failure;
    // A multiset keeps repeated declarations, so the second loop also catches a name declared
    // twice.
    const std::multiset<std::string> declared = DeclaredInternalCalls(kIMGUIModuleAssemblyName, &failure);
    // Stops here if the declarations could not be read; comparing with an incomplete list would
    // report many false mismatches.
    ASSERT_TRUE(failure.empty()) << failure;
    for (const std::string& name : declared)
        EXPECT_EQ(s_IMGUIBound.count(name), 1u) << "declared but not bound: " << name;
    for (const auto& [name, function] : s_IMGUIBound)
    {
        (void)function;
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared once: " << name;
    }
}

// Follows a style record from Init through its setters and a copy to Cleanup, with indexes at and
// beyond the limits on the way.
TEST_F(IMGUIBindingsTest, AStyleRecordLivesWithItsManagedObject)
{
    ScriptingClassPtr styleClass = m_Fake->EngineClass("GUIStyle");
    Obj style = m_Fake->NewWrapper(styleClass, nullptr);
    BoundIMGUI<void(Obj)>("GUIStyle", "Init")(style);
    BoundIMGUI<void(Obj, ScriptingStringPtr)>("GUIStyle", "set_name")(style, m_Fake->NewString("button"));
    BoundIMGUI<void(Obj, float)>("GUIStyle", "set_fixedWidth")(style, 40.0f);
    BoundIMGUI<void(Obj, float)>("GUIStyle", "set_fixedHeight")(style, 20.0f);
    // States and offsets by index; an index outside the record gives no pointer.
    EXPECT_NE(BoundIMGUI<void*(Obj, int32_t)>("GUIStyle", "INTERNAL_CALL_GetStyleStatePtr")(style, 7), nullptr);
    // Index 7 is the last valid state, so 8 is the first one outside.
    EXPECT_EQ(BoundIMGUI<void*(Obj, int32_t)>("GUIStyle", "INTERNAL_CALL_GetStyleStatePtr")(style, 8), nullptr);
    EXPECT_EQ(BoundIMGUI<void*(Obj, int32_t)>("GUIStyle", "INTERNAL_CALL_GetRectOffsetPtr")(style, -1), nullptr);
    const RectOffset padding{1, 2, 3, 4};
    BoundIMGUI<void(Obj, int32_t, const RectOffset*)>("GUIStyle", "AssignRectOffset")(style, 2, &padding);
    // Index 2 is the padding. Index 9 is outside the record and must be ignored; had it wrapped
    // onto another field, memory would be overwritten.
    BoundIMGUI<void(Obj, int32_t, const RectOffset*)>("GUIStyle", "AssignRectOffset")(style, 9, &padding);
    const GUIStyle* native = static_cast<const GUIStyle*>(GetWrapperNativePointer(style));
    ASSERT_NE(native, nullptr);
    // The fourth value of the offset, 4, arrives as the bottom padding.
    EXPECT_EQ(native->m_Padding.bottom, 4);
    Vector2f size;
    BoundIMGUI<void(const GUIStyle*, Obj, Vector2f*)>("GUIStyle", "Internal_CalcSize")(native, nullptr, &size);
    // With both dimensions fixed, the size is 40 by 20 even for null content.
    EXPECT_EQ(size, Vector2f(40.0f, 20.0f));

    Obj copy = m_Fake->NewWrapper(styleClass, nullptr);
    BoundIMGUI<void(Obj, Obj)>("GUIStyle", "InitCopy")(copy, style);
    // Renaming the source after the copy shows that the copy has its own name.
    BoundIMGUI<void(Obj, ScriptingStringPtr)>("GUIStyle", "set_name")(style, m_Fake->NewString("renamed"));
    EXPECT_EQ(m_Fake->StringText(BoundIMGUI<ScriptingStringPtr(Obj)>("GUIStyle", "get_name")(copy)), "button");
    EXPECT_EQ(BoundIMGUI<float(Obj)>("GUIStyle", "get_fixedWidth")(copy), 40.0f);
    // Each object is cleaned up separately, the copy first; the source's cleanup must still find
    // its own record intact.
    BoundIMGUI<void(Obj)>("GUIStyle", "Cleanup")(copy);
    BoundIMGUI<void(Obj)>("GUIStyle", "Cleanup")(style);
    EXPECT_EQ(GetWrapperNativePointer(style), nullptr);
    // The same exception as for an event that has been cleaned up.
    EXPECT_EQ(CatchManagedText([&] { BoundIMGUI<float(Obj)>("GUIStyle", "get_fixedWidth")(style); }), "System.NullReferenceException: GetRef");
}

// The classes counted above add up to 33 + 16 + 26 + 36 + 54 + 7 + 1 + 3 = 176. The remaining 7
// equal the number of StylePainter's calls.
TEST_F(IMGUIBindingsTest, AllFamiliesTogetherRegister183Calls)
{
    BoundIMGUI<void()>("GUIClip", "Reapply");
    EXPECT_EQ(s_IMGUIBound.size(), 183u);
}

TEST_F(IMGUIBindingsTest, StylePainterTextWrapsAtTheTruncatedWidthAndRestoresTheClip)
{
    // Object classes have to be registered before one can be created by type.
    EnsureAllClassesRegistered();
    MonospaceTextModule text;
    // A GameObject serves as the font: the bindings need only some native Object, since the text
    // module used here is the monospace test one.
    Object* font = CreateObjectOfType(GameObject::GetClassTypeRecord());
    Obj fontWrapper = m_Fake->NewWrapper(m_Fake->EngineClass("Font"), font);
    Obj painter = m_Fake->NewWrapper(m_Fake->EngineClass("StylePainter"), nullptr);
    BoundIMGUI<void(Obj)>("StylePainter", "Init")(painter);
    const float width = BoundIMGUI<float(Obj, ScriptingStringPtr, bool, Obj, int32_t, int32_t, float, int32_t, bool)>("StylePainter",
        "ComputeTextWidth_Internal")(painter, m_Fake->NewString("abcdefghijklmnopqrst"), true, fontWrapper, 0, 0, 100.7f, 0, true);
    ASSERT_FALSE(text.requests.empty());
    // The script passed 100.7; the request carries the truncated 100.
    EXPECT_EQ(text.requests.back().wrapWidth, 100.0f);
    // The 20 characters do not fit on one line, so the result is the width of the widest wrapped
    // line, which stays under 100.
    EXPECT_EQ(width, 96.0f);
    // Without a font there is nothing to measure.
    EXPECT_EQ((BoundIMGUI<float(Obj, ScriptingStringPtr, bool, Obj, int32_t, int32_t, float, int32_t, bool)>("StylePainter",
                  "ComputeTextWidth_Internal")(painter, m_Fake->NewString("abc"), false, nullptr, 0, 0, 0.0f, 0, true)),
        0.0f);

    InputEvent& event = scope.Begin(InputEventType::Repaint, Vector2f(0.0f, 0.0f), nullptr);
    (void)event;
    const Rectf rect(10.0f, 10.0f, 50.0f, 20.0f);
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    // The last argument, 1, turns clipping on. The wrap flag before it is false, so the width of 0
    // plays no part.
    BoundIMGUI<void(Obj, const Rectf*, ScriptingStringPtr, Obj, int32_t, int32_t, float, const ColorRGBAf*, int32_t, bool, bool, int32_t)>(
        "StylePainter", "INTERNAL_CALL_DrawText_Internal")(painter, &rect, m_Fake->NewString("abc"), fontWrapper, 0, 0, 0.0f, &white, 0, false, true, 1);
    // An ASSERT, because the lines below index the first draw.
    ASSERT_EQ(scope.device.draws.size(), 1u);
    EXPECT_EQ(scope.device.draws[0].kind, RecordedGUIDraw::kText);
    // The draw recorded the clip in force at that moment, which is the text's rectangle. The
    // device's current clip, checked next, must already be back at the visible rectangle.
    EXPECT_EQ(scope.device.draws[0].clip.Get(0, 0), ComputeGUIClipTextureMatrix(rect).Get(0, 0));
    EXPECT_EQ(scope.device.clipMatrix.Get(0, 0), ComputeGUIClipTextureMatrix(scope.State().GetClipState().GetVisibleRect()).Get(0, 0));
    scope.End();
    // The placeholder that Init allocated is freed here by hand, under the label it was allocated
    // with.
    FreeMemory(GetWrapperNativePointer(painter), kMemEditorGui);
    DestroyObjectInstance(font);
}
