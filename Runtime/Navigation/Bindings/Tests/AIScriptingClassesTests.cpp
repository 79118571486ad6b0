// The AI module's managed table on the test runtime: one table until the domain's module tables
// are rebuilt, then the same entries looked up again; the value types the bindings write have the
// native records' sizes; the frame's pre-update call runs the managed hook without a report; and a
// module assembly whose NavMesh lacks the hook leaves the entry null and its frames call nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Navigation/Bindings/AIScriptingClasses.h"
#include "Runtime/Navigation/Bindings/Tests/AIModuleBindingsTest.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Manager/NavMeshQueryResults.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Tests/TestPaths.h"

namespace
{
class AIScriptingClassesTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(EnsureTestManagedRuntime()); }
};

TEST_F(AIScriptingClassesTest, OneTableServesUntilTheModuleTablesAreRebuiltThenTheSameEntriesAreFoundAgain)
{
    const AIScriptingClasses& first = GetAIScriptingClasses();
    EXPECT_EQ(&GetAIScriptingClasses(), &first);
    const ScriptingMethodPtr preUpdate = first.internalCallOnNavMeshPreUpdate;
    ASSERT_NE(preUpdate, nullptr);
    EXPECT_EQ(preUpdate, FindScriptingClassMethod(kAIModuleAssembly, kAIModuleNamespace, "NavMesh", "Internal_CallOnNavMeshPreUpdate"));
    const ScriptingClassPtr source = FindScriptingClass(kAIModuleAssembly, kAIModuleNamespace, "NavMeshBuildSource");
    const ScriptingClassPtr triangulation = FindScriptingClass(kAIModuleAssembly, kAIModuleNamespace, "NavMeshTriangulation");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(triangulation, nullptr);
    EXPECT_EQ(first.navMeshBuildSource, source);
    EXPECT_EQ(first.navMeshTriangulation, triangulation);

    // A domain reload clears the module tables, then fills them from the new assemblies.
    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();
    const AIScriptingClasses& refilled = GetAIScriptingClasses();
    EXPECT_EQ(refilled.internalCallOnNavMeshPreUpdate, preUpdate);
    EXPECT_EQ(refilled.navMeshBuildSource, source);
    EXPECT_EQ(refilled.navMeshTriangulation, triangulation);
}

TEST_F(AIScriptingClassesTest, TheManagedValueTypesHaveTheNativeRecordsSizes)
{
    struct Row
    {
        const char* name;
        int size;
    };
    for (const Row& row : {Row{"QueryHit", int(sizeof(QueryHit))}, Row{"OffMeshLinkData", int(sizeof(OffMeshLinkData))},
             Row{"NavMeshBuildSource", int(sizeof(NavBuild::NavMeshBuildSource))},
             Row{"NavMeshBuildMarkup", int(sizeof(NavBuild::NavMeshBuildMarkup))},
             Row{"LinkDescription", int(sizeof(LinkDescription))}, Row{"NavMeshBuildSettings", int(sizeof(NavMeshBuildSettings))}})
    {
        ScriptingClassPtr klass = FindScriptingClass(kAIModuleAssembly, kAIModuleNamespace, row.name);
        ASSERT_NE(klass, nullptr) << row.name;
        EXPECT_EQ(GetScriptingArrayElementSize(klass), row.size) << row.name;
    }
}

TEST_F(AIScriptingClassesTest, ThePreUpdateCallRunsTheManagedHookWithoutAReport)
{
    LogCapture log;
    ScriptingObjectPtr exception = nullptr;
    CallOnNavMeshPreUpdate(&exception);
    CallOnNavMeshPreUpdate();
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(log.Messages().empty());

    // A script's listener hears each call.
    CallTestScript("NavigationHookScripts", "Listen", nullptr);
    CallOnNavMeshPreUpdate(&exception);
    CallOnNavMeshPreUpdate();
    EXPECT_EQ(*static_cast<int32_t*>(UnboxScriptingObject(CallTestScript("NavigationHookScripts", "Calls", nullptr))), 2);
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(log.Messages().empty());

    // A listener's exception lands in the caller's slot, or in the log without one.
    CallTestScript("NavigationHookScripts", "ListenAndThrow", nullptr);
    CallOnNavMeshPreUpdate(&exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(GetScriptingClassName(GetManagedObjectClass(exception)), "InvalidOperationException");
    EXPECT_TRUE(log.Messages().empty());
    CallOnNavMeshPreUpdate();
    const std::vector<std::string> logged = log.Messages();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("the listener fails"), std::string::npos) << logged[0];
    CallTestScript("NavigationHookScripts", "Stop", nullptr);
}

