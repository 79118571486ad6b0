// The GUI's managed lookups on the real runtime: every slot of the table resolves in the GUI's
// assembly, and a class without GUITargetAttribute draws on display 0 only.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/IMGUI/Scripting/GUIBindings.h"
#include "Runtime/IMGUI/Scripting/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

TEST(IMGUIScriptingClassesTest, EveryLookupResolvesInTheGUIAssembly)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    ClearIMGUIScriptingClasses();
    const IMGUIScriptingClasses& table = GetIMGUIScriptingClasses();
    const void* const slots[] = {table.makeMasterEventCurrent, table.callWindowDelegate, table.guiSkin, table.guiStyle,
        table.getGUITargetAttrValue, table.endContainerGUIFromException, table.endGUIFromException, table.processEvent,
        table.beginGUI, table.endGUI, table.removeCapture, table.takeCapture, table.stylePainter};
    static_assert(sizeof(slots) / sizeof(slots[0]) == 13);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i + 1;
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
    EXPECT_EQ(native.text.GetLength(), 4);
    EXPECT_EQ(native.text.GetText()[0], 'P');
    EXPECT_EQ(native.tooltip.GetLength(), 6);
    EXPECT_EQ(native.image, 0);
    // The record borrows the managed characters: nothing is owned.
    EXPECT_FALSE(native.text.OwnsText());
    {
        LogCapture log;
        GUIContentFromScripting(nullptr, native);
        EXPECT_TRUE(log.Contains("GUIContent is null. Use GUIContent.none."));
        EXPECT_EQ(native.text.GetLength(), 0);
    }
}
