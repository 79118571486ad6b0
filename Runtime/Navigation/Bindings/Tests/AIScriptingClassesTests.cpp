// The AI module's managed table on the test runtime: one table until the domain's module tables
// are rebuilt, then the same entries looked up again; the value types the bindings write have the
// native records' sizes; and the frame's pre-update call runs the managed hook without a report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Navigation/Bindings/AIScriptingClasses.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Manager/NavMeshQueryResults.h"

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
} // namespace