// The module tables rebuilt as a domain reload rebuilds them, with `image` standing for the AI
// module's assembly.
void ReloadModuleTablesWithAIModule(ScriptingImagePtr image)
{
    RegisterManagedAssemblyImage(kAIModuleAssembly, image);
    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();
}

int32_t HookCalls()
{
    return *static_cast<int32_t*>(UnboxScriptingObject(CallTestScript("NavigationHookScripts", "Calls", nullptr)));
}

// A time manager stepping 0.02 s a frame, as the player's captured frame rate steps it.
class AIScriptingClassesFrameTest : public AIModuleBindingsTest
{
protected:
    void SetUp() override
    {
        AIModuleBindingsTest::SetUp();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        m_Time->SetCaptureFramerate(50);
        m_Module = FindManagedAssemblyImage(kAIModuleAssembly);
        ASSERT_NE(m_Module, nullptr);
    }
    void TearDown() override
    {
        // The module's own assembly back, whatever the test stopped at.
        if (GetAIScriptingClasses().internalCallOnNavMeshPreUpdate == nullptr)
            ReloadModuleTablesWithAIModule(m_Module);
        CallTestScript("NavigationHookScripts", "Stop", nullptr);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
        AIModuleBindingsTest::TearDown();
    }
    // One player-loop frame of the navigation slots.
    void RunFrame()
    {
        m_Time->Update();
        GetPlayerLoopSlots().entries[kPlayerLoopEntryNavigationUpdate]();
        GetPlayerLoopSlots().entries[kPlayerLoopEntryNavigationObstacles]();
    }

    TimeManager* m_Time = nullptr;
    ScriptingImagePtr m_Module = nullptr;
};

TEST_F(AIScriptingClassesFrameTest, AModuleWhoseNavMeshLacksTheHookLeavesItsEntryNullAndItsFramesCallNothing)
{
    // An assembly stays loaded for the rest of the process.
    static const ScriptingImagePtr withoutHook =
        LoadManagedAssembly((TestProgramPath("ManagedRuntime") + "/Managed/QueltAIModuleWithoutPreUpdate.dll").c_str());
    ASSERT_NE(withoutHook, nullptr);
    // The table exists, as after the manager's first frame, so a reload refills it.
    ASSERT_NE(GetAIScriptingClasses().internalCallOnNavMeshPreUpdate, nullptr);
    // The module's own hook would tell its listener of any call that reached it.
    CallTestScript("NavigationHookScripts", "Listen", nullptr);

    std::vector<CapturedLogEntry> reload;
    {
        LogCapture capture;
        ReloadModuleTablesWithAIModule(withoutHook);
        reload = capture.Entries();
    }
    EXPECT_NE(FindScriptingClass(kAIModuleAssembly, kAIModuleNamespace, "NavMesh"), nullptr);
    EXPECT_EQ(GetAIScriptingClasses().internalCallOnNavMeshPreUpdate, nullptr);
    ASSERT_EQ(reload.size(), 1u) << "only the lookup reports the missing hook";
    EXPECT_EQ(reload[0].message, "Unable to find method Internal_CallOnNavMeshPreUpdate in [QueltEngine.AIModule.dll]QueltEngine.AI.NavMesh");
    EXPECT_EQ(reload[0].type, kLogTypeError);

    // Frames with a walking agent: the crowd and the write-back run, nothing is called or reported.
    LoadFloor(2);
    NavMeshAgent& agent = MakeAgent(Vector3f(1.0f, 0.0f, 2.0f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(7.0f, 0.0f, 2.0f)));
    {
        LogCapture capture;
        ScriptingObjectPtr exception = nullptr;
        CallOnNavMeshPreUpdate(&exception);
        EXPECT_EQ(exception, nullptr);
        for (int frame = 0; frame < 30; ++frame)
            RunFrame();
        EXPECT_TRUE(capture.Entries().empty()) << capture.Entries()[0].message;
    }
    EXPECT_GT(TransformOf(agent).GetPosition().x, 1.5f) << "the frames moved the agent";
    EXPECT_EQ(HookCalls(), 0);

    // The module's own assembly again: the next frame calls its hook.
    ReloadModuleTablesWithAIModule(m_Module);
    ASSERT_NE(GetAIScriptingClasses().internalCallOnNavMeshPreUpdate, nullptr);
    RunFrame();
    EXPECT_EQ(HookCalls(), 1);
}
} // namespace
