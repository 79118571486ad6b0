// The GUI's managed lookups on the real runtime: every slot of the table resolves in the GUI's
// assembly, and a class without GUITargetAttribute draws on display 0 only.
#include <gtest/gtest.h>

#include "Runtime/IMGUI/Scripting/IMGUIScriptingClasses.h"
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
