// The module on the real runtime: a script behaviour with OnGUI joins the manager's list when it
// is enabled and its OnGUI runs for the layout and the event of every hand-over; the clean-up
// withdraws the interface and leaves no GUI record behind.
#include <gtest/gtest.h>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/IMGUI/Manager/IMGUIModule.h"
#include "Runtime/IMGUI/Scripting/IMGUIBindings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Player/Input/InputEvent.h"

TEST(IMGUIModuleTest, AScriptsOnGUIRunsForLayoutAndEventOfEachHandOver)
{
    const int64_t editorGuiAtStart = GetMemoryLabelLiveBytes(kMemEditorGui);
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    RegisterIMGUIScriptBindings();
    InitializeIMGUIModule();
    ASSERT_TRUE(GetIMGUIModuleInterface().IsModulePresent());
    GameObject& gameObject = scene.MakeGameObject("Panel");
    MonoBehaviour& behaviour = scene.AddScript(gameObject, "GUIProbe");
    TakeBehaviourLog();
    // No GUITargetAttribute: display 0 only.
    EXPECT_EQ(behaviour.GetGUITargetMask(), 1);

    GetGUIManager()->RepaintDisplay(0);
    EXPECT_EQ(TakeBehaviourLog(), "Start OnGUI OnGUI");
    InputEvent key(0);
    key.type = InputEventType::KeyDown;
    key.character = 'k';
    GetGUIManager()->DoGUI(key, true);
    EXPECT_EQ(TakeBehaviourLog(), "OnGUI OnGUI");
    // Another display's events do not reach it.
    InputEvent other(1);
    other.type = InputEventType::KeyDown;
    GetGUIManager()->DoGUI(other, true);
    EXPECT_EQ(TakeBehaviourLog(), "");

    behaviour.SetEnabled(false);
    GetGUIManager()->RepaintDisplay(0);
    EXPECT_EQ(TakeBehaviourLog(), "");

    CleanupIMGUIModule();
    EXPECT_FALSE(GetIMGUIModuleInterface().IsModulePresent());
    EXPECT_EQ(GetGUIManager(), nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemEditorGui), editorGuiAtStart);
}
