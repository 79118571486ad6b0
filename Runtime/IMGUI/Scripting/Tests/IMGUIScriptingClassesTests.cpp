// The GUI's managed lookups on the real runtime: every slot of the table resolves in the GUI's
// assembly, and a class without GUITargetAttribute draws on display 0 only.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/IMGUI/Scripting/GUIBindings.h"
#include "Runtime/IMGUI/Scripting/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/Scripting/IMGUIBindings.h"
#include "Runtime/IMGUI/State/Tests/GUIStateTestScope.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ObjectGUIState.h"
#include <string>
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

// The table is cleared before it is read, and each slot must come back non-null. Because the loop
// adds one to the index, a failure at i = 0 is reported as "slot 1", counting in the order of the
// list below.
TEST(IMGUIScriptingClassesTest, EveryLookupResolvesInTheGUIAssembly)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    ClearIMGUIScriptingClasses();
    const IMGUIScriptingClasses& table = GetIMGUIScriptingClasses();
    // Storing the entries as plain pointers lets one loop check them, whatever each slot's own
    // pointer type is.
    const void* const slots[] = {table.makeMasterEventCurrent, table.callWindowDelegate, table.guiSkin, table.guiStyle,
        table.getGUITargetAttrValue, table.endContainerGUIFromException, table.endGUIFromException, table.processEvent,
        table.beginGUI, table.endGUI, table.removeCapture, table.takeCapture, table.stylePainter};
    // Ties the list's length to the literal 13 in the loop: a slot added to the list stops the
    // build until both numbers are changed, so it cannot go unchecked.
    static_assert(sizeof(slots) / sizeof(slots[0]) == 13);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i + 1;
    // The value 1 is the answer for display 0 alone. GUIClip serves as the class without the
    // attribute, and a null class must give the same answer.
    EXPECT_EQ(GetIMGUITargetDisplays(FindScriptingClass(kIMGUIModuleAssemblyName, "QueltEngine", "GUIClip")), 1);
    EXPECT_EQ(GetIMGUITargetDisplays(nullptr), 1);
}

TEST(IMGUIScriptingClassesTest, AManagedContentBecomesANativeRecordForTheCall)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    ScriptingClassPtr contentClass = FindScriptingClass(kIMGUIModuleAssemblyName, "QueltEngine", "GUIContent");
    ASSERT_NE(contentClass, nullptr);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr managed = NewScriptingObjectConstructed(contentClass, &exception);
    ASSERT_NE(managed, nullptr);
    ASSERT_EQ(exception, nullptr);
    // Writes the string reference straight into the managed object at the field's offset, so no
    // property setter runs. A failed ASSERT_NE returns from the lambda only: the failure is
    // recorded, but the test body goes on to the next line.
    const auto setString = [&](const char* field, const char* text) {
        ScriptingFieldPtr found = GetScriptingClassFieldByName(contentClass, field);
        ASSERT_NE(found, nullptr) << field;
        *reinterpret_cast<ScriptingStringPtr*>(reinterpret_cast<char*>(managed) + GetScriptingFieldOffset(found)) =
            ScriptingStringFromUTF8(text);
    };
    setString("m_Text", "Play");
    setString("m_Tooltip", "Starts");
    GUIContent native;
    GUIContentFromScripting(managed, native);
    // Lengths count UTF-16 units: "Play" has 4 and "Starts" has 6.
    EXPECT_EQ(native.text.GetLength(), 4);
    EXPECT_EQ(native.text.GetText()[0], 'P');
    EXPECT_EQ(native.tooltip.GetLength(), 6);
    // The test sets no image on the managed content, so the instance ID must be 0.
    EXPECT_EQ(native.image, 0);
    // The record borrows the managed characters: nothing is owned.
    EXPECT_FALSE(native.text.OwnsText());
    {
        LogCapture log;
        // The record still holds "Play" from the call above, so a length of 0 afterwards shows
        // that the null content emptied it and did not merely leave it alone.
        GUIContentFromScripting(nullptr, native);
        EXPECT_TRUE(log.Contains("GUIContent is null. Use GUIContent.none."));
        EXPECT_EQ(native.text.GetLength(), 0);
    }
}

