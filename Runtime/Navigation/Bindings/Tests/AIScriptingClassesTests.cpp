// The AI module's managed table on the test runtime: one table until the domain's module tables
// are rebuilt, then the same entries looked up again; the value types the bindings write have the
// native records' sizes; and the frame's pre-update call runs the managed hook without a report.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Navigation/Bindings/AIScriptingClasses.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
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

    // A domain reload clears the module tables, then fills them from the new assemblies.
    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();
    EXPECT_EQ(GetAIScriptingClasses().internalCallOnNavMeshPreUpdate, preUpdate);
}

TEST_F(AIScriptingClassesTest, TheManagedValueTypesHaveTheNativeRecordsSizes)
{
    struct Row
    {
        const char* name;
        int size;
    };
    for (const Row& row : {Row{"QueryHit", int(sizeof(QueryHit))}, Row{"OffMeshLinkData", int(sizeof(OffMeshLinkData))}})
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
}
} // namespace