namespace
{
// Managed GUI calls inside a hand-over of display 0, on the real runtime with the GUI's calls
// registered and its managed calls installed.
class ManagedGUITest : public testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so the tests use m_GUI without a
    // null check of their own.
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        RegisterIMGUIScriptBindings();
        ClearIMGUIScriptingClasses();
        InstallIMGUIManagedCalls();
        m_GUI = FindScriptingClass(kIMGUIModuleAssemblyName, "QueltEngine", "GUI");
        ASSERT_NE(m_GUI, nullptr);
    }
    // Runs even after a fatal failure in SetUp. Setting a default-constructed GUIManagedCalls
    // replaces the calls that SetUp installed, so they do not carry over into the next test.
    void TearDown() override
    {
        ReleaseIMGUIMasterEvents();
        SetGUIManagedCalls(GUIManagedCalls());
    }

    // Matches on the name and the number of parameters, not on their types, so the result can be
    // null and the tests check it before they invoke it.
    ScriptingMethodPtr Method(const char* name, int parameters)
    {
        return GetManagedRuntimeApi().mono_class_get_method_from_name(m_GUI, name, parameters);
    }

    // One OnGUI pass around `call` for an event of the type at the mouse position.
    template <class Call>
    void Pass(InputEventType type, Vector2f mouse, Call&& call, uint16_t character = 0, uint16_t keyCode = 0)
    {
        InputEvent event(0);
        event.type = type;
        event.mousePosition = mouse;
        event.character = character;
        event.keyCode = keyCode;
        GUIState& state = scope.State();
        // The event must be set first, because the clip state is opened and closed with the
        // state's event and not with the local one. The clip state opens before the GUI state and
        // closes after it, so `call` runs inside both.
        state.SetEvent(event);
        state.GetClipState().BeginOnGUI(state.GetEvent());
        state.BeginOnGUI(&m_Controls);
        call();
        state.EndOnGUI();
        state.GetClipState().EndOnGUI(state.GetEvent());
    }

    GUIStateTestScope scope;
    // One record serves all passes of a test. Control IDs stored in one pass are found again in
    // the next, which is how a press and a later release can reach the same control.
    ObjectGUIState m_Controls;
    ScriptingClassPtr m_GUI = nullptr;
};
} // namespace

// The rectangle spans x 10 to 110 and y 10 to 30, so the mouse at (20, 15) is inside it for both
// events. Only the second pass, the release, may return true.
TEST_F(ManagedGUITest, AManagedButtonIsTrueOnTheReleaseInside)
{
    ScriptingMethodPtr button = Method("Button", 2);
    ASSERT_NE(button, nullptr);
    Rectf rect(10.0f, 10.0f, 100.0f, 20.0f);
    // Starts with the opposite of the expected values, so a pass that never stored its result
    // fails the checks below.
    bool results[2] = {true, false};
    int index = 0;
    for (InputEventType type : {InputEventType::MouseDown, InputEventType::MouseUp})
        Pass(type, Vector2f(20.0f, 15.0f), [&] {
            ManagedMethodCall call;
            call.InitForMethod(button);
            call.AddStruct(&rect);
            call.AddString("Play");
            ScriptingObjectPtr exception = nullptr;
            results[index++] = call.InvokeAsBool(&exception);
            EXPECT_EQ(exception, nullptr);
        });
    EXPECT_FALSE(results[0]);
    EXPECT_TRUE(results[1]);
}

TEST_F(ManagedGUITest, AManagedTextFieldTakesFocusByClickAndEditsWithKeys)
{
    ScriptingMethodPtr textField = Method("TextField", 2);
    ASSERT_NE(textField, nullptr);
    Rectf rect(10.0f, 40.0f, 200.0f, 20.0f);
    // The caller owns the text: each pass sends the current string in and stores the returned one,
    // so edits add up over the passes.
    std::string text;
    const auto edit = [&](InputEventType type, Vector2f mouse, uint16_t character, uint16_t keyCode) {
        Pass(type, mouse, [&] {
            ManagedMethodCall call;
            call.InitForMethod(textField);
            call.AddStruct(&rect);
            call.AddString(text.c_str());
            ScriptingObjectPtr exception = nullptr;
            text = call.InvokeToEngineString(&exception).c_str();
            EXPECT_EQ(exception, nullptr);
        }, character, keyCode);
    };
    // Nothing has the keyboard yet, so the key must leave the text empty.
    edit(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), 'x', 0);
    EXPECT_EQ(text, "");
    // The point (20, 45) lies inside the field, which spans x 10 to 210 and y 40 to 60. The keys
    // that follow are sent with the mouse at (0, 0), outside the field, so they can reach it only
    // through the focus gained here.
    edit(InputEventType::MouseDown, Vector2f(20.0f, 45.0f), 0, 0);
    EXPECT_NE(scope.State().m_KeyboardControl, 0);
    for (char c : std::string("abc"))
        edit(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), static_cast<uint16_t>(c), 0);
    EXPECT_EQ(text, "abc");
    // A C# property getter is a method named with the prefix "get_" that takes no parameters,
    // hence the count of 0.
    ScriptingMethodPtr cursor = GetManagedRuntimeApi().mono_class_get_method_from_name(m_GUI, "get_textFieldCursor", 0);
    ASSERT_NE(cursor, nullptr);
    ManagedMethodCall caret;
    caret.InitForMethod(cursor);
    ScriptingObjectPtr exception = nullptr;
    // After "abc" is typed the caret stands behind the third character.
    EXPECT_EQ(caret.InvokeAsInt(&exception), 3);
    // Key code 8 with no character removes the character before the caret, so "abc" becomes "ab".
    edit(InputEventType::KeyDown, Vector2f(0.0f, 0.0f), 0, 8);
    EXPECT_EQ(text, "ab");
}
